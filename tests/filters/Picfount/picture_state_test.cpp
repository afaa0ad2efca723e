// The picture state and frame building: selections, automatic bars, solid
// colours, aspect fitting with margins, conversion of odd sizes, the cached
// frame and failures that are not cached.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/media_type.h"
#include "imaging/frame_format.h"
#include "picture_files.h"
#include "picture_state.h"
#include "platform/com.h"
#include "platform/dshow_guids.h"
#include "platform/strings.h"

using namespace picfount;

namespace {

using namespace pictest;

// Output properties for a test; the width is given to the fourth field as well as to the second,
// as in the other tagPicProps literals here.
tagPicProps Out(DWORD fcc, DWORD w, LONG h)
{
    return tagPicProps{fcc, w, h, w};
}

// The result of one BuildFrame call together with the frame buffer it wrote into.
struct Built {
    HRESULT hr;
    Bytes frame;
};

// Sizes the buffer from the current output properties with GetPicImageSize and then builds into
// it; the default fit is a value-initialised PictureFit.
Built Build(CPictureState& s, const PictureFit& fit = PictureFit{})
{
    Built b{};
    const tagPicProps out = s.OutputProps();
    // Every byte starts at 0xCD, so a byte the build left untouched still reads 0xCD.
    b.frame.assign(GetPicImageSize(&out), 0xCD);
    b.hr = s.BuildFrame(b.frame.data(), fit);
    return b;
}

// The BGRA of displayed pixel (x, y) of a bottom-up 32-bit frame.
Bgra At32(const Bytes& f, const tagPicProps& p, int x, int y)
{
    // Rows are stored bottom-up with no padding (4 bytes a pixel), so displayed row y is stored
    // row nHeight-1-y; on 720 x 576, pixel (0, 0) starts at (575 * 720) * 4.
    const size_t at = (static_cast<size_t>(p.nHeight - 1 - y) * p.nWidth + x) * 4;
    return Bgra{f[at], f[at + 1], f[at + 2], f[at + 3]};
}

// The expected rects show mode 1 fitting the whole picture inside the output, mode 2 cropping the
// source, and mode 0 mapping whole to whole. For 800 x 600 into 720 x 576, mode 1 gives 720 * 3 /
// 4 = 540 rows, which leaves (576 - 540) / 2 = 18 rows above and below. Mode 2 keeps 600 * 720 /
// 576 = 750 source columns, which drops 25 on each side. With q = 0.703125 the 540 rows become
// about 380, which leaves 98 above and below.
TEST(ComputeAspectRects, Examples)
{
    const tagPicProps pic = Out(kFrameRGB32, 800, 600), out = Out(kFrameRGB32, 720, 576);
    struct Case {
        int mode;
        double q;
        RECT src, dst;
    } cases[] = {
        {1, 1.0, {0, 0, 800, 600}, {0, 18, 720, 558}},
        {2, 1.0, {25, 0, 775, 600}, {0, 0, 720, 576}},
        {0, 1.0, {0, 0, 800, 600}, {0, 0, 720, 576}},
        {1, 0.703125, {0, 0, 800, 600}, {0, 98, 720, 478}},  // 16:9 on 720 x 576
    };
    for (const Case& c : cases) {
        RECT s{}, d{};
        ASSERT_EQ(ComputeAspectRects(&pic, &out, c.mode, &s, &d, 1.0, c.q), S_OK);
        // memcmp compares all four RECT fields at once; the stream prints the rect when it
        // differs.
        EXPECT_EQ(std::memcmp(&s, &c.src, sizeof s), 0)
            << "mode " << c.mode << " src " << s.left << "," << s.top << "," << s.right << "," << s.bottom;
        EXPECT_EQ(std::memcmp(&d, &c.dst, sizeof d), 0)
            << "mode " << c.mode << " dst " << d.left << "," << d.top << "," << d.right << "," << d.bottom;
    }
}

// A fresh state describes a 720 x 576 UYVY picture, has no built-in picture and colour 0, and
// refuses a null frame buffer.
TEST(PictureState, InitialState)
{
    CPictureState s;
    const tagPicProps p = s.PictureProps();
    EXPECT_EQ(p.fccType, kFrameUYVY);
    EXPECT_EQ(p.nWidth, 720u);
    EXPECT_EQ(p.nHeight, 576);
    EXPECT_EQ(s.BuiltinPicture(), -1);
    EXPECT_EQ(s.SolidColor(), 0u);
    EXPECT_FALSE(s.HasPicture());
    EXPECT_EQ(s.BuildFrame(nullptr, PictureFit{}), E_INVALIDARG);
}

// Names match without regard to case. A colour name sets built-in 0 and its colour, which is
// stored with red in the low byte and alpha in the high byte. A bars name sets its built-in number
// and leaves the colour as the row before set it. A null name and the unknown name "Bars" both
// succeed with built-in -1.
TEST(PictureState, NamesOfTheTable)
{
    CPictureState s;
    struct Case {
        const char16_t* name;
        int builtin;
        DWORD colour;
    } cases[] = {
        {u"RED", 0, 0xFF0000FF},      {u"bars75", 110, 0xFF0000FF},  {u"", -1, 0xFF0000FF},
        {u"Green", 0, 0xFF00FF00},    {u"BARS100", 109, 0xFF00FF00}, {u"barsHD", 108, 0xFF00FF00},
        {u"barssd", 107, 0xFF00FF00}, {u"blue", 0, 0xFFFF0000},      {u"white", 0, 0xFFFFFFFF},
        {u"black", 0, 0xFF000000},    {u"transparent", 0, 0},        {u"NoNe", 0, 0xFF000000},
        {nullptr, -1, 0xFF000000},    {u"Bars", -1, 0xFF000000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(s.SelectPicture(c.name, false), S_OK);
        EXPECT_EQ(s.BuiltinPicture(), c.builtin) << (c.name ? VgWideToUtf8(c.name) : "null");
        EXPECT_EQ(s.SolidColor(), c.colour) << (c.name ? VgWideToUtf8(c.name) : "null");
    }
    // A path that cannot be read fails, and the colour then reads opaque black.
    EXPECT_EQ(s.SelectPicture(u"/nowhere/missing.png", false), E_FAIL);
    EXPECT_EQ(s.SolidColor(), 0xFF000000u);
}

// With nothing selected, the build picks an RGB24 bars picture by output height: 576 and 719 give
// 720 x 576, while 720 and 1080 give 800 x 450, whatever the output width.
TEST(PictureState, AutomaticBarsByOutputHeight)
{
    struct Case {
        LONG height;
        DWORD width;
        DWORD barsWidth;
        LONG barsHeight;
    } cases[] = {{576, 720, 720, 576}, {719, 640, 720, 576}, {720, 1280, 800, 450}, {1080, 1920, 800, 450}};
    for (const Case& c : cases) {
        CPictureState s;
        s.SetOutputProps(Out(kFrameYUY2, c.width, c.height));
        Built b = Build(s);
        ASSERT_EQ(b.hr, S_OK) << c.height;
        const tagPicProps p = s.PictureProps();
        EXPECT_EQ(p.fccType, kFrameRGB24);
        EXPECT_EQ(p.nWidth, c.barsWidth) << c.height;
        EXPECT_EQ(p.nHeight, c.barsHeight) << c.height;
        // The first byte no longer holds the 0xCD fill, so the build wrote the frame.
        EXPECT_NE(b.frame[0], 0xCD);
    }
}

// The expected values are in B, G, R, A order at displayed positions. Both bars100 and bars75 have
// alpha 0, while barsSD has alpha 255. The state is reused, so each row is a fresh selection
// followed by a fresh build.
TEST(PictureState, BuiltinPicturesShowTheirBars)
{
    CPictureState s;
    s.SetOutputProps(Out(kFrameRGB32, 720, 576));
    struct Case {
        const char16_t* name;
        int x, y;
        Bgra colour;
    } cases[] = {
        {u"bars100", 100, 10, {0, 255, 255, 0}},    // yellow: G, R at 255
        {u"bars100", 45, 500, {255, 255, 255, 0}},  // white
        {u"bars75", 100, 10, {0, 191, 191, 0}},      {u"bars75", 700, 10, {0, 0, 0, 0}},
        {u"barsSD", 50, 10, {192, 192, 192, 255}},  // grey, converted from RGB24 (alpha 255)
        {u"barsSD", 700, 400, {192, 192, 192, 255}}, {u"barsSD", 150, 500, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(s.SelectPicture(c.name, false), S_OK);
        Built b = Build(s, PictureFit{PictureKeepNone, 0, 0});
        ASSERT_EQ(b.hr, S_OK);
        const Bgra got = At32(b.frame, s.OutputProps(), c.x, c.y);
        EXPECT_EQ(std::memcmp(&got, &c.colour, 4), 0)
            << VgWideToUtf8(c.name) << " " << c.x << "," << c.y << ": " << int(got.b) << " " << int(got.g) << " "
            << int(got.r) << " " << int(got.a);
    }
}

// Each row checks that every pixel of a 64 x 48 frame repeats the given bytes. UYVY pixel pairs
// are U, Y, V, Y, so transparent comes out as black (128, 16, 128, 16). The second SelectPicture
// argument is true only for ARGB32, the one row where transparent keeps alpha 0.
TEST(PictureState, SolidColours)
{
    struct Case {
        DWORD fcc;
        const char16_t* name;
        Bytes pixel;
    } cases[] = {
        {kFrameARGB32, u"red", {0, 0, 255, 255}},         {kFrameARGB32, u"transparent", {0, 0, 0, 0}},
        {kFrameUYVY, u"transparent", {128, 16, 128, 16}}, {kFrameUYVY, u"red", {90, 82, 240, 82}},
        {kFrameRGB32, u"blue", {255, 0, 0, 255}},         {kFrameI420, u"white", {235}},
    };
    for (const Case& c : cases) {
        CPictureState s;
        s.SetOutputProps(Out(c.fcc, 64, 48));
        ASSERT_EQ(s.SelectPicture(c.name, c.fcc == kFrameARGB32), S_OK);
        Built b = Build(s);
        ASSERT_EQ(b.hr, S_OK);
        // For I420 only the first 64 * 48 bytes are checked, one luma byte a pixel, against 235
        // for white.
        const size_t n = c.fcc == kFrameI420 ? 64 * 48 : b.frame.size();
        // Steps a whole pixel group at a time and compares that slice with the expected bytes.
        for (size_t i = 0; i < n; i += c.pixel.size())
            ASSERT_EQ(Bytes(b.frame.begin() + i, b.frame.begin() + i + c.pixel.size()), c.pixel)
                << std::hex << c.fcc << " " << VgWideToUtf8(c.name) << " byte " << std::dec << i;
    }
}

// Tests that write PNG files into a temporary directory and select them by their wide path.
class PictureStateFiles : public ::testing::Test {
protected:
    std::u16string Png(const std::string& name, const Image& im)
    {
        EXPECT_TRUE(WritePng(dir.path() + "/" + name, im, false));
        return dir.Wide(name);
    }
    // An image of w * h pixels, all of colour c.
    static Image Solid(int w, int h, Bgra c) { return Image{w, h, std::vector<Bgra>(static_cast<size_t>(w) * h, c)}; }
    TempDir dir;
};

// An 800 x 600 white picture has a red band in columns 0 to 24 and a blue band in columns 775 to
// 799, the columns that the crop mode of ComputeAspectRects drops.
TEST_F(PictureStateFiles, LetterBoxAndCrop)
{
    const Bgra white{255, 255, 255, 255};
    Image im = Solid(800, 600, white);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 25; ++x) {
            im.at(x, y) = Bgra{0, 0, 255, 255};        // red band cropped away
            im.at(799 - x, y) = Bgra{255, 0, 0, 255};  // blue band cropped away
        }
    const std::u16string file = Png("wide.png", im);
    CPictureState s;
    s.SetOutputProps(Out(kFrameRGB32, 720, 576));
    ASSERT_EQ(s.SelectPicture(file.c_str(), false), S_OK);
    // Letterboxing the 4:3 picture into 720 x 576 keeps rows 18 to 557 and leaves rows 0 to 17 and
    // 558 to 575 as bands.
    Built letter = Build(s, PictureFit{PictureKeepLetterBox, 0, 0});
    ASSERT_EQ(letter.hr, S_OK);
    const tagPicProps out = s.OutputProps();
    for (int y : {0, 17, 558, 575})
        for (int x : {0, 360, 719}) {
            const Bgra p = At32(letter.frame, out, x, y);
            // Band pixels are zero in every channel, alpha included.
            EXPECT_EQ(p.b | p.g | p.r | p.a, 0) << "band pixel " << x << "," << y;
        }
    EXPECT_EQ(At32(letter.frame, out, 360, 18).g, 255);
    EXPECT_EQ(At32(letter.frame, out, 360, 557).g, 255);
    // Letterboxing shows the whole source width, so the red band is still at column 0.
    EXPECT_EQ(At32(letter.frame, out, 0, 300).r, 255);  // the red band shows at the left

    // A 16:9 picture aspect on 720 x 576 makes the pixels 0.703125 wide:
    // the 4:3 picture is letterboxed in 98 rows above and below.
    ASSERT_EQ(s.SelectPicture(file.c_str(), false), S_OK);
    // The 16:9 fit applies q = 0.703125 from the ComputeAspectRects example, so picture rows run
    // from 98 to 477.
    Built wide = Build(s, PictureFit{PictureKeepLetterBox, 16, 9});
    ASSERT_EQ(wide.hr, S_OK);
    EXPECT_EQ(At32(wide.frame, out, 360, 97).g, 0);
    EXPECT_EQ(At32(wide.frame, out, 360, 98).g, 255);
    EXPECT_EQ(At32(wide.frame, out, 360, 477).g, 255);
    EXPECT_EQ(At32(wide.frame, out, 360, 478).g, 0);

    // A new selection of the same file rebuilds; cropped, the bands are gone.
    ASSERT_EQ(s.SelectPicture(file.c_str(), false), S_OK);
    // Cropping drops 25 source columns on each side, so even columns 2 and 717 near the edges are
    // white.
    Built crop = Build(s, PictureFit{PictureKeepCrop, 0, 0});
    ASSERT_EQ(crop.hr, S_OK);
    for (int y : {0, 288, 575})
        for (int x : {2, 360, 717}) {
            const Bgra p = At32(crop.frame, out, x, y);
            EXPECT_EQ(p.g, 255) << x << "," << y;
        }
}

// A 720 x 480 picture on a 720 x 576 output differs only in height, so the default fit stretches
// it and row 0 is picture, not band.
TEST_F(PictureStateFiles, DefaultFitsOnlyWhenBothSidesDiffer)
{
    const std::u16string file = Png("narrow.png", Solid(720, 480, Bgra{255, 255, 255, 255}));
    CPictureState s;
    s.SetOutputProps(Out(kFrameRGB32, 720, 576));
    ASSERT_EQ(s.SelectPicture(file.c_str(), false), S_OK);
    Built b = Build(s, PictureFit{PictureKeepDefault, 0, 0});
    ASSERT_EQ(b.hr, S_OK);
    EXPECT_EQ(At32(b.frame, s.OutputProps(), 360, 0).g, 255);  // stretched: no band
}

TEST_F(PictureStateFiles, OddSizesLoseAColumnBeforeConversion)
{
    // The last column (x = 6) and the last row (y = 4) are black; everything else is white.
    Image im = Solid(7, 5, Bgra{255, 255, 255, 255});
    for (int y = 0; y < 5; ++y)
        im.at(6, y) = Bgra{0, 0, 0, 255};
    for (int x = 0; x < 7; ++x)
        im.at(x, 4) = Bgra{0, 0, 0, 255};
    const std::u16string file = Png("odd.png", im);
    CPictureState s;
    // YUY2 on a 6 x 4 output: the 7 x 5 picture is trimmed to 6 x 4 first, so the black edge never
    // reaches the conversion.
    s.SetOutputProps(Out(kFrameYUY2, 6, 4));
    ASSERT_EQ(s.SelectPicture(file.c_str(), false), S_OK);
    Built b = Build(s, PictureFit{PictureKeepNone, 0, 0});
    ASSERT_EQ(b.hr, S_OK);
    // In YUY2 the even bytes are luma, and 235 is white luma.
    for (size_t i = 0; i < b.frame.size(); i += 2)
        EXPECT_EQ(b.frame[i], 235) << "luma " << i / 2;  // the black column and row are gone
}

// A colour or bars after a file, and a slideshow of files and colours,
// show each selection in turn.
TEST_F(PictureStateFiles, SelectionsShowWhatTheyName)
{
    // The white file, red, the white file again, blue twice, and bars100 each give their own
    // top-left pixel. bars100 is white there, which is why the last row expects R and B of 255.
    // HasPicture is true only after the two file selections.
    const std::u16string file = Png("white.png", Solid(16, 8, Bgra{255, 255, 255, 255}));
    CPictureState s;
    s.SetOutputProps(Out(kFrameRGB32, 16, 8));
    const char16_t* sequence[] = {file.c_str(), u"red", file.c_str(), u"blue", u"blue", u"bars100"};
    const uint8_t expectR[] = {255, 255, 255, 0, 0, 255};
    const uint8_t expectB[] = {255, 0, 255, 255, 255, 255};
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(s.SelectPicture(sequence[i], false), S_OK);
        Built b = Build(s);
        ASSERT_EQ(b.hr, S_OK);
        const Bgra p = At32(b.frame, s.OutputProps(), 0, 0);
        EXPECT_EQ(p.r, expectR[i]) << i;
        EXPECT_EQ(p.b, expectB[i]) << i;
        EXPECT_EQ(s.HasPicture(), i == 0 || i == 2) << i;
    }
    // The same colour again keeps the cached frame.
    ASSERT_EQ(s.SelectPicture(u"red", false), S_OK);
    // Builds once so that the red frame is held in the cache.
    Build(s);
    EXPECT_NE(s.CachedFrameBytes(), 0u);
    // "RED" names the same colour as "red", so the cached frame is kept.
    ASSERT_EQ(s.SelectPicture(u"RED", false), S_OK);
    EXPECT_NE(s.CachedFrameBytes(), 0u);
    // Setting output properties clears the cache even when they equal the current ones.
    s.SetOutputProps(Out(kFrameRGB32, 16, 8));
    EXPECT_EQ(s.CachedFrameBytes(), 0u);
}

// The v210 output format makes the build fail, and the cache stays empty afterward. All-zero
// output properties fail as well.
TEST(PictureState, AFailedBuildIsNotCached)
{
    CPictureState s;
    s.SetOutputProps(tagPicProps{0x30313276 /* v210 */, 48, 4, 48});
    ASSERT_EQ(s.SelectPicture(u"red", false), S_OK);
    Built b = Build(s);
    EXPECT_TRUE(FAILED(b.hr));
    EXPECT_EQ(s.CachedFrameBytes(), 0u);
    s.SetOutputProps(tagPicProps{});
    Built none = Build(s);
    EXPECT_TRUE(FAILED(none.hr));
}

// Three RGB32 pixels of value 9 carry the given alpha bytes. Alpha all 0 or all 255 keeps the
// RGB32 label, and mixed alpha values relabel the picture ARGB32.
TEST(PictureState, AlphaLabels)
{
    struct Case {
        Bytes alpha;
        DWORD label;
    } cases[] = {{{0, 0, 0}, kFrameRGB32},
                 {{255, 255, 255}, kFrameRGB32},
                 {{255, 0, 255}, kFrameARGB32},
                 {{255, 255, 7}, kFrameARGB32}};
    for (const Case& c : cases) {
        CPictureState s;
        auto* px = static_cast<BYTE*>(CoTaskMemAlloc(12));
        for (int i = 0; i < 3; ++i) {
            std::memset(px + 4 * i, 9, 3);
            px[4 * i + 3] = c.alpha[static_cast<size_t>(i)];
        }
        AM_MEDIA_TYPE mt{};
        ASSERT_EQ(InitRawVideoMediaType(&mt, kFrameRGB32, &FORMAT_VideoInfo, 3, 1, 3), S_OK);
        ASSERT_EQ(s.TakePicture(px, 12, &mt), S_OK);
        FreeMediaTypeContents(&mt);
        s.ClassifyPictureAlpha();
        EXPECT_EQ(s.PictureProps().fccType, c.label);
    }
    CPictureState s;
    AM_MEDIA_TYPE empty{};
    // A media type with no format is refused.
    EXPECT_EQ(s.TakePicture(static_cast<BYTE*>(CoTaskMemAlloc(4)), 4, &empty), E_INVALIDARG);
}

}  // namespace
