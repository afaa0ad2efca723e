// A registry that cannot be written (a read-only mount, or permissions) is
// opened for reading: queries, the tools and CoCreateInstance work, every
// write fails with ERROR_ACCESS_DENIED, and nothing beside or in the file
// changes.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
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
// (when asked) reading and failing to write, and each kind of write refused.
// Empty when everything holds.
std::string ReadOnlyFaults(bool tools)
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
        check(Status(kRegsvr + " /s " + VG_TEST_SERVER) == 1, "regsvr does not fail");
    }

    HKEY created = nullptr;
    check(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                          nullptr) == ERROR_ACCESS_DENIED,
          "a key was created");
    const DWORD one = 1;
    check(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) ==
              ERROR_ACCESS_DENIED,
          "a value was set");
    check(VgRegWriteKeys(HKEY_CURRENT_USER, {{u"Software\\New", {}}}) == ERROR_ACCESS_DENIED, "keys were written");
    check(RegDeleteTreeW(HKEY_CLASSES_ROOT, kServerKey.c_str()) == ERROR_ACCESS_DENIED, "a tree was deleted");
    check(RegDeleteKeyW(HKEY_CLASSES_ROOT, (kServerKey + u"\\InprocServer32").c_str()) == ERROR_ACCESS_DENIED,
          "a key was deleted");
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
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be written, so it is open for reading only"), std::string::npos) << said;
    VgRegAssumeReadOnly(false);
    VgRegistryReset();
    ExpectUnchanged();
}

// The folder mounted read-only in a mount namespace of a child process of
// its own (where mounts can be made; else the test is skipped).
TEST_F(ReadOnlyRegistryTest, ARegistryOnAReadOnlyMountIsRead)
{
    constexpr int kCannotMount = 77;
    int channel[2];
    ASSERT_EQ(0, pipe(channel));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        const char* folder = registry_.folder().c_str();
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(kCannotMount);
        const std::string faults = ReadOnlyFaults(true);
        const ssize_t written = write(channel[1], faults.data(), faults.size());
        _exit(written == static_cast<ssize_t>(faults.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string faults;
    char chunk[4096];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;)
        faults.append(chunk, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount)
        GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("", faults);
    ExpectUnchanged();
}

}  // namespace
