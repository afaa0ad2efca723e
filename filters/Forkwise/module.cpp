// The smart tee's COM server: object map, registry scripts 101 (filter) and
// 105 (page), the type library and the entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "forkwise.h"
#include "forkwise_page.h"

namespace {

using forkwise::CLSID_CoForkwise;
using forkwise::CLSID_ForkwisePage;
using forkwise::LIBID_FORKWISELib;

// Registration hook of the filter's object-map entry, called with bRegister TRUE to register and
// FALSE to unregister; it goes through UpdateFilterRegistry, whereas the page's hook runs its
// class script directly.
HRESULT UpdateFilterRegistration(BOOL bRegister)
{
    // Built once, on the first call; the filter is registered with the "Both" threading model, the
    // page below with "Apartment".
    static const VgComClassScript script = {&CLSID_CoForkwise,
                                            u"Forkwise.CoForkwise.1",
                                            u"Forkwise.CoForkwise",
                                            u"Vantrell Smart Tee",
                                            u"Both",
                                            true,
                                            false};
    return UpdateFilterRegistry(bRegister, script);
}

HRESULT UpdatePageRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_ForkwisePage,
                                            u"Forkwise.ForkwisePage.1",
                                            u"Forkwise.ForkwisePage",
                                            u"ForkwisePage Class",
                                            u"Apartment",
                                            false,
                                            true,
                                            false};
    return RunComClassScript(script, bRegister);
}

// IForkwise derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {&LIBID_FORKWISELib, u"FORKWISELib", u"Forkwise 1.0 Type Library", 1, 0, nullptr, 0};

// Type-library hook handed to the server macro below.
HRESULT UpdateTypeLibRegistration(BOOL bRegister)
{
    return RunTypeLibScript(kTypeLibrary, bRegister);
}

// Each entry pairs a class id with its registration hook and creator function; the filter is
// created through CComCreatorNoAggregation and the page through CComCreator, and the all-null
// entry ends the list.
const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoForkwise, &UpdateFilterRegistration, &CComCreatorNoAggregation<forkwise::CCoForkwise>::CreateInstance},
    {&CLSID_ForkwisePage, &UpdatePageRegistration, &CComCreator<forkwise::CForkwisePage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

// The server is built from the object map, the library id and the type-library hook.
VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_FORKWISELib, &UpdateTypeLibRegistration)
