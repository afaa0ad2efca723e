// Processor classification, variant selection and the CPUID helpers.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fake_cpu.h"
#include "pix/pix_core.h"

using namespace vgtest;
using namespace vgtest::cpubit;

namespace {

// One described processor. Family, model and the extended fields fill leaf-1 EAX, and ecx and edx
// are the leaf-1 flags. logical fills EBX from bit 16, cores fills leaf 4, longMode fills the
// extended leaves, and code is what PixGetCpuCode must return.
struct CodeCase {
    const char* what;
    bool intel;
    int family, model, extModel, extFamily;
    uint32_t ecx, edx;
    int cores;
    int logical;
    bool longMode;
    int code;
};

// Names read family/display model, with display model = extModel × 16 + model, so 6, 7, 1 is 6/23.
// Entries not matched by family and model fall to the feature ladder of codes 64 to 70, with 96
// for 64-bit only. Family 15 with extFamily 1 is not classed as family 15.
const CodeCase kCodeCases[] = {
    {"other vendor, SSE4.2", false, 6, 10, 1, 0, kSse3 | kSsse3 | kSse41 | kSse42, kSse | kSse2, 4, 1, true, 69},
    {"other vendor, AVX", false, 6, 10, 1, 0, kSse42 | kAvx, kSse | kSse2, 4, 1, true, 70},
    {"other vendor, Pentium-like family 5", false, 5, 2, 0, 0, 0, 0, 1, 1, false, 0},
    {"P5 model 1", true, 5, 1, 0, 0, 0, 0, 1, 1, false, 1},
    {"P5 model 2", true, 5, 2, 0, 0, 0, 0, 1, 1, false, 1},
    {"P5 model 4", true, 5, 4, 0, 0, 0, kMmx, 1, 1, false, 2},
    {"P5 model 3 falls to the ladder", true, 5, 3, 0, 0, 0, 0, 1, 1, false, 0},
    {"6/1", true, 6, 1, 0, 0, 0, 0, 1, 1, false, 3},
    {"6/3", true, 6, 3, 0, 0, 0, 0, 1, 1, false, 4},
    {"6/5", true, 6, 5, 0, 0, 0, 0, 1, 1, false, 4},
    {"6/6", true, 6, 6, 0, 0, 0, 0, 1, 1, false, 4},
    {"6/7", true, 6, 7, 0, 0, 0, kSse, 1, 1, false, 5},
    {"6/8", true, 6, 8, 0, 0, 0, kSse, 1, 1, false, 5},
    {"6/10", true, 6, 10, 0, 0, 0, kSse, 1, 1, false, 5},
    {"6/11", true, 6, 11, 0, 0, 0, kSse, 1, 1, false, 5},
    {"6/9", true, 6, 9, 0, 0, 0, kSse | kSse2, 1, 1, false, 9},
    {"6/13", true, 6, 13, 0, 0, 0, kSse | kSse2, 1, 1, false, 9},
    {"6/14 one core", true, 6, 14, 0, 0, kSse3, kSse | kSse2, 1, 1, false, 10},
    {"6/14 two cores", true, 6, 14, 0, 0, kSse3, kSse | kSse2, 2, 2, false, 11},
    {"6/15 SSSE3 two cores", true, 6, 15, 0, 0, kSse3 | kSsse3, kSse | kSse2, 2, 2, true, 33},
    {"6/15 SSSE3 four cores", true, 6, 15, 0, 0, kSse3 | kSsse3, kSse | kSse2, 4, 4, true, 34},
    {"6/15 without SSSE3", true, 6, 15, 0, 0, kSse3, kSse | kSse2, 2, 2, true, 66},
    {"6/23 SSE4.1", true, 6, 7, 1, 0, kSse3 | kSsse3 | kSse41, kSse | kSse2, 4, 4, true, 35},
    {"6/23 without SSE4.1", true, 6, 7, 1, 0, kSse3 | kSsse3, kSse | kSse2, 4, 4, true, 67},
    {"6/26 AVX", true, 6, 10, 1, 0, kSse42 | kAvx, kSse | kSse2, 4, 8, true, 70},
    {"6/26 SSE4.2", true, 6, 10, 1, 0, kSse41 | kSse42, kSse | kSse2, 4, 8, true, 37},
    {"6/26 neither", true, 6, 10, 1, 0, kSse41, kSse | kSse2, 4, 8, true, 68},
    {"6/28 SSSE3 and MOVBE", true, 6, 12, 1, 0, kSse3 | kSsse3 | kMovbe, kSse | kSse2, 1, 2, false, 36},
    {"6/28 SSSE3 only", true, 6, 12, 1, 0, kSse3 | kSsse3, kSse | kSse2, 1, 2, false, 67},
    {"6/10 (model field) is not 6/26", true, 6, 10, 0, 0, kSse42 | kAvx, kSse | kSse2, 1, 1, false, 5},
    {"unlisted family-6 model uses the ladder", true, 6, 5, 5, 0, kSse42 | kAvx, kSse | kSse2, 8, 16, true, 70},
    {"15 SSE3 64-bit", true, 15, 4, 0, 0, kSse3, kSse | kSse2, 1, 1, true, 32},
    {"15 SSE3 32-bit", true, 15, 3, 0, 0, kSse3, kSse | kSse2, 1, 1, false, 8},
    {"15 multi-thread", true, 15, 2, 0, 0, 0, kSse | kSse2 | kHtt, 1, 2, false, 7},
    {"15 HTT bit with one logical processor", true, 15, 2, 0, 0, 0, kSse | kSse2 | kHtt, 1, 1, false, 6},
    {"15 neither", true, 15, 1, 0, 0, 0, kSse | kSse2, 1, 1, false, 6},
    {"15 with extended family is not 15", true, 15, 1, 0, 1, kSse3, kSse | kSse2, 1, 1, true, 66},
    {"ladder SSE2", false, 15, 0, 0, 0, 0, kSse | kSse2, 1, 1, false, 65},
    {"ladder SSE", false, 6, 8, 0, 0, 0, kSse, 1, 1, false, 64},
    {"ladder SSSE3", false, 6, 8, 0, 0, kSse3 | kSsse3, kSse | kSse2, 1, 1, false, 67},
    {"ladder SSE4.1", false, 6, 8, 0, 0, kSse41, kSse | kSse2, 1, 1, false, 68},
    {"ladder 64-bit only", false, 6, 8, 0, 0, 0, 0, 1, 1, true, 96},
    {"ladder nothing", false, 6, 8, 0, 0, 0, 0, 1, 1, false, 0},
    // The AVX flag alone counts for the classification, not the OS support.
    {"AVX flag without OSXSAVE", false, 6, 8, 0, 0, kAvx, kSse | kSse2, 1, 1, true, 70},
};

// The highest leaf is 0xd, so leaf 4's core count is reachable in every case.
FakeCpu describe(const CodeCase& c)
{
    FakeCpu cpu;
    cpu.vendor(c.intel, 0xd);
    cpu.leaf1(c.family, c.model, c.extModel, c.extFamily, c.ecx, c.edx, c.logical);
    cpu.longMode(c.longMode);
    cpu.cores(c.cores);
    return cpu;
}

int variantOf(int code)
{
    // The previous index is restored after the chosen one is read. This keeps cases from leaving a
    // variant behind for later tests that expect the generic index.
    const int before = PixDispatchIndex.load();
    // A rejected code leaves the index as it was and gives -1.
    if (PixSetCpuVariant(code) != PixStsOk)
        return -1;
    const int v = PixDispatchIndex.load();
    PixDispatchIndex.store(before);
    return v;
}

}  // namespace

