// Raw video formats and frame geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "framework/media_type.h"
#include "scoped_media_type.h"
#include "framework/raw_format.h"
#include "guarded.h"

namespace {

using MediaType = ScopedMediaType;

constexpr DWORD kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
constexpr DWORD kH264 = MAKEFOURCC('H', '2', '6', '4');

// Callers pass only fourccs present in the table: a -1 result would index before RawFormatTable.
const SRawFormat* Entry(DWORD fourcc)
{
    return &RawFormatTable[FindRawFormatByFourcc(fourcc)];
}

// A raw VIDEOINFOHEADER(2) type whose header fields the test then adjusts.
void MakeRaw(AM_MEDIA_TYPE* mt, DWORD fourcc, const GUID& format, DWORD width, LONG height, DWORD row = 0)
{
    // ASSERT inside a void helper only ends this helper on failure; the calling test goes on.
    ASSERT_EQ(S_OK, InitRawVideoMediaType(mt, fourcc, &format, width, height, row));
}

// Picks the bitmap header of whichever of the two layouts the type carries, so tests can edit
// biWidth or biHeight without knowing which one MakeRaw built.
BITMAPINFOHEADER* Bmi(AM_MEDIA_TYPE* mt)
{
    return mt->formattype == FORMAT_VideoInfo ? &GetVideoInfoHeader(mt)->bmiHeader
                                              : &GetVideoInfoHeader2(mt)->bmiHeader;
}

}  // namespace

TEST(RawFormat, TableLookups)
{
    // Every row must be found again by its subtype GUID and by the GUID's Data1 as a fourcc, and
    // the fourcc bit count and RGB test must agree with the row.
    for (int i = 0; i < kRawFormatCount; ++i) {
        const SRawFormat& f = RawFormatTable[i];
        EXPECT_EQ(i, FindRawFormat(f.subtype)) << i;
        EXPECT_EQ(i, FindRawFormatByFourcc(f.subtype->Data1)) << i;
        EXPECT_EQ(f.bits, GetFourccBitCount(f.subtype->Data1)) << i;
        EXPECT_EQ(!f.yuv, IsRgbFourcc(f.subtype->Data1)) << i;
    }
    // Data1 of the RGB32 subtype (row 6) works as a fourcc; H.264 and IYUV have no row, and a null
    // subtype also yields -1.
    EXPECT_EQ(6, FindRawFormatByFourcc(0xE436EB7E));
    EXPECT_EQ(-1, FindRawFormatByFourcc(kH264));
    EXPECT_EQ(-1, FindRawFormat(&MEDIASUBTYPE_IYUV));
    EXPECT_EQ(-1, FindRawFormat(nullptr));
}

TEST(RawFormat, TableRowsInOrder)
{
    // Expected contents of each row in table order: the width and height multiples, the
    // per-component offset and step, and the planar and YUV flags.
    struct Row {
        DWORD data1;
        uint16_t bits;
        uint8_t w, h, off[3], step[3], planar, yuv;
    } rows[kRawFormatCount] = {
        {MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 2, 1, {0, 1, 3}, {2, 4, 4}, 0, 1},
        {MAKEFOURCC('U', 'Y', 'V', 'Y'), 16, 2, 1, {1, 0, 2}, {2, 4, 4}, 0, 1},
        {MAKEFOURCC('Y', 'V', '1', '2'), 12, 2, 2, {0, 0, 0}, {1, 1, 1}, 1, 1},
        {MAKEFOURCC('Y', 'V', 'Y', 'U'), 16, 2, 1, {0, 3, 1}, {2, 4, 4}, 0, 1},
        {MAKEFOURCC('I', '4', '2', '0'), 12, 2, 2, {0, 0, 0}, {1, 1, 1}, 1, 1},
        {MAKEFOURCC('I', 'Y', 'U', '2'), 24, 1, 1, {2, 1, 0}, {3, 3, 3}, 0, 1},
        {0xE436EB7E, 32, 1, 1, {2, 1, 0}, {4, 4, 4}, 0, 0},
        {0x773C9AC0, 32, 1, 1, {2, 1, 0}, {4, 4, 4}, 0, 0},
        {0xE436EB7D, 24, 1, 1, {2, 1, 0}, {3, 3, 3}, 0, 0},
        {0xE436EB7B, 16, 1, 1, {1, 0, 0}, {2, 2, 2}, 0, 0},
        {0xE436EB7C, 16, 1, 1, {1, 0, 0}, {2, 2, 2}, 0, 0},
        {MAKEFOURCC('H', 'D', 'Y', 'C'), 16, 2, 1, {1, 0, 2}, {2, 4, 4}, 0, 1},
        {MAKEFOURCC('v', '2', '1', '0'), 20, 2, 1, {1, 0, 2}, {2, 4, 4}, 0, 1},
        {MAKEFOURCC('r', '2', '1', '0'), 32, 1, 1, {0, 1, 2}, {4, 4, 4}, 0, 0},
    };
    // The subtype GUID each row must point to, in the same order as rows.
    const GUID* subtypes[kRawFormatCount] = {
        &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,  &MEDIASUBTYPE_YV12,   &MEDIASUBTYPE_YVYU,  &MEDIASUBTYPE_I420,
        &MEDIASUBTYPE_IYU2,   &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565,
        &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_HDYC,  &MEDIASUBTYPE_v210,   &MEDIASUBTYPE_r210,
    };
    for (int i = 0; i < kRawFormatCount; ++i) {
        const SRawFormat& f = RawFormatTable[i];
        const Row& r = rows[i];
        EXPECT_EQ(*subtypes[i], *f.subtype) << i;
        EXPECT_EQ(r.data1, f.subtype->Data1) << i;
        EXPECT_EQ(r.bits, f.bits) << i;
        EXPECT_EQ(r.w, f.widthMultiple) << i;
        EXPECT_EQ(r.h, f.heightMultiple) << i;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(r.off[c], f.offset[c]) << i << " component " << c;
            EXPECT_EQ(r.step[c], f.step[c]) << i << " component " << c;
        }
        EXPECT_EQ(r.planar, f.planar) << i;
        EXPECT_EQ(r.yuv, f.yuv) << i;
    }
}

