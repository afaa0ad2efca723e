// Virtual memory on mmap: regions are reserved on 64 KiB boundaries and
// committed, decommitted and released in 4 KiB pages.
#pragma once

#include "platform/types.h"

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u

// MEM_RESERVE (with or without MEM_COMMIT) and address null: a new region of
// `size` rounded up to pages at a 64 KiB-aligned address (MEM_COMMIT alone
// with a null address does the same). MEM_COMMIT with an address: commits the
// pages covering [address, address+size) of a reserved region (fresh pages
// read zero, pages already committed keep their content) and returns the
// first page's address. Null with GetLastError set on failure
// (ERROR_INVALID_ADDRESS outside a region, ERROR_INVALID_PARAMETER for bad
// flags or a zero size, ERROR_NOT_ENOUGH_MEMORY when mmap fails).
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// Test hook: the n-th VirtualAlloc call from this one on (n >= 1) fails as
// when no memory is left; 0 turns the hook off. It turns itself off once it
// has fired.
void VirtualAllocFailNth(int n);
// MEM_DECOMMIT: the pages covering [address, address+size) (size 0: the rest
// of the region from address) lose their content and become inaccessible.
// MEM_RELEASE: size must be 0 and address the region's base; the whole region
// goes. FALSE with GetLastError set otherwise.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;
// Page size 4096, allocation granularity 65536.
void GetSystemInfo(LPSYSTEM_INFO info);
