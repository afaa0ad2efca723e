// The frame scaler against the reference scaler on every processor variant:
// every route by mode, kind, orientation, rectangle and sharpen, the callers'
// own calls, the results and what a failing call leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "frame_ref_scale.h"
#include "frame_test_util.h"
#include "guarded.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_scale.h"
#include "pix_variants.h"
#include "platform/vmem.h"

#include <sys/mman.h>

namespace {

using frametest::Frame;
using frametest::Props;

struct ScaleCase {
    ScaleCase(tagPicProps s, tagPicProps d, int m, int sh = 0, std::optional<RECT> sr = {}, std::optional<RECT> dr = {})
        : src(s), dst(d), mode(m), sharpen(sh), srcRect(sr), dstRect(dr)
    {
    }
    tagPicProps src;
    tagPicProps dst;
    int mode;
    int sharpen;
    std::optional<RECT> srcRect;
    std::optional<RECT> dstRect;
};

std::string FourccName(DWORD f)
{
    switch (f) {
    case kFrameRGB24: return "RGB24";
    case kFrameRGB32: return "RGB32";
    case kFrameARGB32: return "ARGB32";
    case kFrameRGB8: return "RGB8";
    case kFrameI420: return "I420";
    case kFrameYV12: return "YV12";
    case kFrameYUY2: return "YUY2";
    case kFrameUYVY: return "UYVY";
    case kFrameHDYC: return "HDYC";
    case kFrameYVYU: return "YVYU";
    case kFrameRGB565: return "RGB565";
    default: return "RGB555";
    }
}

std::string Describe(const ScaleCase& c)
{
    std::ostringstream o;
    o << FourccName(c.src.fccType) << " " << c.src.nWidth << "x" << c.src.nHeight << "/" << c.src.nRowWidth << " -> "
      << c.dst.nWidth << "x" << c.dst.nHeight << "/" << c.dst.nRowWidth << " mode " << c.mode << " sharpen "
      << c.sharpen;
    if (c.srcRect)
        o << " src(" << c.srcRect->left << "," << c.srcRect->top << "," << c.srcRect->right << "," << c.srcRect->bottom
          << ")";
    if (c.dstRect)
        o << " dst(" << c.dstRect->left << "," << c.dstRect->top << "," << c.dstRect->right << "," << c.dstRect->bottom
          << ")";
    return o.str();
}

// Runs a case on the variant with no scratch and with a caller's scratch of
// exactly GetFrameScratchSize bytes against a guard page; both must give the
// reference's result and bytes (the target's bytes outside the rectangle
// stay). Returns the result.
HRESULT CheckCase(int variant, const ScaleCase& c, std::mt19937& rng, const BYTE* srcData = nullptr)
{
    Frame src(c.src);
    src.random(rng);
    if (srcData)
        std::memcpy(src.data(), srcData, src.size());
    Frame want(c.dst);
    want.random(rng);
    const std::vector<uint8_t> before = want.bytes();
    const RECT* sr = c.srcRect ? &*c.srcRect : nullptr;
    const RECT* dr = c.dstRect ? &*c.dstRect : nullptr;
    HRESULT expected;
    {
        vgtest::ScopedVariant sv(variant);
        expected = vgtest::RefScaleFrame(src.data(), want.data(), &c.src, &c.dst, sr, dr, c.mode, c.sharpen, variant);
    }
    const int scratchSize = GetFrameScratchSize(&c.src, &c.dst);
    for (bool caller : {false, true}) {
        Frame got(c.dst, caller ? vgtest::GuardSide::Before : vgtest::GuardSide::After);
        std::memcpy(got.data(), before.data(), before.size());
        std::optional<vgtest::GuardedBuffer> scratch;
        if (caller) {
            scratch.emplace(static_cast<size_t>(scratchSize));
            for (size_t i = 0; i < scratch->size(); ++i)
                scratch->data()[i] = static_cast<uint8_t>(rng());
        }
        HRESULT hr;
        {
            vgtest::ScopedVariant sv(variant);
            hr = ScaleFrame(src.data(), got.data(), &c.src, &c.dst, sr, dr, c.mode, caller ? scratch->data() : nullptr,
                            c.sharpen);
        }
        EXPECT_EQ(hr, expected) << "v" << variant << (caller ? " scratch " : " ") << Describe(c);
        const long diff = frametest::FirstDiff(got.bytes(), want.bytes());
        EXPECT_EQ(diff, -1) << "v" << variant << (caller ? " scratch " : " ") << Describe(c);
        if (hr != expected || diff != -1)
            break;
    }
    return expected;
}

const DWORD kAllFormats[] = {kFrameRGB24, kFrameRGB32, kFrameARGB32, kFrameRGB8, kFrameI420,   kFrameYV12,
                             kFrameYUY2,  kFrameUYVY,  kFrameHDYC,   kFrameYVYU, kFrameRGB565, kFrameRGB555};

bool IsRgb(DWORD f)
{
    return !frametest::IsPlanar(f) && frametest::Bpp(f) != 2;
}
bool Is16BitRgb(DWORD f)
{
    return f == kFrameRGB565 || f == kFrameRGB555;
}

// Heights signed: negative top-down RGB (YUV always top-down).
LONG H(DWORD f, int h, bool bottomUp)
{
    return (IsRgb(f) || Is16BitRgb(f)) && bottomUp ? h : -h;
}

// Every route by every mode and kind, shrinking and enlarging, with the
// orientations crossed.
std::vector<ScaleCase> RouteCases()
{
    std::vector<ScaleCase> cases;
    const int modes[] = {32, 33, 34, 35, 64, 65, 66, 67, 1, 2, 4, 8, 16, 3};
    for (DWORD f : kAllFormats)
        for (int mode : modes)
            for (int dir = 0; dir < 2; ++dir)
                for (int orient = 0; orient < 4; ++orient) {
                    const bool shrink = dir == 0;
                    const int sw = shrink ? 26 : 14, sh = shrink ? 18 : 9;
                    const int dw = shrink ? 14 : 22, dh = shrink ? 11 : 19;
                    cases.emplace_back(Props(f, sw, H(f, sh, orient & 1)), Props(f, dw, H(f, dh, orient & 2)), mode);
                }
    return cases;
}

class FrameScaleTest : public vgtest::VariantTest {};

TEST_P(FrameScaleTest, EveryRouteMatchesTheReference)
{
    std::mt19937 rng(17 + variant());
    for (const ScaleCase& c : RouteCases()) {
        const HRESULT hr = CheckCase(variant(), c, rng);
        const DWORD f = c.src.fccType;
        const bool mustScale = c.mode == 32 || c.mode == 33 || c.mode == 35 || (c.mode >= 64 && c.mode <= 67) ||
                               c.mode == 1 || c.mode == 2 || c.mode == 4 || c.mode == 16 ||
                               ((c.mode == 8 || c.mode == 34) && c.dst.nWidth < c.src.nWidth);
        if (Is16BitRgb(f)) {
            EXPECT_EQ(hr, E_NOTIMPL) << Describe(c);
        } else if (c.mode == 3) {
            EXPECT_EQ(hr, static_cast<HRESULT>(-22)) << Describe(c);
        } else if (mustScale) {
            EXPECT_EQ(hr, S_OK) << Describe(c);
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_P(FrameScaleTest, SharpenAndSoftenStrengths)
{
    std::mt19937 rng(5);
    for (DWORD f : {kFrameRGB24, kFrameRGB32, kFrameRGB8, kFrameI420, kFrameYUY2, kFrameUYVY})
        for (int sharpen : {1, -1, 20, -20, 50, -50, 80})
            for (int mode : {33, 35, 64}) {
                ScaleCase c{Props(f, 20, H(f, 12, false)), Props(f, 26, H(f, 17, true)), mode, sharpen};
                EXPECT_EQ(CheckCase(variant(), c, rng), S_OK) << Describe(c);
            }
    // Equal sizes with a sharpen still filter; 2x2 leaves only the copy.
    for (DWORD f : {kFrameRGB24, kFrameRGB8, kFrameYUY2, kFrameI420}) {
        EXPECT_EQ(
            CheckCase(variant(), ScaleCase{Props(f, 10, H(f, 6, false)), Props(f, 10, H(f, 6, false)), 32, 20}, rng),
            S_OK);
        EXPECT_EQ(
            CheckCase(variant(), ScaleCase{Props(f, 4, H(f, 4, false)), Props(f, 2, H(f, 2, false)), 33, 50}, rng),
            S_OK);
    }
}

TEST_P(FrameScaleTest, RectanglesAndOddWidths)
{
    std::mt19937 rng(11);
    for (DWORD f : {kFrameRGB24, kFrameRGB32, kFrameRGB8, kFrameI420, kFrameYV12, kFrameYUY2, kFrameHDYC})
        for (int mode : {32, 33, 35, 66}) {
            const bool up = IsRgb(f);
            // A target rectangle inside a larger frame: the rest keeps its canaries.
            ScaleCase inside{Props(f, 30, H(f, 20, up)), Props(f, 40, H(f, 30, false), 44), mode, 0, RECT{4, 2, 26, 17},
                             RECT{6, 5, 30, 26}};
            EXPECT_EQ(CheckCase(variant(), inside, rng), S_OK) << Describe(inside);
            // Widths that are no multiple of 8, down to 2x2.
            for (int w : {2, 6, 10, 18}) {
                ScaleCase odd{Props(f, 14, H(f, 7, false)), Props(f, w, H(f, w == 2 ? 2 : 5, up)), mode, 0};
                EXPECT_EQ(CheckCase(variant(), odd, rng), S_OK) << Describe(odd);
                ScaleCase sharp = odd;
                sharp.sharpen = -20;
                EXPECT_EQ(CheckCase(variant(), sharp, rng), S_OK) << Describe(sharp);
            }
        }
}

// The pause filter's call: the first field (row width doubled, height
// halved) stretched over the whole frame, interpolation 1, sharpen 0, with a
// scratch of GetFrameScratchSize(field, full).
TEST_P(FrameScaleTest, PauseFilterFieldDoubling)
{
    std::mt19937 rng(3);
    for (DWORD f : {kFrameYUY2, kFrameUYVY, kFrameI420, kFrameRGB24, kFrameRGB32})
        for (int h : {12, 13}) {
            const tagPicProps full = Props(f, 16, IsRgb(f) ? h : -h, 16);
            tagPicProps field = full;
            field.nRowWidth *= 2;
            field.nHeight /= 2;
            Frame frame(full);
            frame.random(rng);
            ScaleCase c{field, full, 1};
            // The field reads the full frame's buffer.
            Frame fieldBuf(field);
            std::memset(fieldBuf.data(), 0, fieldBuf.size());
            std::memcpy(fieldBuf.data(), frame.data(), std::min(frame.size(), fieldBuf.size()));
            EXPECT_EQ(CheckCase(variant(), c, rng, fieldBuf.data()), S_OK) << Describe(c);
            // Mode 33 from a field view, mode 35 on a frame and on a field.
            for (int mode : {33, 35}) {
                ScaleCase m{field, full, mode};
                EXPECT_EQ(CheckCase(variant(), m, rng, fieldBuf.data()), S_OK) << Describe(m);
            }
            ScaleCase whole{full, Props(f, 12, full.nHeight > 0 ? 9 : -9), 35};
            EXPECT_EQ(CheckCase(variant(), whole, rng), S_OK) << Describe(whole);
        }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, FrameScaleTest, vgtest::AllVariants(), vgtest::VariantName);

TEST(FrameScale, EqualSizesCopyLikeCopyFrame)
{
    std::mt19937 rng(9);
    for (DWORD f : kAllFormats)
        for (bool up : {false, true}) {
            const tagPicProps s = Props(f, 12, H(f, 8, up)), d = Props(f, 16, H(f, 10, !up));
            const RECT sr{2, 1, 10, 7}, dr{4, 2, 12, 8};
            Frame src(s), a(d), b(d);
            src.random(rng);
            a.random(rng);
            std::memcpy(b.data(), a.data(), a.size());
            EXPECT_EQ(ScaleFrame(src.data(), a.data(), &s, &d, &sr, &dr, 33, nullptr, 0),
                      CopyFrame(src.data(), b.data(), &s, &d, &sr, &dr));
            EXPECT_EQ(a.bytes(), b.bytes()) << FourccName(f);
        }
}

TEST(FrameScale, ResultsInOrderAndNothingWritten)
{
    std::mt19937 rng(1);
    const tagPicProps s = Props(kFrameRGB24, 8, -8), d = Props(kFrameRGB24, 12, -10);
    const tagPicProps y = Props(kFrameYUY2, 8, -8), v210 = Props(0x30313276, 8, -8);
    Frame src(s), dst(d);
    src.random(rng);
    dst.fill(0x5A);
    const std::vector<uint8_t> canary = dst.bytes();
    EXPECT_EQ(ScaleFrame(nullptr, dst.data(), &s, &d, nullptr, nullptr, 33, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(ScaleFrame(src.data(), nullptr, &s, &d, nullptr, nullptr, 33, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), nullptr, &d, nullptr, nullptr, 33, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &s, nullptr, nullptr, nullptr, 33, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &y, &d, nullptr, nullptr, 33, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &v210, &v210, nullptr, nullptr, 33, nullptr, 0), E_INVALIDARG);
    const RECT bad{4, 4, 4, 6}, outside{40, 40, 60, 60};
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &s, &d, &bad, nullptr, 33, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &s, &d, nullptr, &outside, 33, nullptr, 0), S_FALSE);
    // The scaler's own scratch does not fit: nothing written.
    const tagPicProps huge = Props(kFrameRGB8, 20000, -20000), grey = Props(kFrameRGB8, 12, -10);
    const RECT small{0, 0, 8, 8};
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &huge, &grey, &small, nullptr, 33, nullptr, 20), E_OUTOFMEMORY);
    // The scaler's own scratch is refused: nothing written.
    const tagPicProps ys = Props(kFrameYUY2, 8, -8), yd = Props(kFrameYUY2, 12, -10);
    for (auto [s_, d_, mode, sharpen] :
         {std::tuple{&ys, &yd, 33, 0}, std::tuple{&s, &d, 35, 0}, std::tuple{&s, &d, 33, 20}}) {
        VirtualAllocFailNth(1);
        EXPECT_EQ(ScaleFrame(src.data(), dst.data(), s_, d_, nullptr, nullptr, mode, nullptr, sharpen), E_OUTOFMEMORY);
        VirtualAllocFailNth(0);
    }
    EXPECT_EQ(dst.bytes(), canary);
    // Nor can the caller's.
    std::vector<uint8_t> some(4096);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &huge, &grey, &small, nullptr, 35, some.data(), 0), E_OUTOFMEMORY);
    // 16-bit RGB has no scaling route: refused, nothing written.
    const tagPicProps r565 = Props(kFrameRGB565, 8, 8), t565 = Props(kFrameRGB565, 12, 10);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &r565, &t565, nullptr, nullptr, 33, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &r565, &r565, nullptr, nullptr, 33, nullptr, 5), E_NOTIMPL);
    EXPECT_EQ(dst.bytes(), canary);
    // A primitive's status: a kind the resize does not know, nothing written.
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &s, &d, nullptr, nullptr, 3, nullptr, 20), static_cast<HRESULT>(-22));
    EXPECT_EQ(dst.bytes(), canary);
    // The resampler's failure for a kind it does not know is the result
    // (RGB takes the cubic resize for every kind from 64 on).
    const tagPicProps g8 = Props(kFrameRGB8, 8, -8);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &g8, &grey, nullptr, nullptr, 68, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(dst.bytes(), canary);
    EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &s, &d, nullptr, nullptr, 68, nullptr, 0), S_OK);
}

