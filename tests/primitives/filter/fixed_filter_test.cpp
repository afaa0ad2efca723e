// PixFilterBox8uC1 and PixFilterGaussian8uC1 on every variant against the
// reference model.
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix/pix_filter.h"
#include "pix_ref_filter.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Mask;
using vgtest::ref::Sample;

// One entry per operation under test: the public function, the mask code it is called with, and
// the reference model's mask that must give the same result.
struct Op {
    const char* name;
    PixFilterBox8uC1Fn* fn;
    int mask;
    Mask ref;
};
// Box and Gaussian share one function type, so each loop below calls either of them through op.fn.
const Op kOps[] = {
    {"box3", PixFilterBox8uC1, PixMask3x3, Mask::Box3},
    {"box5", PixFilterBox8uC1, PixMask5x5, Mask::Box5},
    {"gauss3", PixFilterGaussian8uC1, PixMask3x3, Mask::Gauss3},
    {"gauss5", PixFilterGaussian8uC1, PixMask5x5, Mask::Gauss5},
};

class FixedFilter : public vgtest::VariantTest {
protected:
    // One call with the mask's border (plus `extra` pixels on each side, the
    // ROI then lying inside a larger image) and canaries after every row.
    void Check(const Op& op, int w, int h, int side, std::mt19937& rng, int extra = 0, int value = -1)
    {
        // Border radius is 1 for the 3x3 mask and 2 otherwise; the source gets that many readable
        // pixels on every side (plus `extra`), so the filter may read around the ROI.
        const int r = op.mask == PixMask3x3 ? 1 : 2;
        Source src(w, h, 1, r + extra, r + extra, r + extra, r + extra, side);
        // The default of -1 asks for random content; 0 to 255 fills every pixel with that value,
        // which is how the extremes test feeds uniform images.
        if (value < 0)
            src.FillRandom(rng);
        else
            src.Fill(static_cast<uint8_t>(value));
        Dest dst(w, h, 5, side + 1, rng);
        // The reference result is packed with step w, which is why the comparison passes w as its
        // step.
        std::vector<uint8_t> want(static_cast<size_t>(w) * h);
        vgtest::ref::FixedFilter(op.ref, Sample::U8, Sample::U8, src.Origin(), src.Step(), want.data(), w, w, h, 1,
                                 false);
        ASSERT_EQ(op.fn(src.Origin(), src.Step(), dst.Data(), dst.Step(), {w, h}, op.mask), PixStsOk);
        // The whole destination buffer, canaries included, is compared with its earlier content
        // overlaid by the expected rows, so a stray write fails just like a wrong value.
        ASSERT_EQ(dst.Now(), dst.With(want.data(), w)) << op.name << " w " << w << " h " << h << " side " << side;
    }
};

TEST_P(FixedFilter, EverySizeAgainstReference)
{
    // The seed depends on the variant, so each variant gets its own reproducible data.
    std::mt19937 rng(100 + variant());
    // 4 operations × 40 widths × 5 heights gives 800 calls; where w + h is a multiple of 3 (e.g. w
    // 1, h 2) the ROI lies 3 pixels inside a larger image.
    for (const Op& op : kOps)
        for (int w = 1; w <= 40; ++w)
            for (int h = 1; h <= 5; ++h)
                Check(op, w, h, w + h, rng, (w + h) % 3 == 0 ? 3 : 0);
}

TEST_P(FixedFilter, FullHdRowsAndExtremes)
{
    std::mt19937 rng(200 + variant());
    for (const Op& op : kOps) {
        // Width 1920 and then 1921 put long runs and a one-pixel leftover through the same
        // operation.
        Check(op, 1920, 3, 0, rng);
        Check(op, 1921, 2, 1, rng);
        // Uniform images at the ends of the 8-bit range, where rounding or overflow would show; v
        // doubles as the side argument.
        for (int v : {0, 1, 128, 254, 255})
            Check(op, 37, 3, v, rng, 0, v);
    }
}

