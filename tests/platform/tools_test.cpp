// The command-line tools' own options (--help, --version) and their answer to
// a registry file in a missing folder; CoCreateInstance gives the same answer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include "platform/com.h"
#include "platform/registry.h"
#include "test_server.h"
#include "vireograph/version.h"

namespace {

// Exit status of a finished command, or -1 if it did not exit normally, plus everything it wrote
// to each stream.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own VgScopedRegistry, whose folder also holds the files that capture a
// command's output.
class ToolsTest : public ::testing::Test {
protected:
    Result Run(const std::string& command)
    {
        std::string out = registry_.folder() + "/out.txt", err = registry_.folder() + "/err.txt";
        // Runs through the shell, so the redirections work and each run overwrites out.txt and
        // err.txt.
        int status = std::system((command + " >" + out + " 2>" + err).c_str());
        // A command ended by a signal reports -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }
    VgScopedRegistry registry_;
};

TEST(Version, MacrosAndTextAgree)
{
    EXPECT_STREQ(VgVersionString(), VIREOGRAPH_VERSION_STRING);
    EXPECT_EQ(std::to_string(VIREOGRAPH_VERSION_MAJOR) + "." + std::to_string(VIREOGRAPH_VERSION_MINOR) + "." +
                  std::to_string(VIREOGRAPH_VERSION_PATCH),
              VgVersionString());
    // The packed number is major * 10000 + minor * 100 + patch, so version 1.2.3 would be 10203.
    EXPECT_EQ(VIREOGRAPH_VERSION,
              VIREOGRAPH_VERSION_MAJOR * 10000 + VIREOGRAPH_VERSION_MINOR * 100 + VIREOGRAPH_VERSION_PATCH);
}

// --help prints the usage on stdout and succeeds; --version names the tool
// and the version; neither is taken for a file or a key.
TEST_F(ToolsTest, HelpAndVersion)
{
    struct Case {
        const char* tool;
        const char* args;
        const char* out;
    };
    const std::string version = VIREOGRAPH_VERSION_STRING;
    // Each case checks that stdout starts with the given text; for a lone --version the whole
    // output must be that text, the version and a newline.
    const Case cases[] = {
        {VG_REGSVR, "--help", "usage: regsvr [/u] [/s] <library.so>"},
        {VG_REGSVR, "/s --help", "usage: regsvr"},
        {VG_REGSVR, "--version", "regsvr (Vireograph) "},
        {VG_REG, "--help", "usage: reg query <KEY> [/s]"},
        {VG_REG, "query --help", "usage: reg query"},
        {VG_REG, "--version", "reg (Vireograph) "},
        {VG_RUNDLL, "--help", "usage: rundll <library.so>,<entry point> [arguments ...]"},
        {VG_RUNDLL, "--version", "rundll (Vireograph) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        Result r = Run(std::string(c.tool) + " " + c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find(c.out), 0u) << r.out;
        if (std::string(c.args) == "--version") {
            EXPECT_EQ(r.out, c.out + version + "\n");
        }
        EXPECT_EQ(r.err, "");
    }
    // Without arguments the usage goes to stderr and the tools fail.
    for (const char* tool : {VG_REGSVR, VG_REG, VG_RUNDLL}) {
        // Status 2 separates a usage error from the status 1 of a failed operation.
        Result r = Run(tool);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

// Both regsvr and reg must fail with status 1 when the registry file's folder is missing.
TEST_F(ToolsTest, RegistryInAMissingFolderIsNamed)
{
    std::string missing = registry_.folder() + "/no/such/registry.db";
    std::string env = "VIREOGRAPH_REGISTRY=" + missing + " ";
    // Outside quotes the shell turns the doubled backslash into one, so reg receives HKCR\CLSID.
    for (const std::string& command : {env + VG_REGSVR + " " + VG_TEST_SERVER, env + VG_REG + " query HKCR\\\\CLSID"}) {
        SCOPED_TRACE(command);
        Result r = Run(command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(missing + ": the folder " + registry_.folder() + "/no/such does not exist"),
                  std::string::npos)
            << r.err;
    }
    struct stat st {};
    // The tools name the missing folder without creating it.
    EXPECT_NE(stat((registry_.folder() + "/no").c_str(), &st), 0);

    setenv("VIREOGRAPH_REGISTRY", missing.c_str(), 1);
    // Resets so the in-process registry reads the changed variable; the failed CoCreateInstance
    // must leave p null and name the path on stderr.
    VgRegistryReset();
    testing::internal::CaptureStderr();
    IUnknown* p = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        reinterpret_cast<void**>(&p))));
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(missing), std::string::npos);
    // Restores the suite's registry for later tests.
    setenv("VIREOGRAPH_REGISTRY", registry_.path().c_str(), 1);
    VgRegistryReset();
}

// A library that is a FIFO (or a device) is not loaded: opening it would wait
// for a writer for ever. The tools say what it is and fail at once; the
// timeout only ends a tool that blocks.
TEST_F(ToolsTest, LibrariesThatAreNotRegularFilesAreRefused)
{
    const std::string fifo = registry_.folder() + "/server.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = registry_.folder() + "/link.so";
    // Through the link, regsvr names the link while rundll names the FIFO it points to.
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    struct Case {
        std::string command;
        std::string message;
    } cases[] = {
        {std::string(VG_REGSVR) + " " + fifo, "regsvr: cannot load " + fifo + ": it is a FIFO, not a regular file"},
        {std::string(VG_REGSVR) + " /u " + link, "regsvr: cannot load " + link + ": it is a FIFO, not a regular file"},
        {std::string(VG_REGSVR) + " /dev/zero", "regsvr: cannot load /dev/zero: it is a character device"},
        {std::string(VG_RUNDLL) + " " + link + ",Entry", "rundll: cannot load " + fifo + ": it is a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // timeout exits with 124 when it ends a tool, so a blocked tool also fails the status
        // check.
        Result r = Run("timeout 60 " + c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // With /s the refusal is silent on stderr.
    EXPECT_EQ(Run("timeout 60 " + std::string(VG_REGSVR) + " /s " + fifo).err, "");
}

}  // namespace
