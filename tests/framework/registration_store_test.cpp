// Registration against a store that fails: cut short at every write point (a
// seam fails one write and every later one, as killing the process does), an
// existing category that lacks part of its entry, and a store that fills up
// and gets its space back. Each time the next registration completes the
// registry, and no entry is ever left half written. An unregistration cut
// short is completed by the next one in the same way.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include "framework/registration.h"
#include "inplace_filter.h"
#include "platform/com.h"
#include "platform/mapper.h"
#include "platform/registry.h"
#include "platform/registry_seams.h"
#include "platform/strings.h"
#include "registry_snapshot.h"

namespace {

HRESULT CallServer(const char* entry)
{
    void* h = dlopen(VG_TEST_INPLACE_SO, RTLD_NOW);
    if (!h)
        return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(h, entry));
    const HRESULT hr = fn ? fn() : E_FAIL;
    dlclose(h);
    return hr;
}

HRESULT Register()
{
    return CallServer("DllRegisterServer");
}

HRESULT Unregister()
{
    return CallServer("DllUnregisterServer");
}

// Every key and value of the three root keys.
RegistrySnapshot SnapshotAll()
{
    RegistrySnapshot all = SnapshotRegistry();
    all.merge(SnapshotRegistry(HKEY_CURRENT_USER, "HKCU"));
    all.merge(SnapshotRegistry(HKEY_LOCAL_MACHINE, "HKLM"));
    return all;
}

std::u16string Text(const GUID& g)
{
    WCHAR t[40];
    GuidToString(&g, t);
    return t;
}

std::u16string CategoryEntry()
{
    return u"CLSID\\" + Text(CLSID_ActiveMovieCategories) + u"\\Instance\\" + Text(CLSID_VantrellFilterCategory);
}

// Every entry that exists is whole: the maker's category with its name,
// identifier and merit, and each filter entry of both categories with its
// name, class and filter data.
void ExpectNoHalfWrittenEntry()
{
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryEntry().c_str(), 0, KEY_READ, &entry) == ERROR_SUCCESS) {
        std::vector<VgRegValue> values;
        EXPECT_EQ(ERROR_SUCCESS, VgRegReadKey(entry, &values, nullptr));
        RegCloseKey(entry);
        EXPECT_EQ(3u, values.size()) << "the category entry is half written";
    }
    for (const GUID& category : {CLSID_LegacyAmFilterCategory, CLSID_VantrellFilterCategory}) {
        HKEY filters = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + Text(category) + u"\\Instance").c_str(), 0, KEY_READ,
                          &filters) != ERROR_SUCCESS)
            continue;
        std::vector<std::u16string> names;
        EXPECT_EQ(ERROR_SUCCESS, VgRegReadKey(filters, nullptr, &names));
        RegCloseKey(filters);
        for (const std::u16string& name : names) {
            VgFilterRegistration reg;
            EXPECT_EQ(S_OK, VgQueryFilterRegistration(category, name.c_str(), &reg))
                << "a half-written filter entry " << VgWideToUtf8(name);
        }
    }
}

class RegistrationStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        VgScopedRegistry registry;
        const uint64_t before = VgRegWriteCount();
        ASSERT_EQ(S_OK, Register());
        writes_ = VgRegWriteCount() - before;
        clean_ = SnapshotRegistry();
    }
    RegistrySnapshot clean_;
    uint64_t writes_ = 0;
};

// A registration cut short before any of its writes, then run again.
TEST_F(RegistrationStore, ARegistrationCutShortAtAnyWriteIsCompletedByTheNext)
{
    ASSERT_GT(writes_, 10u);
    for (uint64_t n = 1; n <= writes_; ++n) {
        SCOPED_TRACE("cut before write " + std::to_string(n) + " of " + std::to_string(writes_));
        VgScopedRegistry registry;
        VgRegFailWritesFrom(n);
        EXPECT_TRUE(FAILED(Register()));
        VgRegFailWritesFrom(0);
        ExpectNoHalfWrittenEntry();
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
    }
}

