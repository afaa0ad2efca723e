// Six-tap resize (taps -2 .. +3, ResizeTap6Weights): the plain six-tap
// kernels, which apply caller-made weights with no edge handling, and the
// Lanczos-3 kernels, whose rows fold the taps beyond the image's first or
// last column onto that column and whose ring stands the image's edge row in
// for rows beyond it.
//
// Generic set: double sums rounded once. Six-tap rows sum from the last tap
// (((((w5 t3 + w4 t2) + w3 t1) + w2 t0) + w1 t-1) + w0 t-2); Lanczos rows
// from the first, the folded weights added before they multiply their edge
// column; columns (((((r0 w0 + r1 w1) + r2 w2) + r3 w3) + r4 w4) + r5 w5)
// (16s: w0 r0 + the rest from w1 on).
//
// SIMD sets: float. One-channel rows add the even taps and the odd taps
// apart, even + odd, in order A ((p-2 + p2) + p0, (p-1 + p3) + p1) or B
// ((p-2 + p0) + p2, (p-1 + p1) + p3): a run of columns is taken in pairs, a
// column whose weight record starts on a 16-byte boundary in order A, one 8
// bytes past it in order B, and a lone last column in order A. Three- and
// four-channel rows: ((p-2 + p-1) + (p0 + p1)) + (p2 + p3). Columns:
// 0 + r0 w0, then + r1 w1 ... + r5 w5. The Lanczos edge columns use the
// groupings written out in LanczosEdge below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "resize_ring.h"
#include "resize_simd.h"

namespace PIX_KNS {
namespace tap6 {

using namespace ring;

// Generic six-tap value of taps p[k * step], k = -2 .. 3.
template <class S>
inline float SixD(const S* p, ptrdiff_t step, const float* w)
{
    double s = double{w[5]} * Tap(p, 3 * step);
    for (int k = 4; k >= 0; --k)
        s += double{w[k]} * Tap(p, (k - 2) * step);
    return static_cast<float>(s);
}

inline bool OrderA(const ResizeTap6Weights* w)
{
    return (reinterpret_cast<uintptr_t>(w) & 15) == 0;
}
template <class S>
inline float SixC1(const S* p, const float* w, bool orderA)
{
    const float a = w[0] * Tap(p, -2), b = w[1] * Tap(p, -1), c = w[2] * Tap(p, 0), d = w[3] * Tap(p, 1),
                e = w[4] * Tap(p, 2), f = w[5] * Tap(p, 3);
    return orderA ? ((a + e) + c) + ((b + f) + d) : ((a + c) + e) + ((b + d) + f);
}
template <class S>
inline float SixCn(const S* p, ptrdiff_t step, const float* w)
{
    const float a = w[0] * Tap(p, -2 * step), b = w[1] * Tap(p, -step), c = w[2] * Tap(p, 0), d = w[3] * Tap(p, step),
                e = w[4] * Tap(p, 2 * step), f = w[5] * Tap(p, 3 * step);
    return ((a + b) + (c + d)) + (e + f);
}

// Six-tap rows over n columns (one float per column), or n pixels of `ch`
// channels `step` elements apart (ch floats per pixel).
template <class S>
void RowC1(const S* src, const int32_t* co, const ResizeTap6Weights* cw, float* out, int n)
{
    int j = 0;
#if PIX_LEVEL >= 1
    if constexpr (std::is_same_v<S, uint8_t>) {
        // Four columns per step, their taps and weights transposed into the
        // lanes; each lane takes the order its column takes.
        const int pairs = n - n % 2;
        for (; j + 4 <= n; j += 4) {
            const uint8_t* p[4] = {src + co[j] - 2, src + co[j + 1] - 2, src + co[j + 2] - 2, src + co[j + 3] - 2};
            __m128 t[6];
            rsimd::Taps6x4(p, t);
            const float* w = cw[j].w;
            __m128 w0 = _mm_loadu_ps(w), w1 = _mm_loadu_ps(w + 6), w2 = _mm_loadu_ps(w + 12), w3 = _mm_loadu_ps(w + 18);
            _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
            __m128 x0 = _mm_loadu_ps(w + 2), x1 = _mm_loadu_ps(w + 8), w4 = _mm_loadu_ps(w + 14),
                   w5 = _mm_loadu_ps(w + 20);
            _MM_TRANSPOSE4_PS(x0, x1, w4, w5);
            const __m128 a = _mm_mul_ps(w0, t[0]), b = _mm_mul_ps(w1, t[1]), c = _mm_mul_ps(w2, t[2]),
                         d = _mm_mul_ps(w3, t[3]), e = _mm_mul_ps(w4, t[4]), f = _mm_mul_ps(w5, t[5]);
            const __m128 orderA = _mm_add_ps(_mm_add_ps(_mm_add_ps(a, e), c), _mm_add_ps(_mm_add_ps(b, f), d));
            const __m128 orderB = _mm_add_ps(_mm_add_ps(_mm_add_ps(a, c), e), _mm_add_ps(_mm_add_ps(b, d), f));
            auto lane = [&](int l) { return j + l < pairs && !OrderA(cw + j + l) ? 0 : -1; };
            const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(lane(0), lane(1), lane(2), lane(3)));
            _mm_storeu_ps(out + j, _mm_or_ps(_mm_and_ps(mask, orderA), _mm_andnot_ps(mask, orderB)));
        }
    }
#endif
    for (; j < n; ++j) {
        const S* p = src + co[j];
        if constexpr (kGeneric)
            out[j] = SixD(p, 1, cw[j].w);
        else
            out[j] = SixC1(p, cw[j].w, j < n - n % 2 ? OrderA(cw + j) : true);
    }
}
template <class S>
void RowCn(const S* src, int ch, int step, const int32_t* co, const ResizeTap6Weights* cw, float* out, int n)
{
#if PIX_LEVEL >= 1
    if constexpr (std::is_same_v<S, uint8_t>) {
        // The channels of one pixel in the lanes (a three-element pixel's
        // fourth lane carries the next tap's first element and is dropped).
        const __m128i z = _mm_setzero_si128();
        for (int j = 0; j < n; ++j) {
            const uint8_t* p = src + co[j] - 2 * step;
            __m128 t[6];
            if (step == 4) {
                const __m128i y = _mm_unpacklo_epi8(Load8(p + 16), z);
                rsimd::WidenPixels(Load16(p), t);
                t[4] = rsimd::FromWordsLo(y);
                t[5] = rsimd::FromWordsHi(y);
            } else {
                // The 18 tap bytes: 16, then the last two after byte 15.
                const __m128i x = Load16(p);
                uint16_t last;
                std::memcpy(&last, p + 16, 2);
                t[0] = rsimd::FromBytesAt<0>(x);
                t[1] = rsimd::FromBytesAt<3>(x);
                t[2] = rsimd::FromBytesAt<6>(x);
                t[3] = rsimd::FromBytesAt<9>(x);
                t[4] = rsimd::FromBytesAt<12>(x);
                t[5] =
                    rsimd::FromBytes(_mm_or_si128(_mm_srli_si128(x, 15), _mm_slli_si128(_mm_cvtsi32_si128(last), 1)));
            }
            const float* w = cw[j].w;
            __m128 m[6];
            for (int k = 0; k < 6; ++k)
                m[k] = _mm_mul_ps(_mm_set1_ps(w[k]), t[k]);
            const __m128 v =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(m[0], m[1]), _mm_add_ps(m[2], m[3])), _mm_add_ps(m[4], m[5]));
            rsimd::StorePixel(out + ch * j, ch, v);
        }
        return;
    }
