// Packed 4:2:2 (YUY2, UYVY) to RGB on every variant.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pix/pix_colour.h"
#include "pix_variants.h"
#include "torgb_test_util.h"

using namespace vgtest;
using namespace vgtest::torgb;

namespace {

class PackedToRgb : public VariantTest {};

enum class Op { UYVYToRGB32, YUY2ToRGB24, YUY2ToRGB32, YUY2ToRGB555, YUY2ToRGB565 };

int Bpp(Op op)
{
    return op == Op::YUY2ToRGB24 ? 3 : (op == Op::YUY2ToRGB555 || op == Op::YUY2ToRGB565) ? 2 : 4;
}
int MinWidth(Op op)
{
    return op == Op::YUY2ToRGB24 || op == Op::YUY2ToRGB32 ? 2 : 1;
}

PixStatus Convert(Op op, const uint8_t* s, int ss, uint8_t* d, int ds, PixSize size, int alpha = 255)
{
    switch (op) {
    case Op::UYVYToRGB32: return PixConvertUYVYToRGB32(s, ss, d, ds, size, alpha);
    case Op::YUY2ToRGB24: return PixConvertYUY2ToRGB24(s, ss, d, ds, size);
    case Op::YUY2ToRGB32: return PixConvertYUY2ToRGB32(s, ss, d, ds, size, alpha);
    case Op::YUY2ToRGB555: return PixConvertYUY2ToRGB555(s, ss, reinterpret_cast<uint16_t*>(d), ds, size);
    default: return PixConvertYUY2ToRGB565(s, ss, reinterpret_cast<uint16_t*>(d), ds, size);
    }
}

void Model(Op op, const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int variant, int alpha)
{
    switch (op) {
    case Op::UYVYToRGB32: return ref::UYVYToRGB32(s, ss, d, ds, w, h, variant, alpha);
    case Op::YUY2ToRGB24: return ref::YUY2ToRGB24(s, ss, d, ds, w, h, variant);
    case Op::YUY2ToRGB32: return ref::YUY2ToRGB32(s, ss, d, ds, w, h, variant, alpha);
    case Op::YUY2ToRGB555: return ref::YUY2ToRGB16(s, ss, d, ds, w, h, variant, false);
    default: return ref::YUY2ToRGB16(s, ss, d, ds, w, h, variant, true);
    }
}

// Random images of every size; rows contiguous (the 16-bit targets' one-run
// path), contiguous with an odd target step of 2w + 1, and padded; source and
// target against guard pages on either side.
void CheckRandom(Op op, int variant)
{
    std::mt19937 rng(77 + static_cast<int>(op));
    int k = 0;
    for (int h : Heights())
        for (int w : Widths()) {
            if (w < MinWidth(op))
                continue;
            const int padPairs[3][2] = {{0, 0}, {0, 1}, {Pad(k + 2), Pad(k + 3)}};
            for (const auto& pp : padPairs) {
                ++k;
                const int ss = 2 * w + pp[0], ds = Bpp(op) * w + pp[1];
                GuardedImage src(2 * w, h, ss, Side(k));
                src.fillRandom(rng);
                Image dst(Bpp(op) * w, h, ds, Side(k + 3), rng);
                const int alpha = 0x100 + k;
                Model(op, src.data(), ss, dst.expect.data(), ds, w, h, variant, alpha);
                ASSERT_EQ(PixStsOk, Convert(op, src.data(), ss, dst.data(), ds, {w, h}, alpha)) << w << "x" << h;
                ASSERT_TRUE(dst.Matches())
                    << w << "x" << h << " steps " << ss << "," << ds << " first difference at " << dst.FirstDiff();
            }
        }
}

TEST_P(PackedToRgb, UYVYToRGB32MatchesModel)
{
    CheckRandom(Op::UYVYToRGB32, variant());
}
TEST_P(PackedToRgb, YUY2ToRGB24MatchesModel)
{
    CheckRandom(Op::YUY2ToRGB24, variant());
}
TEST_P(PackedToRgb, YUY2ToRGB32MatchesModel)
{
    CheckRandom(Op::YUY2ToRGB32, variant());
}
TEST_P(PackedToRgb, YUY2ToRGB555MatchesModel)
{
    CheckRandom(Op::YUY2ToRGB555, variant());
}
TEST_P(PackedToRgb, YUY2ToRGB565MatchesModel)
{
    CheckRandom(Op::YUY2ToRGB565, variant());
}

// Worked examples on uniform rows: the value of pixel x of a w-pixel row.
struct UniformCase {
    Op op;
    int Y, U, V;
    int w, x;
    bool simd;    // the case holds on the SIMD variants (else on variant 0)
    int r, g, b;  // for the 16-bit targets r holds the word
};

const UniformCase kUniform[] = {
    // White: YUY2 scalar 254, RGB24 vector 255 for whole pairs, RGB32 254.
    {Op::YUY2ToRGB24, 235, 128, 128, 9, 0, false, 254, 254, 254},
    {Op::YUY2ToRGB24, 235, 128, 128, 9, 7, true, 255, 255, 255},
    {Op::YUY2ToRGB24, 235, 128, 128, 9, 8, true, 254, 254, 254},
    {Op::YUY2ToRGB24, 235, 128, 128, 10, 9, true, 255, 255, 255},
    {Op::YUY2ToRGB32, 235, 128, 128, 16, 3, true, 254, 254, 254},
    {Op::YUY2ToRGB32, 235, 128, 128, 16, 3, false, 254, 254, 254},
    {Op::YUY2ToRGB24, 180, 128, 128, 8, 1, false, 190, 190, 190},
    {Op::YUY2ToRGB24, 180, 128, 128, 8, 1, true, 191, 191, 191},
    {Op::YUY2ToRGB32, 180, 128, 128, 8, 1, true, 190, 190, 190},
    {Op::YUY2ToRGB555, 16, 23, 100, 8, 0, false, 0x00E0, 0, 0},
    {Op::YUY2ToRGB555, 16, 23, 100, 8, 0, true, 0x0100, 0, 0},
    {Op::YUY2ToRGB555, 16, 124, 71, 10, 0, true, 0x00C0, 0, 0},
    {Op::YUY2ToRGB555, 16, 124, 71, 10, 8, true, 0x00A0, 0, 0},
    {Op::YUY2ToRGB555, 16, 128, 128, 4, 0, false, 0x0000, 0, 0},
    {Op::YUY2ToRGB555, 235, 128, 128, 4, 0, false, 0x7FFF, 0, 0},
    {Op::YUY2ToRGB565, 235, 128, 128, 4, 0, false, 0xFFFF, 0, 0},
    {Op::YUY2ToRGB555, 0, 0, 0, 4, 0, false, 0x0200, 0, 0},
    {Op::YUY2ToRGB565, 0, 0, 0, 4, 0, false, 0x0420, 0, 0},
    // UYVY: white 255, black 0, grey 100 -> 98 everywhere; (16, 160, 16)
    // gives green 78 in a vector block and 79 from the scalar formula.
    {Op::UYVYToRGB32, 235, 128, 128, 9, 0, true, 255, 255, 255},
    {Op::UYVYToRGB32, 235, 128, 128, 9, 8, true, 255, 255, 255},
    {Op::UYVYToRGB32, 235, 128, 128, 3, 2, false, 255, 255, 255},
    {Op::UYVYToRGB32, 16, 128, 128, 9, 3, true, 0, 0, 0},
    {Op::UYVYToRGB32, 100, 128, 128, 9, 3, true, 98, 98, 98},
    {Op::UYVYToRGB32, 100, 128, 128, 9, 3, false, 98, 98, 98},
    {Op::UYVYToRGB32, 16, 160, 16, 8, 0, true, 0, 78, 65},
    {Op::UYVYToRGB32, 16, 160, 16, 10, 8, true, 0, 79, 65},
    {Op::UYVYToRGB32, 16, 160, 16, 10, 1, false, 0, 79, 65},
};

TEST_P(PackedToRgb, WorkedExamples)
{
    for (const UniformCase& c : kUniform) {
        if ((variant() > 0) != c.simd)
            continue;
        std::vector<uint8_t> src(2 * c.w + 2);
        FillPacked(src.data(), 0, c.w, 1, c.Y, c.U, c.V, c.op == Op::UYVYToRGB32);
        std::vector<uint8_t> dst(4 * c.w + 4, 0xAA);
        // A padded target step keeps the 16-bit targets on their row path.
        ASSERT_EQ(PixStsOk, Convert(c.op, src.data(), 2 * c.w, dst.data(), 4 * c.w + 4, {c.w, 1}, 0x1FF));
        const uint8_t* p = dst.data() + c.x * Bpp(c.op);
        if (Bpp(c.op) == 2) {
            EXPECT_EQ(c.r, p[0] | p[1] << 8) << "Y " << c.Y << " w " << c.w << " x " << c.x;
        } else {
            EXPECT_EQ((std::vector<int>{c.b, c.g, c.r}), (std::vector<int>{p[0], p[1], p[2]}))
                << "Y " << c.Y << " U " << c.U << " V " << c.V << " w " << c.w << " x " << c.x;
            if (Bpp(c.op) == 4) {
                EXPECT_EQ(0xFF, p[3]);
            }
        }
    }
}

// 10 x 2 to RGB555 with both steps 20: one run over the image, so on a SIMD
// variant pixels 0..15 of the image come from the vector form and 16..19 from
// the scalar formula; with a target step of 24 each row is its own run and
// pixels 8 and 9 of each row take the scalar formula.
TEST_P(PackedToRgb, RGB555RunSplitFollowsTheRowLayout)
{
    std::vector<uint8_t> src(40);
    FillPacked(src.data(), 20, 10, 2, 16, 23, 100, false);
    const uint16_t vec = 0x0100, scalar = 0x00E0;
    const uint16_t block = variant() > 0 ? vec : scalar;
    for (int ds : {20, 21, 24}) {
        std::vector<uint16_t> dst(24, 0xABCD);
        ASSERT_EQ(PixStsOk, PixConvertYUY2ToRGB555(src.data(), 20, dst.data(), ds, {10, 2}));
        const int rowWords = ds / 2;
        for (int i = 0; i < 20; ++i) {
            const int r = i / 10, c = i % 10;
            const bool inBlock = ds < 24 ? i < 16 : c < 8;
            ASSERT_EQ(inBlock ? block : scalar, dst[r * rowWords + c]) << "step " << ds << " pixel " << i;
        }
        if (ds == 24) {
            EXPECT_EQ(0xABCD, dst[10]);
        }
    }
}

// An odd target step off the one-run path: rows start 2 (dstStep >> 1) bytes
// apart.
TEST_P(PackedToRgb, OddTargetStepOnRowPath)
{
    std::vector<uint8_t> src(3 * 14);
    FillPacked(src.data(), 14, 6, 3, 120, 100, 140, false);
    std::vector<uint8_t> dst(3 * 15, 0x11);
    ASSERT_EQ(PixStsOk, PixConvertYUY2ToRGB565(src.data(), 14, reinterpret_cast<uint16_t*>(dst.data()), 15, {6, 3}));
    const uint16_t w = ref::Pack565(ref::FormPacked(120, 100, 140));
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(w, dst[r * 14 + 2 * x] | dst[r * 14 + 2 * x + 1] << 8) << r << "," << x;
    EXPECT_EQ(0x11, dst[3 * 14]);
}

// Width 1: YUY2 to RGB555 / RGB565 and UYVY to RGB32 convert each row's pixel
// with its one chroma byte as U and V, reading nothing before the row.
TEST_P(PackedToRgb, WidthOneUsesItsOwnChroma)
{
    GuardedImage src(2, 3, 2, GuardSide::Before);
    for (int r = 0; r < 3; ++r) {
        src.row(r)[0] = static_cast<uint8_t>(60 + 40 * r);
        src.row(r)[1] = static_cast<uint8_t>(90 + 30 * r);
    }
    uint16_t w555[3], w565[3];
    uint8_t rgb32[12];
    ASSERT_EQ(PixStsOk, PixConvertYUY2ToRGB555(src.data(), 2, w555, 2, {1, 3}));
    ASSERT_EQ(PixStsOk, PixConvertYUY2ToRGB565(src.data(), 2, w565, 2, {1, 3}));
    ASSERT_EQ(PixStsOk, PixConvertUYVYToRGB32(src.data(), 2, rgb32, 4, {1, 3}, 0x17F));
    for (int r = 0; r < 3; ++r) {
        const int a = src.row(r)[0], b = src.row(r)[1];
        EXPECT_EQ(ref::Pack555(ref::FormPacked(a, b, b)), w555[r]);
        EXPECT_EQ(ref::Pack565(ref::FormPacked(a, b, b)), w565[r]);
        const ref::Rgb c = ref::FormUyvy(b, a, a);
        EXPECT_EQ((std::vector<int>{c.b, c.g, c.r, 0x7F}),
                  (std::vector<int>{rgb32[4 * r], rgb32[4 * r + 1], rgb32[4 * r + 2], rgb32[4 * r + 3]}));
    }
}

// A bottom-up target (negative step) holds the rows of the top-down
// conversion in reverse order.
TEST_P(PackedToRgb, NegativeTargetStepReversesRows)
{
    std::mt19937 rng(4);
    const int w = 21, h = 4;
    GuardedImage src(2 * w, h, 2 * w);
    src.fillRandom(rng);
    for (Op op : {Op::UYVYToRGB32, Op::YUY2ToRGB24, Op::YUY2ToRGB32, Op::YUY2ToRGB555, Op::YUY2ToRGB565}) {
        const int rb = w * Bpp(op);
        std::vector<uint8_t> down(rb * h, 0), up(rb * h, 0);
        ASSERT_EQ(PixStsOk, Convert(op, src.data(), 2 * w, down.data(), rb, {w, h}));
        ASSERT_EQ(PixStsOk, Convert(op, src.data(), 2 * w, up.data() + (h - 1) * rb, -rb, {w, h}));
        for (int r = 0; r < h; ++r)
            ASSERT_TRUE(std::equal(down.begin() + r * rb, down.begin() + (r + 1) * rb, up.begin() + (h - 1 - r) * rb))
                << static_cast<int>(op) << " row " << r;
    }
}

// Null pointers before sizes; the minimum widths; nothing written.
TEST_P(PackedToRgb, ArgumentChecks)
{
    uint8_t src[64] = {};
    struct Case {
        bool nullSrc, nullDst;
        PixSize size;
        bool wideOnly;  // -6 only where the minimum width is 2
    };
    const Case cases[] = {
        {true, false, {4, 2}, false},  {false, true, {4, 2}, false},  {true, true, {0, 0}, false},
        {false, false, {0, 2}, false}, {false, false, {4, 0}, false}, {false, false, {-3, 2}, false},
        {false, false, {1, 2}, true},
    };
    for (Op op : {Op::UYVYToRGB32, Op::YUY2ToRGB24, Op::YUY2ToRGB32, Op::YUY2ToRGB555, Op::YUY2ToRGB565})
        for (const Case& c : cases) {
            std::vector<uint8_t> dst(64, 0x44);
            const PixStatus want = c.nullSrc || c.nullDst ? PixStsNullPtr
                                   : c.wideOnly           ? (MinWidth(op) == 2 ? PixStsBadSize : PixStsOk)
                                                          : PixStsBadSize;
            EXPECT_EQ(want, Convert(op, c.nullSrc ? nullptr : src, 8, c.nullDst ? nullptr : dst.data(), 16, c.size));
            if (want != PixStsOk) {
                EXPECT_EQ(std::vector<uint8_t>(64, 0x44), dst);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, PackedToRgb, AllVariants(), VariantName);

TEST(TorgbForms, PackedExamples)
{
    using ref::Rgb;
    EXPECT_EQ(47, ref::FormPacked(16, 124, 71).g);
    EXPECT_EQ(48, ref::FormP4(16, 124, 71).g);
    EXPECT_EQ(28, ref::FormPacked(19, 121, 100).g);
    EXPECT_EQ(29, ref::FormCentred(19, 121, 100).g);
    EXPECT_EQ((Rgb{0, 79, 65}), ref::FormUyvy(16, 160, 16));
    EXPECT_EQ((Rgb{0, 78, 65}), ref::FormNG(16, 160, 16));
    EXPECT_EQ(135, ref::FormPacked(0, 0, 0).g);
}

}  // namespace
