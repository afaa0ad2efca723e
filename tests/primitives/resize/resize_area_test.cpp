// Area averaging: every variant, element type and layout against the
// reference model (whole, partial and float-held reciprocals, source widths
// that are not a multiple of the block, one-pixel destinations widened from
// part of a pixel, ROIs on the image's edges, bottom-up sources, images
// against guard pages), the driver's checks, allocation failures, and the
// values that show the mends: no wrap to black, no shared row counted
// twice, the mean of the ROI for a widened destination.
#include "resize_test_util.h"

#include <cmath>
#include <limits>

#include "core/core_variants.h"
#include "resize/kernels/resize_floor.h"

#define PIX_LEVEL_HEADER "resize/kernels/resize_area_kernels.h"
#include "pix_each_level.h"

namespace vgtest {
namespace {

using Layout = ResizeLayout;
constexpr const ResizeLayout (&kLayouts)[6] = kResizeLayouts;
const double kFactors[] = {1.0, 0.5, 0.25, 1.0 / 3.0, 0.4, 2.0 / 3.0, 0.7, static_cast<double>(1.0f / 3.0f)};

class ResizeArea : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    int variant() const { return std::get<0>(GetParam()); }
    ResizeElementType type() const { return std::get<1>(GetParam()); }
    std::mt19937 rng{77};