TEST(RawFormat, FourccFacts)
{
    // Fourccs outside the table are answered too, and H.264 gives 0 bits and neither flag.
    struct Case {
        DWORD fourcc;
        DWORD bits;
        bool planar;
        bool rgb;
    } cases[] = {
        {MAKEFOURCC('Y', '4', '2', '2'), 16, true, false},
        {MAKEFOURCC('Y', '4', '4', '4'), 24, true, false},
        {MAKEFOURCC('Y', 'V', 'U', '9'), 9, false, false},
        {0xE436EB7A, 8, false, true},
        {kI420, 12, true, false},
        {MAKEFOURCC('Y', 'V', '1', '2'), 12, true, false},
        {MAKEFOURCC('r', '2', '1', '0'), 32, false, true},
        {kH264, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bits, GetFourccBitCount(c.fourcc)) << std::hex << c.fourcc;
        EXPECT_EQ(c.planar, IsPlanarYuvFourcc(c.fourcc)) << std::hex << c.fourcc;
        EXPECT_EQ(c.rgb, IsRgbFourcc(c.fourcc)) << std::hex << c.fourcc;
    }
}

TEST(RawFormat, LineAndImageBytes)
{
    // The v210 line is 5120 bytes for 1920 pixels, more than the 4800 that 20 bits per pixel give,
    // so its line size is not bits times width alone.
    EXPECT_EQ(5120u, GetRawLineBytes(Entry(MAKEFOURCC('v', '2', '1', '0')), 1920));
    EXPECT_EQ(7680u, GetRawLineBytes(Entry(MAKEFOURCC('r', '2', '1', '0')), 1920));
    // One 3-byte RGB24 pixel gives a 4-byte line, while an I420 line of 721 stays 721: the planar
    // line counts one byte per pixel.
    EXPECT_EQ(4u, GetRawLineBytes(Entry(0xE436EB7D), 1));
    EXPECT_EQ(721u, GetRawLineBytes(Entry(kI420), 721));
    EXPECT_EQ(1440u, GetRawLineBytes(Entry(kYUY2), 720));
    // I420 720 × 576 is 720 × 576 × 12 / 8 = 622080 bytes, and a negative height counts by its
    // magnitude; YUY2 is 1440 × 576 = 829440.
    EXPECT_EQ(622080u, GetRawImageBytes(Entry(kI420), 720, -576));
    EXPECT_EQ(829440u, GetRawImageBytes(Entry(kYUY2), 720, 576));

    // size starts at 7 to show that a refused fourcc zeroes it; a null output gives E_POINTER.
    DWORD size = 7;
    EXPECT_EQ(E_POINTER, GetRawImageSizeByFourcc(kYUY2, 720, 576, nullptr));
    EXPECT_EQ(E_INVALIDARG, GetRawImageSizeByFourcc(kH264, 720, 576, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(S_OK, GetRawImageSizeByFourcc(kI420, 720, 576, &size));
    EXPECT_EQ(622080u, size);
}

TEST(RawFormat, PicImageSize)
{
    // A nonzero row width sizes the frame in place of the width: YUY2 700 wide on rows of 720 is
    // 1440 × 576 = 829440. RGB24 1 × 3 is three 4-byte lines, 12; RGB8 3 × 2 is two 4-byte lines,
    // 8; Y444 4 × 2 is 8 pixels of 3 bytes, 24.
    struct Case {
        tagPicProps props;
        DWORD bytes;
    } cases[] = {
        {{kYUY2, 720, 576, 0}, 829440},
        {{kYUY2, 700, 576, 720}, 829440},
        {{kI420, 720, -576, 0}, 622080},
        {{MAKEFOURCC('v', '2', '1', '0'), 1920, 1080, 0}, 5529600},
        {{MAKEFOURCC('r', '2', '1', '0'), 1920, 1080, 0}, 8294400},
        {{0xE436EB7D, 1, 3, 0}, 12},
        {{0xE436EB7A, 3, 2, 0}, 8},  // RGB8 from the bit count, not the table
        {{MAKEFOURCC('Y', '4', '4', '4'), 4, 2, 0}, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, GetPicImageSize(&c.props)) << std::hex << c.props.fccType;
    // A null record sizes to 0.
    EXPECT_EQ(0u, GetPicImageSize(nullptr));
}

TEST(RawFormat, AlignedLookup)
{
    // I420 needs both dimensions even and YUY2 an even width; a row width of 704 is below the
    // width and 769 is odd, both fail, while 768 passes; width 0 and fourccs with no row give -1.
    EXPECT_EQ(4, FindRawFormatAligned(kI420, 720, 576, 0));
    EXPECT_EQ(-1, FindRawFormatAligned(kI420, 720, 575, 0));
    EXPECT_EQ(-1, FindRawFormatAligned(kYUY2, 719, 576, 0));
    EXPECT_EQ(-1, FindRawFormatAligned(kYUY2, 720, 576, 704));
    EXPECT_EQ(-1, FindRawFormatAligned(kYUY2, 720, 576, 769));
    EXPECT_EQ(0, FindRawFormatAligned(kYUY2, 720, 576, 768));
    EXPECT_EQ(-1, FindRawFormatAligned(kYUY2, 0, 576, 0));
    EXPECT_EQ(-1, FindRawFormatAligned(kH264, 720, 576, 0));
}

TEST(RawFormat, InitRawVideoMediaType)
{
    MediaType mt;
    // Row width 768 over a visible 720 × 576: the header width becomes 768, both rectangles are
    // {0, 0, 720, 576}, and the sample size is 768 × 2 × 576 = 884736 in the 112-byte
    // VIDEOINFOHEADER2 block.
    MakeRaw(&mt, kYUY2, FORMAT_VideoInfo2, 720, 576, 768);
    const VIDEOINFOHEADER2* v = GetVideoInfoHeader2(&mt);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(112u, mt.cbFormat);
    EXPECT_EQ(MEDIASUBTYPE_YUY2, mt.subtype);
    EXPECT_EQ((RECT{0, 0, 720, 576}.right), v->rcSource.right);
    EXPECT_EQ(0, std::memcmp(&v->rcSource, &v->rcTarget, sizeof(RECT)));
    EXPECT_EQ(576, v->rcTarget.bottom);
    EXPECT_EQ(768, v->bmiHeader.biWidth);
    // A new raw type is expected to carry a 4:3 picture aspect.
    EXPECT_EQ(4u, v->dwPictAspectRatioX);
    EXPECT_EQ(3u, v->dwPictAspectRatioY);
    EXPECT_EQ(884736u, mt.lSampleSize);
    EXPECT_EQ(kYUY2, v->bmiHeader.biCompression);
    EXPECT_EQ(TRUE, mt.bFixedSizeSamples);

    // RGB24 640 × -480 in the 88-byte layout: biCompression is BI_RGB, the negative height is
    // kept, and the sample size is 640 × 3 × 480 = 921600.
    MakeRaw(&mt, 0xE436EB7D, FORMAT_VideoInfo, 640, -480);
    const VIDEOINFOHEADER* h = GetVideoInfoHeader(&mt);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(88u, mt.cbFormat);
    EXPECT_EQ(0, h->rcTarget.right);  // width equals row width: rectangles stay empty
    EXPECT_EQ(BI_RGB, h->bmiHeader.biCompression);
    EXPECT_EQ(-480, h->bmiHeader.biHeight);
    EXPECT_EQ(24, h->bmiHeader.biBitCount);
    EXPECT_EQ(921600u, mt.lSampleSize);

    // Refused: a format type other than the two video-info layouts, a null format type, a fourcc
    // with no row, and an I420 height that is not a multiple of 2.
    EXPECT_EQ(E_INVALIDARG, InitRawVideoMediaType(&mt, kYUY2, &FORMAT_MPEGVideo, 720, 576, 0));
    EXPECT_EQ(E_INVALIDARG, InitRawVideoMediaType(&mt, kYUY2, nullptr, 720, 576, 0));
    EXPECT_EQ(E_INVALIDARG, InitRawVideoMediaType(&mt, kH264, &FORMAT_VideoInfo, 720, 576, 0));
    EXPECT_EQ(E_INVALIDARG, InitRawVideoMediaType(&mt, kI420, &FORMAT_VideoInfo, 720, 575, 0));

    BITMAPINFOHEADER bmi;
    EXPECT_EQ(E_POINTER, InitBitmapInfoHeader(kYUY2, 2, 2, nullptr));
    EXPECT_EQ(E_INVALIDARG, InitBitmapInfoHeader(kH264, 2, 2, &bmi));
    // I420 4 × 2 fills a 40-byte header with one plane and 4 × 2 × 12 / 8 = 12 image bytes.
    ASSERT_EQ(S_OK, InitBitmapInfoHeader(kI420, 4, 2, &bmi));
    EXPECT_EQ(40u, bmi.biSize);
    EXPECT_EQ(1, bmi.biPlanes);
    EXPECT_EQ(12u, bmi.biSizeImage);
}

TEST(RawFormat, Geometry)
{
    MediaType mt;
    MakeRaw(&mt, kYUY2, FORMAT_VideoInfo, 640, 480);
    // The header is edited after building to give a top-down YUY2 frame; the return value is the
    // row's index, 0 for YUY2.
    Bmi(&mt)->biHeight = -480;
    LONG w = 0, h = 0, row = 0;
    EXPECT_EQ(0, GetRawVideoGeometry(&mt, &w, &h, &row));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);  // YUV heights are made positive
    EXPECT_EQ(640, row);

    MakeRaw(&mt, 0xE436EB7D, FORMAT_VideoInfo2, 640, -480);
    // For RGB24 the sign of the height is kept and index 8 is returned; a null row output is
    // allowed.
    EXPECT_EQ(8, GetRawVideoGeometry(&mt, &w, &h, nullptr));
    EXPECT_EQ(-480, h);

    // The start values {1, 2, 3, 4} must all be overwritten; a null record gives E_POINTER.
    tagPicProps props = {1, 2, 3, 4};
    EXPECT_EQ(E_POINTER, GetRawPicProps(&mt, nullptr));
    EXPECT_EQ(8, GetRawPicProps(&mt, &props));
    EXPECT_EQ(0xE436EB7Du, props.fccType);
    EXPECT_EQ(640u, props.nWidth);
    // With no row padding the row width equals the width, 640.
    EXPECT_EQ(640u, props.nRowWidth);

    MakeRaw(&mt, kYUY2, FORMAT_VideoInfo2, 720, 576, 768);
    EXPECT_EQ(0, GetRawPicProps(&mt, &props));
    EXPECT_EQ(720u, props.nWidth);
    EXPECT_EQ(768u, props.nRowWidth);

    // Descriptions that are not raw images leave the record as it was.
    struct Bad {
        const char* what;
        void (*spoil)(AM_MEDIA_TYPE*);
    } bad[] = {
        {"odd visible width", [](AM_MEDIA_TYPE* m) { GetVideoInfoHeader2(m)->rcTarget.right = 719; }},
        {"visible width over row", [](AM_MEDIA_TYPE* m) { GetVideoInfoHeader2(m)->rcTarget.right = 770; }},
        {"reversed rectangle", [](AM_MEDIA_TYPE* m) { GetVideoInfoHeader2(m)->rcTarget.left = 722; }},
        {"negative row width", [](AM_MEDIA_TYPE* m) { GetVideoInfoHeader2(m)->bmiHeader.biWidth = -768; }},
        {"zero height", [](AM_MEDIA_TYPE* m) { GetVideoInfoHeader2(m)->bmiHeader.biHeight = 0; }},
        {"most negative height", [](AM_MEDIA_TYPE* m) { GetVideoInfoHeader2(m)->bmiHeader.biHeight = INT32_MIN; }},
        {"short block", [](AM_MEDIA_TYPE* m) { m->cbFormat = 111; }},
        {"not raw", [](AM_MEDIA_TYPE* m) { m->subtype = MEDIASUBTYPE_IYUV; }},
        {"not video", [](AM_MEDIA_TYPE* m) { m->majortype = MEDIATYPE_Audio; }},
    };
    // Each case starts from a valid 720-on-768 YUY2 type, spoils one field and expects -1 with
    // fccType still 1, so a refusal writes nothing; 719 is odd, 770 exceeds the row of 768, and
    // left 722 lies past right 720.
    for (const Bad& b : bad) {
        MediaType m;
        MakeRaw(&m, kYUY2, FORMAT_VideoInfo2, 720, 576, 768);
        b.spoil(&m);
        tagPicProps p = {1, 2, 3, 4};
        EXPECT_EQ(-1, GetRawPicProps(&m, &p)) << b.what;
        EXPECT_EQ(1u, p.fccType) << b.what;
        // Puts back the 112 bytes MakeRaw gave the block, which the short block case lowered to
        // 111, before m goes out of scope.
        m.cbFormat = 112;
    }
    // A null type gives -1, and the null outputs are not written.
    EXPECT_EQ(-1, GetRawVideoGeometry(nullptr, nullptr, nullptr, nullptr));
}

TEST(RawFormat, PicProps)
{
    MediaType mt;
    tagPicProps props;
    // Either pointer null gives E_POINTER.
    EXPECT_EQ(E_POINTER, GetPicProps(&mt, nullptr));
    EXPECT_EQ(E_POINTER, GetPicProps(nullptr, &props));

    // In the 88-byte layout the row width 768 comes from biWidth and the visible width 720 from
    // the target rectangle.
    MakeRaw(&mt, kYUY2, FORMAT_VideoInfo, 720, 576, 768);
    ASSERT_EQ(S_OK, GetPicProps(&mt, &props));
    EXPECT_EQ(kYUY2, props.fccType);
    EXPECT_EQ(720u, props.nWidth);
    EXPECT_EQ(576, props.nHeight);
    EXPECT_EQ(768u, props.nRowWidth);

    // A target 800 wide exceeds the row of 768 and gives VFW_E_INVALID_MEDIA_TYPE, while a block
    // one byte short of 88 gives -1; the size is restored before mt is destroyed.
    GetVideoInfoHeader(&mt)->rcTarget.right = 800;
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, GetPicProps(&mt, &props));
    mt.cbFormat = 87;
    EXPECT_EQ(-1, GetPicProps(&mt, &props));
    mt.cbFormat = 88;

    MediaType mpeg;
    // A 104-byte MPEG video format block with a YUY2 subtype is refused.
    ASSERT_EQ(S_OK, AssembleMediaType(&mpeg, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_MPEGVideo, 104, nullptr));
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, GetPicProps(&mpeg, &props));
}