#endif
    for (int j = 0; j < n; ++j)
        for (int c = 0; c < ch; ++c) {
            const S* p = src + co[j] + c;
            out[ch * j + c] = kGeneric ? SixD(p, step, cw[j].w) : SixCn(p, step, cw[j].w);
        }
}

// Columns: n values of the rows into a C1 run or the colour channels of
// four-element pixels (AC4; n = 3 x pixels). Generic 16s sums apart (the
// six-tap kernels' own pass).
template <class D, bool AC4>
void Column(D* dst, int n, const ResizeTap6Weights& rw, const float* const* r)
{
    const float* w = rw.w;
    for (int i = 0; i < n; ++i) {
        if constexpr (kGeneric) {
            double s;
            if constexpr (std::is_same_v<D, int16_t>) {
                s = double{w[1]} * r[1][i];
                for (int k = 2; k < 6; ++k)
                    s += double{w[k]} * r[k][i];
                s = double{w[0]} * r[0][i] + s;
            } else {
                s = double{r[0][i]} * w[0];
                for (int k = 1; k < 6; ++k)
                    s += double{r[k][i]} * w[k];
            }
            dst[At<AC4>(i)] = StoreD<D>(s);
        } else {
            float s = 0.0f;
            for (int k = 0; k < 6; ++k)
                s += r[k][i] * w[k];
            dst[At<AC4>(i)] = StoreF<D>(s);
        }
    }
}
#if PIX_LEVEL >= 1
// The SIMD sets' column pass: four values per step, the rest one at a time.
template <class D, bool AC4>
void ColumnSimd(D* dst, int n, const ResizeTap6Weights& rw, const float* const* r)
{
    __m128 w[6];
    for (int k = 0; k < 6; ++k)
        w[k] = _mm_set1_ps(rw.w[k]);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 s = _mm_setzero_ps();
        for (int k = 0; k < 6; ++k)
            s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(r[k] + i), w[k]));
        if constexpr (AC4)
            rsimd::PutRoundedAC4(dst, i, s);
        else
            rsimd::PutRounded(dst + i, s);
    }
    if (i < n) {
        const float* rest[6] = {r[0] + i, r[1] + i, r[2] + i, r[3] + i, r[4] + i, r[5] + i};
        if constexpr (AC4) {
            // The remaining values belong to the pixel after the last whole
            // group: value i is channel i mod 3 of pixel i div 3.
            for (; i < n; ++i) {
                float s = 0.0f;
                for (int k = 0; k < 6; ++k)
                    s += r[k][i] * rw.w[k];
                dst[At<true>(i)] = StoreF<D>(s);
            }
        } else {
            Column<D, false>(dst + i, n - i, rw, rest);
        }
    }
}
#endif

