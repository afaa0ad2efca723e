// Picture names and loading: lists, folders and wildcards, extensions, the
// own readers with their fallback to the decoder, the decoder's formats
// (files the tests write with the same libraries), and bitmap handles.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gif_lib.h>
#include <tiffio.h>

#include "framework/media_type.h"
#include "imaging/frame_format.h"
#include "picture_decoder.h"
#include "picture_files.h"
#include "picture_load.h"
#include "platform/com.h"
#include "platform/dshow_guids.h"
#include "platform/strings.h"
#include "watchdog.h"

using namespace picfount;

namespace {

using namespace pictest;

std::vector<std::string> Names(const CPictureNames& list)
{
    // Keeps list order and turns each UTF-16 name into UTF-8 for plain string comparisons.
    std::vector<std::string> v;
    for (size_t i = 0; i < list.Count(); ++i)
        v.push_back(VgWideToUtf8(list[i]));
    return v;
}

TEST(ExpandPictureList, SplitsAtBars)
{
    using V = std::vector<std::string>;
    // Bars split without dropping empties: an empty or trailing part gives an empty name, and a
    // null or empty text gives one empty name. Names that do not exist come back as written.
    struct Case {
        const char16_t* text;
        V names;
    } cases[] = {
        {u"red|green|/nowhere/pic.png", {"red", "green", "/nowhere/pic.png"}},
        {u"red||blue", {"red", "", "blue"}},
        {u"red|", {"red", ""}},
        {u"", {""}},
        {nullptr, {""}},
        {u"/nowhere/missing.png", {"/nowhere/missing.png"}},
    };
    for (const Case& c : cases) {
        CPictureNames list;
        // Starts at E_FAIL so the check below shows that ExpandPictureList wrote S_OK into it.
        HRESULT error = E_FAIL;
        EXPECT_TRUE(ExpandPictureList(c.text, list, &error));
        EXPECT_EQ(error, S_OK);
        EXPECT_EQ(Names(list), c.names) << (c.text ? VgWideToUtf8(c.text) : "null");
    }
}

TEST(ExpandPictureList, FoldersAndWildcards)
{
    TempDir dir;
    dir.Write("a.png", {1});
    dir.Write("b.tga", {1});
    dir.Write("c.png", {1});
    std::filesystem::create_directory(dir.path() + "/sub");
    auto expand = [&](const std::string& text) {
        CPictureNames list;
        ExpandPictureList(VgUtf8ToWide(text).c_str(), list);
        auto v = Names(list);
        // Sorted because a folder listing has no fixed order.
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::string d = dir.path();
    using V = std::vector<std::string>;
    // A folder named without a trailing slash yields its files joined with a backslash, while a
    // trailing slash is kept as the separator. The sub folder is never listed.
    EXPECT_EQ(expand(d), (V{d + "\\a.png", d + "\\b.tga", d + "\\c.png"}));
    EXPECT_EQ(expand(d + "/"), (V{d + "/a.png", d + "/b.tga", d + "/c.png"}));
    // A wildcard keeps only matching files, and no match gives an empty list.
    EXPECT_EQ(expand(d + "/*.png"), (V{d + "/a.png", d + "/c.png"}));
    EXPECT_EQ(expand(d + "/*.gif"), V{});
    EXPECT_EQ(expand(d + "/missing.png"), V{});  // a missing file of an existing folder: nothing
    // An existing file named directly comes back as itself.
    EXPECT_EQ(expand(d + "/b.tga"), (V{d + "/b.tga"}));
}

TEST(FindFileExtension, Cases)
{
    // The extension runs from the last dot of the last name after a slash or backslash, with its
    // case kept. A leading dot is no extension, a trailing dot is one on its own, and a colon does
    // not end the folder part.
    struct Case {
        const char16_t* path;
        const char16_t* ext;
    } cases[] = {
        {u"pic.tga", u".tga"}, {u"/a.b/pic", u""}, {u"dir.x\\pic", u""}, {u"c:pic.BMP", u".BMP"},
        {u"name.", u"."},      {u".tga", u""},     {u"a", u""},          {u"x.tar.gz", u".gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(FindFileExtension(c.path)), std::u16string(c.ext)) << VgWideToUtf8(c.path);
    EXPECT_EQ(FindFileExtension(nullptr), nullptr);
    const char16_t* empty = u"";
    // An empty path returns the same pointer, so results point into the caller's string.
    EXPECT_EQ(FindFileExtension(empty), empty);
}

// One load's result code, the properties it filled and a copy of the buffer's bytes.
struct Picture {
    HRESULT hr;
    tagPicProps props;
    Bytes pixels;
};

Picture Load(const std::u16string& path, bool argb)
{
    CTaskMemBuffer buffer;
    Picture p{};
    // Pre-set values, so a failed load can be shown to leave props unchanged; nWidth starts at 2.
    p.props = tagPicProps{1, 2, 3, 4};
    p.hr = LoadPicture(path.c_str(), nullptr, argb, buffer, p.props);
    // The bytes are copied out before the buffer goes out of scope.
    p.pixels.assign(buffer.Data(), buffer.Data() + buffer.Size());
    return p;
}

// Bottom-up BGRA of a picture, straight or premultiplied as PixAlphaPremul8uC4 does.
Bytes BottomUp(const Image& im, bool premultiplied)
{
    Bytes b;
    // From the last picture row to the first, four bytes per pixel with no padding.
    for (int y = im.h - 1; y >= 0; --y)
        for (int x = 0; x < im.w; ++x) {
            Bgra p = im.at(x, y);
            if (premultiplied) {
                auto m = [&](unsigned v) {
                    // Divides by 255 with rounding, as (t + t / 256 + 1) / 256. For example, v =
                    // 200 at a = 40 gives t = 8000, then 8000 + 31 + 1 = 8032, and 8032 >> 8 = 31.
                    // At a = 1 every colour becomes 0.
                    unsigned t = v * p.a;
                    return static_cast<uint8_t>((t + (t >> 8) + 1) >> 8);
                };
                p = Bgra{m(p.b), m(p.g), m(p.r), p.a};
            }
            b.insert(b.end(), {p.b, p.g, p.r, p.a});
        }
    return b;
}

// The division of colours by alpha, written from its formula.
void UnpremultiplyForTest(Bytes& b)
{
    for (size_t i = 0; i < b.size(); i += 4) {
        const unsigned a = b[i + 3];
        // f is 256 x 255 / a, rounded, with 8 fraction bits; alpha 0 gives f = 0 and black. The
        // cap at 32767 only acts at alpha 1. At a = 40, f = 65300 / 40 = 1632, and 31 becomes 31 x
        // 1632 >> 8 = 197.
        unsigned f = a ? (65280 + a / 2) / a : 0;
        f = f > 32767 ? 32767 : f;
        for (int c = 0; c < 3; ++c) {
            const unsigned v = (b[i + c] * f) >> 8;
            b[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

TEST(LoadPicture, PngStraightAndPremultiplied)
{
    TempDir dir;
    const Image im = Pattern(7, 5, true, 21);
    ASSERT_TRUE(WritePng(dir.path() + "/p.png", im, true));
    // Straight alpha with an ARGB32 output. The row width is in pixels, equal to the width here.
    Picture argb = Load(dir.Wide("p.png"), true);
    ASSERT_EQ(argb.hr, S_OK);
    EXPECT_EQ(argb.props.fccType, kFrameARGB32);
    EXPECT_EQ(argb.props.nWidth, 7u);
    EXPECT_EQ(argb.props.nHeight, 5);
    EXPECT_EQ(argb.props.nRowWidth, 7u);
    EXPECT_EQ(argb.pixels, BottomUp(im, false));
    // Without argb the same file comes back premultiplied, rounded as BottomUp rounds.
    Picture pre = Load(dir.Wide("p.png"), false);
    ASSERT_EQ(pre.hr, S_OK);
    EXPECT_EQ(pre.pixels, BottomUp(im, true));
}

TEST(LoadPicture, JpegAndTiff)
{
    TempDir dir;
    // A flat colour keeps JPEG's loss small. Blue and red must be within 3, and alpha is always
    // 255 since JPEG stores none.
    Image flat{16, 8, std::vector<Bgra>(128, Bgra{40, 120, 200, 255})};
    ASSERT_TRUE(WriteJpeg(dir.path() + "/p.jpg", flat, 95));
    Picture j = Load(dir.Wide("p.jpg"), true);
    ASSERT_EQ(j.hr, S_OK);
    EXPECT_EQ(j.props.nWidth, 16u);
    EXPECT_EQ(j.props.nHeight, 8);
    ASSERT_EQ(j.pixels.size(), 16u * 8 * 4);
    for (size_t i = 0; i < j.pixels.size(); i += 4) {
        EXPECT_NEAR(j.pixels[i], 40, 3);
        EXPECT_NEAR(j.pixels[i + 2], 200, 3);
        EXPECT_EQ(j.pixels[i + 3], 255);
    }
    const Image im = Pattern(5, 3, false, 4);
    // The pattern without alpha is opaque, and TIFF is lossless, so the rows must match exactly.
    ASSERT_TRUE(WriteTiff(dir.path() + "/p.tif", im, false));
    Picture t = Load(dir.Wide("p.tif"), true);
    ASSERT_EQ(t.hr, S_OK);
    EXPECT_EQ(t.pixels, BottomUp(im, false));
}

// Straight (unassociated) alpha is delivered as stored for an ARGB32 output
// and multiplied in as PixAlphaPremul8uC4 does otherwise, in every layout.
TEST(LoadPicture, TiffStraightAlphaStaysStraight)
{
    TempDir dir;
    // Alphas 1 and 40 are where rounding matters most: at 1 every colour premultiplies to 0, and
    // at 40, 200, 150 and 100 become 31, 23 and 15. Grey takes green, 150, giving 23.
    const Image rgb{2, 1, {Bgra{200, 150, 100, 1}, Bgra{200, 150, 100, 40}}};
    const struct {
        const char* what;
        TiffLayout layout;
        Bytes straight, premultiplied;
    } cases[] = {
        {"strips", {TiffLayout::kStraight}, {200, 150, 100, 1, 200, 150, 100, 40}, {0, 0, 0, 1, 31, 23, 15, 40}},
        {"tiles",
         {TiffLayout::kStraight, false, 16},
         {200, 150, 100, 1, 200, 150, 100, 40},
         {0, 0, 0, 1, 31, 23, 15, 40}},
        {"planes",
         {TiffLayout::kStraight, false, 0, true},
         {200, 150, 100, 1, 200, 150, 100, 40},
         {0, 0, 0, 1, 31, 23, 15, 40}},
        {"grey", {TiffLayout::kStraight, true}, {150, 150, 150, 1, 150, 150, 150, 40}, {0, 0, 0, 1, 23, 23, 23, 40}},
    };
    // Every layout rewrites the same a.tif, which the loads below read back at once.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteTiffWith(dir.path() + "/a.tif", rgb, c.layout)) << c.what;
        Picture argb = Load(dir.Wide("a.tif"), true);
        ASSERT_EQ(argb.hr, S_OK) << c.what;
        EXPECT_EQ(argb.pixels, c.straight) << c.what;
        EXPECT_EQ(Load(dir.Wide("a.tif"), false).pixels, c.premultiplied) << c.what;
    }
}

// Associated alpha is stored multiplied in: kept for a premultiplied output,
// divided back for ARGB32.
TEST(LoadPicture, TiffAssociatedAlphaIsDividedBack)
{
    TempDir dir;
    // The premultiplied form of 200, 150, 100 at alpha 40. Dividing back gives 197, 146, 95,
    // because 31, 23 and 15 have already lost precision.
    const Image stored{1, 1, {Bgra{31, 23, 15, 40}}};
    ASSERT_TRUE(WriteTiffWith(dir.path() + "/a.tif", stored, {TiffLayout::kAssociated}));
    EXPECT_EQ(Load(dir.Wide("a.tif"), true).pixels, (Bytes{197, 146, 95, 40}));
    EXPECT_EQ(Load(dir.Wide("a.tif"), false).pixels, (Bytes{31, 23, 15, 40}));
}

// The faintest alphas divide back in every layout: 1 at alpha 1 and 2 at
// alpha 2 are full colours.
TEST(LoadPicture, TiffAssociatedAlphaAtTheFaintestAlphas)
{
    TempDir dir;
    const Image stored{3, 1, {Bgra{1, 0, 1, 1}, Bgra{2, 1, 0, 2}, Bgra{1, 1, 1, 255}}};
    // Each colour divides to v x 255 / a: 1 at alpha 1 is 255; at alpha 2, 1 is 127 and 2 is 255.
    // The opaque pixel stays as stored.
    const Bytes straight{255, 0, 255, 1, 255, 127, 0, 2, 1, 1, 1, 255};
    const struct {
        const char* what;
        TiffLayout layout;
    } cases[] = {
        {"strips", {TiffLayout::kAssociated}},
        {"tiles", {TiffLayout::kAssociated, false, 16}},
        {"planes", {TiffLayout::kAssociated, false, 16, true}},
    };
    // The planes case also uses 16-pixel tiles, so it covers tiles in separate planes.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteTiffWith(dir.path() + "/a.tif", stored, c.layout)) << c.what;
        EXPECT_EQ(Load(dir.Wide("a.tif"), true).pixels, straight) << c.what;
        // A premultiplied output gets the stored values unchanged.
        EXPECT_EQ(Load(dir.Wide("a.tif"), false).pixels, (Bytes{1, 0, 1, 1, 2, 1, 0, 2, 1, 1, 1, 255})) << c.what;
    }
}

TEST(LoadPicture, TiledTiff)
{
    TempDir dir;
    const Image im = Pattern(20, 18, false, 9);  // partial tiles at the right and the bottom
    // Interleaved and separate planes. With 16-pixel tiles, the 20 x 18 picture needs 2 x 2 tiles
    // per plane.
    for (bool planes : {false, true}) {
        ASSERT_TRUE(WriteTiffWith(dir.path() + "/t.tif", im, {TiffLayout::kNoAlpha, false, 16, planes}));
        Picture t = Load(dir.Wide("t.tif"), true);
        ASSERT_EQ(t.hr, S_OK) << planes;
        EXPECT_EQ(t.props.nWidth, 20u);
        EXPECT_EQ(t.props.nHeight, 18);
        EXPECT_EQ(t.pixels, BottomUp(im, false)) << planes;
    }
}

// CMYK and YCCK JPEGs become RGB: each colour is (255 - ink) x (255 - K) / 255.
// Adobe's marker means the values are stored inverted (255 - ink).
TEST(LoadPicture, CmykJpeg)
{
    TempDir dir;
    // For example, M = 128 with K = 64 gives green = 127 x 191 / 255 = 95, and Y = 255 gives blue
    // 0.
    const struct {
        uint8_t c, m, y, k;
        uint8_t r, g, b;
    } colours[] = {
        {0, 0, 0, 0, 255, 255, 255},
        {255, 0, 0, 0, 0, 255, 255},
        {0, 128, 255, 64, 191, 95, 0},
        {30, 60, 90, 0, 225, 195, 165},
    };
    const struct {
        const char* what;
        bool ycck, adobe;
    } kinds[] = {{"CMYK, Adobe", false, true}, {"YCCK, Adobe", true, true}, {"CMYK", false, false}};
    for (const auto& kind : kinds)
        for (const auto& c : colours) {
            const int w = 16, h = 8;
            Bytes inks;
            for (int i = 0; i < w * h; ++i)
                for (uint8_t v : {c.c, c.m, c.y, c.k})
                    inks.push_back(kind.adobe ? static_cast<uint8_t>(255 - v) : v);
            ASSERT_TRUE(WriteJpegCmyk(dir.path() + "/c.jpg", w, h, inks, kind.ycck, kind.adobe));
            Picture p = Load(dir.Wide("c.jpg"), true);
            ASSERT_EQ(p.hr, S_OK) << kind.what;
            ASSERT_EQ(p.pixels.size(), size_t{w * h * 4});
            for (size_t i = 0; i < p.pixels.size(); i += 4) {
                // The output is B, G, R, A, so byte 0 is compared with blue. A tolerance of 2
                // absorbs JPEG's loss at quality 100.
                EXPECT_NEAR(p.pixels[i], c.b, 2) << kind.what << " " << +c.c << "," << +c.m << "," << +c.y;
                EXPECT_NEAR(p.pixels[i + 1], c.g, 2) << kind.what;
                EXPECT_NEAR(p.pixels[i + 2], c.r, 2) << kind.what;
                EXPECT_EQ(p.pixels[i + 3], 255);
            }
        }
}

// A file that is not read says why: no known picture, a known format or
// variant that is not read here (with what was found), or damage.
TEST(LoadPicture, RefusalsSayWhatWasFound)
{
    TempDir dir;
    const Image im = Pattern(16, 16, false, 3);
    ASSERT_TRUE(WritePng(dir.path() + "/whole.png", im, false));
    ASSERT_TRUE(WriteJpeg(dir.path() + "/whole.jpg", im, 90));
    auto read = [&](const std::string& name) {
        std::ifstream in(dir.path() + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    Bytes png = read("whole.png");
    // Halving the whole PNG keeps the start of the file but cuts its data.
    png.resize(png.size() / 2);
    Bytes lossless = read("whole.jpg");
    // FF C0 starts the baseline frame header. Changing its second byte to C3 makes the file claim
    // the lossless process.
    for (size_t i = 0; i + 1 < lossless.size(); ++i)
        if (lossless[i] == 0xFF && lossless[i + 1] == 0xC0) {
            lossless[i + 1] = 0xC3;  // the lossless process
            break;
        }
    {
        // A TIFF with 32-bit samples, written directly because WriteTiffWith writes only 8-bit
        // samples.
        TIFF* t = TIFFOpen((dir.path() + "/wide.tif").c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        uint32_t row[6] = {};
        ASSERT_GE(TIFFWriteScanline(t, row, 0, 0), 0);
        TIFFClose(t);
    }
    Bytes greyTga{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 7, 9};
    const struct {
        std::string name;
        Bytes bytes;
        PictureFault::Kind kind;
        std::string text;
    } cases[] = {
        {"text.png",
         {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'},
         PictureFault::kUnknown,
         "not a BMP, GIF, JPEG, PNG, TGA or TIFF picture: it starts with 6E 6F 74 20"},
        {"empty.gif", {}, PictureFault::kUnknown, "not a BMP, GIF, JPEG, PNG, TGA or TIFF picture: the file is empty"},
        {"w.png",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
         PictureFault::kUnsupported,
         "unsupported picture format: WebP"},
        {"lossless.jpg", lossless, PictureFault::kUnsupported,
         "unsupported JPEG variant: Unsupported JPEG process: SOF type 0xc3"},
        {"wide.tif", read("wide.tif"), PictureFault::kUnsupported,
         "unsupported TIFF variant: can not handle images with 32-bit samples"},
        {"grey.tga", greyTga, PictureFault::kUnsupported, "unsupported TGA variant: grey-scale pixels"},
        {"cut.png", png, PictureFault::kDamaged, "damaged PNG picture: "},
        {"cut.tga",
         {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 9, 0, 24, 0},
         PictureFault::kDamaged,
         "damaged TGA picture: its header or pixel data cannot be read"},
    };
    for (const auto& c : cases) {
        dir.Write(c.name, c.bytes);
        CTaskMemBuffer buffer;
        tagPicProps props{};
        PictureFault fault;
        EXPECT_EQ(LoadPicture(dir.Wide(c.name).c_str(), nullptr, true, buffer, props, &fault), E_FAIL) << c.name;
        EXPECT_EQ(fault.kind, c.kind) << c.name;
        // Only the start of the text is compared, so any detail the decoding library adds after
        // it, as for the cut PNG, may vary.
        EXPECT_EQ(fault.Text().substr(0, c.text.size()), c.text) << c.name;
    }
    PictureFault missing;
    CTaskMemBuffer buffer;
    tagPicProps props{};
    // A missing file fails at opening, with its own text.
    EXPECT_EQ(LoadPicture(dir.Wide("missing.png").c_str(), nullptr, true, buffer, props, &missing), E_FAIL);
    EXPECT_EQ(missing.Text(), "the picture file cannot be read: it cannot be opened");
}

TEST(LoadPictureFrames, GifGivesEveryFrameWithItsDelay)
{
    TempDir dir;
    Image a{4, 2, std::vector<Bgra>(8, Bgra{255, 0, 0, 255})}, b{4, 2, std::vector<Bgra>(8, Bgra{0, 255, 0, 255})};
    b.at(3, 0) = Bgra{0, 0, 255, 255};
    // Delays of 7 and 0 hundredths of a second. With 100 ns units, 7 x 100000 = 700000, and the
    // second frame starts where the first ends.
    ASSERT_TRUE(WriteGif(dir.path() + "/two.gif", {a, b}, {7, 0}));
    CPictureFrames frames;
    ASSERT_EQ(LoadPictureFrames(dir.Wide("two.gif").c_str(), nullptr, true, frames, false), S_OK);
    ASSERT_EQ(frames.Count(), 2u);
    EXPECT_EQ(frames[0].rtDuration, 700000);
    EXPECT_EQ(frames[0].rtStart, 0);
    EXPECT_EQ(frames[1].rtDuration, 0);
    EXPECT_EQ(frames[1].rtStart, 700000);
    EXPECT_EQ(Bytes(frames[0].pData, frames[0].pData + frames[0].cbData), BottomUp(a, false));
    EXPECT_EQ(Bytes(frames[1].pData, frames[1].pData + frames[1].cbData), BottomUp(b, false));
    // A picture file contributes its first frame.
    Picture first = Load(dir.Wide("two.gif"), true);
    ASSERT_EQ(first.hr, S_OK);
    EXPECT_EQ(first.pixels, BottomUp(a, false));
}

// A later frame covering part of the screen is drawn over the earlier one;
// its transparent index leaves the pixel below.
TEST(LoadPictureFrames, GifFramesAreComposed)
{
    TempDir dir;
    const std::string path = dir.path() + "/parts.gif";
    int error = 0;
    // Built by hand with giflib, because the second frame must cover only part of the screen and
    // carry a transparent index.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Colour resolution 2, for the four-entry map.
    ASSERT_NE(EGifPutScreenDesc(gif, 4, 2, 2, 0, map), GIF_ERROR);
    // The first frame is all index 0. The partial frame has index 1 followed by index 3, which
    // becomes transparent below.
    GifPixelType red[4] = {0, 0, 0, 0}, part[2] = {1, 3};
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 5, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
    EGifPutLine(gif, red, 4);
    EGifPutLine(gif, red, 4);
    gcb.TransparentColor = 3;
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    // A 2 x 1 frame at (1, 1), on the bottom row of the 4 x 2 screen.
    EGifPutImageDesc(gif, 1, 1, 2, 1, false, nullptr);
    EGifPutLine(gif, part, 2);
    GifFreeMapObject(map);
    ASSERT_NE(EGifCloseFile(gif, &error), GIF_ERROR);

    CPictureFrames frames;
    ASSERT_EQ(LoadPictureFrames(VgUtf8ToWide(path).c_str(), nullptr, true, frames, false), S_OK);
    ASSERT_EQ(frames.Count(), 2u);
    // Red from index 0 is Bgra{0, 0, 255} everywhere. The partial frame turns (1, 1) green and
    // leaves (2, 1) red through its transparent index.
    Image want{4, 2, std::vector<Bgra>(8, Bgra{0, 0, 255, 255})};
    want.at(1, 1) = Bgra{0, 255, 0, 255};
    EXPECT_EQ(Bytes(frames[1].pData, frames[1].pData + frames[1].cbData), BottomUp(want, false));
    EXPECT_EQ(frames[1].rtStart, 500000);  // 5 hundredths of a second
}

// A picture whose header claims more pixels than its file can describe is
// refused before anything of that size is allocated.
TEST(DecodePictureBytes, SizesBeyondTheFileAreRefused)
{
    Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
    Put16(gif, 20000);  // 20000 x 20000: 1.6 GB of pixels from a 14-byte file
    Put16(gif, 20000);
    // Packed fields, background and aspect are all 0, with no colour table, followed at once by
    // the trailer, so no image follows the screen size.
    gif.insert(gif.end(), {0, 0, 0, ';'});
    int frames = 0;
    const HRESULT hr =
        DecodePictureBytes(gif.data(), gif.size(), false, true, [&](BYTE* pixels, uint32_t, uint32_t, uint32_t) {
            CoTaskMemFree(pixels);
            ++frames;
            return S_OK;
        });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(frames, 0);
}

TEST(LoadPicture, OwnReadersAndTheirFallback)
{
    TempDir dir;
    const Image im = Pattern(6, 3, true, 5);
    // A straight-alpha 32-bit BMP is taken as premultiplied: divided back for ARGB32, as stored otherwise.
    dir.Write("p.BMP", MakeBmp({32, 6, 3}, im));
    // The spec braces set bits, width and height, in that order.
    Picture argb = Load(dir.Wide("p.BMP"), true);
    ASSERT_EQ(argb.hr, S_OK);
    EXPECT_EQ(argb.props.fccType, kFrameARGB32);
    Bytes divided = BottomUp(im, false);
    UnpremultiplyForTest(divided);
    EXPECT_EQ(argb.pixels, divided);
    // Without argb the stored bytes come back unchanged, which equal the straight rows.
    EXPECT_EQ(Load(dir.Wide("p.BMP"), false).pixels, BottomUp(im, false));
    // A 24-bit BMP keeps its rows.
    dir.Write("q.bmp", MakeBmp({24, 6, 3}, im));
    Picture rgb = Load(dir.Wide("q.bmp"), true);
    ASSERT_EQ(rgb.hr, S_OK);
    EXPECT_EQ(rgb.props.fccType, kFrameRGB24);
    EXPECT_EQ(rgb.pixels.size(), 20u * 3);  // rows of 18 bytes padded to 20
    // A PNG under a .tga name is decoded by the decoder; a palette BMP without its colour table by nobody.
    ASSERT_TRUE(WritePng(dir.path() + "/png.tga", im, true));
    EXPECT_EQ(Load(dir.Wide("png.tga"), true).pixels, BottomUp(im, false));
    // MakeBmp writes no colour table for 8 bits.
    dir.Write("pal.bmp", MakeBmp({8, 6, 3}, im));
    Picture pal = Load(dir.Wide("pal.bmp"), true);
    EXPECT_EQ(pal.hr, E_FAIL);
    EXPECT_EQ(pal.props.nWidth, 2u);  // unchanged on failure
    EXPECT_EQ(Load(dir.Wide("missing.png"), true).hr, E_FAIL);
    EXPECT_EQ(Load(dir.Wide(""), true).hr, E_FAIL);  // a folder
}

// A 32-bit BMP whose alpha bytes are all 0 carries no alpha: with an ARGB32
// output it keeps its colours instead of turning black.
TEST(LoadPicture, BmpWithoutAlphaStaysVisible)
{
    TempDir dir;
    Image im = Pattern(4, 2, false, 6);
    // Every alpha is 0, the case this test checks.
    for (auto& p : im.px)
        p.a = 0;
    dir.Write("z.bmp", MakeBmp({32, 4, 2}, im));
    Picture p = Load(dir.Wide("z.bmp"), true);
    ASSERT_EQ(p.hr, S_OK);
    // The expected rows keep alpha 0 as stored, with the colours unchanged.
    EXPECT_EQ(p.pixels, BottomUp(im, false));
}

TEST(LoadPicture, TgaPremultipliedUnlessArgb)
{
    TempDir dir;
    const Image im = Pattern(3, 2, true, 7);
    // An uncompressed true-colour TGA header: 3 x 2 pixels of 32 bits with 8 alpha bits, and the
    // top-down bit clear.
    Bytes tga{0, 0, 2};
    for (unsigned v : {0u, 0u})
        Put16(tga, v);
    tga.push_back(0);
    Put16(tga, 0);
    Put16(tga, 0);
    Put16(tga, 3);
    Put16(tga, 2);
    tga.push_back(32);
    tga.push_back(8);
    // The bottom row comes first, the order TGA uses when the top-down bit is clear. Each pixel is
    // B, G, R, A.
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 3; ++x)
            tga.insert(tga.end(), {im.at(x, y).b, im.at(x, y).g, im.at(x, y).r, im.at(x, y).a});
    dir.Write("t.TGA", tga);
    // Straight for ARGB32, premultiplied as BottomUp computes otherwise.
    EXPECT_EQ(Load(dir.Wide("t.TGA"), true).pixels, BottomUp(im, false));
    EXPECT_EQ(Load(dir.Wide("t.TGA"), false).pixels, BottomUp(im, true));
}

TEST(LoadPicture, BitmapHandle)
{
    const Image im = Pattern(5, 3, true, 30);
    // A 5 x 3 DIB of 32 bits, bottom-up: rows of 20 bytes, 60 in all, which biSizeImage must
    // report.
    BITMAPINFOHEADER h{40, 5, 3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const Bytes rows = BottomUp(im, false);
    BITMAPINFO info{};
    info.bmiHeader = h;
    HBITMAP bitmap = CreateDIBitmap(nullptr, &h, CBM_INIT, rows.data(), &info, DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    BITMAPINFOHEADER got{};
    BYTE* px = nullptr;
    // The pixels come back in a CoTaskMem allocation that the test frees.
    ASSERT_EQ(GetBitmapBits(bitmap, &got, &px), S_OK);
    EXPECT_EQ(got.biBitCount, 32);
    EXPECT_EQ(got.biCompression, BI_RGB);
    EXPECT_EQ(got.biSizeImage, 60u);
    EXPECT_EQ(Bytes(px, px + 60), rows);
    CoTaskMemFree(px);
    CTaskMemBuffer buffer;
    tagPicProps props{};
    // With a handle and no path, the pixels come back as stored and labelled ARGB32, even with
    // argb false.
    ASSERT_EQ(LoadPicture(nullptr, bitmap, false, buffer, props), S_OK);
    EXPECT_EQ(props.fccType, kFrameARGB32);
    EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Size()), rows);
    // A null handle is an invalid argument, while null out-pointers are a pointer error.
    EXPECT_EQ(GetBitmapBits(nullptr, &got, &px), E_INVALIDARG);
    EXPECT_EQ(GetBitmapBits(bitmap, nullptr, nullptr), E_POINTER);
    DeleteObject(bitmap);
    EXPECT_TRUE(FAILED(GetBitmapBits(bitmap, &got, nullptr)));  // a deleted handle
}

// A FIFO or a device under a picture name is never opened (opening a FIFO
// waits for a writer, for ever when none comes): each reader's load fails at
// once. The watchdog ends the test if one blocks.
TEST(LoadPicture, OnlyRegularFilesAreOpened)
{
    Watchdog watchdog(std::chrono::seconds(60));
    TempDir dir;
    for (const char* name : {"fifo.bmp", "fifo.tga", "fifo.png"}) {
        // A FIFO with owner read and write; each extension reaches a different reader.
        ASSERT_EQ(mkfifo((dir.path() + "/" + name).c_str(), 0600), 0);
        EXPECT_EQ(Load(dir.Wide(name), true).hr, E_FAIL) << name;
    }
    // A character device whose data never ends.
    EXPECT_EQ(Load(u"/dev/zero", true).hr, E_FAIL);
}

TEST(BuildMediaTypeFromBitmapInfo, SubtypesAndRefusals)
{
    // 8 x 4 pixels at 24 bits: rows of 24 bytes and 96 in all, which becomes lSampleSize.
    BITMAPINFOHEADER h{40, 8, 4, 1, 24, BI_RGB, 96, 0, 0, 0, 0};
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo, &h), S_OK);
    EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
    // A VIDEOINFOHEADER has 48 bytes before its bitmap header, so 48 + 40 = 88. VIDEOINFOHEADER2
    // has 72, giving 112.
    EXPECT_EQ(mt.cbFormat, 88u);
    EXPECT_EQ(mt.lSampleSize, 96u);
    EXPECT_EQ(std::memcmp(mt.pbFormat + 48, &h, 40), 0);
    ASSERT_EQ(BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo2, &h), S_OK);
    EXPECT_EQ(mt.cbFormat, 112u);
    // A FOURCC compression becomes Data1 of the FOURCC subtype GUID, whose last byte is 0x71.
    h.biCompression = 0x32595559;
    ASSERT_EQ(BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo, &h), S_OK);
    EXPECT_EQ(mt.subtype.Data1, 0x32595559u);
    EXPECT_EQ(mt.subtype.Data4[7], 0x71);
    // Frees the last format block before the refusal cases.
    FreeMediaTypeContents(&mt);
    // Compressions 1, 2 and 3 are refused, as are an 8-bit BI_RGB header, a null format GUID and a
    // null header.
    for (DWORD compression : {1u, 2u, 3u}) {
        h.biCompression = compression;
        EXPECT_EQ(BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo, &h), E_INVALIDARG);
    }
    h.biCompression = BI_RGB;
    h.biBitCount = 8;
    EXPECT_EQ(BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo, &h), E_INVALIDARG);
    h.biBitCount = 24;
    EXPECT_EQ(BuildMediaTypeFromBitmapInfo(&mt, GUID_NULL, &h), E_INVALIDARG);
    EXPECT_EQ(BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo, nullptr), E_INVALIDARG);
}

}  // namespace
