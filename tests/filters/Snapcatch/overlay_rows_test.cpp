// The overlay blend's row kernels against scalar models that apply the block
// formula to whole blocks and the tail formula after, on every row length
// around the block sizes, with every buffer against a guard page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include "guarded.h"
#include "overlay_rows.h"

using namespace snapcatch;

namespace {

using vgtest::GuardedBuffer;
using vgtest::GuardSide;

// Clamps to the signed 16-bit range, modelling the saturating steps of the 4:2:2 opacity block
// formula.
int Sat16(int v)
{
    return std::clamp(v, -32768, 32767);
}

// ---- models, one byte at a time

void RefAlpha8u(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int)
{
    // Whole blocks of 16 bytes use one rounded sum; the tail rounds the two products apart and
    // caps at 255. With s 1, d 5, alpha 5: block (5 + 1250 + 255) >> 8 = 5, tail (260 >> 8) +
    // (1505 >> 8) = 1 + 5 = 6.
    const int blocks = n / 16 * 16;
    for (int i = 0; i < n; ++i) {
        const int x = a[i];
        d[i] = i < blocks ? uint8_t((s[i] * x + d[i] * (255 - x) + 255) >> 8)
                          : uint8_t(std::min(255, ((s[i] * x + 255) >> 8) + ((d[i] * (255 - x) + 255) >> 8)));
    }
}
// Opacity k scales the source while the plane's alpha weights the destination, so the sum can pass
// 255 and is capped; one formula holds at every position.
void RefOpacity8u(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int k)
{
    for (int i = 0; i < n; ++i)
        d[i] = uint8_t(std::min(255, (s[i] * k + d[i] * (255 - a[i]) + 255) >> 8));
}
void RefLumaOpacity8u(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int k)
{
    for (int i = 0; i < n; ++i) {
        // Both sides are measured from 16, anything below 16 counting as 16, and 16 is added back
        // before the cap.
        const int sp = std::max(s[i] - 16, 0), dp = std::max(d[i] - 16, 0);
        d[i] = uint8_t(std::min(255, ((sp * k + dp * (255 - a[i]) + 255) >> 8) + 16));
    }
}
// Four bytes share pixel j's alpha, with the block formula on every pixel.
void RefAlphaC4(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int)
{
    for (int j = 0; j < n; ++j)
        for (int b = 0; b < 4; ++b)
            d[4 * j + b] = uint8_t((s[4 * j + b] * a[j] + d[4 * j + b] * (255 - a[j]) + 255) >> 8);
}
void RefOpacityC4(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int k)
{
    for (int j = 0; j < n; ++j)
        for (int b = 0; b < 4; ++b)
            d[4 * j + b] = uint8_t(std::min(255, (s[4 * j + b] * k + d[4 * j + b] * (255 - a[j]) + 255) >> 8));
}
// Weight of byte b (0 or 1) of pixel j of a 4:2:2 row.
int Weight422(const uint8_t* a, int n, int j, int b, bool lumaFirst)
{
    // The luma byte is byte 0 when LumaFirst (YUY2) and byte 1 otherwise (UYVY). Luma bytes, and
    // every byte past the last whole block of 8 pixels, take their own alpha; a chroma byte inside
    // a block takes the floor mean of its pixel pair, e.g. pixel 5 uses (a[4] + a[5]) >> 1.
    const bool luma = (b == 0) == lumaFirst;
    if (j >= n / 8 * 8 || luma)
        return a[j];
    // Blocks end on an even pixel, so j | 1 stays inside them.
    return (a[j & ~1] + a[j | 1]) >> 1;
}
template <bool LumaFirst>
void RefAlpha422(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int)
{
    for (int j = 0; j < n; ++j)
        for (int b = 0; b < 2; ++b) {
            const int x = Weight422(a, n, j, b, LumaFirst);
            d[2 * j + b] = uint8_t((s[2 * j + b] * x + d[2 * j + b] * (255 - x) + 255) >> 8);
        }
}
template <bool LumaFirst>
void RefOpacity422(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int k)
{
    for (int j = 0; j < n; ++j)
        for (int b = 0; b < 2; ++b) {
            // Luma is measured from 16 and chroma from 128.
            const int o = (b == 0) == LumaFirst ? 16 : 128;
            const int x = Weight422(a, n, j, b, LumaFirst);
            const int sv = s[2 * j + b] - o, dv = d[2 * j + b] - o;
            int v;
            // In blocks of 8 pixels the destination weight is halved before the product, each step
            // saturates and the sum shifts by 7; the tail doubles k instead and shifts by 8. With
            // k 0, alpha 0 and luma 116 both give 116: (12700 + 127) >> 7 and 25755 >> 8 are both
            // 100.
            if (j < n / 8 * 8) {
                const int A = Sat16(sv * k), B = Sat16(dv * ((255 - x) >> 1));
                const int P = Sat16(Sat16(A + B) + 127);
                v = Sat16((P >> 7) + o);
            } else {
                v = ((2 * k * sv + (255 - x) * dv + 255) >> 8) + o;
            }
            // Either path can leave the byte range and is clamped to 0..255.
            d[2 * j + b] = uint8_t(std::clamp(v, 0, 255));
        }
}
void RefUnpremultiply(uint8_t* d, const uint8_t* s, const uint8_t*, int n, int)
{
    for (int j = 0; j < n; ++j) {
        // Byte 3 is the alpha; the three colors are divided by it and it is copied unchanged.
        const int A = s[4 * j + 3];
        for (int c = 0; c < 3; ++c) {
            const int v = s[4 * j + c];
            // Blocks of 4 pixels multiply by 65280 / A rounded to nearest with ties to even,
            // capped at 32767, then shift by 8: A 255 gives exactly 256, A 1 gives 65280 capped to
            // 32767, so color 1 becomes 127, and A 0 zeroes the colors.
            if (j < n / 4 * 4) {
                int m = 0;
                if (A) {
                    const float q = 65280.0f / float(A);
                    float r = std::floor(q);
                    if (q - r > 0.5f || (q - r == 0.5f && std::fmod(r, 2.0f) != 0))
                        r += 1;
                    m = std::min(32767, int(r));
                }
                d[4 * j + c] = uint8_t(std::min(255, (v * m) >> 8));
            } else {
                // The tail divides directly and rounds, so color 1 over alpha 1 gives 256, clamped
                // to 255; with alpha 0 the color is kept.
                d[4 * j + c] = A ? uint8_t(std::clamp(std::floor(v * 256.0 / A + 0.5), 0.0, 255.0)) : uint8_t(v);
            }
        }
        d[4 * j + 3] = uint8_t(A);
    }
}

using Kernel = std::function<void(uint8_t*, const uint8_t*, const uint8_t*, int, int)>;
// A kernel paired with its model, both taking destination, source, alpha plane, count and opacity;
// `usesAlpha` is false for the kernels that read alpha from the pixels instead of the plane.
struct Case {
    const char* name;
    Kernel kernel;
    Kernel model;
    int bytesPerUnit;  // row bytes per count unit
    bool usesAlpha;
};

std::vector<Case> Cases()
{
    // Wraps the kernels that take no opacity so every case shares one signature; k is dropped.
    auto plain = [](void (*f)(uint8_t*, const uint8_t*, const uint8_t*, int)) {
        return [f](uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int) { f(d, s, a, n); };
    };
    return {
        {"Alpha8u", plain(&BlendRowWithAlpha8u), &RefAlpha8u, 1, true},
        {"Opacity8u", &BlendRowWithOpacity8u, &RefOpacity8u, 1, true},
        {"LumaOpacity8u", &BlendLumaRowWithOpacity8u, &RefLumaOpacity8u, 1, true},
        {"Alpha8uC4", plain(&BlendRowWithAlpha8uC4), &RefAlphaC4, 4, true},
        {"Opacity8uC4", &BlendRowWithOpacity8uC4, &RefOpacityC4, 4, true},
        {"OwnAlpha8uC4",
         [](uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { BlendRowWithOwnAlpha8uC4(d, s, n); },
         [](uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) {
             // One extra element keeps the vector non-empty when n is 0; the model is the
             // four-channel alpha model fed each pixel's own byte 3.
             std::vector<uint8_t> own(size_t(n) + 1);
             for (int j = 0; j < n; ++j)
                 own[j] = s[4 * j + 3];
             RefAlphaC4(d, s, own.data(), n, 0);
         },
         4, false},
        {"AlphaYUY2", plain(&BlendRowWithAlphaYUY2), &RefAlpha422<true>, 2, true},
        {"AlphaUYVY", plain(&BlendRowWithAlphaUYVY), &RefAlpha422<false>, 2, true},
        {"OpacityYUY2", &BlendRowWithOpacityYUY2, &RefOpacity422<true>, 2, true},
        {"OpacityUYVY", &BlendRowWithOpacityUYVY, &RefOpacity422<false>, 2, true},
        {"Unpremultiply",
         [](uint8_t* d, const uint8_t* s, const uint8_t*, int n, int) { UnpremultiplyRow8uC4(d, s, n); },
         &RefUnpremultiply, 4, false},
    };
}

TEST(OverlayRows, EveryKernelMatchesItsModelOnEveryLengthAgainstGuardPages)
{
    std::mt19937 rng(24);
    // Opacities at both ends and in the middle.
    const int opacities[] = {0, 1, 128, 254, 255};
    for (const Case& c : Cases()) {
        // Lengths 0 to 41 give the empty row and every tail length after blocks of 4, 8 and 16.
        for (int n = 0; n <= 41; ++n) {
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                const size_t bytes = size_t(n) * c.bytesPerUnit;
                // Each buffer is exactly the row's size and lies against a guard page on one side,
                // so any read or write outside it faults.
                GuardedBuffer src(bytes, side), dst(bytes, side), alpha(size_t(n), side);
                for (int trial = 0; trial < 3; ++trial) {
                    std::vector<uint8_t> s(bytes), d(bytes), a(n);
                    for (auto& v : s)
                        v = uint8_t(rng());
                    for (auto& v : d)
                        v = uint8_t(rng());
                    for (int i = 0; i < n; ++i)  // extremes often, everything else sometimes
                        a[i] = trial == 0 ? uint8_t(rng() % 2 ? 0 : 255) : uint8_t(rng());
                    // For the kernels that read alpha from the pixels, the first trial zeroes byte
                    // 3 of every other pixel (bytes 3, 11, 19, ...) to reach the alpha-0 branches.
                    if (!c.usesAlpha && trial == 0)
                        for (size_t j = 3; j < bytes; j += 8)
                            s[j] = 0;  // alpha 0 in every other pixel
                    // The opacity cycles with length and trial; e.g. n 3 in trial 0 uses 254.
                    const int k = opacities[(n + trial) % 5];
                    // memcpy and memcmp need valid pointers even for zero bytes, so empty rows
                    // skip the copies and the comparison.
                    if (bytes) {
                        std::memcpy(src.data(), s.data(), bytes);
                        std::memcpy(dst.data(), d.data(), bytes);
                    }
                    if (n)
                        std::memcpy(alpha.data(), a.data(), size_t(n));
                    // The model runs on ordinary vectors holding the same inputs, so only the
                    // kernel meets the guards.
                    std::vector<uint8_t> expect = d;
                    c.model(expect.data(), s.data(), a.data(), n, k);
                    c.kernel(dst.data(), src.data(), alpha.data(), n, k);
                    ASSERT_EQ(0, bytes ? std::memcmp(dst.data(), expect.data(), bytes) : 0)
                        << c.name << " n=" << n << " k=" << k << " trial " << trial;
                }
            }
        }
    }
}

// Destination and source may be the same row; 11 pixels give two blocks of 4 and a three-pixel
// tail, and the model reads an untouched copy.
TEST(OverlayRows, UnpremultiplyInPlace)
{
    std::vector<uint8_t> px(4 * 11);
    std::mt19937 rng(7);
    for (auto& v : px)
        v = uint8_t(rng());
    std::vector<uint8_t> expect(px.size());
    RefUnpremultiply(expect.data(), px.data(), nullptr, 11, 0);
    UnpremultiplyRow8uC4(px.data(), px.data(), 11);
    EXPECT_EQ(px, expect);
}

TEST(OverlayRows, TheTailFormulaCanBeOneHigher)
{
    // Sixteen bytes fall in one block and the seventeenth in the tail, where the model's worked
    // numbers give 6 instead of 5.
    std::vector<uint8_t> s(17, 1), d(17, 5), a(17, 5);
    BlendRowWithAlpha8u(d.data(), s.data(), a.data(), 17);
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[15], 5);
    EXPECT_EQ(d[16], 6);
}

