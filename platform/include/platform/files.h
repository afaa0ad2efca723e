// Files and file searches on the system's file system. Paths are wide texts;
// '\' and '/' both separate folders. Handles close with CloseHandle (files)
// or FindClose (searches). Share modes hold between the handles of this
// process: an open that conflicts with an open handle fails with
// ERROR_SHARING_VIOLATION. Failures set the thread's last error.
#pragma once

#include <sys/types.h>
#include <string>
#include "platform/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define MAX_PATH 260

#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIRECTORY 267L

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// dispositions: CREATE_NEW .. TRUNCATE_EXISTING. A folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS (else ERROR_ACCESS_DENIED); anything else that is
// not a regular file (a FIFO, a device, a socket) is never opened:
// ERROR_NOT_SUPPORTED (see VgOpenRegularFile). INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Synchronous reads and writes only (overlapped must be null). A read at the
// end of the file succeeds with 0 bytes.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// Low 32 bits of the size, the high ones in *high when given; INVALID_FILE_SIZE
// with the last error set on failure (the last error is NO_ERROR when the
// low part merely equals it).
DWORD GetFileSize(HANDLE file, LPDWORD high);
// Moves the file pointer; returns its new low 32 bits (the high ones in
// *distanceHigh when given). INVALID_SET_FILE_POINTER with the last error set
// on failure (ERROR_NEGATIVE_SEEK before the start).
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);

// FILE_ATTRIBUTE_DIRECTORY for folders; files get FILE_ATTRIBUTE_NORMAL, or
// FILE_ATTRIBUTE_READONLY when they cannot be written. INVALID_FILE_ATTRIBUTES
// with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a missing name.
DWORD GetFileAttributesW(LPCWSTR path);

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

// The last part of the pattern may hold the wildcards '*' and '?' (letters
// compared without regard to case; "*.*" matches every name); without them
// it names one file or folder, which is the only entry. Entries of a folder
// come sorted by name, letters compared without regard to case, with "."
// and ".." first.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches (or
// ERROR_PATH_NOT_FOUND for a missing folder).
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE search);

// What a native path names, following symbolic links.
enum class VgFileKind { Missing, Regular, Folder, Fifo, CharDevice, BlockDevice, Socket };
// Missing when stat fails (errno tells why).
VgFileKind VgFileKindOf(const std::string& path);
// The kind for a message: "a regular file", "a folder", "a FIFO", ...
const char* VgFileKindText(VgFileKind kind);
// Opens a native path with open(2) flags only when it names a regular file,
// or nothing yet while flags hold O_CREAT. Anything else is never opened:
// opening a FIFO waits for the other end, forever when nobody comes, and a
// device may block as well or never reach an end. O_CLOEXEC and O_NOCTTY are
// added. Returns the descriptor, or -1 with *kind telling what the path names
// (Missing: errno says why it could not be opened).
int VgOpenRegularFile(const std::string& path, int flags, VgFileKind* kind, mode_t mode = 0);
