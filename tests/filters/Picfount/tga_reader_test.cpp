// The TGA reader: every accepted type and depth against a model of the
// expansion, both row orders, RLE across rows, and every refusal, from bytes
// and from files.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "guarded.h"
#include "imaging/frame_format.h"
#include "picture_files.h"
#include "platform/com.h"
#include "tga_reader.h"

using namespace picfount;

namespace {

using namespace pictest;

// Describes a TGA file for MakeTga: types 1 and 9 are colour-mapped, and 9 and up use RLE.
// alphaBits goes into the low bits of the descriptor byte and topFirst sets 0x20 there; idLength
// bytes of ID follow the header, and footer appends the signature block.
struct TgaSpec {
    int type = 2;      // 1, 2, 9, 10 ...
    int depth = 32;    // stored bits per pixel (or per index)
    int mapBits = 24;  // colour-mapped: bits per map entry
    bool topFirst = false;
    int alphaBits = 8;
    int idLength = 0;
    bool footer = true;
};

// A 16-bit value of a colour: 5 bits each, the attribute bit from alpha.
unsigned Pack16(const Bgra& p)
{
    // Keeps the top 5 bits of each channel, and alpha of 128 or more sets bit 15. For example, a =
    // 200, r = 255, g = 128, b = 8 packs to 1<<15 | 31<<10 | 16<<5 | 1.
    return static_cast<unsigned>((p.a >= 128) << 15 | (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
}

// 15 and 16 bits write two bytes. Any other depth writes B, G, R, and 32 adds A.
void PutValue(Bytes& b, const Bgra& p, int bits)
{
    if (bits == 15 || bits == 16) {
        Put16(b, Pack16(p));
        return;
    }
    b.push_back(p.b);
    b.push_back(p.g);
    b.push_back(p.r);
    if (bits == 32)
        b.push_back(p.a);
}

Bytes MakeTga(const TgaSpec& s, const Image& im)
{
    // (type & 3) == 1 holds for types 1 and 9 only; grey types 3 and 11 are neither mapped nor
    // true colour here.
    const bool mapped = (s.type & 3) == 1;
    const bool rle = s.type >= 9;
    std::map<uint32_t, int> index;
    std::vector<Bgra> map;
    // Packs A, R, G, B into one number so that equal colours share a map index.
    auto key = [](const Bgra& p) { return static_cast<uint32_t>(p.a) << 24 | p.r << 16 | p.g << 8 | p.b; };
    // Map entries follow the order in which colours are first seen, so the first distinct colour
    // gets index 0.
    if (mapped)
        for (const Bgra& p : im.px)
            if (!index.count(key(p))) {
                index[key(p)] = static_cast<int>(map.size());
                map.push_back(p);
            }
    // The 18-byte header: ID length, map type and image type, then map start and length, map entry
    // bits, x and y origin, width, height, depth and descriptor.
    Bytes b{static_cast<uint8_t>(s.idLength), static_cast<uint8_t>(mapped ? 1 : 0), static_cast<uint8_t>(s.type)};
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(map.size()));
    b.push_back(static_cast<uint8_t>(mapped ? s.mapBits : 0));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(im.w));
    Put16(b, static_cast<unsigned>(im.h));
    b.push_back(static_cast<uint8_t>(s.depth));
    b.push_back(static_cast<uint8_t>((s.topFirst ? 0x20 : 0) | s.alphaBits));
    b.insert(b.end(), static_cast<size_t>(s.idLength), 0x49);
    for (const Bgra& p : map)
        PutValue(b, p, s.mapBits);
    // Pixel values in file order (rows from the top when topFirst).
    std::vector<Bytes> values;
    for (int r = 0; r < im.h; ++r) {
        // Bottom-first files store the image's last row first.
        const int y = s.topFirst ? r : im.h - 1 - r;
        for (int x = 0; x < im.w; ++x) {
            Bytes v;
            if (mapped) {
                const int i = index[key(im.at(x, y))];
                // Indexes are two bytes for depth 16 and one byte for any other depth, the 24-bit
                // index case included.
                if (s.depth == 16)
                    Put16(v, static_cast<unsigned>(i));
                else
                    v.push_back(static_cast<uint8_t>(i));
            } else {
                PutValue(v, im.at(x, y), s.depth);
            }
            values.push_back(v);
        }
    }
    if (!rle) {
        for (const Bytes& v : values)
            b.insert(b.end(), v.begin(), v.end());
    } else {
        // Runs of equal values as run packets, the rest as raw packets; the
        // packets ignore row ends.
        size_t i = 0;
        // A run packet's header is 0x80 | (count - 1), with counts up to 128, followed by one
        // value. For example, the values A A A B C give 0x82 A and then the raw packet 0x01 B C.
        while (i < values.size()) {
            size_t run = 1;
            while (i + run < values.size() && run < 128 && values[i + run] == values[i])
                ++run;
            if (run >= 2) {
                b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                b.insert(b.end(), values[i].begin(), values[i].end());
                i += run;
                continue;
            }
            size_t raw = 1;
            // A raw packet ends before a value that repeats the one before it, so that value can
            // start the next run.
            while (i + raw < values.size() && raw < 128 && values[i + raw] != values[i + raw - 1])
                ++raw;
            b.push_back(static_cast<uint8_t>(raw - 1));
            for (size_t k = 0; k < raw; ++k)
                b.insert(b.end(), values[i + k].begin(), values[i + k].end());
            i += raw;
        }
    }
    if (s.footer) {
        // Two zero 32-bit offsets, then the signature with its terminating zero byte, since sizeof
        // counts it.
        Put32(b, 0);
        Put32(b, 0);
        const char sig[] = "TRUEVISION-XFILE.";
        b.insert(b.end(), sig, sig + sizeof sig);
    }
    return b;
}

// The expansion model: bottom-up rows of the output format.
Bytes Expected(const Image& im, int bits, DWORD fourcc)
{
    // Rows are padded to 4 bytes: a 5-pixel RGB24 row is 15 bytes, stored in 16.
    const int out = fourcc == kFrameRGB24 ? 3 : 4;
    const size_t stride = (static_cast<size_t>(im.w) * out + 3) & ~size_t{3};
    Bytes b(stride * im.h, 0);
    for (int r = 0; r < im.h; ++r)
        for (int x = 0; x < im.w; ++x) {
            Bgra p = im.at(x, im.h - 1 - r);
            // 15 and 16 bits keep 5 bits a channel and turn the attribute bit into alpha 255 or 0.
            // 24 bits are always opaque.
            if (bits == 15 || bits == 16) {
                p = Bgra{static_cast<uint8_t>(p.b & 0xF8), static_cast<uint8_t>(p.g & 0xF8),
                         static_cast<uint8_t>(p.r & 0xF8), static_cast<uint8_t>(p.a >= 128 ? 255 : 0)};
            } else if (bits == 24) {
                p.a = 255;
            }
            uint8_t* o = &b[r * stride + static_cast<size_t>(x) * out];
            o[0] = p.b, o[1] = p.g, o[2] = p.r;
            if (out == 4)
                o[3] = fourcc == kFrameRGB32 ? 0 : p.a;
        }
    return b;
}

// Uses five colours from a 5 x 1 pattern, picked by (i / 3 + i % 7) % 5. The map stays small, and
// the repeats give RLE runs.
Image FewColours(int w, int h, uint32_t seed)
{
    Image palette = Pattern(5, 1, true, seed);
    Image im{w, h, std::vector<Bgra>(static_cast<size_t>(w) * h)};
    for (int i = 0; i < w * h; ++i)
        im.px[static_cast<size_t>(i)] = palette.px[static_cast<size_t>((i / 3 + i % 7) % 5)];
    return im;
}

struct Loaded {
    HRESULT hr;
    BITMAPINFOHEADER header;
    Bytes pixels, plane;
};

// The file's bytes are copied into a guarded buffer of at least one byte, but the reader is told
// the true size, so empty input passes a size of 0.
Loaded LoadBytes(const Bytes& file, DWORD fourcc, bool wantPlane, bool force = false)
{
    // The file's bytes end at a guard page: no read past them.
    vgtest::GuardedBuffer data(file.size() ? file.size() : 1);
    if (!file.empty())
        std::memcpy(data.data(), file.data(), file.size());
    Loaded l{};
    BYTE* px = nullptr;
    BYTE* plane = nullptr;
    l.hr = LoadTgaBytes(data.data(), file.size(), fourcc, &l.header, &px, wantPlane ? &plane : nullptr, force);
    if (px)
        l.pixels.assign(px, px + l.header.biSizeImage);
    if (plane)
        l.plane.assign(plane, plane + ((l.header.biWidth + 3) & ~3) * l.header.biHeight);
    // Both outputs are freed with CoTaskMemFree, and either may be null.
    CoTaskMemFree(px);
    CoTaskMemFree(plane);
    return l;
}

struct Case {
    TgaSpec spec;
    int w, h;
    // For mapped files this is the map entry depth, since the colours come from the map.
    int modelBits;  // the depth the colours come out with
};

class TgaAccepted : public ::testing::TestWithParam<Case> {};

// Each file is read as ARGB32, RGB32 and RGB24. biSize 40 is the size of BITMAPINFOHEADER.
TEST_P(TgaAccepted, MatchesTheModel)
{
    const Case c = GetParam();
    const bool mapped = (c.spec.type & 3) == 1;
    const Image im = mapped ? FewColours(c.w, c.h, 3) : Pattern(c.w, c.h, true, 5);
    const Bytes file = MakeTga(c.spec, im);
    for (DWORD fourcc : {kFrameARGB32, kFrameRGB32, kFrameRGB24}) {
        Loaded l = LoadBytes(file, fourcc, true);
        ASSERT_EQ(l.hr, S_OK) << std::hex << fourcc;
        EXPECT_EQ(l.header.biSize, 40u);
        EXPECT_EQ(l.header.biWidth, c.w);
        EXPECT_EQ(l.header.biHeight, c.h);
        EXPECT_EQ(l.header.biBitCount, fourcc == kFrameRGB24 ? 24 : 32);
        EXPECT_EQ(l.pixels, Expected(im, c.modelBits, fourcc)) << std::hex << fourcc;
    }
}

// Brace fields follow TgaSpec's order: type, depth, mapBits, topFirst, alphaBits, idLength,
// footer. The last two cases have a 255-byte ID field and no footer.
INSTANTIATE_TEST_SUITE_P(
    Types, TgaAccepted,
    ::testing::Values(Case{{2, 32}, 7, 5, 32}, Case{{2, 32, 24, true}, 7, 5, 32}, Case{{2, 24, 24, false, 0}, 5, 3, 24},
                      Case{{2, 16, 24, false, 1}, 9, 4, 16}, Case{{2, 15, 24, true, 0}, 3, 3, 15},
                      Case{{10, 32}, 33, 9, 32}, Case{{10, 24, 24, true, 0}, 13, 7, 24},
                      Case{{10, 16, 24, false, 1}, 17, 3, 16}, Case{{1, 8, 24, false, 0}, 6, 4, 24},
                      Case{{1, 8, 32}, 6, 4, 32}, Case{{1, 16, 16, true, 1}, 5, 5, 16},
                      Case{{1, 8, 15, false, 0}, 4, 2, 15}, Case{{9, 8, 32, true}, 11, 6, 32},
                      Case{{2, 32, 24, false, 8, 255}, 3, 2, 32}, Case{{2, 32, 24, false, 8, 0, false}, 3, 2, 32}));

// A top-first file and a bottom-first file of the same image read to identical bottom-up pixels.
TEST(TgaReader, BothRowOrdersGiveTheSameBlock)
{
    const Image im = Pattern(6, 5, true, 9);
    TgaSpec bottom{2, 32}, top{2, 32, 24, true};
    EXPECT_EQ(LoadBytes(MakeTga(bottom, im), kFrameARGB32, false).pixels,
              LoadBytes(MakeTga(top, im), kFrameARGB32, false).pixels);
}

// The plane is bottom-up like the pixels, so plane row r holds image row 1 - r.
TEST(TgaReader, AlphaPlane)
{
    Image im = Pattern(5, 2, true, 4);
    Loaded l = LoadBytes(MakeTga({2, 32}, im), kFrameARGB32, true);
    ASSERT_EQ(l.hr, S_OK);
    ASSERT_EQ(l.plane.size(), 16u);  // rows of 5 bytes padded to 8
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(l.plane[static_cast<size_t>(r) * 8 + x], im.at(x, 1 - r).a);
    // Without alpha bits no plane, unless forced: then every byte is 255.
    EXPECT_TRUE(LoadBytes(MakeTga({2, 24, 24, false, 0}, im), kFrameARGB32, true).plane.empty());
    // The last argument forces a plane on a file without alpha bits.
    Loaded forced = LoadBytes(MakeTga({2, 24, 24, false, 0}, im), kFrameARGB32, true, true);
    ASSERT_EQ(forced.plane.size(), 16u);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(forced.plane[static_cast<size_t>(r) * 8 + x], 255);
    // A 24-bit image with alpha bits gives an opaque plane too.
    Loaded opaque = LoadBytes(MakeTga({2, 24, 24, false, 8}, im), kFrameARGB32, true);
    ASSERT_EQ(opaque.plane.size(), 16u);
    EXPECT_EQ(opaque.plane[0], 255);
}

// A bare 18-byte header with no ID field and a zero descriptor; any data is appended by the
// caller.
Bytes Header(int type, int mapType, int mapLength, int mapBits, int w, int h, int depth)
{
    Bytes b{0, static_cast<uint8_t>(mapType), static_cast<uint8_t>(type)};
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(mapLength));
    b.push_back(static_cast<uint8_t>(mapBits));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<unsigned>(w));
    Put16(b, static_cast<unsigned>(h));
    b.push_back(static_cast<uint8_t>(depth));
    b.push_back(0);
    return b;
}

