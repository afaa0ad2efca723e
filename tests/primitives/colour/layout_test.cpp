// YUV re-layouts and RGB to YUV conversions: every variant against the
// reference model on sizes that hit every split point, guard pages on both
// sides, odd steps, unaligned rows and the streaming threshold; argument
// checks and the worked examples.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/colour_variants.h"
#include "pix_ref_layout.h"
#include "pix_variants.h"
#include "pix_operand.h"

namespace {

using vgtest::Placement;
using Kind = vgtest::PixLayout;
using Operand = vgtest::PixOperand;
using vgref::Sample;
using vgtest::GuardSide;

// Raw operands as the operations take them; a packed operand uses entry 0.
struct Args {
    const uint8_t* const* sp;
    const int* ss;
    uint8_t* const* dp;
    const int* ds;
};

struct OpCase {
    const char* name;
    Kind src;
    int srcBpp;
    Kind dst;
    int dstBpp;
    int minW, minH;   // smaller sizes are refused
    bool heightFree;  // a height of 0 or less converts nothing and is no error
    bool oddStatus;   // odd sizes give PixStsOddSize
    PixStatus (*run)(const Args&, PixSize);
    void (*ref)(const Args&, PixSize, bool lane);
};

constexpr int kYvyu[4] = {0, 3, 2, 1};
constexpr int kSwap[4] = {1, 0, 3, 2};
// Packed groups relative to planes (Y, U, V) and (Y, V, U).
constexpr Sample kYuy2Yuv[4] = {Sample::Y0, Sample::P1, Sample::Y1, Sample::P2};
constexpr Sample kUyvyYuv[4] = {Sample::P1, Sample::Y0, Sample::P2, Sample::Y1};
constexpr Sample kYuy2Yvu[4] = {Sample::Y0, Sample::P2, Sample::Y1, Sample::P1};
constexpr Sample kUyvyYvu[4] = {Sample::P2, Sample::Y0, Sample::P1, Sample::Y1};

#define PACKED_RUN(op) [](const Args& a, PixSize s) { return op(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s); }
#define TOPLANAR_RUN(op) [](const Args& a, PixSize s) { return op(a.sp[0], a.ss[0], a.dp, a.ds, s); }
#define FROMPLANAR_RUN(op) [](const Args& a, PixSize s) { return op(a.sp, a.ss, a.dp[0], a.ds[0], s); }

const OpCase kCases[] = {
    {"YUY2ToYVYU", Kind::Packed, 2, Kind::Packed, 2, 2, 1, true, false, PACKED_RUN(PixConvertYUY2ToYVYU),
     [](const Args& a, PixSize s, bool) { vgref::RefPackedToPacked(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s, kYvyu); }},
    {"YUY2ToUYVY", Kind::Packed, 2, Kind::Packed, 2, 2, 1, false, false, PACKED_RUN(PixConvertYUY2ToUYVY),
     [](const Args& a, PixSize s, bool) { vgref::RefPackedToPacked(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s, kSwap); }},
    {"UYVYToYUY2", Kind::Packed, 2, Kind::Packed, 2, 2, 1, false, false, PACKED_RUN(PixConvertUYVYToYUY2),
     [](const Args& a, PixSize s, bool) { vgref::RefPackedToPacked(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s, kSwap); }},
    {"YUY2ToI420", Kind::Packed, 2, Kind::P420, 1, 2, 2, false, false, TOPLANAR_RUN(PixConvertYUY2ToI420),
     [](const Args& a, PixSize s, bool) { vgref::RefPackedToPlanar(a.sp[0], a.ss[0], a.dp, a.ds, s, kYuy2Yuv, true); }},
    {"YUY2ToYV12", Kind::Packed, 2, Kind::P420, 1, 2, 2, false, false, TOPLANAR_RUN(PixConvertYUY2ToYV12),
     [](const Args& a, PixSize s, bool) { vgref::RefPackedToPlanar(a.sp[0], a.ss[0], a.dp, a.ds, s, kYuy2Yvu, true); }},
    {"UYVYToI420", Kind::Packed, 2, Kind::P420, 1, 2, 2, false, false, TOPLANAR_RUN(PixConvertUYVYToI420),
     [](const Args& a, PixSize s, bool) { vgref::RefPackedToPlanar(a.sp[0], a.ss[0], a.dp, a.ds, s, kUyvyYuv, true); }},
    {"YV12ToYUY2", Kind::P420, 1, Kind::Packed, 2, 2, 2, false, false, FROMPLANAR_RUN(PixConvertYV12ToYUY2),
     [](const Args& a, PixSize s, bool) { vgref::RefPlanarToPacked(a.sp, a.ss, a.dp[0], a.ds[0], s, kYuy2Yvu, true); }},
    {"YV12ToUYVY", Kind::P420, 1, Kind::Packed, 2, 2, 2, false, false, FROMPLANAR_RUN(PixConvertYV12ToUYVY),
     [](const Args& a, PixSize s, bool) { vgref::RefPlanarToPacked(a.sp, a.ss, a.dp[0], a.ds[0], s, kUyvyYvu, true); }},
    {"Planar422ToYUY2", Kind::P422, 1, Kind::Packed, 2, 2, 1, false, false, FROMPLANAR_RUN(PixConvertPlanar422ToYUY2),
     [](const Args& a, PixSize s, bool) {
         vgref::RefPlanarToPacked(a.sp, a.ss, a.dp[0], a.ds[0], s, kYuy2Yuv, false);
     }},
    {"YUY2ToPlanar422", Kind::Packed, 2, Kind::P422, 1, 2, 1, false, false, TOPLANAR_RUN(PixConvertYUY2ToPlanar422),
     [](const Args& a, PixSize s, bool) {
         vgref::RefPackedToPlanar(a.sp[0], a.ss[0], a.dp, a.ds, s, kYuy2Yuv, false);
     }},
    {"UYVYToPlanar422", Kind::Packed, 2, Kind::P422, 1, 2, 1, true, false, TOPLANAR_RUN(PixConvertUYVYToPlanar422),
     [](const Args& a, PixSize s, bool) {
         vgref::RefPackedToPlanar(a.sp[0], a.ss[0], a.dp, a.ds, s, kUyvyYuv, false);
     }},
    {"RGB24ToYUY2", Kind::Packed, 3, Kind::Packed, 2, 2, 1, false, false, PACKED_RUN(PixConvertRGB24ToYUY2),
     [](const Args& a, PixSize s, bool lane) {
         vgref::RefRgbToPacked(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s, 3, false, lane);
     }},
    {"RGB32ToYUY2", Kind::Packed, 4, Kind::Packed, 2, 2, 1, false, false, PACKED_RUN(PixConvertRGB32ToYUY2),
     [](const Args& a, PixSize s, bool lane) {
         vgref::RefRgbToPacked(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s, 4, false, lane);
     }},
    {"RGB32ToUYVY", Kind::Packed, 4, Kind::Packed, 2, 1, 1, false, false, PACKED_RUN(PixConvertRGB32ToUYVY),
     [](const Args& a, PixSize s, bool lane) {
         vgref::RefRgbToPacked(a.sp[0], a.ss[0], a.dp[0], a.ds[0], s, 4, true, lane);
     }},
    {"RGB24ToI420", Kind::Packed, 3, Kind::P420, 1, 2, 2, false, true, TOPLANAR_RUN(PixConvertRGB24ToI420),
     [](const Args& a, PixSize s, bool lane) { vgref::RefRgbToI420(a.sp[0], a.ss[0], a.dp, a.ds, s, 3, lane); }},
    {"RGB32ToI420", Kind::Packed, 4, Kind::P420, 1, 2, 2, false, true, TOPLANAR_RUN(PixConvertRGB32ToI420),
     [](const Args& a, PixSize s, bool lane) { vgref::RefRgbToI420(a.sp[0], a.ss[0], a.dp, a.ds, s, 4, lane); }},
};

#undef PACKED_RUN
#undef TOPLANAR_RUN
#undef FROMPLANAR_RUN

Args ArgsOf(const Operand& src, const Operand& dst)
{
    return {src.cptrs(), src.steps(), dst.ptrs(), dst.steps()};
}

class LayoutTest : public vgtest::VariantTest {
protected:
    // Converts a random image with the operation and with the reference into
    // two copies of one random target; both targets must agree byte for byte,
    // padding included. srcRows: rows the source really has (-1: all).
    void check(const OpCase& c, PixSize size, const Placement& at, int srcRows = -1, bool extremes = false)
    {
        Operand src(c.src, c.srcBpp, size, at, srcRows);
        Operand dst(c.dst, c.dstBpp, size, at), want(c.dst, c.dstBpp, size, at);
        src.fillRandom(rng_, extremes);
        dst.fillRandom(rng_);
        want.copyFrom(dst);
        const PixStatus st = c.run(ArgsOf(src, dst), size);
        c.ref(ArgsOf(src, want), size, variant() != 0);
        const PixStatus wantSt = c.oddStatus && ((size.width | size.height) & 1) ? PixStsOddSize : PixStsOk;
        EXPECT_EQ(st, wantSt) << c.name << " " << size.width << "x" << size.height;
        const std::string d = dst.diff(want);
        EXPECT_TRUE(d.empty()) << c.name << " " << size.width << "x" << size.height << " pad " << at.pad << " offset "
                               << at.offset << " align16 " << at.align16 << " flip " << at.flip << ": " << d;
    }

