// GDI bitmaps: creation from the DIB layouts, read-back as 24 and 32 bits in
// both row orders, handles that fit a 32-bit long, and refused arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>
#include "platform/gdi.h"

namespace {

// Dib builds a BITMAPINFO in a buffer large enough for the header and a 256-entry colour table,
// together with a zeroed pixel buffer; info points into storage.
struct Dib {
    BITMAPINFO* info;
    std::vector<BYTE> storage;  // header, colour table
    std::vector<BYTE> bits;
    Dib(LONG w, LONG h, WORD bitCount, unsigned colours = 0) : storage(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD))
    {
        info = reinterpret_cast<BITMAPINFO*>(storage.data());
        // 40 is the size of BITMAPINFOHEADER.
        info->bmiHeader.biSize = 40;
        info->bmiHeader.biWidth = w;
        info->bmiHeader.biHeight = h;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = bitCount;
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biClrUsed = colours;
        // A negative height means top-down rows, so the row count uses the absolute value.
        bits.assign(Stride() * (h < 0 ? -h : h), 0);
    }
    // Rows are padded to a multiple of four bytes: width 5 at 24 bits is 120 bits, and (120 + 31)
    // / 32 * 4 gives 16 bytes.
    size_t Stride() const { return ((info->bmiHeader.biWidth * info->bmiHeader.biBitCount + 31) / 32) * 4; }
    // Rows are indexed in stored order; in a bottom-up Dib, stored row 0 is the bottom line of the
    // picture.
    BYTE* Row(LONG stored) { return bits.data() + stored * Stride(); }
};

// Owns one handle and deletes it on scope exit, including a null one when creation failed.
struct Bitmap {
    HBITMAP h;
    explicit Bitmap(HBITMAP x) : h(x) {}
    ~Bitmap() { DeleteObject(h); }
};

// Reads a bitmap back as 32-bit top-down pixels.
std::vector<uint32_t> ReadTopDown32(HBITMAP h, LONG w, LONG hgt)
{
    // A negative height requests top-down rows, and at 32 bits the stride is exactly w * 4, so one
    // memcpy of w * hgt pixels copies no padding.
    Dib out(w, -hgt, 32);
    EXPECT_EQ(GetDIBits(GetDC(nullptr), h, 0, hgt, out.bits.data(), out.info, DIB_RGB_COLORS), hgt);
    std::vector<uint32_t> px(w * hgt);
    std::memcpy(px.data(), out.bits.data(), px.size() * 4);
    return px;
}

TEST(GdiBitmaps, Rgb24BottomUpRoundTripsThroughBothReadBacks)
{
    const LONG w = 5, h = 3;  // 15-byte rows padded to 16
    Dib in(w, h, 24);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            BYTE* p = in.Row(h - 1 - y) + 3 * x;  // picture row y from the top
            p[0] = BYTE(10 * x + y), p[1] = BYTE(100 + y), p[2] = BYTE(200 + x);
        }
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    Bitmap bm(CreateDIBitmap(dc, &in.info->bmiHeader, CBM_INIT, in.bits.data(), in.info, DIB_RGB_COLORS));
    ASSERT_NE(bm.h, nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);

    // With empty bits and a header that is zero except for biSize, GetDIBits only fills in the
    // format: it returns 3 lines, 32 bits and 5 * 4 * 3 = 60 bytes.
    Dib query(0, 0, 0);
    std::memset(query.info, 0, sizeof(BITMAPINFOHEADER));
    query.info->bmiHeader.biSize = 40;
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 0, 0, nullptr, query.info, DIB_RGB_COLORS), h);
    EXPECT_EQ(query.info->bmiHeader.biWidth, w);
    EXPECT_EQ(query.info->bmiHeader.biHeight, h);
    EXPECT_EQ(query.info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(query.info->bmiHeader.biSizeImage, DWORD(w * 4 * h));

    Dib back(w, h, 24);
    // Filling with 0xEE makes the padding check prove that GetDIBits writes zeros there rather
    // than leaving the byte untouched.
    std::fill(back.bits.begin(), back.bits.end(), 0xEE);
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 0, h, back.bits.data(), back.info, DIB_RGB_COLORS), h);
    for (LONG r = 0; r < h; ++r) {
        EXPECT_EQ(0, std::memcmp(back.Row(r), in.Row(r), 3 * w)) << r;
        // Byte 15 is the single padding byte of a row with 15 data bytes and a 16-byte stride.
        EXPECT_EQ(back.Row(r)[15], 0) << "padding is cleared";
    }
    auto px = ReadTopDown32(bm.h, w, h);
    // Pixel x = 2 on line y = 1 was written as blue 10 * 2 + 1 = 21, green 101 and red 202, so its
    // 32-bit value is red << 16 | green << 8 | blue with a zero top byte.
    EXPECT_EQ(px[1 * w + 2], 0x00000000u | (200 + 2) << 16 | (100 + 1) << 8 | (10 * 2 + 1));
}

