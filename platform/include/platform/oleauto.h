// Automation: BSTR strings, VARIANTs, IDispatch, and the dispatch tables
// behind dual interfaces.
//
// A dual interface here is an ordinary interface derived from IDispatch plus
// a fixed table of its members (VgDispInterface): DISPID, name, kind, the
// [in] parameter types and the [out, retval] type, and a thunk that calls the
// vtable method. VgDualDispatch<I, &table> implements IDispatch over such a
// table; the type library of a server is the same tables written to the
// registry (VgRegisterTypeLib). There are no ITypeInfo objects.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include "platform/unknown.h"

typedef float FLOAT;
typedef double DOUBLE;
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD LCID;
typedef LONG SCODE;
typedef double DATE;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

#define DISP_E_UNKNOWNINTERFACE VG_HR(0x80020001)
#define DISP_E_PARAMNOTFOUND VG_HR(0x80020004)
#define DISP_E_NONAMEDARGS VG_HR(0x80020007)
#define DISP_E_BADVARTYPE VG_HR(0x80020008)
#define DISP_E_EXCEPTION VG_HR(0x80020009)
#define DISP_E_OVERFLOW VG_HR(0x8002000A)
#define DISP_E_BADINDEX VG_HR(0x8002000B)
#define DISP_E_PARAMNOTOPTIONAL VG_HR(0x8002000F)
#define DISP_E_ARRAYISLOCKED VG_HR(0x8002000D)

// ---- BSTR -------------------------------------------------------------------
// A BSTR points at its first character; the byte length is stored in the four
// bytes before it and a null character follows the text. A null BSTR is the
// empty string for every function below.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters copied from text (zeros when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `bytes` bytes copied from data (zeros when data is null); an odd byte
// count is kept as the byte length.
BSTR SysAllocStringByteLen(LPCSTR data, UINT bytes);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// An owning BSTR.
class CComBSTR {
public:
    CComBSTR() = default;
    explicit CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}
    // The narrow text converted from the ANSI code page; null stays null.
    explicit CComBSTR(LPCSTR text);
    CComBSTR(const CComBSTR&) = delete;
    CComBSTR& operator=(const CComBSTR&) = delete;
    ~CComBSTR() { SysFreeString(m_str); }

    operator BSTR() const { return m_str; }
    UINT Length() const { return SysStringLen(m_str); }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }

    BSTR m_str = nullptr;
};

// ---- VARIANT ----------------------------------------------------------------
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct ITypeInfo;

// One-dimensional arrays of plain data (numbers, bytes): what a property bag
// hands out for a binary value, as VT_ARRAY | VT_UI1.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

// A vector of `count` zeroed elements of a number type (VT_I1 .. VT_UI8,
// VT_R4, VT_R8, VT_INT, VT_UINT, VT_BOOL, VT_ERROR, VT_DATE); null for any
// other type or when memory runs out.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
// E_INVALIDARG for null, DISP_E_ARRAYISLOCKED while its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        PVOID byref;
        struct {
            PVOID pvRecord;
            PVOID pRecInfo;
        } brecord;
    };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes");

// VT_EMPTY, without freeing anything.
void VariantInit(VARIANTARG* v);
// Frees what the variant owns (BSTR, interface reference, VT_ARRAY | VT_UI1
// array) and leaves VT_EMPTY.
// DISP_E_BADVARTYPE for a type this platform does not know (nothing freed).
HRESULT VariantClear(VARIANTARG* v);
// Deep copy: the BSTR is duplicated, interfaces are referenced. dst is cleared
// first. VariantCopyInd also resolves VT_BYREF into the value it points at.
HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src);
HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src);

#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
// Converts src (VT_BYREF resolved) to type vt into dst, which may be src.
// Numbers, VT_BOOL, VT_BSTR, VT_EMPTY, VT_ERROR and the interface types are
// converted: numbers between each other (floating point to integer rounds
// half to even; out of range gives DISP_E_OVERFLOW), to and from decimal
// text (bad text gives DISP_E_TYPEMISMATCH), booleans as -1 and 0 ("True" and
// "False" with VARIANT_ALPHABOOL); interfaces only to interfaces, by
// QueryInterface. Other pairs give DISP_E_TYPEMISMATCH; dst is untouched
// after any failure.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// ---- IDispatch --------------------------------------------------------------
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

