// Automation: BSTR, VARIANT conversion, table-driven IDispatch and type
// library registration.
#include "platform/oleauto.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/strings.h"

// ---- BSTR -------------------------------------------------------------------

namespace {

// The largest byte length a BSTR may have; longer requests give null.
constexpr UINT kMaxBstrBytes = 0x7FFFFFF0u;

// Block layout: a 4-byte length, the text, then three zero bytes, with the BSTR pointing past the
// length. Example: 5 bytes take a 12-byte block, and bytes 5 to 7 are zero, so the WCHAR at offset
// 6 also ends the string. Null data gives zero-filled text.
BSTR AllocBytes(const void* data, UINT bytes)
{
    if (bytes > kMaxBstrBytes)
        return nullptr;
    // Length prefix, the text, and a two-byte null (plus one for an odd length).
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(uint32_t) + bytes + 3));
    if (!block)
        return nullptr;
    uint32_t length = bytes;
    std::memcpy(block, &length, sizeof(length));
    BYTE* text = block + sizeof(uint32_t);
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);
    text[bytes] = text[bytes + 1] = text[bytes + 2] = 0;
    return reinterpret_cast<BSTR>(text);
}

// Undoes AllocBytes' offset, giving the start of the malloc'd block that SysFreeString frees.
BYTE* BlockOf(BSTR text)
{
    return reinterpret_cast<BYTE*>(text) - sizeof(uint32_t);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    // The length leaves out the null, which AllocBytes adds.
    return AllocBytes(text, static_cast<UINT>(lstrlenW(text)) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Capping the count first keeps length * 2 from wrapping in UINT.
    if (length > kMaxBstrBytes / sizeof(OLECHAR))
        return nullptr;
    return AllocBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR data, UINT bytes)
{
    return AllocBytes(data, bytes);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t length;
    std::memcpy(&length, BlockOf(text), sizeof(length));
    return length;
}

UINT SysStringLen(BSTR text)
{
    // Rounds down: a 5-byte string has 2 characters.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

CComBSTR::CComBSTR(LPCSTR text)
{
    if (!text)
        return;
    // UTF-8 in, UTF-16 stored; a null text allocates nothing.
    std::u16string wide = VgUtf8ToWide(text);
    m_str = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// ---- VARIANT ----------------------------------------------------------------

namespace {

// The types held by value that VariantClear and VariantCopy accept; BYREF and the one array type
// are checked separately.
bool IsScalar(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return true;
    default: return false;
    }
}

BSTR CopyBstr(BSTR text)
{
    // Copied by byte length, so odd lengths and embedded nulls survive.
    return text ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)) : nullptr;
}

// Bytes of one element of a plain-data array; 0 for a type an array here
// cannot hold.
ULONG ArrayElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: return 8;
    default: return 0;
    }
}

// The one array a variant holds here: bytes (what a property bag gives for
// a binary value), owned, not by reference.
bool IsArray(VARTYPE vt)
{
    return vt == (VT_ARRAY | VT_UI1);
}

}  // namespace

// ---- SAFEARRAY --------------------------------------------------------------

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count)
{
    // Refuses types with no element size and counts whose bytes would pass 0x7FFFFFFF; for 8-byte
    // elements the count may be at most 268435455.
    ULONG size = ArrayElementSize(vt);
    if (!size || count > 0x7FFFFFFFu / size)
        return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array)
        return nullptr;
    array->cDims = 1;
    array->cbElements = size;
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    // An empty vector keeps pvData null.
    if (count) {
        array->pvData = std::calloc(count, size);
        if (!array->pvData) {
            std::free(array);
            return nullptr;
        }
    }
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // An array still under SafeArrayAccessData is not freed.
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy)
{
    if (!array || !copy)
        return E_INVALIDARG;
    *copy = nullptr;
    auto* out = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!out)
        return E_OUTOFMEMORY;
    *out = *array;
    // The copy starts unlocked, whatever the source's state.
    out->cLocks = 0;
    out->pvData = nullptr;
    // Bytes come from the first dimension only; arrays from SafeArrayCreateVector have one.
    size_t bytes = static_cast<size_t>(array->cbElements) * array->rgsabound[0].cElements;
    if (bytes) {
        out->pvData = std::malloc(bytes);
        if (!out->pvData) {
            std::free(out);
            return E_OUTOFMEMORY;
        }
        std::memcpy(out->pvData, array->pvData, bytes);
    }
    *copy = out;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // Each access raises the lock count that SafeArrayDestroy checks, and SafeArrayUnaccessData
    // lowers it.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (!array->cLocks)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(array->rgsabound[0].lLbound + static_cast<int64_t>(array->rgsabound[0].cElements) - 1);
    return S_OK;
}

