// The filter mapper over the registry.
#include "platform/mapper.h"

#include <algorithm>
#include <cstring>
#include "interface_enum.h"
#include "platform/com.h"
#include "platform/guid.h"
#include "platform/moniker.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {
// Builds an HRESULT in the Win32 facility from the low 16 bits of a registry error:
// ERROR_FILE_NOT_FOUND (2) becomes 0x80070002, and ERROR_SUCCESS becomes S_OK.
HRESULT FromWin32(LONG e)
{
    return e == ERROR_SUCCESS ? S_OK : VG_HR(0x80070000u | (static_cast<uint32_t>(e) & 0xFFFFu));
}

// The braced text of a GUID: 38 characters plus the null fit the 40-unit buffer.
std::u16string GuidText(const GUID& g)
{
    WCHAR text[40];
    StringFromGUID2(g, text, 40);
    return std::u16string(text);
}

// A REG_SZ value whose data includes the terminating null, so "abc" gives 8 bytes.
VgRegValue Text(const char16_t* name, const std::u16string& value)
{
    const auto* p = reinterpret_cast<const BYTE*>(value.c_str());
    return VgRegValue{name, REG_SZ, std::vector<BYTE>(p, p + (value.size() + 1) * sizeof(WCHAR))};
}

// A REG_DWORD value holding the DWORD's bytes in memory order.
VgRegValue Dword(const char16_t* name, DWORD value)
{
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    return VgRegValue{name, REG_DWORD, std::vector<BYTE>(p, p + sizeof(value))};
}