TEST(RawFormat, ValidateAndBitmapInfo)
{
    MediaType mt;
    MakeRaw(&mt, kYUY2, FORMAT_VideoInfo, 720, 576);
    // The same YUY2 type passes with the flag FALSE and is refused with TRUE, whereas an RGB32
    // type in the 112-byte layout answers S_FALSE with TRUE.
    EXPECT_EQ(S_OK, ValidateRawVideoMediaType(&mt, FALSE));
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, ValidateRawVideoMediaType(&mt, TRUE));
    MakeRaw(&mt, 0xE436EB7E, FORMAT_VideoInfo2, 64, 48);
    EXPECT_EQ(S_FALSE, ValidateRawVideoMediaType(&mt, TRUE));
    // Replacing only the subtype with the H.264 fourcc GUID makes validation fail, but
    // GetBitmapInfo still reads the header: the fourcc it reports follows the new subtype, and the
    // image is 64 × 48 × 4 = 12288 bytes.
    mt.subtype = FourCCGuid(kH264);
    EXPECT_EQ(VFW_E_INVALIDSUBTYPE, ValidateRawVideoMediaType(&mt, FALSE));

    DWORD fcc = 1, image = 1;
    LONG w = 1, h = 1;
    ASSERT_EQ(S_OK, GetBitmapInfo(&mt, &fcc, &w, &h, &image));
    EXPECT_EQ(kH264, fcc);
    EXPECT_EQ(64, w);
    EXPECT_EQ(48, h);
    EXPECT_EQ(64u * 48 * 4, image);
    // 100 bytes cannot hold the 112-byte layout; the failure zeroes fcc and the width, and a null
    // image pointer is accepted.
    mt.cbFormat = 100;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, GetBitmapInfo(&mt, &fcc, &w, &h, nullptr));
    EXPECT_EQ(0u, fcc);
    EXPECT_EQ(0, w);
    mt.cbFormat = 112;
}

