// Frame descriptions and geometry: format table, layout, pixel offsets,
// scratch size and the transfer rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frame_test_util.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"

using namespace frametest;

namespace {

// One expected row per format: whether the format is YUV, whether it is planar, and its bits per
// pixel, as GetFrameFormatInfo must report them.
struct InfoCase {
    DWORD fcc;
    bool yuv, planar;
    unsigned bits;
};
// Twelve formats: the two planar 4:2:0 ones at 12 bits, the four packed 4:2:2 ones at 16, and the
// RGB formats at 32, 24, 16 and 8 bits.
const InfoCase kInfo[] = {
    {kFrameI420, true, true, 12},     {kFrameYV12, true, true, 12},     {kFrameYUY2, true, false, 16},
    {kFrameUYVY, true, false, 16},    {kFrameHDYC, true, false, 16},    {kFrameYVYU, true, false, 16},
    {kFrameARGB32, false, false, 32}, {kFrameRGB32, false, false, 32},  {kFrameRGB24, false, false, 24},
    {kFrameRGB555, false, false, 16}, {kFrameRGB565, false, false, 16}, {kFrameRGB8, false, false, 8},
};

// Compares all four edges at once, so a failing check can print the actual rectangle beside the
// expected one.
bool RectEq(const RECT& r, LONG l, LONG t, LONG rr, LONG b)
{
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

}  // namespace

TEST(FrameFormat, InfoOfEveryFormat)
{
    for (const InfoCase& c : kInfo) {
        const tagPicProps p = Props(c.fcc, 640, 480);
        // The out-values start as the opposite of the expected answer, so a call that fails to
        // write them is caught.
        bool yuv = !c.yuv, planar = !c.planar;
        unsigned bits = 0;
        ASSERT_TRUE(GetFrameFormatInfo(&p, &yuv, &planar, &bits)) << std::hex << c.fcc;
        EXPECT_EQ(c.yuv, yuv);
        EXPECT_EQ(c.planar, planar);
        EXPECT_EQ(c.bits, bits);
        // Every out-pointer may be null; the call still only reports whether the format is known.
        EXPECT_TRUE(GetFrameFormatInfo(&p, nullptr, nullptr, nullptr));
        const bool rgb16 = c.fcc == kFrameRGB555 || c.fcc == kFrameRGB565;
        // RGB555 and RGB565 are reported as supported only when the second argument is true; every
        // other listed format is supported either way.
        EXPECT_EQ(!rgb16, IsFrameFormatSupported(&p, false)) << std::hex << c.fcc;
        EXPECT_TRUE(IsFrameFormatSupported(&p, true));
    }
}

TEST(FrameFormat, Refusals)
{
    bool yuv = false;
    EXPECT_FALSE(GetFrameFormatInfo(nullptr, &yuv, nullptr, nullptr));
    EXPECT_FALSE(IsFrameFormatSupported(nullptr, true));
    // Each frame here is refused: two unknown fourccs, a YUY2 width of 641, an I420 row width of
    // 641, and an RGB24 row width of 639, which is below its width of 640.
    const tagPicProps refused[] = {
        Props(0x30313276, 640, 480),        // v210
        Props(0x30313272, 640, 480),        // r210
        Props(kFrameYUY2, 641, 480),        // odd YUV width
        Props(kFrameI420, 640, 480, 641),   // odd YUV row width
        Props(kFrameRGB24, 640, 480, 639),  // row width below width
    };
    for (const tagPicProps& p : refused) {
        // Preset to 77 so the check below can show that a refusal writes no out-value.
        unsigned bits = 77;
        EXPECT_FALSE(GetFrameFormatInfo(&p, nullptr, nullptr, &bits));
        EXPECT_EQ(77u, bits) << "out-values untouched";
        EXPECT_FALSE(IsFrameFormatSupported(&p, true));
        int off[3], st[3];
        EXPECT_FALSE(GetFramePlaneLayout(&p, off, st, nullptr, false));
        EXPECT_FALSE(GetFramePixelOffsets(&p, 0, 0, off, false));
    }
    // An odd width is accepted for RGB. The stride 641 * 3 = 1923 becomes 1924, rounded up to a
    // multiple of four.
    const tagPicProps rgb641 = Props(kFrameRGB24, 641, 480);
    int off[3] = {-1, -1, -1}, st[3] = {-1, -1, -1};
    ASSERT_TRUE(GetFramePlaneLayout(&rgb641, off, st, nullptr, false));
    EXPECT_EQ(1924, st[0]);
    // A packed layout writes only the first stride, so the -1 preset in the second entry survives.
    EXPECT_EQ(-1, st[1]) << "second entry not set for a packed frame";
}

// A row width of 0 must give the same offsets and strides as a row width equal to the width, for
// every format in kInfo.
TEST(FrameFormat, RowWidthZeroIsWidth)
{
    for (const InfoCase& c : kInfo) {
        const tagPicProps a = Props(c.fcc, 640, 480, 0), b = Props(c.fcc, 640, 480, 640);
        int oa[3] = {}, sa[3] = {}, ob[3] = {}, sb[3] = {};
        ASSERT_TRUE(GetFramePlaneLayout(&a, oa, sa, nullptr, false));
        ASSERT_TRUE(GetFramePlaneLayout(&b, ob, sb, nullptr, false));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(oa[i], ob[i]);
            EXPECT_EQ(sa[i], sb[i]);
        }
    }
}

