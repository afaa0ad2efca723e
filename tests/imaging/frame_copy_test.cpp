// Same-format frame copy.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <random>

#include "frame_test_util.h"
#include "imaging/frame_convert.h"

using namespace frametest;

TEST(CopyFrame, Refusals)
{
    // All frames here are 4 rows high. The v210 props use a code outside every family tested.
    const tagPicProps yuy2 = Props(kFrameYUY2, 16, 4), uyvy = Props(kFrameUYVY, 16, 4);
    const tagPicProps v210 = Props(0x30313276, 48, 4);
    uint8_t a[256] = {}, b[256] = {};
    // Any null pointer or null props is rejected as an invalid argument.
    EXPECT_EQ(E_INVALIDARG, CopyFrame(nullptr, b, &yuy2, &yuy2, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, CopyFrame(a, nullptr, &yuy2, &yuy2, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, CopyFrame(a, b, nullptr, &yuy2, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, CopyFrame(a, b, &yuy2, nullptr, nullptr, nullptr));
    // A format mismatch gives E_NOTIMPL. A supported format that cannot be copied gives
    // E_INVALIDARG.
    EXPECT_EQ(E_NOTIMPL, CopyFrame(a, b, &yuy2, &uyvy, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, CopyFrame(a, b, &v210, &v210, nullptr, nullptr));
    // Different formats are refused before any other check of the formats.
    const tagPicProps oddYuy2 = Props(kFrameYUY2, 15, 4);
    EXPECT_EQ(E_NOTIMPL, CopyFrame(a, b, &v210, &yuy2, nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, CopyFrame(a, b, &oddYuy2, &uyvy, nullptr, nullptr));
    // The same 15-wide YUY2 on both sides is refused, while 15 wide against UYVY gave E_NOTIMPL
    // above.
    EXPECT_EQ(E_INVALIDARG, CopyFrame(a, b, &oddYuy2, &yuy2, nullptr, nullptr));
    const RECT empty{4, 0, 4, 2};
    // A rectangle of zero width is invalid.
    EXPECT_EQ(E_INVALIDARG, CopyFrame(a, b, &yuy2, &yuy2, &empty, nullptr));
    const RECT outside{40, 0, 48, 2};
    b[0] = 0x77;
    // A rectangle wholly outside the 16-pixel width gives S_FALSE and writes nothing, which the
    // sentinel byte shows.
    EXPECT_EQ(S_FALSE, CopyFrame(a, b, &yuy2, &yuy2, &outside, nullptr));
    EXPECT_EQ(0x77, b[0]);
}

// Every format, both orientations on each side, padded rows on one side, a
// crop, against guard pages: each target row is the source row the geometry
// names, and nothing else changes.
TEST(CopyFrame, EveryFormatAndOrientation)
{
    const DWORD formats[] = {kFrameI420,   kFrameYV12,  kFrameYUY2,  kFrameUYVY,   kFrameHDYC,   kFrameYVYU,
                             kFrameARGB32, kFrameRGB32, kFrameRGB24, kFrameRGB555, kFrameRGB565, kFrameRGB8};
    std::mt19937 rng(5);
    for (DWORD fcc : formats)
        for (int sizeCase = 0; sizeCase < 2; ++sizeCase)
            for (int orient = 0; orient < 4; ++orient)
                for (bool crop : {false, true}) {
                    const bool yuv = !IsRgbFourcc(fcc);
                    const DWORD w = sizeCase ? (yuv ? 14 : 13) : 16;
                    const LONG h = sizeCase ? 7 : 6;
                    // Bit 0 of orient negates the source's height and bit 1 the target's.
                    const LONG sh = (orient & 1) ? -h : h, dh = (orient & 2) ? -h : h;
                    // The source has 4 pixels of row padding and the target none. The target
                    // rectangle is null, so the copy lands at the target's top-left.
                    const tagPicProps sp = Props(fcc, w, sh, w + 4), dp = Props(fcc, w, dh);
                    // Only the target has its guard before the data.
                    Frame src(sp), dst(dp, vgtest::GuardSide::Before);
                    src.random(rng);
                    dst.fill(0xEE);
                    const RECT srcRect{2, 1, 10, 5};
                    ASSERT_EQ(S_OK, CopyFrame(src.data(), dst.data(), &sp, &dp, crop ? &srcRect : nullptr, nullptr))
                        << std::hex << fcc;
                    const int cw = crop ? 8 : static_cast<int>(w), ch = crop ? 4 : h;
                    const int x0 = crop ? 2 : 0, y0 = crop ? 1 : 0;
                    const bool rgb = !yuv;
                    // Only RGB frames flip, and a positive height means bottom-up.
                    const bool sFlip = rgb && sh > 0, dFlip = rgb && dh > 0;
                    const RefLayout SL = LayoutOf(sp), DL = LayoutOf(dp);
                    const int *soff = SL.off, *sst = SL.step, *doff = DL.off, *dst_ = DL.step;
                    std::vector<uint8_t> want(dst.size(), 0xEE);
                    const int bpp = IsPlanar(fcc) ? 1 : Bpp(fcc);
                    for (int y = 0; y < ch; ++y) {
                        // Example: h = 7, crop at row 1, a bottom-up source: target row 0 comes
                        // from memory row 7 - 1 - 1 = 5.
                        const int sy = sFlip ? h - 1 - (y0 + y) : y0 + y, dy = dFlip ? h - 1 - y : y;
                        std::memcpy(want.data() + doff[0] + dy * dst_[0], src.data() + soff[0] + sy * sst[0] + x0 * bpp,
                                    cw * bpp);
                    }
                    if (IsPlanar(fcc)) {
                        // Chroma rows the rectangle reaches, as far as the frames hold them.
                        // (on each side: the target's rows start at row 0).
                        const int first = y0 / 2;
                        // The first term is the chroma rows the source rectangle reaches, the
                        // second those the target holds from row 0. Example: h = 7, y0 = 1, ch = 4
                        // gives min(3, 2) = 2 rows.
                        const int count = std::min(std::min((y0 + ch - 1) / 2, h / 2 - 1) - first + 1,
                                                   std::min((ch - 1) / 2, h / 2 - 1) + 1);
                        for (int c = 0; c < count; ++c)
                            for (int p = 1; p < 3; ++p)
                                std::memcpy(want.data() + doff[p] + c * dst_[p],
                                            src.data() + soff[p] + (first + c) * sst[p] + x0 / 2, cw / 2);
                    }
                    ASSERT_EQ(-1, FirstDiff(want, dst.bytes())) << std::hex << fcc << std::dec << " size " << sizeCase
                                                                << " orient " << orient << " crop " << crop;
                }
}

TEST(CopyFrame, BottomUpIntoTopDownComesOutUpright)
{
    // Four RGB24 pixels make 12-byte rows. Source row y is filled with y & 0xFF.
    const tagPicProps bu = Props(kFrameRGB24, 4, 480), td = Props(kFrameRGB24, 4, -480);
    std::vector<uint8_t> src(12 * 480), dst(12 * 480);
    for (int y = 0; y < 480; ++y)
        std::memset(src.data() + y * 12, y & 0xFF, 12);
    ASSERT_EQ(S_OK, CopyFrame(src.data(), dst.data(), &bu, &td, nullptr, nullptr));
    // The bottom-up source's top image row is memory row 479, which the top-down target holds
    // first.
    EXPECT_EQ(479 & 0xFF, dst[0]);
    EXPECT_EQ(0, dst[479 * 12]);
}

// A one-row I420 rectangle copies its luma and the chroma row of its pair;
// the last row of an odd-height frame has no chroma row and copies luma only
// (no failure after the luma was copied).
TEST(CopyFrame, I420SingleRowsAndOddHeights)
{
    // 8-pixel luma rows, so byte 32 starts luma row 4 and the U plane starts at byte 40 with
    // 4-byte rows.
    const tagPicProps odd = Props(kFrameI420, 8, 5);
    Frame src(odd), dst(odd);
    std::mt19937 rng(1);
    src.random(rng);
    dst.fill(0);
    const RECT lastRow{0, 4, 8, 5};
    ASSERT_EQ(S_OK, CopyFrame(src.data(), dst.data(), &odd, &odd, &lastRow, &lastRow));
    // Row 4's chroma pair does not exist in a 5-row frame, yet the call succeeds with the luma
    // copied.
    EXPECT_EQ(0, std::memcmp(src.data() + 32, dst.data() + 32, 8));
    const RECT row2{0, 2, 8, 3};
    ASSERT_EQ(S_OK, CopyFrame(src.data(), dst.data(), &odd, &odd, &row2, &row2));
    // Row 2 belongs to chroma row 1, the 4 bytes at 44.
    EXPECT_EQ(0, std::memcmp(src.data() + 40 + 4, dst.data() + 40 + 4, 4)) << "U row 1";
    const tagPicProps one = Props(kFrameI420, 8, 1);
    Frame s1(one), d1(one);
    s1.random(rng);
    // A single row still copies its luma.
    ASSERT_EQ(S_OK, CopyFrame(s1.data(), d1.data(), &one, &one, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(s1.data(), d1.data(), 8));
}

// An I420 copy of a 100 x 50 rectangle: 100 x 50 luma bytes and 50 x 25 bytes
// of each chroma plane, each at its own place.
TEST(CopyFrame, I420RectangleByteCounts)
{
    const tagPicProps p = Props(kFrameI420, 128, 64);
    Frame src(p), dst(p);
    src.fill(0x11);
    dst.fill(0xEE);
    const RECT r{10, 4, 110, 54};
    ASSERT_EQ(S_OK, CopyFrame(src.data(), dst.data(), &p, &p, &r, &r));
    // 128 x 64 luma, and each chroma plane a quarter of that with 64-byte rows.
    const int luma = 128 * 64, chroma = luma / 4;
    // Counts the bytes changed from 0xEE in a plane and how many of them lie inside the expected
    // rectangle. Both equal to its area means exactly that rectangle was written.
    auto count = [&](int from, int n, int stride, int x0, int y0, int w, int h) {
        int changed = 0, inside = 0;
        for (int i = 0; i < n; ++i)
            if (dst.data()[from + i] != 0xEE) {
                ++changed;
                const int x = i % stride, y = i / stride;
                inside += x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            }
        return std::make_pair(changed, inside);
    };
    EXPECT_EQ(std::make_pair(100 * 50, 100 * 50), count(0, luma, 128, 10, 4, 100, 50));
    // The rectangle at (10, 4) of 100 x 50 halves to (5, 2) of 50 x 25 in each chroma plane.
    EXPECT_EQ(std::make_pair(50 * 25, 50 * 25), count(luma, chroma, 64, 5, 2, 50, 25));
    EXPECT_EQ(std::make_pair(50 * 25, 50 * 25), count(luma + chroma, chroma, 64, 5, 2, 50, 25));
}