// An unregistration cut short at any write, then run again, leaves the
// registry as one that ran through does.
TEST_F(RegistrationStore, AnUnregistrationCutShortAtAnyWriteIsCompletedByTheNext)
{
    uint64_t writes = 0;
    RegistrySnapshot unregistered;
    {
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        const uint64_t before = VgRegWriteCount();
        ASSERT_EQ(S_OK, Unregister());
        writes = VgRegWriteCount() - before;
        unregistered = SnapshotAll();
    }
    ASSERT_GT(writes, 5u);
    for (uint64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("cut before write " + std::to_string(n) + " of " + std::to_string(writes));
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        VgRegFailWritesFrom(n);
        Unregister();
        VgRegFailWritesFrom(0);
        EXPECT_TRUE(SUCCEEDED(Unregister()));
        EXPECT_EQ(unregistered, SnapshotAll());
    }
}

// A category entry that lacks a value (written by hand, or by a registration
// that wrote the entry's parts one by one) is written again.
TEST_F(RegistrationStore, AnExistingCategoryIsRepairedOfWhatItLacks)
{
    const struct Case {
        const char16_t* value;
        const char16_t* text;  // null: deleted; else written as REG_SZ
    } cases[] = {
        {u"FriendlyName", nullptr}, {u"CLSID", nullptr}, {u"Merit", nullptr}, {u"FriendlyName", u""}, {u"Merit", u"4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(VgWideToUtf8(c.value) + (c.text ? " as \"" + VgWideToUtf8(c.text) + "\"" : " deleted"));
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, Register());
        HKEY entry = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryEntry().c_str(), 0, KEY_ALL_ACCESS, &entry));
        if (c.text)
            EXPECT_EQ(ERROR_SUCCESS,
                      RegSetValueExW(entry, c.value, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.text),
                                     static_cast<DWORD>((std::char_traits<char16_t>::length(c.text) + 1) * 2)));
        else
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(entry, c.value));
        RegCloseKey(entry);
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
    }
}

// The registry's files as a test controls them: an SQLite file system that
// passes everything to the default one (and is the default while it lives).
// It can fill up: a write that would take the folder's files past a limit
// fails as a full disk makes SQLite's writes fail, and so does the growth of
// the log's shared index (SQLite gives that its blocks by writing into it).
// And it can end the process at its n-th write point (a write, truncation or
// deletion of a file) before that write, as a kill does: nothing after it
// happens and nothing is rolled back.
class StoreFiles {
public:
    explicit StoreFiles(const std::string& folder) : folder_(folder)
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.zName = "vgstorefiles";
        vfs_.pAppData = this;
        vfs_.pNext = nullptr;
        vfs_.xOpen = &Open;
        vfs_.xDelete = &Delete;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~StoreFiles()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    StoreFiles(const StoreFiles&) = delete;
    StoreFiles& operator=(const StoreFiles&) = delete;

    // Bytes the folder may hold; -1: no limit.
    void Limit(int64_t bytes) { limit_ = bytes; }
    // The process ends with `status` at its n-th write point from now on
    // (1: the next one).
    void ExitAt(uint64_t n, int status)
    {
        exitAt_ = points_ + n;
        exitStatus_ = status;
    }
    // The most the folder held so far.
    int64_t Peak() const { return peak_; }
    int64_t Bytes() const
    {
        int64_t total = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
            if (e.is_regular_file(ec))
                total += static_cast<int64_t>(e.file_size(ec));
        return total;
    }

private:
    struct File {
        sqlite3_file base;
        StoreFiles* owner;
        const char* name;  // SQLite keeps it until the file is closed
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static StoreFiles& Owner(sqlite3_file* f) { return *reinterpret_cast<File*>(f)->owner; }