void VariantInit(VARIANTARG* v)
{
    if (!v)
        return;
    std::memset(v, 0, sizeof(*v));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v)
{
    if (!v)
        return E_INVALIDARG;
    // By-reference variants are accepted but not freed, since they point at storage they do not
    // own. An unknown type is refused before anything is released.
    if (!(v->vt & VT_BYREF) && !IsScalar(v->vt) && !IsArray(v->vt))
        return DISP_E_BADVARTYPE;
    // A locked array fails here, leaving v unchanged.
    if (IsArray(v->vt) && v->parray) {
        HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr))
            return hr;
    }
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
        v->punkVal->Release();
    // Resets to VT_EMPTY, so clearing again does nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src)
{
    if (!dst || !src)
        return E_INVALIDARG;
    if (dst == src)
        return S_OK;
    if (!(src->vt & VT_BYREF) && !IsScalar(src->vt) && !IsArray(src->vt))
        return DISP_E_BADVARTYPE;
    // The copy is complete before dst is cleared, so a failed allocation leaves dst as it was.
    // By-reference variants are copied shallow, both pointing at the same storage.
    VARIANT copy = *src;
    if (IsArray(copy.vt) && src->parray) {
        HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
        if (FAILED(hr))
            return hr;
    } else if (copy.vt == VT_BSTR && src->bstrVal) {
        copy.bstrVal = CopyBstr(src->bstrVal);
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
        copy.punkVal->AddRef();
    }
    // If dst cannot be cleared, the new copy is freed and dst is kept.
    HRESULT hr = VariantClear(dst);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dst = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src)
{
    if (!dst || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dst, src);
    // The pointed-to type; each case reads through the pointer of matching width.
    VARTYPE vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    if (!src->byref)
        return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    value.vt = vt;
    switch (vt) {
    case VT_I1:
    case VT_UI1: value.bVal = *src->pbVal; break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: value.iVal = *src->piVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    // VT_R4 and VT_ERROR are copied as their 4 bytes through lVal, as R8 and DATE go through llVal
    // below.
    case VT_R4: value.lVal = *src->plVal; break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: value.llVal = *src->pllVal; break;
    case VT_BSTR:
        value.bstrVal = CopyBstr(*src->pbstrVal);
        // A null BSTR copies as null; only a failed copy of a non-null one is out of memory.
        if (*src->pbstrVal && !value.bstrVal)
            return E_OUTOFMEMORY;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        value.punkVal = *src->ppunkVal;
        if (value.punkVal)
            value.punkVal->AddRef();
        break;
    case VT_VARIANT: {
        // One level only: a VARIANT reference pointing at another reference is refused.
        if (src->pvarVal->vt & VT_BYREF)
            return E_INVALIDARG;
        HRESULT hr = VariantCopy(&value, src->pvarVal);
        if (FAILED(hr))
            return hr;
        break;
    }
    default: return DISP_E_BADVARTYPE;
    }
    // In place, the reference was never owned, so it is overwritten without clearing.
    if (dst == src) {
        *dst = value;  // the reference is dropped, not freed: it never owned
        return S_OK;
    }
    HRESULT hr = VariantClear(dst);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dst = value;
    return S_OK;
}

