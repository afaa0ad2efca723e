// The registry under fork, churn and damage: children forked while a thread
// writes, listings while a writer churns, enumeration that continues from
// where it left off, a bounded log that ends up in the database file, a file
// cut inside its last page, a first writer killed while it creates the file,
// oversize values and names that are not valid UTF-16.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "registry_snapshot.h"
#include "store_files.h"
#include "test_server.h"

namespace {

HKEY Create(HKEY root, LPCWSTR path)
{
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    return k;
}

LONG SetBytes(HKEY k, const std::u16string& name, const std::vector<BYTE>& data)
{
    return RegSetValueExW(k, name.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
}

LONG SetDword(HKEY k, LPCWSTR name, DWORD v)
{
    return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

DWORD GetDword(HKEY k, LPCWSTR name, LONG* error = nullptr)
{
    DWORD v = 0, cb = 4;
    LONG e = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb);
    if (error)
        *error = e;
    return v;
}

// Waits for a child for up to `seconds`; a child still running then is killed
// and counts as hung.
bool Reap(pid_t pid, int seconds, int* status)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RegistryRobustTest : public ::testing::Test {
protected:
    VgScopedRegistry registry_;
};

// A fork while another thread is inside a call leaves the child a registry
// it can use: it never waits on a lock inherited in its held state.
TEST_F(RegistryRobustTest, ChildrenForkedWhileAThreadWritesUseTheRegistry)
{
    HKEY busy = Create(HKEY_CURRENT_USER, u"Software\\Busy");
    ASSERT_EQ(SetDword(busy, u"counter", 0), ERROR_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (DWORD i = 0; !stop.load(); ++i)
            SetDword(busy, u"counter", i);
    });
    // AddressSanitizer's own allocator locks are not taken around fork: a
    // child forked while the writer is inside malloc can spin on one for
    // ever, whatever the registry does. Under it a hung child is forked
    // again, up to three times; everywhere else one hang fails.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kTries = 3;
#else
    constexpr int kTries = 1;
#endif
    int hung = 0, failed = 0;
    for (int c = 0, tries = 0; c < 20; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::u16string path = VgFormat(u"Software\\Child%d", c);
            HKEY k = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
                ERROR_SUCCESS)
                _exit(2);
            LONG e = SetDword(k, u"v", 100 + c);
            if (e != ERROR_SUCCESS || GetDword(k, u"v", &e) != DWORD(100 + c) || e != ERROR_SUCCESS)
                _exit(3);
            GetDword(busy, u"counter", &e);
            _exit(e == ERROR_SUCCESS ? 0 : 4);
        }
        int status = 0;
        if (!Reap(pid, 20, &status)) {
            if (++tries < kTries) {
                --c;  // the same child again
                continue;
            }
            if (++hung == 2)
                break;  // no need to wait for every child to hang
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
        tries = 0;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
    for (int c = 0; c < 20; ++c) {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, VgFormat(u"Software\\Child%d", c).c_str(), 0, KEY_READ, &k),
                  ERROR_SUCCESS);
        EXPECT_EQ(GetDword(k, u"v"), DWORD(100 + c));
        RegCloseKey(k);
    }
    RegCloseKey(busy);
}