    ResizeCase Make(const Layout& l, PixSize src, PixRect roi, PixSize dst, double xf, double yf) const
    {
        ResizeCase c;
        c.rq.srcSize = src;
        c.rq.roi = roi;
        c.rq.dstSize = dst;
        c.rq.xFactor = xf;
        c.rq.yFactor = yf;
        c.rq.pixelStep = l.pixelStep;
        c.rq.channels = l.channels;
        c.rq.type = type();
        c.rq.kind = ResizeKindArea;
        c.planar = l.planar;
        return c;
    }
};

// Destination widths 1 to 20 for every factor pair, the source a little
// wider than the blocks need (so its columns are not a multiple of the
// block), then the whole image, a ROI on the right and bottom edges, a
// bottom-up source and guard pages before the images.
TEST_P(ResizeArea, MatchesTheReference)
{
    int n = 0;
    for (const Layout& l : kLayouts)
        for (double xf : kFactors)
            for (double yf : {xf, 0.4, 1.0 / 3.0})
                for (int dw = 1; dw <= 20; ++dw) {
                    const int sw = static_cast<int>(std::ceil(dw / xf)) + dw % 3;
                    const int sh = static_cast<int>(std::ceil((1 + dw % 3) / yf)) + 1;
                    ResizeCase c = Make(l, {sw, sh}, {0, 0, sw, sh}, {dw, 1 + dw % 3}, xf, yf);
                    c.negativeStep = dw % 4 == 1;
                    c.srcSide = dw % 2 ? GuardSide::Before : GuardSide::After;
                    c.dstSide = dw % 3 ? GuardSide::After : GuardSide::Before;
                    c.dstPad = dw % 5 == 0 ? 1 : 0;
                    EXPECT_EQ(PixStsOk, CheckAgainstReference(variant(), c, rng));
                    // A ROI on the bottom-right corner with a destination
                    // larger than the result.
                    ResizeCase e = Make(l, {sw + 3, sh + 2}, {3, 2, sw + 5, sh + 9}, {dw + 2, 5}, xf, yf);
                    CheckAgainstReference(variant(), e, rng);
                    n += 2;
                    if (type() == ResizeType8u && !l.planar && l.pixelStep == l.channels) {
                        c.viaPublicEntry = true;
                        CheckAgainstReference(variant(), c, rng);
                    }
                    if (::testing::Test::HasFailure())
                        return;
                }
    EXPECT_GT(n, 1000);
}

// Longer rows reach the four-lane and eight-pixel runs of the one-channel
// float sums and the 16-column blocks of the column sums.
TEST_P(ResizeArea, LongRowsAndLargeBlocks)
{
    for (const Layout& l : kLayouts)
        for (double f : {0.7, 1.0 / 3.0, 0.09, 0.0625, static_cast<double>(1.0f / 11.0f)})
            for (int sw : {37, 64, 131, 300}) {
                ResizeCase c = Make(l, {sw, 40}, {0, 0, sw, 40}, {sw, 40}, f, f);
                CheckAgainstReference(variant(), c, rng);
                ResizeCase m = Make(l, {sw, 40}, {1, 3, sw, 33}, {sw, 40}, f, 0.5);
                CheckAgainstReference(variant(), m, rng);
                if (::testing::Test::HasFailure())
                    return;
            }
}

// Reciprocals with few bits (1.5, 1.25, 1.75, 2.5 and whole ones, alone or
// with a partial other axis) on rows long enough for many blocks of eight
// destination columns (8u: up to a 1923-pixel row), widths that leave a few
// columns after the blocks, ROIs off the origin and bottom-up sources.
TEST_P(ResizeArea, ShortReciprocalsOnLongRows)
{
    const double kShort[][2] = {{2.0 / 3.0, 2.0 / 3.0}, {0.8, 2.0 / 3.0}, {4.0 / 7.0, 0.8},  {0.4, 2.0 / 3.0},
                                {0.5, 2.0 / 3.0},       {2.0 / 3.0, 0.5}, {2.0 / 3.0, 0.25}, {1.0, 2.0 / 3.0}};
    const std::vector<int> widths = type() == ResizeType8u ? std::vector<int>{96, 131, 1923} : std::vector<int>{131};
    int k = 0;
    for (const Layout& l : kLayouts)
        for (const auto& f : kShort)
            for (int sw : widths) {
                ++k;
                const int sh = 13 + k % 5;
                ResizeCase c = Make(l, {sw, sh}, {0, 0, sw, sh}, {sw, sh}, f[0], f[1]);
                c.negativeStep = k % 3 == 0;
                c.srcSide = k % 2 ? GuardSide::Before : GuardSide::After;
                c.dstSide = k % 2 ? GuardSide::After : GuardSide::Before;
                CheckAgainstReference(variant(), c, rng);
                ResizeCase roi = Make(l, {sw, sh}, {5, 3, sw - 9, sh - 4}, {sw, sh}, f[0], f[1]);
                CheckAgainstReference(variant(), roi, rng);
                if (::testing::Test::HasFailure())
                    return;
            }
}

// A result between half a pixel and a pixel is raised to one pixel: it is
// the mean of the ROI's rows and columns, read within the image, also at
// the image's corner and for three and four channels.
TEST_P(ResizeArea, WidenedOnePixelDestinationIsTheRoiMean)
{
    for (const Layout& l : kLayouts) {
        // 3 x 3 ROI on the bottom-right corner, factors 0.2 (0.6 of a pixel).
        ResizeCase c = Make(l, {7, 5}, {4, 2, 9, 9}, {4, 4}, 0.2, 0.2);
        CheckAgainstReference(variant(), c, rng);
        ResizeCase wide = Make(l, {40, 5}, {0, 2, 40, 9}, {40, 4}, 0.5, 0.2);
        CheckAgainstReference(variant(), wide, rng);
        ResizeCase tall = Make(l, {5, 40}, {3, 0, 9, 40}, {4, 40}, 0.2, 0.25);
        CheckAgainstReference(variant(), tall, rng);
    }
    if (type() != ResizeType8u)
        return;
    ScopedVariant sv(variant());
    for (int ch : {1, 3, 4}) {
        // A 3 x 3 corner of 10s, 20s and 30s by rows: mean 20 in every channel.
        std::vector<uint8_t> src(7 * 5 * ch, 200);
        for (int y = 2; y < 5; ++y)
            for (int x = 4; x < 7; ++x)
                for (int k = 0; k < ch; ++k)
                    src[(y * 7 + x) * ch + k] = static_cast<uint8_t>(10 * (y - 1));
        auto img = Image(7 * ch, 5);
        for (int y = 0; y < 5; ++y)
            std::memcpy(img->data() + y * img->step(), &src[y * 7 * ch], 7 * ch);
        uint8_t out[4] = {0, 0, 0, 0};
        PixResize8uC1Fn* op = ch == 1 ? PixResize8uC1 : (ch == 3 ? PixResize8uC3 : PixResize8uC4);
        ASSERT_EQ(PixStsOk,
                  op(img->data(), {7, 5}, img->step(), {4, 2, 9, 9}, out, 4, {1, 1}, 0.2, 0.2, ResizeKindArea));
        for (int k = 0; k < ch; ++k)
            EXPECT_EQ(20, out[k]) << "channels " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeArea,
                         ::testing::Combine(AllVariants(),
                                            ::testing::Values(ResizeType8u, ResizeType16u, ResizeType32f)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             std::string name = "v";
                             name += std::to_string(std::get<0>(info.param));
                             const int t = std::get<1>(info.param);
                             name += t == ResizeType8u ? "_8u" : (t == ResizeType16u ? "_16u" : "_32f");
                             return name;
                         });

class ResizeAreaValues : public VariantTest {};

// White stays white where the arithmetic overshoots 255: a float-held 1/3
// (a reciprocal just below 3, whose shared rows and columns have almost no
// weight left) and a block of 4105 x 4105 pixels (more than 32 bits of sum).
TEST_P(ResizeAreaValues, WhiteStaysWhite)
{
    const double third = static_cast<double>(1.0f / 3.0f);
    EXPECT_LT(3.0 - 1e-7, 1.0 / third);
    EXPECT_LT(1.0 / third, 3.0);
    for (int ch : {1, 3, 4}) {
        auto src = Image(30 * ch, 30);
        src->fill(255);
        auto dst = Image(10 * ch, 10);
        PixResize8uC1Fn* op = ch == 1 ? PixResize8uC1 : (ch == 3 ? PixResize8uC3 : PixResize8uC4);
        ASSERT_EQ(PixStsOk, op(src->data(), {30, 30}, src->step(), {0, 0, 30, 30}, dst->data(), dst->step(), {10, 10},
                               third, third, ResizeKindArea));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10 * ch; ++x)
                ASSERT_EQ(255, dst->data()[y * dst->step() + x]) << "channels " << ch << " at " << x << "," << y;
    }
    auto big = Image(4105, 4105);
    big->fill(255);
    uint8_t out = 0;
    ASSERT_EQ(PixStsOk, PixResize8uC1(big->data(), {4105, 4105}, big->step(), {0, 0, 4105, 4105}, &out, 1, {1, 1},
                                      1.0 / 4105, 1.0 / 4105, ResizeKindArea));
    EXPECT_EQ(255, out);
}

// A reciprocal a little above a whole number (3.0000002) on a ROI whose
// scaled height lies within 1e-7 below a whole row: the partial row after
// the block would be the row past the ROI, here past the image. It is not
// read, and the pixel is the mean of the rows there are.
TEST_P(ResizeAreaValues, NoRowPastTheRoi)
{
    const double f = 1.0 / 3.0000002;
    for (ResizeElementType t : {ResizeType8u, ResizeType16u, ResizeType32f})
        for (int ch : {1, 3, 4}) {
            ResizeCase c;
            c.rq = {{8, 3}, {0, 0, 8, 3}, {8, 8}, 0.5, f, ch, ch, t, ResizeKindArea};
            c.srcSide = GuardSide::After;
            std::mt19937 rng(3);
            CheckAgainstReference(variant(), c, rng);
            c.negativeStep = true;
            c.srcSide = GuardSide::Before;
            CheckAgainstReference(variant(), c, rng);
        }
    ScopedVariant sv(variant());
    const uint8_t src[3][2] = {{90, 90}, {90, 90}, {90, 90}};
    uint8_t out = 0;
    ASSERT_EQ(PixStsOk, PixResize8uC1(&src[0][0], {2, 3}, 2, {0, 0, 2, 3}, &out, 1, {1, 1}, 0.5, f, ResizeKindArea));
    EXPECT_EQ(90, out);
}

// More rows in a block than 32-bit column sums hold (2^32 / 255 + 1 rows of
// one white row, step 0): the mean is still white, in 8u and packed 4:2:2.
TEST_P(ResizeAreaValues, TallBlocksStayWhite)
{
    const int rows = 16843010;  // 255 * rows passes 2^32
    const uint8_t white[4] = {255, 255, 255, 255};
    ScopedVariant sv(variant());
    uint8_t out[4] = {};
    ASSERT_EQ(PixStsOk,
              PixResize8uC1(white, {2, rows}, 0, {0, 0, 2, rows}, out, 1, {1, 1}, 0.5, 1.0 / rows, ResizeKindArea));
    EXPECT_EQ(255, out[0]);
    ASSERT_EQ(PixStsOk,
              PixResizeYUV422(white, {2, rows}, 0, {0, 0, 2, rows}, out, 4, {2, 1}, 1.0, 1.0 / rows, ResizeKindArea));
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(255, out[b]) << b;
}

// Whole blocks round half up; factors 1 copy.
TEST_P(ResizeAreaValues, BlockMeansRoundHalfUp)
{
    const uint8_t src[8] = {1, 1, 2, 1, 2, 0, 1, 2};  // 2 x 2 blocks summing to 2+4=6 ... see below
    // Row 0: 1 1 | 2 1; row 1: 2 0 | 1 2: blocks sum to 4 and 6.
    uint8_t out[2] = {0, 0};
    ASSERT_EQ(PixStsOk, PixResize8uC1(src, {4, 2}, 4, {0, 0, 4, 2}, out, 2, {2, 1}, 0.5, 0.5, ResizeKindArea));
    EXPECT_EQ(1, out[0]);  // 4 / 4
    EXPECT_EQ(2, out[1]);  // 6 / 4 = 1.5 rounds up
    const uint8_t five[4] = {2, 1, 1, 1};
    ASSERT_EQ(PixStsOk, PixResize8uC1(five, {2, 2}, 2, {0, 0, 2, 2}, out, 2, {2, 2}, 0.5, 0.5, ResizeKindArea));
    EXPECT_EQ(1, out[0]);  // 5 / 4 = 1.25
    uint8_t copy[8] = {};
    ASSERT_EQ(PixStsOk, PixResize8uC1(src, {4, 2}, 4, {0, 0, 4, 2}, copy, 4, {4, 2}, 1.0, 1.0, ResizeKindArea));
    EXPECT_EQ(0, std::memcmp(copy, src, 8));
}

// The driver's checks, in their order, and the public operations' routing;
// nothing is written on any failure.
TEST_P(ResizeAreaValues, ChecksWriteNothing)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        bool nullSrc;
        PixSize src;
        PixRect roi;
        PixSize dst;
        double xf, yf;
        ResizeElementType type;
        PixStatus expect;
    };
    const Row kRows[] = {
        {"null source, size 0", true, {0, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.5, ResizeType8u, PixStsNullPtr},
        {"source width 0, ROI outside", false, {0, 8}, {9, 0, 8, 8}, {8, 8}, 0.5, 0.5, ResizeType8u, PixStsBadSize},
        {"ROI height 0", false, {8, 8}, {0, 0, 8, 0}, {8, 8}, 0.5, 0.5, ResizeType8u, PixStsBadSize},
        {"ROI y at the height, destination 0",
         false,
         {8, 8},
         {0, 8, 8, 8},
         {0, 0},
         0.5,
         0.5,
         ResizeType8u,
         PixStsRoiOutside},
        {"destination width 0, factor 0", false, {8, 8}, {0, 0, 8, 8}, {0, 8}, 0, 0.5, ResizeType8u, PixStsBadSize},
        {"factor 0", false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0, 0.5, ResizeType8u, PixStsBadFactor},
        {"factor negative", false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, -0.5, ResizeType8u, PixStsBadFactor},
        {"factor NaN", false, {8, 8}, {0, 0, 8, 8}, {8, 8}, kNaN, 0.5, ResizeType8u, PixStsBadFactor},
        {"factor infinite", false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, kInf, ResizeType8u, PixStsBadFactor},
        {"16s", false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.5, ResizeType16s, PixStsBadInterpolation},
        {"0.4 of a column", false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.05, 0.5, ResizeType8u, PixStsTooSmall},
    };
    ExpectChecksWriteNothing(kRows, std::size(kRows), 64, 64, [this](const Row& r, uint8_t* src, uint8_t* dst) {
        return ResizeAreaDriverTable[variant()](r.nullSrc ? nullptr : src, r.src, 64, r.roi, dst, 64, r.dst, r.xf, r.yf,
                                                1, 1, r.type, 0);
    });
    // Through the public operation a NaN factor is not "at most 1": the
    // general driver refuses it.
    auto src = Image(8, 8);
    auto dst = Image(8, 8);
    EXPECT_EQ(PixStsBadFactor,
              PixResize8uC1(src->data(), {8, 8}, 8, {0, 0, 8, 8}, dst->data(), 8, {8, 8}, kNaN, 0.5, ResizeKindArea));
    EXPECT_EQ(PixStsBadInterpolation,
              PixResize8uC4(src->data(), {2, 8}, 8, {0, 0, 2, 8}, dst->data(), 8, {2, 8}, 0.5, 1.5, ResizeKindArea));
}