TEST(TgaReader, Refusals)
{
    const Image im = Pattern(4, 4, true, 1);
    // The 2 x 2 image holds four pixels, but 0x84 is a run of 0x04 + 1 = 5, followed by one 4-byte
    // value.
    Bytes packetTooLong = Header(10, 0, 0, 0, 2, 2, 32);
    packetTooLong.push_back(0x84);  // a run of five pixels in an image of four
    packetTooLong.insert(packetTooLong.end(), 4, 7);
    // Without a footer, the byte cut off is the last pixel byte.
    Bytes truncated = MakeTga({2, 32, 24, false, 8, 0, false}, im);
    truncated.resize(truncated.size() - 1);
    struct Refusal {
        const char* what;
        Bytes file;
    } cases[] = {
        {"grey", MakeTga({3, 8, 24, false, 0}, im)},
        {"grey rle", MakeTga({11, 8, 24, false, 0}, im)},
        {"type 0", Header(0, 0, 0, 0, 4, 4, 32)},
        {"type 32", Header(32, 0, 0, 0, 4, 4, 32)},
        {"type 33", Header(33, 0, 0, 0, 4, 4, 32)},
        {"true colour with a map", Header(2, 1, 2, 24, 4, 4, 32)},
        {"mapped without a map", Header(1, 0, 0, 0, 4, 4, 8)},
        {"zero width", Header(2, 0, 0, 0, 0, 4, 32)},
        {"zero depth", Header(2, 0, 0, 0, 4, 4, 0)},
        {"depth 33", Header(2, 0, 0, 0, 4, 4, 33)},
        {"map entries of 40 bits", Header(1, 1, 2, 40, 4, 4, 8)},
        {"map of length 0", Header(1, 1, 0, 24, 4, 4, 8)},
        {"mapped index of 3 bytes", MakeTga({1, 24, 24, false, 0}, FewColours(2, 2, 1))},
        {"packet past the end", packetTooLong},
        {"truncated", truncated},
        {"header only", Bytes(17, 0)},
        {"empty", Bytes{}},
        {"65535 x 65535 x 4 raw", Header(2, 0, 0, 0, 65535, 65535, 32)},
        {"65535 x 65535 x 4 rle",
         [] {
             // 200 run packets of 128 pixels each cover 25,600 of the 65535 * 65535 pixels.
             Bytes b = Header(10, 0, 0, 0, 65535, 65535, 32);
             for (int i = 0; i < 200; ++i)
                 b.insert(b.end(), {0xFF, 1, 2, 3, 4});
             return b;
         }()},
    };
    // Every refusal returns E_FAIL and hands back no pixels.
    for (const Refusal& r : cases) {
        Loaded l = LoadBytes(r.file, kFrameARGB32, true);
        EXPECT_EQ(l.hr, E_FAIL) << r.what;
        EXPECT_TRUE(l.pixels.empty()) << r.what;
    }
    BITMAPINFOHEADER h;
    BYTE* px;
    // YUY2 is not an output the reader accepts, a null header pointer is invalid, and a null pixel
    // pointer gives E_POINTER.
    EXPECT_EQ(LoadTgaBytes(nullptr, 0, kFrameYUY2, &h, &px, nullptr, false), E_INVALIDARG);
    EXPECT_EQ(LoadTgaBytes(nullptr, 0, kFrameARGB32, nullptr, &px, nullptr, false), E_INVALIDARG);
    EXPECT_EQ(LoadTgaBytes(nullptr, 0, kFrameARGB32, &h, nullptr, nullptr, false), E_POINTER);
    EXPECT_EQ(LoadTgaFile(nullptr, kFrameARGB32, &h, &px, nullptr, false), E_INVALIDARG);
}