TEST(FrameFormat, PlanarLayoutAndOffsets)
{
    const tagPicProps i420 = Props(kFrameI420, 640, 480), yv12 = Props(kFrameYV12, 640, 480);
    int off[3], st[3];
    bool bu = false;
    // For I420 the planes are Y at 0, U at 640*480 = 307200 and V at 307200 + 76800 = 384000. Luma
    // stride is 640 and chroma stride 320, and the frame is not bottom-up.
    ASSERT_TRUE(GetFramePlaneLayout(&i420, off, st, &bu, false));
    EXPECT_EQ(0, off[0]);
    EXPECT_EQ(640 * 480, off[1]);
    EXPECT_EQ(640 * 480 * 5 / 4, off[2]);
    EXPECT_EQ(640, st[0]);
    EXPECT_EQ(320, st[1]);
    EXPECT_EQ(320, st[2]);
    EXPECT_FALSE(bu);
    // YV12 has the same planes as I420 with the offsets of U and V exchanged.
    ASSERT_TRUE(GetFramePlaneLayout(&yv12, off, st, &bu, false));
    EXPECT_EQ(640 * 480 * 5 / 4, off[1]);
    EXPECT_EQ(640 * 480, off[2]);
    // Offsets are taken within each plane. For pixel (10, 3), luma is 3 * 640 + 10 = 1930, and
    // chroma is (3 / 2) * 320 + 10 / 2 = 325.
    ASSERT_TRUE(GetFramePixelOffsets(&i420, 10, 3, off, false));
    EXPECT_EQ(1930, off[0]);
    EXPECT_EQ(325, off[1]);
    EXPECT_EQ(325, off[2]);
}

// With the last argument true, a packed 4:2:2 frame is described as three planes. The chroma
// planes are half width but full height: V starts at 307200 + 320 * 480 = 460800, and YVYU
// exchanges U and V.
TEST(FrameFormat, PackedAsPlanar)
{
    const tagPicProps yuy2 = Props(kFrameYUY2, 640, 480), yvyu = Props(kFrameYVYU, 640, 480);
    int off[3], st[3];
    ASSERT_TRUE(GetFramePlaneLayout(&yuy2, off, st, nullptr, true));
    EXPECT_EQ(640 * 480, off[1]);
    EXPECT_EQ(640 * 480 * 3 / 2, off[2]);
    EXPECT_EQ(640, st[0]);
    EXPECT_EQ(320, st[1]);
    ASSERT_TRUE(GetFramePlaneLayout(&yvyu, off, st, nullptr, true));
    EXPECT_EQ(640 * 480 * 3 / 2, off[1]);
    EXPECT_EQ(640 * 480, off[2]);
    // In the planar view chroma keeps every row, so pixel (10, 3) gives 3 * 320 + 5 = 965. In the
    // packed view the offset is 3 rows of 1280 bytes plus 10 pixels of 2 bytes.
    ASSERT_TRUE(GetFramePixelOffsets(&yuy2, 10, 3, off, true));
    EXPECT_EQ(1930, off[0]);
    EXPECT_EQ(965, off[1]);
    ASSERT_TRUE(GetFramePixelOffsets(&yuy2, 10, 3, off, false));
    EXPECT_EQ(3 * 1280 + 20, off[0]);
}