// FilterData: version, merit, pin count, then per pin: flags, name length and
// UTF-16 name, media type count and the GUID pairs. Little-endian DWORDs.
void PutDword(std::vector<BYTE>& b, DWORD v)
{
    // Lowest byte first, whatever the host order: 0x12345678 is written as 78 56 34 12, which
    // Reader::Dword reassembles the same way.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutGuid(std::vector<BYTE>& b, const GUID& g)
{
    // The GUID's raw in-memory bytes; Reader::Guid copies them back with memcpy, so both sides
    // share one layout.
    const BYTE* p = reinterpret_cast<const BYTE*>(&g);
    b.insert(b.end(), p, p + sizeof(GUID));
}

// Turns either REGFILTER2 layout into one stream that always starts with version 2, so Parse
// handles a single form. A version-1 pin's booleans become REG_PINFLAG bits and its name is
// stored. A version-2 pin already has flags and gets an empty name. Any other dwVersion returns
// false. Example: a version-2 filter with one pin and no media types takes 24 bytes, six DWORDs.
bool Serialize(const REGFILTER2* rf, std::vector<BYTE>& out)
{
    // out may be reused, so earlier contents are dropped first.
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
            // A null pin name is stored with length 0.
            std::u16string name = p.strName ? std::u16string(p.strName) : std::u16string();
            PutDword(out, static_cast<DWORD>(name.size()));
            for (char16_t c : name) {
                out.push_back(static_cast<BYTE>(c));
                out.push_back(static_cast<BYTE>(c >> 8));
            }
            PutDword(out, p.nMediaTypes);
            for (UINT t = 0; t < p.nMediaTypes; ++t) {
                const REGPINTYPES& rt = p.lpMediaType[t];
                // A null media-type pointer is stored as GUID_NULL, which GuidMatches treats as a
                // wildcard unless exact matching is asked for.
                PutGuid(out, rt.clsMajorType ? *rt.clsMajorType : GUID_NULL);
                PutGuid(out, rt.clsMinorType ? *rt.clsMinorType : GUID_NULL);
            }
        }
    } else if (rf->dwVersion == 2) {
        PutDword(out, rf->cPins2);
        for (ULONG i = 0; i < rf->cPins2; ++i) {
            const REGFILTERPINS2& p = rf->rgPins2[i];
            PutDword(out, p.dwFlags);
            // Name length 0: version-2 pins carry no name.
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

// A read cursor over FilterData. Each read checks the bytes left before touching p, and on failure
// leaves p and left unchanged.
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

// Reads the stream Serialize writes, accepting only version 2 and at most 1024 pins. Every length
// is checked against the bytes left before use, so a short value fails instead of being read past
// its end; trailing bytes are ignored. On failure out may already hold the merit and the pins read
// so far. friendlyName and clsid are never touched.
bool Parse(const BYTE* data, size_t size, VgFilterRegistration* out)
{
    Reader r{data, size};
    DWORD version = 0, count = 0;
    if (!r.Dword(&version) || version != 2 || !r.Dword(&out->merit) || !r.Dword(&count) || count > 1024)
        return false;
    out->pins.clear();
    for (DWORD i = 0; i < count; ++i) {
        VgRegisteredPin pin;
        DWORD len = 0, types = 0;
        // len > left / 2 refuses a name whose 2*len bytes are not all present, for example len 5
        // with 9 bytes left.
        if (!r.Dword(&pin.flags) || !r.Dword(&len) || len > r.left / 2)
            return false;
        for (DWORD c = 0; c < len; ++c) {
            // Two bytes, low first, in the order Serialize wrote them.
            pin.name.push_back(static_cast<char16_t>(r.p[0] | (r.p[1] << 8)));
            r.p += 2;
            r.left -= 2;
        }
        // Each media type is a pair of GUIDs, 32 bytes, so with 70 bytes left at most 2 types pass
        // this check.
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

// The key of a category's entry in the category list kept under CLSID_ActiveMovieCategories.
std::u16string CategoryListKey(const GUID& category)
{
    return u"CLSID\\" + GuidText(CLSID_ActiveMovieCategories) + u"\\Instance\\" + GuidText(category);
}

// The key of one filter entry: the instance name when one is given and non-empty, otherwise the
// text of the filter's CLSID. RegisterFilter and UnregisterFilter given the same arguments
// therefore reach the same key.
std::u16string FilterKey(const GUID& category, LPCWSTR instance, const GUID& filter)
{
    return u"CLSID\\" + GuidText(category) + u"\\Instance\\" +
           (instance && instance[0] ? std::u16string(instance) : GuidText(filter));
}

// One value of a filter entry as a VARIANT: REG_SZ as VT_BSTR, REG_DWORD as
// VT_I4, REG_BINARY as VT_ARRAY | VT_UI1; converted to var's type when that
// is not VT_EMPTY. var is written over, not cleared: its type only says
// what is asked for. E_INVALIDARG when the entry or the value is missing.
HRESULT ReadEntryValue(const std::u16string& path, LPCOLESTR name, VARIANT* var)
{
    if (!name || !var)
        return E_POINTER;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return E_INVALIDARG;
    DWORD type = 0, cb = 0;
    std::vector<BYTE> data;
    // Two queries: the first gets the size, the second reads the data into a buffer one WCHAR
    // larger, so a REG_SZ stored without its null can still be ended below.
    LONG e = RegQueryValueExW(key, name, nullptr, &type, nullptr, &cb);
    if (e == ERROR_SUCCESS) {
        data.resize(cb + sizeof(WCHAR));
        e = RegQueryValueExW(key, name, nullptr, &type, data.data(), &cb);
    }
    // The key is closed before any of the early returns below.
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    if (type == REG_SZ) {
        // Zeroes everything past the data, which ends the string whatever the stored value held.
        std::fill(data.begin() + cb, data.end(), 0);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(reinterpret_cast<const WCHAR*>(data.data()));
        if (!value.bstrVal)
            return E_OUTOFMEMORY;
    } else if (type == REG_DWORD && cb == sizeof(DWORD)) {
        value.vt = VT_I4;
        std::memcpy(&value.lVal, data.data(), sizeof(DWORD));
    } else if (type == REG_BINARY) {
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = SafeArrayCreateVector(VT_UI1, 0, cb);
        if (!value.parray)
            return E_OUTOFMEMORY;
        if (cb)
            std::memcpy(value.parray->pvData, data.data(), cb);
    } else {
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    // Converted in place. A VT_EMPTY request keeps the registry's own type, while asking for
    // VT_BSTR on a REG_DWORD of 5 gives the text "5".
    if (var->vt != VT_EMPTY && var->vt != value.vt)
        hr = VariantChangeType(&value, &value, 0, var->vt);
    // On failure the value read is freed and var is left as the caller had it.
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *var = value;
    return S_OK;
}

// The instance names (key names) of a category's filter entries, in
// registry order.
std::vector<std::u16string> CategoryInstances(const GUID& category)
{
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    std::u16string path = u"CLSID\\" + GuidText(category) + u"\\Instance";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    // Stops at the first index RegEnumKeyExW does not succeed for, normally the end of the list.
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD cch = 256;
        if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name);
    }
    RegCloseKey(key);
    return names;
}

// The values of one filter entry, read when asked for.
class CEntryPropertyBag final : public VgRefCounted<IPropertyBag> {
public:
    // m_path is the entry's key. Each Read opens it again, so values are those in the registry at
    // the time of the read, not when the bag was made.
    explicit CEntryPropertyBag(std::u16string path) : m_path(std::move(path)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPropertyBag)
            return E_NOINTERFACE;
        *ppv = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }

    // The error log is not used; errors come back only as the return value.
    HRESULT Read(LPCOLESTR name, VARIANT* var, IErrorLog*) override { return ReadEntryValue(m_path, name, var); }

    // Read-only: writes are refused.
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    ~CEntryPropertyBag() = default;
    std::u16string m_path;
};

// Names one filter entry by category and instance name. Binding to an object reads the entry's
// CLSID value and creates that class. Binding to storage gives a property bag over the entry.
class CFilterMoniker final : public VgRefCounted<IMoniker> {
public:
    CFilterMoniker(const GUID& category, std::u16string instance)
        : m_category(category), m_instance(std::move(instance))
    {
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // IMoniker derives from IPersistStream and IPersist, so one pointer serves all four IIDs.
        if (riid != IID_IUnknown && riid != IID_IPersist && riid != IID_IPersistStream && riid != IID_IMoniker)
            return E_NOINTERFACE;
        *ppv = static_cast<IMoniker*>(this);
        AddRef();
        return S_OK;
    }

    // ---- IPersist, IPersistStream: not persisted here
    HRESULT GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = GUID_NULL;
        return E_NOTIMPL;
    }
    // Nothing is persisted, so the moniker is never dirty.
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    // ---- IMoniker
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        VARIANT v;
        VariantInit(&v);
        // Setting vt before the read asks ReadEntryValue to convert the value to text, which
        // CLSIDFromString then parses.
        v.vt = VT_BSTR;
        HRESULT hr = ReadEntryValue(Path(), u"CLSID", &v);
        CLSID clsid;
        // Text that is not a CLSID fails as E_FAIL.
        if (SUCCEEDED(hr) && FAILED(CLSIDFromString(v.bstrVal, &clsid)))
            hr = E_FAIL;
        VariantClear(&v);
        if (FAILED(hr))
            return hr == E_INVALIDARG ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : hr;
        // The class is created in process, asked for the interface the caller wants.
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IPropertyBag && riid != IID_IUnknown)
            return E_NOINTERFACE;
        // The key is opened only to check that the entry exists, so a missing entry fails here
        // with its registry error instead of yielding a bag whose every read would fail.
        HKEY key = nullptr;
        LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, Path().c_str(), 0, KEY_READ, &key);
        if (e != ERROR_SUCCESS)
            return FromWin32(e);
        RegCloseKey(key);
        auto* bag = new CEntryPropertyBag(Path());
        // New objects here start with no reference, as CInterfaceEnum::Create shows. The temporary
        // reference keeps the bag alive through QueryInterface. After Release, the caller's
        // reference is the only one, or there is none when QueryInterface failed.
        bag->AddRef();
        HRESULT hr = bag->QueryInterface(riid, ppv);
        bag->Release();
        return hr;
    }
    HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override
    {
        // Already in simplest form: the result is the moniker itself, with a new reference for the
        // caller.
        if (!reduced)
            return E_POINTER;
        *reduced = this;
        AddRef();
        return MK_S_REDUCED_TO_SELF;
    }
    HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    HRESULT Enum(BOOL, IEnumMoniker** e) override
    {
        if (!e)
            return E_POINTER;
        *e = nullptr;
        // A simple moniker has no parts, so it gives a null enumerator with S_OK.
        return S_OK;
    }
    HRESULT IsEqual(IMoniker* other) override
    {
        if (!other)
            return E_INVALIDARG;
        LPOLESTR mine = nullptr, theirs = nullptr;
        // Two monikers are equal when their display names are, whatever class other is.
        // CoTaskMemFree accepts the null left by a failed call.
        bool same = SUCCEEDED(GetDisplayName(nullptr, nullptr, &mine)) &&
                    SUCCEEDED(other->GetDisplayName(nullptr, nullptr, &theirs)) &&
                    std::u16string(mine) == std::u16string(theirs);
        CoTaskMemFree(mine);
        CoTaskMemFree(theirs);
        return same ? S_OK : S_FALSE;
    }
    HRESULT Hash(DWORD* hash) override
    {
        if (!hash)
            return E_POINTER;
        // FNV-1a offset basis and prime, one step per UTF-16 unit of the display name, so monikers
        // equal under IsEqual hash alike.
        DWORD h = 2166136261u;
        for (char16_t c : DisplayName())
            h = (h ^ c) * 16777619u;
        *hash = h;
        return S_OK;
    }
    HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
    HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override
    {
        if (!name)
            return E_POINTER;
        std::u16string text = DisplayName();
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
        // The caller owns the copy, null included, and frees it with CoTaskMemFree.
        if (!*name)
            return E_OUTOFMEMORY;
        std::copy(text.c_str(), text.c_str() + text.size() + 1, *name);
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT IsSystemMoniker(DWORD* kind) override
    {
        if (!kind)
            return E_POINTER;
        *kind = 0;  // MKSYS_NONE
        // MKSYS_NONE with S_FALSE: not one of the system moniker classes.
        return S_FALSE;
    }

private:
    ~CFilterMoniker() = default;
    // GUID_NULL stands in for the filter because m_instance already names the entry.
    std::u16string Path() const { return FilterKey(m_category, m_instance.c_str(), GUID_NULL); }
    // "@device:sw:", the braced category GUID, a backslash, then the instance name.
    std::u16string DisplayName() const { return u"@device:sw:" + GuidText(m_category) + u"\\" + m_instance; }

    GUID m_category;
    std::u16string m_instance;
};