// A failed accumulator allocation ends with -9 and nothing written, in every
// area case and type, and in planar mode in every plane.
TEST_P(ResizeAreaValues, AllocationFailureWritesNothing)
{
    std::mt19937 rng(9);
    for (ResizeElementType t : {ResizeType8u, ResizeType16u, ResizeType32f})
        for (double f : {0.5, 0.4}) {
            auto src = Image(64, 16);
            auto dst = Image(64, 16);
            src->fillRandom(rng);
            dst->fillRandom(rng);
            const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
            FailNthAllocation(1);
            const PixStatus st = ResizeAreaDriverTable[variant()](src->data(), {16, 16}, 64, {0, 0, 16, 16},
                                                                  dst->data(), 64, {8, 8}, f, 0.5, 1, 1, t, 0);
            FailNthAllocation(0);
            EXPECT_EQ(PixStsNoMemory, st);
            EXPECT_EQ(0, std::memcmp(before.data(), dst->data(), before.size()));
        }
    auto p0 = Image(16, 16), p1 = Image(16, 16), p2 = Image(16, 16);
    auto q0 = Image(16, 16), q1 = Image(16, 16), q2 = Image(16, 16);
    const void* srcPlanes[3] = {p0->data(), p1->data(), p2->data()};
    void* dstPlanes[3] = {q0->data(), q1->data(), q2->data()};
    // Planar: each allocation failing in turn gives -9 with no plane written.
    for (double f : {0.5, 0.4})
        for (int n = 1;; ++n) {
            std::vector<std::vector<uint8_t>> before;
            for (auto* q : {q0.get(), q1.get(), q2.get()}) {
                q->fillRandom(rng);
                before.emplace_back(q->data(), q->data() + 256);
            }
            FailNthAllocation(n);
            const PixStatus st = ResizeAreaDriverTable[variant()](srcPlanes, {16, 16}, 16, {0, 0, 16, 16}, dstPlanes,
                                                                  16, {8, 8}, f, 0.5, 1, 3, ResizeType8u, 1);
            FailNthAllocation(0);
            if (st == PixStsOk)
                break;
            EXPECT_EQ(PixStsNoMemory, st);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(0, std::memcmp(before[p].data(), dstPlanes[p], 256)) << "allocation " << n << " plane " << p;
        }
}

