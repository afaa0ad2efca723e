// Four-tap resize with caller-made weights (ResizeTap4Weights: taps -1, 0,
// +1, +2). No driver selects it; the kernels apply the offsets and weights as
// given, so every tap row and column must lie inside the source.
//
// Generic set: sums in double, rounded once; row sums from the last tap,
// ((w3 t2 + w2 t1) + w1 t0) + w0 t-1; column sums ((w0 r0 + w1 r1) + w2 r2) +
// w3 r3 (16s: w0 r0 + ((w1 r1 + w2 r2) + w3 r3)), stored with + 0.5000001.
// SIMD sets: float; one-channel rows in groups of four as
// (w0 t-1 + w1 t0) + (w2 t1 + w3 t2) and the last n mod 4 as
// (w0 t-1 + w2 t1) + (w1 t0 + w3 t2); three- and four-channel rows as
// (w0 t-1 + w3 t2) + (w1 t0 + w2 t1); columns (w0 r0 + w1 r1) + (w2 r2 + w3 r3),
// stored to nearest with ties to even.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "resize_ring.h"

namespace PIX_KNS {
namespace tap4 {

using namespace ring;

template <class S>
void RowC1(const S* src, int n, const int32_t* co, const ResizeTap4Weights* cw, float* out)
{
    for (int j = 0; j < n; ++j) {
        const S* p = src + co[j];
        const float* w = cw[j].w;
        const float a = Tap(p, -1), b = Tap(p, 0), c = Tap(p, 1), d = Tap(p, 2);
        if constexpr (kGeneric)
            out[j] = static_cast<float>(((double{w[3]} * d + double{w[2]} * c) + double{w[1]} * b) + double{w[0]} * a);
        else if (j < n - n % 4)
            out[j] = (w[0] * a + w[1] * b) + (w[2] * c + w[3] * d);
        else
            out[j] = (w[0] * a + w[2] * c) + (w[1] * b + w[3] * d);
    }
}

template <class S>
void RowCn(const S* src, int n, int ch, int step, const int32_t* co, const ResizeTap4Weights* cw, float* out)
{
    for (int j = 0; j < n; ++j) {
        const float* w = cw[j].w;
        for (int c = 0; c < ch; ++c) {
            const S* p = src + co[j] + c;
            const float a = Tap(p, -step), b = Tap(p, 0), e = Tap(p, step), d = Tap(p, 2 * step);
            if constexpr (kGeneric)
                out[ch * j + c] =
                    static_cast<float>(((double{w[3]} * d + double{w[2]} * e) + double{w[1]} * b) + double{w[0]} * a);
            else
                out[ch * j + c] = (w[0] * a + w[3] * d) + (w[1] * b + w[2] * e);
        }
    }
}

template <class D, bool AC4>
void Column(D* dst, int n, const ResizeTap4Weights& rw, const float* const* r)
{
    const float* w = rw.w;
    for (int i = 0; i < n; ++i) {
        if constexpr (kGeneric) {
            const double a = double{w[0]} * r[0][i], b = double{w[1]} * r[1][i], c = double{w[2]} * r[2][i],
                         d = double{w[3]} * r[3][i];
            dst[At<AC4>(i)] = StoreD<D>(std::is_same_v<D, int16_t> ? a + ((b + c) + d) : ((a + b) + c) + d);
        } else {
            dst[At<AC4>(i)] = StoreEven<D>((w[0] * r[0][i] + w[1] * r[1][i]) + (w[2] * r[2][i] + w[3] * r[3][i]));
        }
    }
}

}  // namespace tap4

// The four-tap kernel of element type S (16u and 16s apart: the rows read
// the sign).
template <class S, bool C1>
void ResizeKernelTap4(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const ResizeTap4Weights* rowWeights,
                      const ResizeTap4Weights* colWeights, float* buffer0, float* buffer1, float* buffer2,
                      float* buffer3, int pixelStep, int channels)
{
    const ring::KernelLayout l = ring::LayoutOf(C1, pixelStep, channels, true);
    float* const buffers[4] = {buffer0, buffer1, buffer2, buffer3};
    ring::RunRingKernel<4, S>(
        pSrc, pDst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, buffers,
        [&](const S* row, float* out) {
            if (C1)
                tap4::RowC1(row, dstWidth, colOffsets, colWeights, out);
            else
                tap4::RowCn(row, dstWidth, l.ch, l.step, colOffsets, colWeights, out);
        },
        [&](S* d, int i, const float* const* rows) {
            if (l.ac4)
                tap4::Column<S, true>(d, l.Values(dstWidth), rowWeights[i], rows);
            else
                tap4::Column<S, false>(d, l.Values(dstWidth), rowWeights[i], rows);
        });
}

}  // namespace PIX_KNS