namespace {

// The numeric value of a variant; false when it has none.
bool NumberOf(const VARIANT& v, long double* out, HRESULT* error)
{
    *error = DISP_E_TYPEMISMATCH;
    // DISP_E_TYPEMISMATCH is the default error; only text that is a number but not finite changes
    // it. VT_BOOL true counts as -1.
    switch (v.vt) {
    case VT_EMPTY: *out = 0; return true;
    case VT_I1: *out = v.cVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_UI2: *out = v.uiVal; return true;
    case VT_I4:
    case VT_INT: *out = v.lVal; return true;
    case VT_UI4:
    case VT_UINT: *out = v.ulVal; return true;
    case VT_I8: *out = static_cast<long double>(v.llVal); return true;
    case VT_UI8: *out = static_cast<long double>(v.ullVal); return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8:
    case VT_DATE: *out = v.dblVal; return true;
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    case VT_BSTR: {
        // A null BSTR reads as empty text, which has no number and fails.
        std::string text = VgWideToUtf8(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        // strtold skips leading whitespace, and trailing blanks are passed below, so " 12 " gives
        // 12 while "12x" fails.
        long double value = std::strtold(begin, &end);
        if (end == begin)
            return false;
        while (*end == ' ' || *end == '\t')
            ++end;
        // Text left after the number is a mismatch. "1e5000" is all number but infinite, so it is
        // an overflow.
        if (*end || !std::isfinite(value)) {
            if (*end == 0)
                *error = DISP_E_OVERFLOW;
            return false;
        }
        *out = value;
        return true;
    }
    default: return false;
    }
}

template <class T>
bool FitInteger(long double value, T* out)
{
    long double r = std::nearbyintl(value);  // half to even in the default rounding mode
    // The range is checked after rounding. For CHAR, 127.4 rounds to 127 and fits while 127.6
    // rounds to 128 and overflows; 2.5 rounds to 2.
    if (r < static_cast<long double>(std::numeric_limits<T>::min()) ||
        r > static_cast<long double>(std::numeric_limits<T>::max()))
        return false;
    *out = static_cast<T>(r);
    return true;
}

// Reads the source as long double and fits it into the target: integer targets round, floating
// ones check only the magnitude. out->vt is set only on success, so a failure leaves result at
// VT_EMPTY. Example: text "300" to VT_UI1 gives DISP_E_OVERFLOW.
HRESULT ToNumber(const VARIANT& src, VARTYPE vt, VARIANT* out)
{
    long double value = 0;
    HRESULT error;
    if (!NumberOf(src, &value, &error))
        return error;
    bool ok = true;
    switch (vt) {
    case VT_I1: ok = FitInteger<CHAR>(value, &out->cVal); break;
    case VT_UI1: ok = FitInteger<BYTE>(value, &out->bVal); break;
    case VT_I2: ok = FitInteger<SHORT>(value, &out->iVal); break;
    case VT_UI2: ok = FitInteger<USHORT>(value, &out->uiVal); break;
    case VT_I4:
    case VT_INT: ok = FitInteger<LONG>(value, &out->lVal); break;
    case VT_UI4:
    case VT_UINT: ok = FitInteger<ULONG>(value, &out->ulVal); break;
    case VT_I8: ok = FitInteger<LONGLONG>(value, &out->llVal); break;
    case VT_UI8: ok = FitInteger<ULONGLONG>(value, &out->ullVal); break;
    case VT_R4:
        ok = std::fabs(value) <= FLT_MAX;
        out->fltVal = static_cast<FLOAT>(value);
        break;
    case VT_R8:
    case VT_DATE:
        ok = std::fabs(value) <= DBL_MAX;
        out->dblVal = static_cast<DOUBLE>(value);
        break;
    // Any nonzero value, 0.5 included, is true.
    case VT_BOOL: out->boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: return DISP_E_BADVARTYPE;
    }
    if (!ok)
        return DISP_E_OVERFLOW;
    out->vt = vt;
    return S_OK;
}

// Formats into ASCII, then widens. VT_BOOL gives "True"/"False" with VARIANT_ALPHABOOL and
// "-1"/"0" otherwise. VT_R4 keeps 7 significant digits and VT_R8 15, in %G form, so 1e20 gives
// "1E+20". Other types, VT_DATE among them, are mismatches.
HRESULT ToText(const VARIANT& src, USHORT flags, VARIANT* out)
{
    char text[64];
    switch (src.vt) {
    case VT_EMPTY: text[0] = 0; break;
    case VT_BOOL:
        std::snprintf(text, sizeof(text), "%s",
                      (flags & VARIANT_ALPHABOOL) ? (src.boolVal ? "True" : "False") : (src.boolVal ? "-1" : "0"));
        break;
    case VT_I1: std::snprintf(text, sizeof(text), "%d", src.cVal); break;
    case VT_UI1: std::snprintf(text, sizeof(text), "%u", src.bVal); break;
    case VT_I2: std::snprintf(text, sizeof(text), "%d", src.iVal); break;
    case VT_UI2: std::snprintf(text, sizeof(text), "%u", src.uiVal); break;
    case VT_I4:
    case VT_INT: std::snprintf(text, sizeof(text), "%d", src.lVal); break;
    case VT_UI4:
    case VT_UINT: std::snprintf(text, sizeof(text), "%u", src.ulVal); break;
    case VT_I8: std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(src.llVal)); break;
    case VT_UI8: std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(src.ullVal)); break;
    case VT_R4: std::snprintf(text, sizeof(text), "%.7G", src.fltVal); break;
    case VT_R8: std::snprintf(text, sizeof(text), "%.15G", src.dblVal); break;
    default: return DISP_E_TYPEMISMATCH;
    }
    std::u16string wide = VgUtf8ToWide(std::string_view(text));
    out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!out->bstrVal)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

