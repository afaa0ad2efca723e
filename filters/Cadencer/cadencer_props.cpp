// The converter's property interface: the property tree behind
// IFrameRate::SetProps and GetProps, the module's own facts, and the
// "input-fcc" restriction the media-type checks read.
#include <cstring>
#include <new>
#include "cadencer.h"
#include "framework/raw_format.h"
#include "platform/module.h"
#include "platform/strings.h"
#include "platform/version_info.h"
#include "xml_prace.h"

namespace cadencer {

namespace {

// A null BSTR becomes nullopt, which is kept apart from an empty string; the length comes from
// SysStringLen, so embedded nulls survive.
PropText FromBstr(BSTR s)
{
    if (!s)
        return std::nullopt;
    return std::u16string(s, SysStringLen(s));
}

// The caller owns the new BSTR; a failed allocation leaves *out null and returns E_OUTOFMEMORY.
HRESULT ToBstr(const std::u16string& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The match ignores case, so "yuy2" finds YUY2; a null or unlisted name gives 0.
DWORD FourccFromName(const WCHAR* name)
{
    static const struct {
        const WCHAR* name;
        DWORD code;
    } kNames[] = {{u"ARGB32", 0x773C9AC0}, {u"RGB32", 0xE436EB7E}, {u"RGB24", 0xE436EB7D},
                  {u"YUY2", 0x32595559},   {u"YVYU", 0x55595659},  {u"UYVY", 0x59565955},
                  {u"YV12", 0x32315659},   {u"HDYC", 0x43594448},  {u"I420", 0x30323449}};
    if (!name)
        return 0;
    for (const auto& n : kNames)
        if (lstrcmpiW(name, n.name) == 0)
            return n.code;
    return 0;
}

void BuildVideoMediaType(DWORD code, AM_MEDIA_TYPE* pmt)
{
    // The RGB codes are the first 32 bits of the RGB subtypes, whose other
    // bits are not the FourCC pattern's: those come from the format table.
    GUID sub = {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const int raw = FindRawFormatByFourcc(code);
    if (raw >= 0 && RawFormatTable[raw].subtype)
        sub = *RawFormatTable[raw].subtype;
    // Codes above 0xFFFF get the video major type, and smaller ones get the audio major type.
    PrepareMediaType(pmt, code > 0xFFFF ? &MEDIATYPE_Video : &MEDIATYPE_Audio, &sub);
}

HRESULT GetFileVersionNumbers(const WCHAR* path, DWORD out[4])
{
    if (!path)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    // Zeroing first means every early failure leaves four zeros behind.
    std::memset(out, 0, 4 * sizeof(DWORD));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    if (!block)
        return E_OUTOFMEMORY;
    if (!GetFileVersionInfoW(path, handle, size, block.get())) {
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    void* info = nullptr;
    UINT len = 0;
    // The root block must hold a whole VS_FIXEDFILEINFO; otherwise the result is ERROR_NOT_FOUND.
    if (!VerQueryValueW(block.get(), u"\\", &info, &len) || !info || len < sizeof(VS_FIXEDFILEINFO))
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, info, sizeof(fixed));
    // The order is product MS, product LS, file MS, file LS; GetProps pairs them the same way.
    out[0] = fixed.dwProductVersionMS;
    out[1] = fixed.dwProductVersionLS;
    out[2] = fixed.dwFileVersionMS;
    out[3] = fixed.dwFileVersionLS;
    return S_OK;
}

DWORD CCoFrameRate::RequiredFourcc()
{
    std::lock_guard<std::mutex> lock(m_treeLock);
    const PropText* name = m_props.GetByPath(std::u16string(u"input-fcc"));
    // An absent path, a node with no value or an unknown name all give 0.
    return name && *name ? FourccFromName((*name)->c_str()) : 0;
}

HRESULT CCoFrameRate::SetProps(BSTR name, BSTR value)
{
    try {
        std::lock_guard<std::mutex> lock(m_treeLock);
        // A non-empty name sets that one path, and a rejected path gives E_INVALIDARG. With no
        // name, the value is loaded as a whole tree, and any success code from LoadProps is
        // reported as S_OK.
        if (name && SysStringLen(name) > 0)
            return m_props.SetByPath(FromBstr(name), FromBstr(value), false, false, -1) ? S_OK : E_INVALIDARG;
        if (!value)
            return E_INVALIDARG;
        HRESULT hr = CPropNode::LoadProps(FromBstr(value), &m_props);
        return FAILED(hr) ? hr : S_OK;
    } catch (const std::bad_alloc&) {
        // No exception leaves the interface: a tree partly built stays so.
        return E_OUTOFMEMORY;
    }
}

HRESULT CCoFrameRate::GetProps(BSTR name, BSTR* pValue)
{
    // *pValue is null on every failure after this check.
    if (!pValue)
        return E_POINTER;
    *pValue = nullptr;
    try {
        // With no name, the whole tree is saved as XML under the tree lock.
        if (!name || SysStringLen(name) == 0) {
            PropText xml;
            std::lock_guard<std::mutex> lock(m_treeLock);
            HRESULT hr = XMLPrace::SaveToString(&m_props, &xml, 0, false);
            if (FAILED(hr))
                return hr;
            return ToBstr(*xml, pValue);
        }
        WCHAR path[260];
        path[0] = 0;
        GetModuleFileNameW(VG_THIS_MODULE(), path, 260);
        DWORD v[4];
        GetFileVersionNumbers(path, v);
        auto version = [&](DWORD ms, DWORD ls) {
            return VgFormat(u"%d.%d.%d.%d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                            static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
        };
        // The four "dll-" names are answered before the tree is searched, with case ignored, so
        // tree properties with those names cannot be read here.
        if (lstrcmpiW(name, u"dll-version") == 0)
            return ToBstr(version(v[0], v[1]), pValue);
        if (lstrcmpiW(name, u"dll-file-version") == 0)
            return ToBstr(version(v[2], v[3]), pValue);
        if (lstrcmpiW(name, u"dll-path") == 0)
            return ToBstr(path, pValue);
        // This gives the date and time at which this file was compiled.
        if (lstrcmpiW(name, u"dll-date") == 0)
            return ToBstr(VgUtf8ToWide(__DATE__ " " __TIME__), pValue);
        std::lock_guard<std::mutex> lock(m_treeLock);
        const PropText* value = m_props.GetByPath(FromBstr(name));
        // A missing path or a node without a value gives E_INVALIDARG.
        if (!value || !*value)
            return E_INVALIDARG;
        return ToBstr(**value, pValue);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace cadencer
