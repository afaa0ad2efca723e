// The platform decoder's BMP reader: longer headers with colour masks,
// bit-field pixels, colour tables (and indices beyond them), row order, what
// it refuses and why; and the picture loader handing it what the own reader
// does not read.
#include <gtest/gtest.h>

#include <cstring>

#include "guarded.h"
#include "imaging/frame_format.h"
#include "picture_decoder.h"
#include "picture_files.h"
#include "picture_load.h"
#include "platform/com.h"

using namespace picfount;

namespace {

using namespace pictest;

struct Decoded {
    HRESULT hr = E_UNEXPECTED;
    PictureFault fault;
    uint32_t width = 0, height = 0;
    Bytes pixels;
};

// The file's bytes end at a guard page: a read past them faults.
Decoded Decode(const Bytes& file, bool premultiplied = false)
{
    vgtest::GuardedBuffer data(file.size());
    std::memcpy(data.data(), file.data(), file.size());
    Decoded d;
    d.hr = DecodePictureBytes(
        data.data(), file.size(), premultiplied, true,
        [&](BYTE* pixels, uint32_t w, uint32_t h, uint32_t) {
            d.width = w;
            d.height = h;
            d.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
            CoTaskMemFree(pixels);
            return S_OK;
        },
        &d.fault);
    return d;
}

// Bottom-up BGRA bytes of pixels given top row first.
Bytes Rows(int width, const std::vector<Bgra>& topFirst)
{
    Bytes b;
    const int height = static_cast<int>(topFirst.size()) / width;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const Bgra& p = topFirst[static_cast<size_t>(y) * width + x];
            b.insert(b.end(), {p.b, p.g, p.r, p.a});
        }
    return b;
}

struct Layout {
    const char* what;
    BmpFile file;
    std::vector<Bgra> want;  // top row first
};

TEST(BmpDecode, MasksAndDepths)
{
    const Layout cases[] = {
        {"124-byte header, 32 bits with an alpha mask",
         MaskedBmp(124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, 1, {0x80FF0000, 0x40102030}),
         {{0, 0, 255, 128}, {0x30, 0x20, 0x10, 0x40}}},
        {"108-byte header, R G B A byte order",
         MaskedBmp(108, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 1, 1, {0x11223344}),
         {{0x22, 0x33, 0x44, 0x11}}},
        {"16 bits 5-6-5",
         MaskedBmp(124, 16, 3, {0xF800, 0x07E0, 0x001F}, 4, 1, {0xF800, 0x07E0, 0x001F, 0x8410}),
         {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {132, 130, 132, 255}}},
        {"16 bits 4-4-4-4",
         MaskedBmp(124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 1, 1, {0x8F0F}),
         {{255, 0, 255, 136}}},
        {"32 bits 2-10-10-10",
         MaskedBmp(124, 32, 3, {0x3FF00000, 0x000FFC00, 0x3FF, 0xC0000000}, 1, 1, {0xFFF80000}),
         {{0, 128, 255, 255}}},
        {"16 bits without masks: 5-5-5",
         MaskedBmp(40, 16, 0, {}, 4, 1, {0x7C00, 0x03E0, 0x001F, 0x4210}),
         {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {132, 132, 132, 255}}},
        {"masks after a 40-byte header",
         MaskedBmp(40, 32, 3, {0xFF, 0xFF00, 0xFF0000}, 1, 1, {0xAA112233}),
         {{0x11, 0x22, 0x33, 255}}},
        {"alpha bit fields after a 40-byte header",
         MaskedBmp(40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1, 1, {0x7F010203}),
         {{3, 2, 1, 0x7F}}},
        {"52-byte header", MaskedBmp(52, 16, 3, {0xF800, 0x07E0, 0x001F}, 1, 1, {0xF800}), {{0, 0, 255, 255}}},
        {"56-byte header with alpha",
         MaskedBmp(56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 1, 1, {0x01020304}),
         {{4, 3, 2, 1}}},
        {"32 bits BI_RGB keep the fourth byte as alpha",
         MaskedBmp(124, 32, 0, {}, 1, 1, {0x40102030}),
         {{0x30, 0x20, 0x10, 0x40}}},
        {"alpha values all 0 are opaque",
         MaskedBmp(124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, 1, {0x00FF0000, 0x0000FF00}),
         {{0, 0, 255, 255}, {0, 255, 0, 255}}},
        {"24 bits top-down",
         MaskedBmp(124, 24, 0, {}, 2, -2, {0x010203, 0x040506, 0x070809, 0x0A0B0C}),
         {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}, {12, 11, 10, 255}}},
        {"24 bits bottom-up with padded rows",
         MaskedBmp(124, 24, 0, {}, 3, 2, {1, 2, 3, 4, 5, 6}),
         {{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}, {5, 0, 0, 255}, {6, 0, 0, 255}}},
    };
    for (const Layout& c : cases) {
        const Decoded d = Decode(MakeBmpFile(c.file));
        ASSERT_EQ(d.hr, S_OK) << c.what << ": " << d.fault.Text();
        EXPECT_EQ(d.width, static_cast<uint32_t>(c.file.width)) << c.what;
        EXPECT_EQ(d.height, c.want.size() / c.file.width) << c.what;
        EXPECT_EQ(d.pixels, Rows(c.file.width, c.want)) << c.what;
    }
    // Straight alpha multiplied into the colours when asked for.
    const Decoded pre = Decode(MakeBmpFile(cases[0].file), true);
    ASSERT_EQ(pre.hr, S_OK);
    EXPECT_EQ(pre.pixels, Rows(2, {{0, 0, 128, 128}, {12, 8, 4, 0x40}}));
}

