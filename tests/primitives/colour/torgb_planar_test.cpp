// Planar 4:2:0 to RGB555, RGB565, RGB24 and RGB32 on every variant.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pix/pix_colour.h"
#include "pix_variants.h"
#include "torgb_test_util.h"

using namespace vgtest;
using namespace vgtest::torgb;

namespace {

class I420ToRgb : public VariantTest {};

enum class Target { RGB555, RGB565, RGB24, RGB32 };

int Bpp(Target t)
{
    return t == Target::RGB24 ? 3 : t == Target::RGB32 ? 4 : 2;
}

PixStatus Convert(Target t, const uint8_t* const planes[3], const int steps[3], uint8_t* dst, int dstStep, PixSize size,
                  int alpha = 255)
{
    switch (t) {
    case Target::RGB555: return PixConvertI420ToRGB555(planes, steps, reinterpret_cast<uint16_t*>(dst), dstStep, size);
    case Target::RGB565: return PixConvertI420ToRGB565(planes, steps, reinterpret_cast<uint16_t*>(dst), dstStep, size);
    case Target::RGB24: return PixConvertI420ToRGB24(planes, steps, dst, dstStep, size);
    default: return PixConvertI420ToRGB32(planes, steps, dst, dstStep, size, alpha);
    }
}

// Converts random images of every size and compares with the model: chroma
// planes exactly as large as the operation reads, every plane and the target
// against a guard page, padded and unaligned rows.
void CheckRandom(Target t, int variant)
{
    std::mt19937 rng(1234 + static_cast<int>(t));
    const bool odd16 = t == Target::RGB555 || t == Target::RGB565;
    int k = 0;
    for (int h : Heights())
        for (int w : Widths()) {
            ++k;
            const int cw = odd16 ? (w + 1) / 2 : w / 2, ch = odd16 ? (h + 1) / 2 : h / 2;
            const PixOperand src = PlanarSource(w, h, cw, ch, Pad(k), Side(k), rng);
            const int dstStep = w * Bpp(t) + Pad(k + 1);
            Image dst(w * Bpp(t), h, dstStep, Side(k + 3), rng);
            const int alpha = 0x100 + k;
            switch (t) {
            case Target::RGB555:
            case Target::RGB565:
                ref::I420ToRGB16(PlanarRef(src), dst.expect.data(), dstStep, w, h, t == Target::RGB565);
                break;
            case Target::RGB24:
                ref::I420ToRGB24(PlanarRef(src), dst.expect.data(), dstStep, w, h, variant, false);
                break;
            case Target::RGB32:
                ref::I420ToRGB32(PlanarRef(src), dst.expect.data(), dstStep, w, h, variant, alpha);
                break;
            }
            const PixStatus want = odd16 || ((w | h) & 1) == 0 ? PixStsOk : PixStsOddSize;
            ASSERT_EQ(want, Convert(t, src.cptrs(), src.steps(), dst.data(), dstStep, {w, h}, alpha)) << w << "x" << h;
            ASSERT_TRUE(dst.Matches()) << w << "x" << h << " first difference at byte " << dst.FirstDiff();
        }
}

TEST_P(I420ToRgb, RGB555MatchesModel)
{
    CheckRandom(Target::RGB555, variant());
}
TEST_P(I420ToRgb, RGB565MatchesModel)
{
    CheckRandom(Target::RGB565, variant());
}
TEST_P(I420ToRgb, RGB24MatchesModel)
{
    CheckRandom(Target::RGB24, variant());
}
TEST_P(I420ToRgb, RGB32MatchesModel)
{
    CheckRandom(Target::RGB32, variant());
}

// All planes, the target and all steps multiples of 16: variants 3 to 5 take
// the coarser form in the blocks of RGB24.
TEST_P(I420ToRgb, RGB24AlignedMatchesModel)
{
    std::mt19937 rng(99);
    for (int h : {2, 3, 6})
        for (int w : Widths()) {
            const int cs = (w / 2 + 15) & ~15, ys = (w + 15) & ~15, ds = (3 * w + 15) & ~15;
            GuardedImage yp(w, h, ys, GuardSide::Before), up(w / 2, h / 2, cs, GuardSide::Before),
                vp(w / 2, h / 2, cs, GuardSide::Before);
            for (GuardedImage* p : {&yp, &up, &vp})
                p->fillRandom(rng);
            Image dst(3 * w, h, ds, GuardSide::Before, rng);
            const uint8_t* planes[3] = {yp.data(), up.data(), vp.data()};
            const int steps[3] = {ys, cs, cs};
            ref::I420ToRGB24({{planes[0], planes[1], planes[2]}, {ys, cs, cs}}, dst.expect.data(), ds, w, h, variant(),
                             true);
            Convert(Target::RGB24, planes, steps, dst.data(), ds, {w, h});
            ASSERT_TRUE(dst.Matches()) << w << "x" << h << " first difference at byte " << dst.FirstDiff();
        }
}

// Worked examples on uniform images: (R, G, B) of the pixels of a 16 x 2 image.
struct UniformCase {
    Target target;
    int Y, U, V;
    bool aligned;
    int variantFrom, variantTo;  // inclusive
    int r, g, b;                 // for RGB555/565: r holds the expected word
};

const UniformCase kUniform[] = {
    {Target::RGB24, 52, 111, 176, false, 0, 0, 119, 10, 8},
    {Target::RGB24, 52, 111, 176, false, 1, 5, 118, 9, 8},
    {Target::RGB24, 52, 111, 176, true, 1, 2, 118, 9, 8},
    {Target::RGB24, 52, 111, 176, true, 3, 5, 118, 9, 7},
    {Target::RGB32, 52, 111, 176, false, 0, 0, 119, 10, 8},
    {Target::RGB32, 52, 111, 176, true, 1, 5, 118, 10, 8},
    {Target::RGB24, 57, 128, 100, false, 0, 5, 3, 70, 48},
    {Target::RGB24, 57, 128, 100, true, 3, 5, 2, 70, 47},
    {Target::RGB32, 57, 128, 100, false, 1, 5, 3, 71, 48},
    {Target::RGB32, 57, 128, 100, false, 0, 0, 3, 70, 48},
    {Target::RGB24, 235, 128, 128, true, 3, 5, 254, 254, 254},
    {Target::RGB24, 235, 128, 128, false, 0, 5, 255, 255, 255},
    {Target::RGB32, 235, 128, 128, true, 0, 5, 255, 255, 255},
    {Target::RGB32, 17, 64, 140, false, 1, 5, 20, 17, 0},
    {Target::RGB32, 17, 64, 140, false, 0, 0, 20, 16, 0},
    {Target::RGB24, 17, 64, 140, false, 0, 5, 20, 16, 0},
    {Target::RGB24, 16, 128, 128, true, 0, 5, 0, 0, 0},
    {Target::RGB24, 255, 128, 128, true, 0, 5, 255, 255, 255},
    {Target::RGB555, 235, 128, 128, false, 0, 5, 0x7FFF, 0, 0},
    {Target::RGB565, 235, 128, 128, false, 0, 5, 0xFFFF, 0, 0},
    {Target::RGB555, 16, 128, 128, false, 0, 5, 0x0000, 0, 0},
    {Target::RGB555, 57, 128, 100, false, 0, 5, 0x0105, 0, 0},
    {Target::RGB565, 57, 128, 100, false, 0, 5, 0x0225, 0, 0},
    {Target::RGB555, 17, 64, 140, false, 0, 5, 0x0840, 0, 0},
    {Target::RGB565, 17, 64, 140, false, 0, 5, 0x1080, 0, 0},
    {Target::RGB555, 52, 111, 176, false, 0, 5, (14 << 10) | (1 << 5) | 0, 0, 0},
    {Target::RGB555, 81, 90, 240, false, 0, 5, 0x7C00, 0, 0},
    {Target::RGB565, 81, 90, 240, false, 0, 5, 0xF800, 0, 0},
};

TEST_P(I420ToRgb, WorkedExamples)
{
    alignas(16) static uint8_t yp[2][16], up[16], vp[16], dst[160];
    for (const UniformCase& c : kUniform) {
        if (variant() < c.variantFrom || variant() > c.variantTo)
            continue;
        std::memset(yp, c.Y, sizeof yp);
        std::memset(up, c.U, sizeof up);
        std::memset(vp, c.V, sizeof vp);
        std::memset(dst, 0xAA, sizeof dst);
        const uint8_t* planes[3] = {yp[0], up, vp};
        const int steps[3] = {16, 16, 16};
        // Shifting pDst by 4 bytes breaks the alignment of the target.
        uint8_t* d = c.aligned ? dst : dst + 4;
        ASSERT_EQ(PixStsOk, Convert(c.target, planes, steps, d, 64, {16, 2}));
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 16; ++x) {
                const uint8_t* p = d + row * 64 + x * Bpp(c.target);
                if (Bpp(c.target) == 2) {
                    ASSERT_EQ(c.r, p[0] | p[1] << 8) << "Y " << c.Y << " x " << x;
                } else {
                    ASSERT_EQ((std::vector<int>{c.b, c.g, c.r}), (std::vector<int>{p[0], p[1], p[2]}))
                        << "Y " << c.Y << " U " << c.U << " V " << c.V << " x " << x;
                    if (Bpp(c.target) == 4) {
                        ASSERT_EQ(255, p[3]);
                    }
                }
            }
    }
}

