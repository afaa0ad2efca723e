// Basic types of the platform layer, sized as the system expects them.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef int32_t INT;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t DWORD_PTR;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef char CHAR;
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG HRESULT;
typedef int64_t REFERENCE_TIME;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define STDMETHODCALLTYPE
#define WINAPI
#define STDAPI extern "C" HRESULT
#define STDMETHOD(name) virtual HRESULT name
#define STDMETHOD_(type, name) virtual type name
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define MAKE_HRESULT(sev, fac, code) \
    static_cast<HRESULT>((static_cast<uint32_t>(sev) << 31) | (static_cast<uint32_t>(fac) << 16) | static_cast<uint32_t>(code))
#define HRESULT_FROM_WIN32(x) \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) \
                                  : static_cast<HRESULT>((static_cast<uint32_t>(x) & 0x0000FFFFu) | 0x80070000u))

// HRESULT values: the public constants of the original platform.
#define VG_HR(x) static_cast<HRESULT>(static_cast<uint32_t>(x))
#define S_OK VG_HR(0x00000000)
#define S_FALSE VG_HR(0x00000001)
#define E_NOTIMPL VG_HR(0x80004001)
#define E_NOINTERFACE VG_HR(0x80004002)
#define E_POINTER VG_HR(0x80004003)
#define E_ABORT VG_HR(0x80004004)
#define E_FAIL VG_HR(0x80004005)
#define E_UNEXPECTED VG_HR(0x8000FFFF)
#define E_ACCESSDENIED VG_HR(0x80070005)
#define E_HANDLE VG_HR(0x80070006)
#define E_OUTOFMEMORY VG_HR(0x8007000E)
#define E_INVALIDARG VG_HR(0x80070057)
#define CLASS_E_NOAGGREGATION VG_HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE VG_HR(0x80040111)
#define REGDB_E_CLASSNOTREG VG_HR(0x80040154)
#define CO_E_NOTINITIALIZED VG_HR(0x800401F0)
#define CO_E_DLLNOTFOUND VG_HR(0x800401F8)
#define CO_E_ERRORINDLL VG_HR(0x800401F9)
#define SELFREG_E_CLASS VG_HR(0x80040201)
#define SELFREG_E_TYPELIB VG_HR(0x80040200)
#define DISP_E_MEMBERNOTFOUND VG_HR(0x80020003)
#define DISP_E_UNKNOWNNAME VG_HR(0x80020006)
#define DISP_E_BADPARAMCOUNT VG_HR(0x8002000E)
#define DISP_E_TYPEMISMATCH VG_HR(0x80020005)
#define CONNECT_E_NOCONNECTION VG_HR(0x80040200)
#define CONNECT_E_ADVISELIMIT VG_HR(0x80040201)
#define CONNECT_E_CANNOTCONNECT VG_HR(0x80040202)
#define CONNECT_E_OVERRIDDEN VG_HR(0x80040203)
#define RPC_E_CHANGED_MODE VG_HR(0x80010106)