// One destination row: n values into a C1 run or AC4 pixels.
template <class D>
void WriteRow(D* d, bool ac4, int n, const ResizeTap6Weights& rw, const float* const* rows)
{
#if PIX_LEVEL >= 1
    if (ac4)
        ColumnSimd<D, true>(d, n, rw, rows);
    else
        ColumnSimd<D, false>(d, n, rw, rows);
#else
    if (ac4)
        Column<D, true>(d, n, rw, rows);
    else
        Column<D, false>(d, n, rw, rows);
#endif
}

// ---- Lanczos rows: taps folded at the image's edges ----

// Generic: tap k reads column clamp(x + k - 2, -roiX, R - 1); taps on one
// column add their weights first.
template <class S>
float LanczosD(const S* src, int x, int q, int c, const float* w, int roiX, int R)
{
    auto col = [&](int k) {
        const int v = x + k - 2;
        return v < -roiX ? -roiX : (v > R - 1 ? R - 1 : v);
    };
    double s = 0.0;
    for (int k = 0; k < 6;) {
        const int at = col(k);
        double ws = w[k];
        for (++k; k < 6 && col(k) == at; ++k)
            ws += w[k];
        s += ws * Tap(src, static_cast<ptrdiff_t>(at) * q + c);
    }
    return static_cast<float>(s);
}

// The column classes of a Lanczos row: left edges (ROI at image columns 0 or
// 1), interior, right edges (tap +3, +2 or +1 past the last column).
enum Zone { kLeft0, kLeft1, kLeft2, kInterior, kRight3, kRight2, kRight1 };
inline Zone ZoneOf(int x, int roiX, int R)
{
    if (roiX == 0 && x == 0)
        return kLeft0;
    if (roiX == 0 && x == 1)
        return kLeft1;
    if (roiX == 1 && x == 0)
        return kLeft2;
    if (x <= R - 4)
        return kInterior;
    return x == R - 3 ? kRight3 : (x == R - 2 ? kRight2 : kRight1);
}
// SIMD sets: one channel value of an edge column, P(i) the element at
// relative column i.
template <class S>
float LanczosEdge(Zone z, const S* src, int x, int q, int c, const float* w, int R)
{
    auto P = [&](int i) { return Tap(src, static_cast<ptrdiff_t>(i) * q + c); };
    (void)x;
    switch (z) {
    case kLeft0: return ((w[0] + w[1]) + w[2]) * P(0) + ((w[3] * P(1) + w[5] * P(3)) + w[4] * P(2));
    case kLeft1: return (w[0] + w[1]) * P(0) + (((w[2] * P(1) + w[3] * P(2)) + w[5] * P(4)) + w[4] * P(3));
    case kLeft2: return (w[0] + w[1]) * P(-1) + (((w[2] * P(0) + w[3] * P(1)) + w[5] * P(3)) + w[4] * P(2));
    case kRight3:
        return (w[5] + w[4]) * P(R - 1) + (((w[0] * P(R - 5) + w[1] * P(R - 4)) + w[2] * P(R - 3)) + w[3] * P(R - 2));
    case kRight2: return ((w[3] + w[5]) + w[4]) * P(R - 1) + ((w[0] * P(R - 4) + w[1] * P(R - 3)) + w[2] * P(R - 2));
    default: return (((w[2] + w[3]) + w[5]) + w[4]) * P(R - 1) + (w[0] * P(R - 3) + w[1] * P(R - 2));
    }
}