// RGB24 on variants 3 to 5 takes the coarser form only when all eight of the
// three plane pointers, pDst, the three source steps and dstStep are multiples
// of 16: moving any one of them off the boundary brings back the SSE2 form.
// Y = 52, U = 111, V = 176 gives blue 7 in the coarser form and 8 otherwise.
TEST_P(I420ToRgb, RGB24AlignedCaseNeedsEveryPointerAndStep)
{
    alignas(16) static uint8_t yb[64], ub[32], vb[32], db[112];
    for (int broken = -1; broken < 8; ++broken) {
        std::memset(yb, 52, sizeof yb);
        std::memset(ub, 111, sizeof ub);
        std::memset(vb, 176, sizeof vb);
        std::memset(db, 0xAA, sizeof db);
        const int off = 1;
        const uint8_t* planes[3] = {yb + (broken == 0 ? off : 0), ub + (broken == 1 ? off : 0),
                                    vb + (broken == 2 ? off : 0)};
        uint8_t* d = db + (broken == 3 ? off : 0);
        const int steps[3] = {broken == 4 ? 17 : 16, broken == 5 ? 17 : 16, broken == 6 ? 17 : 16};
        const int ds = broken == 7 ? 49 : 48;
        ASSERT_EQ(PixStsOk, PixConvertI420ToRGB24(planes, steps, d, ds, {16, 2}));
        const int want = variant() >= 3 && broken < 0 ? 7 : 8;
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(want, d[row * ds + 3 * x]) << "criterion " << broken << " row " << row << " x " << x;
        EXPECT_EQ(0xAA, d[ds + 48]);
    }
}

