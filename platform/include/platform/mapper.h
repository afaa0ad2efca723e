// The filter mapper (CLSID_FilterMapper2, built in): categories and filter
// entries in the registry, as graph builders and registration code see them.
//
//   HKCR\CLSID\{DA4E3DA0-...}\Instance\{category}   FriendlyName, CLSID, Merit
//   HKCR\CLSID\{category}\Instance\{instance}       FriendlyName, CLSID,
//                                                   FilterData (the REGFILTER2)
// The instance name of a filter entry defaults to its class id text.
#pragma once

#include <string>
#include <vector>
#include "platform/dshow.h"

// A filter entry as read back from the registry.
struct VgRegisteredPin {
    std::u16string name;
    DWORD flags;                                    // REG_PINFLAG_B_*
    std::vector<std::pair<GUID, GUID>> mediaTypes;  // major type, subtype
};
struct VgFilterRegistration {
    std::u16string friendlyName;
    CLSID clsid;
    DWORD merit;
    std::vector<VgRegisteredPin> pins;
};

// The pins and merit of a FilterData value (the binary the mapper writes and
// a filter moniker's property bag hands out) into out's merit and pins;
// false, with out untouched, when it is damaged.
bool VgParseFilterData(const BYTE* data, size_t size, VgFilterRegistration* out);

// S_OK with the entry, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is
// none, E_FAIL for damaged filter data.
HRESULT VgQueryFilterRegistration(REFCLSID category, LPCWSTR instance, VgFilterRegistration* out);
// The filter class ids registered in a category, in registry order.
std::vector<CLSID> VgEnumCategoryFilters(REFCLSID category);