TEST(RawFormat, DeriveAspectFromSquarePixels)
{
    // From the 88-byte layout, which has no aspect, the derived VIDEOINFOHEADER2 takes the picture
    // aspect from the pixel sizes reduced by their gcd: 640:480 / 160 = 4:3, 720:576 / 144 = 5:4,
    // 1920:1080 / 120 = 16:9; the frame time is carried over.
    struct Case {
        DWORD w;
        LONG h;
        DWORD ax, ay;
    } cases[] = {{640, 480, 4, 3}, {720, 576, 5, 4}, {1920, 1080, 16, 9}};
    for (const Case& c : cases) {
        MediaType in, out;
        MakeRaw(&in, kYUY2, FORMAT_VideoInfo, c.w, c.h);
        GetVideoInfoHeader(&in)->AvgTimePerFrame = 400000;
        ASSERT_EQ(S_OK, DeriveVideoMediaType(&out, &in, nullptr, 0, 0xFFFFFFFF, 0, 0));
        const VIDEOINFOHEADER2* v = GetVideoInfoHeader2(&out);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(c.ax, v->dwPictAspectRatioX);
        EXPECT_EQ(c.ay, v->dwPictAspectRatioY);
        EXPECT_EQ(400000, v->AvgTimePerFrame);
    }
}

