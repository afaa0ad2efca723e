// The general resize driver: checks a request, lowers the interpolation for
// small sources, maps destination columns and rows to source positions, builds
// the offset and weight tables and row buffers, and runs one kernel of the
// variant's set per image (or per plane). Included by the per-level entries
// after pix/pix_kernel.h; the six drivers differ only in the set they run,
// and variant 5 with its 256-bit kernels runs its own 8u linear kernels of
// one and four channels.
#pragma once

#include <cmath>
#include <cstddef>

#include "pix/pix_core.h"
#include "resize/resize_variants.h"
#include "resize_wide.h"

namespace PIX_KNS {
namespace driver {

constexpr double kBias = 1e-7;
constexpr int kOne = 16384;  // Q14 1.0

// The index trunc(v) of a biased source position v, kept within [lo, hi]
// (the image's first and last row or column counted from the ROI). The
// comparisons are made in double, so no conversion ever sees a value out of
// range. `below` tells that v lay before the first index.
struct Index {
    int k;
    bool below;
};
inline Index ToIndex(double v, int lo, int hi)
{
    if (v >= hi + 1.0)
        return {hi, false};
    if (v <= lo - 1.0)
        return {lo, true};
    return {TruncToInt(v), false};
}

// Destination length and the first position and step of one axis.
struct Axis {
    int count;
    double start;
    double step;
};

inline PixStatus PlanAxis(double factor, int roiLen, int dstLen, bool nearest, int sizeMode, double shift, Axis* axis)
{
    if (sizeMode) {
        const double scaled = factor * roiLen;
        const double v = scaled + kBias;
        int n;
        if (v >= dstLen) {
            n = dstLen;
        } else {
            n = TruncToInt(v);
            if (n < 1) {
                if (v < 0.5)
                    return PixStsTooSmall;
                n = 1;
            }
        }
        axis->count = n;
        if (nearest) {
            axis->step = 1.0 / factor;
            axis->start = 0.5 * (1.0 / factor);
        } else {
            axis->step = scaled > 1.0 ? (roiLen - 1) / (scaled - 1.0) : 0.0;
            axis->start = 0.0;
        }
    } else {
        const double v = (nearest ? roiLen : roiLen - 1) / factor + kBias;
        const double n = std::trunc(v) + (nearest ? 0.0 : 1.0);
        axis->count = n >= dstLen ? dstLen : (n < 1.0 ? 1 : TruncToInt(n));
        axis->step = factor;
        axis->start = nearest ? 0.5 * factor : 0.0;
    }
    axis->start += shift;
    return PixStsOk;
}

// Every block the driver takes, freed together when the call ends.
class Blocks {
public:
    ~Blocks()
    {
        for (int i = 0; i < count_; ++i)
            PixFree(blocks_[i]);
    }
    template <class T>
    T* keep(T* block)
    {
        if (block)
            blocks_[count_++] = block;
        return block;
    }

private:
    void* blocks_[16] = {};
    int count_ = 0;
};

// Source index of every destination position along one axis, relative to the
// ROI; lo and hi are the image's first and last index counted from the ROI.
// Nearest: the index, held inside the image. Linear: the left (upper) tap with
// the Q14 weight of the tap after it, or the float fraction for 32f; at the
// image's last index the tap moves back one and the weight is all on the
// second tap.
inline void NearestIndices(const Axis& axis, int lo, int hi, int32_t* out, int scale)
{
    double p = axis.start;
    for (int j = 0; j < axis.count; ++j) {
        out[j] = ToIndex(p + kBias, lo, hi).k * scale;
        p += axis.step;
    }
}

template <class Weight>
inline void LinearIndices(const Axis& axis, int lo, int hi, int32_t* out, int scale, Weight weight)
{
    double p = axis.start;
    for (int j = 0; j < axis.count; ++j) {
        const Index ix = ToIndex(p + kBias, lo, hi);
        int k = ix.k;
        if (ix.below) {
            weight(j, 0.0, false);
        } else if (k >= hi) {
            k = hi - 1;
            weight(j, 1.0, true);
        } else {
            weight(j, p - k, false);
        }
        out[j] = k * scale;
        p += axis.step;
    }
}

// Cubic: the second of the four taps k - 1 .. k + 2, moved so that all four
// lie inside the image (k + 1 at the first index, k - 1 at the second-last,
// k - 2 with the fraction exactly 2 at the last), and the fraction from it,
// kept within [-1, 2] for positions shifted off the image.
inline void CubicIndices(const Axis& axis, int lo, int hi, int32_t* out, int scale, float* fractions)
{
    double p = axis.start;
    for (int j = 0; j < axis.count; ++j) {
        int k = ToIndex(p + kBias, lo, hi).k;
        double t;
        if (k == hi) {
            k -= 2;
            t = 2.0;
        } else {
            if (k == lo)
                ++k;
            else if (k == hi - 1)
                --k;
            t = p - k;
            t = t < -1.0 ? -1.0 : (t > 2.0 ? 2.0 : t);
        }
        out[j] = k * scale;
        fractions[j] = static_cast<float>(t);
        p += axis.step;
    }
}

// Lanczos-3: tap 0 at the index, kept within the ROI's first and the image's
// last index (the kernels fold the taps beyond the image's edges), and the
// fraction after it.
inline void LanczosIndices(const Axis& axis, int lo, int hi, int32_t* out, int scale, float* fractions)
{
    double p = axis.start;
    for (int j = 0; j < axis.count; ++j) {
        int k = ToIndex(p + kBias, lo, hi).k;
        k = k < 0 ? 0 : k;
        out[j] = k * scale;
        fractions[j] = static_cast<float>(p - k);
        p += axis.step;
    }
}

inline int Q14(double fraction)
{
    const double v = fraction * kOne + kBias;
    return v <= 0.0 ? 0 : (v >= kOne ? kOne : TruncToInt(v));
}

// An element count for the allocator, or 0 (no block, so -9) when it does
// not fit an int.
inline int Count(int64_t n)
{
    return n <= INT_MAX ? static_cast<int>(n) : 0;
}

inline int ElementShift(ResizeElementType type)
{
    return type == ResizeType32f ? 2 : (type == ResizeType8u ? 0 : 1);
}

inline int BaseOf(ResizeKind kind, bool single, int channels)
{
    switch (kind) {
    case ResizeKindNearest:
        return single ? ResizeSlotNearestC1 : (channels == 4 ? ResizeSlotNearestC4 : ResizeSlotNearestC3);
    case ResizeKindLinear: return single ? ResizeSlotLinearC1 : ResizeSlotLinearC3C4;
    case ResizeKindCubic: return single ? ResizeSlotCubicC1 : ResizeSlotCubicC3C4;
    default: return single ? ResizeSlotLanczosC1 : ResizeSlotLanczosC3C4;
    }
}

// The checks every resize driver makes first, in their order: pointers (with
// `planes` plane pointers each in planar mode), sizes, the ROI's origin,
// the destination size, the factors.
inline PixStatus CheckRequest(const void* pSrc, const void* pDst, int planes, PixSize srcSize, PixRect roi,
                              PixSize dstSize, double xFactor, double yFactor)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    for (int p = 0; p < planes; ++p)
        if (!static_cast<const void* const*>(pSrc)[p] || !static_cast<void* const*>(pDst)[p])
            return PixStsNullPtr;
    if (srcSize.width < 1 || srcSize.height < 1 || roi.x < 0 || roi.y < 0 || roi.width < 1 || roi.height < 1)
        return PixStsBadSize;
    if (roi.x >= srcSize.width || roi.y >= srcSize.height)
        return PixStsRoiOutside;
    if (dstSize.width < 1 || dstSize.height < 1)
        return PixStsBadSize;
    // A factor that is not a finite positive number gives no usable position.
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || std::isinf(xFactor) || std::isinf(yFactor))
        return PixStsBadFactor;
    return PixStsOk;
}

