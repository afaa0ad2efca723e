// Files and file searches over POSIX calls. A file handle owns a descriptor
// and its entry in the process's table of open files, which holds the access
// and share modes by device and inode so that conflicting opens are refused
// as the original platform refuses them.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_resource.h"
#include "platform/strings.h"
#include "platform/sync.h"

namespace {

// Only the separators change: the wide path becomes UTF-8 and every backslash a forward slash, so
// "a\\b.txt" becomes "a/b.txt"; nothing else in the path is rewritten.
std::string NativePath(LPCWSTR path)
{
    std::string s = VgWideToUtf8(path);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Win32 error for an errno of an open or stat of path.
DWORD ErrorFromErrno(int e, const std::string& path)
{
    // Only the ENOENT case looks at the disk again. It checks the part before the last slash, so
    // "a/b/c" with "a/b" missing gives ERROR_PATH_NOT_FOUND, while an existing folder "a/b" gives
    // ERROR_FILE_NOT_FOUND. A path with no slash, or only a leading one, is always a missing file.
    switch (e) {
    case ENOENT: {
        // A missing folder on the way is a missing path, a missing last part a missing file.
        auto slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            struct stat st;
            if (stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return ERROR_PATH_NOT_FOUND;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_BAD_PATHNAME;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

// One open handle's record in the table. It is keyed by device and inode rather than by path, so
// two paths that lead to the same file meet in the sharing check.
struct OpenEntry {
    dev_t dev;
    ino_t ino;
    DWORD access;
    DWORD share;
};

// A list rather than a vector: each FileObject keeps an iterator to its own entry, and list
// iterators stay valid while other handles insert or erase entries.
struct OpenTable {
    std::mutex lock;
    std::list<OpenEntry> entries;
};

OpenTable& Opens()
{
    static OpenTable* t = new OpenTable;  // outlives static destruction
    return *t;
}

// Only the read and write bits take part in the sharing check; any other access bit is stored and
// compared as zero.
constexpr DWORD kAccessMask = GENERIC_READ | GENERIC_WRITE;

// Whether an open with (access, share) may join an open with (a, s).
bool Compatible(DWORD access, DWORD share, DWORD a, DWORD s)
{
    if ((access & GENERIC_READ) && !(s & FILE_SHARE_READ))
        return false;
    if ((access & GENERIC_WRITE) && !(s & FILE_SHARE_WRITE))
        return false;
    if ((a & GENERIC_READ) && !(share & FILE_SHARE_READ))
        return false;
    if ((a & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

// Owns the descriptor and, once registered, its table entry. The destructor erases the entry under
// the table lock before closing, and it skips the erase while `entry` was never set.
struct FileObject {
    int fd = -1;
    std::mutex lock;  // serialises the file pointer moves of one handle's users
    std::list<OpenEntry>::iterator entry;
    bool registered = false;
    ~FileObject()
    {
        if (registered) {
            OpenTable& t = Opens();
            std::lock_guard<std::mutex> g(t.lock);
            t.entries.erase(entry);
        }
        if (fd >= 0)
            close(fd);
    }
};

std::shared_ptr<FileObject> FindFile(HANDLE h)
{
    return std::static_pointer_cast<FileObject>(VgFindResourceHandle(h, kResourceFile));
}

// Example: 1 s and 250 ns after 1970 gives epoch + 10000000 + 2. Nanoseconds are truncated to
// whole 100 ns units.
void UnixTimeToFileTime(const struct timespec& ts, FILETIME* ft)
{
    // 100 ns units between 1601-01-01 and 1970-01-01.
    const uint64_t epoch = 116444736000000000ull;
    uint64_t t = epoch + static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
    ft->dwLowDateTime = static_cast<DWORD>(t);
    ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

// Folders get only the directory attribute. For other files the attribute depends on whether this
// process may write the path, not on the mode bits alone.
DWORD AttributesOf(const std::string& path, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return access(path.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

bool HasWildcards(const std::u16string& s)
{
    return s.find_first_of(u"*?") != std::u16string::npos;
}

// Win32-style wildcard match, letters folded; "*.*" matches everything.
bool WildMatch(const char16_t* p, const char16_t* n)
{
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*n) {
        if (*p == u'*') {
            star = p++;
            resume = n;
        } else if (*p && (*p == u'?' || VgFoldChar(*p) == VgFoldChar(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == u'*')
        ++p;
    // A trailing ".*" also matches a name without a dot, as "*.*" does.
    if (p[0] == u'.' && p[1] == u'*') {
        p += 2;
        while (*p == u'*')
            ++p;
    }
    return *p == 0;
}

// The order of a folder's entries: "." and ".." first, then by name with
// letters compared without regard to case, names that differ only in case
// by their code units.
bool ListedBefore(const std::u16string& a, const std::u16string& b)
{
    auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    if (int c = lstrcmpiW(a.c_str(), b.c_str()); c != 0)
        return c < 0;
    return a < b;
}

// The names are gathered and sorted once, when the search opens; `next` is the index of the next
// name FindNextFileW returns.
struct FindSearch {
    std::string folder;                 // native folder with a trailing '/'
    std::vector<std::u16string> names;  // the matching entries still to return
    size_t next = 0;
};

// Fills data from the named entry; false when it cannot be read or does not
// fit the record.
bool FillFindData(const std::string& native, const std::u16string& name, LPWIN32_FIND_DATAW data)
{
    struct stat st;
    if (name.size() >= MAX_PATH || stat(native.c_str(), &st) != 0)
        return false;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = AttributesOf(native, st);
    UnixTimeToFileTime(st.st_ctim, &data->ftCreationTime);
    UnixTimeToFileTime(st.st_atim, &data->ftLastAccessTime);
    UnixTimeToFileTime(st.st_mtim, &data->ftLastWriteTime);
    if (!S_ISDIR(st.st_mode)) {
        data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
        data->nFileSizeLow = static_cast<DWORD>(st.st_size);
    }
    name.copy(data->cFileName, name.size());
    data->cFileName[name.size()] = 0;
    return true;
}

// `next` moves past a name whether or not it can be filled, so a failing entry is skipped for
// good.
bool NextEntry(FindSearch& s, LPWIN32_FIND_DATAW data)
{
    while (s.next < s.names.size()) {
        const std::u16string& name = s.names[s.next++];
        if (FillFindData(s.folder + VgWideToUtf8(name), name, data))
            return true;
    }
    return false;
}

// Any mode that is none of the first five kinds is reported as Socket.
VgFileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return VgFileKind::Regular;
    if (S_ISDIR(mode))
        return VgFileKind::Folder;
    if (S_ISFIFO(mode))
        return VgFileKind::Fifo;
    if (S_ISCHR(mode))
        return VgFileKind::CharDevice;
    if (S_ISBLK(mode))
        return VgFileKind::BlockDevice;
    return VgFileKind::Socket;
}

}  // namespace

// A failed stat leaves its errno for the caller; VgOpenRegularFile reads it to tell ENOENT from
// other failures.
VgFileKind VgFileKindOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? KindOf(st.st_mode) : VgFileKind::Missing;
}

const char* VgFileKindText(VgFileKind kind)
{
    switch (kind) {
    case VgFileKind::Missing: return "nothing";
    case VgFileKind::Regular: return "a regular file";
    case VgFileKind::Folder: return "a folder";
    case VgFileKind::Fifo: return "a FIFO";
    case VgFileKind::CharDevice: return "a character device";
    case VgFileKind::BlockDevice: return "a block device";
    case VgFileKind::Socket: return "a socket";
    }
    return "not a regular file";
}

int VgOpenRegularFile(const std::string& path, int flags, VgFileKind* kind, mode_t mode)
{
    VgFileKind found = VgFileKindOf(path);
    if (kind)
        *kind = found;
    // A missing path passes only when stat failed with ENOENT and O_CREAT was asked; an existing
    // path passes only as a regular file.
    if (found == VgFileKind::Missing ? !(errno == ENOENT && (flags & O_CREAT)) : found != VgFileKind::Regular)
        return -1;
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot
    // hold the open; what was opened is checked again.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) {
        if (kind)
            *kind = VgFileKind::Missing;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is kept because the second fstat and close may change it; `kind` then reports what
        // was actually opened.
        const int error = errno;
        if (kind)
            *kind = fstat(fd, &st) == 0 ? KindOf(st.st_mode) : VgFileKind::Missing;
        close(fd);
        errno = error;
        return -1;
    }
    // O_NONBLOCK is cleared again unless the caller asked for it.
    if (!(flags & O_NONBLOCK))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE)
{
    // The range test takes the dispositions as the contiguous values CREATE_NEW through
    // TRUNCATE_EXISTING; OPEN_EXISTING falls to the default and adds no flag.
    if (!path || !*path || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(!path || !*path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = NativePath(path);
    int oflags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        oflags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: break;
    }
    auto file = std::make_shared<FileObject>();
    VgFileKind kind = VgFileKind::Missing;
    file->fd = VgOpenRegularFile(native, oflags, &kind, 0666);
    // VgOpenRegularFile refuses folders, so a folder is opened directly. A write mode fails there
    // with EISDIR, which maps to ERROR_ACCESS_DENIED.
    if (file->fd < 0 && kind == VgFileKind::Folder)
        file->fd = open(native.c_str(), oflags, 0666);  // the folder rules follow
    if (file->fd < 0) {
        // A FIFO, device or socket is reported as unsupported, not through errno.
        const bool other = kind != VgFileKind::Missing && kind != VgFileKind::Folder;
        SetLastError(other ? ERROR_NOT_SUPPORTED : ErrorFromErrno(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // On these early returns `file` is not registered, so its destructor only closes the
    // descriptor.
    if (fstat(file->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno, native));
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(st.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    {
        OpenTable& t = Opens();
        std::lock_guard<std::mutex> g(t.lock);
        // The scan and the insert happen under one lock, so two opens that conflict cannot both
        // pass.
        for (const OpenEntry& e : t.entries) {
            if (e.dev == st.st_dev && e.ino == st.st_ino &&
                !Compatible(access & kAccessMask, shareMode, e.access, e.share)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
        // The table keeps the masked access and the full share mode; the entry goes away with the
        // last reference to the handle's FileObject.
        file->entry =
            t.entries.insert(t.entries.end(), OpenEntry{st.st_dev, st.st_ino, access & kAccessMask, shareMode});
        file->registered = true;
    }
    return VgNewResourceHandle(std::move(file), kResourceFile);
}

namespace {

// The transfer loop of ReadFile and WriteFile: io(fd, offset done) moves the
// rest of the bytes; a return of 0 ends a read at the end of the file.
template <class Io>
BOOL Transfer(HANDLE file, const void* buffer, DWORD count, LPDWORD moved, LPOVERLAPPED overlapped, Io io,
              DWORD failure)
{
    // The count is cleared before any check, so every failure reports zero bytes moved.
    if (moved)
        *moved = 0;
    auto f = FindFile(file);
    if (!f)
        return FALSE;
    if (overlapped || (!buffer && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handle's lock is held for the whole loop, so one call's partial transfers cannot
    // interleave with another user of the same handle.
    std::lock_guard<std::mutex> g(f->lock);
    DWORD done = 0;
    BOOL ok = TRUE;
    // Short transfers are repeated, and EINTR retries. A return of 0 stops with TRUE: reading 100
    // bytes with 40 left gives 40 and then 0, so *moved is 40.
    while (done < count) {
        const ssize_t n = io(f->fd, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // EISDIR comes from reading a folder handle, and EBADF from using a descriptor opened
            // without that access.
            SetLastError(errno == EISDIR ? ERROR_INVALID_FUNCTION : errno == EBADF ? ERROR_ACCESS_DENIED : failure);
            ok = FALSE;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (moved)
        *moved = done;
    return ok;
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    auto* p = static_cast<uint8_t*>(buffer);
    return Transfer(
        file, buffer, count, read, overlapped, [&](int fd, DWORD done) { return ::read(fd, p + done, count - done); },
        ERROR_ACCESS_DENIED);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    return Transfer(
        file, buffer, count, written, overlapped,
        [&](int fd, DWORD done) { return ::write(fd, p + done, count - done); }, ERROR_GEN_FAILURE);
}

DWORD GetFileSize(HANDLE file, LPDWORD high)
{
    auto f = FindFile(file);
    if (!f)
        return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_FILE_SIZE;
    }
    // Example: 5 GiB is 0x140000000, so *high gets 1 and the result is 0x40000000. NO_ERROR lets a
    // caller tell a real low part of INVALID_FILE_SIZE from a failure.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    if (high)
        *high = static_cast<DWORD>(size >> 32);
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method)
{
    auto f = FindFile(file);
    if (!f)
        return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit value.
    int64_t move = distanceHigh
                       ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                              static_cast<uint32_t>(distance))
                       : static_cast<int64_t>(distance);
    // The lock spans both seeks, so no other user of the handle moves the pointer between reading
    // the base and setting it.
    std::lock_guard<std::mutex> g(f->lock);
    off_t base = lseek(f->fd, 0, whence);
    // A move that would end before byte 0 fails with ERROR_NEGATIVE_SEEK.
    if (base < 0 || (move < 0 && static_cast<int64_t>(base) + move < 0)) {
        SetLastError(base < 0 ? ERROR_GEN_FAILURE : ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = lseek(f->fd, static_cast<off_t>(base + move), SEEK_SET);
    if (pos < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    SetLastError(NO_ERROR);
    // Only the low 32 bits are returned; the high part goes back through distanceHigh when it was
    // given.
    return static_cast<DWORD>(pos);
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string native = NativePath(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno, native));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(native, st);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (!pattern || !*pattern || !data) {
        SetLastError(!data ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string text(pattern);
    for (char16_t& c : text)
        if (c == u'\\')
            c = u'/';
    // "logs\\*.txt" splits into folder "logs/" (with its slash, as FindSearch needs) and last
    // "*.txt". With no slash the folder is empty and names stay relative to the current folder.
    size_t slash = text.find_last_of(u'/');
    std::u16string last = slash == std::u16string::npos ? text : text.substr(slash + 1);
    std::string folder = slash == std::u16string::npos ? std::string() : VgWideToUtf8(text.substr(0, slash + 1));
    auto search = std::make_shared<FindSearch>();
    search->folder = folder;
    if (last.empty()) {
        // "dir/" names nothing, as on the original platform.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Without wildcards the single name is stat'ed and returned as the pattern spells it.
    if (!HasWildcards(last)) {
        std::string native = folder + VgWideToUtf8(last);
        struct stat st;
        if (stat(native.c_str(), &st) != 0) {
            SetLastError(ErrorFromErrno(errno, native));
            return INVALID_HANDLE_VALUE;
        }
        search->names.push_back(last);
    } else {
        // Any failure to open the folder is reported as a missing path, whatever errno says.
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        while (struct dirent* e = readdir(dir)) {
            std::u16string name = VgUtf8ToWide(e->d_name);
            // readdir also yields "." and "..", which "*" matches; the sort puts them first.
            if (WildMatch(last.c_str(), name.c_str()))
                search->names.push_back(std::move(name));
        }
        closedir(dir);
        std::sort(search->names.begin(), search->names.end(), ListedBefore);
    }
    // The first match is filled into `data` now; the handle keeps the rest.
    if (!NextEntry(*search, data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return VgNewResourceHandle(std::move(search), kResourceFindSearch);
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data)
{
    auto s = std::static_pointer_cast<FindSearch>(VgFindResourceHandle(search, kResourceFindSearch));
    if (!s)
        return FALSE;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Once the names run out, every later call fails with ERROR_NO_MORE_FILES, since `next` stays
    // at the end.
    if (!NextEntry(*s, data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE search)
{
    // The type check stops a file handle from being closed through FindClose.
    if (!VgFindResourceHandle(search, kResourceFindSearch))
        return FALSE;
    return CloseHandle(search);
}