TEST(PixGetCpuCode, ClassifiesDescribedProcessors)
{
    for (const CodeCase& c : kCodeCases) {
        FakeCpu cpu = describe(c);
        ScopedFakeCpu scope(cpu);
        EXPECT_EQ(PixGetCpuCode(), c.code) << c.what;
        // Every code the classification gives is accepted.
        EXPECT_GE(variantOf(c.code), 0) << c.what;
    }
}

TEST(PixGetCpuCode, NoCpuidGivesZeroAndGeneric)
{
    FakeCpu cpu;
    cpu.hasCpuid = false;
    ScopedFakeCpu scope(cpu);
    // Without CPUID, classification stops at code 0, which selects the generic variant.
    EXPECT_EQ(PixGetCpuCode(), 0);
    EXPECT_EQ(variantOf(0), 0);
}

TEST(PixGetCpuCode, SpecimenVariants)
{
    struct {
        int code, variant;
    } const rows[] = {{69, 4}, {70, 5}, {10, 2}, {11, 2}, {66, 2}, {8, 2}, {32, 2}, {6, 1}, {7, 1}, {37, 4}};
    for (auto r : rows)
        EXPECT_EQ(variantOf(r.code), r.variant) << r.code;
}

TEST(PixGetCpuCode, RunningProcessorSelectsASimdVariant)
{
    // No FakeCpu is installed, so these calls read the running processor. With SSE2 present, the
    // chosen variant must be 1 or above.
    EXPECT_EQ(PixHasCpuid(), 1);
    EXPECT_EQ(PixHasSse2(), 1);
    const int code = PixGetCpuCode();
    EXPECT_GE(variantOf(code), 1) << code;
}

