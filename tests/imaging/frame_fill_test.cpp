// Solid colour fills and their helpers against models written from the
// formulas, on frames and rows that end at guard pages.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame_test_util.h"
#include "guarded.h"
#include "imaging/alpha_plane.h"
#include "imaging/frame_fill.h"

namespace {

using namespace frametest;
using vgtest::GuardedBuffer;
using vgtest::GuardSide;

// A weighted sum of two bytes in 1/256 units, rounded up by 255 and clamped. Example: 255 and 255,
// both at weight 255, give 130305 >> 8 = 509, clamped to 255.
uint8_t RefBlend(unsigned x, unsigned wx, unsigned y, unsigned wy)
{
    unsigned v = (x * wx + y * wy + 255) >> 8;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

TEST(RgbToYuvBT601, Examples)
{
    struct Case {
        DWORD colour;
        bool fp;
        int y, cb, cr;
    } cases[] = {
        {0x0000FF, true, 82, 90, 240},    {0x00FF00, true, 145, 54, 34},  {0xFF0000, true, 41, 240, 110},
        {0xFFFFFF, true, 235, 128, 128},  {0x000000, true, 16, 128, 128}, {0x0000FF, false, 81, 90, 239},
        {0xFFFFFF, false, 235, 128, 127},
    };
    for (const Case& c : cases) {
        // The result holds Y in the low byte, then Cb and Cr, with the top byte zero. The fp flag
        // changes rounding, which the cases show differing by one.
        DWORD v = RgbToYuvBT601(c.colour, c.fp);
        EXPECT_EQ(static_cast<int>(v & 0xFF), c.y) << std::hex << c.colour << " fp " << c.fp;
        EXPECT_EQ(static_cast<int>((v >> 8) & 0xFF), c.cb) << std::hex << c.colour;
        EXPECT_EQ(static_cast<int>((v >> 16) & 0xFF), c.cr) << std::hex << c.colour;
        EXPECT_EQ(v >> 24, 0u);
    }
}

TEST(PackSolidColor, EveryFormat)
{
    struct Case {
        DWORD fcc;
        DWORD colour;
        std::vector<int> bytes;
    } cases[] = {
        {kFrameUYVY, 0xFF0000FF, {90, 82, 240, 82}},
        {kFrameHDYC, 0xFF0000FF, {90, 82, 240, 82}},
        {kFrameYUY2, 0xFF0000FF, {82, 90, 82, 240}},
        {kFrameYVYU, 0xFF0000FF, {82, 240, 82, 90}},
        {kFrameI420, 0xFF0000FF, {82, 90, 240}},
        {kFrameYV12, 0xFF0000FF, {82, 90, 240}},
        {kFrameARGB32, 0x80112233, {0x11, 0x22, 0x33, 0x80}},
        {kFrameRGB32, 0xFF0000FF, {0, 0, 255, 255}},
        {kFrameRGB24, 0x00112233, {0x11, 0x22, 0x33}},
        {kFrameRGB565, 0xFFFFFFFF, {0xFF, 0xFF}},
        {kFrameRGB555, 0xFFFFFFFF, {0xFF, 0x7F}},
        {kFrameRGB565, 0xFF0000FF, {0x00, 0xF8}},
    };
    for (const Case& c : cases) {
        BYTE out[4] = {};
        int n = 0;
        ASSERT_TRUE(PackSolidColor(c.fcc, c.colour, out, &n)) << std::hex << c.fcc;
        ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[i], c.bytes[static_cast<size_t>(i)]) << std::hex << c.fcc << " byte " << i;
    }
    BYTE out[4];
    // RGB8, the v210 code and a null output buffer are each refused.
    EXPECT_FALSE(PackSolidColor(kFrameRGB8, 0, out, nullptr));
    EXPECT_FALSE(PackSolidColor(0x30313276 /* v210 */, 0, out, nullptr));
    EXPECT_FALSE(PackSolidColor(kFrameRGB32, 0, nullptr, nullptr));
}

TEST(BlendRows, MatchTheFormulaAroundTheBlockSize)
{
    std::mt19937 rng(7);
    // 300 exceeds a byte on purpose. The pattern reference uses the weights as given, while the
    // two-source reference clamps them to 255.
    const unsigned weights[][2] = {{127, 128}, {0, 255}, {255, 0}, {255, 255}, {300, 40}};
    // Counts straddle the 8, 16 and 32-byte block sizes, so both block loops and tails are
    // checked.
    for (uint32_t count : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 100u}) {
        for (auto w : weights) {
            // The guard after dst and b, and before a, catches reads or writes past either end.
            GuardedBuffer dst(count), a(count, GuardSide::Before), b(count);
            std::vector<uint8_t> before(count);
            BYTE pattern[8];
            for (auto& p : pattern)
                p = static_cast<BYTE>(rng());
            for (uint32_t i = 0; i < count; ++i) {
                before[i] = dst.data()[i] = static_cast<uint8_t>(rng());
                a.data()[i] = static_cast<uint8_t>(rng());
                b.data()[i] = static_cast<uint8_t>(rng());
            }
            BlendPatternRow(dst.data(), pattern, count, w[0], w[1]);
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(dst.data()[i], RefBlend(before[i], w[0], pattern[i % 8], w[1])) << count << " " << i;
            BlendBytesRow(dst.data(), a.data(), b.data(), count, w[0], w[1]);
            const unsigned wa = w[0] > 255 ? 255 : w[0], wb = w[1] > 255 ? 255 : w[1];
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(dst.data()[i], RefBlend(a.data()[i], wa, b.data()[i], wb)) << count << " " << i;
        }
    }
    BYTE row[3] = {0, 0, 0};
    const BYTE white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    BlendPatternRow(row, white, 3, 127, 128);
    EXPECT_EQ(row[0], 128);  // (0 x 127 + 255 x 128 + 255) >> 8
}