HRESULT ToInterface(const VARIANT& src, VARTYPE vt, VARIANT* out)
{
    if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    out->punkVal = nullptr;
    // A null interface becomes a null of the new type, with S_OK.
    if (!src.punkVal)
        return S_OK;
    // QueryInterface adds the reference the result owns.
    HRESULT hr = src.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                             reinterpret_cast<void**>(&out->punkVal));
    if (FAILED(hr)) {
        out->vt = VT_EMPTY;
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

}  // namespace

// Dereferences src into a private copy first, so BYREF sources convert like values. A matching
// type is moved as it is, and text and interface targets have their own conversions. Null, error
// and interface sources have no number, and everything else goes through ToNumber.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt)
{
    if (!dst || !src)
        return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    VariantInit(&result);
    if (value.vt == vt) {
        result = value;
        VariantInit(&value);
    } else if (vt == VT_BSTR) {
        hr = ToText(value, flags, &result);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        hr = ToInterface(value, vt, &result);
    } else if (value.vt == VT_NULL || value.vt == VT_ERROR || value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) {
        hr = DISP_E_TYPEMISMATCH;
    } else {
        hr = ToNumber(value, vt, &result);
    }
    VariantClear(&value);
    if (FAILED(hr))
        return hr;
    // dst is cleared only once result is ready, so a failed conversion leaves dst intact.
    if (dst != src && FAILED(hr = VariantClear(dst))) {
        VariantClear(&result);
        return hr;
    }
    // In place with a by-value src, its content was already copied into value, so the old content
    // is freed; a BYREF one is overwritten without freeing.
    if (dst == src && !(dst->vt & VT_BYREF))
        VariantClear(dst);
    *dst = result;
    return S_OK;
}

// ---- Dispatch tables --------------------------------------------------------