// The colour table: 2^bits entries when biClrUsed is 0, only as many as the
// file holds before the pixels; an index beyond them is opaque black, never
// the bytes after the table.
TEST(BmpDecode, ColourTables)
{
    const Bgra a{10, 20, 30, 255}, b{200, 100, 50, 255}, c{1, 2, 3, 255}, black{0, 0, 0, 255};
    const BmpFile one = IndexedBmp(40, 1, 10, 2, {a, b}, {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0});
    std::vector<Bgra> sixteen(16, black);
    sixteen[5] = a;
    sixteen[15] = b;
    const BmpFile four = IndexedBmp(124, 4, 3, -2 /* top-down */, sixteen, {15, 5, 0, 5, 15, 15});
    BmpFile eight = IndexedBmp(40, 8, 5, 1, {a, b, c}, {0, 1, 2, 3, 255});
    eight.colorsUsed = 3;
    // biClrUsed 0 asks for 256 entries; the file holds 2.
    const BmpFile shortTable = IndexedBmp(40, 8, 5, 1, {a, b}, {1, 0, 2, 7, 255});
    const Layout cases[] = {
        {"1 bit", one, {b, a, b, b, a, a, b, a, b, b, a, b, a, a, b, b, a, b, a, a}},
        {"4 bits, top-down", four, {b, a, black, a, b, b}},
        {"8 bits, 3 colours used", eight, {a, b, c, black, black}},
        {"8 bits, a table shorter than 256", shortTable, {b, a, black, black, black}},
    };
    for (const Layout& l : cases) {
        const Decoded d = Decode(MakeBmpFile(l.file));
        ASSERT_EQ(d.hr, S_OK) << l.what << ": " << d.fault.Text();
        EXPECT_EQ(d.pixels, Rows(l.file.width, l.want)) << l.what;
    }
}

TEST(BmpDecode, RefusalsSayWhy)
{
    const BmpFile palette = IndexedBmp(40, 8, 4, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, std::vector<uint32_t>(8, 1));
    auto with = [&](auto change) {
        BmpFile f = palette;
        change(f);
        return MakeBmpFile(f);
    };
    Bytes cut = MakeBmpFile(palette);
    cut.pop_back();
    Bytes huge = MakeBmpFile(MaskedBmp(124, 32, 0, {}, 1, 1, {0}));
    for (size_t at : {18u, 22u})  // width and height: 100000 x 100000
        std::memcpy(&huge[at], "\xA0\x86\x01\x00", 4);
    Bytes early = MakeBmpFile(palette);
    early[10] = 30;  // the pixels would start inside the headers
    const struct {
        Bytes file;
        PictureFault::Kind kind;
        const char* text;
    } cases[] = {
        {with([](BmpFile& f) { f.compression = 1; }), PictureFault::kUnsupported,
         "unsupported BMP variant: RLE8 compression"},
        {with([](BmpFile& f) { f.bits = 4, f.compression = 2; }), PictureFault::kUnsupported,
         "unsupported BMP variant: RLE4 compression"},
        {with([](BmpFile& f) { f.compression = 4; }), PictureFault::kUnsupported,
         "unsupported BMP variant: embedded JPEG data"},
        {with([](BmpFile& f) { f.compression = 0x31313131; }), PictureFault::kUnsupported,
         "unsupported BMP variant: compression '1111'"},
        {with([](BmpFile& f) { f.infoSize = 12; }), PictureFault::kUnsupported,
         "unsupported BMP variant: OS/2 1.x header of 12 bytes"},
        {with([](BmpFile& f) { f.infoSize = 200; }), PictureFault::kUnsupported,
         "unsupported BMP variant: a header of 200 bytes"},
        {with([](BmpFile& f) { f.bits = 64, f.table.clear(); }), PictureFault::kUnsupported,
         "unsupported BMP variant: 64 bits per pixel"},
        {with([](BmpFile& f) { f.bits = 24, f.compression = 3, f.table.clear(); }), PictureFault::kUnsupported,
         "unsupported BMP variant: 24 bits per pixel with colour masks"},
        {MakeBmpFile(MaskedBmp(124, 16, 3, {0xF0F0, 0x0F00, 0x000F}, 1, 1, {0})), PictureFault::kUnsupported,
         "unsupported BMP variant: a colour mask with gaps (0x0000F0F0)"},
        {huge, PictureFault::kUnsupported, "unsupported BMP variant: 100000 x 100000 pixels, more than a frame holds"},
        {with([](BmpFile& f) { f.table.clear(); }), PictureFault::kDamaged,
         "damaged BMP picture: 8 bits per pixel without a colour table"},
        {cut, PictureFault::kDamaged, "damaged BMP picture: the pixel data ends early (7 of 8 bytes)"},
        {early, PictureFault::kDamaged, "damaged BMP picture: the pixel data starts inside the headers (at 30)"},
        {with([](BmpFile& f) { f.infoSize = 20; }), PictureFault::kDamaged,
         "damaged BMP picture: a header of 20 bytes"},
        {with([](BmpFile& f) { f.width = 0; }), PictureFault::kDamaged, "damaged BMP picture: a size of 0 x 2 pixels"},
        {Bytes{'B', 'M', 0, 0}, PictureFault::kDamaged, "damaged BMP picture: the headers are cut short"},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(c.file);
        EXPECT_EQ(d.hr, E_FAIL) << c.text;
        EXPECT_EQ(d.fault.kind, c.kind) << c.text;
        EXPECT_EQ(d.fault.Text(), c.text);
        EXPECT_TRUE(d.pixels.empty()) << c.text;
    }
}