TEST(UnpremultiplyAlpha, Examples)
{
    struct Case {
        uint8_t v, a, expect;
    } cases[] = {{200, 255, 200}, {64, 128, 127}, {90, 0, 0}, {2, 1, 255}, {255, 128, 255}, {1, 3, 85}};
    for (const Case& c : cases) {
        BYTE px[4] = {c.v, c.v, c.v, c.a};
        UnpremultiplyAlpha(px, px, 1);
        EXPECT_EQ(px[0], c.expect) << int(c.v) << "/" << int(c.a);
        EXPECT_EQ(px[2], c.expect);
        // The alpha byte passes through unchanged.
        EXPECT_EQ(px[3], c.a);
    }
}

// Without the limit only alpha 1 differs: its colours multiply by 255.
TEST(UnpremultiplyAlpha, FullFactorDiffersOnlyAtAlphaOne)
{
    // Every (value, alpha) pair once: 65536 pixels with the value in bytes 0 and 2 and its
    // complement in byte 1.
    std::vector<BYTE> pairs, limited(65536 * 4), full(65536 * 4);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            pairs.insert(pairs.end(), {BYTE(v), BYTE(255 - v), BYTE(v), BYTE(a)});
    UnpremultiplyAlpha(limited.data(), pairs.data(), 65536);
    UnpremultiplyAlphaFull(full.data(), pairs.data(), 65536);
    for (size_t i = 0; i < pairs.size(); ++i) {
        // i | 3 is the alpha byte of the pixel holding byte i.
        const BYTE a = pairs[i | 3];
        // At alpha 1 the limited factor maps 1 to 32767 >> 8 = 127, while the full one turns any
        // nonzero colour into 255.
        const BYTE expect = a != 1 || (i & 3) == 3 ? limited[i] : BYTE(pairs[i] ? 255 : 0);
        ASSERT_EQ(full[i], expect) << i;
    }
}

TEST(UnpremultiplyAlpha, MatchesTheFormulaAroundTheBlockSize)
{
    std::mt19937 rng(11);
    for (uint32_t count : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 33u}) {
        GuardedBuffer src(count * 4, GuardSide::Before), dst(count * 4);
        for (size_t i = 0; i < src.size(); ++i)
            src.data()[i] = static_cast<uint8_t>(rng());
        UnpremultiplyAlpha(dst.data(), src.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* s = src.data() + 4 * i;
            const unsigned a = s[3];
            // The factor is 65280 / a, rounded, capped at 32767 and 0 for alpha 0. Example: a = 3
            // gives 21760, so 1 becomes 85.
            unsigned f = a ? (65280 + a / 2) / a : 0;
            f = f > 32767 ? 32767 : f;
            for (int c = 0; c < 3; ++c) {
                unsigned v = (s[c] * f) >> 8;
                ASSERT_EQ(dst.data()[4 * i + c], v > 255 ? 255 : v) << count << " " << i;
            }
            ASSERT_EQ(dst.data()[4 * i + 3], a);
        }
    }
}

