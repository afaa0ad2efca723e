// The Timeshelf2 COM server: object map, registry scripts, type library and
// entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "timeshelf2.h"
#include "timeshelf2_page.h"

namespace {

HRESULT UpdateFilterRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_CoHoldtank,
                                            u"Timeshelf2.CoHoldtank.1",
                                            u"Timeshelf2.CoHoldtank",
                                            u"Vantrell Stream Buffer2",
                                            u"Both",
                                            true,
                                            false};
    return UpdateFilterRegistry(bRegister, script);
}

HRESULT UpdatePageRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_HoldtankPage,
                                            u"Timeshelf2.HoldtankPage.1",
                                            u"Timeshelf2.HoldtankPage",
                                            u"HoldtankPage Class",
                                            u"Apartment",
                                            false,
                                            true,
                                            false};
    return RunComClassScript(script, bRegister);
}

// ITimeshelf derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {
    &LIBID_TIMESHELF2Lib, u"TIMESHELF2Lib", u"Timeshelf2 1.0 Type Library", 1, 0, nullptr, 0};

HRESULT UpdateTypeLibRegistration(BOOL bRegister)
{
    return RunTypeLibScript(kTypeLibrary, bRegister);
}

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoHoldtank, &UpdateFilterRegistration, &CComCreatorNoAggregation<timeshelf2::CCoHoldtank>::CreateInstance},
    {&CLSID_HoldtankPage, &UpdatePageRegistration, &CComCreator<timeshelf2::CHoldtankPage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_TIMESHELF2Lib, &UpdateTypeLibRegistration)