// A Lanczos row: n pixels of ch channels; q is the pixel step of the offsets
// (1 for one channel), `step` the element distance of the taps.
template <class S>
void LanczosRow(const S* src, int q, int ch, const int32_t* co, const ResizeTap6Weights* cw, float* out, int n,
                int roiX, int R)
{
    int j = 0;
    while (j < n) {
        const int x = co[j] / q;
        if constexpr (kGeneric) {
            for (int c = 0; c < ch; ++c)
                out[ch * j + c] = LanczosD(src, x, q, c, cw[j].w, roiX, R);
            ++j;
            continue;
        } else {
            const Zone z = ZoneOf(x, roiX, R);
            if (z != kInterior) {
                for (int c = 0; c < ch; ++c)
                    out[ch * j + c] = LanczosEdge(z, src, x, q, c, cw[j].w, R);
                ++j;
                continue;
            }
            // The interior run, in one call of the six-tap row.
            int e = j + 1;
            while (e < n && ZoneOf(co[e] / q, roiX, R) == kInterior)
                ++e;
            if (ch == 1)
                RowC1(src, co + j, cw + j, out + j, e - j);
            else
                RowCn(src, ch, q, co + j, cw + j, out + ch * j, e - j);
            j = e;
        }
    }
}

}  // namespace tap6

// The six-tap kernel of element type S.
template <class S, bool C1>
void ResizeKernelTap6(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const ResizeTap6Weights* rowWeights,
                      const ResizeTap6Weights* colWeights, float* buffer0, float* buffer1, float* buffer2,
                      float* buffer3, float* buffer4, float* buffer5, int pixelStep, int channels)
{
    const ring::KernelLayout l = ring::LayoutOf(C1, pixelStep, channels, true);
    float* const buffers[6] = {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5};
    ring::RunRingKernel<6, S>(
        pSrc, pDst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, buffers,
        [&](const S* row, float* out) {
            if (C1)
                tap6::RowC1(row, colOffsets, colWeights, out, dstWidth);
            else
                tap6::RowCn(row, l.ch, l.step, colOffsets, colWeights, out, dstWidth);
        },
        [&](S* d, int i, const float* const* rows) {
            tap6::WriteRow<S>(d, l.ac4, l.Values(dstWidth), rowWeights[i], rows);
        });
}

// The Lanczos-3 kernel of element type S. Window row m of a destination row
// with tap-0 row k is image row clamp(k - 2 + m) (rows -roiY .. srcRowsBelow
// - 1 from the ROI); the ring keeps every row that the next window still
// needs (a clamped edge row once, however many taps read it) and resamples
// only the others, so the upscale flag needs no path of its own.
template <class S, bool C1>
void ResizeKernelLanczos(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                         const int32_t* rowOffsets, const int32_t* colOffsets, const ResizeTap6Weights* rowWeights,
                         const ResizeTap6Weights* colWeights, float* buffer0, float* buffer1, float* buffer2,
                         float* buffer3, float* buffer4, float* buffer5, int roiX, int roiY, int srcColsRight,
                         int srcRowsBelow, int /*upscaleRows*/, int pixelStep, int channels)
{
    if (dstWidth < 1 || dstHeight < 1 || srcRowsBelow < 1 || srcColsRight < 1)
        return;
    const S* src = static_cast<const S*>(pSrc);
    const ring::KernelLayout l = ring::LayoutOf(C1, pixelStep, channels, true);
    float* const buffers[6] = {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5};
    int held[6];
    bool valid[6] = {};
    const float* rows[6];
    const int lastRow = srcRowsBelow - 1;
    int lastK = 0;
    for (int i = 0; i < dstHeight; ++i) {
        const int k = srcStep != 0 ? rowOffsets[i] / srcStep : 0;
        if (i == 0 || k != lastK) {
            int need[6];
            for (int m = 0; m < 6; ++m) {
                const int r = k - 2 + m;
                need[m] = r < -roiY ? -roiY : (r > lastRow ? lastRow : r);
            }
            bool keep[6];
            for (int b = 0; b < 6; ++b) {
                keep[b] = false;
                for (int m = 0; m < 6 && valid[b]; ++m)
                    keep[b] = keep[b] || held[b] == need[m];
            }
            for (int m = 0; m < 6; ++m) {
                int b = 0;
                while (b < 6 && !(keep[b] && held[b] == need[m]))
                    ++b;
                if (b == 6) {  // not held: resample into a buffer the window no longer needs
                    b = 0;
                    while (keep[b])
                        ++b;
                    const S* row = src + static_cast<ptrdiff_t>(need[m]) * srcStep;
                    tap6::LanczosRow(row, l.step, l.ch, colOffsets, colWeights, buffers[b], dstWidth, roiX,
                                     srcColsRight);
                    held[b] = need[m];
                    valid[b] = keep[b] = true;
                }
                rows[m] = buffers[b];
            }
            lastK = k;
        }
        S* d = static_cast<S*>(pDst) + static_cast<ptrdiff_t>(i) * dstStep;
        tap6::WriteRow<S>(d, l.ac4, l.Values(dstWidth), rowWeights[i], rows);
    }
}

}  // namespace PIX_KNS