TEST(FrameFormat, PackedOffsetsAndOrientation)
{
    int off[3], st[3];
    // For RGB8 a width of 13 gives a stride of 16, so pixel (2, 3) is at 50. For packed frames the
    // second offset is 0.
    const tagPicProps rgb8 = Props(kFrameRGB8, 13, 5);
    ASSERT_TRUE(GetFramePixelOffsets(&rgb8, 2, 3, off, false));
    EXPECT_EQ(3 * 16 + 2, off[0]);
    EXPECT_EQ(0, off[1]);
    const tagPicProps rgb24 = Props(kFrameRGB24, 641, 3);
    ASSERT_TRUE(GetFramePixelOffsets(&rgb24, 5, 2, off, false));
    EXPECT_EQ(2 * 1924 + 15, off[0]);

    // RGB frames with a positive height are bottom-up and with a negative height top-down. YUY2
    // and I420 are top-down even with a positive height.
    struct {
        DWORD fcc;
        LONG h;
        bool bottomUp;
    } const cases[] = {{kFrameRGB24, 480, true}, {kFrameRGB24, -480, false}, {kFrameYUY2, 480, false},
                       {kFrameRGB565, 2, true},  {kFrameRGB8, 2, true},      {kFrameI420, 480, false}};
    for (auto c : cases) {
        const tagPicProps p = Props(c.fcc, 640, c.h);
        bool bu = false;
        ASSERT_TRUE(GetFramePlaneLayout(&p, off, st, &bu, false));
        EXPECT_EQ(c.bottomUp, bu) << std::hex << c.fcc << std::dec << " " << c.h;
        // The flag is only ever set, never cleared, so a caller must start it at false to read a
        // top-down answer.
        bool stays = true;
        ASSERT_TRUE(GetFramePlaneLayout(&p, off, st, &stays, false));
        EXPECT_TRUE(stays) << "the flag is never cleared";
        EXPECT_TRUE(GetFramePlaneLayout(&p, off, st, nullptr, false));
    }
}

TEST(FrameFormat, ScratchSize)
{
    const tagPicProps a = Props(kFrameYUY2, 720, 576), b = Props(kFrameRGB32, 640, -480);
    // The result is the larger height (576, taking the magnitude of -480) times the larger width
    // times 8. It is the same in either argument order: 576 * 720 * 8 = 3317760.
    EXPECT_EQ(576 * 720 * 8, GetFrameScratchSize(&a, &b));
    EXPECT_EQ(576 * 720 * 8, GetFrameScratchSize(&b, &a));
    const tagPicProps c = Props(kFrameRGB32, 640, -480, 724);
    // A row width of 724 on the RGB32 frame makes the width factor 728 rather than 720.
    EXPECT_EQ(576 * 728 * 8, GetFrameScratchSize(&a, &c));
    EXPECT_EQ(E_INVALIDARG, GetFrameScratchSize(nullptr, &a));
    EXPECT_EQ(E_INVALIDARG, GetFrameScratchSize(&a, nullptr));
    // Sizes past an int are refused rather than wrapped.
    const tagPicProps huge = Props(kFrameRGB32, 16384, 16384);
    // 16384 * 16384 * 8 = 2^31, one past INT_MAX, which is reported as E_OUTOFMEMORY.
    EXPECT_EQ(E_OUTOFMEMORY, GetFrameScratchSize(&huge, &huge));
    // Likewise a layout whose offsets would not fit.
    int off[3], st[3];
    // 40000 * 40000 * 4 bytes exceeds an int, so neither a layout nor a pixel offset is produced.
    const tagPicProps wide = Props(kFrameRGB32, 40000, 40000);
    EXPECT_FALSE(GetFramePlaneLayout(&wide, off, st, nullptr, false));
    EXPECT_FALSE(GetFramePixelOffsets(&wide, 0, 39999, off, false));
}

