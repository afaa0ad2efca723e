// Filter registration with the filter mapper.
#include "framework/registration.h"

#include <cstring>
#include <string>
#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "registry_text.h"

namespace {
using vgregtext::FromWin32;
using vgregtext::GuidText;

// Null major type and subtype, used as the one media type of both standard pins.
const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
// Kept as writable arrays because REGFILTERPINS::strName is a non-const wide string pointer.
WCHAR kInName[] = u"In";
WCHAR kOutName[] = u"Out";
// Shared slots filled by GetFilterRegPin: each call rewrites its slot and returns a pointer into
// it, so a caller that needs its own copy copies the struct out, as RegisterFilterInCategory does.
REGFILTERPINS g_pins[2];

// The caller owns the returned reference and must Release it on every path.
HRESULT CreateMapper(IFilterMapper2** mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            reinterpret_cast<void**>(mapper));
}

// Only the first value whose name matches case-insensitively is judged. A DWORD must be exactly 4
// bytes, and a string at least two WCHARs, so an empty string stored with just its terminator (2
// bytes) fails.
bool HasValue(const std::vector<VgRegValue>& values, const char16_t* name, DWORD type)
{
    for (const VgRegValue& v : values)
        if (lstrcmpiW(v.name.c_str(), name) == 0)
            return v.type == type &&
                   (type == REG_DWORD ? v.data.size() == sizeof(DWORD) : v.data.size() >= 2 * sizeof(WCHAR));
    return false;
}

// Whether an existing category is whole: its entry in the category list holds
// the name, the identifier and the merit, and its own key for its filters is
// there. A registration cut short (or an entry damaged by hand) lacks some.
bool CategoryIsWhole(const std::u16string& entryKey, const CLSID& category)
{
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, entryKey.c_str(), 0, KEY_QUERY_VALUE, &entry) != ERROR_SUCCESS)
        return false;
    std::vector<VgRegValue> values;
    // A failed read of the entry's values counts as not whole.
    const LONG e = VgRegReadKey(entry, &values, nullptr);
    RegCloseKey(entry);
    if (e != ERROR_SUCCESS || !HasValue(values, u"FriendlyName", REG_SZ) || !HasValue(values, u"CLSID", REG_SZ) ||
        !HasValue(values, u"Merit", REG_DWORD))
        return false;
    HKEY filters = nullptr;
    // The Instance key only has to exist; nothing is read from it, so READ_CONTROL is enough to
    // open it.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidText(category) + u"\\Instance").c_str(), 0, READ_CONTROL,
                      &filters) != ERROR_SUCCESS)
        return false;
    RegCloseKey(filters);
    return true;
}
}  // namespace

// Formats with StringFromGUID2, converts to UTF-8, and copies at most 39 bytes with a terminator
// always written. A braced GUID is 38 characters, so it fits whole. A null guid leaves the wide
// buffer zeroed and gives an empty string.
char* GuidToAnsiString(const GUID* guid, char out[40])
{
    if (!out)
        return nullptr;
    WCHAR wide[40] = {0};
    if (guid)
        StringFromGUID2(*guid, wide, 40);
    std::string text = VgWideToUtf8(wide);
    size_t n = text.size() < 39 ? text.size() : 39;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return out;
}

// lstrcpynW copies at most 39 characters and always terminates; a null guid yields an empty
// string.
WCHAR* GuidToString(const GUID* guid, WCHAR out[40])
{
    if (!out)
        return nullptr;
    WCHAR wide[40] = {0};
    if (guid)
        StringFromGUID2(*guid, wide, 40);
    lstrcpynW(out, wide, 40);
    return out;
}

