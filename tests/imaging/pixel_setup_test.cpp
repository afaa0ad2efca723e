// Processor setup: the CPUID ladder and the once flag.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "imaging/pixel_setup.h"
#include "pix/pix_core.h"

namespace {

uint32_t g_ecx = 0, g_edx = 0;
int NoCpuid()
{
    return 0;
}
void Leaf1Only(int regs[4], int leaf, int)
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 1) {
        regs[2] = static_cast<int>(g_ecx);
        regs[3] = static_cast<int>(g_edx);
    }
}
uint64_t NoXcr()
{
    return 0;
}
const PixCpuidSource kLadderCpu = {NoCpuid, Leaf1Only, NoXcr};

struct ScopedSource {
    explicit ScopedSource(const PixCpuidSource* s) { PixSetCpuidSource(s); }
    ~ScopedSource()
    {
        PixSetCpuidSource(nullptr);
        PixSetCpuVariant(0);
    }
};

}  // namespace

TEST(PixelSetup, LadderWhenTheCodeIsZero)
{
    struct {
        uint32_t ecx, edx;
        int level;
    } const cases[] = {
        {1u << 20 | 1u << 19, 1u << 26, 69},
        {1u << 19, 1u << 26, 68},
        {1u << 9 | 1u, 1u << 26, 67},
        {1u, 1u << 26, 66},
        {0, 1u << 26 | 1u << 25, 65},
        {0, 1u << 25, 64},
        {0, 0, 0},
    };
    ScopedSource scope(&kLadderCpu);
    ASSERT_EQ(0, PixGetCpuCode()) << "the stand-in has no CPUID";
    for (auto c : cases) {
        g_ecx = c.ecx;
        g_edx = c.edx;
        EXPECT_EQ(c.level, DetectCpuLevel()) << c.ecx << " " << c.edx;
    }
    g_ecx = 0;
    g_edx = 1u << 26;
    ASSERT_TRUE(SetPixelDispatchOnce(true));
    EXPECT_EQ(1, PixDispatchIndex.load()) << "SSE2 selects variant 1";
}

TEST(PixelSetup, RunningProcessor)
{
    EXPECT_EQ(PixGetCpuCode(), DetectCpuLevel());
    const int level = InitPixelDispatch();
    EXPECT_EQ(PixGetCpuCode(), level);
    const int index = PixDispatchIndex.load();
    EXPECT_GE(index, 1);
    // Once set, an unforced setup does nothing: a variant forced meanwhile stays.
    PixSetCpuVariant(0);
    EXPECT_TRUE(SetPixelDispatchOnce(false));
    EXPECT_EQ(0, PixDispatchIndex.load());
    // A forced one runs again.
    EXPECT_TRUE(SetPixelDispatchOnce(true));
    EXPECT_EQ(index, PixDispatchIndex.load());
    PixSetCpuVariant(0);
}

// Filters constructed on several threads at once all set the same variant.
TEST(PixelSetup, ConcurrentSetups)
{
    const int expected = [] {
        PixSetCpuVariant(DetectCpuLevel());
        const int v = PixDispatchIndex.load();
        PixSetCpuVariant(0);
        return v;
    }();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                (t & 1) ? (void)InitPixelDispatch() : (void)SetPixelDispatchOnce(i & 1);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(expected, PixDispatchIndex.load());
    PixSetCpuVariant(0);
}

namespace {
int HasCpuid()
{
    return 1;
}
// A processor of another vendor with SSE to SSE4.2 and AVX (OSXSAVE set, the
// system saving the SSE and AVX state).
void AvxCpu(int regs[4], int leaf, int)
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0)
        regs[0] = 1;
    if (leaf == 1) {
        regs[2] = static_cast<int>(1u << 28 | 1u << 27 | 1u << 20 | 1u << 19 | 1u << 9 | 1u);
        regs[3] = static_cast<int>(1u << 26 | 1u << 25);
    }
}
uint64_t AvxState()
{
    return 7;
}
const PixCpuidSource kAvxCpu = {HasCpuid, AvxCpu, AvxState};
}  // namespace

// The processor's own code wins over the ladder: 70 (AVX), not 69.
TEST(PixelSetup, AvxProcessorTakesItsCode)
{
    ScopedSource scope(&kAvxCpu);
    ASSERT_EQ(70, PixGetCpuCode());
    EXPECT_EQ(70, DetectCpuLevel());
    EXPECT_EQ(70, InitPixelDispatch());
    EXPECT_EQ(5, PixDispatchIndex.load());
}