HRESULT VgDispGetIDsOfNames(const VgDispInterface& itf, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Every id starts unknown, so on DISP_E_UNKNOWNNAME the caller sees which names failed.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const VgDispMember* member = nullptr;
    // names[0] is the member, matched without regard to case; the first table entry with that name
    // wins.
    for (UINT m = 0; m < itf.memberCount && !member; ++m)
        if (names[0] && lstrcmpiW(names[0], itf.members[m].name) == 0)
            member = &itf.members[m];
    if (!member)
        return DISP_E_UNKNOWNNAME;
    ids[0] = member->dispid;
    HRESULT hr = S_OK;
    // Later names are parameters, mapped to their index: for parameters (a, b), names {member,
    // "b"} give ids {dispid, 1}. Matched names keep their ids even when another fails.
    for (UINT i = 1; i < count; ++i) {
        for (UINT p = 0; member->paramNames && p < member->paramCount; ++p)
            if (names[i] && lstrcmpiW(names[i], member->paramNames[p]) == 0)
                ids[i] = static_cast<DISPID>(p);
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

namespace {

// Several members may share a dispid, such as a get and a put, and flags choose among them. A put
// member also answers DISPATCH_PROPERTYPUTREF.
const VgDispMember* FindMember(const VgDispInterface& itf, DISPID id, WORD flags)
{
    for (UINT m = 0; m < itf.memberCount; ++m) {
        const VgDispMember& member = itf.members[m];
        if (member.dispid != id)
            continue;
        WORD accepted =
            member.kind == DISPATCH_PROPERTYPUT ? (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF) : member.kind;
        if (flags & accepted)
            return &member;
    }
    return nullptr;
}

// The converted arguments of one call, cleared when it ends.
struct ConvertedArgs {
    // Every slot starts VT_EMPTY, so the destructor can clear them all even when conversion
    // stopped early.
    explicit ConvertedArgs(UINT n) : values(n)
    {
        for (VARIANT& v : values)
            VariantInit(&v);
    }
    ~ConvertedArgs()
    {
        for (VARIANT& v : values)
            VariantClear(&v);
    }
    std::vector<VARIANT> values;
};

}  // namespace

HRESULT VgDispInvoke(const VgDispInterface& itf, IDispatch* self, DISPID id, REFIID riid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!params)
        return E_INVALIDARG;
    const VgDispMember* member = FindMember(itf, id, flags);
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    // There are no optional parameters: the count must match exactly.
    if (params->cArgs != member->paramCount)
        return DISP_E_BADPARAMCOUNT;

    // Which rgvarg entry feeds each parameter.
    const UINT n = member->paramCount;
    // rgvarg is in reverse order with named arguments first. With cArgs 3 and one named argument,
    // parameter 0 comes from rgvarg[2], parameter 1 from rgvarg[1], and the named one from
    // rgvarg[0].
    const UINT positional = params->cArgs - params->cNamedArgs;
    std::vector<int> source(n, -1);
    for (UINT p = 0; p < positional; ++p)
        source[p] = static_cast<int>(params->cArgs - 1 - p);
    for (UINT i = 0; i < params->cNamedArgs; ++i) {
        DISPID named = params->rgdispidNamedArgs[i];
        // The value of a property put is named DISPID_PROPERTYPUT and goes to the last parameter.
        if (named == DISPID_PROPERTYPUT && member->kind == DISPATCH_PROPERTYPUT && n > 0)
            named = static_cast<DISPID>(n - 1);
        // A name out of range or given twice is refused, with argErr set to that named argument's
        // index.
        if (named < 0 || static_cast<UINT>(named) >= n || source[named] != -1) {
            if (argErr)
                *argErr = i;
            return DISP_E_PARAMNOTFOUND;
        }
        source[named] = static_cast<int>(i);
    }

    ConvertedArgs args(n);
    for (UINT p = 0; p < n; ++p) {
        const VARIANT& given = params->rgvarg[source[p]];
        // VT_VARIANT parameters take the argument as it is, dereferenced, and others are converted
        // to the declared type. On failure argErr gets the rgvarg index.
        HRESULT hr = member->params[p] == VT_VARIANT ? VariantCopyInd(&args.values[p], &given)
                                                     : VariantChangeType(&args.values[p], &given, 0, member->params[p]);
        if (FAILED(hr)) {
            if (argErr)
                *argErr = static_cast<UINT>(source[p]);
            return hr;
        }
    }

    VARIANT local;
    // Without a result pointer the value is still produced, then freed.
    VARIANT* out = result ? result : &local;
    VariantInit(out);
    HRESULT hr = member->call(self, args.values.data(), out);
    if (!result)
        VariantClear(&local);
    // With an EXCEPINFO, a failure is reported as DISP_E_EXCEPTION with its code in scode; without
    // one, the member's HRESULT is returned as it is.
    if (FAILED(hr) && excepInfo) {
        std::memset(excepInfo, 0, sizeof(*excepInfo));
        excepInfo->scode = hr;
        return DISP_E_EXCEPTION;
    }
    return hr;
}

// ---- Type libraries ---------------------------------------------------------

namespace {

HRESULT FromWin32(LONG e)
{
    return e == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(e);
}

// Creates or opens the key and sets one REG_SZ value whose size includes the null; a null
// valueName sets the key's default value.
LONG WriteKey(const std::u16string& path, LPCWSTR valueName, const std::u16string& value)
{
    HKEY key = nullptr;
    LONG e = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                             &key, nullptr);
    if (e != ERROR_SUCCESS)
        return e;
    e = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return e;
}

// Decimal "major.minor": 1 and 10 give "1.10".
std::u16string VersionText(const VgTypeLibrary& lib)
{
    return VgUtf8ToWide(std::to_string(lib.majorVersion) + "." + std::to_string(lib.minorVersion));
}

// A missing key counts as deleted, so unregistering twice succeeds.
LONG DeleteTreeIfPresent(const std::u16string& path)
{
    LONG e = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    return e == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : e;
}

}  // namespace