struct DISPPARAMS {
    VARIANTARG* rgvarg;         // arguments, last first
    DISPID* rgdispidNamedArgs;  // DISPIDs of the first cNamedArgs of rgvarg
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

VG_DEFINE_IID(IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};
typedef IDispatch* LPDISPATCH;

// ---- Dispatch tables --------------------------------------------------------

// One member of a dual interface. A property has one entry per kind
// (DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT) under the same DISPID.
struct VgDispMember {
    DISPID dispid;
    LPCOLESTR name;
    WORD kind;
    LPCOLESTR helpString;
    const VARTYPE* params;  // [in] parameter types in declaration order
    UINT paramCount;
    VARTYPE retval;               // the [out, retval] type, VT_EMPTY for none
    LPCOLESTR const* paramNames;  // paramCount names for GetIDsOfNames, or null
    // Calls the method on `self` (an interface pointer of the table's
    // interface) with the arguments already converted to `params`; stores the
    // retval into *result (VT_EMPTY on entry) when the call succeeds.
    HRESULT (*call)(IDispatch* self, VARIANTARG* args, VARIANT* result);
};

struct VgDispInterface {
    const IID* iid;
    LPCOLESTR name;        // "ILinkenrol"
    LPCOLESTR helpString;  // "ILinkenrol Interface"
    const VgDispMember* members;
    UINT memberCount;
};

// IDispatch::GetIDsOfNames over a table: the first name is a member (compared
// without case), the others its parameters. Unknown names get DISPID_UNKNOWN
// and the call answers DISP_E_UNKNOWNNAME.
HRESULT VgDispGetIDsOfNames(const VgDispInterface& itf, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);

// IDispatch::Invoke over a table. Positional arguments come last first in
// rgvarg; named arguments name a parameter by its position (a property put
// passes its value as the named argument DISPID_PROPERTYPUT). Every argument
// is converted with VariantChangeType to its parameter type; a failure gives
// that error with *argErr = the argument's index in rgvarg. A member that
// fails gives DISP_E_EXCEPTION with the failure in pExcepInfo->scode, or the
// failure itself when there is no EXCEPINFO. Errors of the call itself:
// DISP_E_UNKNOWNINTERFACE (riid not IID_NULL), DISP_E_MEMBERNOTFOUND (no
// member of that DISPID and kind), DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTFOUND
// (a named argument that is no parameter, or given twice), E_INVALIDARG (no
// DISPPARAMS).
HRESULT VgDispInvoke(const VgDispInterface& itf, IDispatch* self, DISPID id, REFIID riid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

// The VARTYPE of an [in] parameter type and how its value is read from a
// VARIANT of that type.
template <class T>
struct VgDispArg;
#define VG_DISP_ARG(T, type, field)                                                                                    \
    template <>                                                                                                        \
    struct VgDispArg<T> {                                                                                              \
        static constexpr VARTYPE vt = type;                                                                            \
        static T Get(const VARIANT& v) { return v.field; }                                                             \
        static void Set(VARIANT& v, T value) { v.vt = type, v.field = value; }                                         \
    }
VG_DISP_ARG(LONG, VT_I4, lVal);
VG_DISP_ARG(ULONG, VT_UI4, ulVal);
VG_DISP_ARG(BYTE, VT_UI1, bVal);
VG_DISP_ARG(VARIANT_BOOL, VT_BOOL, boolVal);
VG_DISP_ARG(FLOAT, VT_R4, fltVal);
VG_DISP_ARG(DOUBLE, VT_R8, dblVal);
VG_DISP_ARG(LONGLONG, VT_I8, llVal);
VG_DISP_ARG(BSTR, VT_BSTR, bstrVal);
VG_DISP_ARG(IUnknown*, VT_UNKNOWN, punkVal);
VG_DISP_ARG(IDispatch*, VT_DISPATCH, pdispVal);
#undef VG_DISP_ARG
template <>
struct VgDispArg<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT Get(const VARIANT& v) { return v; }
};

template <class T, class = void>
struct VgIsDispArg : std::false_type {
};
template <class T>
struct VgIsDispArg<T, std::void_t<decltype(VgDispArg<T>::vt)>> : std::true_type {
};

// A last parameter T* whose T is an [in] type (and which is no [in] type
// itself) is the [out, retval] parameter.
template <class T>
inline constexpr bool VgIsDispRetval =
    std::is_pointer_v<T> && !VgIsDispArg<T>::value && VgIsDispArg<std::remove_pointer_t<T>>::value;

template <auto Method>
struct VgDispSignature;

template <class I, class... A, HRESULT (I::*Method)(A...)>
struct VgDispSignature<Method> {
    using Args = std::tuple<A...>;
    static constexpr size_t kAll = sizeof...(A);
    static constexpr bool kHasRetval =
        kAll > 0 && VgIsDispRetval<std::tuple_element_t<(kAll > 0 ? kAll - 1 : 0), std::tuple<A..., void>>>;
    static constexpr size_t kIn = kHasRetval ? kAll - 1 : kAll;

