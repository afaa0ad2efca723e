// vg-demo as a user runs it: its exit code, its messages and its bitmaps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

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
        {"--rate -5", 2, "--rate must be above 0 frames per second"},
        {"--frames 0", 2, "--frames takes a whole number from 1"},
        {"--bogus", 2, "unknown option '--bogus'"},
        {"--picture /nonexistent/meadow.png" + out, 1, "the picture /nonexistent/meadow.png does not exist"},
        {"--picture bars --out " + Folder("file") + "/frames", 1, "cannot make the output folder"},
        {"--picture bars" + out, 1, "is not registered: register libPicfount.so with `regsvr`"},
    };
    for (const Case& c : cases) {
        Outcome run = RunDemo(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << c.args << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.message)) << c.args << "\n" << run.output;
    }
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