// A 21 x 5 image to RGB24: columns 0..19 of rows 0..3 written, column 20 and
// row 4 keep their bytes; the status says the size was odd.
TEST_P(I420ToRgb, OddSizeLeavesLastColumnAndRow)
{
    std::vector<uint8_t> y(21 * 5, 100), u(10 * 2, 90), v(10 * 2, 200), dst(63 * 5, 0x5A);
    const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int steps[3] = {21, 10, 10};
    EXPECT_EQ(PixStsOddSize, PixConvertI420ToRGB24(planes, steps, dst.data(), 63, {21, 5}));
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 63; ++x) {
            const bool written = r < 4 && x < 60;
            if (!written) {
                ASSERT_EQ(0x5A, dst[r * 63 + x]) << r << "," << x;
            }
        }
    EXPECT_NE(0x5A, dst[0]);
    // A 1 x 1 image: RGB24 / RGB32 write nothing; RGB555 converts the pixel.
    uint8_t one[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(PixStsOddSize, PixConvertI420ToRGB32(planes, steps, one, 4, {1, 1}, 255));
    EXPECT_EQ(0x5A, one[0]);
    uint16_t word = 0xFFFF;
    EXPECT_EQ(PixStsOk, PixConvertI420ToRGB555(planes, steps, &word, 2, {1, 1}));
    EXPECT_EQ(ref::Pack555(ref::FormP4(100, 90, 200)), word);
}

// An odd byte step of a 16-bit target is used in whole words: 1001 bytes
// place rows 1000 bytes apart, and nothing between rows is written.
TEST_P(I420ToRgb, OddDestinationStepIsWholeWords)
{
    std::vector<uint8_t> y(500 * 3, 60), u(250 * 2, 100), v(250 * 2, 150);
    std::vector<uint8_t> dst(1001 * 3, 0xEE);
    const uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int steps[3] = {500, 250, 250};
    ASSERT_EQ(PixStsOk, PixConvertI420ToRGB565(planes, steps, reinterpret_cast<uint16_t*>(dst.data()), 1001, {10, 3}));
    const uint16_t w = ref::Pack565(ref::FormP4(60, 100, 150));
    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(w, dst[r * 1000 + 2 * x] | dst[r * 1000 + 2 * x + 1] << 8);
        ASSERT_EQ(0xEE, dst[r * 1000 + 20]);
    }
}

