// The registry's files as a test controls them.
#include "store_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>

// SQLite allocates szOsFile bytes for each open file. This record sits at the start of that block,
// with the real file system's file right after it (file + 1), and base must be its first member so
// that the sqlite3_file casts in Of hold.
struct StoreFiles::File {
    sqlite3_file base;
    StoreFiles* owner;
    const char* name;  // SQLite keeps it until the file is closed
    sqlite3_file* real;

    static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real; }
    static const sqlite3_io_methods& Methods();
};

// Every method passes to the real file but those that write.
const sqlite3_io_methods& StoreFiles::File::Methods()
{
    // The table uses version 3, in the field order sqlite3_io_methods fixes. Write, Truncate and
    // ShmMap go through StoreFiles, which counts write points and applies the limit.
    static const sqlite3_io_methods methods = {
        3,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), p, n, at); },
        &StoreFiles::Write,
        &StoreFiles::Truncate,
        [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
        [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        &StoreFiles::ShmMap,
        [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), at, n, p); },
        [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); },
    };
    return methods;
}

StoreFiles::StoreFiles(const std::string& folder) : folder_(folder)
{
    real_ = sqlite3_vfs_find(nullptr);
    // This copies the default file system, then enlarges each file record to hold the wrapper in
    // front of the real file. Registering with makeDflt 1 makes every later open without an
    // explicit file system use this one.
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = "vgstorefiles";
    vfs_.pAppData = this;
    vfs_.pNext = nullptr;
    vfs_.xOpen = &Open;
    vfs_.xDelete = &Delete;
    sqlite3_vfs_register(&vfs_, 1);
}

StoreFiles::~StoreFiles()
{
    // The real file system becomes the default again. Connections opened through this one must be
    // closed before this runs, because vfs_ goes away with the object.
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
}

void StoreFiles::ExitAt(uint64_t n, int status)
{
    // The count is relative to the points already passed: n = 1 fires on the next point. Before
    // any call, exitAt_ is 0 and points_ is at least 1 at each check, so nothing fires.
    exitAt_ = points_ + n;
    exitStatus_ = status;
}

int64_t StoreFiles::Bytes() const
{
    int64_t total = 0;
    // Only regular files directly in the folder are summed. Errors go to ec instead of throwing,
    // so a missing folder yields 0.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
        if (e.is_regular_file(ec))
            total += static_cast<int64_t>(e.file_size(ec));
    return total;
}

void StoreFiles::WritePoint()
{
    // _exit skips destructors and stdio flushing. Every caller runs this before its own operation,
    // so the operation at the chosen point never happens.
    if (++points_ == exitAt_)
        _exit(exitStatus_);
}

bool StoreFiles::Fits(int64_t growth) const
{
    // An unlimited store, or a growth of zero or less, always fits. With a limit of 1000, files
    // holding 900 and growth 150, 1050 exceeds 1000 and the call is refused.
    return limit_ < 0 || growth <= 0 || Bytes() + growth <= limit_;
}

int StoreFiles::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* self = static_cast<StoreFiles*>(vfs->pAppData);
    File* file = File::Of(f);
    file->owner = self;
    file->name = name;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    // If the real open leaves no methods, base.pMethods stays null, so SQLite never calls xClose
    // on the wrapper. The name pointer is kept for ShmMap.
    const int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
    if (file->real->pMethods)
        file->base.pMethods = &File::Methods();
    return rc;
}

int StoreFiles::Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    auto* self = static_cast<StoreFiles*>(vfs->pAppData);
    // Deleting counts as a write point but is not checked against the limit.
    self->WritePoint();
    return self->real_->xDelete(self->real_, name, syncDir);
}

int StoreFiles::Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    StoreFiles& self = *File::Of(f)->owner;
    self.WritePoint();
    sqlite3_file* real = File::Real(f);
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    // Growth counts only the bytes past the current end: 100 bytes written at offset 4000 of a
    // 4050-byte file grow it by 50. A refused write returns SQLITE_FULL without writing.
    const bool grows = at + n > size;
    if (grows && !self.Fits(at + n - size))
        return SQLITE_FULL;
    const int rc = real->pMethods->xWrite(real, p, n, at);
    // The peak is sampled only after a growing write, since other writes cannot raise the total.
    if (grows)
        self.peak_ = std::max(self.peak_, self.Bytes());
    return rc;
}

int StoreFiles::Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    File::Of(f)->owner->WritePoint();
    return File::Real(f)->pMethods->xTruncate(File::Real(f), size);
}

int StoreFiles::ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p)
{
    struct stat index {};
    // The shared index lives beside the log under the main file's name plus "-shm". It is checked
    // only when SQLite asks to extend it and the file already exists.
    const std::string path = std::string(File::Of(f)->name) + "-shm";
    if (extend && stat(path.c_str(), &index) == 0 &&
        !File::Of(f)->owner->Fits(int64_t{region + 1} * size - static_cast<int64_t>(index.st_size))) {
        errno = ENOSPC;
        return SQLITE_IOERR_SHMSIZE;
    }
    return File::Real(f)->pMethods->xShmMap(File::Real(f), region, size, extend, p);
}
