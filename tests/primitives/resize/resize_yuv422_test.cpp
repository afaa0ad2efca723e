// Packed 4:2:2 resize: every variant and kind against the reference model
// (destination widths of one to five pairs and odd widths, whole, partial
// and float-held reciprocals, ROIs on the image's edges, bottom-up sources,
// widened one-pair and one-row destinations, images against guard pages),
// the operation's checks in their order, allocation failures at every
// allocation, and worked values of area averaging.
#include "resize_test_util.h"

#include <cmath>
#include <limits>

#include "core/core_variants.h"

namespace vgtest {
namespace {

struct YuvCase {
    PixSize src;
    PixRect roi;
    PixSize dst;
    double xf, yf;
    ResizeKind kind;
    bool negativeStep = false;
    GuardSide srcSide = GuardSide::After;
    GuardSide dstSide = GuardSide::After;
};

std::string Describe(const YuvCase& c)
{
    return "src " + std::to_string(c.src.width) + "x" + std::to_string(c.src.height) + " roi {" +
           std::to_string(c.roi.x) + "," + std::to_string(c.roi.y) + "," + std::to_string(c.roi.width) + "," +
           std::to_string(c.roi.height) + "} dst " + std::to_string(c.dst.width) + "x" + std::to_string(c.dst.height) +
           " f " + std::to_string(c.xf) + "," + std::to_string(c.yf) + " kind " + std::to_string(c.kind) +
           (c.negativeStep ? " step<0" : "");
}

RefResizeRequest RequestOf(const YuvCase& c, int variant)
{
    RefResizeRequest rq{};
    rq.srcSize = c.src;
    rq.roi = c.roi;
    rq.dstSize = c.dst;
    rq.xFactor = c.xf;
    rq.yFactor = c.yf;
    rq.kind = c.kind;
    rq.floatMath = variant != PixCpuGeneric;
    return rq;
}

// Runs the case through the public operation under `variant` and through
// the reference; the same status and the same destination bytes, those
// outside the written block included.
PixStatus Check(int variant, const YuvCase& c, std::mt19937& rng)
{
    Placement srcAt, dstAt;
    srcAt.side = c.srcSide;
    srcAt.flip = c.negativeStep;
    dstAt.side = c.dstSide;
    auto src = Image(2 * c.src.width, c.src.height, srcAt);
    auto dst = Image(2 * std::max(c.dst.width, 1), std::max(c.dst.height, 1), dstAt);
    src->fillRandom(rng);
    dst->fillRandom(rng);
    std::vector<uint8_t> expect(dst->data(), dst->data() + dst->plane(0).bytes());
    const RefResizePlan plan =
        RefResizeYUV422(RequestOf(c, variant), src->data(), src->step(), expect.data(), dst->step());
    ScopedVariant sv(variant);
    const PixStatus st =
        PixResizeYUV422(src->data(), c.src, src->step(), c.roi, dst->data(), dst->step(), c.dst, c.xf, c.yf, c.kind);
    EXPECT_EQ(plan.status, st) << "v" << variant << " " << Describe(c);
    EXPECT_EQ(0, std::memcmp(expect.data(), dst->data(), expect.size())) << "v" << variant << " " << Describe(c);
    return st;
}

class ResizeYUV422 : public VariantTest {
protected:
    std::mt19937 rng{422};
};

const ResizeKind kKinds[] = {ResizeKindNearest, ResizeKindLinear, ResizeKindCubic, ResizeKindArea};

// Destination widths 2 to 11 (one to five pairs, odd widths leave their last
// column) for downscaling factors of every area case and for upscaling,
// the source a little larger than the blocks need; then a ROI on the
// image's right and bottom edges with a larger destination, bottom-up
// sources and guard pages on both sides.
TEST_P(ResizeYUV422, MatchesTheReference)
{
    const double kDown[] = {1.0, 0.5, 0.25, 1.0 / 3.0, 0.4, 2.0 / 3.0, 0.7, static_cast<double>(1.0f / 3.0f)};
    const double kUp[] = {1.0, 1.5, 2.0, 2.7};
    int runs = 0;
    for (ResizeKind kind : kKinds)
        for (int up = 0; up < 2; ++up)
            for (double xf : up ? std::vector<double>(std::begin(kUp), std::end(kUp))
                                : std::vector<double>(std::begin(kDown), std::end(kDown)))
                for (double yf : {xf, 0.4, 1.0 / 3.0, 1.25})
                    for (int dw = 2; dw <= 11; ++dw) {
                        if (kind == ResizeKindArea && (xf > 1.0 || yf > 1.0))
                            continue;
                        const int sw = 2 * static_cast<int>(std::ceil(dw / xf / 2)) + 2 * (dw % 3);
                        const int sh = static_cast<int>(std::ceil((1 + dw % 4) / yf)) + dw % 2 + 1;
                        YuvCase c{{sw, sh}, {0, 0, sw, sh}, {dw, 1 + dw % 4}, xf, yf, kind};
                        c.negativeStep = dw % 4 == 1;
                        c.srcSide = dw % 2 ? GuardSide::Before : GuardSide::After;
                        c.dstSide = dw % 3 ? GuardSide::After : GuardSide::Before;
                        Check(variant(), c, rng);
                        // The bottom-right corner of a larger image, the ROI
                        // reaching past it, the destination larger than the result.
                        YuvCase e{{sw + 4, sh + 3}, {4, 3, sw + 6, sh + 9}, {dw + 4, 6}, xf, yf, kind};
                        e.srcSide = c.dstSide;
                        e.negativeStep = dw % 3 == 0;
                        Check(variant(), e, rng);
                        runs += 2;
                        if (::testing::Test::HasFailure())
                            return;
                    }
    EXPECT_GT(runs, 1000);
}

// Long rows reach the four-pair blocks of the linear column pass and many
// two-pair steps of the cubic passes; sources below 8 x 4 and 4 x 2 lower
// the kind.
TEST_P(ResizeYUV422, LongRowsAndSmallSources)
{
    for (ResizeKind kind : kKinds)
        for (double f : {0.7, 1.0 / 3.0, 0.09, 0.0625, 1.3})
            for (int sw : {38, 64, 130, 300}) {
                if (kind == ResizeKindArea && f > 1.0)
                    continue;
                Check(variant(), {{sw, 30}, {0, 0, sw, 30}, {2 * sw, 60}, f, f, kind}, rng);
                Check(variant(), {{sw, 30}, {2, 3, sw, 25}, {2 * sw, 60}, f, 0.5, kind, true}, rng);
                if (::testing::Test::HasFailure())
                    return;
            }
    for (ResizeKind kind : kKinds)
        for (PixSize s : {PixSize{6, 9}, PixSize{8, 3}, PixSize{2, 9}, PixSize{8, 1}, PixSize{4, 2}})
            Check(variant(), {s, {0, 0, s.width, s.height}, {2 * s.width, 2 * s.height}, 1.0, 1.0, kind}, rng);
}

// A scaled ROI between 1.5 and 2 pixels wide (or half a row and a row high)
// is widened to one pair (one row): positions stay inside the image, and the
// area kind gives the mean of the ROI.
TEST_P(ResizeYUV422, WidenedDestinationStaysInside)
{
    for (ResizeKind kind : kKinds) {
        // The ROI on the image's last pair and row, at 0.8 and 0.6 of its size.
        Check(variant(), {{12, 6}, {8, 4, 4, 2}, {8, 8}, 0.4, 0.3, kind, false, GuardSide::After}, rng);
        Check(variant(), {{12, 6}, {8, 4, 4, 2}, {8, 8}, 0.4, 0.3, kind, true, GuardSide::Before}, rng);
        Check(variant(), {{40, 9}, {36, 0, 4, 9}, {8, 8}, 0.375, 0.5, kind, false, GuardSide::After}, rng);
        Check(variant(), {{40, 9}, {0, 8, 40, 1}, {50, 8}, 0.5, 0.5, kind, false, GuardSide::After}, rng);
    }
    // A 4 x 2 ROI of known values: luma 10 20 30 40 / 50 60 70 80, U 1 3 / 5 7,
    // V 2 4 / 6 8 (pairs); at 0.4 the two luma samples average two pixels
    // by two rows each.
    const uint8_t src[2][8] = {{10, 1, 20, 2, 30, 3, 40, 4}, {50, 5, 60, 6, 70, 7, 80, 8}};
    uint8_t out[4] = {};
    ScopedVariant sv(variant());
    ASSERT_EQ(PixStsOk, PixResizeYUV422(&src[0][0], {4, 2}, 8, {0, 0, 4, 2}, out, 4, {2, 1}, 0.4, 0.3, ResizeKindArea));
    EXPECT_EQ(35, out[0]);  // (10 + 20 + 50 + 60) / 4
    EXPECT_EQ(4, out[1]);   // (1 + 3 + 5 + 7) / 4
    EXPECT_EQ(55, out[2]);  // (30 + 40 + 70 + 80) / 4
    EXPECT_EQ(5, out[3]);   // (2 + 4 + 6 + 8) / 4
}

// Worked values: halving averages 2 x 2 luma and two pairs of two rows;
// factor 1 copies; a constant image stays constant, and white stays white
// for a float-held 1/3.
TEST_P(ResizeYUV422, AreaValues)
{
    ScopedVariant sv(variant());
    const uint8_t src[2][8] = {{10, 100, 21, 200, 30, 101, 40, 201}, {50, 102, 60, 202, 70, 104, 80, 203}};
    uint8_t out[4] = {};
    ASSERT_EQ(PixStsOk, PixResizeYUV422(&src[0][0], {4, 2}, 8, {0, 0, 4, 2}, out, 4, {2, 1}, 0.5, 0.5, ResizeKindArea));
    EXPECT_EQ(35, out[0]);   // (10 + 21 + 50 + 60) / 4 = 35.25
    EXPECT_EQ(102, out[1]);  // (100 + 101 + 102 + 104) / 4 = 101.75
    EXPECT_EQ(55, out[2]);
    EXPECT_EQ(202, out[3]);  // 201.5 rounds up
    uint8_t copy[16] = {};
    ASSERT_EQ(PixStsOk,
              PixResizeYUV422(&src[0][0], {4, 2}, 8, {0, 0, 4, 2}, copy, 8, {4, 2}, 1.0, 1.0, ResizeKindArea));
    EXPECT_EQ(0, std::memcmp(copy, src, 16));

    const double third = static_cast<double>(1.0f / 3.0f);
    for (int value : {255, 77}) {
        auto img = Image(120, 30);
        img->fill(static_cast<uint8_t>(value));
        auto dst = Image(40, 10);
        for (double f : {third, 0.4, 0.7})
            for (ResizeKind kind : kKinds) {
                const int dw = static_cast<int>(60 * f + 1e-7) & ~1;
                ASSERT_EQ(PixStsOk, PixResizeYUV422(img->data(), {60, 30}, img->step(), {0, 0, 60, 30}, dst->data(),
                                                    dst->step(), {20, 10}, f, f, kind));
                for (int y = 0; y < std::min(10, static_cast<int>(30 * f + 1e-7)); ++y)
                    for (int x = 0; x < 2 * std::min(dw, 20); ++x)
                        ASSERT_EQ(value, dst->data()[y * dst->step() + x])
                            << "kind " << kind << " f " << f << " at " << x << "," << y;
            }
    }
}

// The checks in their order; nothing is written on any failure.
TEST_P(ResizeYUV422, ChecksWriteNothing)
{
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    using Row = ResizeCheckRow;
    const Row kRows[] = {
        {"null source, size 0", true, false, {0, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.5, 2, PixStsNullPtr},
        {"null destination", false, true, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.5, 2, PixStsNullPtr},
        {"source height 0, ROI outside", false, false, {8, 0}, {9, 0, 8, 8}, {8, 8}, 0.5, 0.5, 2, PixStsBadSize},
        {"ROI x negative", false, false, {8, 8}, {-2, 0, 8, 8}, {8, 8}, 0.5, 0.5, 2, PixStsBadSize},
        {"ROI x at the width, odd sizes", false, false, {7, 8}, {7, 0, 3, 8}, {1, 8}, 0.5, 0.5, 2, PixStsRoiOutside},
        {"odd source width", false, false, {7, 8}, {0, 0, 6, 8}, {8, 8}, 0.5, 0.5, 2, PixStsBadSize},
        {"odd ROI width", false, false, {8, 8}, {0, 0, 5, 8}, {8, 8}, 0.5, 0.5, 2, PixStsBadSize},
        {"odd ROI x", false, false, {8, 8}, {1, 0, 6, 8}, {8, 8}, 0.5, 0.5, 2, PixStsBadSize},
        {"destination width 1, factor 0", false, false, {8, 8}, {0, 0, 8, 8}, {1, 8}, 0, 0.5, 2, PixStsBadSize},
        {"destination height 0", false, false, {8, 8}, {0, 0, 8, 8}, {8, 0}, 0.5, 0.5, 2, PixStsBadSize},
        {"factor 0, kind 16", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0, 0.5, 16, PixStsBadFactor},
        {"factor NaN", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, kNaN, 0.5, 2, PixStsBadFactor},
        {"factor infinite", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, kInf, 8, PixStsBadFactor},
        {"kind 16", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.5, 16, PixStsBadInterpolation},
        {"kind 3", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.5, 3, PixStsBadInterpolation},
        {"1.4 pixels wide, area above 1", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.175, 2.0, 8, PixStsTooSmall},
        {"0.4 of a row", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 0.05, 1, PixStsTooSmall},
        {"area, factor above 1", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 1.5, 8, PixStsBadFactor},
    };
    ScopedVariant sv(variant());
    ExpectChecksWriteNothing(kRows, std::size(kRows), 64, 64, [](const Row& r, uint8_t* src, uint8_t* dst) {
        return PixResizeYUV422(r.nullSrc ? nullptr : src, r.src, 64, r.roi, r.nullDst ? nullptr : dst, 64, r.dst, r.xf,
                               r.yf, r.kind);
    });
    // A scaled ROI of 1.5 pixels gives one pair; half a row one row.
    auto src = Image(16, 8);
    auto dst = Image(16, 8);
    EXPECT_EQ(PixStsOk, PixResizeYUV422(src->data(), {8, 8}, 16, {0, 0, 8, 8}, dst->data(), 16, {8, 8}, 0.1875, 0.0625,
                                        ResizeKindLinear));
}

// Each allocation failing in turn ends the call with -9 and nothing written,
// for every kind, until the call needs no more allocations than it makes.
TEST_P(ResizeYUV422, EveryAllocationFailureWritesNothing)
{
    std::mt19937 rng(9);
    ScopedVariant sv(variant());
    for (ResizeKind kind : kKinds)
        for (double f : {0.5, 0.4}) {
            auto src = Image(64, 16);
            auto dst = Image(64, 16);
            src->fillRandom(rng);
            dst->fillRandom(rng);
            const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
            int failures = 0;
            for (int n = 1;; ++n) {
                FailNthAllocation(n);
                const PixStatus st =
                    PixResizeYUV422(src->data(), {32, 16}, 64, {0, 0, 32, 16}, dst->data(), 64, {32, 16}, f, f, kind);
                FailNthAllocation(0);
                if (st == PixStsOk)
                    break;
                ++failures;
                ASSERT_EQ(PixStsNoMemory, st) << "kind " << kind << " allocation " << n;
                ASSERT_EQ(0, std::memcmp(before.data(), dst->data(), before.size()))
                    << "kind " << kind << " allocation " << n;
            }
            EXPECT_GE(failures, 1) << "kind " << kind;
        }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeYUV422, AllVariants(), VariantName);

}  // namespace
}  // namespace vgtest