// The fill model: every byte the fill covers, from the formats' layouts.
std::vector<uint8_t> ModelFill(const Frame& f, DWORD colour, RECT r, int alpha)
{
    // Starts from the frame's current bytes. A rectangle the library would refuse leaves them all
    // as they are.
    std::vector<uint8_t> out = f.bytes();
    const tagPicProps& p = f.props;
    RECT s, d;
    if (ComputeFrameRects(&p, &p, &s, &d, false, &r, &r) != S_OK)
        return out;
    const int w = d.right - d.left, h = d.bottom - d.top;
    BYTE packed[4];
    int n = 0;
    PackSolidColor(p.fccType, colour, packed, &n);
    RefLayout l = LayoutOf(p);
    auto put = [&](size_t at, uint8_t c) {
        // Alpha 255 or more stores the colour. Below that the old byte keeps weight 255 - alpha:
        // alpha 128 over 0 with 255 gives 128.
        out[at] =
            alpha >= 255 ? c : RefBlend(out[at], static_cast<unsigned>(255 - alpha), c, static_cast<unsigned>(alpha));
    };
    if (IsPlanar(p.fccType)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < (alpha >= 255 ? w : w & ~1); ++x)
                put(static_cast<size_t>((d.top + y) * l.step[0] + d.left + x), packed[0]);
        // The chroma start uses half the row width, so the model expects chroma rows of RowPixels
        // / 2 bytes.
        const int start = (d.top / 2) * (RowPixels(p) / 2) + (d.left >> 1);
        for (int c = 1; c < 3; ++c)
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x)
                    put(static_cast<size_t>(l.off[c] + start + y * l.step[c] + x), packed[c]);
        return out;
    }
    const bool yuv = !IsRgbFourcc(p.fccType);
    for (int y = d.top; y < d.bottom; ++y) {
        // Bottom-up frames fill image row y at memory row Rows - 1 - y.
        const int row = l.bottomUp ? Rows(p) - 1 - y : y;
        // YUV rows fill only whole pixel pairs: a width of 7 fills 6 pixels.
        for (int x = d.left; x < d.left + (yuv ? w & ~1 : w); ++x) {
            const size_t at = static_cast<size_t>(row) * l.step[0] + static_cast<size_t>(x) * Bpp(p.fccType);
            for (int k = 0; k < Bpp(p.fccType); ++k) {
                // Even pixels take packed bytes 0 and 1 and odd pixels bytes 2 and 3, so each pair
                // gets a whole group.
                const uint8_t c = yuv ? packed[(x & 1) * 2 + k] : packed[k];
                if (Bpp(p.fccType) == 2 && !yuv)
                    out[at + k] = c;  // 16-bit RGB is never blended
                else
                    put(at + k, c);
            }
        }
    }
    return out;
}

struct FillCase {
    DWORD fcc;
    DWORD w;
    LONG h;
    DWORD rowWidth;
};

class FillSolidColorTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillSolidColorTest, MatchesTheModel)
{
    const FillCase c = GetParam();
    std::mt19937 rng(c.fcc ^ c.w);
    // The rectangles are the whole frame, an inner block, one crossing the left and bottom edges,
    // a single pixel, and one running past the right edge.
    const RECT rects[] = {{0, 0, static_cast<LONG>(c.w), c.h < 0 ? -c.h : c.h},
                          {2, 2, 9, 7},
                          {-5, 3, 6, 200},
                          {3, 1, 4, 2},
                          {static_cast<LONG>(c.w) - 3, 0, 400, 3}};
    for (const RECT& r : rects) {
        // Alpha values of 255, 128, 0 and 1 cover a plain store, a half blend, no change and the
        // smallest blend.
        for (int alpha : {255, 128, 0, 1}) {
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                Frame f(Props(c.fcc, c.w, c.h, c.rowWidth), side);
                f.random(rng);
                const DWORD colour = static_cast<DWORD>(rng());
                std::vector<uint8_t> want = ModelFill(f, colour, r, alpha);
                HRESULT hr = FillSolidColor(f.data(), &f.props, colour, &r, alpha, -1);
                ASSERT_EQ(hr, S_OK);
                ASSERT_EQ(FirstDiff(f.bytes(), want), -1)
                    << std::hex << c.fcc << std::dec << " rect " << r.left << "," << r.top << "," << r.right << ","
                    << r.bottom << " alpha " << alpha;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FillSolidColorTest,
                         ::testing::Values(FillCase{kFrameRGB32, 17, 9, 0}, FillCase{kFrameARGB32, 16, -9, 0},
                                           FillCase{kFrameRGB24, 13, 9, 15}, FillCase{kFrameRGB24, 13, -9, 0},
                                           FillCase{kFrameRGB565, 11, 9, 0}, FillCase{kFrameRGB555, 11, -9, 0},
                                           FillCase{kFrameYUY2, 18, 9, 0}, FillCase{kFrameUYVY, 18, 9, 20},
                                           FillCase{kFrameHDYC, 16, 8, 0}, FillCase{kFrameYVYU, 16, 8, 0},
                                           FillCase{kFrameI420, 16, 10, 0}, FillCase{kFrameYV12, 20, 12, 24}));

TEST(FillSolidColor, RedIntoUYVY)
{
    Frame f(Props(kFrameUYVY, 8, 2));
    f.fill(0);
    ASSERT_EQ(FillSolidColor(f.data(), &f.props, 0xFF0000FF, nullptr, 255, -1), S_OK);
    for (size_t i = 0; i < f.size(); i += 4)
        EXPECT_EQ(std::vector<uint8_t>(f.data() + i, f.data() + i + 4), (std::vector<uint8_t>{90, 82, 240, 82}));
}

TEST(FillSolidColor, TranslucentWhiteOverBlack)
{
    Frame f(Props(kFrameRGB32, 5, 3));
    f.fill(0);
    // Each byte becomes (0 * 127 + 255 * 128 + 255) >> 8 = 128, alpha included.
    ASSERT_EQ(FillSolidColor(f.data(), &f.props, 0xFFFFFFFF, nullptr, 128, -1), S_OK);
    for (size_t i = 0; i < f.size(); ++i)
        ASSERT_EQ(f.data()[i], 128);
    ASSERT_EQ(FillSolidColor(f.data(), &f.props, 0xFFFFFFFF, nullptr, 0, -1), S_OK);
    for (size_t i = 0; i < f.size(); ++i)
        ASSERT_EQ(f.data()[i], 128);  // alpha 0 leaves every byte
}

// One field: the frame rows of that field inside the rectangle; with row
// width 0 too (the field view's row is twice the width).
TEST(FillSolidColor, OneField)
{
    // A YUY2 row of 720 pixels is 1440 bytes, the same for row width 720 and row width 0.
    for (DWORD rowWidth : {720u, 0u}) {
        for (int field : {0, 1}) {
            Frame f(Props(kFrameYUY2, 720, 576, rowWidth));
            f.fill(0);
            ASSERT_EQ(FillSolidColor(f.data(), &f.props, 0xFFFFFFFF, nullptr, 255, field), S_OK) << rowWidth;
            for (int y = 0; y < 576; ++y) {
                const uint8_t* row = f.data() + static_cast<size_t>(y) * 1440;
                const bool filled = (y & 1) == field;
                // White gives luma 235, and the last byte of a row is chroma 128.
                ASSERT_EQ(row[0], filled ? 235 : 0) << "row " << y << " field " << field;
                ASSERT_EQ(row[1439], filled ? 128 : 0) << "row " << y;
            }
        }
    }
    // A positive height makes this frame bottom-up, with 24-byte rows.
    Frame f(Props(kFrameRGB32, 6, 6));
    f.fill(0);
    const RECT r{1, 2, 3, 6};
    ASSERT_EQ(FillSolidColor(f.data(), &f.props, 0xFFFFFFFF, &r, 255, 1), S_OK);
    // Fields count rows in memory order: of the displayed rows 2..5 (memory
    // rows 3..0 of this bottom-up frame) field 1 holds memory rows 3 and 1.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const int mem = 5 - y;
            const bool on = x >= 1 && x < 3 && y >= 2 && (mem & 1) == 1;
            ASSERT_EQ(f.data()[static_cast<size_t>(mem) * 24 + static_cast<size_t>(x) * 4], on ? 255 : 0)
                << x << "," << y;
        }
}

TEST(FillSolidColor, Refusals)
{
    Frame f(Props(kFrameRGB32, 8, 8));
    f.fill(9);
    const RECT outside{20, 20, 30, 30};
    const tagPicProps rgb8 = Props(kFrameRGB8, 8, 8), v210 = Props(0x30313276, 48, 8);
    // A null frame or props is an invalid argument. A rectangle wholly outside gives S_FALSE. RGB8
    // gives E_UNEXPECTED and v210 E_INVALIDARG. None of these may write a byte.
    EXPECT_EQ(FillSolidColor(nullptr, &f.props, 0, nullptr, 255, -1), E_INVALIDARG);
    EXPECT_EQ(FillSolidColor(f.data(), nullptr, 0, nullptr, 255, -1), E_INVALIDARG);
    EXPECT_EQ(FillSolidColor(f.data(), &f.props, 0, &outside, 255, -1), S_FALSE);
    EXPECT_EQ(FillSolidColor(f.data(), &rgb8, 0, nullptr, 255, -1), E_UNEXPECTED);
    EXPECT_EQ(FillSolidColor(f.data(), &v210, 0, nullptr, 255, -1), E_INVALIDARG);
    for (size_t i = 0; i < f.size(); ++i)
        ASSERT_EQ(f.data()[i], 9);
}

}  // namespace