// The colour profile a 124-byte header names is not read, wherever it claims
// to be.
TEST(BmpDecode, ProfileOutsideTheFileIsNotFollowed)
{
    BmpFile f = MaskedBmp(124, 24, 0, {}, 1, 1, {0x102030});
    f.profileOffset = 0x7FFFFFF0;
    f.profileSize = 0x10000;
    const Decoded d = Decode(MakeBmpFile(f));
    ASSERT_EQ(d.hr, S_OK);
    EXPECT_EQ(d.pixels, Rows(1, {{0x30, 0x20, 0x10, 255}}));
}

struct Loaded {
    HRESULT hr;
    tagPicProps props;
    Bytes pixels;
    PictureFault fault;
};

Loaded LoadFile(const TempDir& dir, const std::string& name, const Bytes& file, bool argb)
{
    dir.Write(name, file);
    CTaskMemBuffer buffer;
    Loaded l{};
    l.hr = LoadPicture(dir.Wide(name).c_str(), nullptr, argb, buffer, l.props, &l.fault);
    l.pixels.assign(buffer.Data(), buffer.Data() + buffer.Size());
    return l;
}

// Files named .bmp that the own reader refuses (longer headers, colour
// tables) or reads without their masks reach the decoder.
TEST(BmpDecode, LoadedUnderTheirOwnName)
{
    TempDir dir;
    const BmpFile v5 = MaskedBmp(124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 2, 1, {0x80FF0000, 0x40102030});
    Loaded straight = LoadFile(dir, "v5.bmp", MakeBmpFile(v5), true);
    ASSERT_EQ(straight.hr, S_OK) << straight.fault.Text();
    EXPECT_EQ(straight.props.fccType, kFrameARGB32);
    EXPECT_EQ(straight.props.nWidth, 2u);
    EXPECT_EQ(straight.props.nHeight, 1);
    EXPECT_EQ(straight.pixels, Rows(2, {{0, 0, 255, 128}, {0x30, 0x20, 0x10, 0x40}}));
    EXPECT_EQ(LoadFile(dir, "v5.bmp", MakeBmpFile(v5), false).pixels, Rows(2, {{0, 0, 128, 128}, {12, 8, 4, 0x40}}));

    const BmpFile palette = IndexedBmp(40, 8, 2, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}}, {1, 0});
    Loaded indexed = LoadFile(dir, "p.BMP", MakeBmpFile(palette), true);
    ASSERT_EQ(indexed.hr, S_OK) << indexed.fault.Text();
    EXPECT_EQ(indexed.pixels, Rows(2, {{4, 5, 6, 255}, {1, 2, 3, 255}}));

    // A 40-byte header with masks after it: the own reader takes the rows
    // as stored; the masks put red in the low byte.
    Loaded masked =
        LoadFile(dir, "m.bmp", MakeBmpFile(MaskedBmp(40, 32, 3, {0xFF, 0xFF00, 0xFF0000}, 1, 1, {0x112233})), true);
    ASSERT_EQ(masked.hr, S_OK) << masked.fault.Text();
    EXPECT_EQ(masked.pixels, Rows(1, {{0x11, 0x22, 0x33, 255}}));

    BmpFile rle = palette;
    rle.compression = 1;
    Loaded refused = LoadFile(dir, "r.bmp", MakeBmpFile(rle), true);
    EXPECT_EQ(refused.hr, E_FAIL);
    EXPECT_EQ(refused.fault.Text(), "unsupported BMP variant: RLE8 compression");
}

}  // namespace