// Index 0 describes the input pin "In" and index 1 the output pin "Out". Both are unrendered
// single instances with no required peer filter and the one null media type. A null out, or any
// other index, returns 2; a bad index also stores null.
BOOL GetFilterRegPin(int index, const REGFILTERPINS** out)
{
    if (!out)
        return 2;
    if (index != 0 && index != 1) {
        *out = nullptr;
        return 2;
    }
    REGFILTERPINS& p = g_pins[index];
    p.strName = index == 0 ? kInName : kOutName;
    p.bRendered = FALSE;
    p.bOutput = index == 1 ? TRUE : FALSE;
    p.bZero = FALSE;
    p.bMany = FALSE;
    p.clsConnectsToFilter = &GUID_NULL;
    p.strConnectsToPin = nullptr;
    p.nMediaTypes = 1;
    p.lpMediaType = &kAnyType;
    *out = &p;
    return TRUE;
}

// Unregisters first, so a registration replaces any old entry; for removal the result of that step
// is returned. The name given to the mapper is the default value of the filter's own CLSID key.
// When pins is null, the two standard pins are used.
HRESULT RegisterFilterInCategory(BOOL bRegister, const CLSID* filter, DWORD merit, const CLSID* category,
                                 bool wideNames, const REGFILTERPINS* pins, ULONG cPins)
{
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr))
        return hr;
    hr = mapper->UnregisterFilter(category, nullptr, *filter);
    // This one failure code from UnregisterFilter is taken as success, so the registration goes
    // on.
    if (hr == VG_HR(0x80070002))
        hr = S_OK;
    if (!bRegister) {
        mapper->Release();
        return hr;
    }

    HKEY key = nullptr;
    std::u16string path = u"CLSID\\" + GuidText(*filter);
    // The filter's CLSID key must already exist; UpdateFilterRegistry runs the class script before
    // this.
    LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (e != ERROR_SUCCESS) {
        mapper->Release();
        return FromWin32(e);
    }
    WCHAR name[128] = {0};
    DWORD type = 0;
    // cb is in bytes: 256, so at most 127 wide characters plus the terminator. A longer value
    // gives an error here.
    DWORD cb = sizeof(name);
    e = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name), &cb);
    RegCloseKey(key);
    if (e == ERROR_SUCCESS && !wideNames && VgWideToUtf8(name).size() >= 128)
        e = ERROR_MORE_DATA;  // the narrow build reads the name into 128 bytes
    if (e != ERROR_SUCCESS) {
        mapper->Release();
        return FromWin32(e);
    }
    // A value that is not a string, or an empty name, fails with E_FAIL.
    if (type != REG_SZ || name[0] == 0) {
        mapper->Release();
        return E_FAIL;
    }

    // Copies of the shared slots; they live until RegisterFilter returns, which is as long as pins
    // points at them.
    REGFILTERPINS standard[2];
    if (!pins) {
        for (int i = 0; i < 2; ++i) {
            const REGFILTERPINS* p = nullptr;
            GetFilterRegPin(i, &p);
            standard[i] = *p;
        }
        pins = standard;
        cPins = 2;
    }
    // Zeroing clears the union, and dwVersion 1 selects the cPins/rgPins form that takes
    // REGFILTERPINS.
    REGFILTER2 rf2;
    std::memset(&rf2, 0, sizeof(rf2));
    rf2.dwVersion = 1;
    rf2.dwMerit = merit;
    rf2.cPins = cPins;
    rf2.rgPins = pins;
    hr = mapper->RegisterFilter(*filter, name, nullptr, category, nullptr, &rf2);
    mapper->Release();
    return hr;
}

