// What the cubic, four-tap, six-tap and Lanczos-3 kernels share: the stores
// that turn a float sum into a destination element, and the ring of float
// rows that holds the horizontally resampled source rows of one window.
//
// The generic set (level 0) carries its sums in double and stores
// trunc(x + 0.5000001) clamped to the element range (16s: halves away from
// zero, x <= 0 gives trunc((x - 1e-7) - 0.5)). The SIMD sets round every
// operation to float and add the float nearest 0.5000001 (0x3F000002); the
// four-tap vertical passes round to nearest even instead. A sum that is not
// a number or reaches 2^31 converts to INT_MIN before the clamp, as the
// processor converts; the 16u clamp of levels 1 to 3 is built from the signed
// 16-bit saturation with a bias of 32768 and so stores 65535 for it, level 4
// saturates directly and stores 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "resize/resize_variants.h"

namespace PIX_KNS {
namespace ring {

inline constexpr bool kGeneric = PIX_LEVEL == 0;
inline constexpr double kRoundD = 0.5000001;
inline constexpr float kRoundF = 0.500000119f;  // 0x3F000002
inline constexpr float kThird = 0.333333313f;   // 0x3EAAAAAA

// The unsigned 16-bit saturation of the SIMD sets.
[[maybe_unused]] inline uint16_t SatU16Vector(int q)
{
    if constexpr (kLevel >= 4) {
        return SatU16(q);
    } else {
        const int x = static_cast<int>(static_cast<uint32_t>(q) - 32768u);
        return static_cast<uint16_t>(SatS16(x) + 32768);
    }
}

template <class D>
D Saturate(int q)
{
    if constexpr (std::is_same_v<D, uint8_t>)
        return SatU8(q);
    else if constexpr (std::is_same_v<D, int16_t>)
        return SatS16(q);
    else
        return SatU16(q);
}
template <class D>
D SaturateVector(int q)
{
    if constexpr (std::is_same_v<D, uint16_t>)
        return SatU16Vector(q);
    else
        return Saturate<D>(q);
}

// Generic store of a double sum.
template <class D>
D StoreD(double x)
{
    if constexpr (std::is_same_v<D, float>) {
        return static_cast<float>(x);
    } else if constexpr (std::is_same_v<D, int16_t>) {
        return SatS16(x > 0.0 ? TruncToInt(x + kRoundD) : TruncToInt((x - 1e-7) - 0.5));
    } else {
        return Saturate<D>(TruncToInt(x + kRoundD));
    }
}
// SIMD store of a float sum: + 0x3F000002 (16s: away from zero), truncated.
template <class D>
D StoreF(float x)
{
    if constexpr (std::is_same_v<D, float>) {
        return x;
    } else if constexpr (std::is_same_v<D, int16_t>) {
        return SatS16(TruncToInt(x > 0.0f ? x + kRoundF : x - kRoundF));
    } else {
        return SaturateVector<D>(TruncToInt(x + kRoundF));
    }
}
// SIMD four-tap store: to nearest, ties to even.
template <class D>
D StoreEven(float x)
{
    if constexpr (std::is_same_v<D, float>)
        return x;
    else
        return SaturateVector<D>(RoundToInt(static_cast<double>(x)));
}

template <class S>
inline float Tap(const S* p, ptrdiff_t k)
{
    return static_cast<float>(p[k]);
}

// What a C1 or C3C4 kernel call resamples and writes: floats per pixel in a
// row buffer, elements between tap pixels (three channels: 3 or 4 as the
// pixel step says; `fourUnlessThree` takes any step but 3 as 4, otherwise any
// step but 4 is 3), and whether three channels go into four-element pixels
// (AC4: pixel step and channels differ).
struct KernelLayout {
    int ch;
    int step;
    bool ac4;
    // The values a destination row of `width` pixels takes from the rows.
    int Values(int width) const { return width * (ac4 ? 3 : ch); }
};
inline KernelLayout LayoutOf(bool c1, int pixelStep, int channels, bool fourUnlessThree)
{
    if (c1)
        return {1, 1, false};
    if (channels != 3)
        return {4, 4, pixelStep != channels};
    const int step = fourUnlessThree ? (pixelStep == 3 ? 3 : 4) : (pixelStep == 4 ? 4 : 3);
    return {3, step, pixelStep != channels};
}

// Destination element of value i of a row: C1 rows take it at i, AC4 rows at
// channel i mod 3 of pixel i div 3.
template <bool AC4>
inline ptrdiff_t At(int i)
{
    return AC4 ? 4 * static_cast<ptrdiff_t>(i / 3) + i % 3 : i;
}

// Runs a kernel over its destination rows with a ring of N float rows
// (N = 4: taps -1 .. +2; N = 6: taps -2 .. +3). Before the first row the ring
// holds the window one source row behind rowOffsets[0]; a destination row
// whose offset lies beyond the last one in the direction of the step moves the
// window: the rows that stay keep their buffers, and the new ones are
// resampled from the last tap down (an advance of a rows resamples
// min(a, N) rows). A row whose offset does not move reuses the ring.
// hpass(offset, buffer) resamples the source row at that element offset;
// vpass(i, rows) writes destination row i from the rows in tap order.
template <int N, class H, class V>
void RunRing(int srcStep, int dstHeight, const int32_t* rowOffsets, float* const* buffers, H hpass, V vpass)
{
    constexpr int kFirst = -(N / 2 - 1);  // tap of ring position 0
    float* rows[N];
    for (int m = 0; m < N; ++m)
        rows[m] = buffers[m];
    if (dstHeight < 1)
        return;
    const ptrdiff_t s = srcStep;
    const ptrdiff_t as = s < 0 ? -s : s;
    const ptrdiff_t y0 = rowOffsets[0];
    for (int m = 1; m < N; ++m)
        hpass(y0 + (m - N / 2) * s, rows[m]);
    ptrdiff_t last = s > 0 ? y0 - 1 : y0 + 1;
    for (int i = 0; i < dstHeight; ++i) {
        const ptrdiff_t v = rowOffsets[i];
        if (s > 0 ? v > last : v < last) {
            const ptrdiff_t d = v > last ? v - last : last - v;
            int c = 1;
            while (c < N && d >= (c + 1) * as)
                ++c;
            float* next[N];
            for (int m = 0; m < N - c; ++m)
                next[m] = rows[m + c];
            for (int k = 0; k < c; ++k) {
                const int m = N - 1 - k;
                next[m] = rows[k];
                hpass(v + (m + kFirst) * s, next[m]);
            }
            for (int m = 0; m < N; ++m)
                rows[m] = next[m];
            last = v;
        }
        vpass(i, static_cast<const float* const*>(rows));
    }
}

// A ring kernel of element type S: hrow(source row, buffer) resamples a row,
// vrow(destination row, i, rows) writes destination row i.
template <int N, class S, class H, class V>
void RunRingKernel(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                   const int32_t* rowOffsets, float* const* buffers, H hrow, V vrow)
{
    if (dstWidth < 1)
        return;
    const S* src = static_cast<const S*>(pSrc);
    RunRing<N>(
        srcStep, dstHeight, rowOffsets, buffers, [&](ptrdiff_t offset, float* out) { hrow(src + offset, out); },
        [&](int i, const float* const* rows) {
            vrow(static_cast<S*>(pDst) + static_cast<ptrdiff_t>(i) * dstStep, i, rows);
        });
}

}  // namespace ring
}  // namespace PIX_KNS
