// GUIDs and interface identifiers.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include "platform/types.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}
inline bool operator<(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}
inline BOOL IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b ? TRUE : FALSE;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// The interface id of an interface type: VG_UUIDOF(IFoo).
template <class I>
struct VgInterfaceId;
#define VG_UUIDOF(I) (::VgInterfaceId<I>::iid)

// Declares interface I with its IID (both as VG_UUIDOF(I) and IID_I).
#define VG_DEFINE_IID(I, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                                    \
    struct I;                                                                                                          \
    template <>                                                                                                        \
    struct VgInterfaceId<I> {                                                                                          \
        static constexpr GUID iid = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                                     \
    };                                                                                                                 \
    inline constexpr GUID IID_##I = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// A named GUID constant (class ids, media types, categories).
#define VG_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                                \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

#define IID_PPV_ARGS(pp) VG_UUIDOF(std::remove_reference_t<decltype(**(pp))>), reinterpret_cast<void**>(pp)

// Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex, 38
// characters). StringFromGUID2 writes it with its terminator and returns 39,
// or 0 when cchMax is below 39 (nothing is written then).
int StringFromGUID2(REFGUID guid, LPOLESTR out, int cchMax);
// Allocates the text with CoTaskMemAlloc; the caller frees it with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out);
HRESULT StringFromIID(REFIID iid, LPOLESTR* out);
// Parse the braced text form (hex digits of either case). Bad text gives
// CO_E_CLASSSTRING (CLSIDFromString) or E_INVALIDARG (IIDFromString) and
// sets *out to GUID_NULL; a null argument gives E_INVALIDARG.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);
HRESULT IIDFromString(LPCOLESTR text, LPGUID out);

// Parse helpers: exactly the 38-character braced form, or with braces=false
// the 36-character bare form. True on success; *out untouched on failure.
bool VgParseGuid(std::u16string_view text, GUID* out, bool braces = true);
bool VgParseGuid(std::string_view text, GUID* out, bool braces = true);
// The braced upper-case text form as narrow and wide strings.
std::string VgGuidToString(REFGUID guid);
std::u16string VgGuidToWide(REFGUID guid);