    template <size_t... K>
    static constexpr auto InTypes(std::index_sequence<K...>)
    {
        return std::array<VARTYPE, sizeof...(K) + 1>{VgDispArg<std::tuple_element_t<K, Args>>::vt..., VT_EMPTY};
    }
    static constexpr auto kParams = InTypes(std::make_index_sequence<kIn>());

    static constexpr VARTYPE Retval()
    {
        if constexpr (kHasRetval)
            return VgDispArg<std::remove_pointer_t<std::tuple_element_t<kAll - 1, Args>>>::vt;
        else
            return VT_EMPTY;
    }

    template <size_t... K>
    static HRESULT CallWith(I* obj, VARIANTARG* args, VARIANT* result, std::index_sequence<K...>)
    {
        if constexpr (kHasRetval) {
            using R = std::remove_pointer_t<std::tuple_element_t<kAll - 1, Args>>;
            if constexpr (std::is_same_v<R, VARIANT>) {
                return (obj->*Method)(VgDispArg<std::tuple_element_t<K, Args>>::Get(args[K])..., result);
            } else {
                R out{};
                HRESULT hr = (obj->*Method)(VgDispArg<std::tuple_element_t<K, Args>>::Get(args[K])..., &out);
                if (SUCCEEDED(hr))
                    VgDispArg<R>::Set(*result, out);
                return hr;
            }
        } else {
            (void)result;
            return (obj->*Method)(VgDispArg<std::tuple_element_t<K, Args>>::Get(args[K])...);
        }
    }
    static HRESULT Call(IDispatch* self, VARIANTARG* args, VARIANT* result)
    {
        (void)args;
        return CallWith(static_cast<I*>(self), args, result, std::make_index_sequence<kIn>());
    }
};

// The table entry of a method (or, with `kind`, a property accessor) of a
// dual interface: VgDispEntry<&IFoo::Bar>(1, u"Bar", u"method Bar").
template <auto Method>
constexpr VgDispMember VgDispEntry(DISPID dispid, LPCOLESTR name, LPCOLESTR helpString,
                                   LPCOLESTR const* paramNames = nullptr, WORD kind = DISPATCH_METHOD)
{
    using S = VgDispSignature<Method>;
    return VgDispMember{dispid,      name,       kind,    helpString, S::kParams.data(), static_cast<UINT>(S::kIn),
                        S::Retval(), paramNames, &S::Call};
}

template <size_t N>
constexpr VgDispInterface VgDispTable(const IID& iid, LPCOLESTR name, LPCOLESTR helpString,
                                      const VgDispMember (&members)[N])
{
    return VgDispInterface{&iid, name, helpString, members, static_cast<UINT>(N)};
}

// IDispatch of the dual interface I (derived from IDispatch) over its table.
// The derived class implements I's own methods and IUnknown.
template <class I, const VgDispInterface* Table>
class VgDualDispatch : public I {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return VgDispGetIDsOfNames(*Table, riid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr) override
    {
        return VgDispInvoke(*Table, static_cast<I*>(this), id, riid, flags, params, result, excepInfo, argErr);
    }
};

// ---- Type libraries ---------------------------------------------------------

// A type library: its identity and the dual interfaces it describes.
struct VgTypeLibrary {
    const GUID* libid;
    LPCOLESTR name;        // "LinkenrolLib"
    LPCOLESTR helpString;  // "Linkenrol 1.0 Type Library"
    WORD majorVersion;
    WORD minorVersion;
    const VgDispInterface* const* interfaces;
    UINT interfaceCount;
};

// The proxy/stub class of Automation interfaces.
VG_DEFINE_GUID(CLSID_PSOAInterface, 0x00020424, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Writes HKCR\TypeLib\{libid}\<major.minor> (default value the help string,
// FLAGS "0", HELPDIR the module's folder, 0\linux64 the module path) and for
// each interface HKCR\Interface\{iid} (default value its name,
// ProxyStubClsid32 the Automation proxy class, TypeLib the library id with
// Version). Registry failures come back as HRESULTs of FACILITY_WIN32.
HRESULT VgRegisterTypeLib(const VgTypeLibrary& lib, LPCOLESTR modulePath);
// Removes the version key (and the library key once no version is left) and
// the interface keys; entries that are already gone are no error.
HRESULT VgUnRegisterTypeLib(const VgTypeLibrary& lib);