TEST(GdiBitmaps, ThirtyTwoBitSourceKeepsItsAlphaByte)
{
    Dib in(2, -2, 32);  // top-down
    // The top bytes differ from pixel to pixel, so an exact round trip proves each alpha byte is
    // kept.
    const uint32_t px[4] = {0x80112233u, 0x00445566u, 0xFF778899u, 0x01AABBCCu};
    std::memcpy(in.bits.data(), px, sizeof px);
    Bitmap bm(CreateDIBitmap(nullptr, &in.info->bmiHeader, CBM_INIT, in.bits.data(), in.info, DIB_RGB_COLORS));
    ASSERT_NE(bm.h, nullptr);
    auto back = ReadTopDown32(bm.h, 2, 2);
    EXPECT_EQ(0, std::memcmp(back.data(), px, sizeof px));
    BITMAP b{};
    EXPECT_EQ(GetObject(bm.h, sizeof b, &b), int(sizeof b));
    EXPECT_EQ(b.bmWidth, 2);
    EXPECT_EQ(b.bmHeight, 2);
    EXPECT_EQ(b.bmBitsPixel, 32);
}

TEST(GdiBitmaps, PaletteAnd555SourcesExpandToTheScreenFormat)
{
    Dib pal(3, 1, 8, 2);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(pal.storage.data() + sizeof(BITMAPINFOHEADER));
    // RGBQUAD holds blue, green, red and a reserved byte, so table[0] reads back as 0x030201.
    table[0] = RGBQUAD{1, 2, 3, 0};
    table[1] = RGBQUAD{4, 5, 6, 0};
    // The indices 1, 0, 1 are followed by one padding byte, since a 3-pixel 8-bit row is padded to
    // four bytes.
    pal.bits = {1, 0, 1, 0};
    Bitmap a(CreateDIBitmap(nullptr, &pal.info->bmiHeader, CBM_INIT, pal.bits.data(), pal.info, DIB_RGB_COLORS));
    ASSERT_NE(a.h, nullptr);
    EXPECT_EQ(ReadTopDown32(a.h, 3, 1), (std::vector<uint32_t>{0x060504u, 0x030201u, 0x060504u}));
    // Index 2 lies outside the two colours given by biClrUsed, so the whole creation is refused.
    pal.bits = {2, 0, 0, 0};  // index beyond the two colours
    EXPECT_EQ(CreateDIBitmap(nullptr, &pal.info->bmiHeader, CBM_INIT, pal.bits.data(), pal.info, DIB_RGB_COLORS),
              nullptr);

    Dib rgb555(1, 1, 16);
    // A 16-bit BI_RGB pixel is 5-5-5; the little-endian value 0x7FFF sets all fifteen colour bits,
    // and each 5-bit 31 reads back as 255.
    rgb555.bits = {0xFF, 0x7F, 0, 0};  // white
    Bitmap b(
        CreateDIBitmap(nullptr, &rgb555.info->bmiHeader, CBM_INIT, rgb555.bits.data(), rgb555.info, DIB_RGB_COLORS));
    ASSERT_NE(b.h, nullptr);
    EXPECT_EQ(ReadTopDown32(b.h, 1, 1)[0], 0xFFFFFFu);
}