    std::mt19937 rng_{20261214};
};

TEST_P(LayoutTest, MatchesReferenceAtEverySplitPoint)
{
    static const Placement kPlacements[] = {
        {0, GuardSide::After, 0, false},   // rows back to back, the last one against the guard
        {1, GuardSide::Before, 3, false},  // odd steps, unaligned rows, guard before the first row
        {13, GuardSide::After, 0, false},      {0, GuardSide::Before, 0, true},  // every row on a 16-byte boundary
        {0, GuardSide::Before, 8, true},                                         // aligned steps, unaligned planes
        {3, GuardSide::After, 0, false, true},                                   // bottom-up: negative steps
    };
    for (const OpCase& c : kCases)
        for (int w : vgtest::SplitWidths())
            for (int h = 1; h <= 5; ++h)
                if (w >= c.minW && h >= c.minH)
                    for (const Placement& at : kPlacements)
                        check(c, {w, h}, at);
}

TEST_P(LayoutTest, MatchesReferenceOnLongRowsAndAroundTheStreamingThreshold)
{
    // 720 x 182 YUY2 with aligned planes lies above 0x80000 bytes for the
    // 4:2:0 to packed operations, 720 x 180 below; 720 x 576 and 1920 rows
    // above for every packed target; 320 x 90 well below.
    static const PixSize kSizes[] = {{720, 200}, {720, 182}, {720, 180}, {718, 182},
                                     {320, 90},  {2050, 4},  {1920, 70}, {1922, 3}};
    static const Placement kPlacements[] = {
        {0, GuardSide::Before, 0, true},
        {0, GuardSide::Before, 4, true},  // target not on a 16-byte boundary
        {0, GuardSide::After, 0, false},
    };
    for (const OpCase& c : kCases)
        for (const PixSize& s : kSizes)
            for (const Placement& at : kPlacements)
                check(c, s, at);
}

// Sources of only 0, 1, 254 and 255: the widest sums and the most negative
// chroma products, through the lane groups and the scalar tails alike.
TEST_P(LayoutTest, MatchesReferenceOnExtremeValues)
{
    for (const OpCase& c : kCases)
        for (int w : {7, 8, 12, 16, 20, 40, 41, 64})
            for (int rep = 0; rep < 8; ++rep)
                check(c, {w, 4}, {0, GuardSide::After, 0, false}, -1, true);
}

// An odd last row of a 4:2:0 conversion is neither read nor written: the
// source below gives the operation one row less than the size says.
TEST_P(LayoutTest, OddLastRowOf420IsNotRead)
{
    for (const OpCase& c : kCases) {
        if (c.src != Kind::P420 && c.dst != Kind::P420)
            continue;
        for (PixSize s : {PixSize{4, 3}, PixSize{5, 3}, PixSize{34, 5}, PixSize{640, 7}})
            check(c, s, {0, GuardSide::After, 0, false}, s.height - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, LayoutTest, vgtest::AllVariants(), vgtest::VariantName);

// ---- The byte-count YUY2 splitter (one copy per SIMD variant) ----

TEST(LayoutBytesKernel, MatchesReferenceForEveryCount)
{
    YUY2ToPlanar422BytesFn* const kCopies[] = {YUY2ToPlanar422Bytes_v1, YUY2ToPlanar422Bytes_v2,
                                               YUY2ToPlanar422Bytes_v3, YUY2ToPlanar422Bytes_v4,
                                               YUY2ToPlanar422Bytes_v5};
    static const Placement kPlacements[] = {
        {0, GuardSide::After, 0, false}, {1, GuardSide::Before, 3, false},      {0, GuardSide::Before, 0, true},
        {0, GuardSide::Before, 8, true}, {3, GuardSide::After, 0, false, true},
    };
    std::mt19937 rng(5);
    for (int copy = 0; copy < 5; ++copy)
        for (int bytes : {0, 4, 8, 12, 16, 20, 32, 36, 48, 64, 100, 132})
            for (int h : {1, 2, 3})
                for (const Placement& at : kPlacements) {
                    // A count of 0 still gets rows to leave alone.
                    const PixSize alloc{bytes ? bytes / 2 : 8, h};
                    Operand src(Kind::Packed, 2, alloc, at);
                    Operand dst(Kind::P422, 1, alloc, at), want(Kind::P422, 1, alloc, at);
                    src.fillRandom(rng);
                    dst.fillRandom(rng);
                    want.copyFrom(dst);
                    kCopies[copy](src.ptr(), src.step(), dst.ptrs(), dst.steps(), bytes, h);
                    vgref::RefPackedToPlanar(src.ptr(), src.step(), want.ptrs(), want.steps(), {bytes / 2, h}, kYuy2Yuv,
                                             false);
                    EXPECT_EQ(dst.diff(want), "") << "v" << copy + 1 << " bytes " << bytes << " h " << h << " offset "
                                                  << at.offset << " flip " << at.flip;
                }
}

// ---- Argument checks ----

enum class Break { None, SrcPtr, DstPtr, Plane0, Plane1, Plane2, PlaneArray, StepArray };

class LayoutChecks : public vgtest::VariantTest {
protected:
    // Runs the operation with one operand broken and the size given; the
    // target must keep every byte.
    PixStatus runBroken(const OpCase& c, Break b, PixSize size)
    {
        const PixSize alloc{8, 4};
        const Placement at{};
        Operand src(c.src, c.srcBpp, alloc, at), dst(c.dst, c.dstBpp, alloc, at), keep(c.dst, c.dstBpp, alloc, at);
        std::mt19937 rng(7);
        src.fillRandom(rng);
        dst.fillRandom(rng);
        keep.copyFrom(dst);

        const uint8_t* sp[3] = {src.cptrs()[0], src.cptrs()[1], src.cptrs()[2]};
        uint8_t* dp[3] = {dst.ptrs()[0], dst.ptrs()[1], dst.ptrs()[2]};
        Args a{sp, src.steps(), dp, dst.steps()};
        const bool planarSrc = c.src != Kind::Packed;
        switch (b) {
        case Break::None: break;
        case Break::SrcPtr: sp[0] = nullptr; break;
        case Break::DstPtr: dp[0] = nullptr; break;
        case Break::Plane0:
        case Break::Plane1:
        case Break::Plane2: {
            const int k = static_cast<int>(b) - static_cast<int>(Break::Plane0);
            if (planarSrc)
                sp[k] = nullptr;
            else
                dp[k] = nullptr;
            break;
        }
        case Break::PlaneArray:
            if (planarSrc)
                a.sp = nullptr;
            else
                a.dp = nullptr;
            break;
        case Break::StepArray:
            if (planarSrc)
                a.ss = nullptr;
            else
                a.ds = nullptr;
            break;
        }
        const PixStatus st = c.run(a, size);
        if (st < 0 || (c.heightFree && size.height <= 0)) {
            EXPECT_EQ(dst.diff(keep), "") << c.name << " wrote on a refused call";
        }
        return st;
    }
};

TEST_P(LayoutChecks, NullOperandsComeFirstAndWriteNothing)
{
    for (const OpCase& c : kCases) {
        std::vector<Break> breaks = {Break::SrcPtr, Break::DstPtr};
        if (c.src != Kind::Packed || c.dst != Kind::Packed)
            breaks.insert(breaks.end(),
                          {Break::Plane0, Break::Plane1, Break::Plane2, Break::PlaneArray, Break::StepArray});
        for (Break b : breaks) {
            // Planar operands: the pointer of a packed side cannot be broken
            // through the array entries above, so SrcPtr/DstPtr on a planar
            // side just null its first plane.
            for (PixSize s : {PixSize{8, 4}, PixSize{0, 0}, PixSize{1, -1}})
                EXPECT_EQ(runBroken(c, b, s), PixStsNullPtr)
                    << c.name << " break " << static_cast<int>(b) << " size " << s.width << "x" << s.height;
        }
    }
}

TEST_P(LayoutChecks, BadSizesAreRefusedAndWriteNothing)
{
    for (const OpCase& c : kCases) {
        const PixSize bad[] = {{c.minW - 1, 4}, {0, 4}, {-2, 4}, {INT32_MIN, 4},
                               {8, c.minH - 1}, {8, 0}, {8, -3}, {0, 0}};
        for (PixSize s : bad) {
            const bool heightOnly = s.width >= c.minW;
            const PixStatus want = heightOnly && c.heightFree ? PixStsOk : PixStsBadSize;
            if (heightOnly && s.height >= c.minH)
                continue;
            EXPECT_EQ(runBroken(c, Break::None, s), want) << c.name << " " << s.width << "x" << s.height;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, LayoutChecks, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
