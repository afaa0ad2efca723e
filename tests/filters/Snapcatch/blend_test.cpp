// BlendOverlay in every frame format it handles: an opaque overlay lands as a
// copy of its clipped part (the frame layer's CopyFrame is the model), a
// transparent one changes nothing, the frame lies against guard pages; and
// the argument checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "guarded.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "overlay_blend.h"

using namespace snapcatch;

namespace {

// A frame format under test; `rgb` picks the sign of the heights built below: positive for the RGB
// formats, negative for the YUV ones.
struct Format {
    const char* name;
    DWORD fcc;
    bool rgb;
};
const Format kFormats[] = {
    {"I420", kFrameI420, false},  {"YV12", kFrameYV12, false},  {"YUY2", kFrameYUY2, false},
    {"UYVY", kFrameUYVY, false},  {"HDYC", kFrameHDYC, false},  {"YVYU", kFrameYVYU, false},
    {"RGB24", kFrameRGB24, true}, {"RGB32", kFrameRGB32, true}, {"ARGB32", kFrameARGB32, true},
};

// Where the 10x8 overlay goes in the 36x16 frame, and what BlendOverlay must return there.
struct Place {
    LONG x, y;
    LONG heightSign;  // the overlay's row order (RGB only): +1 bottom-up, -1 top-down
    HRESULT result;
};
// Placements: wholly inside, cut at the top-left, cut at the bottom-right twice, then two that
// miss the frame (x 40 past width 36, y 16 at height 16), which expect S_FALSE.
const Place kPlaces[] = {
    {4, 2, 1, S_OK},   {-4, -6, 1, S_OK},   {28, 10, -1, S_OK},
    {30, 12, 1, S_OK}, {40, 0, 1, S_FALSE}, {0, 16, -1, S_FALSE},
};

TEST(BlendOverlay, OpaqueOverlaysLandAsTheirClippedCopyInEveryFormat)
{
    // The overlay width and every x offset are even; the argument checks below reject an odd-width
    // YUY2 overlay.
    const int fw = 36, fh = 16, ow = 10, oh = 8;
    for (const Format& f : kFormats)
        for (const Place& p : kPlaces)
            for (vgtest::GuardSide side : {vgtest::GuardSide::After, vgtest::GuardSide::Before}) {
                const tagPicProps D{f.fcc, fw, f.rgb ? fh : -fh, fw};
                // YUV overlays always get a negative height; only an RGB overlay takes its row
                // order from the place.
                const tagPicProps S{f.fcc, ow, f.rgb ? oh * p.heightSign : -oh, ow};
                const DWORD frameBytes = GetPicImageSize(&D), overlayBytes = GetPicImageSize(&S);
                // The frame buffer is tried against a guard page on each side in turn, so a blend
                // touching a byte outside it faults.
                vgtest::GuardedBuffer frame(frameBytes, side);
                // An alpha of 255 for each overlay pixel makes the overlay opaque.
                std::vector<BYTE> src(overlayBytes), alpha(ow * oh, 255), before(frameBytes);
                // Every fourth byte of an ARGB32 overlay is its own alpha and is set to 255 as
                // well; the other bytes take 17 + 3i, wrapped to a byte.
                for (DWORD i = 0; i < overlayBytes; ++i)
                    src[i] = BYTE(f.fcc == kFrameARGB32 && i % 4 == 3 ? 255 : 17 + i * 3);
                // The frame gets a different pattern, 200 - i % 90 (111 to 200), so copied bytes
                // stand out; ARGB32 frames are kept opaque too.
                for (DWORD i = 0; i < frameBytes; ++i)
                    before[i] = BYTE(f.fcc == kFrameARGB32 && i % 4 == 3 ? 255 : 200 - i % 90);
                std::memcpy(frame.data(), before.data(), frameBytes);
                const RECT dst{p.x, p.y, p.x + ow, p.y + oh};
                std::vector<BYTE> expect = before;
                std::vector<BYTE> srcCopy = src;
                // The expected frame is CopyFrame's result on a copy of the untouched frame, fed
                // its own copy of the overlay so that BlendOverlay reads the bytes as they were
                // filled.
                const HRESULT copied = CopyFrame(srcCopy.data(), expect.data(), &S, &D, nullptr, &dst);
                // The flag is set only for a bottom-up RGB overlay, as in the other tests; the
                // last -1, unlike the parities 0 and 1 used below, must blend every row to match
                // the copy.
                const HRESULT hr = BlendOverlay(src.data(), alpha.data(), frame.data(), -1, &S, &D,
                                                p.heightSign > 0 && f.rgb, nullptr, &dst, -1);
                ASSERT_EQ(hr, p.result) << f.name << " at " << p.x << "," << p.y;
                // CopyFrame and BlendOverlay must agree on whether any part of the overlay lands.
                ASSERT_EQ(copied == S_OK, hr == S_OK);
                // ARGB32 goes through compositing and unpremultiplying, whose
                // tail divides by alpha / 256: one step brighter at most.
                const int slack = f.fcc == kFrameARGB32 ? 1 : 0;
                // Every frame byte is checked, inside and outside the rectangle, so a write past
                // the clipped part shows up.
                for (DWORD i = 0; i < frameBytes; ++i)
                    ASSERT_LE(std::abs(frame.data()[i] - expect[i]), slack)
                        << f.name << " at " << p.x << "," << p.y << " byte " << i;

                // Fully transparent: nothing changes.
                if (f.fcc != kFrameARGB32) {
                    // ARGB32 is left out: it blends by its own alpha bytes, all 255 here, and the
                    // argument checks accept a null plane for it, so a zero plane does not make it
                    // transparent.
                    std::fill(alpha.begin(), alpha.end(), 0);
                    // The frame is restored because the opaque pass above overwrote it.
                    std::memcpy(frame.data(), before.data(), frameBytes);
                    // The flag stays false even for bottom-up RGB: with every weight 0 no byte may
                    // change, whatever the row order.
                    BlendOverlay(src.data(), alpha.data(), frame.data(), -1, &S, &D, false, nullptr, &dst, -1);
                    ASSERT_EQ(0, std::memcmp(frame.data(), before.data(), frameBytes)) << f.name;
                }
            }
}

// A null overlay, frame, properties or alpha plane gives E_INVALIDARG, except that an ARGB32
// overlay needs no plane; mismatched formats give E_NOTIMPL.
TEST(BlendOverlay, ArgumentChecks)
{
    // The buffers fit the one call expected to succeed: 64 bytes for a 4x4 ARGB32 overlay, 256 for
    // an 8x8 ARGB32 frame.
    BYTE src[64] = {}, dst[256] = {}, alpha[16] = {};
    const tagPicProps yuy2{kFrameYUY2, 4, -4, 4}, rgb{kFrameRGB32, 4, 4, 4}, argb{kFrameARGB32, 4, 4, 4};
    const tagPicProps frame{kFrameYUY2, 8, -8, 8};
    EXPECT_EQ(E_INVALIDARG, BlendOverlay(nullptr, alpha, dst, -1, &yuy2, &frame, false, nullptr, nullptr, -1));
    EXPECT_EQ(E_INVALIDARG, BlendOverlay(src, alpha, nullptr, -1, &yuy2, &frame, false, nullptr, nullptr, -1));
    EXPECT_EQ(E_INVALIDARG, BlendOverlay(src, alpha, dst, -1, nullptr, &frame, false, nullptr, nullptr, -1));
    EXPECT_EQ(E_INVALIDARG, BlendOverlay(src, nullptr, dst, -1, &yuy2, &frame, false, nullptr, nullptr, -1));
    // An RGB32 overlay on a YUY2 frame is refused as not implemented rather than as invalid.
    EXPECT_EQ(E_NOTIMPL, BlendOverlay(src, alpha, dst, -1, &rgb, &frame, false, nullptr, nullptr, -1));
    const tagPicProps argbFrame{kFrameARGB32, 8, 8, 8};
    EXPECT_EQ(S_OK, BlendOverlay(src, nullptr, dst, -1, &argb, &argbFrame, false, nullptr, nullptr, -1))
        << "ARGB32 carries its own alpha";
    // A YUY2 overlay of odd width 3 is refused.
    const tagPicProps odd{kFrameYUY2, 3, -4, 3};
    EXPECT_EQ(E_INVALIDARG, BlendOverlay(src, alpha, dst, -1, &odd, &frame, false, nullptr, nullptr, -1));
    // The same unlisted code for overlay and frame is still invalid, so matching formats alone are
    // not enough.
    const tagPicProps unknown{0x31313131, 4, 4, 4};
    EXPECT_EQ(E_INVALIDARG, BlendOverlay(src, alpha, dst, -1, &unknown, &unknown, false, nullptr, nullptr, -1));
}

TEST(BlendOverlay, OneFieldTakesEveryOtherRow)
{
    // A bottom-up RGB32 frame of 8 rows and a bottom-up opaque overlay: parity
    // 1 takes the second row of each stored pair, parity 0 the first.
    for (int parity = 0; parity < 2; ++parity) {
        const tagPicProps D{kFrameRGB32, 4, 8, 4}, S{kFrameRGB32, 4, 8, 4};
        std::vector<BYTE> frame(4 * 4 * 8, 0x11), src(4 * 4 * 8, 0xEE), alpha(32, 255);
        ASSERT_EQ(S_OK,
                  BlendOverlay(src.data(), alpha.data(), frame.data(), -1, &S, &D, true, nullptr, nullptr, parity));
        // Each stored row is 16 bytes (4 pixels of 4), so frame[row * 16] is that row's first
        // byte; 0xEE marks the overlay and 0x11 the untouched frame.
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(frame[row * 16], row % 2 == parity ? 0xEE : 0x11) << parity << " row " << row;
    }
}

TEST(BlendOverlay, Rgb32FromItsOwnAlphaMatchesTheAlphaPlane)
{
    // A fixed seed keeps the random overlay and frame the same on every run.
    std::mt19937 rng(5);
    const int ow = 13, oh = 9;
    for (LONG sign : {1, -1})
        for (int parity = -1; parity < 2; ++parity) {
            // The overlay is 13 wide, an odd width that RGB32 accepts; the rectangle at x = -3
            // cuts off its first three columns.
            const tagPicProps D{kFrameRGB32, 40, 20, 40}, S{kFrameRGB32, ow, oh * sign, ow};
            std::vector<BYTE> src(4 * ow * oh), alpha(ow * oh), a(4 * 40 * 20), b;
            for (auto& v : src)
                v = BYTE(rng());
            for (auto& v : a)
                v = BYTE(rng());
            // The plane copies byte 3 of each overlay pixel in stored order, so both calls see the
            // same weights.
            for (int i = 0; i < ow * oh; ++i)
                alpha[i] = src[4 * i + 3];
            b = a;
            const RECT dst{-3, 5, -3 + ow, 5 + oh};
            ASSERT_EQ(S_OK,
                      BlendOverlay(src.data(), alpha.data(), a.data(), -1, &S, &D, sign > 0, nullptr, &dst, parity));
            // BlendOverlayOwnAlpha takes no plane and no row-order flag, yet must give the same
            // frame byte for byte.
            ASSERT_EQ(S_OK, BlendOverlayOwnAlpha(src.data(), b.data(), &S, &D, &dst, parity));
            EXPECT_EQ(a, b) << sign << " parity " << parity;
        }
}

TEST(BlendOverlay, FieldViewPairsRows)
{
    // One field of a 720x576 YUY2 frame joins each two rows into one: width 1440, 288 rows with
    // the negative sign kept, and the zero row width comes out as the doubled 1440.
    const tagPicProps f{kFrameYUY2, 720, -576, 0};
    const tagPicProps v = FieldView(f);
    EXPECT_EQ(v.nWidth, 1440u);
    EXPECT_EQ(v.nHeight, -288);
    EXPECT_EQ(v.nRowWidth, 1440u);
}

}  // namespace
