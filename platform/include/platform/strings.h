// Wide (UTF-16, char16_t) string helpers and text conversion.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include "platform/types.h"

// Length in characters without the terminator; 0 for null.
int lstrlenW(LPCWSTR s);
// Copies at most max-1 characters and always terminates (when max > 0).
// Returns dst, or null when dst or src is null.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
// Ordinal compare (<0, 0, >0); null sorts before every text.
int lstrcmpW(LPCWSTR a, LPCWSTR b);
// As lstrcmpW with letters folded (ASCII and Latin-1 letters).
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Case folding used by lstrcmpiW and by the registry's key and value names.
char16_t VgFoldChar(char16_t c);

// UTF-8 <-> UTF-16. Invalid input sequences become U+FFFD.
std::u16string VgUtf8ToWide(std::string_view text);
std::string VgWideToUtf8(std::u16string_view text);
// Null-safe overloads for terminated texts.
std::u16string VgUtf8ToWide(const char* text);
std::string VgWideToUtf8(LPCWSTR text);

// The original's conversion calls. The "ANSI" code page of this system is
// UTF-8, so CP_ACP and CP_UTF8 behave the same. With outSize 0 the needed
// size (including the terminator when inLen is -1) is returned; 0 and
// ERROR_INSUFFICIENT_BUFFER when the output is too small.
#define CP_ACP 0
#define CP_UTF8 65001
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR in, int inLen, LPWSTR out, int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR in, int inLen, LPSTR out, int outSize, LPCSTR defaultChar,
                        LPBOOL usedDefault);

// printf-style formatting with a wide format text. Conversions: %d %i %u %x
// %X %o %c %s %S %p %e %f %g %%, with flags, width, precision (also '*') and
// the size prefixes h, l, ll, I64, z. As in the original wide printf, %s and
// %ls take a wide text (LPCWSTR), %S and %hs a narrow one; %c and %lc a wide
// character, %hc and %C a narrow one; a null text prints "(null)".
std::u16string VgFormatV(LPCWSTR format, va_list args);
std::u16string VgFormat(LPCWSTR format, ...);
// Writes at most cchDest-1 characters plus the terminator. S_OK, or
// STRSAFE_E_INSUFFICIENT_BUFFER with the truncated text, or
// STRSAFE_E_INVALID_PARAMETER for a null/zero-size destination.
HRESULT StringCchPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, ...);
HRESULT StringCchVPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, va_list args);
// Copies with truncation to cchDest-1 characters; results as StringCchPrintfW.
HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src);
// The form without a destination size: it writes at most 1024 characters
// and the terminator. Returns the characters written without the terminator.
int wsprintfW(LPWSTR dest, LPCWSTR format, ...);
int wvsprintfW(LPWSTR dest, LPCWSTR format, va_list args);