inline PixStatus Run(const ResizeKernelEntry* set, const void* pSrc, PixSize srcSize, int srcStep, PixRect roi,
                     void* pDst, int dstStep, PixSize dstSize, double xFactor, double yFactor, double xShift,
                     double yShift, int pixelStep, int channels, ResizeElementType type, int planar, ResizeKind kind,
                     int sizeMode)
{
    const int planes = planar ? (channels == 4 ? 4 : 3) : 1;
    if (PixStatus st = CheckRequest(pSrc, pDst, planar ? planes : 0, srcSize, roi, dstSize, xFactor, yFactor);
        st != PixStsOk)
        return st;
    if (kind != ResizeKindNearest && kind != ResizeKindLinear && kind != ResizeKindCubic && kind != ResizeKindLanczos)
        return PixStsBadInterpolation;
    if (type < ResizeType8u || type > ResizeType16s)
        return PixStsBadInterpolation;

    // Small sources, judged by the whole image.
    const bool below8 = srcSize.width < 8 || srcSize.height < 8;
    const bool below4 = srcSize.width < 4 || srcSize.height < 4;
    const bool below2 = srcSize.width < 2 || srcSize.height < 2;
    if (below8 && kind == ResizeKindLanczos)
        kind = ResizeKindCubic;
    if (below4 && kind == ResizeKindCubic)
        kind = ResizeKindLinear;
    if (below2)
        kind = ResizeKindNearest;

    const bool single = planar || channels == 1;
    // 16s has no cubic or Lanczos kernel; a family without kernels in this
    // build is refused the same way.
    if (type == ResizeType16s && (kind == ResizeKindCubic || kind == ResizeKindLanczos))
        return PixStsBadInterpolation;
    ResizeKernelEntry kernel = set[BaseOf(kind, single, channels) + type];
    const bool present = kind == ResizeKindNearest  ? kernel.nearest != nullptr
                         : kind == ResizeKindLinear ? kernel.linear != nullptr
                         : kind == ResizeKindCubic  ? kernel.cubic != nullptr
                                                    : kernel.lanczos != nullptr;
    if (!present)
        return PixStsBadInterpolation;

    const int roiW = roi.width < srcSize.width - roi.x ? roi.width : srcSize.width - roi.x;
    const int roiH = roi.height < srcSize.height - roi.y ? roi.height : srcSize.height - roi.y;
    const bool nearest = kind == ResizeKindNearest;
    Axis xs, ys;
    if (PixStatus st = PlanAxis(xFactor, roiW, dstSize.width, nearest, sizeMode, xShift, &xs); st != PixStsOk)
        return st;
    if (PixStatus st = PlanAxis(yFactor, roiH, dstSize.height, nearest, sizeMode, yShift, &ys); st != PixStsOk)
        return st;
    const int dstW = xs.count, dstH = ys.count;
#if PIX_LEVEL == 5
    // 8u linear takes the 256-bit kernels where they run: four-channel
    // pixels, and one-channel rows whose blocks of eight columns mostly lie
    // in one 16-byte window (first and last pair under 14.25 bytes apart: a
    // column step below 2.036).
    if (kind == ResizeKindLinear && type == ResizeType8u && PixWideKernels.load(std::memory_order_relaxed) != 0) {
        if (!single && channels == 4 && pixelStep == 4 && dstW >= 8)
            kernel.linear = pixwide::ResizeLinear8uC4;
        else if (single && xs.step * 7 < 14.25)
            kernel.linear = pixwide::ResizeLinear8uC1;
    }
#endif

    const int shift = ElementShift(type);
    const int esize = 1 << shift;
    const int srcStepE = srcStep >> shift;
    const int dstStepE = dstStep >> shift;
    const int colScale = single ? 1 : pixelStep;
    // The image's first and last column and row, counted from the ROI.
    const int loX = -roi.x, hiX = srcSize.width - roi.x - 1;
    const int loY = -roi.y, hiY = srcSize.height - roi.y - 1;

    Blocks blocks;
    int32_t* rowOff = blocks.keep(PixMalloc32s(dstH));
    if (!rowOff)
        return PixStsNoMemory;
    int32_t* colOff = blocks.keep(PixMalloc32s(dstW));
    if (!colOff)
        return PixStsNoMemory;

    void* rowW = nullptr;
    void* colW = nullptr;
    void* buf[6] = {};
    const int bufLen = Count((int64_t{dstW} + 4) * (single ? 1 : channels));
    auto floatBuffers = [&](int n) {
        for (int b = 0; b < n; ++b)
            if (!(buf[b] = blocks.keep(PixMalloc32s(bufLen))))
                return false;
        return true;
    };
    if (kind == ResizeKindCubic || kind == ResizeKindLanczos) {
        const bool cubic = kind == ResizeKindCubic;
        float* rf = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(dstH)));
        if (!rf)
            return PixStsNoMemory;
        float* cf = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(dstW)));
        if (!cf)
            return PixStsNoMemory;
        (cubic ? CubicIndices : LanczosIndices)(ys, loY, hiY, rowOff, srcStepE, rf);
        (cubic ? CubicIndices : LanczosIndices)(xs, loX, hiX, colOff, colScale, cf);
        if (cubic) {
            rowW = rf;
            colW = cf;
        } else {
            auto* cw = reinterpret_cast<ResizeTap6Weights*>(blocks.keep(PixMalloc32s(Count(6 * int64_t{dstW}))));
            if (!cw)
                return PixStsNoMemory;
            auto* rw = reinterpret_cast<ResizeTap6Weights*>(blocks.keep(PixMalloc32s(Count(6 * int64_t{dstH}))));
            if (!rw)
                return PixStsNoMemory;
#if PIX_LEVEL == 0
            ResizeLanczosWeights_v0(cf, dstW, cw);
            ResizeLanczosWeights_v0(rf, dstH, rw);
#else
            ResizeLanczosWeights_v5(cf, dstW, cw, ResizeLanczos3Table);
            ResizeLanczosWeights_v5(rf, dstH, rw, ResizeLanczos3Table);
#endif
            rowW = rw;
            colW = cw;
        }
        if (!floatBuffers(cubic ? 4 : 6))
            return PixStsNoMemory;
    } else if (nearest) {
        NearestIndices(ys, loY, hiY, rowOff, srcStepE);
        NearestIndices(xs, loX, hiX, colOff, colScale);
    } else if (type == ResizeType32f) {
        float* rw = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(dstH)));
        if (!rw)
            return PixStsNoMemory;
        float* cw = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(dstW)));
        if (!cw)
            return PixStsNoMemory;
        LinearIndices(ys, loY, hiY, rowOff, srcStepE,
                      [rw](int j, double f, bool last) { rw[j] = last ? 1.0f : static_cast<float>(f); });
        LinearIndices(xs, loX, hiX, colOff, colScale,
                      [cw](int j, double f, bool last) { cw[j] = last ? 1.0f : static_cast<float>(f); });
        rowW = rw;
        colW = cw;
    } else {
        uint16_t* rw = blocks.keep(PixMalloc16u(dstH));
        if (!rw)
            return PixStsNoMemory;
        auto* cw = reinterpret_cast<ResizeLinearWeightPair*>(blocks.keep(PixMalloc16u(Count(2 * int64_t{dstW}))));
        if (!cw)
            return PixStsNoMemory;
        LinearIndices(ys, loY, hiY, rowOff, srcStepE,
                      [rw](int j, double f, bool last) { rw[j] = static_cast<uint16_t>(last ? kOne : Q14(f)); });
        LinearIndices(xs, loX, hiX, colOff, colScale, [cw](int j, double f, bool last) {
            const int w1 = last ? kOne : Q14(f);
            cw[j] = {static_cast<int16_t>(kOne - w1), static_cast<int16_t>(w1)};
        });
        rowW = rw;
        colW = cw;
    }
    if (kind == ResizeKindLinear) {
        for (int b = 0; b < 2; ++b) {
            buf[b] = type == ResizeType32f ? static_cast<void*>(blocks.keep(PixMalloc32s(bufLen)))
                                           : static_cast<void*>(blocks.keep(PixMalloc16u(bufLen)));
            if (!buf[b])
                return PixStsNoMemory;
        }
    }
    // Lanczos rows: consecutive destination rows at most one source row apart.
    const int upscale = sizeMode ? yFactor >= 1.0 : yFactor < 1.0;
    float* const* fb = reinterpret_cast<float* const*>(buf);

    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(roi.y) * srcStep;
    auto call = [&](const void* src, void* dst, int ps, int ch) {
        switch (kind) {
        case ResizeKindNearest: kernel.nearest(src, dst, dstStepE, dstW, dstH, rowOff, colOff, ps); break;
        case ResizeKindLinear:
            kernel.linear(src, dst, srcStepE, dstStepE, dstW, dstH, rowOff, colOff, rowW, colW, buf[0], buf[1], ps, ch);
            break;
        case ResizeKindCubic:
            kernel.cubic(src, dst, srcStepE, dstStepE, dstW, dstH, rowOff, colOff, static_cast<const float*>(rowW),
                         static_cast<const float*>(colW), fb[0], fb[1], fb[2], fb[3], ps, ch);
            break;
        default:
            kernel.lanczos(src, dst, srcStepE, dstStepE, dstW, dstH, rowOff, colOff,
                           static_cast<const ResizeTap6Weights*>(rowW), static_cast<const ResizeTap6Weights*>(colW),
                           fb[0], fb[1], fb[2], fb[3], fb[4], fb[5], roi.x, roi.y, srcSize.width - roi.x,
                           srcSize.height - roi.y, upscale, ps, ch);
            break;
        }
    };
    if (planar) {
        const ptrdiff_t origin = rowBytes + static_cast<ptrdiff_t>(roi.x) * esize;
        for (int p = 0; p < planes; ++p)
            call(static_cast<const uint8_t* const*>(pSrc)[p] + origin, static_cast<void* const*>(pDst)[p], 0, 0);
    } else {
        const ptrdiff_t origin = rowBytes + static_cast<ptrdiff_t>(roi.x) * pixelStep * esize;
        call(static_cast<const uint8_t*>(pSrc) + origin, pDst, pixelStep, channels);
    }
    return PixStsOk;
}

}  // namespace driver
}  // namespace PIX_KNS
