// The rate keeper's COM server: object map (the filter only, no page),
// registry script 101, the type library and the entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "platform/oleauto.h"
#include "paceward.h"

namespace {

// Unlike the other filters, the rate keeper is registered in the maker's
// category only, not in the standard filter category.
HRESULT UpdateFilterRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_CoPaceward,
                                            u"Paceward.CoPaceward.1",
                                            u"Paceward.CoPaceward",
                                            u"Vantrell Rate Keeper",
                                            u"Both",
                                            true,
                                            false};
    HRESULT hr = RunComClassScript(script, bRegister);
    if (FAILED(hr))
        return hr;
    if (bRegister) {
        hr = RegisterVendorCategory(TRUE, &CLSID_VantrellFilterCategory);
        if (FAILED(hr))
            return hr;
    }
    hr = RegisterFilterInCategory(bRegister, &CLSID_CoPaceward, kFilterMerit, &CLSID_VantrellFilterCategory);
    if (FAILED(hr) || bRegister)
        return hr;
    return RegisterVendorCategory(FALSE, &CLSID_VantrellFilterCategory);
}

// IPaceward derives from IUnknown: the library describes no dual interface.
const VgTypeLibrary kTypeLibrary = {&LIBID_PACEWARDLib, u"PACEWARDLib", u"Paceward 1.0 Type Library", 1, 0, nullptr, 0};

HRESULT UpdateTypeLibRegistration(BOOL bRegister)
{
    return RunTypeLibScript(kTypeLibrary, bRegister);
}

const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoPaceward, &UpdateFilterRegistration, &CComCreatorNoAggregation<paceward::CCoPaceward>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_PACEWARDLib, &UpdateTypeLibRegistration)
