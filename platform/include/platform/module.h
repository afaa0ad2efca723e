// Loaded modules (the program and shared objects). An HMODULE is the load
// base address of a module, as on the original platform; null means the
// program itself.
#pragma once

#include "platform/types.h"

// The module containing `address` (code or data), or null when none does.
HMODULE VgModuleFromAddress(const void* address);
// The module whose code expands this macro (inside a function body).
#define VG_THIS_MODULE() (::VgModuleFromAddress(reinterpret_cast<const void*>(&__func__)))

// The program's module for a null name; else the loaded module whose file
// name (the last part of its path) equals name. Null with
// ERROR_MOD_NOT_FOUND when none does.
HMODULE GetModuleHandleW(LPCWSTR name);

// The module's file path (absolute for shared objects loaded by path). Copies
// at most size-1 characters plus the terminator and returns the characters
// copied; a truncated path returns `size` with ERROR_INSUFFICIENT_BUFFER; 0
// with GetLastError set on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// Thread notifications do not exist here: accepted and ignored.
inline BOOL DisableThreadLibraryCalls(HMODULE)
{
    return TRUE;
}