TEST(RawFormat, DeriveKeepsOrReplacesVideoInfo2Fields)
{
    MediaType in, out;
    MakeRaw(&in, kYUY2, FORMAT_VideoInfo2, 720, 576, 768);
    VIDEOINFOHEADER2* src = GetVideoInfoHeader2(&in);
    // Nondefault interlace flags, a 16:9 aspect and a frame time show which fields pass through a
    // derive.
    src->dwInterlaceFlags = 0x21;
    src->dwPictAspectRatioX = 16;
    src->dwPictAspectRatioY = 9;
    src->AvgTimePerFrame = 333667;

    // Changing the fourcc to I420 keeps the interlace flags, aspect, frame time and the 768 row
    // width.
    ASSERT_EQ(S_OK, DeriveVideoMediaType(&out, &in, &FORMAT_VideoInfo2, kI420, 0xFFFFFFFF, 0, 0));
    const VIDEOINFOHEADER2* v = GetVideoInfoHeader2(&out);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(MEDIASUBTYPE_I420, out.subtype);
    EXPECT_EQ(0x21u, v->dwInterlaceFlags);
    EXPECT_EQ(16u, v->dwPictAspectRatioX);
    EXPECT_EQ(333667, v->AvgTimePerFrame);
    EXPECT_EQ(768, v->bmiHeader.biWidth);

    // Passing 0 in place of 0xFFFFFFFF clears the interlace flags, and an explicit 3:2 replaces
    // the source aspect.
    ASSERT_EQ(S_OK, DeriveVideoMediaType(&out, &in, &FORMAT_VideoInfo2, 0, 0, 3, 2));
    v = GetVideoInfoHeader2(&out);
    EXPECT_EQ(0u, v->dwInterlaceFlags);
    EXPECT_EQ(3u, v->dwPictAspectRatioX);
    EXPECT_EQ(2u, v->dwPictAspectRatioY);

    // Null format type: the other layout. The target may be the source.
    ASSERT_EQ(S_OK, DeriveVideoMediaType(&in, &in, nullptr, 0, 0xFFFFFFFF, 0, 0));
    // Converted in place to the 88-byte layout, the frame time, the 720 target and the 768 row all
    // survive.
    const VIDEOINFOHEADER* h = GetVideoInfoHeader(&in);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(333667, h->AvgTimePerFrame);
    EXPECT_EQ(720, h->rcTarget.right);
    EXPECT_EQ(768, h->bmiHeader.biWidth);
}