// Negative steps (a bottom-up target, a bottom-up source) give the rows of
// the top-down conversion in reverse order.
TEST_P(I420ToRgb, NegativeStepsReverseRows)
{
    std::mt19937 rng(3);
    const int w = 37, h = 6, cw = 19, ch = 3;
    const PixOperand src = PlanarSource(w, h, cw, ch, 0, GuardSide::After, rng);
    for (Target t : {Target::RGB555, Target::RGB24, Target::RGB32}) {
        const int rb = w * Bpp(t);
        std::vector<uint8_t> down(rb * h, 0), up(rb * h, 0);
        ASSERT_GE(Convert(t, src.cptrs(), src.steps(), down.data(), rb, {w, h}), 0);
        // Flip the source too: rows read bottom-up, chroma rows likewise.
        const uint8_t* flipped[3] = {src.cptrs()[0] + (h - 1) * src.steps()[0],
                                     src.cptrs()[1] + (ch - 1) * src.steps()[1],
                                     src.cptrs()[2] + (ch - 1) * src.steps()[2]};
        const int negSteps[3] = {-src.steps()[0], -src.steps()[1], -src.steps()[2]};
        ASSERT_GE(Convert(t, flipped, negSteps, up.data() + (h - 1) * rb, -rb, {w, h}), 0);
        EXPECT_EQ(down, up);
    }
}

// Checks in order: null plane array, step array or target -8; sizes -6; then
// a null plane -8; nothing written.
TEST_P(I420ToRgb, ArgumentChecks)
{
    uint8_t y[16] = {}, u[4] = {}, v[4] = {};
    const uint8_t* planes[3] = {y, u, v};
    const uint8_t* noU[3] = {y, nullptr, v};
    const uint8_t* noV[3] = {y, u, nullptr};
    const uint8_t* noY[3] = {nullptr, u, v};
    const int steps[3] = {4, 2, 2};
    struct Case {
        const uint8_t* const* planes;
        const int* steps;
        bool nullDst;
        PixSize size;
        PixStatus want;
    };
    const Case cases[] = {
        {nullptr, steps, false, {4, 4}, PixStsNullPtr},  {nullptr, steps, false, {0, 4}, PixStsNullPtr},
        {planes, nullptr, false, {4, 4}, PixStsNullPtr}, {planes, steps, true, {0, 0}, PixStsNullPtr},
        {planes, steps, false, {0, 4}, PixStsBadSize},   {planes, steps, false, {4, -1}, PixStsBadSize},
        {noU, steps, false, {0, 4}, PixStsBadSize},      {noU, steps, false, {4, 4}, PixStsNullPtr},
        {noV, steps, false, {4, 4}, PixStsNullPtr},      {noY, steps, false, {4, 4}, PixStsNullPtr},
        {noY, steps, false, {4, 0}, PixStsBadSize},
    };
    for (Target t : {Target::RGB555, Target::RGB565, Target::RGB24, Target::RGB32})
        for (const Case& c : cases) {
            std::vector<uint8_t> dst(64, 0x33);
            EXPECT_EQ(c.want, Convert(t, c.planes, c.steps, c.nullDst ? nullptr : dst.data(), 16, c.size));
            EXPECT_EQ(std::vector<uint8_t>(64, 0x33), dst);
        }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, I420ToRgb, AllVariants(), VariantName);

// The reference forms against the values worked out by hand.
TEST(TorgbForms, PlanarExamples)
{
    using ref::Rgb;
    EXPECT_EQ((Rgb{119, 10, 8}), ref::FormW(52, 111, 176));
    EXPECT_EQ((Rgb{118, 9, 8}), ref::FormNG(52, 111, 176));
    EXPECT_EQ((Rgb{118, 10, 8}), ref::FormNR(52, 111, 176));
    EXPECT_EQ((Rgb{118, 9, 7}), ref::FormH(52, 111, 176));
    EXPECT_EQ((Rgb{118, 9, 7}), ref::FormP4(52, 111, 176));
    EXPECT_EQ((Rgb{254, 254, 254}), ref::FormH(235, 128, 128));
    EXPECT_EQ((Rgb{254, 254, 254}), ref::FormP4(235, 128, 128));
    EXPECT_EQ((Rgb{255, 255, 255}), ref::FormNR(235, 128, 128));
    EXPECT_EQ((Rgb{3, 70, 47}), ref::FormP4(57, 128, 100));
    EXPECT_EQ((Rgb{20, 16, 0}), ref::FormP4(17, 64, 140));
    EXPECT_EQ((Rgb{254, 0, 0}), ref::FormP4(81, 90, 240));
}

}  // namespace