// Indexes past the map give zero bytes; 8-bit values are read inside
// themselves; neither reads outside its buffer (the guard pages show it).
TEST(TgaReader, ValuesAreReadInsideTheirBytes)
{
    // A 3 x 1 image with a two-entry 24-bit map and indexes 1, 2 and 255.
    Bytes mapped = Header(1, 1, 2, 24, 3, 1, 8);
    mapped.insert(mapped.end(), {10, 20, 30, 40, 50, 60});  // two entries
    mapped.insert(mapped.end(), {1, 2, 255});               // the last two past the map
    Loaded l = LoadBytes(mapped, kFrameARGB32, false);
    ASSERT_EQ(l.hr, S_OK);
    // Index 1 gives B, G, R = 40, 50, 60, and the two indexes past the map give zero colour. All
    // three are opaque.
    EXPECT_EQ(l.pixels, (Bytes{40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255}));

    // Eight-bit true colour puts each byte into the blue channel and leaves green, red and alpha
    // at zero.
    Bytes eight = Header(2, 0, 0, 0, 3, 1, 8);
    eight.insert(eight.end(), {7, 8, 9});
    l = LoadBytes(eight, kFrameARGB32, false);
    ASSERT_EQ(l.hr, S_OK);
    EXPECT_EQ(l.pixels, (Bytes{7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0}));

    Bytes eightMap = Header(1, 1, 2, 8, 2, 1, 8);
    eightMap.insert(eightMap.end(), {100, 200, 1, 0});
    l = LoadBytes(eightMap, kFrameRGB24, false);
    ASSERT_EQ(l.hr, S_OK);
    // Eight-bit map entries {100, 200} with indexes 1 and 0 give blue 200 and then 100. The 6-byte
    // RGB24 row is padded to 8.
    EXPECT_EQ(l.pixels, (Bytes{200, 0, 0, 100, 0, 0, 0, 0}));
}

