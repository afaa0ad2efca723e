// The checks and their order, the warning that writes nothing, running out
// of memory at every allocation, and the worked examples of the resize
// geometry and rounding, on every variant.
#include "resize_test_util.h"

#include <cmath>
#include <limits>

#include "core/core_variants.h"

namespace vgtest {
namespace {

class ResizeDriver : public VariantTest {
protected:
    // The generator has a fixed seed, so the random fills in the memory and shift tests give the
    // same bytes on every run and for every variant.
    std::mt19937 rng{99};
};

// NaN and infinity are passed as scale factors in the check rows below, where each must be refused
// with the bad-factor status rather than reaching the geometry.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Requests that fail two checks: the earlier check decides. Nothing is ever
// written, the +29 warning included.
TEST_P(ResizeDriver, FirstFailingCheckDecides)
{
    using Row = ResizeCheckRow;
    // Each row breaks two rules, and its status belongs to the earlier check. Read together, the
    // rows give the order: null pointers, then source and ROI sizes, then ROI placement, then
    // destination size, then factors, then interpolation kind, then the too-small result. For
    // example, "ROI x at the width" has a 0 x 0 destination but reports RoiOutside, so placement
    // is checked before the destination size.
    const Row kRows[] = {
        {"null source, kind 5", true, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 1, 5, PixStsNullPtr},
        {"null destination, source width 0", false, true, {0, 8}, {0, 0, 8, 8}, {8, 8}, 1, 1, 2, PixStsNullPtr},
        {"source height 0, ROI outside", false, false, {8, 0}, {9, 0, 8, 8}, {8, 8}, 1, 1, 2, PixStsBadSize},
        {"ROI x negative, destination 0", false, false, {8, 8}, {-1, 0, 8, 8}, {0, 8}, 1, 1, 2, PixStsBadSize},
        {"ROI width 0, factor 0", false, false, {8, 8}, {0, 0, 0, 8}, {8, 8}, 0, 1, 2, PixStsBadSize},
        {"ROI x at the width, destination 0 x 0",
         false,
         false,
         {8, 8},
         {8, 0, 1, 1},
         {0, 0},
         1,
         1,
         2,
         PixStsRoiOutside},
        {"ROI y past the height, factor -1", false, false, {8, 8}, {0, 9, 1, 1}, {8, 8}, -1, 1, 2, PixStsRoiOutside},
        {"destination height 0, factor 0", false, false, {8, 8}, {0, 0, 8, 8}, {8, 0}, 0, 1, 2, PixStsBadSize},
        {"factor 0, kind 5", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 0, 5, PixStsBadFactor},
        {"factor NaN, kind 3", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, kNaN, 1, 3, PixStsBadFactor},
        {"factor infinite", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, kInf, 2, PixStsBadFactor},
        {"kind 3, too small", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.01, 1, 3, PixStsBadInterpolation},
        {"kind 0", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 1, 1, 0, PixStsBadInterpolation},
        {"area with a factor above 1",
         false,
         false,
         {8, 8},
         {0, 0, 8, 8},
         {8, 8},
         0.5,
         2.0,
         ResizeKindArea,
         PixStsBadInterpolation},
        {"0.4 of a column", false, false, {8, 8}, {0, 0, 8, 8}, {8, 8}, 0.05, 1, ResizeKindLinear, PixStsTooSmall},
        {"0.4 of a row, nearest",
         false,
         false,
         {8, 8},
         {0, 0, 8, 8},
         {8, 8},
         1,
         0.05,
         ResizeKindNearest,
         PixStsTooSmall},
    };
    // The lambda turns each row into one call, putting null in place of the source or destination
    // where the row asks for it. The source step of 8 and destination step of 40 in the call match
    // the two numbers handed to the helper.
    ExpectChecksWriteNothing(kRows, std::size(kRows), 8, 40, [](const Row& r, uint8_t* src, uint8_t* dst) {
        return PixResize8uC1(r.nullSrc ? nullptr : src, r.src, 8, r.roi, r.nullDst ? nullptr : dst, 40, r.dst, r.xf,
                             r.yf, r.kind);
    });
}

// 16s has no cubic or Lanczos-3 kernel: refused rather than run with another layout's
// kernel. Planar calls with a missing plane are refused too.
TEST_P(ResizeDriver, RefusesWhatHasNoKernel)
{
    // 16 pixels of 2-byte 16s elements make 32-byte rows, the step passed for both images. Only
    // the kind changes between the two calls, so the refusal comes from the missing 16s kernel
    // alone.
    auto src = Image(16 * 2, 8);
    auto dst = Image(16 * 2, 8);
    for (ResizeKind kind : {ResizeKindCubic, ResizeKindLanczos})
        EXPECT_EQ(PixStsBadInterpolation,
                  kResizeDrivers[variant()](src->data(), {16, 8}, 32, {0, 0, 16, 8}, dst->data(), 32, {16, 8}, 1.0, 1.0,
                                            0, 0, 1, 1, ResizeType16s, 0, kind, 1));
    // In planar mode the driver gets arrays of plane pointers in place of image pointers. Only the
    // middle source plane is null, so the null check must look inside the array and not just at
    // the array pointer.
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
    // allocations is the number of allocations the driver makes for that kind. The test depends on
    // it exactly: one too few leaves a failure point untested, and one too many expects
    // PixStsNoMemory from a call that succeeds.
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
        // n runs one past the allocation count. For the nearest row with 2 allocations, n = 1 and
        // 2 must return PixStsNoMemory, while n = 3 arms a failure the call never reaches, so it
        // must return PixStsOk.
        for (int n = 1; n <= k.allocations + 1; ++n) {
            // A planar request has one channel per plane, and all three planes share a single
            // buffer, so rows hold width × element size bytes. Interleaved rows hold width ×
            // channels × element size bytes.
            const int es = ResizeElementSize(k.type), ch = k.planar ? 1 : k.channels;
            auto src = Image(k.src.width * ch * es, k.src.height);
            auto dst = Image(20 * ch * es, 14);
            FillElements(*src, k.type, rng);
            dst->fillRandom(rng);
            // A copy of the destination taken before the call. It lets a failed call be shown to
            // have written nothing, even partly.
            const std::vector<uint8_t> before(dst->data(), dst->data() + dst->plane(0).bytes());
            const void* planesIn[3] = {src->data(), src->data(), src->data()};
            void* planesOut[3] = {dst->data(), dst->data(), dst->data()};
            // The failure is armed only around the driver call and set back to 0 right after it.
            // The checks below and the next iteration's images are then not hit by it.
            FailNthAllocation(n);
            const PixStatus st = kResizeDrivers[variant()](
                k.planar ? static_cast<const void*>(planesIn) : src->data(), k.src, src->step(),
                {0, 0, k.src.width, k.src.height}, k.planar ? static_cast<void*>(planesOut) : dst->data(), dst->step(),
                {20, 14}, 2.0, 2.0, 0, 0, ch, ch, k.type, k.planar, k.kind, 1);
            FailNthAllocation(0);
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
    // row0 and row1 are source rows 0 and 1, and the shifts place the one destination sample in
    // the source. expect is the exact value that sample must hold.
    struct Example {
        const char* what;
        ResizeElementType type;
        double row0[3];  // source rows 0 and 1 (row 2 repeats row 1)
        double row1[3];
        double xShift, yShift;
        double expect;
    };
    // A trace of the third row: both source rows are equal, so only x matters. At x = 0.25 the
    // weights out of 16384 are 12288 and 4096, and (100·12288 + 200·4096) / 16384 = 125. In the
    // first row the horizontal stage gives 15 and 20, kept as 960 and 1280 sixty-fourths. A
    // quarter of the way between them is 1040, which is 16.25, and the final rounding takes it to
    // 16.
    const Example kExamples[] = {
        {"two-stage rounding: 960 and 1280 at w 4096 give 16, not 16.25",
         ResizeType8u,
         {10, 20, 0},
         {20, 20, 0},
         0.5,
         0.25,
         16},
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
                    // 16u and 16s share this store. Going through int and then uint16_t keeps a
                    // negative 16s value's two's-complement bits, so -1 is stored as 65535 and
                    // -32768 as 32768.
                    const uint16_t u = static_cast<uint16_t>(static_cast<int>(v));
                    std::memcpy(p, &u, 2);
                }
            }
        // Factors of 1 with a 1 x 1 destination and a destination step of one element put the only
        // sample at (xShift, yShift). A shift of 2.0 in the last row lands exactly on column 2,
        // the last one.
        ASSERT_EQ(PixStsOk,
                  kResizeDrivers[variant()](src->data(), {3, 3}, src->step(), {0, 0, 3, 3}, dst->data(), es, {1, 1},
                                            1.0, 1.0, e.xShift, e.yShift, 1, 1, e.type, 0, ResizeKindLinear, 0))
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
            // 16s results are read back through int16_t, so the bit pattern is compared as a
            // signed value, matching how the source was stored.
            got = e.type == ResizeType16s ? static_cast<int16_t>(u) : u;
        }
        // Exact equality is used because each expected value is an integer or, for 32f, 0.75,
        // which a float holds exactly.
        EXPECT_EQ(e.expect, got) << e.what;
    }
}