// Mode 35 on RGB fills the whole target row: no dark right edge from the
// zeroed scratch, no stale bytes from a caller's scratch.
TEST(FrameScale, SmoothVerticalFillsTheRightEdge)
{
    for (DWORD f : {kFrameRGB24, kFrameRGB32, kFrameRGB8}) {
        const tagPicProps s = Props(f, 13, -10), d = Props(f, 13, -17);
        Frame src(s), dst(d);
        src.fill(200);
        std::vector<uint8_t> scratch(static_cast<size_t>(GetFrameScratchSize(&s, &d)), 7);
        ASSERT_EQ(ScaleFrame(src.data(), dst.data(), &s, &d, nullptr, nullptr, 35, scratch.data(), 0), S_OK);
        const int rowBytes = 13 * frametest::Bpp(f);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < rowBytes; ++x)
                ASSERT_EQ(dst.data()[y * frametest::PackedStep(d) + x], 200) << FourccName(f) << " " << x << "," << y;
    }
}

// 4:2:0 with a one-row frame or rectangle on either side (the smart tee's
// one-row field of a two-row frame among them): its chroma has no row, so
// the call fails with the resize's size error before anything is written,
// by every luma route.
TEST(FrameScale, OneRow420FailsWithNothingWritten)
{
    struct OneRow {
        const char* what;
        tagPicProps src, dst;
        std::optional<RECT> srcRect, dstRect;
    };
    tagPicProps field = Props(kFrameI420, 16, -2);
    field.nRowWidth = 32;
    field.nHeight = -1;
    const OneRow cases[] = {
        {"into a one-row frame", Props(kFrameI420, 16, -8), Props(kFrameI420, 24, -1), {}, {}},
        {"into a one-row YV12 frame", Props(kFrameYV12, 16, -8), Props(kFrameYV12, 24, -1), {}, {}},
        {"into a one-row rectangle", Props(kFrameI420, 16, -8), Props(kFrameI420, 24, -6), {}, RECT{0, 3, 24, 4}},
        {"from a one-row field", field, Props(kFrameI420, 16, -2), {}, {}},
        {"from a one-row rectangle", Props(kFrameI420, 16, -8), Props(kFrameI420, 24, -6), RECT{0, 2, 16, 3}, {}},
    };
    std::mt19937 rng(36);
    for (const OneRow& c : cases)
        for (int mode : {33, 35, 64})
            for (int sharpen : {0, 20}) {
                Frame src(c.src), dst(c.dst);
                src.random(rng);
                dst.random(rng);
                const std::vector<uint8_t> before = dst.bytes();
                EXPECT_EQ(ScaleFrame(src.data(), dst.data(), &c.src, &c.dst, c.srcRect ? &*c.srcRect : nullptr,
                                     c.dstRect ? &*c.dstRect : nullptr, mode, nullptr, sharpen),
                          static_cast<HRESULT>(-6))
                    << c.what << " mode " << mode << " sharpen " << sharpen;
                EXPECT_EQ(dst.bytes(), before) << c.what << " mode " << mode << " sharpen " << sharpen;
            }
}

