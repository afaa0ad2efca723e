// vg-demo as a user runs it: its exit code, its messages and its bitmaps.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "bitmap_file.h"
#include "filter_graph.h"
#include "retiming.h"

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

Outcome RunDemo(const std::string& args)
{
    Outcome result;
    std::string cmd = std::string(VG_DEMO_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        result.output.append(chunk, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// vg-demo on a terminal of its own (a pseudo-terminal); exit code -1 when
// none can be had.
Outcome RunDemoOnTerminal(const std::string& args)
{
    Outcome result;
    const std::string cmd = std::string(VG_DEMO_TOOL) + " " + args;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        return result;
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    char chunk[4096];
    for (ssize_t n; (n = read(terminal, chunk, sizeof(chunk))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;  // EIO once the program has closed its side
        result.output.append(chunk, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The converter's slots against frames of another length: 25 -> 30 repeats
// one frame in five, 30 -> 25 drops one in six, 25 -> 50 fills every gap.
// The last input only fills the slot it starts in: a second of 25 frames
// gives 29 frames at 30, not 30.
TEST(RetimingPlan, CountsRepeatsAndDrops)
{
    struct Case {
        long frames;
        double in, out;
        long expectedOut, repeated, dropped;
    } cases[] = {
        {6, 400000, 1e7 / 30, 7, 1, 0},   {25, 400000, 1e7 / 30, 29, 4, 0}, {6, 1e7 / 30, 400000, 5, 0, 1},
        {30, 1e7 / 30, 400000, 25, 0, 5}, {10, 400000, 200000, 19, 9, 0},   {10, 400000, 400000, 10, 0, 0},
        {0, 400000, 400000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RetimingPlan plan = PlanRetiming(c.frames, c.in, c.out);
        EXPECT_EQ(c.expectedOut, plan.out) << c.frames << " frames of " << c.in << " into " << c.out;
        EXPECT_EQ(c.repeated, plan.repeated) << c.frames << " frames of " << c.in << " into " << c.out;
        EXPECT_EQ(c.dropped, plan.dropped) << c.frames << " frames of " << c.in << " into " << c.out;
    }
}

const char* const kDeliverables[] = {"libPicfount.so", "libCadencer.so", "libForkwise.so", "libSnapcatch.so",
                                     "libHaltgate.so"};

std::string Deliverable(const char* name)
{
    return std::string(VG_DELIVERABLES) + "/" + name;
}

class VgDemo : public ::testing::Test {
protected:
    // Registers every deliverable the demo uses that is built; false when
    // one is missing.
    bool RegisterFilters()
    {
        bool all = true;
        for (const char* name : kDeliverables) {
            if (std::ifstream(Deliverable(name)).good())
                EXPECT_EQ(0, RunRegsvrTool(VG_REGSVR_TOOL, Deliverable(name).c_str(), false)) << name;
            else
                all = false;
        }
        return all;
    }
    std::string Folder(const char* name) const { return registry.folder() + "/" + name; }

    VgScopedRegistry registry;
};

TEST_F(VgDemo, RunsTheGraphAndLeavesBitmaps)
{
    if (!RegisterFilters())
        GTEST_SKIP() << "not every filter of the demo is built";
    // Six source frames at 25 per second become seven at 30: the sixth
    // frame's slot comes after a slot that only a copy of the fifth fills.
    Outcome run = RunDemo("--frames 6 --rate 30 --out " + Folder("frames"));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("in 6, out 7 (1 repeated, 0 dropped)")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Bitmaps: 7 of 7 expected")) << run.output;
    // What it writes is told before the run: 7 files of 54 + 960 x 240 bytes.
    EXPECT_NE(std::string::npos, run.output.find("Writing 7 bitmaps of 230.5 kB (1.6 MB in all) into " +
                                                 Folder("frames") + ", which has "))
        << run.output;
    // The wall time holds the picture load.
    double wall = -1, load = -1;
    const size_t at = run.output.find("Wall time:");
    ASSERT_NE(std::string::npos, at) << run.output;
    ASSERT_EQ(
        2, std::sscanf(run.output.c_str() + at, "Wall time: %lf s, of which loading the picture %lf s", &wall, &load))
        << run.output;
    EXPECT_GE(wall, load);
    for (int i = 0; i < 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%04d.bmp", i);
        BitmapPicture picture;
        std::string error;
        bool read = ReadBitmapFile(Folder("frames") + name, &picture, &error);
        if (i == 7) {
            EXPECT_FALSE(read) << "one bitmap too many";
            continue;
        }
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(320, picture.width);
        EXPECT_EQ(240, picture.height);
        EXPECT_EQ(24, picture.bitCount);
        // The logo sits at (8, 8); its pixel (10, 24) is opaque orange.
        const uint8_t* bgr = picture.At(18, 32);
        EXPECT_EQ(0, bgr[0]) << name;
        EXPECT_EQ(140, bgr[1]) << name;
        EXPECT_EQ(255, bgr[2]) << name;
    }
}

TEST_F(VgDemo, DamagedPictureIsNamed)
{
    if (!RegisterFilters())
        GTEST_SKIP() << "not every filter of the demo is built";
    std::string bad = Folder("bad.png");
    std::ofstream(bad) << "not a picture";
    Outcome run = RunDemo("--frames 2 --picture " + bad + " --out " + Folder("frames"));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("the picture " + bad + " cannot be read")) << run.output;
}

// A picture of a format the source does not read is named with what was
// found, a damaged one as damaged.
TEST_F(VgDemo, UnreadablePictureSaysWhy)
{
    if (!RegisterFilters())
        GTEST_SKIP() << "not every filter of the demo is built";
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"photo.webp", std::string("RIFF\x04\0\0\0WEBPVP8 ", 16), "(unsupported picture format: WebP)"},
        {"cut.bmp", std::string("BM\0\0", 4), "(damaged BMP picture: the headers are cut short)"},
    };
    for (const auto& c : cases) {
        const std::string path = Folder(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        Outcome run = RunDemo("--frames 2 --picture " + path + " --out " + Folder("frames"));
        EXPECT_EQ(1, run.exitCode) << c.name;
        EXPECT_NE(std::string::npos, run.output.find("the picture " + path + " cannot be read " + c.why)) << run.output;
    }
}

// A picture name that is a FIFO is refused with what it is, before anything
// opens it (which would wait for a writer for ever).
TEST_F(VgDemo, APictureThatIsNotARegularFileIsNamed)
{
    const std::string fifo = Folder("fifo.png");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    Outcome run = RunDemo("--frames 2 --picture " + fifo + " --out " + Folder("frames"));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("the picture " + fifo + " is a FIFO, not a regular file"))
        << run.output;
}

// Input the program refuses before any frame: a clear message, a non-zero
// exit. The registry is left empty, so the filters are not registered.
TEST_F(VgDemo, BadInputGetsAClearMessage)
{
    std::ofstream(Folder("file")) << "a file, not a folder";
    const std::string out = " --out " + Folder("frames");
    struct Case {
        std::string args;
        int exitCode;
        std::string message;
    } cases[] = {
        {"--rate 0", 2, "--rate must be above 0 frames per second"},
        {"--rate 1e-300" + out, 2, "--rate must be at least 0.1 frames per second (one frame every 10 s), not 1e-300"},
        {"--rate 0.09" + out, 2, "--rate must be at least 0.1 frames per second"},
        {"--rate -5", 2, "--rate must be above 0 frames per second"},
        {"--frames 0", 2, "--frames takes a whole number from 1"},
        {"--bogus", 2, "unknown option '--bogus'"},
        {"--picture /nonexistent/meadow.png" + out, 1, "the picture /nonexistent/meadow.png does not exist"},
        {"--picture bars --out " + Folder("file") + "/frames", 1, "cannot make the output folder"},
        {"--picture bars --out " + Folder("file") + "/frames", 1, Folder("file") + " is a file"},
        {"--picture bars --out " + Folder("file"), 1,
         "cannot use " + Folder("file") + " as the output folder: it is a file"},
        {"--picture bars" + out, 1, "is not registered: register libPicfount.so with `regsvr`"},
    };
    for (const Case& c : cases) {
        Outcome run = RunDemo(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << c.args << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << c.args << "\n" << run.output;
    }
}

// A run whose bitmaps do not fit the output folder is refused before
// anything is written or removed: a million frames at 120 per second are
// about 1.1 TB of bitmaps.
TEST_F(VgDemo, RunThatDoesNotFitTheFolderIsRefused)
{
    const std::string frames = Folder("frames");
    ASSERT_EQ(0, mkdir(frames.c_str(), 0777));
    std::ofstream(frames + "/frame-0000.bmp") << "an earlier run's frame";
    struct statvfs fs;
    ASSERT_EQ(0, statvfs(frames.c_str(), &fs));
    if (static_cast<double>(fs.f_bavail) * fs.f_frsize > 1.2e12)
        GTEST_SKIP() << "the temporary folder has room for 1.1 TB";
    Outcome run = RunDemo("--picture bars --frames 1000000 --rate 120 --out " + frames);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("4800015 bitmaps of 230.5 kB each need 1.1 TB, more than the "))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" free in the output folder " + frames)) << run.output;
    EXPECT_TRUE(std::ifstream(frames + "/frame-0000.bmp").good());
}

// On a terminal the picture's load shows while it lasts, with the file's
// size and the seconds so far.
TEST_F(VgDemo, PictureLoadShowsOnATerminal)
{
    if (!RegisterFilters())
        GTEST_SKIP() << "not every filter of the demo is built";
    const std::string picture = std::string(VG_DEMO_DATA) + "/meadow.png";
    Outcome run = RunDemoOnTerminal("--frames 1 --picture " + picture + " --out " + Folder("frames"));
    if (run.exitCode == -1 && run.output.empty())
        GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\rloading the picture " + picture + " (")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kB): ")) << run.output;
}

TEST_F(VgDemo, HelpAndListAnswer)
{
    Outcome help = RunDemo("--help");
    EXPECT_EQ(0, help.exitCode);
    for (const char* option : {"--picture", "--frames", "--rate", "--out", "--list"})
        EXPECT_NE(std::string::npos, help.output.find(option)) << option;
    ASSERT_EQ(0, RunRegsvrTool(VG_REGSVR_TOOL, Deliverable("libHaltgate.so").c_str(), false));
    Outcome list = RunDemo("--list");
    EXPECT_EQ(0, list.exitCode) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("Vantrell Pause filter")) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("{5492A494-139D-497F-AE58-D467C2B1BFE8}")) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("merit    0x200000")) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("pin      output \"Out\"")) << list.output;
}

}  // namespace