TEST(GdiBitmaps, PartialReadsCountLinesInTheTargetsOrder)
{
    Dib in(1, 4, 32);
    for (LONG r = 0; r < 4; ++r)
        in.Row(r)[0] = BYTE(r);  // stored bottom-up: row r is picture line 3 - r
    Bitmap bm(CreateDIBitmap(nullptr, &in.info->bmiHeader, CBM_INIT, in.bits.data(), in.info, DIB_RGB_COLORS));
    Dib out(1, 4, 32);
    // Both sides are bottom-up, so lines count from the bottom: start 1 with 2 lines copies stored
    // rows 1 and 2 into the target's rows 0 and 1.
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 1, 2, out.bits.data(), out.info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(out.Row(0)[0], 1);
    EXPECT_EQ(out.Row(1)[0], 2);
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 3, 5, out.bits.data(), out.info, DIB_RGB_COLORS), 1) << "clipped";
}

TEST(GdiBitmaps, HandlesTravelAsLongsAndDieOnce)
{
    Dib in(1, 1, 24);
    // Without CBM_INIT no source bits or info are needed.
    HBITMAP h = CreateDIBitmap(nullptr, &in.info->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ASSERT_NE(h, nullptr);
    const LONG asLong = HandleToLong(h);
    // The handle fits a positive LONG and converts back to the same value.
    EXPECT_GT(asLong, 0);
    HBITMAP back = LongToHandle<HBITMAP>(asLong);
    EXPECT_EQ(back, h);
    EXPECT_EQ(ReadTopDown32(back, 1, 1)[0], 0u) << "uninitialised bitmaps are black";
    EXPECT_TRUE(DeleteObject(back));
    // The second delete fails, and after that the handle counts as invalid, giving
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(DeleteObject(back));
    Dib out(1, 1, 24);
    SetLastError(0);
    EXPECT_EQ(GetDIBits(nullptr, h, 0, 1, out.bits.data(), out.info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // A handle value too wide for 32 bits is refused.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(uintptr_t(0x123456789ull))));
}

TEST(GdiBitmaps, BadArgumentsAreRefused)
{
    Dib in(2, 2, 24);
    BITMAPINFOHEADER zero = in.info->bmiHeader;
    zero.biWidth = 0;
    // Each call is refused: zero width, no header, CBM_INIT without bits, DIB_PAL_COLORS, and RLE8
    // compression, which sets ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateDIBitmap(nullptr, &zero, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, nullptr, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, &in.info->bmiHeader, CBM_INIT, nullptr, in.info, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, &in.info->bmiHeader, CBM_INIT, in.bits.data(), in.info, DIB_PAL_COLORS), nullptr);
    Dib rle(2, 2, 8);
    rle.info->bmiHeader.biCompression = BI_RLE8;
    EXPECT_EQ(CreateDIBitmap(nullptr, &rle.info->bmiHeader, CBM_INIT, rle.bits.data(), rle.info, DIB_RGB_COLORS),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A source smaller than the bitmap would be read past its end.
    Dib small(1, 2, 24);
    // The header asks for 2 by 2, but the source info describes a 1-pixel width, so its 8 bytes
    // are fewer than the 16 the bitmap needs.
    EXPECT_EQ(CreateDIBitmap(nullptr, &in.info->bmiHeader, CBM_INIT, small.bits.data(), small.info, DIB_RGB_COLORS),
              nullptr);

    Bitmap bm(CreateDIBitmap(nullptr, &in.info->bmiHeader, CBM_INIT, in.bits.data(), in.info, DIB_RGB_COLORS));
    Dib wide(3, 2, 24);
    // Read-back is refused when the target width differs from the bitmap's, when the target is
    // 16-bit, or when no info is given.
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 0, 2, wide.bits.data(), wide.info, DIB_RGB_COLORS), 0);
    Dib sixteen(2, 2, 16);
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 0, 2, sixteen.bits.data(), sixteen.info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, bm.h, 0, 2, in.bits.data(), nullptr, DIB_RGB_COLORS), 0);
}

