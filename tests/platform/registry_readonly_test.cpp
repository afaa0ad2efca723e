// A registry that cannot be written (a read-only mount, or permissions) is
// opened for reading: queries, the tools and CoCreateInstance work, every
// write fails with ERROR_ACCESS_DENIED, and nothing beside or in the file
// changes. On a disk with no space left the same reads work and every write
// fails with ERROR_REGISTRY_IO_FAILED.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/registry_seams.h"
#include "platform/strings.h"
#include "test_server.h"

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Status(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kReg = VG_REG;
const std::string kRegsvr = VG_REGSVR;
const std::u16string kServerKey = u"CLSID\\" + VgGuidToWide(CLSID_VgTestObject);

// What does not hold of: the registered server read and created, the tools
// (when asked) reading and failing to write, and each kind of write refused
// with `refused`. Empty when everything holds.
std::string ReadOnlyFaults(bool tools, LONG refused = ERROR_ACCESS_DENIED)
{
    std::string faults;
    auto check = [&faults](bool holds, const char* fault) {
        if (!holds)
            faults += std::string(fault) + "; ";
    };
    HKEY server = nullptr;
    check(RegOpenKeyExW(HKEY_CLASSES_ROOT, (kServerKey + u"\\InprocServer32").c_str(), 0, KEY_READ, &server) ==
              ERROR_SUCCESS,
          "the server's key cannot be opened");
    DWORD cb = 0;
    check(RegQueryValueExW(server, nullptr, nullptr, nullptr, nullptr, &cb) == ERROR_SUCCESS && cb > 2,
          "the server's path cannot be read");
    RegCloseKey(server);
    ComPtr<ITestObject> object;
    check(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)) == S_OK,
          "CoCreateInstance fails");
    if (tools) {
        check(Status(kReg + " query HKCR\\\\CLSID /s >/dev/null 2>&1") == 0, "reg query fails");
        check(Status("test -z \"$(" + kReg + " query HKCR\\\\CLSID 2>&1 >/dev/null)\"") == 0,
              "reg query says something");
        check(Status(kRegsvr + " /s " + VG_TEST_SERVER) == 1, "regsvr does not fail");
    }

    HKEY created = nullptr;
    check(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                          nullptr) == refused,
          "a key was created");
    const DWORD one = 1;
    check(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) == refused,
          "a value was set");
    check(VgRegWriteKeys(HKEY_CURRENT_USER, {{u"Software\\New", {}}}) == refused, "keys were written");
    check(RegDeleteTreeW(HKEY_CLASSES_ROOT, kServerKey.c_str()) == refused, "a tree was deleted");
    check(VgRegDeleteTrees(HKEY_CLASSES_ROOT, {kServerKey}) == refused, "trees were deleted");
    check(RegDeleteKeyW(HKEY_CLASSES_ROOT, (kServerKey + u"\\InprocServer32").c_str()) == refused, "a key was deleted");
    return faults;
}

class ReadOnlyRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, Status(kRegsvr + " /s " + VG_TEST_SERVER));
        before_ = Slurp(registry_.path());
        ASSERT_FALSE(before_.empty());
    }
    // Only the database file is in the folder, as it was.
    void ExpectUnchanged()
    {
        EXPECT_TRUE(before_ == Slurp(registry_.path())) << "the database file changed";
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(registry_.folder())) {
            EXPECT_EQ(registry_.path(), entry.path().string());
            ++files;
        }
        EXPECT_EQ(1u, files);
    }
    VgScopedRegistry registry_;
    std::string before_;
};

// Root passes every permission check, so the file and folder are taken as
// not writable through the registry's seam, which holds in this process only
// (the tools are left out).
TEST_F(ReadOnlyRegistryTest, AFileThatCannotBeWrittenIsRead)
{
    VgRegAssumeReadOnly(true);
    VgRegistryReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ("", ReadOnlyFaults(false));
    // Reading says nothing; the writes refused say so once.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be written, so it is open for reading only"), std::string::npos) << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    VgRegAssumeReadOnly(false);
    VgRegistryReset();
    ExpectUnchanged();
}

// Runs `check` in a child process with a mount namespace of its own in which
// `mountFolder` has set the folder up; the faults it reports. False when no
// mount can be made here.
template <class Mount, class Check>
bool InMountNamespace(const std::string& folder, Mount&& mountFolder, Check&& check, std::string& faults)
{
    constexpr int kCannotMount = 77;
    int channel[2];
    EXPECT_EQ(0, pipe(channel));
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !mountFolder(folder.c_str()))
            _exit(kCannotMount);
        const std::string found = check();
        const ssize_t written = write(channel[1], found.data(), found.size());
        _exit(written == static_cast<ssize_t>(found.size()) ? 0 : 1);
    }
    close(channel[1]);
    faults.clear();
    char chunk[4096];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;)
        faults.append(chunk, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
        return false;
    EXPECT_EQ(0, WEXITSTATUS(status));
    return true;
}

// The folder mounted read-only (where mounts can be made; else the test is
// skipped).
TEST_F(ReadOnlyRegistryTest, ARegistryOnAReadOnlyMountIsRead)
{
    std::string faults;
    const bool mounted = InMountNamespace(
        registry_.folder(),
        [](const char* folder) {
            return mount(folder, folder, nullptr, MS_BIND, nullptr) == 0 &&
                   mount(nullptr, folder, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        },
        [] { return ReadOnlyFaults(true); }, faults);
    if (!mounted)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ("", faults);
    ExpectUnchanged();
}

// The registry on a small file system of its own that is then filled up, so
// that not a byte is free (where mounts can be made; else the test is
// skipped).
TEST_F(ReadOnlyRegistryTest, ARegistryOnAFullDiskIsRead)
{
    std::string faults;
    const std::string file = before_;
    const bool mounted = InMountNamespace(
        registry_.folder(), [](const char* folder) { return mount("vgfull", folder, "tmpfs", 0, "size=1m") == 0; },
        [&] {
            std::ofstream(registry_.path(), std::ios::binary) << file;
            if (Slurp(registry_.path()) != file)
                return std::string("the registry cannot be put on the file system");
            std::ofstream filler(registry_.folder() + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush())
                ;
            struct statvfs space {};
            if (statvfs(registry_.folder().c_str(), &space) != 0 || space.f_bavail != 0)
                return std::string("the file system is not full");
            return ReadOnlyFaults(true, ERROR_REGISTRY_IO_FAILED);
        },
        faults);
    if (!mounted)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ("", faults);
}

}  // namespace
