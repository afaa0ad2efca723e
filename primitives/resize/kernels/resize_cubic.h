// Cubic resize: the four-point cubic through taps p0 .. p3 at positions
// -1, 0, 1, 2, in Newton form, evaluated at the fraction t in [-1, 2].
//
// Generic set: double throughout, rounded to float when stored in a row and
// stored as trunc(v + 0.5000001) clamped; its column passes round the third
// coefficient to float first.
//
// SIMD sets: four-wide forms on the leading multiple of four elements of a
// one-channel row or column pass (and on every pixel of the three- and
// four-channel row passes), which take 1/3 as 0x3EAAAAAA and round with the
// float 0x3F000002; the last zero to three elements use the scalar form,
// which divides by 3 and adds the double 0.5000001 to the float value. The
// two can round the same inputs apart (taps 38, 70, 18, 90 at t = 1.5 give
// 25 in the four-wide share and 26 in the rest); that is the sets' defined
// behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resize_ring.h"
#include "resize_simd.h"

namespace PIX_KNS {
namespace cubic {

using namespace ring;

// ---- The forms ----

// Generic row and column values.
inline double RowD(double p0, double p1, double p2, double p3, double t)
{
    const double d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (((p1 - p2) - p2) + p3) - d2;
    const double c1 = 1.0 + t, c2 = (t * c1) * 0.5, c3 = ((t - 1.0) * c2) / 3.0;
    return ((p0 + d3 * c3) + d2 * c2) + d1 * c1;
}
struct CoefD {
    double c1, c2, c3;
    explicit CoefD(float t)
    {
        c1 = 1.0 + t;
        c2 = (t * c1) * 0.5;
        c3 = static_cast<float>(((t - 1.0) * c2) / 3.0);
    }
};
inline double ColD(double p0, double p1, double p2, double p3, const CoefD& c)
{
    const double d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (((p3 - p2) - p2) + p1) - d2;
    return ((p0 + d3 * c.c3) + d2 * c.c2) + d1 * c.c1;
}
// The 32f AC4 column order (generic in double with float coefficients, SIMD
// sets in float).
template <class R>
inline R ColAC4(R r0, R r1, R r2, R r3, R c1, R c2, R c3)
{
    const R d1 = r1 - r0, d2 = (r2 - d1) - r1, d3 = (((r3 - d2) - r2) - r2) + r1;
    return ((d3 * c3 + d2 * c2) + d1 * c1) + r0;
}

// SIMD sets, scalar form.
inline float RowS(float p0, float p1, float p2, float p3, float t)
{
    const float d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (((p1 - p2) - p2) + p3) - d2;
    const float c1 = 1.0f + t, c2 = (t * c1) * 0.5f, c3 = ((t - 1.0f) * c2) / 3.0f;
    return ((p0 + d3 * c3) + d2 * c2) + d1 * c1;
}
inline float ColS(float p0, float p1, float p2, float p3, float t)
{
    const float d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (((p3 - p2) - p2) + p1) - d2;
    const float c1 = 1.0f + t, c2 = (t * c1) * 0.5f, c3 = ((t - 1.0f) * c2) / 3.0f;
    return ((p0 + d3 * c3) + d2 * c2) + d1 * c1;
}
// SIMD sets, four-wide form. kAlt: the 32f one-channel row share, which
// forms c3 as (t - 1) * (c2 * 1/3).
struct CoefV {
    float c1, c2, c3;
    CoefV(float t, bool alt = false)
    {
        c1 = t + 1.0f;
        c2 = (t * 0.5f) * c1;
        c3 = alt ? (t - 1.0f) * (c2 * kThird) : ((t - 1.0f) * kThird) * c2;
    }
};
inline float RowV(float p0, float p1, float p2, float p3, const CoefV& c)
{
    const float d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = ((p3 - p2) - p2) + (p1 - d2);
    return (p0 + c.c1 * d1) + (c.c2 * d2 + c.c3 * d3);
}
inline float ColV(float p0, float p1, float p2, float p3, const CoefV& c)
{
    const float d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (p3 - d2) + ((p1 - p2) - p2);
    return (p0 + c.c1 * d1) + (c.c2 * d2 + c.c3 * d3);
}

// The four-wide share of a count: the leading multiple of four when it is at
// least 4.
inline int VectorShare(int n)
{
    return n >= 4 ? n - n % 4 : 0;
}

// ---- Row passes ----

// One channel: n destination columns.
template <class S>
void RowC1(const S* src, int n, const int32_t* co, const float* fr, float* out)
{
    auto tap = [src](int32_t o, int k) { return static_cast<float>(src[o + k]); };
    int j = 0;
#if PIX_LEVEL >= 1
    if constexpr (!std::is_same_v<S, float>) {
        for (const int n4 = VectorShare(n); j < n4; j += 4) {
            const S* p[4] = {src + co[j] - 1, src + co[j + 1] - 1, src + co[j + 2] - 1, src + co[j + 3] - 1};
            __m128 taps[4];
            rsimd::Taps4x4(p, taps);
            _mm_storeu_ps(out + j, rsimd::CubicRow4(taps, rsimd::Coef4(_mm_loadu_ps(fr + j))));
        }
    }
#endif
    if constexpr (!kGeneric) {
        const bool alt = std::is_same_v<S, float>;
        for (const int n4 = VectorShare(n); j < n4; ++j) {
            const int32_t o = co[j];
            out[j] = RowV(tap(o, -1), tap(o, 0), tap(o, 1), tap(o, 2), CoefV(fr[j], alt));
        }
    }
    for (; j < n; ++j) {
        const int32_t o = co[j];
        if constexpr (kGeneric)
            out[j] = static_cast<float>(RowD(tap(o, -1), tap(o, 0), tap(o, 1), tap(o, 2), fr[j]));
        else
            out[j] = RowS(tap(o, -1), tap(o, 0), tap(o, 1), tap(o, 2), fr[j]);
    }
}

// Three channels of pixels `step` elements apart (3, or 4 for AC4 sources;
// the fourth element is never read), or four channels: n pixels, `ch` floats
// each.
template <class S>
void RowCn(const S* src, int n, int ch, int step, const int32_t* co, const float* fr, float* out)
{
#if PIX_LEVEL >= 1
    if constexpr (std::is_same_v<S, uint8_t>) {
        // The channels of one pixel in the lanes; with three-element pixels
        // the fourth lane carries the next tap's first element and is dropped.
        rsimd::Coef4 four(_mm_setzero_ps());
        for (int j = 0; j < n; ++j) {
            // Coefficients four pixels at a time, each pixel's broadcast.
            const int lane = j % 4;
            if (lane == 0)
                four = rsimd::Coef4(
                    n - j >= 4 ? _mm_loadu_ps(fr + j)
                               : _mm_setr_ps(fr[j], n - j > 1 ? fr[j + 1] : 0.0f, n - j > 2 ? fr[j + 2] : 0.0f, 0.0f));
            const rsimd::Coef4 c = four.Lane(lane);
            const uint8_t* p = src + co[j] - step;
            __m128 taps[4];
            if (step == 4) {
                rsimd::WidenPixels(Load16(p), taps);
            } else {
                const __m128i x = _mm_unpacklo_epi64(Load8(p), rsimd::Bytes4(p + 8));  // the 12 tap bytes
                taps[0] = rsimd::FromBytesAt<0>(x);
                taps[1] = rsimd::FromBytesAt<3>(x);
                taps[2] = rsimd::FromBytesAt<6>(x);
                taps[3] = rsimd::FromBytesAt<9>(x);
            }
            rsimd::StorePixel(out + ch * j, ch, rsimd::CubicRow4(taps, c));
        }
        return;
    }
#endif
    for (int j = 0; j < n; ++j) {
        const S* p = src + co[j];
        const float t = fr[j];
        for (int c = 0; c < ch; ++c) {
            const float p0 = static_cast<float>(p[c - step]), p1 = static_cast<float>(p[c]),
                        p2 = static_cast<float>(p[c + step]), p3 = static_cast<float>(p[c + 2 * step]);
            if constexpr (kGeneric)
                out[ch * j + c] = static_cast<float>(RowD(p0, p1, p2, p3, t));
            else
                out[ch * j + c] = RowV(p0, p1, p2, p3, CoefV(t));
        }
    }
}

// ---- Column passes ----

// n values of the rows into a C1 run (AC4 false) or the colour channels of
// four-element pixels (AC4 true; n = 3 x pixels).
template <class D, bool AC4>
void Column(D* dst, int n, float t, const float* const* r)
{
    int i = 0;
#if PIX_LEVEL >= 1
    if constexpr (!(AC4 && std::is_same_v<D, float>)) {
        const rsimd::Coef4 c(_mm_set1_ps(t));
        for (const int n4 = VectorShare(n); i < n4; i += 4) {
            const __m128 p[4] = {_mm_loadu_ps(r[0] + i), _mm_loadu_ps(r[1] + i), _mm_loadu_ps(r[2] + i),
                                 _mm_loadu_ps(r[3] + i)};
            const __m128 v = rsimd::CubicCol4(p, c);
            if constexpr (AC4)
                rsimd::PutRoundedAC4(dst, i, v);
            else
                rsimd::PutRounded(dst + i, v);
        }
    }
#endif
    if constexpr (!kGeneric) {
        if (!(AC4 && std::is_same_v<D, float>)) {
            const CoefV c(t);
            for (const int n4 = VectorShare(n); i < n4; ++i) {
                const float v = ColV(r[0][i], r[1][i], r[2][i], r[3][i], c);
                dst[At<AC4>(i)] = StoreF<D>(v);
            }
        }
    }
    if constexpr (kGeneric) {
        if constexpr (AC4 && std::is_same_v<D, float>) {
            const CoefD c(t);
            const double c1 = static_cast<float>(c.c1), c2 = static_cast<float>(c.c2), c3 = c.c3;
            for (; i < n; ++i)
                dst[At<AC4>(i)] = static_cast<float>(ColAC4<double>(r[0][i], r[1][i], r[2][i], r[3][i], c1, c2, c3));
        } else {
            const CoefD c(t);
            for (; i < n; ++i)
                dst[At<AC4>(i)] = StoreD<D>(ColD(r[0][i], r[1][i], r[2][i], r[3][i], c));
        }
    } else {
        if constexpr (AC4 && std::is_same_v<D, float>) {
            const float c1 = 1.0f + t, c2 = (t * c1) * 0.5f, c3 = ((t - 1.0f) * c2) / 3.0f;
            for (; i < n; ++i)
                dst[At<AC4>(i)] = ColAC4<float>(r[0][i], r[1][i], r[2][i], r[3][i], c1, c2, c3);
        } else {
            for (; i < n; ++i) {
                const float v = ColS(r[0][i], r[1][i], r[2][i], r[3][i], t);
                if constexpr (std::is_same_v<D, float>)
                    dst[i] = v;
                else
                    dst[At<AC4>(i)] = StoreD<D>(v);
            }
        }
    }
}

}  // namespace cubic

// The cubic kernel of element type S: C1 (one channel or one plane) or
// C3C4 (pixelStep 3 or 4, channels 3 or 4; AC4 is 4 and 3).
template <class S, bool C1>
void ResizeKernelCubic(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowFractions,
                       const float* colFractions, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                       int pixelStep, int channels)
{
    const ring::KernelLayout l = ring::LayoutOf(C1, pixelStep, channels, false);
    float* const buffers[4] = {buffer0, buffer1, buffer2, buffer3};
    ring::RunRingKernel<4, S>(
        pSrc, pDst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, buffers,
        [&](const S* row, float* out) {
            if (C1)
                cubic::RowC1(row, dstWidth, colOffsets, colFractions, out);
            else
                cubic::RowCn(row, dstWidth, l.ch, l.step, colOffsets, colFractions, out);
        },
        [&](S* d, int i, const float* const* rows) {
            if (l.ac4)
                cubic::Column<S, true>(d, l.Values(dstWidth), rowFractions[i], rows);
            else
                cubic::Column<S, false>(d, l.Values(dstWidth), rowFractions[i], rows);
        });
}

}  // namespace PIX_KNS