// Whole blocks of 32f: the SIMD variants sum the last count mod 16 columns of
// a one-channel row in double and round once, the generic variant adds in
// float throughout. Rows 1, 2^-24, 2^-24 give 1 in float and 1 + 2^-23 in
// double.
TEST_P(ResizeAreaValues, FloatColumnTailInDouble)
{
    const float tiny = std::ldexp(1.0f, -24);
    float src[3][17];
    for (int c = 0; c < 17; ++c) {
        src[0][c] = 1.0f;
        src[1][c] = tiny;
        src[2][c] = tiny;
    }
    float out[17];
    ASSERT_EQ(PixStsOk, ResizeAreaDriverTable[variant()](src, {17, 3}, sizeof src[0], {0, 0, 17, 3}, out, sizeof out,
                                                         {17, 1}, 1.0, 1.0 / 3.0, 1, 1, ResizeType32f, 0));
    const float whole = static_cast<float>(1.0 * (1.0 / 3.0));
    const float tail = static_cast<float>((1.0 + std::ldexp(1.0, -23)) * (1.0 / 3.0));
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(whole, out[c]) << c;
    EXPECT_EQ(variant() == 0 ? whole : tail, out[16]);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeAreaValues, AllVariants(), VariantName);

// The kernels themselves, every level: an area case outside 0 to 3 returns 0
// and does nothing; no source column returns -9 and writes nothing; case 0
// of 2 x 2 blocks writes the means.
TEST(ResizeAreaKernels, CaseAndColumnContract)
{
    using Kernel8 = PixStatus (*)(const uint8_t*, uint8_t*, int, int, int, int, int, int, double, double, double, int);
    const Kernel8 kKernels[] = {pixk_L0::ResizeAreaKernel8uC1, pixk_L1::ResizeAreaKernel8uC1,
                                pixk_L2::ResizeAreaKernel8uC1, pixk_L3::ResizeAreaKernel8uC1,
                                pixk_L4::ResizeAreaKernel8uC1, pixk_L5::ResizeAreaKernel8uC1};
    const uint8_t src[2][4] = {{1, 3, 5, 7}, {3, 5, 7, 9}};
    for (int level = 0; level < 6; ++level) {
        uint8_t out[2] = {77, 77};
        for (int areaCase : {-1, 4, 7}) {
            EXPECT_EQ(PixStsOk, kKernels[level](&src[0][0], out, 4, 2, 4, 2, 1, 2, 2.0, 2.0, 0.25, areaCase));
            EXPECT_EQ(77, out[0]);
        }
        EXPECT_EQ(PixStsNoMemory, kKernels[level](&src[0][0], out, 4, 2, 0, 2, 1, 2, 2.0, 2.0, 0.25, 0));
        EXPECT_EQ(77, out[0]);
        ASSERT_EQ(PixStsOk, kKernels[level](&src[0][0], out, 4, 2, 4, 2, 1, 2, 2.0, 2.0, 0.25, 0));
        EXPECT_EQ(3, out[0]);  // (1 + 3 + 3 + 5) / 4
        EXPECT_EQ(7, out[1]);
    }
}

// The floor without a rounding instruction gives floor for every double.
TEST(ResizeAreaFloor, EqualsFloor)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        double v;
        int expect;
    };
    const Row kRows[] = {
        {3.0, 3},
        {2.9999999999999996, 2},
        {4503599627370497.0, INT_MIN},
        {-2.5, -3},
        {-0.0, 0},
        {0.0, 0},
        {kNaN, INT_MIN},
        {kInf, INT_MIN},
        {-kInf, INT_MIN},
        {2147483647.5, 2147483647},
        {-2147483648.5, INT_MIN},
        {-2147483648.0, INT_MIN},
        {1e-300, 0},
        {-1e-300, -1},
        {123456.75, 123456},
    };
    for (const Row& r : kRows)
        EXPECT_EQ(r.expect, resize_floor::FloorBySum(r.v)) << r.v;
    // Beside the converted floor, over many values.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    for (int i = 0; i < 100000; ++i) {
        const double v = i % 2 ? d(rng) : std::ldexp(d(rng), -20);
        EXPECT_EQ(static_cast<int>(std::floor(v)), resize_floor::FloorBySum(v)) << v;
    }
}

}  // namespace
}  // namespace vgtest
