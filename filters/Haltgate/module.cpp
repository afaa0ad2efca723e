// The pause filter's COM server: object map, registry scripts 101 (filter)
// and 105 (page), the type library and the entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "haltgate.h"
#include "haltgate_page.h"

namespace {

const VgComClassScript kFilterScript =
    VgFilterClassScript(&CLSID_CoHaltgate, u"Haltgate.CoHaltgate.1", u"Haltgate.CoHaltgate", u"Vantrell Pause filter");
const VgComClassScript kPageScript =
    VgPageClassScript(&CLSID_HaltgatePage, u"Haltgate.HaltgatePage.1", u"Haltgate.HaltgatePage", u"HaltgatePage Class");

// IHaltgate derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {&LIBID_HALTGATELib, u"HALTGATELib", u"Haltgate 1.0 Type Library", 1, 0, nullptr, 0};

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoHaltgate, &UpdateFilterRegistryOf<kFilterScript>,
     &CComCreatorNoAggregation<haltgate::CCoHaltgate>::CreateInstance},
    {&CLSID_HaltgatePage, &RunComClassScriptOf<kPageScript>, &CComCreator<haltgate::CHaltgatePage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_HALTGATELib, &RunTypeLibScriptOf<kTypeLibrary>)