TEST(TgaReader, FromAFile)
{
    TempDir dir;
    const Image im = Pattern(9, 4, true, 12);
    dir.Write("p.tga", MakeTga({10, 32}, im));
    BITMAPINFOHEADER h;
    BYTE* px = nullptr;
    BYTE* plane = nullptr;
    // A 32-bit RLE file read from disk matches the model and comes with an alpha plane.
    ASSERT_EQ(LoadTgaFile(dir.Wide("p.tga").c_str(), kFrameARGB32, &h, &px, &plane, false), S_OK);
    EXPECT_EQ(Bytes(px, px + h.biSizeImage), Expected(im, 32, kFrameARGB32));
    EXPECT_NE(plane, nullptr);
    CoTaskMemFree(px);
    CoTaskMemFree(plane);
    // A file of several read-ahead blocks, read packet by packet.
    const Image large = Pattern(300, 200, true, 13);
    dir.Write("large.tga", MakeTga({10, 32, 24, true}, large));
    ASSERT_EQ(LoadTgaFile(dir.Wide("large.tga").c_str(), kFrameRGB32, &h, &px, nullptr, false), S_OK);
    EXPECT_EQ(Bytes(px, px + h.biSizeImage), Expected(large, 32, kFrameRGB32));
    CoTaskMemFree(px);
    // A missing file gives the Win32 file-not-found code as an HRESULT and leaves the pixel
    // pointer null.
    EXPECT_EQ(LoadTgaFile(dir.Wide("missing.tga").c_str(), kFrameARGB32, &h, &px, nullptr, false),
              HRESULT_FROM_WIN32(2));
    EXPECT_EQ(px, nullptr);
}

}  // namespace
