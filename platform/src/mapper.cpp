// The filter mapper over the registry.
#include "platform/mapper.h"

#include <cstring>
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {
HRESULT FromWin32(LONG e) { return e == ERROR_SUCCESS ? S_OK : VG_HR(0x80070000u | (static_cast<uint32_t>(e) & 0xFFFFu)); }

std::u16string GuidText(const GUID& g)
{
    WCHAR text[40];
    StringFromGUID2(g, text, 40);
    return std::u16string(text);
}

LONG SetString(HKEY key, const WCHAR* name, const std::u16string& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

// FilterData: version, merit, pin count, then per pin: flags, name length and
// UTF-16 name, media type count and the GUID pairs. Little-endian DWORDs.
void PutDword(std::vector<BYTE>& b, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutGuid(std::vector<BYTE>& b, const GUID& g)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&g);
    b.insert(b.end(), p, p + sizeof(GUID));
}

bool Serialize(const REGFILTER2* rf, std::vector<BYTE>& out)
{
    out.clear();
    PutDword(out, 2);
    PutDword(out, rf->dwMerit);
    if (rf->dwVersion == 1) {
        PutDword(out, rf->cPins);
        for (ULONG i = 0; i < rf->cPins; ++i) {
            const REGFILTERPINS& p = rf->rgPins[i];
            DWORD flags = (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) |
                          (p.bMany ? REG_PINFLAG_B_MANY : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0);
            PutDword(out, flags);
            std::u16string name = p.strName ? std::u16string(p.strName) : std::u16string();
            PutDword(out, static_cast<DWORD>(name.size()));
            for (char16_t c : name) {
                out.push_back(static_cast<BYTE>(c));
                out.push_back(static_cast<BYTE>(c >> 8));
            }
            PutDword(out, p.nMediaTypes);
            for (UINT t = 0; t < p.nMediaTypes; ++t) {
                const REGPINTYPES& rt = p.lpMediaType[t];
                PutGuid(out, rt.clsMajorType ? *rt.clsMajorType : GUID_NULL);
                PutGuid(out, rt.clsMinorType ? *rt.clsMinorType : GUID_NULL);
            }
        }
    } else if (rf->dwVersion == 2) {
        PutDword(out, rf->cPins2);
        for (ULONG i = 0; i < rf->cPins2; ++i) {
            const REGFILTERPINS2& p = rf->rgPins2[i];
            PutDword(out, p.dwFlags);
            PutDword(out, 0);
            PutDword(out, p.nMediaTypes);
            for (UINT t = 0; t < p.nMediaTypes; ++t) {
                const REGPINTYPES& rt = p.lpMediaType[t];
                PutGuid(out, rt.clsMajorType ? *rt.clsMajorType : GUID_NULL);
                PutGuid(out, rt.clsMinorType ? *rt.clsMinorType : GUID_NULL);
            }
        }
    } else {
        return false;
    }
    return true;
}

struct Reader {
    const BYTE* p;
    size_t left;
    bool Dword(DWORD* v)
    {
        if (left < 4)
            return false;
        *v = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
             (static_cast<DWORD>(p[3]) << 24);
        p += 4;
        left -= 4;
        return true;
    }
    bool Guid(GUID* g)
    {
        if (left < sizeof(GUID))
            return false;
        std::memcpy(g, p, sizeof(GUID));
        p += sizeof(GUID);
        left -= sizeof(GUID);
        return true;
    }
};

bool Parse(const std::vector<BYTE>& data, VgFilterRegistration* out)
{
    Reader r{data.data(), data.size()};
    DWORD version = 0, count = 0;
    if (!r.Dword(&version) || version != 2 || !r.Dword(&out->merit) || !r.Dword(&count) || count > 1024)
        return false;
    out->pins.clear();
    for (DWORD i = 0; i < count; ++i) {
        VgRegisteredPin pin;
        DWORD len = 0, types = 0;
        if (!r.Dword(&pin.flags) || !r.Dword(&len) || len > r.left / 2)
            return false;
        for (DWORD c = 0; c < len; ++c) {
            pin.name.push_back(static_cast<char16_t>(r.p[0] | (r.p[1] << 8)));
            r.p += 2;
            r.left -= 2;
        }
        if (!r.Dword(&types) || types > r.left / (2 * sizeof(GUID)))
            return false;
        for (DWORD t = 0; t < types; ++t) {
            GUID major, minor;
            if (!r.Guid(&major) || !r.Guid(&minor))
                return false;
            pin.mediaTypes.emplace_back(major, minor);
        }
        out->pins.push_back(std::move(pin));
    }
    return true;
}

std::u16string CategoryListKey(const GUID& category)
{
    return u"CLSID\\" + GuidText(CLSID_ActiveMovieCategories) + u"\\Instance\\" + GuidText(category);
}

std::u16string FilterKey(const GUID& category, LPCWSTR instance, const GUID& filter)
{
    return u"CLSID\\" + GuidText(category) + u"\\Instance\\" +
           (instance && instance[0] ? std::u16string(instance) : GuidText(filter));
}

class CFilterMapper final : public VgRefCounted<IFilterMapper2> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IFilterMapper2) {
            *ppv = static_cast<IFilterMapper2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override
    {
        if (!description)
            return E_POINTER;
        if (category == GUID_NULL)
            return E_INVALIDARG;
        HKEY key = nullptr;
        LONG e = RegCreateKeyExW(HKEY_CLASSES_ROOT, CategoryListKey(category).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr);
        if (e != ERROR_SUCCESS)
            return FromWin32(e);
        e = SetString(key, u"FriendlyName", description);
        if (e == ERROR_SUCCESS)
            e = SetString(key, u"CLSID", GuidText(category));
        if (e == ERROR_SUCCESS)
            e = RegSetValueExW(key, u"Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&merit), sizeof(merit));
        RegCloseKey(key);
        if (e != ERROR_SUCCESS)
            return FromWin32(e);
        // The category's own key, where its filters will be listed.
        std::u16string own = u"CLSID\\" + GuidText(category) + u"\\Instance";
        e = RegCreateKeyExW(HKEY_CLASSES_ROOT, own.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (e == ERROR_SUCCESS)
            RegCloseKey(key);
        return FromWin32(e);
    }

    HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override
    {
        const GUID& cat = category ? *category : CLSID_LegacyAmFilterCategory;
        std::u16string path = FilterKey(cat, instance, filter);
        HKEY key = nullptr;
        LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
        if (e != ERROR_SUCCESS)
            return FromWin32(e);
        RegCloseKey(key);
        return FromWin32(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str()));
    }

    HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** ppMoniker, const CLSID* category,
                           LPCOLESTR instance, const REGFILTER2* rf2) override
    {
        if (ppMoniker)
            *ppMoniker = nullptr;
        if (!name || !rf2)
            return E_POINTER;
        std::vector<BYTE> data;
        if (!Serialize(rf2, data))
            return E_INVALIDARG;
        const GUID& cat = category ? *category : CLSID_LegacyAmFilterCategory;
        HKEY key = nullptr;
        LONG e = RegCreateKeyExW(HKEY_CLASSES_ROOT, FilterKey(cat, instance, filter).c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (e != ERROR_SUCCESS)
            return FromWin32(e);
        e = SetString(key, u"FriendlyName", name);
        if (e == ERROR_SUCCESS)
            e = SetString(key, u"CLSID", GuidText(filter));
        if (e == ERROR_SUCCESS)
            e = RegSetValueExW(key, u"FilterData", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return FromWin32(e);
    }

    HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*, const REGPINMEDIUM*,
                                const CLSID*) override
    {
        if (ppEnum)
            *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    ~CFilterMapper() = default;
};

VgBuiltinClass g_mapperClass(CLSID_FilterMapper2, &VgCreateInstanceOf<CFilterMapper>);
}  // namespace

HRESULT VgQueryFilterRegistration(REFCLSID category, LPCWSTR instance, VgFilterRegistration* out)
{
    if (!out || !instance)
        return E_POINTER;
    HKEY key = nullptr;
    LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, FilterKey(category, instance, GUID_NULL).c_str(), 0, KEY_READ, &key);
    if (e != ERROR_SUCCESS)
        return FromWin32(e);
    WCHAR text[256] = {0};
    DWORD cb = sizeof(text) - sizeof(WCHAR);
    DWORD type = 0;
    e = RegQueryValueExW(key, u"FriendlyName", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb);
    if (e == ERROR_SUCCESS)
        out->friendlyName = text;
    WCHAR clsid[64] = {0};
    cb = sizeof(clsid) - sizeof(WCHAR);
    if (e == ERROR_SUCCESS)
        e = RegQueryValueExW(key, u"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(clsid), &cb);
    if (e == ERROR_SUCCESS && FAILED(CLSIDFromString(clsid, &out->clsid)))
        e = ERROR_INVALID_DATA;
    std::vector<BYTE> data;
    cb = 0;
    if (e == ERROR_SUCCESS)
        e = RegQueryValueExW(key, u"FilterData", nullptr, &type, nullptr, &cb);
    if (e == ERROR_SUCCESS) {
        data.resize(cb);
        e = RegQueryValueExW(key, u"FilterData", nullptr, &type, data.data(), &cb);
    }
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return FromWin32(e);
    return Parse(data, out) ? S_OK : E_FAIL;
}

std::vector<CLSID> VgEnumCategoryFilters(REFCLSID category)
{
    std::vector<CLSID> result;
    HKEY key = nullptr;
    std::u16string path = u"CLSID\\" + GuidText(category) + u"\\Instance";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return result;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        WCHAR clsid[64] = {0};
        DWORD cb = sizeof(clsid) - sizeof(WCHAR);
        DWORD type = 0;
        CLSID id;
        if (RegQueryValueExW(sub, u"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(clsid), &cb) == ERROR_SUCCESS &&
            SUCCEEDED(CLSIDFromString(clsid, &id)))
            result.push_back(id);
        RegCloseKey(sub);
    }
    RegCloseKey(key);
    return result;
}