TEST(OverlayRows, UnpremultiplyBlocksAndTailDiffer)
{
    // Five pixels: four in a block, one in the tail.
    std::vector<uint8_t> zero = {9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0};
    // Alpha 0 zeroes the colors of the four block pixels but leaves the tail pixel's 9, 8, 7.
    UnpremultiplyRow8uC4(zero.data(), zero.data(), 5);
    EXPECT_EQ(zero, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 0}));
    std::vector<uint8_t> one(20, 1);
    UnpremultiplyRow8uC4(one.data(), one.data(), 5);
    // Alpha 1: the capped block factor gives 32767 >> 8 = 127, while the tail's 256 clamps to 255.
    EXPECT_EQ(one[0], 127);
    EXPECT_EQ(one[16], 255);
    EXPECT_EQ(one[19], 1);
    EXPECT_EQ(UnpremultiplyFactor(255), 256);
    EXPECT_EQ(UnpremultiplyFactor(1), 32767);
    EXPECT_EQ(UnpremultiplyFactor(0), 0);
}

TEST(OverlayRows, OpaqueAndTransparentYUY2)
{
    // Nine pixels: a block of eight and a tail pixel.
    std::vector<uint8_t> s(18), d(18), keep;
    // Source bytes run from 200 down to 183, destination bytes from 30 up to 47.
    for (int i = 0; i < 18; ++i)
        s[i] = uint8_t(200 - i), d[i] = uint8_t(30 + i);
    keep = d;
    std::vector<uint8_t> none(9, 0), full(9, 255);
    // Thanks to the + 255, (v * 255 + 255) >> 8 is v for every byte, so weight 0 keeps the
    // destination exactly (30: 7905 >> 8 = 30) and weight 255 copies the source; equal alphas make
    // each chroma mean the same weight.
    BlendRowWithAlphaYUY2(d.data(), s.data(), none.data(), 9);
    EXPECT_EQ(d, keep);
    BlendRowWithAlphaYUY2(d.data(), s.data(), full.data(), 9);
    EXPECT_EQ(d, s);
}

}  // namespace
