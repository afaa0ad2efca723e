// The grabber's COM server: object map, registry script 101, the type
// library and the entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "snapcatch.h"

namespace {

const VgComClassScript kFilterScript = VgFilterClassScript(&CLSID_CoSnapcatch, u"Snapcatch.CoSnapcatch.1",
                                                           u"Snapcatch.CoSnapcatch", u"Vantrell Sample Grabber");

// ISnapcatch derives from IUnknown and ISnapcatchEvents is fired through
// IDispatch by DISPID: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {
    &LIBID_SNAPCATCHLib, u"SNAPCATCHLib", u"Snapcatch 1.0 Type Library", 1, 0, nullptr, 0};

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoSnapcatch, &UpdateFilterRegistryOf<kFilterScript>,
     &CComCreatorNoAggregation<snapcatch::CCoSnapcatch>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_SNAPCATCHLib, &RunTypeLibScriptOf<kTypeLibrary>)