// Writes the library under TypeLib\{libid}\{version}: help string, FLAGS, HELPDIR, and the module
// path under 0\linux64. Each interface then gets its name, proxy-stub class and library reference.
// Writing stops at the first error, which is returned, and keys already written stay.
HRESULT VgRegisterTypeLib(const VgTypeLibrary& lib, LPCOLESTR modulePath)
{
    if (!lib.libid || !modulePath || !*modulePath)
        return E_INVALIDARG;
    std::u16string path = modulePath;
    size_t slash = path.find_last_of(u'/');
    // HELPDIR is the module's folder, so "/opt/x/lib.so" gives "/opt/x" and a bare file name gives
    // an empty folder.
    std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
    std::u16string libid = VgGuidToWide(*lib.libid);
    std::u16string version = VersionText(lib);
    std::u16string base = u"TypeLib\\" + libid + u"\\" + version;
    LONG e = WriteKey(base, nullptr, lib.helpString ? lib.helpString : u"");
    if (e == ERROR_SUCCESS)
        e = WriteKey(base + u"\\FLAGS", nullptr, u"0");
    if (e == ERROR_SUCCESS)
        e = WriteKey(base + u"\\HELPDIR", nullptr, folder);
    if (e == ERROR_SUCCESS)
        e = WriteKey(base + u"\\0\\linux64", nullptr, path);
    for (UINT i = 0; e == ERROR_SUCCESS && i < lib.interfaceCount; ++i) {
        const VgDispInterface& itf = *lib.interfaces[i];
        std::u16string key = u"Interface\\" + VgGuidToWide(*itf.iid);
        e = WriteKey(key, nullptr, itf.name);
        if (e == ERROR_SUCCESS)
            e = WriteKey(key + u"\\ProxyStubClsid32", nullptr, VgGuidToWide(CLSID_PSOAInterface));
        if (e == ERROR_SUCCESS)
            e = WriteKey(key + u"\\TypeLib", nullptr, libid);
        if (e == ERROR_SUCCESS)
            e = WriteKey(key + u"\\TypeLib", u"Version", version);
    }
    return FromWin32(e);
}

// Removes the interfaces' keys, then this version's key, stopping at the first error.
HRESULT VgUnRegisterTypeLib(const VgTypeLibrary& lib)
{
    if (!lib.libid)
        return E_INVALIDARG;
    LONG e = ERROR_SUCCESS;
    for (UINT i = 0; e == ERROR_SUCCESS && i < lib.interfaceCount; ++i)
        e = DeleteTreeIfPresent(u"Interface\\" + VgGuidToWide(*lib.interfaces[i]->iid));
    std::u16string libKey = u"TypeLib\\" + VgGuidToWide(*lib.libid);
    if (e == ERROR_SUCCESS)
        e = DeleteTreeIfPresent(libKey + u"\\" + VersionText(lib));
    if (e == ERROR_SUCCESS) {
        // The library key goes with its last version.
        HKEY key = nullptr;
        // The library key is removed only when it has no subkeys and no values; if it cannot be
        // opened, nothing more is done and the result stays success.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD subKeys = 0, values = 0;
            LONG q = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                      nullptr, nullptr, nullptr);
            RegCloseKey(key);
            if (q == ERROR_SUCCESS && subKeys == 0 && values == 0)
                e = DeleteTreeIfPresent(libKey);
        }
    }
    return FromWin32(e);
}