// `reg query` reads a key as one snapshot: a writer that keeps changing the
// key's values (sizes up and down, values coming and going) cannot make a
// listing fail.
TEST_F(RegistryRobustTest, ListingWhileAWriterChurns)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Churn");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(SetBytes(k, VgFormat(u"v%d", i), std::vector<BYTE>(16, 1)), ERROR_SUCCESS);
    VgRegistryReset();
    RegCloseKey(k);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        HKEY w = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Churn", 0, KEY_ALL_ACCESS, &w) != ERROR_SUCCESS)
            _exit(2);
        for (int round = 0; round < 100000; ++round) {
            const int i = round % 40;
            if (round % 3 == 0)
                RegDeleteValueW(w, VgFormat(u"v%d", i).c_str());
            else
                SetBytes(w, VgFormat(u"v%d", i), std::vector<BYTE>(size_t(16 + (round * 37) % 900), BYTE(round)));
        }
        _exit(0);
    }
    int failures = 0;
    const std::string command = std::string(VG_REG) + " query HKCU\\\\Software\\\\Churn >/dev/null 2>&1";
    for (int run = 0; run < 50; ++run) {
        const int status = std::system(command.c_str());
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(failures, 0);

    // The same in process: a snapshot has every value once, in set order.
    k = Create(HKEY_CURRENT_USER, u"Software\\Snapshot");
    ASSERT_EQ(SetDword(k, u"b", 2), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(k, u"A", 1), ERROR_SUCCESS);
    RegCloseKey(Create(k, u"Zed"));
    RegCloseKey(Create(k, u"alpha"));
    std::vector<VgRegValue> values;
    std::vector<std::u16string> keys;
    ASSERT_EQ(VgRegReadKey(k, &values, &keys), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, u"b");
    EXPECT_EQ(values[1].name, u"A");
    EXPECT_EQ(values[1].type, DWORD(REG_DWORD));
    EXPECT_EQ(values[1].data, std::vector<BYTE>({1, 0, 0, 0}));
    EXPECT_EQ(keys, std::vector<std::u16string>({u"alpha", u"Zed"}));
    EXPECT_EQ(VgRegReadKey(k, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    HKEY weak = nullptr;
    ASSERT_EQ(RegOpenKeyExW(k, nullptr, 0, KEY_ENUMERATE_SUB_KEYS, &weak), ERROR_SUCCESS);
    EXPECT_EQ(VgRegReadKey(weak, &values, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(VgRegReadKey(weak, nullptr, &keys), ERROR_SUCCESS);
    RegCloseKey(weak);
    RegCloseKey(k);
}

// Enumeration continues from the row the last call found; any change since
// (in this process or another) makes it count again, so that every index
// still names the row it names in a fresh listing.
TEST_F(RegistryRobustTest, EnumerationFollowsChanges)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Order");
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(SetDword(k, VgFormat(u"v%d", i).c_str(), i), ERROR_SUCCESS);
        RegCloseKey(Create(k, VgFormat(u"k%d", i).c_str()));
    }
    auto value = [&](DWORD index) {
        char16_t name[32];
        DWORD cch = 32, v = 0, cb = 4;
        LONG e = RegEnumValueW(k, index, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb);
        return e == ERROR_SUCCESS ? VgWideToUtf8(name) + "=" + std::to_string(v) : "error " + std::to_string(e);
    };
    auto key = [&](HKEY h, DWORD index) {
        char16_t name[32];
        DWORD cch = 32;
        LONG e = RegEnumKeyExW(h, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
        return e == ERROR_SUCCESS ? VgWideToUtf8(name) : "error " + std::to_string(e);
    };
    EXPECT_EQ(value(0), "v0=0");
    EXPECT_EQ(value(1), "v1=1");
    EXPECT_EQ(value(1), "v1=1");  // asked again
    EXPECT_EQ(key(k, 0), "k0");
    EXPECT_EQ(key(k, 1), "k1");
    // A change through another handle: the next index counts afresh.
    ASSERT_EQ(RegDeleteValueW(k, u"v0"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(k, u"k0"), ERROR_SUCCESS);
    EXPECT_EQ(value(2), "v3=3");
    EXPECT_EQ(key(k, 2), "k3");
    // A change by another process.
    EXPECT_EQ(value(3), "v4=4");
    EXPECT_EQ(key(k, 3), "k4");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HKEY c = nullptr;
        bool ok = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Order", 0, KEY_ALL_ACCESS, &c) == ERROR_SUCCESS &&
                  RegDeleteValueW(c, u"v1") == ERROR_SUCCESS && RegDeleteKeyW(c, u"k1") == ERROR_SUCCESS;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(Reap(pid, 20, &status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(value(4), "error " + std::to_string(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(value(3), "v5=5");
    EXPECT_EQ(key(k, 3), "k5");
    EXPECT_EQ(key(k, 4), "error " + std::to_string(ERROR_NO_MORE_ITEMS));
    // Out of order and backwards.
    EXPECT_EQ(value(0), "v2=2");
    EXPECT_EQ(value(2), "v4=4");
    EXPECT_EQ(value(1), "v3=3");
    // The root keys keep their own place.
    EXPECT_EQ(key(HKEY_CURRENT_USER, 0), "Software");
    EXPECT_EQ(key(HKEY_CURRENT_USER, 1), "error " + std::to_string(ERROR_NO_MORE_ITEMS));
    RegCloseKey(k);
}

// Writes of a process that has exited are in the database file itself, so a
// copy of that file alone has them.
TEST_F(RegistryRobustTest, TheDatabaseFileAloneHoldsAnExitedProcessWrites)
{
    VgRegistryReset();
    char buf[4096];
    const std::string server = realpath(VG_TEST_SERVER, buf) ? buf : VG_TEST_SERVER;
    const int status = std::system((std::string(VG_REGSVR) + " " + server + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string copy = registry_.folder() + "/copy.db";
    std::filesystem::copy_file(registry_.path(), copy);
    setenv("VIREOGRAPH_REGISTRY", copy.c_str(), 1);
    VgRegistryReset();
    HKEY k = nullptr;
    const std::u16string key = u"CLSID\\" + VgGuidToWide(CLSID_VgTestObject) + u"\\InprocServer32";
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}

// Readers that never pause (other connections whose read transactions
// overlap, so that some reader always holds an older snapshot) cannot make
// the log grow without bound.
TEST_F(RegistryRobustTest, TheLogStaysBoundedUnderConstantReaders)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Log");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(registry_.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                return;
            sqlite3_busy_timeout(db, 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(17 * r));
            while (!stop.load()) {
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                int rc = sqlite3_exec(db, "SELECT count(*) FROM vals", nullptr, nullptr, nullptr);
                (void)rc;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            }
            sqlite3_close_v2(db);
        });
    }
    std::vector<BYTE> data(8 * 1024, 0x3C);
    int64_t largest = 0;
    for (int i = 0; i < 10240; ++i) {  // 80 MiB written
        data[0] = BYTE(i);
        ASSERT_EQ(SetBytes(k, VgFormat(u"v%d", i % 64), data), ERROR_SUCCESS);
        struct stat st;
        if (stat((registry_.path() + "-wal").c_str(), &st) == 0)
            largest = std::max<int64_t>(largest, st.st_size);
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_LT(largest, 20 << 20);
    RegCloseKey(k);
}

// A file cut inside its last page read as zeros and returned changed data as
// a success; it is damage like any other cut.
TEST_F(RegistryRobustTest, AFileCutInsideItsLastPageIsDamaged)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Cut");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(SetBytes(k, VgFormat(u"v%d", i), std::vector<BYTE>(300, BYTE(i + 1))), ERROR_SUCCESS);
    RegCloseKey(k);
    VgRegistryReset();  // everything in the main file
    ASSERT_FALSE(std::filesystem::exists(registry_.path() + "-wal"));
    std::string bytes = ReadFile(registry_.path());
    ASSERT_GT(bytes.size(), 8192u);
    bytes.resize(bytes.size() - 100);
    std::ofstream(registry_.path(), std::ios::binary | std::ios::trunc) << bytes;
    testing::internal::CaptureStderr();
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Cut", 0, KEY_READ, &opened), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"v", 1), ERROR_REGISTRY_CORRUPT);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(registry_.path()), bytes);
}

// The test server's registration in this process.
HRESULT RegisterServer()
{
    void* module = dlopen(VG_TEST_SERVER, RTLD_NOW);
    if (!module)
        return E_FAIL;
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    const HRESULT hr = entry ? entry() : E_FAIL;
    dlclose(module);
    return hr;
}

// A first registration, into a registry it creates, killed at any write
// point (while it creates the file, writes the keys or closes the log): the
// next registration completes the registry.
TEST_F(RegistryRobustTest, AFirstWriterKilledAtAnyWriteLeavesAFileTheNextCompletes)
{
    RegistrySnapshot clean;
    {
        VgScopedRegistry registry;
        ASSERT_EQ(S_OK, RegisterServer());
        clean = SnapshotRegistry();
    }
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
            const HRESULT hr = RegisterServer();
            VgRegistryReset();  // the process ends: its last checkpoint
            _exit(hr == S_OK ? 0 : 1);
        }
        int status = 0;
        ASSERT_TRUE(Reap(child, 60, &status));
        ASSERT_TRUE(WIFEXITED(status));
        killed = WEXITSTATUS(status) == kKilled;
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        ASSERT_EQ(S_OK, RegisterServer());
        ASSERT_EQ(clean, SnapshotRegistry());
    }
    EXPECT_GT(n, 20u);
}

// A value over the store's limit is refused before anything is written, as
// a size error, and says nothing about the file.
TEST_F(RegistryRobustTest, OversizeValuesAreRefusedUpFront)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Big");
    const size_t huge = 1000000001;      // past SQLite's default length limit
    void* block = std::calloc(huge, 1);  // untouched pages: no memory is used
    ASSERT_NE(block, nullptr);
    testing::internal::CaptureStderr();
    for (size_t size : {huge, size_t(kVgRegMaxValueBytes) + 1})
        EXPECT_EQ(RegSetValueExW(k, u"big", 0, REG_BINARY, static_cast<const BYTE*>(block), DWORD(size)),
                  ERROR_INVALID_PARAMETER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::free(block);
    LONG e = ERROR_SUCCESS;
    GetDword(k, u"big", &e);
    EXPECT_EQ(e, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetDword(k, u"small", 7), ERROR_SUCCESS);
    RegCloseKey(k);
}

// Every UTF-16 string is a name of its own: unpaired surrogates keep their
// identity (none is taken as U+FFFD), and valid text matches without case.
TEST_F(RegistryRobustTest, NamesWithUnpairedSurrogatesKeepTheirIdentity)
{
    HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Names");
    const std::u16string names[] = {u"x\xD800", u"x\xDC00", u"x\xFFFD", u"x\xDC00\xD800", u"x\xD83D\xDE00"};
    for (size_t i = 0; i < std::size(names); ++i) {
        ASSERT_EQ(SetDword(k, names[i].c_str(), DWORD(i + 1)), ERROR_SUCCESS);
        RegCloseKey(Create(k, names[i].c_str()));
    }
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(GetDword(k, names[i].c_str()), DWORD(i + 1)) << i;
        char16_t buf[16];
        DWORD cch = 16;
        ASSERT_EQ(RegEnumValueW(k, DWORD(i), buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(buf, cch), names[i]);
    }
    std::vector<std::u16string> keys;
    ASSERT_EQ(VgRegReadKey(k, nullptr, &keys), ERROR_SUCCESS);
    EXPECT_EQ(keys.size(), std::size(names));
    for (const auto& n : names)
        EXPECT_NE(std::find(keys.begin(), keys.end(), n), keys.end());
    ASSERT_EQ(SetDword(k, u"Case", 1), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(k, u"CASE"), 1u);
    RegCloseKey(k);
}

}  // namespace
