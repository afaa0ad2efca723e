// The checks and their order, the warning that writes nothing, running out
// of memory at every allocation, and the worked examples of the resize
// geometry and rounding, on every variant.
#include "resize_test_util.h"

#include <cmath>
#include <limits>

#include "pix/pix_core.h"

namespace vgtest {
namespace {

class ResizeDriver : public VariantTest {
protected:
    std::mt19937 rng{99};
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Requests that fail two checks: the earlier check decides. Nothing is ever
// written, the +29 warning included.
TEST_P(ResizeDriver, FirstFailingCheckDecides)
{
    struct Row {
        const char* what;
        bool nullSrc, nullDst;
        PixSize src;
        PixRect roi;
        PixSize dst;
        double xf, yf;
        ResizeKind kind;
        PixStatus expect;
    };
    const Row kRows[] = {
        {"null source, kind 5", true, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 1, 5, PixStsNullPtr},
        {"null destination, source width 0", false, true, {0, 8}, {0, 0, 8, 8}, {8, 8}, 1, 1, 2, PixStsNullPtr},
        {"source height 0, ROI outside", false, false, {8, 0}, {9, 0, 8, 8}, {8, 8}, 1, 1, 2, PixStsBadSize},
        {"ROI x negative, destination 0", false, false, {8, 8}, {-1, 0, 8, 8}, {0, 8}, 1, 1, 2, PixStsBadSize},
        {"ROI width 0, factor 0", false, false, {8, 8}, {0, 0, 0, 8}, {8, 8}, 0, 1, 2, PixStsBadSize},
        {"ROI x at the width, destination 0 x 0", false, false, {8, 8}, {8, 0, 1, 1}, {0, 0}, 1, 1, 2,
         PixStsRoiOutside},
        {"ROI y past the height, factor -1", false, false, {8, 8}, {0, 9, 1, 1}, {8, 8}, -1, 1, 2, PixStsRoiOutside},
        {"destination height 0, factor 0", false, false, {8, 8}, {0, 0, 8, 8}, {8, 0}, 0, 1, 2, PixStsBadSize},
        {"factor 0, kind 5", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 0, 5, PixStsBadFactor},
        {"factor NaN, kind 3", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, kNaN, 1, 3, PixStsBadFactor},
        {"factor infinite", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, kInf, 2, PixStsBadFactor},
        {"kind 3, too small", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.01, 1, 3, PixStsBadInterpolation},
        {"kind 0", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 1, 0, PixStsBadInterpolation},
        {"area with a factor above 1", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.5, 2.0, ResizeKindArea,
         PixStsBadInterpolation},
        {"0.4 of a column", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.05, 1, ResizeKindLinear, PixStsTooSmall},
        {"0.4 of a row, nearest", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 0.05, ResizeKindNearest,
         PixStsTooSmall},
    };
    for (const Row& r : kRows) {
        auto src = Image(8, 8);
        auto dst = Image(40, 8);
        src->fillRandom(rng);
        dst->fillRandom(rng);
        const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
        const PixStatus st = PixResize8uC1(r.nullSrc ? nullptr : src->data(), r.src, 8, r.roi,
                                           r.nullDst ? nullptr : dst->data(), 40, r.dst, r.xf, r.yf, r.kind);
        EXPECT_EQ(st, r.expect) << r.what;
        EXPECT_EQ(0, std::memcmp(before.data(), dst->data(), before.size())) << r.what;
    }
}

// 16s has no cubic or Lanczos-3 kernel: refused rather than run with another layout's
// kernel. Planar calls with a missing plane are refused too.
TEST_P(ResizeDriver, RefusesWhatHasNoKernel)
{
    auto src = Image(16 * 2, 8);
    auto dst = Image(16 * 2, 8);
    for (ResizeKind kind : {ResizeKindCubic, ResizeKindLanczos})
        EXPECT_EQ(PixStsBadInterpolation,
                  kResizeDrivers[variant()](src->data(), {16, 8}, 32, {0, 0, 16, 8}, dst->data(), 32, {16, 8}, 1.0,
                                            1.0, 0, 0, 1, 1, ResizeType16s, 0, kind, 1));
    const void* planesIn[3] = {src->data(), nullptr, src->data()};
    void* planesOut[3] = {dst->data(), dst->data(), dst->data()};
    EXPECT_EQ(PixStsNullPtr, kResizeDrivers[variant()](planesIn, {16, 8}, 32, {0, 0, 16, 8}, planesOut, 32, {16, 8},
                                                       1.0, 1.0, 0, 0, 1, 3, ResizeType8u, 1, ResizeKindLinear, 1));
}

// Each allocation in turn fails: -9, the destination untouched, nothing
// leaked (the sanitizer build checks); one more allocation than the call
// takes succeeds.
TEST_P(ResizeDriver, OutOfMemoryAtEveryAllocation)
{
    struct Kind {
        ResizeKind kind;
        ResizeElementType type;
        int channels;
        bool planar;
        int allocations;
        PixSize src = {9, 7};
    };
    // Cubic: offsets, fractions, four rows; Lanczos-3: offsets, fractions,
    // weights, six rows.
    const Kind kKinds[] = {{ResizeKindNearest, ResizeType8u, 3, false, 2},
                           {ResizeKindLinear, ResizeType8u, 4, false, 6},
                           {ResizeKindLinear, ResizeType32f, 1, true, 6},
                           {ResizeKindLinear, ResizeType16s, 3, false, 6},
                           {ResizeKindCubic, ResizeType8u, 3, false, 8},
                           {ResizeKindCubic, ResizeType32f, 1, true, 8},
                           {ResizeKindLanczos, ResizeType16u, 4, false, 12, {9, 8}},
                           {ResizeKindLanczos, ResizeType8u, 1, true, 12, {9, 8}}};
    for (const Kind& k : kKinds) {
        for (int n = 1; n <= k.allocations + 1; ++n) {
            const int es = ResizeElementSize(k.type), ch = k.planar ? 1 : k.channels;
            auto src = Image(k.src.width * ch * es, k.src.height);
            auto dst = Image(20 * ch * es, 14);
            FillElements(*src, k.type, rng);
            dst->fillRandom(rng);
            const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
            const void* planesIn[3] = {src->data(), src->data(), src->data()};
            void* planesOut[3] = {dst->data(), dst->data(), dst->data()};
            PixFailNthAllocation(n);
            const PixStatus st = kResizeDrivers[variant()](
                k.planar ? static_cast<const void*>(planesIn) : src->data(), k.src, src->step(),
                {0, 0, k.src.width, k.src.height},
                k.planar ? static_cast<void*>(planesOut) : dst->data(), dst->step(), {20, 14}, 2.0, 2.0, 0, 0, ch, ch,
                k.type, k.planar, k.kind, 1);
            PixFailNthAllocation(0);
            if (n <= k.allocations) {
                EXPECT_EQ(PixStsNoMemory, st) << "kind " << k.kind << " allocation " << n;
                EXPECT_EQ(0, std::memcmp(before.data(), dst->data(), before.size())) << "allocation " << n;
            } else {
                EXPECT_EQ(PixStsOk, st) << "kind " << k.kind;
            }
        }
    }
}

// The worked examples, each a request and the destination it must give.
// Pass-level examples are reached through the driver's source-distance mode
// and shifts: a step of 1 and a shift of s put every destination sample at
// source position s.
TEST_P(ResizeDriver, WorkedExamples)
{
    struct Example {
        const char* what;
        ResizeElementType type;
        double row0[3]; // source rows 0 and 1 (row 2 repeats row 1)
        double row1[3];
        double xShift, yShift;
        double expect;
    };
    const Example kExamples[] = {
        {"two-stage rounding: 960 and 1280 at w 4096 give 16, not 16.25", ResizeType8u, {10, 20, 0}, {20, 20, 0}, 0.5,
         0.25, 16},
        {"ties go up at both stages: 0, 1 halfway is 32/64, then 1", ResizeType8u, {0, 1, 0}, {0, 1, 0}, 0.5, 0, 1},
        {"(12288, 4096) between 100 and 200 gives 125", ResizeType8u, {100, 200, 0}, {100, 200, 0}, 0.25, 0.5, 125},
        {"16u above 32767 is unsigned", ResizeType16u, {40000, 50000, 0}, {40000, 50000, 0}, 0.5, 0, 45000},
        {"16u 65535 stays", ResizeType16u, {65535, 65535, 0}, {65535, 65535, 0}, 0.3, 0.7, 65535},
        {"16u tie goes up", ResizeType16u, {0, 1, 0}, {0, 1, 0}, 0.5, 0, 1},
        {"16s tie between 0 and -1 gives 0", ResizeType16s, {0, -1, 0}, {0, -1, 0}, 0.5, 0, 0},
        {"16s tie between -1 and -2 gives -1", ResizeType16s, {-1, -2, 0}, {-1, -2, 0}, 0.5, 0, -1},
        {"16s -32768 stays", ResizeType16s, {-32768, -32768, 0}, {-32768, -32768, 0}, 0.6, 0.4, -32768},
        {"32f at the last column: a + (b - a) * 1", ResizeType32f, {0, 0.25, 0.75}, {0, 0.25, 0.75}, 2.0, 0, 0.75},
    };
    for (const Example& e : kExamples) {
        const int es = ResizeElementSize(e.type);
        auto src = Image(3 * es, 3);
        auto dst = Image(es, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const double v = y == 0 ? e.row0[x] : e.row1[x];
                uint8_t* p = src->row(y) + x * es;
                if (e.type == ResizeType8u)
                    *p = static_cast<uint8_t>(v);
                else if (e.type == ResizeType32f) {
                    const float f = static_cast<float>(v);
                    std::memcpy(p, &f, 4);
                } else {
                    const uint16_t u = static_cast<uint16_t>(static_cast<int>(v));
                    std::memcpy(p, &u, 2);
                }
            }
        ASSERT_EQ(PixStsOk, kResizeDrivers[variant()](src->data(), {3, 3}, src->step(), {0, 0, 3, 3}, dst->data(), es,
                                                      {1, 1}, 1.0, 1.0, e.xShift, e.yShift, 1, 1, e.type, 0,
                                                      ResizeKindLinear, 0))
            << e.what;
        double got;
        if (e.type == ResizeType8u)
            got = dst->data()[0];
        else if (e.type == ResizeType32f) {
            float f;
            std::memcpy(&f, dst->data(), 4);
            got = f;
        } else {
            uint16_t u;
            std::memcpy(&u, dst->data(), 2);
            got = e.type == ResizeType16s ? static_cast<int16_t>(u) : u;
        }
        EXPECT_EQ(e.expect, got) << e.what;
    }
}

// 8-bit one-channel request on a fresh image; returns the destination rows.
std::vector<uint8_t> Resize8u(const std::vector<uint8_t>& pixels, PixSize src, PixRect roi, PixSize dst, double xf,
                              double yf, ResizeKind kind, PixStatus* status = nullptr)
{
    auto s = Image(src.width, src.height);
    auto d = Image(dst.width, dst.height);
    std::memcpy(s->data(), pixels.data(), pixels.size());
    d->fill(0xEE);
    const PixStatus st = PixResize8uC1(s->data(), src, src.width, roi, d->data(), dst.width, dst, xf, yf, kind);
    if (status)
        *status = st;
    return {d->data(), d->data() + d->plane(0).bytes()};
}

TEST_P(ResizeDriver, GeometryExamples)
{
    // Nearest 2x of four columns reads 0, 0, 1, 1, 2, 2, 3, 3.
    EXPECT_EQ((std::vector<uint8_t>{10, 10, 11, 11, 12, 12, 13, 13}),
              Resize8u({10, 11, 12, 13}, {4, 1}, {0, 0, 4, 1}, {8, 1}, 2.0, 1.0, ResizeKindNearest));

    // Linear 4 x 4 by 2: 8 x 8 with step 3/7, columns 0 and 7 on source
    // columns 0 and 3 exactly.
    std::vector<uint8_t> img(16);
    for (int i = 0; i < 16; ++i)
        img[i] = static_cast<uint8_t>(17 * i);
    const std::vector<uint8_t> up = Resize8u(img, {4, 4}, {0, 0, 4, 4}, {8, 8}, 2.0, 2.0, ResizeKindLinear);
    for (int y : {0, 7})
        for (int x : {0, 7})
            EXPECT_EQ(img[(y / 7 * 3) * 4 + x / 7 * 3], up[y * 8 + x]) << x << "," << y;

    // xFactor * roiW of 0.4 is too small; 0.5 gives one column.
    PixStatus st;
    Resize8u(img, {4, 4}, {0, 0, 4, 4}, {8, 8}, 0.1, 1.0, ResizeKindLinear, &st);
    EXPECT_EQ(PixStsTooSmall, st);
    Resize8u(img, {4, 4}, {0, 0, 4, 4}, {8, 8}, 0.125, 1.0, ResizeKindLinear, &st);
    EXPECT_EQ(PixStsOk, st);

    // Nearest, one column from a ROI that ends at the image's edge: the index
    // past the edge stays on the last column.
    const std::vector<uint8_t> one = Resize8u(img, {4, 4}, {2, 0, 2, 4}, {1, 4}, 0.25, 1.0, ResizeKindNearest, &st);
    EXPECT_EQ(PixStsOk, st);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(img[y * 4 + 3], one[y]);

    // A 10 x 10 destination for an ROI that scales to 20 x 20 gets the
    // top-left 10 x 10 of the 20 x 20 result.
    std::vector<uint8_t> big(100);
    for (int i = 0; i < 100; ++i)
        big[i] = static_cast<uint8_t>(i * 7 + i / 10);
    for (ResizeKind kind : {ResizeKindNearest, ResizeKindLinear}) {
        const std::vector<uint8_t> full = Resize8u(big, {10, 10}, {0, 0, 10, 10}, {20, 20}, 2.0, 2.0, kind);
        const std::vector<uint8_t> part = Resize8u(big, {10, 10}, {0, 0, 10, 10}, {10, 10}, 2.0, 2.0, kind);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(full[y * 20 + x], part[y * 10 + x]) << kind;
    }

    // Small sources lower the kind by the whole image, not the ROI: cubic on
    // 3 x 100 runs linear, anything on 1 x 100 runs nearest.
    std::vector<uint8_t> tall(300);
    for (int i = 0; i < 300; ++i)
        tall[i] = static_cast<uint8_t>(i * 31);
    EXPECT_EQ(Resize8u(tall, {3, 100}, {0, 0, 3, 100}, {5, 40}, 1.5, 0.4, ResizeKindLinear),
              Resize8u(tall, {3, 100}, {0, 0, 3, 100}, {5, 40}, 1.5, 0.4, ResizeKindCubic));
    tall.resize(100);
    EXPECT_EQ(Resize8u(tall, {1, 100}, {0, 0, 1, 100}, {3, 40}, 3.0, 0.4, ResizeKindNearest),
              Resize8u(tall, {1, 100}, {0, 0, 1, 100}, {3, 40}, 3.0, 0.4, ResizeKindLinear));

    // Enlarging one pixel fills the destination with it.
    const std::vector<uint8_t> fill = Resize8u({77}, {1, 1}, {0, 0, 1, 1}, {5, 3}, 5.0, 3.0, ResizeKindLinear);
    EXPECT_EQ(std::vector<uint8_t>(15, 77), fill);
}

// Nearest copies 16-bit patterns whatever their sign, and floats bit for bit
// (NaNs and negative zero included).
TEST_P(ResizeDriver, NearestCopiesBitPatterns)
{
    const uint32_t kFloats[4] = {0x7FC00001u, 0x80000000u, 0xFF800000u, 0x3F800000u};
    auto src = Image(16, 1);
    auto dst = Image(32, 1);
    std::memcpy(src->data(), kFloats, 16);
    ASSERT_EQ(PixStsOk, kResizeDrivers[variant()](src->data(), {4, 1}, 16, {0, 0, 4, 1}, dst->data(), 32, {8, 1}, 2.0,
                                                  1.0, 0, 0, 1, 1, ResizeType32f, 0, ResizeKindNearest, 1));
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(0, std::memcmp(dst->data() + 4 * j, &kFloats[j / 2], 4)) << j;
}

// Shifts that carry positions off the image stay on its edge columns and
// rows: far right gives the last column, far left the first (no read
// outside the guarded image).
TEST_P(ResizeDriver, ShiftsStayOnTheImage)
{
    auto src = Image(6, 4);
    src->fillRandom(rng);
    for (ResizeKind kind : {ResizeKindNearest, ResizeKindLinear}) {
        for (double shift : {100.0, -100.0}) {
            auto dst = Image(5, 3);
            ASSERT_EQ(PixStsOk, kResizeDrivers[variant()](src->data(), {6, 4}, 6, {1, 1, 4, 2}, dst->data(), 5, {5, 3},
                                                          1.0, 1.0, shift, shift, 1, 1, ResizeType8u, 0, kind, 0));
            const int col = shift > 0 ? 5 : 0, row = shift > 0 ? 3 : 0;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(src->row(row)[col], dst->row(y)[x]) << kind << " shift " << shift;
        }
    }
}

// Kernels asked for no rows or no columns read and write nothing.
TEST_P(ResizeDriver, KernelsWriteNothingForEmptySizes)
{
    const ResizeKernelEntry* set = ResizeKernelTable[ResizeKernelSetOfVariant[variant()]];
    auto src = Image(16, 2), dst = Image(16, 2);
    dst->fill(0x5A);
    const int32_t offsets[2] = {0, 0};
    const ResizeLinearWeightPair pairs[2] = {{16384, 0}, {16384, 0}};
    const uint16_t rows[2] = {0, 0};
    int16_t buf0[32], buf1[32];
    for (PixSize size : {PixSize{0, 2}, PixSize{2, 0}, PixSize{-3, 2}, PixSize{2, -3}}) {
        for (int base : {ResizeSlotNearestC1, ResizeSlotNearestC3, ResizeSlotNearestC4})
            set[base].nearest(src->data(), dst->data(), 16, size.width, size.height, offsets, offsets, 3);
        for (int base : {ResizeSlotLinearC1, ResizeSlotLinearC3C4})
            set[base].linear(src->data(), dst->data(), 16, 16, size.width, size.height, offsets, offsets, rows, pairs,
                             buf0, buf1, 4, 3);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(0x5A, dst->row(y)[x]);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeDriver, AllVariants(), VariantName);

} // namespace
} // namespace vgtest