TEST(RawFormat, DeriveRewrapsCompressedVideoInfo2)
{
    // An H.264 VIDEOINFOHEADER2 with 8 bytes of codec data after the header.
    MediaType in, out;
    // 120 bytes: the 112-byte header followed by 8 codec bytes.
    std::vector<BYTE> block(120, 0);
    VIDEOINFOHEADER2 v2;
    std::memset(&v2, 0, sizeof(v2));
    v2.rcTarget = {0, 0, 1280, 720};
    v2.rcSource = v2.rcTarget;
    v2.dwBitRate = 5000000;
    v2.AvgTimePerFrame = 400000;
    v2.bmiHeader.biSize = 40;
    v2.bmiHeader.biWidth = 1280;
    v2.bmiHeader.biHeight = 720;
    v2.bmiHeader.biCompression = kH264;
    std::memcpy(block.data(), &v2, sizeof(v2));
    for (int i = 0; i < 8; ++i)
        block[112 + i] = static_cast<BYTE>(0xA0 + i);
    const GUID h264 = FourCCGuid(kH264);
    ASSERT_EQ(S_OK, AssembleMediaType(&in, &MEDIATYPE_Video, &h264, &FORMAT_VideoInfo2, 120, block.data()));

    // Rewrapped into the 88-byte layout the block is 88 + 8 = 96 bytes: the header fields are
    // carried over and the codec bytes move from offset 112 to offset 88.
    ASSERT_EQ(S_OK, DeriveVideoMediaType(&out, &in, &FORMAT_VideoInfo, 0, 0xFFFFFFFF, 0, 0));
    EXPECT_EQ(FORMAT_VideoInfo, out.formattype);
    EXPECT_EQ(h264, out.subtype);
    ASSERT_EQ(96u, out.cbFormat);
    const VIDEOINFOHEADER* v = GetVideoInfoHeader(&out);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(400000, v->AvgTimePerFrame);
    EXPECT_EQ(5000000u, v->dwBitRate);
    EXPECT_EQ(1280, v->rcTarget.right);
    EXPECT_EQ(kH264, v->bmiHeader.biCompression);
    EXPECT_EQ(0, std::memcmp(out.pbFormat + 88, block.data() + 112, 8));
}

TEST(RawFormat, DeriveFailures)
{
    MediaType in, out;
    // A null source and a block shorter than 88 bytes are both invalid media types.
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, DeriveVideoMediaType(&out, nullptr, nullptr, 0, 0xFFFFFFFF, 0, 0));
    MakeRaw(&in, kYUY2, FORMAT_VideoInfo, 720, 576);
    in.cbFormat = 87;
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, DeriveVideoMediaType(&out, &in, nullptr, 0, 0xFFFFFFFF, 0, 0));
    in.cbFormat = 88;

    // A non-raw VIDEOINFOHEADER source cannot be re-described; the caller's
    // record (here a complete audio type) is neither taken nor written.
    ASSERT_EQ(S_OK, InitAudioMediaType(&out, 48000, 2, 16, 0xFFFFFFFF));
    in.subtype = FourCCGuid(kH264);
    EXPECT_EQ(E_INVALIDARG, DeriveVideoMediaType(&out, &in, &FORMAT_VideoInfo, 0, 0xFFFFFFFF, 0, 0));
    EXPECT_EQ(MEDIATYPE_Audio, out.majortype);
    EXPECT_EQ(18u, out.cbFormat);

    MediaType mpeg;
    // An MPEG video source is refused with E_UNEXPECTED toward the 88-byte layout and E_INVALIDARG
    // toward VIDEOINFOHEADER2.
    ASSERT_EQ(S_OK, AssembleMediaType(&mpeg, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, &FORMAT_MPEGVideo, 104, nullptr));
    EXPECT_EQ(E_UNEXPECTED, DeriveVideoMediaType(&out, &mpeg, &FORMAT_VideoInfo, 0, 0xFFFFFFFF, 0, 0));
    EXPECT_EQ(E_INVALIDARG, DeriveVideoMediaType(&out, &mpeg, &FORMAT_VideoInfo2, 0, 0xFFFFFFFF, 0, 0));
}

