// The Timeshelf2 COM server: object map, registry scripts, type library and
// entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "timeshelf2.h"
#include "timeshelf2_page.h"

namespace {

const VgComClassScript kFilterScript = VgFilterClassScript(&CLSID_CoHoldtank, u"Timeshelf2.CoHoldtank.1",
                                                           u"Timeshelf2.CoHoldtank", u"Vantrell Stream Buffer2");
const VgComClassScript kPageScript = VgPageClassScript(&CLSID_HoldtankPage, u"Timeshelf2.HoldtankPage.1",
                                                       u"Timeshelf2.HoldtankPage", u"HoldtankPage Class");

// ITimeshelf derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {
    &LIBID_TIMESHELF2Lib, u"TIMESHELF2Lib", u"Timeshelf2 1.0 Type Library", 1, 0, nullptr, 0};

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoHoldtank, &UpdateFilterRegistryOf<kFilterScript>,
     &CComCreatorNoAggregation<timeshelf2::CCoHoldtank>::CreateInstance},
    {&CLSID_HoldtankPage, &RunComClassScriptOf<kPageScript>, &CComCreator<timeshelf2::CHoldtankPage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_TIMESHELF2Lib, &RunTypeLibScriptOf<kTypeLibrary>)