// Whether a registered type matches a wanted one: GUID_NULL on the wanted
// side matches anything; on the registered side too, unless exact matching
// was asked for.
bool GuidMatches(const GUID& registered, const GUID& wanted, bool exact)
{
    // Example: a wanted pair {major, GUID_NULL} matches a registered {major, any subtype}. A
    // registered {GUID_NULL, GUID_NULL} matches any wanted pair unless exact is set.
    return wanted == GUID_NULL || registered == wanted || (!exact && registered == GUID_NULL);
}

// Whether one pin of the direction has one of the wanted types (pairs of
// major type and subtype); with no types, any pin of that direction counts,
// and with `rendered` only a rendered input pin.
bool HasPin(const VgFilterRegistration& reg, bool output, DWORD cTypes, const GUID* types, bool exact, bool rendered)
{
    // types holds cTypes pairs: types[2t] is a major type and types[2t+1] a subtype. Pins of the
    // other direction, and pins without the renderer flag when rendered is set, are skipped before
    // types are compared.
    for (const VgRegisteredPin& pin : reg.pins) {
        if (((pin.flags & REG_PINFLAG_B_OUTPUT) != 0) != output)
            continue;
        if (rendered && !(pin.flags & REG_PINFLAG_B_RENDERER))
            continue;
        // With no types, the first pin that passed the direction and rendered checks is enough.
        if (cTypes == 0)
            return true;
        for (DWORD t = 0; t < cTypes; ++t)
            for (const auto& mt : pin.mediaTypes)
                if (GuidMatches(mt.first, types[2 * t], exact) && GuidMatches(mt.second, types[2 * t + 1], exact))
                    return true;
    }
    return false;
}