TEST(FrameRects, Defaults)
{
    const tagPicProps a = Props(kFrameRGB32, 720, 576), b = Props(kFrameRGB24, 640, -480);
    RECT s, d;
    // With no rectangles given, both default to the overlap of the two frames: 640 x 480, with the
    // magnitude of the negative height used.
    ASSERT_EQ(S_OK, ComputeFrameRects(&a, &b, &s, &d, false, nullptr, nullptr));
    EXPECT_TRUE(RectEq(s, 0, 0, 640, 480));
    EXPECT_TRUE(RectEq(d, 0, 0, 640, 480));
    EXPECT_EQ(E_INVALIDARG, ComputeFrameRects(nullptr, &b, &s, &d, false, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, ComputeFrameRects(&a, nullptr, &s, &d, false, nullptr, nullptr));
}

TEST(FrameRects, Cases)
{
    const tagPicProps rgb = Props(kFrameRGB32, 640, 480);
    // Each case holds the rectangles passed in (null when the has-flag is false), whether to
    // scale, the expected result and the expected output rectangles.
    struct Case {
        const char* what;
        RECT srcIn;
        bool hasSrc;
        RECT dstIn;
        bool hasDst;
        bool scale;
        HRESULT hr;
        RECT s, d;
    } const cases[] = {
        {"negative left moves the destination",
         {-10, 0, 100, 50},
         true,
         {},
         false,
         false,
         S_OK,
         {0, 0, 100, 50},
         {10, 0, 110, 50}},
        {"scaled clipping",
         {0, 0, 100, 100},
         true,
         {-50, 0, 150, 50},
         true,
         true,
         S_OK,
         {25, 0, 100, 100},
         {0, 0, 150, 50}},
        {"entirely right of the frame",
         {700, 0, 800, 10},
         true,
         {},
         false,
         false,
         S_FALSE,
         {700, 0, 640, 10},
         {0, 0, -60, 10}},
        // An emptied rectangle touching the frame's edge leaves nothing to do.
        {"emptied to height 0",
         {0, 0, 10, 20},
         true,
         {0, -20, 10, 0},
         true,
         false,
         S_FALSE,
         {0, 20, 10, 20},
         {0, 0, 10, 0}},
        // Clipping rounds half away from zero, in each of the eight steps.
        {"step 1, -4.5", {0, -3, 10, 7}, true, {0, 0, 10, 15}, true, true, S_OK, {0, 0, 10, 7}, {0, 5, 10, 15}},
        {"step 2, -1.5", {0, 0, 10, 10}, true, {0, -3, 10, 17}, true, true, S_OK, {0, 2, 10, 10}, {0, 0, 10, 17}},
        {"step 3, -4.5", {-3, 0, 7, 10}, true, {0, 0, 15, 10}, true, true, S_OK, {0, 0, 7, 10}, {5, 0, 15, 10}},
        {"step 3, -4.2", {-3, 0, 7, 10}, true, {0, 0, 14, 10}, true, true, S_OK, {0, 0, 7, 10}, {4, 0, 14, 10}},
        {"step 4, -2.5", {0, 0, 10, 10}, true, {-5, 0, 15, 10}, true, true, S_OK, {3, 0, 10, 10}, {0, 0, 15, 10}},
        {"step 5, 4.5", {633, 0, 643, 10}, true, {0, 0, 15, 10}, true, true, S_OK, {633, 0, 640, 10}, {0, 0, 10, 10}},
        {"step 6, 7.5", {0, 0, 10, 10}, true, {635, 0, 655, 10}, true, true, S_OK, {0, 0, 2, 10}, {635, 0, 640, 10}},
        {"step 7, 7.5", {0, 475, 10, 485}, true, {0, 0, 10, 15}, true, true, S_OK, {0, 475, 10, 480}, {0, 0, 10, 7}},
        {"step 8, 5.5", {0, 0, 10, 10}, true, {0, 471, 10, 491}, true, true, S_OK, {0, 0, 10, 4}, {0, 471, 10, 480}},
    };
    // Worked step cases: in "step 1" the source top of -3 with a destination-to-source height
    // ratio of 15/10 cuts 4.5 rows, rounded to 5. In "step 8" the destination bottom is 11 rows
    // past 480 and the ratio is 10/20, so 5.5 source rows are cut, rounded to 6, leaving a source
    // bottom of 4.
    for (const Case& c : cases) {
        RECT s{}, d{};
        EXPECT_EQ(c.hr, ComputeFrameRects(&rgb, &rgb, &s, &d, c.scale, c.hasSrc ? &c.srcIn : nullptr,
                                          c.hasDst ? &c.dstIn : nullptr))
            << c.what;
        // Of the S_FALSE cases only the emptied one has its rectangles checked. The "entirely
        // right" case also lists inverted rectangles, but they are not compared.
        if (c.hr == S_OK || std::string(c.what) == "emptied to height 0") {
            EXPECT_TRUE(RectEq(s, c.s.left, c.s.top, c.s.right, c.s.bottom))
                << c.what << ": " << s.left << "," << s.top << "," << s.right << "," << s.bottom;
            EXPECT_TRUE(RectEq(d, c.d.left, c.d.top, c.d.right, c.d.bottom))
                << c.what << ": " << d.left << "," << d.top << "," << d.right << "," << d.bottom;
        }
    }
    RECT s, d;
    // A rectangle given with zero width or zero height is an argument error. One that clipping
    // empties gives S_FALSE instead.
    const RECT empty{5, 5, 5, 10}, flat{5, 5, 10, 5};
    EXPECT_EQ(E_INVALIDARG, ComputeFrameRects(&rgb, &rgb, &s, &d, false, &empty, nullptr));
    EXPECT_EQ(E_INVALIDARG, ComputeFrameRects(&rgb, &rgb, &s, &d, false, nullptr, &flat));
}

TEST(FrameRects, EvenAlignmentBesideYuv)
{
    const tagPicProps yuy2 = Props(kFrameYUY2, 640, 480), rgb = Props(kFrameRGB24, 640, 480);
    RECT s, d;
    const RECT in{3, 0, 9, 10};
    // With a YUY2 source, the edges 3 and 9 widen to the even edges 2 and 10, and the destination
    // is 8 wide from 0.
    ASSERT_EQ(S_OK, ComputeFrameRects(&yuy2, &rgb, &s, &d, false, &in, nullptr));
    EXPECT_TRUE(RectEq(s, 2, 0, 10, 10));
    EXPECT_TRUE(RectEq(d, 0, 0, 8, 10));
    ASSERT_EQ(S_OK, ComputeFrameRects(&rgb, &rgb, &s, &d, false, &in, nullptr));
    EXPECT_TRUE(RectEq(s, 3, 0, 9, 10)) << "two RGB frames keep odd edges";
}

// Rounding to even never moves a right edge past an RGB frame of odd width:
// both rectangles end on the last whole pair inside it.
TEST(FrameRects, OddRgbWidthStaysInside)
{
    // The RGB32 frame is 641 wide and the YUY2 frame 642, so both rectangles end at 640, the last
    // even edge inside the RGB frame.
    const tagPicProps yuy2 = Props(kFrameYUY2, 642, 10), rgb = Props(kFrameRGB32, 641, 10);
    RECT s, d;
    ASSERT_EQ(S_OK, ComputeFrameRects(&rgb, &yuy2, &s, &d, false, nullptr, nullptr));
    EXPECT_TRUE(RectEq(s, 0, 0, 640, 10));
    EXPECT_TRUE(RectEq(d, 0, 0, 640, 10));
    ASSERT_EQ(S_OK, ComputeFrameRects(&yuy2, &rgb, &s, &d, false, nullptr, nullptr));
    EXPECT_TRUE(RectEq(s, 0, 0, 640, 10));
    EXPECT_TRUE(RectEq(d, 0, 0, 640, 10));
    // With scaling, only the bound is checked: the destination must not pass the 641-pixel RGB
    // width.
    ASSERT_EQ(S_OK, ComputeFrameRects(&yuy2, &rgb, &s, &d, true, nullptr, nullptr));
    EXPECT_LE(d.right, 641);
    const tagPicProps rgb1 = Props(kFrameRGB32, 1, 10);
    EXPECT_EQ(S_FALSE, ComputeFrameRects(&rgb1, &yuy2, &s, &d, false, nullptr, nullptr))
        << "no whole pair fits a one-pixel-wide RGB frame";
}

// Rectangles with edges anywhere in the LONG range give a defined answer
// (no overflowing sum); what is left to transfer lies inside both frames.
TEST(FrameRects, ExtremeEdges)
{
    const tagPicProps rgb = Props(kFrameRGB32, 640, 480), yuy2 = Props(kFrameYUY2, 640, 480);
    // Edges at INT_MIN and INT_MAX make any sum of edges overflow, so each case has only a fixed
    // expected result. For S_OK cases, the bounds of both frames are also checked.
    const LONG lo = INT_MIN, hi = INT_MAX;
    struct {
        const tagPicProps *sf, *df;
        RECT srcIn;
        bool hasDst;
        RECT dstIn;
        bool scale;
        HRESULT hr;
    } const cases[] = {
        {&yuy2, &rgb, {0, 0, hi, 10}, false, {}, false, S_OK},
        {&yuy2, &rgb, {lo, lo, hi, hi}, false, {}, false, S_FALSE},
        {&rgb, &rgb, {lo, 0, 10, 10}, false, {}, false, S_FALSE},
        {&rgb, &rgb, {0, 0, 10, 10}, true, {lo, lo, hi, hi}, false, S_FALSE},
        {&rgb, &rgb, {lo, lo, hi, hi}, true, {0, 0, 10, 10}, false, S_FALSE},
        {&rgb, &rgb, {-5, -5, hi, hi}, true, {0, 0, 10, 10}, false, S_OK},
        {&rgb, &yuy2, {0, 0, 1, 1}, true, {lo, lo, hi, hi}, true, S_FALSE},
        {&rgb, &rgb, {lo, lo, hi, hi}, true, {0, 0, 640, 480}, true, S_FALSE},
        {&yuy2, &yuy2, {hi - 1, hi - 1, hi, hi}, true, {lo, lo, lo + 1, lo + 1}, true, S_FALSE},
    };
    // A case index for the failure messages, since these cases have no names.
    int i = 0;
    for (auto c : cases) {
        RECT s{}, d{};
        EXPECT_EQ(c.hr, ComputeFrameRects(c.sf, c.df, &s, &d, c.scale, &c.srcIn, c.hasDst ? &c.dstIn : nullptr))
            << "case " << i;
        if (c.hr == S_OK) {
            EXPECT_TRUE(s.left >= 0 && s.right <= 640 && s.top >= 0 && s.bottom <= 480 && s.left < s.right) << i;
            EXPECT_TRUE(d.left >= 0 && d.right <= 640 && d.top >= 0 && d.bottom <= 480 && d.left < d.right) << i;
        }
        ++i;
    }
}

// The frame layer and the raw format helpers agree on which frames exist:
// a layout fits exactly when the frame's bytes can be carried.
TEST(FrameFormat, LayoutAgreesWithTheRawSizes)
{
    // The limits sit at INT_MAX bytes. For RGB32 one pixel wide, 536870911 rows are 2147483644
    // bytes and fit, while 536870912 rows reach 2^31 and do not. For I420 two wide, 715827882 rows
    // are 2147483646 bytes. For YUY2, 131072 bytes per row times 16384 rows is 2^31 again.
    struct Case {
        DWORD fcc;
        DWORD width;
        LONG height;
        bool fits;
    } cases[] = {
        {kFrameI420, 20000, 18000, true},    {kFrameRGB32, 1, -1073741825, false}, {kFrameRGB32, 1, -536870911, true},
        {kFrameRGB32, 1, -536870912, false}, {kFrameI420, 2, 715827882, true},     {kFrameI420, 2, 715827884, false},
        {kFrameYUY2, 65536, 16383, true},    {kFrameYUY2, 65536, 16384, false},    {kFrameRGB24, 0x7FFFFFFEu, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fcc << std::dec << " " << c.width << " x " << c.height);
        // The row width is 0, so the layout is taken from the width itself.
        const tagPicProps frame = {c.fcc, c.width, c.height, 0};
        int off[3] = {-1, -1, -1}, st[3] = {-1, -1, -1};
        EXPECT_EQ(c.fits, GetFramePlaneLayout(&frame, off, st, nullptr, false));
        EXPECT_EQ(c.fits, GetFramePlaneLayout(&frame, off, st, nullptr, true));
        const SRawFormat* raw = &RawFormatTable[FindRawFormatByFourcc(c.fcc)];
        // The raw helpers must agree with the layout: the raw table's carried check and the
        // picture size, where 0 means refused.
        EXPECT_EQ(c.fits, IsRawImageCarried(raw, c.width, c.height));
        EXPECT_EQ(c.fits, GetPicImageSize(&frame) != 0);
        if (c.fits)
            continue;
        // A transfer from or to such a frame fails and touches nothing.
        const tagPicProps small = {c.fcc, 2, 2, 0};
        std::vector<BYTE> a(256, 1), b(256, 2);
        EXPECT_TRUE(FAILED(CopyFrame(a.data(), b.data(), &frame, &small, nullptr, nullptr)));
        EXPECT_TRUE(FAILED(CopyFrame(a.data(), b.data(), &small, &frame, nullptr, nullptr)));
        EXPECT_TRUE(FAILED(ConvertFrame(a.data(), b.data(), &frame, &small, nullptr, nullptr, true, nullptr)));
        EXPECT_EQ(std::vector<BYTE>(256, 1), a);
        EXPECT_EQ(std::vector<BYTE>(256, 2), b);
    }
}
