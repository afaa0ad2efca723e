// Resources of a module: blocks of bytes found by type and name. A module
// registers its table of resources when it is loaded (and withdraws it when
// it is unloaded); FindResourceW and its companions read the tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

struct VgResourceEntry;
typedef const VgResourceEntry* HRSRC;
typedef void* HGLOBAL;

// A numeric identifier in place of a type or name text.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// One resource: type and name are texts or MAKEINTRESOURCEW values; the
// bytes stay owned by the module.
struct VgResourceEntry {
    LPCWSTR type;
    LPCWSTR name;
    const void* data;
    DWORD size;
};

// Registers the module's table (it must outlive the registration); a later
// registration of the same module replaces the table. FALSE with
// ERROR_INVALID_PARAMETER for a null table with a count.
BOOL VgRegisterModuleResources(HMODULE module, const VgResourceEntry* table, size_t count);
// Withdraws the module's table when it is the given one.
void VgUnregisterModuleResources(HMODULE module, const VgResourceEntry* table);

// A null module is the program (GetModuleHandleW(NULL)). Texts compare
// without regard to case. Null with ERROR_RESOURCE_DATA_NOT_FOUND (module
// without resources), ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// 0 with ERROR_INVALID_HANDLE for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's first byte; null for a null handle.
LPVOID LockResource(HGLOBAL loaded);
// Resources stay loaded with their module: nothing to free.
inline BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}