// Reads and writes the registry on each call and holds no state of its own, so separate instances
// see the same filters.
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
        // GUID_NULL cannot name a category.
        if (category == GUID_NULL)
            return E_INVALIDARG;
        // The entry in the category list and the category's own key, where
        // its filters will be listed, in one transaction: a category is
        // never left half written.
        return FromWin32(VgRegWriteKeys(
            HKEY_CLASSES_ROOT,
            {{CategoryListKey(category),
              {Text(u"FriendlyName", description), Text(u"CLSID", GuidText(category)), Dword(u"Merit", merit)}},
             {u"CLSID\\" + GuidText(category) + u"\\Instance", {}}}));
    }

    // A null category means the legacy filter category, the same default RegisterFilter uses.
    HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override
    {
        const GUID& cat = category ? *category : CLSID_LegacyAmFilterCategory;
        std::u16string path = FilterKey(cat, instance, filter);
        HKEY key = nullptr;
        // The entry is opened first, so a missing one fails with the open's error before any
        // delete is tried.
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
        // A null name or REGFILTER2 is refused before anything is written.
        if (!name || !rf2)
            return E_POINTER;
        std::vector<BYTE> data;
        // A dwVersion other than 1 or 2 is refused here.
        if (!Serialize(rf2, data))
            return E_INVALIDARG;
        const GUID& cat = category ? *category : CLSID_LegacyAmFilterCategory;
        // The entry and its three values in one transaction.
        return FromWin32(
            VgRegWriteKeys(HKEY_CLASSES_ROOT, {{FilterKey(cat, instance, filter),
                                                {Text(u"FriendlyName", name), Text(u"CLSID", GuidText(filter)),
                                                 VgRegValue{u"FilterData", REG_BINARY, data}}}}));
    }

    // The filters of the legacy filter category (where every filter is
    // listed) that meet every condition, highest merit first. Pin mediums
    // and pin categories are not registered here: a request that names one
    // matches no filter.
    HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL bExactMatch, DWORD dwMerit, BOOL bInputNeeded,
                                DWORD cInputTypes, const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                                const CLSID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded, DWORD cOutputTypes,
                                const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut,
                                const CLSID* pPinCategoryOut) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        // A type count without a type array is refused; with a count of 0 the array may be null.
        if ((cInputTypes && !pInputTypes) || (cOutputTypes && !pOutputTypes))
            return E_POINTER;
        // Mediums and pin categories are never registered, so a request naming any of them skips
        // the registry and gives an empty enumerator with S_OK.
        bool impossible = pMedIn || pPinCategoryIn || pMedOut || pPinCategoryOut;
        const bool exact = bExactMatch != FALSE;
        struct Found {
            DWORD merit;
            ComPtr<IMoniker> moniker;
        };
        std::vector<Found> found;
        for (const std::u16string& instance :
             impossible ? std::vector<std::u16string>() : CategoryInstances(CLSID_LegacyAmFilterCategory)) {
            VgFilterRegistration reg;
            // An entry that cannot be read or parsed is skipped instead of failing the whole
            // search.
            if (FAILED(VgQueryFilterRegistration(CLSID_LegacyAmFilterCategory, instance.c_str(), &reg)))
                continue;
            if (reg.merit < dwMerit)
                continue;
            // bRender alone also requires an input pin, and a rendered one.
            if ((bInputNeeded || cInputTypes || bRender) &&
                !HasPin(reg, false, cInputTypes, pInputTypes, exact, bRender != FALSE))
                continue;
            if ((bOutputNeeded || cOutputTypes) && !HasPin(reg, true, cOutputTypes, pOutputTypes, exact, false))
                continue;
            found.push_back(
                Found{reg.merit, ComPtr<IMoniker>(new CFilterMoniker(CLSID_LegacyAmFilterCategory, instance))});
        }
        // stable_sort keeps registry order among equal merits: merits 0x600000, 0x800000 and
        // 0x600000 come out as the second entry, then the first, then the third.
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.merit > b.merit; });
        // The enumerator made from these pointers takes its own reference on each moniker, so they
        // stay alive after found is destroyed.
        std::vector<IMoniker*> items;
        for (Found& f : found)
            items.push_back(f.moniker);
        *ppEnum = CInterfaceEnum<IEnumMoniker, IMoniker>::Create(items);
        return S_OK;
    }