// An 8-bit one-channel request on a fresh guarded image whose pixel (x, y)
// is Pattern(x, y); returns the destination rows.
uint8_t Pattern(int x, int y)
{
    // Each source pixel gets a value from its own coordinates, wrapped to 8 bits. A Pick can then
    // name the source pixel a destination pixel must copy.
    return static_cast<uint8_t>(x * 37 + y * 91 + 5);
}
// Source and destination steps equal their widths, so row y of the returned bytes starts at y ×
// width. The destination is filled with 0xEE beforehand, so pixels left unwritten keep that value.
std::vector<uint8_t> Resize8u(PixSize src, PixRect roi, PixSize dst, double xf, double yf, ResizeKind kind,
                              PixStatus* status)
{
    auto s = Image(src.width, src.height), d = Image(dst.width, dst.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            s->row(y)[x] = Pattern(x, y);
    d->fill(0xEE);
    *status = PixResize8uC1(s->data(), src, src.width, roi, d->data(), dst.width, dst, xf, yf, kind);
    return {d->data(), d->data() + d->plane(0).bytes()};
}

// The geometry examples: positions, clipping, the edges and the lowering for
// small sources. Each row is a request, its status, destination pixels that
// equal given source pixels, and optionally another request whose result's
// top-left block it must equal.
TEST_P(ResizeDriver, GeometryExamples)
{
    // Destination pixel (dx, dy) must equal the Pattern value of source pixel (sx, sy).
    struct Pick {
        int dx, dy, sx, sy;
    };
    struct Example {
        const char* what;
        PixSize src;
        PixRect roi;
        PixSize dst;
        double xf, yf;
        ResizeKind kind;
        PixStatus status;
        std::vector<Pick> picks;
        ResizeKind sameKind = 0;  // the same bytes as this kind gives ...
        PixSize sameDst{0, 0};    // ... or as this larger destination's top-left block
    };
    std::vector<Pick> nearest2x, corners, lastColumn, lastRow, onePixel;
    for (int j = 0; j < 8; ++j)
        nearest2x.push_back({j, 0, j / 2, 0});
    // Integer division maps coordinate 0 to 0 and 7 to 3 (7 / 7 × 3). This gives the four corners
    // of the 8 x 8 result and the source corners they must copy.
    for (int y : {0, 7})
        for (int x : {0, 7})
            corners.push_back({x, y, x / 7 * 3, y / 7 * 3});
    for (int y = 0; y < 4; ++y)
        lastColumn.push_back({0, y, 3, y});
    for (int x = 0; x < 4; ++x)
        lastRow.push_back({x, 0, x, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            onePixel.push_back({x, y, 0, 0});
    // ROI width times factor decides the too-small case. 4 × 0.1 = 0.4 of a column is refused,
    // while 4 × 0.125 = 0.5 gives one column. The last two rows compare the whole result with a
    // run of another kind, on a source too narrow for the requested kernel.
    const Example kExamples[] = {
        {"nearest 2x of four columns reads 0, 0, 1, 1, 2, 2, 3, 3",
         {4, 1},
         {0, 0, 4, 1},
         {8, 1},
         2.0,
         1.0,
         ResizeKindNearest,
         PixStsOk,
         nearest2x},
        {"linear 4 x 4 by 2: columns and rows 0 and 7 land on 0 and 3 (step 3/7)",
         {4, 4},
         {0, 0, 4, 4},
         {8, 8},
         2.0,
         2.0,
         ResizeKindLinear,
         PixStsOk,
         corners},
        {"0.4 of a column is too small", {4, 4}, {0, 0, 4, 4}, {8, 8}, 0.1, 1.0, ResizeKindLinear, PixStsTooSmall, {}},
        {"0.5 of a column gives one", {4, 4}, {0, 0, 4, 4}, {8, 8}, 0.125, 1.0, ResizeKindLinear, PixStsOk, {}},
        {"one nearest column past the image's right edge stays on the last column",
         {4, 4},
         {2, 0, 2, 4},
         {1, 4},
         0.25,
         1.0,
         ResizeKindNearest,
         PixStsOk,
         lastColumn},
        {"one nearest row past the image's bottom stays on the last row",
         {4, 4},
         {0, 2, 4, 2},
         {4, 1},
         1.0,
         0.25,
         ResizeKindNearest,
         PixStsOk,
         lastRow},
        {"one pixel enlarged fills the destination",
         {1, 1},
         {0, 0, 1, 1},
         {5, 3},
         5.0,
         3.0,
         ResizeKindLinear,
         PixStsOk,
         onePixel},
        {"10 x 10 of a 20 x 20 nearest result is its top-left",
         {10, 10},
         {0, 0, 10, 10},
         {10, 10},
         2.0,
         2.0,
         ResizeKindNearest,
         PixStsOk,
         {},
         0,
         {20, 20}},
        {"10 x 10 of a 20 x 20 linear result is its top-left",
         {10, 10},
         {0, 0, 10, 10},
         {10, 10},
         2.0,
         2.0,
         ResizeKindLinear,
         PixStsOk,
         {},
         0,
         {20, 20}},
        {"cubic on a 3 x 100 source runs linear",
         {3, 100},
         {0, 0, 3, 100},
         {5, 40},
         1.5,
         0.4,
         ResizeKindCubic,
         PixStsOk,
         {},
         ResizeKindLinear},
        {"linear on a 1 x 100 source runs nearest (the ROI's size does not count)",
         {1, 100},
         {0, 10, 1, 50},
         {3, 40},
         3.0,
         0.4,
         ResizeKindLinear,
         PixStsOk,
         {},
         ResizeKindNearest},
    };
    for (const Example& e : kExamples) {
        PixStatus st;
        const std::vector<uint8_t> got = Resize8u(e.src, e.roi, e.dst, e.xf, e.yf, e.kind, &st);
        EXPECT_EQ(e.status, st) << e.what;
        for (const Pick& p : e.picks)
            EXPECT_EQ(Pattern(p.sx, p.sy), got[p.dy * e.dst.width + p.dx]) << e.what << " at " << p.dx << "," << p.dy;
        // The reference run uses either another kind at the same size or a larger destination. In
        // both cases it is indexed with its own width, so only the top-left block of the same size
        // is compared.
        if (e.sameKind || e.sameDst.width) {
            const PixSize other = e.sameDst.width ? e.sameDst : e.dst;
            PixStatus st2;
            const std::vector<uint8_t> ref =
                Resize8u(e.src, e.roi, other, e.xf, e.yf, e.sameKind ? e.sameKind : e.kind, &st2);
            EXPECT_EQ(PixStsOk, st2) << e.what;
            for (int y = 0; y < e.dst.height; ++y)
                for (int x = 0; x < e.dst.width; ++x)
                    EXPECT_EQ(ref[y * other.width + x], got[y * e.dst.width + x]) << e.what << " at " << x << "," << y;
        }
    }
}

// Nearest copies 16-bit patterns whatever their sign, and floats bit for bit
// (NaNs and negative zero included).
TEST_P(ResizeDriver, NearestCopiesBitPatterns)
{
    // Four float bit patterns, each written twice by the 2x nearest run. memcmp compares bits, so
    // NaN payloads and the sign of zero must survive, where a float comparison would treat NaNs as
    // unequal and both zeros as equal.
    const uint32_t kFloats[4] = {0x7FC00001u, 0x80000000u, 0xFF800000u, 0x3F800000u};
    auto src = Image(16, 1);
    auto dst = Image(32, 1);
    std::memcpy(src->data(), kFloats, 16);
    // 16 bytes hold 4 floats of source and 32 bytes hold 8 floats of destination, so the steps
    // equal the row sizes.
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
    // At factor 1 the 4 x 2 ROI fills only the top-left 4 x 2 of the 5 x 3 destination, and only
    // that block is checked.
    auto src = Image(6, 4);
    src->fillRandom(rng);
    for (ResizeKind kind : {ResizeKindNearest, ResizeKindLinear}) {
        for (double shift : {100.0, -100.0}) {
            auto dst = Image(5, 3);
            ASSERT_EQ(PixStsOk, kResizeDrivers[variant()](src->data(), {6, 4}, 6, {1, 1, 4, 2}, dst->data(), 5, {5, 3},
                                                          1.0, 1.0, shift, shift, 1, 1, ResizeType8u, 0, kind, 0));
            // The clamp goes to the image's edges, not the ROI's. Column 5 and row 3 lie outside
            // the ROI {1, 1, 4, 2}, so a clamp to the ROI would fail here.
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
    // The kernel slots are called directly, skipping the driver's checks, so each kernel must
    // handle zero and negative sizes by itself.
    const ResizeKernelEntry* set = ResizeKernelTable[ResizeKernelSetOfVariant[variant()]];
    auto src = Image(16, 2), dst = Image(16, 2);
    dst->fill(0x5A);
    // One set of offsets, weights, row indices and buffers serves every kernel. With no rows or
    // columns asked for, none of them should be read, so their contents do not matter.
    const int32_t offsets[2] = {0, 0};
    const ResizeLinearWeightPair pairs[2] = {{16384, 0}, {16384, 0}};
    const uint16_t rows[2] = {0, 0};
    int16_t buf0[32], buf1[32];
    // Cubic, four-tap, Lanczos-3 and six-tap: fractions, weights, float rows.
    const float t[2] = {0, 0};
    const ResizeTap4Weights w4[2] = {};
    const ResizeTap6Weights w6[2] = {};
    float fb[6][32];
    float* f[6] = {fb[0], fb[1], fb[2], fb[3], fb[4], fb[5]};
    // A zero or negative width or height on either axis, each with the other axis at 2 or -3.
    for (PixSize size : {PixSize{0, 2}, PixSize{2, 0}, PixSize{-3, 2}, PixSize{2, -3}}) {
        for (int base : {ResizeSlotNearestC1, ResizeSlotNearestC3, ResizeSlotNearestC4})
            set[base].nearest(src->data(), dst->data(), 16, size.width, size.height, offsets, offsets, 3);
        for (int base : {ResizeSlotLinearC1, ResizeSlotLinearC3C4})
            set[base].linear(src->data(), dst->data(), 16, 16, size.width, size.height, offsets, offsets, rows, pairs,
                             buf0, buf1, 4, 3);
        for (int base : {ResizeSlotCubicC1, ResizeSlotCubicC3C4})
            set[base].cubic(src->data(), dst->data(), 16, 16, size.width, size.height, offsets, offsets, t, t, f[0],
                            f[1], f[2], f[3], 4, 3);
        for (int base : {ResizeSlotTap4C1, ResizeSlotTap4C3C4})
            set[base].tap4(src->data(), dst->data(), 16, 16, size.width, size.height, offsets, offsets, w4, w4, f[0],
                           f[1], f[2], f[3], 4, 3);
        for (int base : {ResizeSlotLanczosC1, ResizeSlotLanczosC3C4})
            set[base].lanczos(src->data(), dst->data(), 16, 16, size.width, size.height, offsets, offsets, w6, w6, f[0],
                              f[1], f[2], f[3], f[4], f[5], 0, 0, 2, 2, 1, 4, 3);
        for (int base : {ResizeSlotTap6C1, ResizeSlotTap6C3C4})
            set[base].tap6(src->data(), dst->data(), 16, 16, size.width, size.height, offsets, offsets, w6, w6, f[0],
                           f[1], f[2], f[3], f[4], f[5], 4, 3);
    }
    // Any byte not still 0x5A means a kernel wrote although it was given an empty size.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(0x5A, dst->row(y)[x]);
}

// Every test above runs once for each variant that AllVariants() yields, with VariantName naming
// the instances.
INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeDriver, AllVariants(), VariantName);

}  // namespace
}  // namespace vgtest