    void WritePoint()
    {
        if (++points_ == exitAt_)
            _exit(exitStatus_);
    }
    bool Fits(int64_t growth) const { return limit_ < 0 || growth <= 0 || Bytes() + growth <= limit_; }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* self = static_cast<StoreFiles*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->owner = self;
        file->name = name;
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->base.pMethods = nullptr;
        const int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
        if (file->real->pMethods) {
            self->methods_.iVersion = file->real->pMethods->iVersion;
            file->base.pMethods = &self->methods_;
        }
        return rc;
    }
    static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir)
    {
        auto* self = static_cast<StoreFiles*>(vfs->pAppData);
        self->WritePoint();
        return self->real_->xDelete(self->real_, name, syncDir);
    }
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
    {
        StoreFiles& self = Owner(f);
        self.WritePoint();
        sqlite3_int64 size = 0;
        Real(f)->pMethods->xFileSize(Real(f), &size);
        const bool grows = at + n > size;
        if (grows && !self.Fits(at + n - size))
            return SQLITE_FULL;
        const int rc = Real(f)->pMethods->xWrite(Real(f), p, n, at);
        if (grows)
            self.peak_ = std::max(self.peak_, self.Bytes());
        return rc;
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        Owner(f).WritePoint();
        return Real(f)->pMethods->xTruncate(Real(f), size);
    }
    static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p)
    {
        struct stat index {};
        const std::string path = std::string(reinterpret_cast<File*>(f)->name) + "-shm";
        if (extend && stat(path.c_str(), &index) == 0 &&
            !Owner(f).Fits(int64_t{region + 1} * size - static_cast<int64_t>(index.st_size))) {
            errno = ENOSPC;
            return SQLITE_IOERR_SHMSIZE;
        }
        return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
    }

    std::string folder_;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    int64_t limit_ = -1;
    int64_t peak_ = 0;
    uint64_t points_ = 0;
    uint64_t exitAt_ = 0;
    int exitStatus_ = 0;
    sqlite3_io_methods methods_ = {
        3,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), p, n, at); },
        &Write,
        &Truncate,
        [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
        [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        &ShmMap,
        [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), at, n, p); },
        [](sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); },
    };
};

// A store with no space left (not even for the log's shared index, which
// each process that opens the file makes anew): everything is read and the
// filter is created by its class id, while every write fails as the disk is
// full; once space is back, the same process writes again.
TEST_F(RegistrationStore, AFullStoreIsRead)
{
    VgScopedRegistry registry;
    StoreFiles files(registry.folder());
    ASSERT_EQ(S_OK, Register());
    VgRegistryReset();  // the process ends: the database file alone is left
    files.Limit(files.Bytes());
    testing::internal::CaptureStderr();
    EXPECT_EQ(clean_, SnapshotRegistry());
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VgTestInPlace, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)));
    filter = nullptr;
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "reading says something";
    const DWORD one = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED,
              RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
    files.Limit(-1);
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    EXPECT_EQ(clean_, SnapshotRegistry());
}

// A first registration, into a registry it creates, killed at any write
// point (while it creates the file, writes the entries or closes the log);
// the next registration completes the registry.
TEST_F(RegistrationStore, AFirstRegistrationKilledAtAnyWriteIsCompletedByTheNext)
{
    constexpr int kKilled = 86;
    uint64_t n = 1;
    for (bool killed = true; killed; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n));
        VgScopedRegistry registry;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            StoreFiles files(registry.folder());
            files.ExitAt(n, kKilled);
            const HRESULT hr = Register();
            VgRegistryReset();  // the process ends: its last checkpoint
            _exit(hr == S_OK ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        killed = WEXITSTATUS(status) == kKilled;
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        ASSERT_EQ(S_OK, Register());
        ASSERT_EQ(clean_, SnapshotRegistry());
    }
    EXPECT_GT(n, 20u);
}

// A registration that runs out of space fails; once the space is back (as
// much as a registration into an empty store needs, and a little), the next
// one completes the registry.
TEST_F(RegistrationStore, AFullStoreIsCompletedOnceSpaceReturns)
{
    int64_t needed = 0;
    {
        VgScopedRegistry registry;
        StoreFiles folder(registry.folder());
        ASSERT_EQ(S_OK, Register());
        VgRegistryReset();
        needed = folder.Peak();
    }
    ASSERT_GT(needed, 0);
    for (int quarters = 1; quarters < 4; ++quarters) {
        SCOPED_TRACE(std::to_string(quarters) + "/4 of the space a registration needs");
        VgScopedRegistry registry;
        StoreFiles folder(registry.folder());
        folder.Limit(needed * quarters / 4);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(FAILED(Register()));
        VgRegistryReset();  // the process ends; its last checkpoint may not fit either
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
        folder.Limit(needed + 16 * 4096);
        ASSERT_EQ(S_OK, Register());
        EXPECT_EQ(clean_, SnapshotRegistry());
        VgRegistryReset();
    }
}

}  // namespace
