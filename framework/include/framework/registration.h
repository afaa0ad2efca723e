// Filter registration with the filter mapper: the two-pin registration
// record, the filter's entries in the standard and the maker's category, and
// the maker's category "Vantrell Filters" itself.
#pragma once

#include "framework/module.h"
#include "platform/dshow.h"

// The maker's filter category {1D0D0809-3513-244F-4B3D-2A0A1D131B17}.
VG_DEFINE_GUID(CLSID_VantrellFilterCategory, 0x1D0D0809, 0x3513, 0x244F, 0x4B, 0x3D, 0x2A, 0x0A, 0x1D, 0x13, 0x1B,
               0x17);

inline constexpr DWORD kFilterMerit = 0x200000;          // MERIT_DO_NOT_USE
inline constexpr DWORD kVendorCategoryMerit = 0x400000;  // MERIT_UNLIKELY

// The GUID as text ("{...}") in at most 39 characters and the terminator;
// null when out is null.
char* GuidToAnsiString(const GUID* guid, char out[40]);
WCHAR* GuidToString(const GUID* guid, WCHAR out[40]);

// The pin records: TRUE with the record for 0 (input "In") and 1 (output
// "Out"); 2 and a null record for any other index or a null out pointer.
BOOL GetFilterRegPin(int index, const REGFILTERPINS** out);

// Registers (after removing any earlier entry) or removes the filter in a
// category. The friendly name is the default value of HKCR\CLSID\{filter},
// read into 128 wide characters (wideNames) or 128 ANSI bytes.
// The pin records are the two of GetFilterRegPin unless `pins` gives others
// (a source's one output, for example).
HRESULT RegisterFilterInCategory(BOOL bRegister, const CLSID* filter, DWORD merit, const CLSID* category,
                                 bool wideNames = false, const REGFILTERPINS* pins = nullptr, ULONG cPins = 0);

// Creates a missing category, or writes again one whose entry lacks its name,
// identifier or merit or whose own key is gone (registering); removes it (its
// own key and its entry, in one transaction) when no filter is left in it
// (unregistering). A null name only tests whether the category's entry exists.
HRESULT RegisterFilterCategory(BOOL bRegister, const CLSID* category, LPCWSTR name, DWORD merit);

// RegisterFilterCategory for the maker's category; S_FALSE for any other.
HRESULT RegisterVendorCategory(BOOL bRegister, const CLSID* category);

// UpdateRegistry of a filter class: registry script, vendor category, the
// standard and the maker's category, and on removal the vendor category
// clean-up.
HRESULT UpdateFilterRegistry(BOOL bRegister, const VgComClassScript& script, bool wideNames = false,
                             const REGFILTERPINS* pins = nullptr, ULONG cPins = 0);

// The registration function of a filter's object map entry: UpdateFilterRegistry
// of one script with the further arguments Extra (wide names, pins, pin count).
template <const VgComClassScript& Script, auto... Extra>
HRESULT UpdateFilterRegistryOf(BOOL bRegister)
{
    return UpdateFilterRegistry(bRegister, Script, Extra...);
}