TEST_P(FixedFilter, ChecksInOrderWriteNothing)
{
    // The 2048-byte offset gives S and D room on both sides inside the vectors; the 0x5A fill
    // shows any write.
    std::vector<uint8_t> src(8192, 7), dst(8192, 0x5A);
    const uint8_t* S = src.data() + 2048;
    uint8_t* D = dst.data() + 2048;
    struct Case {
        const uint8_t* s;
        int srcStep;
        uint8_t* d;
        int dstStep;
        PixSize size;
        int mask;
        PixStatus want;
    };
    // Each row adds a second fault (often a mask that is rejected later) to pin the order of
    // checks: pointers, then size, then step, then mask; e.g. a null source with width 0 gives
    // NullPtr, not BadSize.
    const Case cases[] = {
        {nullptr, 16, D, 16, {0, 1}, 34, PixStsNullPtr}, {S, 16, nullptr, 16, {4, 4}, 33, PixStsNullPtr},
        {S, 16, D, 16, {0, 4}, 34, PixStsBadSize},       {S, 16, D, 16, {4, -1}, 33, PixStsBadSize},
        {S, 0, D, 16, {4, 4}, 34, PixStsBadStep},        {S, 16, D, -16, {4, 4}, 55, PixStsBadStep},
        {S, 16, D, 16, {4, 4}, 34, PixStsBadMask},       {S, 16, D, 16, {4, 4}, 0, PixStsBadMask},
        {S, 16, D, 16, {4, 4}, 35, PixStsBadMask},
    };
    for (const Op& op : kOps)
        for (const Case& c : cases) {
            EXPECT_EQ(op.fn(c.s, c.srcStep, c.d, c.dstStep, c.size, c.mask), c.want) << op.name << " mask " << c.mask;
            // Checked after every case: the whole destination vector must still be 0x5A, not only
            // the bytes at D.
            EXPECT_EQ(dst, std::vector<uint8_t>(8192, 0x5A));
        }
    // Steps are compared only with 0: srcStep 1 with width 100 passes.
    for (const Op& op : kOps)
        EXPECT_EQ(op.fn(S, 1, D, 100, {100, 2}, op.mask), PixStsOk) << op.name;
}

