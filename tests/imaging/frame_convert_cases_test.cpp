// Frame conversion: worked examples, refusals and the cases where a frame
// would otherwise be left partly written or upside down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include <sys/mman.h>

#include "frame_test_util.h"
#include "imaging/frame_convert.h"
#include "pix/pix_colour.h"
#include "pix_variants.h"

using namespace frametest;

namespace {
bool All(const Frame& f, uint8_t v, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, f.size());
    return std::all_of(f.data() + from, f.data() + to, [v](uint8_t b) { return b == v; });
}
}  // namespace

TEST(ConvertFrame, Refusals)
{
    const tagPicProps yuy2 = Props(kFrameYUY2, 16, 4), rgb = Props(kFrameRGB32, 16, 4);
    Frame a(yuy2), b(rgb);
    b.fill(0xEE);
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(a.data(), b.data(), nullptr, &rgb, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(a.data(), b.data(), &yuy2, nullptr, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(nullptr, b.data(), &yuy2, &rgb, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(a.data(), nullptr, &yuy2, &rgb, nullptr, nullptr, true, nullptr));
    const tagPicProps v210 = Props(0x30313276, 48, 4), odd = Props(kFrameYUY2, 15, 4);
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(a.data(), b.data(), &v210, &rgb, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(a.data(), b.data(), &odd, &rgb, nullptr, nullptr, true, nullptr));
    const RECT empty{2, 2, 2, 3};
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(a.data(), b.data(), &yuy2, &rgb, &empty, nullptr, true, nullptr));
    const RECT outside{20, 0, 30, 4};
    EXPECT_EQ(S_FALSE, ConvertFrame(a.data(), b.data(), &yuy2, &rgb, &outside, nullptr, true, nullptr));
    EXPECT_TRUE(All(b, 0xEE)) << "nothing written";
}

// Pairs without a conversion fail clearly instead of reporting success with
// an untouched target; the source is not flipped either.
TEST(ConvertFrame, PairsWithoutConversionFail)
{
    const tagPicProps rgb8 = Props(kFrameRGB8, 16, 4), rgb32 = Props(kFrameRGB32, 16, 4),
                      rgb565 = Props(kFrameRGB565, 16, 4), rgb555 = Props(kFrameRGB555, 16, -4);
    struct {
        const tagPicProps *s, *d;
    } const pairs[] = {{&rgb8, &rgb32}, {&rgb32, &rgb8}, {&rgb565, &rgb32}, {&rgb555, &rgb565}};
    for (auto p : pairs) {
        Frame s(*p.s), d(*p.d);
        std::mt19937 rng(2);
        s.random(rng);
        d.fill(0xEE);
        const auto before = s.bytes();
        EXPECT_EQ(E_NOTIMPL, ConvertFrame(s.data(), d.data(), p.s, p.d, nullptr, nullptr, false, nullptr));
        EXPECT_TRUE(All(d, 0xEE));
        EXPECT_EQ(before, s.bytes());
    }
}

TEST(ConvertFrame, PackedByteOrders)
{
    const tagPicProps uyvy = Props(kFrameUYVY, 2, 1), yvyu = Props(kFrameYVYU, 2, 1), yuy2 = Props(kFrameYUY2, 2, 1);
    uint8_t in[4] = {0x10, 0x20, 0x30, 0x40}, out[4] = {};
    ASSERT_EQ(S_OK, ConvertFrame(in, out, &uyvy, &yvyu, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out, "\x20\x30\x40\x10", 4));
    uint8_t back[4] = {};
    ASSERT_EQ(S_OK, ConvertFrame(out, back, &yvyu, &uyvy, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(back, in, 4));
    ASSERT_EQ(S_OK, ConvertFrame(in, out, &yvyu, &yuy2, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out, "\x10\x40\x30\x20", 4));
}

TEST(ConvertFrame, AlphaBytes)
{
    const tagPicProps rgb32 = Props(kFrameRGB32, 2, -1), argb = Props(kFrameARGB32, 2, -1),
                      rgb24 = Props(kFrameRGB24, 2, -1);
    uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
    ASSERT_EQ(S_OK, ConvertFrame(px, out, &rgb32, &argb, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out, "\x01\x02\x03\xFF\x05\x06\x07\xFF", 8));
    ASSERT_EQ(S_OK, ConvertFrame(px, out, &argb, &rgb32, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out, px, 8));
    ASSERT_EQ(S_OK, ConvertFrame(px, out, &argb, &argb, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out, px, 8));
    ASSERT_EQ(S_OK, ConvertFrame(px, out, &rgb24, &rgb32, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(0, std::memcmp(out, "\x01\x02\x03\xFF\x04\x05\x06\xFF", 8));
}

// A bottom-up source into YUY2: with preserveSource it stays as it was (the
// flip goes through the scratch); without, its region ends flipped.
TEST(ConvertFrame, BottomUpSourceAndScratch)
{
    const tagPicProps rgb = Props(kFrameRGB24, 8, 4), yuy2 = Props(kFrameYUY2, 8, 4);
    Frame s(rgb), d1(yuy2), d2(yuy2), d3(yuy2);
    std::mt19937 rng(9);
    s.random(rng);
    const auto before = s.bytes();
    ASSERT_EQ(S_OK, ConvertFrame(s.data(), d1.data(), &rgb, &yuy2, nullptr, nullptr, true, nullptr));
    EXPECT_EQ(before, s.bytes());
    std::vector<uint8_t> scratch(GetFrameScratchSize(&rgb, &yuy2), 0x5A);
    ASSERT_EQ(S_OK, ConvertFrame(s.data(), d2.data(), &rgb, &yuy2, nullptr, nullptr, true, scratch.data()));
    EXPECT_EQ(before, s.bytes());
    EXPECT_NE(0x5A, scratch[0]) << "the given scratch holds the flipped rows";
    EXPECT_EQ(d1.bytes(), d2.bytes());
    ASSERT_EQ(S_OK, ConvertFrame(s.data(), d3.data(), &rgb, &yuy2, nullptr, nullptr, false, nullptr));
    EXPECT_EQ(d1.bytes(), d3.bytes());
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(s.data() + y * 24, before.data() + (3 - y) * 24, 24)) << y;
}

// A bottom-up region of one row needs no flip: it converts, both ways.
TEST(ConvertFrame, SingleRowBottomUp)
{
    const tagPicProps rgb = Props(kFrameRGB24, 8, 1), yuy2 = Props(kFrameYUY2, 8, 1);
    Frame a(rgb), b(yuy2), c(rgb);
    std::mt19937 rng(12);
    a.random(rng);
    EXPECT_EQ(S_OK, ConvertFrame(a.data(), b.data(), &rgb, &yuy2, nullptr, nullptr, false, nullptr));
    EXPECT_EQ(S_OK, ConvertFrame(a.data(), b.data(), &rgb, &yuy2, nullptr, nullptr, true, nullptr));
    c.fill(0xEE);
    EXPECT_EQ(S_OK, ConvertFrame(b.data(), c.data(), &yuy2, &rgb, nullptr, nullptr, true, nullptr));
    EXPECT_FALSE(All(c, 0xEE, 0, 24));
    const tagPicProps big = Props(kFrameRGB32, 8, 6);
    Frame d(big);
    d.fill(0xEE);
    const RECT row{0, 2, 8, 3};
    EXPECT_EQ(S_OK, ConvertFrame(b.data(), d.data(), &yuy2, &big, nullptr, &row, true, nullptr));
    EXPECT_FALSE(All(d, 0xEE, 3 * 32, 4 * 32)) << "image row 2 is memory row 3";
}

// Packed UYVY / YVYU into 16-bit RGB with preserveSource: the byte-order pass
// goes into the scratch, the source keeps its bytes.
TEST(ConvertFrame, PrePassThroughScratch)
{
    for (DWORD fcc : {kFrameUYVY, kFrameYVYU}) {
        const tagPicProps sp = Props(fcc, 8, 3), dp = Props(kFrameRGB24, 8, -3);
        Frame s(sp), a(dp), b(dp);
        std::mt19937 rng(4);
        s.random(rng);
        const auto before = s.bytes();
        ASSERT_EQ(S_OK, ConvertFrame(s.data(), a.data(), &sp, &dp, nullptr, nullptr, true, nullptr));
        EXPECT_EQ(before, s.bytes());
        ASSERT_EQ(S_OK, ConvertFrame(s.data(), b.data(), &sp, &dp, nullptr, nullptr, false, nullptr));
        EXPECT_EQ(a.bytes(), b.bytes());
    }
}

// An odd-height RGB source into I420 converts every row (the last luma row
// too, each pixel's luma alone) and reports S_OK.
TEST(ConvertFrame, OddHeightIntoI420WritesEveryRow)
{
    const tagPicProps rgb = Props(kFrameRGB24, 640, -481), i420 = Props(kFrameI420, 640, 481);
    Frame s(rgb), d(i420);
    std::mt19937 rng(8);
    s.random(rng);
    d.fill(0xEE);
    ASSERT_EQ(S_OK, ConvertFrame(s.data(), d.data(), &rgb, &i420, nullptr, nullptr, true, nullptr));
    const uint8_t* last = s.data() + 480 * 1920;
    for (int x = 0; x < 640; x += 2) {
        // The last luma row: each pixel's own luma, as a two-row image of it gives.
        uint8_t pair[2 * 6], y[4], u[1], v[1];
        std::memcpy(pair, last + 3 * x, 6);
        std::memcpy(pair + 6, last + 3 * x, 6);
        uint8_t* P[3] = {y, u, v};
        const int S[3] = {2, 1, 1};
        ASSERT_EQ(0, PixConvertRGB24ToI420(pair, 6, P, S, {2, 2}));
        EXPECT_EQ(y[0], d.data()[480 * 640 + x]) << x;
        EXPECT_EQ(y[1], d.data()[480 * 640 + x + 1]) << x;
    }
    // The chroma planes hold 240 rows; nothing past them was written.
    EXPECT_TRUE(All(d, 0xEE, 481 * 640 + 240 * 320, 481 * 640 + (481 * 640) / 4));
}

// An odd-height I420 source into RGB: every row converted, the last with the
// last chroma row the frame holds; 16-bit targets read nothing past the
// chroma planes (guard page after V).
TEST(ConvertFrame, OddHeightI420SourceWritesEveryRow)
{
    for (DWORD target : {kFrameRGB32, kFrameRGB24, kFrameRGB565, kFrameRGB555, kFrameYUY2, kFrameUYVY}) {
        const tagPicProps sp = Props(kFrameI420, 64, 9), dp = Props(target, 64, -9);
        Frame s(sp), d(dp);
        std::mt19937 rng(6);
        s.random(rng);
        d.fill(0xEE);
        ASSERT_EQ(S_OK, ConvertFrame(s.data(), d.data(), &sp, &dp, nullptr, nullptr, true, nullptr))
            << std::hex << target;
        const int bpp = Bpp(target);
        const uint8_t* lastRow = d.data() + 8 * PackedStep(dp);
        EXPECT_FALSE(std::all_of(lastRow, lastRow + 64 * bpp, [](uint8_t b) { return b == 0xEE; }))
            << std::hex << target;
    }
    const tagPicProps one = Props(kFrameI420, 8, 1), rgb = Props(kFrameRGB32, 8, 1);
    Frame s(one), d(rgb);
    d.fill(0xEE);
    EXPECT_EQ(E_INVALIDARG, ConvertFrame(s.data(), d.data(), &one, &rgb, nullptr, nullptr, true, nullptr))
        << "a one-row I420 frame holds no chroma";
    EXPECT_TRUE(All(d, 0xEE));
}

// The chroma of an odd last row that a planar target lacks goes to the end
// of the scratch, which needs a scratch size that fits an int: a frame pair
// without one is refused before anything is written, even with a scratch
// given.
TEST(ConvertFrame, DiscardedChromaNeedsAKnownScratchSize)
{
    const tagPicProps rgb = Props(kFrameRGB24, 16384, -16385), i420 = Props(kFrameI420, 16384, 16385);
    ASSERT_EQ(E_OUTOFMEMORY, GetFrameScratchSize(&rgb, &i420));
    const size_t sb = FrameBytes(rgb), db = FrameBytes(i420);
    // Address space only: pages are never touched.
    auto map = [](size_t n) {
        return static_cast<uint8_t*>(
            mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    };
    uint8_t *s = map(sb), *d = map(db);
    ASSERT_NE(MAP_FAILED, static_cast<void*>(s));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(d));
    uint8_t scratch[64];
    std::memset(scratch, 0xEE, sizeof scratch);
    const RECT last{0, 16384, 2, 16385};
    EXPECT_EQ(E_OUTOFMEMORY, ConvertFrame(s, d, &rgb, &i420, &last, &last, true, scratch));
    EXPECT_TRUE(std::all_of(scratch, scratch + sizeof scratch, [](uint8_t b) { return b == 0xEE; }));
    munmap(s, sb);
    munmap(d, db);
}

// Large frames (the vector paths and the non-temporal stores of the pixel
// operations) stay inside their buffers, on both sides, in every variant.
class ConvertFrameLarge : public vgtest::VariantTest {};

TEST_P(ConvertFrameLarge, StaysInside)
{
    const struct {
        DWORD s, d;
    } pairs[] = {{kFrameYUY2, kFrameRGB32},  {kFrameI420, kFrameRGB32}, {kFrameRGB32, kFrameYUY2},
                 {kFrameYUY2, kFrameI420},   {kFrameUYVY, kFrameYUY2},  {kFrameRGB24, kFrameI420},
                 {kFrameI420, kFrameRGB565}, {kFrameYVYU, kFrameRGB24}, {kFrameRGB32, kFrameRGB24}};
    std::mt19937 rng(10);
    for (auto p : pairs)
        for (vgtest::GuardSide side : {vgtest::GuardSide::After, vgtest::GuardSide::Before}) {
            const bool sy = !IsRgbFourcc(p.s), dy = !IsRgbFourcc(p.d);
            const tagPicProps sp = Props(p.s, sy ? 1026 : 1025, sy ? 515 : -515);
            const tagPicProps dp = Props(p.d, dy ? 1026 : 1025, 515);
            Frame s(sp, side),
                d(dp, side == vgtest::GuardSide::After ? vgtest::GuardSide::Before : vgtest::GuardSide::After);
            s.random(rng);
            ASSERT_EQ(S_OK, ConvertFrame(s.data(), d.data(), &sp, &dp, nullptr, nullptr, false, nullptr))
                << std::hex << p.s << " -> " << p.d;
        }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ConvertFrameLarge, vgtest::AllVariants(), vgtest::VariantName);