TEST(GdiBitmaps, ConcurrentCreationGivesDistinctHandles)
{
    Dib in(1, 1, 24);
    // Each thread fills its own vector, so no container is shared; after joining, sorting and
    // adjacent_find prove all 800 handles are distinct.
    std::vector<HBITMAP> made[4];
    std::vector<std::thread> threads;
    for (auto& list : made)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                list.push_back(CreateDIBitmap(nullptr, &in.info->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS));
        });
    for (auto& t : threads)
        t.join();
    std::vector<HBITMAP> all;
    for (auto& list : made)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (HBITMAP h : all)
        EXPECT_TRUE(DeleteObject(h));
}

// Brushes share the bitmaps' handles: a brush is no bitmap, and each kind of
// object answers GetObject with its own record.
TEST(GdiBrushes, SolidBrushesKeepTheirColourUntilDeleted)
{
    Dib in(1, 1, 24);
    Bitmap bm(CreateDIBitmap(nullptr, &in.info->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS));
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    // COLORREF keeps red in the low byte; the 0x12 top byte is dropped, so lbColor reads 0x0000FF.
    HBRUSH red = CreateSolidBrush(0x120000FF);  // the high byte is no colour
    ASSERT_NE(nullptr, white);
    ASSERT_NE(nullptr, red);
    EXPECT_NE(reinterpret_cast<HGDIOBJ>(white), bm.h);
    LOGBRUSH lb{};
    // A null buffer asks for the record size; a buffer of 4 bytes is too small and gets 0.
    EXPECT_EQ(static_cast<int>(sizeof(LOGBRUSH)), GetObjectW(white, 0, nullptr));
    EXPECT_EQ(0, GetObjectW(white, 4, &lb));
    ASSERT_EQ(static_cast<int>(sizeof(LOGBRUSH)), GetObjectW(red, sizeof(lb), &lb));
    EXPECT_EQ(BS_SOLID, lb.lbStyle);
    EXPECT_EQ(0x0000FFu, lb.lbColor);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    // A brush handle passed as a bitmap is refused.
    EXPECT_EQ(0, GetDIBits(nullptr, reinterpret_cast<HBITMAP>(white), 0, 1, nullptr,
                           reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS));
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_FALSE(DeleteObject(white));
    EXPECT_EQ(0, GetObjectW(white, sizeof(lb), &lb));
    EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiBrushes, TheScreenKeepsItsBackgroundMode)
{
    HDC dc = GetDC(nullptr);
    // The screen DC starts OPAQUE, and SetBkMode returns the mode it replaces; 7 is no mode, so
    // that call returns 0 and changes nothing, and neither does a null DC.
    EXPECT_EQ(OPAQUE, GetBkMode(dc));
    EXPECT_EQ(OPAQUE, SetBkMode(dc, TRANSPARENT));
    EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
    EXPECT_EQ(0, SetBkMode(dc, 7));
    EXPECT_EQ(0, SetBkMode(nullptr, OPAQUE));
    EXPECT_EQ(0, GetBkMode(nullptr));
    // Returning TRANSPARENT proves the failed calls left the mode alone, and restoring OPAQUE
    // leaves the screen DC as later code expects to find it.
    EXPECT_EQ(TRANSPARENT, SetBkMode(dc, OPAQUE));
    ReleaseDC(nullptr, dc);
}

}  // namespace