// Without work memory the box (every variant) and the Gaussian of variants
// 3 to 0 report it and write nothing; variants 5 and 4 need none.
TEST_P(FixedFilter, NoWorkMemory)
{
    std::mt19937 rng(300 + variant());
    for (const Op& op : kOps) {
        // Box needs memory on every variant, Gaussian only on variants 3 and lower.
        const bool needsMemory = op.fn == PixFilterBox8uC1 || variant() <= 3;
        Source src(20, 4, 1, 2, 2, 2, 2, 0);
        src.FillRandom(rng);
        Dest dst(20, 4, 3, 1, rng);
        std::vector<uint8_t> want(20 * 4);
        vgtest::ref::FixedFilter(op.ref, Sample::U8, Sample::U8, src.Origin(), src.Step(), want.data(), 20, 20, 4, 1,
                                 false);
        // Created after the buffers and reference are built, so only the filter call runs while it
        // exists.
        filtertest::FailingAllocator failing;
        EXPECT_EQ(op.fn(src.Origin(), src.Step(), dst.Data(), dst.Step(), {20, 4}, op.mask),
                  needsMemory ? PixStsNoMemory : PixStsOk)
            << op.name;
        // On NoMemory the destination must equal its earlier content exactly; otherwise it must
        // hold the reference result.
        EXPECT_EQ(dst.Now(), needsMemory ? dst.Before() : dst.With(want.data(), 20)) << op.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, FixedFilter, vgtest::AllVariants(), vgtest::VariantName);

// GaussDirect8uC1 of variants 5 and 4: head, blocks and tail at every
// destination alignment.
class GaussDirect : public ::testing::TestWithParam<int> {};

TEST_P(GaussDirect, WidthsAndDestinationOffsets)
{
    std::mt19937 rng(400 + GetParam());
    // The kernel is taken straight from the variant's table, bypassing the public entry's checks.
    auto* direct = FilterKernels(GetParam()).GaussDirect8uC1;
    ASSERT_NE(direct, nullptr);
    for (int maskSize : {3, 5}) {
        const int r = maskSize == 3 ? 1 : 2;
        for (int w = 1; w <= 33; ++w)
            for (int off = 0; off < 16; ++off) {
                Source src(w, 2, 1, r, r, r, r, w + off);
                src.FillRandom(rng);
                // 160 bytes hold an alignment shift and an offset of up to 15 each plus two rows
                // at step 48 (at most 15 + 15 + 48 + 33 = 111 bytes); the 0x33 fill shows stray
                // writes.
                std::vector<uint8_t> dst(64 + 2 * 48, 0x33), want(2 * w);
                // Rounds up to the next 16-byte boundary inside dst, then adds off, so offsets 0
                // to 15 cover every destination alignment; e.g. an address ending in 8 shifts by
                // 8.
                uint8_t* d = dst.data() + (16 - reinterpret_cast<uintptr_t>(dst.data()) % 16) % 16 + off;
                std::vector<uint8_t> expect = dst;
                vgtest::ref::FixedFilter(maskSize == 3 ? Mask::Gauss3 : Mask::Gauss5, Sample::U8, Sample::U8,
                                         src.Origin(), src.Step(), want.data(), w, w, 2, 1, false);
                // Each expected row is placed at d's offset, 48 bytes apart, matching the step
                // given to direct.
                for (int y = 0; y < 2; ++y)
                    std::copy(want.begin() + y * w, want.begin() + (y + 1) * w,
                              expect.begin() + (d - dst.data()) + y * 48);
                // The mask is passed as 3 or 5, not as a mask code; only the buffer is checked
                // afterwards, not any result.
                direct(src.Origin(), src.Step(), d, 48, w, 2, maskSize);
                ASSERT_EQ(dst, expect) << "mask " << maskSize << " w " << w << " offset " << off;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants5And4, GaussDirect, ::testing::Values(4, 5), vgtest::VariantName);

}  // namespace

namespace {

// The generic 3x3 drivers with pixel stride 3 filter each of three
// interleaved channels alone; their row and column passes write exactly
// `count` elements.
TEST(GenericFixedFilter, PixelStride3FiltersChannelsApart)
{
    std::mt19937 rng(1500);
    for (auto* driver : {Box3x3Driver_v0, Gauss3x3Driver_v0})
        for (int w : {1, 2, 5, 17}) {
            Source src(w, 3, 3, 1, 1, 1, 1, w);
            src.FillRandom(rng);
            Dest dst(3 * w, 3, 4, w + 1, rng);
            // The final 3 is the pixel stride: w pixels whose values lie 3 bytes apart in both
            // source and destination.
            ASSERT_EQ(driver(src.Origin(), src.Step(), dst.Data(), dst.Step(), w, 3, 3), PixStsOk);
            // The reference starts from the destination's earlier content, so the gaps between
            // filtered bytes and the canaries must stay unchanged.
            std::vector<uint8_t> want = dst.Before();
            vgtest::ref::FixedFilter(driver == Box3x3Driver_v0 ? Mask::Box3 : Mask::Gauss3, Sample::U8, Sample::U8,
                                     src.Origin(), src.Step(), want.data(), dst.Step(), w, 3, 3, false);
            ASSERT_EQ(dst.Now(), want) << "w " << w;
        }
    // A first channel of 255 and two of 0 stay so.
    for (auto* driver : {Box3x3Driver_v0, Gauss3x3Driver_v0}) {
        std::vector<uint8_t> src(5 * 15), dst(9, 0xAA);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = i % 3 == 0 ? 255 : 0;
        // Starting at row 1, pixel 1 (offset 15 + 3) keeps the 3x3 window of a one-row,
        // three-pixel result inside the 5 × 5-pixel source.
        ASSERT_EQ(driver(src.data() + 15 + 3, 15, dst.data(), 9, 3, 1, 3), PixStsOk);
        // Any mixing of channels would pull 255 down or lift 0, so exact values prove the channels
        // stay apart.
        EXPECT_EQ(dst, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 0}));
    }
}

TEST(GenericFixedFilter, PassesWriteExactlyCount)
{
    const uint8_t src[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (int count = 0; count <= 5; ++count) {
        // -7 marks entries past count, which must stay untouched.
        std::vector<int32_t> box(8, -7), gauss(8, -7);
        // With stride 1 each sum reads src[i] to src[i + 2]; at count 5 that reaches src[6],
        // inside the eight inputs.
        FixedFilterBox3RowSum8u_v0(src, box.data(), count, 1);
        FixedFilterGauss3RowSum8u_v0(src, gauss.data(), count, 1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(box[i], i < count ? src[i] + src[i + 1] + src[i + 2] : -7);
            EXPECT_EQ(gauss[i], i < count ? src[i] + 2 * src[i + 1] + src[i + 2] : -7);
        }
        // The second and third column rows are zero, so each mean depends on a or g alone.
        const int32_t a[6] = {4, 5, 13, 14, 2295, 0}, z[6] = {}, g[6] = {8, 24, 40, 9, 4080, 7};
        uint8_t mean[8], gmean[8];
        std::memset(mean, 0xAA, 8);
        std::memset(gmean, 0xAA, 8);
        FixedFilterBox3ColumnMean8u_v0(a, z, z, mean, count);
        FixedFilterGauss3ColumnMean8u_v0(g, z, z, gmean, count);
        // Box divides by 9 to the nearest value (13/9 → 1, 14/9 → 2, 2295/9 = 255); Gaussian
        // divides by 16 with halves going to even (8/16 → 0, 24/16 → 2, 40/16 → 2).
        const uint8_t boxWant[6] = {0, 1, 1, 2, 255, 0}, gaussWant[6] = {0, 2, 2, 1, 255, 0};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(mean[i], i < count ? boxWant[i] : 0xAA) << "count " << count << " i " << i;
            EXPECT_EQ(gmean[i], i < count ? gaussWant[i] : 0xAA) << "count " << count << " i " << i;
        }
    }
}

}  // namespace