// Checks for the category's entry under the category list. A null name only reports that result.
// Registering creates the category through the mapper unless it is already whole. Removing deletes
// its keys only when no filter remains under it.
HRESULT RegisterFilterCategory(BOOL bRegister, const CLSID* category, LPCWSTR name, DWORD merit)
{
    std::u16string listKey = u"CLSID\\" + GuidText(CLSID_ActiveMovieCategories) + u"\\Instance";
    HKEY instance = nullptr;
    HKEY entry = nullptr;
    LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, listKey.c_str(), 0, READ_CONTROL, &instance);
    if (e == ERROR_SUCCESS) {
        e = RegOpenKeyExW(instance, GuidText(*category).c_str(), 0, READ_CONTROL, &entry);
        RegCloseKey(instance);
        if (e == ERROR_SUCCESS)
            RegCloseKey(entry);
    }
    // True only when both opens succeed; otherwise e holds the first failing code.
    bool exists = e == ERROR_SUCCESS;

    if (!name) {
        // Only the test for the category's entry.
        if (bRegister)
            return FromWin32(e);
        // When registering, this returns S_OK or the open failure. When removing, it returns 0 if
        // the entry exists and 1 if not.
        return exists ? 0 : 1;
    }

    if (bRegister) {
        // An existing category is done only when it is whole; else it is
        // written again, in one transaction, with what it lacks.
        if (exists && CategoryIsWhole(listKey + u"\\" + GuidText(*category), *category))
            return S_OK;
        IFilterMapper2* mapper = nullptr;
        HRESULT hr = CreateMapper(&mapper);
        if (FAILED(hr) || !mapper) {
            if (mapper)
                mapper->Release();
            return FAILED(hr) ? hr : E_FAIL;
        }
        // A category that could not be created fails the registration.
        hr = mapper->CreateCategory(*category, merit, name);
        mapper->Release();
        return FAILED(hr) ? hr : S_OK;
    }

    HKEY clsidRoot = nullptr;
    // Opened only as the base for the Instance lookup. Without write access, removal stops here
    // with that error.
    e = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_WRITE, &clsidRoot);
    if (e != ERROR_SUCCESS)
        return FromWin32(e);
    std::u16string categoryKey = GuidText(*category);
    HKEY filters = nullptr;
    // Stays S_FALSE when the Instance key is missing, still has subkeys, or the delete fails. For
    // example, one filter left under Instance keeps both keys and returns S_FALSE.
    HRESULT result = S_FALSE;
    e = RegOpenKeyExW(clsidRoot, (categoryKey + u"\\Instance").c_str(), 0, KEY_QUERY_VALUE, &filters);
    if (e == ERROR_SUCCESS) {
        DWORD subKeys = 0;
        e = RegQueryInfoKeyW(filters, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
        RegCloseKey(filters);
        // The category's own key and its entry in the category list go in
        // one transaction: a removal cut short leaves both.
        if (e == ERROR_SUCCESS && subKeys == 0 &&
            VgRegDeleteTrees(HKEY_CLASSES_ROOT, {u"CLSID\\" + categoryKey, listKey + u"\\" + categoryKey}) ==
                ERROR_SUCCESS)
            result = S_OK;
    }
    RegCloseKey(clsidRoot);
    return result;
}

// Acts only on the vendor category; any other or null category is S_FALSE with nothing done.
HRESULT RegisterVendorCategory(BOOL bRegister, const CLSID* category)
{
    if (!category || *category != CLSID_VantrellFilterCategory)
        return S_FALSE;
    return RegisterFilterCategory(bRegister, &CLSID_VantrellFilterCategory, u"Vantrell Filters", kVendorCategoryMerit);
}

// Runs the class script first, so the filter's CLSID key and name exist. On registration it then
// ensures the vendor category. It then enters the filter in the legacy category and then in the
// vendor category, stopping at the first failure.
HRESULT UpdateFilterRegistry(BOOL bRegister, const VgComClassScript& script, bool wideNames, const REGFILTERPINS* pins,
                             ULONG cPins)
{
    const CLSID* filter = script.clsid;
    HRESULT hr = RunComClassScript(script, bRegister);
    if (SUCCEEDED(hr) && bRegister)
        hr = RegisterVendorCategory(TRUE, &CLSID_VantrellFilterCategory);
    if (SUCCEEDED(hr))
        hr = RegisterFilterInCategory(bRegister, filter, kFilterMerit, &CLSID_LegacyAmFilterCategory, wideNames, pins,
                                      cPins);
    if (SUCCEEDED(hr))
        hr = RegisterFilterInCategory(bRegister, filter, kFilterMerit, &CLSID_VantrellFilterCategory, wideNames, pins,
                                      cPins);
    // Runs after the filter has left the vendor category, so the category's Instance key may now
    // be empty. Its result is ignored, and a category still holding other filters stays.
    if (!bRegister)
        RegisterVendorCategory(FALSE, &CLSID_VantrellFilterCategory);
    return hr;
}