TEST(FrameScale, CopyRowsFlips)
{
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[9] = {};
    CopyRows(src, dst, {1, 3}, 2, 2, 3, true);
    const uint8_t want[9] = {5, 6, 0, 3, 4, 0, 1, 2, 0};
    EXPECT_EQ(std::memcmp(dst, want, 9), 0);
}

// A row on a page that cannot be accessed, in the source or in the target,
// is skipped and the rows around it are copied, flipped or not.
TEST(FrameScale, CopyRowsSkipsAFaultingRow)
{
    const int page = static_cast<int>(vgtest::PageHole::bytes());
    const uint8_t rows[3][5] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    for (bool holeInSource : {true, false})
        for (bool flip : {false, true}) {
            // Rows 0 and 2 of the side with the hole lie around it, a page apart.
            vgtest::PageHole hole(PROT_NONE);
            std::vector<uint8_t> plain(3 * 5, 0xEE);
            auto row = [&](bool onHole, int y) { return onHole ? hole.page(y) : &plain[static_cast<size_t>(y) * 5]; };
            for (int y = 0; y < 3; ++y)
                if (y != 1 || !holeInSource)
                    std::memcpy(row(holeInSource, y), rows[y], 5);
            for (int y : {0, 2})
                if (!holeInSource)
                    std::memset(hole.page(y), 0xEE, 5);
            if (holeInSource)
                CopyRows(hole.page(0), plain.data(), {5, 3}, 1, page, 5, flip);
            else
                CopyRows(plain.data(), hole.page(0), {5, 3}, 1, 5, page, flip);
            for (int t : {0, 2})
                EXPECT_EQ(std::memcmp(row(!holeInSource, t), rows[flip ? 2 - t : t], 5), 0)
                    << "source hole " << holeInSource << " flip " << flip << " row " << t;
            if (holeInSource) {
                EXPECT_EQ(plain[5], 0xEE) << "the faulting row is skipped";
            }
        }
    // A null source: every row is skipped.
    std::vector<uint8_t> target(12, 0xEE);
    CopyRows(nullptr, target.data(), {4, 3}, 1, 4, 4, false);
    EXPECT_EQ(target, std::vector<uint8_t>(12, 0xEE));
}

}  // namespace