TEST(RawFormat, Gcd)
{
    // The gcd is never 0: two zeros give 1, one zero gives the other value, signs are dropped (-12
    // and 18 give 6), and INT64_MIN with 3 gives 1 although its magnitude does not fit in 64 bits.
    EXPECT_EQ(1, GcdInt64(0, 0));
    EXPECT_EQ(5, GcdInt64(0, 5));
    EXPECT_EQ(5, GcdInt64(5, 0));
    EXPECT_EQ(6, GcdInt64(-12, 18));
    EXPECT_EQ(160, GcdInt64(640, 480));
    EXPECT_EQ(1, GcdInt64(INT64_MIN, 3));
}

TEST(RawFormat, CopyRawImageBlockOrLines)
{
    // Equal 1440-byte strides: width 704 (1408 bytes) copies one block
    // (padding included); width 700 (1400 bytes) copies lines only.
    const int rows = 4;
    // Four rows of 1440 bytes, the stride of a 720-pixel YUY2 row; the fill i × 7 + 1 leaves each
    // row's last byte nonzero, so a pad that was not copied still reads 0 in dst.
    std::vector<BYTE> src(1440 * rows);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>(i * 7 + 1);
    for (DWORD width : {704u, 700u}) {
        std::vector<BYTE> dst(src.size(), 0);
        // Format index 0 is YUY2, and both row widths are 720.
        ASSERT_EQ(S_OK, CopyRawImage(dst.data(), src.data(), 0, width, rows, 720, 720));
        for (int y = 0; y < rows; ++y) {
            EXPECT_EQ(0, std::memcmp(&dst[y * 1440], &src[y * 1440], width * 2));
            // The last byte of each row lies past both the 1408 and the 1400 copied bytes, so it
            // shows whether the padding went along.
            const bool padCopied = dst[y * 1440 + 1439] == src[y * 1440 + 1439];
            EXPECT_EQ(width == 704, padCopied) << width;
        }
    }
}

TEST(RawFormat, CopyRawImagePlanarBetweenStrides)
{
    // I420 8x4 from row width 8 into row width 12: luma rows, then both
    // chroma planes as height lines of half width.
    const DWORD w = 8, sw = 8, dw = 12;
    const LONG h = 4;
    std::vector<BYTE> src(sw * h * 3 / 2);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>(i + 1);
    std::vector<BYTE> dst(dw * h * 3 / 2, 0);
    // A negative height copies the rows in the same order, not flipped.
    ASSERT_EQ(S_OK, CopyRawImage(dst.data(), src.data(), 4, w, -h, dw, sw));
    for (LONG y = 0; y < h; ++y)
        EXPECT_EQ(0, std::memcmp(&dst[y * dw], &src[y * sw], w));
    // The chroma check walks h half-width lines from the end of luma, which covers both 2-line
    // planes back to back.
    for (LONG y = 0; y < h; ++y)
        EXPECT_EQ(0, std::memcmp(&dst[dw * h + y * dw / 2], &src[sw * h + y * sw / 2], w / 2));
    // dst[8] lies between the 8 copied luma bytes and the next 12-byte row, so it must stay 0.
    EXPECT_EQ(0, dst[w]);  // padding untouched

    // Refused: a null destination, format index 14 (one past the last row), zero width, zero
    // height, and a destination row of 6 narrower than the width 8.
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(nullptr, src.data(), 4, w, h, 0, 0));
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(dst.data(), src.data(), 14, w, h, 0, 0));
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(dst.data(), src.data(), 4, 0, h, 0, 0));
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(dst.data(), src.data(), 4, w, 0, 0, 0));
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(dst.data(), src.data(), 4, w, h, 6, 0));
}

TEST(RawFormat, CopyRawImagePlanarOddHeightStaysInsideBothImages)
{
    // I420 4x3 between row widths 4 and 8: each image is sized as the table
    // counts it (two chroma planes of 3 / 2 = 1 line) and ends at a guard
    // page, so a third chroma line would fault.
    const SRawFormat* f = Entry(kI420);
    const DWORD w = 4, sw = 4, dw = 8;
    const LONG h = 3;
    vgtest::GuardedBuffer src(GetRawImageBytes(f, sw, h));
    vgtest::GuardedBuffer dst(GetRawImageBytes(f, dw, h));
    ASSERT_EQ(16u, src.size());
    ASSERT_EQ(32u, dst.size());
    for (size_t i = 0; i < src.size(); ++i)
        src.data()[i] = static_cast<uint8_t>(i + 1);
    std::memset(dst.data(), 0, dst.size());
    // Both height signs must copy the same luma rows and exactly two half-width chroma lines, one
    // per plane.
    for (LONG height : {h, -h}) {
        ASSERT_EQ(S_OK, CopyRawImage(dst.data(), src.data(), 4, w, height, dw, sw));
        for (LONG y = 0; y < h; ++y)
            EXPECT_EQ(0, std::memcmp(dst.data() + y * dw, src.data() + y * sw, w));
        for (LONG y = 0; y < 2; ++y)
            EXPECT_EQ(0, std::memcmp(dst.data() + dw * h + y * dw / 2, src.data() + sw * h + y * sw / 2, w / 2));
    }
}

