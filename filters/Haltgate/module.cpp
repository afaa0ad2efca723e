// The pause filter's COM server: object map, registry scripts 101 (filter)
// and 105 (page), the type library and the entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "haltgate.h"
#include "haltgate_page.h"

namespace {

HRESULT UpdateFilterRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_CoHaltgate, u"Haltgate.CoHaltgate.1", u"Haltgate.CoHaltgate",
                                            u"Vantrell Pause filter", u"Both", true, false};
    return UpdateFilterRegistry(bRegister, script);
}

HRESULT UpdatePageRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_HaltgatePage, u"Haltgate.HaltgatePage.1",
                                            u"Haltgate.HaltgatePage", u"HaltgatePage Class",
                                            u"Apartment", false, true, false};
    return RunComClassScript(script, bRegister);
}

HRESULT UpdateTypeLibRegistration(BOOL bRegister)
{
    static const VgTypeLibScript script = {&LIBID_HALTGATELib, u"1.0", u"Haltgate 1.0 Type Library"};
    return RunTypeLibScript(script, bRegister);
}

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoHaltgate, &UpdateFilterRegistration, &CComCreatorNoAggregation<CCoHaltgate>::CreateInstance},
    {&CLSID_HaltgatePage, &UpdatePageRegistration, &CComCreator<CHaltgatePage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

} // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_HALTGATELib, &UpdateTypeLibRegistration)
