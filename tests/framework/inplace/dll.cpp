// The test in-place filter's COM server: object map and entry points.
#include "framework/module.h"
#include "framework/registration.h"
#include "inplace_filter.h"

namespace {
using CTestInPlace = CTestInPlaceT<FrameworkAnsi>;

// Registers or unregisters the filter's class by handing its script to UpdateFilterRegistry; the
// script holds the class id, its names, a display name and the "Both" threading string.
HRESULT UpdateFilterRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_VgTestInPlace,
                                            u"VgTestInPlace.TestInPlace.1",
                                            u"VgTestInPlace.TestInPlace",
                                            u"Vireograph Test In-Place",
                                            u"Both",
                                            false,
                                            false};
    return UpdateFilterRegistry(bRegister, script);
}

// The page's script goes straight to RunComClassScript and carries the "Apartment" threading
// string, unlike the filter's "Both".
HRESULT UpdatePageRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_VgTestInPlacePage,
                                            u"VgTestInPlace.TestInPlacePage.1",
                                            u"VgTestInPlace.TestInPlacePage",
                                            u"TestInPlacePage Class",
                                            u"Apartment",
                                            false,
                                            true,
                                            false};
    return RunComClassScript(script, bRegister);
}

// Each entry ties a class id to its registration function and its creator; the filter is built
// through CComCreatorNoAggregation, the page through CComCreator, and the all-null entry closes
// the table.
const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_VgTestInPlace, &UpdateFilterRegistration, &CComCreatorNoAggregation<CTestInPlace>::CreateInstance},
    {&CLSID_VgTestInPlacePage, &UpdatePageRegistration, &CComCreator<CTestInPlacePage>::CreateInstance},
    {nullptr, nullptr, nullptr},
};
}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, nullptr, nullptr)