// Sizes are computed in 64 bits; a frame whose bytes do not fit the 32-bit
// fields that carry them (kMaxRawImageBytes) is refused by every helper.
TEST(RawFormat, ImageSizesNeverWrap)
{
    constexpr DWORD kRGB32 = 0xE436EB7E;
    // Largest carried sizes: 4 × 536870911 = 2147483644 for RGB32, 2 × 715827882 × 1.5 =
    // 2147483646 for I420, and 131072 × 16383 = 2147352576 for YUY2; each next step reaches 2^31
    // bytes or more and is refused.
    struct Case {
        DWORD fourcc;
        DWORD width;
        LONG height;
        DWORD bytes;  // 0: refused
    } cases[] = {
        {kI420, 20000, 18000, 540000000u},     // 32-bit arithmetic gave 3129088
        {kRGB32, 1, -1073741825, 0},           // 32-bit arithmetic gave 4
        {kRGB32, 1, -536870911, 2147483644u},  // the largest that fits
        {kRGB32, 1, -536870912, 0},            // 2^31 bytes
        {kI420, 2, 715827882, 2147483646u},   {kI420, 2, 715827884, 0},
        {kYUY2, 65536, 16383, 2147352576u},   {kYUY2, 65536, 16384, 0},
        {kYUY2, 0x80000000u, 2, 0},  // a line alone is too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fourcc << std::dec << " " << c.width << " x " << c.height);
        const bool fits = c.bytes != 0;
        EXPECT_EQ(c.bytes, GetRawImageBytes(Entry(c.fourcc), c.width, c.height));
        EXPECT_EQ(fits, IsRawImageCarried(Entry(c.fourcc), c.width, c.height));
        tagPicProps props = {c.fourcc, c.width, c.height, 0};
        EXPECT_EQ(c.bytes, GetPicImageSize(&props));
        DWORD size = 1;
        EXPECT_EQ(fits ? S_OK : E_INVALIDARG,
                  GetRawImageSizeByFourcc(c.fourcc, static_cast<LONG>(c.width), c.height, &size));
        EXPECT_EQ(c.bytes, size);
        BITMAPINFOHEADER bmi;
        // Filled with 0xAB so a refused call can be seen to leave biSizeImage unwritten.
        std::memset(&bmi, 0xAB, sizeof(bmi));
        EXPECT_EQ(fits ? S_OK : E_INVALIDARG,
                  InitBitmapInfoHeader(c.fourcc, static_cast<LONG>(c.width), c.height, &bmi));
        EXPECT_EQ(fits ? c.bytes : 0xABABABABu, bmi.biSizeImage);
        MediaType built;
        EXPECT_EQ(fits ? S_OK : E_INVALIDARG,
                  InitRawVideoMediaType(&built, c.fourcc, &FORMAT_VideoInfo, c.width, c.height, 0));
        if (fits) {
            EXPECT_EQ(c.bytes, built.lSampleSize);
        }

        // The same geometry in a type written by someone else.
        MediaType mt;
        // Built small and then enlarged through the header, since InitRawVideoMediaType itself
        // refuses the frames that do not fit.
        MakeRaw(&mt, c.fourcc, FORMAT_VideoInfo, 2, 2);
        Bmi(&mt)->biWidth = static_cast<LONG>(c.width);
        Bmi(&mt)->biHeight = c.height;
        // biWidth is a LONG, so a width above INT32_MAX becomes negative in the header and the
        // lookup must give -1.
        const int expected = c.width <= INT32_MAX && fits ? FindRawFormatByFourcc(c.fourcc) : -1;
        EXPECT_EQ(expected, GetRawVideoGeometry(&mt, nullptr, nullptr, nullptr));
        EXPECT_EQ(!fits, IsRawVideoTooLarge(&mt));
    }
    // Copies of frames that cannot be carried are refused before any byte moves.
    std::vector<BYTE> src(64, 1), dst(64, 2);
    // One copy exceeds the limit by its height and the other by a destination row of 2^31; dst
    // must keep its 2s.
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(dst.data(), src.data(), FindRawFormatByFourcc(kRGB32), 1, -1073741825, 0, 0));
    EXPECT_EQ(E_INVALIDARG, CopyRawImage(dst.data(), src.data(), FindRawFormatByFourcc(kI420), 2, 2, 0x80000000u, 0));
    EXPECT_EQ(std::vector<BYTE>(64, 2), dst);
}
