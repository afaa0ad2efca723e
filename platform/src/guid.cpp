// GUID text form and parsing.
#include "platform/guid.h"

#include <cstdio>
#include "platform/com.h"
#include "platform/strings.h"

namespace {

// Value of one hex digit in either case, -1 otherwise; taking char32_t lets both narrow and UTF-16
// text use it.
int HexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

template <class C>
bool Parse(std::basic_string_view<C> text, GUID* out, bool braces)
{
    if (!out)
        return false;
    size_t off = braces ? 1 : 0;
    // Exactly 36 characters, or 38 with braces. All checks finish before the write below, so out
    // changes only on success.
    if (text.size() != 36 + 2 * off)
        return false;
    if (braces && (text.front() != '{' || text.back() != '}'))
        return false;
    std::basic_string_view<C> t = text.substr(off, 36);
    // Hex digit groups 8-4-4-4-12 with dashes at 8, 13, 18 and 23.
    uint8_t bytes[16];
    int nibbles = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-')
                return false;
            continue;
        }
        int v = HexValue(static_cast<char32_t>(t[i]));
        if (v < 0)
            return false;
        // Two digits per byte, high digit first: "3F" gives 0x30, then 0x3F.
        if (nibbles % 2 == 0)
            bytes[nibbles / 2] = static_cast<uint8_t>(v << 4);
        else
            bytes[nibbles / 2] = static_cast<uint8_t>(bytes[nibbles / 2] | v);
        ++nibbles;
    }
    // The first three groups are read as big-endian numbers and the last eight bytes in text
    // order: "00112233-4455-6677-8899-aabbccddeeff" gives Data1 0x00112233, Data2 0x4455, Data3
    // 0x6677 and Data4 0x88 through 0xff.
    GUID g;
    g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    *out = g;
    return true;
}

}  // namespace

bool VgParseGuid(std::u16string_view text, GUID* out, bool braces)
{
    return Parse(text, out, braces);
}
bool VgParseGuid(std::string_view text, GUID* out, bool braces)
{
    return Parse(text, out, braces);
}

std::string VgGuidToString(REFGUID g)
{
    char buf[40];
    // Upper-case digits in braces make 38 characters, so the 40-byte buffer leaves room for the
    // terminator.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::u16string VgGuidToWide(REFGUID g)
{
    return VgUtf8ToWide(VgGuidToString(g));
}

int StringFromGUID2(REFGUID guid, LPOLESTR out, int cchMax)
{
    // 38 characters plus the terminator need 39 places, and the return counts them all.
    if (!out || cchMax < 39)
        return 0;
    std::u16string s = VgGuidToWide(guid);
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = s[i];
    out[s.size()] = 0;
    return 39;
}

// The string is allocated with CoTaskMemAlloc and belongs to the caller, who frees it with
// CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    StringFromGUID2(clsid, *out, 39);
    return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* out)
{
    return StringFromCLSID(iid, out);
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out)
{
    if (!text || !out)
        return E_INVALIDARG;
    if (VgParseGuid(std::u16string_view(text), out))
        return S_OK;
    *out = GUID_NULL;
    return CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, LPGUID out)
{
    if (!text || !out)
        return E_INVALIDARG;
    // Unlike CLSIDFromString, text that does not parse gives E_INVALIDARG.
    if (VgParseGuid(std::u16string_view(text), out))
        return S_OK;
    *out = GUID_NULL;
    return E_INVALIDARG;
}