TEST(PixSetCpuVariant, CodeTable)
{
    std::map<int, int> known;
    const std::pair<std::vector<int>, int> table[] = {
        {{-1, 0, 1, 2, 3, 4, 5, 16, 64, 96}, 0},
        {{6, 7, 9, 17, 65}, 1},
        {{8, 10, 11, 32, 66}, 2},
        {{33, 34, 36, 67}, 3},
        {{35, 37, 38, 68, 69, 71}, 4},
        {{70}, 5},
    };
    for (const auto& [codes, v] : table)
        for (int c : codes)
            known[c] = v;
    // Every code from -40 to 200 is tried. A code absent from the table must return
    // PixStsUnknownCpu and leave the marker 3 in place.
    for (int code = -40; code <= 200; ++code) {
        PixDispatchIndex.store(3);  // a marker the unknown codes must leave alone
        const PixStatus st = PixSetCpuVariant(code);
        auto it = known.find(code);
        if (it != known.end()) {
            EXPECT_EQ(st, PixStsOk) << code;
            EXPECT_EQ(PixDispatchIndex.load(), it->second) << code;
        } else {
            EXPECT_EQ(st, PixStsUnknownCpu) << code;
            EXPECT_EQ(PixDispatchIndex.load(), 3) << code;
        }
    }
    // Puts the index back to generic for the tests that follow.
    PixSetCpuVariant(0);
    EXPECT_EQ(PixDispatchIndex.load(), 0);
}

