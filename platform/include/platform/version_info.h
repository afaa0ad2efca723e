// Version resources of modules. A deliverable carries its version record in
// an ELF section of its own (".vg_version", written by the build: a
// VS_FIXEDFILEINFO); these calls read it from the file, as the original
// platform reads a module's version resource.
#pragma once

#include "platform/types.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VG_VERSION_SECTION ".vg_version"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168L
#endif
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L

// Bytes of the file's version block; 0 with GetLastError set when the file
// cannot be read or carries none. *handle (optional) is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
// Copies at most len bytes of the version block into data.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD len, LPVOID data);
// In a block read by GetFileVersionInfoW, "\\" names the VS_FIXEDFILEINFO.
// FALSE for any other name or a block without one.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* len);
