// Basic types of the platform layer, sized as the system expects them.
#pragma once

#include <cstddef>
#include <cstdint>

// LONG and DWORD are 32 bits wide here, not the host's 64-bit long, so structures built from them
// keep the layout and sizes the original code expects.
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
// The pointer-sized integers are fixed at 64 bits, wide enough to carry a pointer on this 64-bit
// target; window.h builds LPARAM and LRESULT on them.
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t DWORD_PTR;
typedef uint64_t UINT_PTR;
typedef int64_t INT_PTR;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef char CHAR;
// WCHAR is char16_t, so wide texts are UTF-16 units and literals must be written u"..." (L"..." is
// wchar_t, a different type that does not convert).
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
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef DWORD* PDWORD;
typedef BOOL* LPBOOL;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;

// Handles are pointers to our own kernel objects (see platform/sync.h).
struct VgHandle;
typedef VgHandle* HANDLE;
typedef HANDLE* LPHANDLE;
// An all-ones pointer that is not null; sync.h says its failures return null, so compare against
// the value each call documents.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// A loaded module: its load base address (see platform/module.h).
struct VgModuleBase;
// A module's load base address; null stands for the program in calls such as FindResourceW.
typedef VgModuleBase* HMODULE;
typedef HMODULE HINSTANCE;

// 100 ns intervals since 1601-01-01.
struct FILETIME {
    // The two halves make one 64-bit tick count: (high << 32) | low, in 100 ns units, so one
    // second is 10,000,000.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;
typedef FILETIME* PFILETIME;

// On this little-endian target u.LowPart shares the low four bytes of QuadPart; QuadPart
// 0x100000002 reads as LowPart 2, HighPart 1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

// Accepted everywhere the original takes one; its content is ignored.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;

#ifndef TRUE
// BOOL is an int, and any nonzero value counts as true, so test against FALSE rather than
// comparing with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define STDMETHODCALLTYPE
#define __stdcall
#define CALLBACK
#define APIENTRY
#define WINAPI
#define STDAPI extern "C" HRESULT
// Only virtual is added; an abstract method still needs "= 0" after it.
#define STDMETHOD(name) virtual HRESULT name
#define STDMETHOD_(type, name) virtual type name
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type

// Only the sign bit decides, so S_FALSE (1) counts as success just as S_OK does.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Severity goes in bit 31 and the facility in bits 16 and up; MAKE_HRESULT(1, 7, 5) gives
// 0x80070005, which is E_ACCESSDENIED.
#define MAKE_HRESULT(sev, fac, code)                                                                                   \
    static_cast<HRESULT>((static_cast<uint32_t>(sev) << 31) | (static_cast<uint32_t>(fac) << 16) |                     \
                         static_cast<uint32_t>(code))
// Zero and negative values pass unchanged (ERROR_SUCCESS gives S_OK); a positive code keeps its
// low 16 bits under facility 7, so ERROR_INVALID_PARAMETER (87, 0x57) becomes 0x80070057,
// E_INVALIDARG.
#define HRESULT_FROM_WIN32(x)                                                                                          \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)                                                            \
                                  : static_cast<HRESULT>((static_cast<uint32_t>(x) & 0x0000FFFFu) | 0x80070000u))

// HRESULT values: the public constants of the original platform.
#define VG_HR(x) static_cast<HRESULT>(static_cast<uint32_t>(x))
// The inverse of HRESULT_FROM_WIN32 for facility 7: E_INVALIDARG gives code 87 and facility 7.
#define HRESULT_CODE(hr) (static_cast<HRESULT>(hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) ((static_cast<HRESULT>(hr) >> 16) & 0x1FFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define S_OK VG_HR(0x00000000)
#define S_FALSE VG_HR(0x00000001)
#define NOERROR S_OK
#define E_PENDING VG_HR(0x8000000A)
#define E_BOUNDS VG_HR(0x8000000B)
#define E_CHANGED_STATE VG_HR(0x8000000C)
#define E_ILLEGAL_METHOD_CALL VG_HR(0x8000000E)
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
#define E_NOT_SUFFICIENT_BUFFER VG_HR(0x8007007A)
#define E_NOT_VALID_STATE VG_HR(0x8007139F)
#define CLASS_E_NOAGGREGATION VG_HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE VG_HR(0x80040111)
#define CLASS_E_NOTLICENSED VG_HR(0x80040112)
#define REGDB_E_READREGDB VG_HR(0x80040150)
#define REGDB_E_WRITEREGDB VG_HR(0x80040151)
#define REGDB_E_KEYMISSING VG_HR(0x80040152)
#define REGDB_E_INVALIDVALUE VG_HR(0x80040153)
#define REGDB_E_CLASSNOTREG VG_HR(0x80040154)
#define REGDB_E_IIDNOTREG VG_HR(0x80040155)
#define CO_E_NOTINITIALIZED VG_HR(0x800401F0)
#define CO_E_ALREADYINITIALIZED VG_HR(0x800401F1)
#define CO_E_CLASSSTRING VG_HR(0x800401F3)
#define CO_E_IIDSTRING VG_HR(0x800401F4)
#define CO_E_APPNOTFOUND VG_HR(0x800401F5)
#define CO_E_DLLNOTFOUND VG_HR(0x800401F8)
#define CO_E_ERRORINDLL VG_HR(0x800401F9)
#define CO_E_OBJNOTREG VG_HR(0x800401FB)
#define CO_E_OBJISREG VG_HR(0x800401FC)
// These two share their values with E_NOT_SUFFICIENT_BUFFER and E_INVALIDARG, so a comparison
// cannot tell them apart.
#define STRSAFE_E_INSUFFICIENT_BUFFER VG_HR(0x8007007A)
#define STRSAFE_E_INVALID_PARAMETER VG_HR(0x80070057)
#define SELFREG_E_CLASS VG_HR(0x80040201)
// SELFREG_E_TYPELIB and SELFREG_E_CLASS have the same values as CONNECT_E_NOCONNECTION and
// CONNECT_E_ADVISELIMIT; one switch cannot list both names of a pair.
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

// Win32 error codes (GetLastError, registry results).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
// The result registry_seams.h gives to every write it makes fail, as if the process died before
// committing.
#define ERROR_REGISTRY_IO_FAILED 1016L
#define ERROR_NOT_REGISTRY_FILE 1017L
#define ERROR_KEY_DELETED 1018L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_TIMEOUT 1460L

// The calling thread's last error (set by the kernel, module and wait calls).
DWORD GetLastError();
void SetLastError(DWORD error);