TEST(PixCpuHelpers, FeatureProbes)
{
    FakeCpu cpu;
    cpu.vendor(true, 0xb);
    // The display model is 9 × 16 + 14 = 158. Leaf 1 sets every probed flag, OSXSAVE included,
    // with HTT and 8 logical processors.
    cpu.leaf1(6, 14, 9, 0, kSse3 | kSsse3 | kSse41 | kSse42 | kMovbe | kOsxsave | kAvx,
              kTsc | kMmx | kSse | kSse2 | kHtt, 8);
    cpu.longMode(true);
    cpu.cores(4);
    ScopedFakeCpu scope(cpu);
    EXPECT_EQ(PixHasTsc(), 1);
    EXPECT_EQ(PixHasMmx(), 1);
    EXPECT_EQ(PixHasSse(), 1);
    EXPECT_EQ(PixHasSse2(), 1);
    EXPECT_EQ(PixHasHtt(), 1);
    EXPECT_EQ(PixHasSse3(), 1);
    EXPECT_EQ(PixHasSsse3(), 1);
    EXPECT_EQ(PixHasSse41(), 1);
    EXPECT_EQ(PixHasSse42(), 1);
    EXPECT_EQ(PixHasMovbe(), 1);
    EXPECT_EQ(PixHasAvx(), 1);
    EXPECT_EQ(PixHas64Bit(), 1);
    EXPECT_EQ(PixGetCoreCount(), 4);
    // The highest basic leaf comes from leaf-0 EAX, which vendor() set to 0xb.
    EXPECT_EQ(PixGetMaxCpuidLeaf(), 0xb);
    EXPECT_EQ(PixIsGenuineIntel(), 1);

    PixCpuInfo info{};
    // The info is filled from the same leaves. multiThread is 1 with HTT and 8 logical processors,
    // and coreCount is leaf-4 EAX bits 26 up, plus one.
    PixReadCpuInfo(&info);
    EXPECT_EQ(info.family, 6);
    EXPECT_EQ(info.model, 14);
    EXPECT_EQ(info.extModel, 9);
    EXPECT_EQ(info.extFamily, 0);
    EXPECT_EQ(info.multiThread, 1);
    EXPECT_EQ(info.coreCount, 4);
    EXPECT_EQ(info.is64Bit, 1);
    EXPECT_EQ(info.avx, 1);
    EXPECT_EQ(info.movbe, 1);

    // AVX needs the OS to save the YMM state (XCR0 bits 1 and 2).
    cpu.xcr0 = 3;
    // XCR0 = 3 lacks bit 2, so AVX is off even though its flag and OSXSAVE are set.
    EXPECT_EQ(PixHasAvx(), 0);
    cpu.xcr0 = 7;
    cpu.leaf1(6, 14, 9, 0, kAvx, kSse, 1);  // no OSXSAVE: XGETBV is not run
    // The redone leaf 1 drops OSXSAVE and HTT, so AVX is off whatever XCR0 holds, and HTT reads 0.
    EXPECT_EQ(PixHasAvx(), 0);
    EXPECT_EQ(PixHasHtt(), 0);
}

TEST(PixCpuHelpers, MissingLeaves)
{
    FakeCpu cpu;
    cpu.vendor(false, 3);
    cpu.leaf1(6, 1, 0, 0, 0, kHtt, 1);
    // The extended leaf 0x80000000 names itself as highest, so 0x80000001 lies beyond the
    // announced range.
    cpu.set(0x80000000u, 0, 0x80000000u, 0, 0, 0);
    cpu.set(0x80000001u, 0, 0, 0, 0, 1u << 29);  // present but not announced
    cpu.cores(8);                                // leaf 4 beyond the highest leaf
    ScopedFakeCpu scope(cpu);
    // This gives 0 despite bit 29. The core count is 1 because leaf 4 lies past the highest basic
    // leaf 3.
    EXPECT_EQ(PixHas64Bit(), 0);
    EXPECT_EQ(PixGetCoreCount(), 1);
    EXPECT_EQ(PixIsGenuineIntel(), 0);
    // HTT is flagged, but EBX reports one logical processor, and the probe gives 0.
    EXPECT_EQ(PixHasHtt(), 0);
}

TEST(PixCpuHelpers, CpuidPassesLeafAndSubleaf)
{
    FakeCpu cpu;
    cpu.set(4, 3, 1, 2, 3, 4);
    ScopedFakeCpu scope(cpu);
    int r[4];
    // The subleaf is passed through: leaf 4 subleaf 3 reads 1, 2, 3, 4 in EAX, EBX, ECX, EDX
    // order, while the unset subleaf 2 reads zeros.
    PixCpuid(r, 4, 3);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r[3], 4);
    PixCpuid(r, 4, 2);
    EXPECT_EQ(r[0], 0);
}

TEST(PixCpuHelpers, TimeStampCounterAdvances)
{
    const uint64_t a = PixReadTsc();
    uint64_t b = a;
    // The counter is read up to a million times until it moves, so a slow tick still passes.
    for (int i = 0; i < 1000000 && b == a; ++i)
        b = PixReadTsc();
    EXPECT_NE(a, b);
}