private:
    ~CFilterMapper() = default;
};

// Ties CLSID_FilterMapper2 to the creator of CFilterMapper. As a namespace-scope object, it is
// built during static initialization.
VgBuiltinClass g_mapperClass(CLSID_FilterMapper2, &VgCreateInstanceOf<CFilterMapper>);
}  // namespace

// Reads FriendlyName, CLSID and FilterData in that order. Each step runs only while every step
// before it succeeded, and the first registry error comes back as an HRESULT. friendlyName and
// clsid may already be set when a later step fails, and FilterData that does not parse gives
// E_FAIL.
HRESULT VgQueryFilterRegistration(REFCLSID category, LPCWSTR instance, VgFilterRegistration* out)
{
    if (!out || !instance)
        return E_POINTER;
    HKEY key = nullptr;
    LONG e = RegOpenKeyExW(HKEY_CLASSES_ROOT, FilterKey(category, instance, GUID_NULL).c_str(), 0, KEY_READ, &key);
    if (e != ERROR_SUCCESS)
        return FromWin32(e);
    WCHAR text[256] = {0};
    // One WCHAR is held back so the zeroed buffer keeps a terminator even when a value fills the
    // rest; a longer value makes the query fail.
    DWORD cb = sizeof(text) - sizeof(WCHAR);
    DWORD type = 0;
    e = RegQueryValueExW(key, u"FriendlyName", nullptr, &type, reinterpret_cast<BYTE*>(text), &cb);
    if (e == ERROR_SUCCESS)
        out->friendlyName = text;
    WCHAR clsid[64] = {0};
    cb = sizeof(clsid) - sizeof(WCHAR);
    if (e == ERROR_SUCCESS)
        e = RegQueryValueExW(key, u"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(clsid), &cb);
    // CLSID text that does not parse is reported as ERROR_INVALID_DATA.
    if (e == ERROR_SUCCESS && FAILED(CLSIDFromString(clsid, &out->clsid)))
        e = ERROR_INVALID_DATA;
    std::vector<BYTE> data;
    cb = 0;
    // Size first, then the data into a buffer of exactly that size.
    if (e == ERROR_SUCCESS)
        e = RegQueryValueExW(key, u"FilterData", nullptr, &type, nullptr, &cb);
    if (e == ERROR_SUCCESS) {
        data.resize(cb);
        e = RegQueryValueExW(key, u"FilterData", nullptr, &type, data.data(), &cb);
    }
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return FromWin32(e);
    return Parse(data.data(), data.size(), out) ? S_OK : E_FAIL;
}

// Parses into a temporary so out is untouched on failure. On success only merit and pins are
// replaced, and friendlyName and clsid keep what out had.
bool VgParseFilterData(const BYTE* data, size_t size, VgFilterRegistration* out)
{
    VgFilterRegistration parsed;
    if (!out || !data || !Parse(data, size, &parsed))
        return false;
    out->merit = parsed.merit;
    out->pins = std::move(parsed.pins);
    return true;
}

// The CLSIDs of a category's entries, in registry order. An entry whose key cannot be opened, or
// whose CLSID value is missing or does not parse, is skipped. A CLSID registered under two
// instance names appears twice.
std::vector<CLSID> VgEnumCategoryFilters(REFCLSID category)
{
    std::vector<CLSID> result;
    std::u16string base = u"CLSID\\" + GuidText(category) + u"\\Instance\\";
    for (const std::u16string& instance : CategoryInstances(category)) {
        HKEY sub = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (base + instance).c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS)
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
    return result;
}
