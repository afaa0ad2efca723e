// Area-average downscaling of one level: the column sums, the nine area
// kernels (8u, 16u, 32f in C1, C3 and C4) and the area driver.
//
// Every destination pixel is the mean of the sx by sy source pixels under
// it; a source row or column cut by a destination pixel's border counts with
// the part inside, and no row past the ROI is read. Per destination row the
// kernel adds its source rows into an accumulator row (one value per source
// channel), then sums groups of accumulator columns and stores them scaled
// by xFactor * yFactor.
//
// The bits of float results depend on the level:
//   level 0     weighted and whole rows added in double, rounded to float at
//               each store; a pixel's column sum is kept in double and
//               rounded once
//   levels 1+   rows added in float, each weighted term rounded to float
//               first; column runs in float: level 1 in four interleaved
//               lanes (one channel) or one at a time, levels 2 to 5 in two
//               four-lane accumulators over blocks of eight (one channel)
//               or as an even and an odd sum per channel (three and four
//               channels)
// When both reciprocals are whole numbers (case 0) 8u and 16u work in
// integers, exactly, on every level.
//
// A shared row or column whose remaining weight is at most 1e-7 is stepped
// past (the previous destination pixel took it whole). 8u and 16u results
// saturate. Accumulator columns at or beyond the columns read count as zero.
#include "pix/pix_kernel.h"

#include <algorithm>
#include <cmath>

#include "core/core_variants.h"
#include "resize/resize_variants.h"
#include "resize_driver.h"
#include "resize_floor.h"

namespace PIX_KNS {
namespace area {

constexpr double kBias = 1e-7;
// 0: double sums (generic); 1: float, four-lane runs; 2: float, eight-pixel
// blocks and even/odd pairs.
constexpr int kOrder = PIX_LEVEL == 0 ? 0 : (PIX_LEVEL == 1 ? 1 : 2);

inline int Floor(double v)
{
#if PIX_LEVEL >= 4
    const double r = _mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(v), _MM_FROUND_TO_NEG_INF));
    return TruncToInt(r);
#elif PIX_LEVEL >= 1
    return resize_floor::FloorBySum(v);
#else
    return TruncToInt(std::floor(v));
#endif
}

template <class T>
const T* Row(const T* base, int step, ptrdiff_t row)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + row * step);
}

// Case 0 column sums of `rows` rows into the row the caller cleared, rows
// top to bottom (each column's sum starts at zero). 32f adds in float,
// except, above level 0, the last count mod 16 columns of a one-channel row,
// summed in double and rounded once.
template <class T, class A>
void ColumnSum(const T* src, int srcStep, int count, int rows, A* acc, int ps, int nch)
{
    if (count <= 0)
        return;
    const int tailFrom = (kOrder != 0 && std::is_same_v<T, float> && ps == 1) ? count - count % 16 : count;
    for (int r = 0; r < rows; ++r) {
        const T* row = Row(src, srcStep, r);
        if (ps == nch) {
            const size_t len = static_cast<size_t>(tailFrom) * ps;
            for (size_t e = 0; e < len; ++e)
                acc[e] = static_cast<A>(acc[e] + static_cast<A>(row[e]));
        } else {
            for (int c = 0; c < tailFrom; ++c)
                for (int ch = 0; ch < nch; ++ch) {
                    const size_t e = static_cast<size_t>(c) * ps + ch;
                    acc[e] = static_cast<A>(acc[e] + static_cast<A>(row[e]));
                }
        }
    }
    for (int c = tailFrom; c < count; ++c) {
        double s = 0.0;
        for (int r = 0; r < rows; ++r)
            s += Row(src, srcStep, r)[c];
        acc[c] = static_cast<A>(s);
    }
}

template <bool Whole, class T>
void AddRowAs(const T* row, float* acc, int n, int ps, int nch, double w)
{
    auto add = [&](size_t e) {
        const double v = static_cast<double>(row[e]);
        if (kOrder == 0)
            acc[e] = static_cast<float>(static_cast<double>(acc[e]) + (Whole ? v : w * v));
        else
            acc[e] = acc[e] + (Whole ? static_cast<float>(v) : static_cast<float>(v * w));
    };
    if (ps == nch) {
        const size_t len = static_cast<size_t>(n) * ps;
        for (size_t e = 0; e < len; ++e)
            add(e);
        return;
    }
    for (int c = 0; c < n; ++c)
        for (int ch = 0; ch < nch; ++ch)
            add(static_cast<size_t>(c) * ps + ch);
}

// Adds a source row to the accumulator: whole, or with weight w.
template <class T>
void AddRow(const T* row, float* acc, int n, int ps, int nch, double w, bool whole)
{
    if (whole)
        AddRowAs<true>(row, acc, n, ps, nch, w);
    else
        AddRowAs<false>(row, acc, n, ps, nch, w);
}

// One channel of the accumulator: pixel i, zero at or beyond n.
struct Line {
    const float* acc;
    int n;
    int ps;
    int ch;
    float at(int i) const { return i < n ? acc[static_cast<size_t>(i) * ps + ch] : 0.0f; }
};

// How a float run is summed: one at a time; four interleaved lanes from the
// first index that is a multiple of 4; two four-lane sums over blocks of
// eight from there; an even and an odd sum.
enum class Order { Sequential, Lanes4, Blocks8, Pairs };

// The order of a run: whole-column groups of case 1 (`partial` false and
// `float32Case0` false), of case 0 on 32f, or partial-column groups.
constexpr Order OrderOf(bool oneChannel, bool partial, bool float32Case0)
{
    if (kOrder == 0)
        return Order::Sequential;
    const bool vector = oneChannel && (partial || float32Case0);
    if (kOrder == 1)
        return vector ? Order::Lanes4 : Order::Sequential;
    return vector ? Order::Blocks8 : (oneChannel ? Order::Sequential : Order::Pairs);
}

// Float run of `len` pixels from s, added to a in the given order.
float Run(const Line& l, int s, int len, float a, Order order)
{
    if (len <= 0)
        return a;
    if (order == Order::Lanes4) {
        const int h = (4 - s % 4) % 4;
        if (len < h + 4) {
            for (int i = 0; i < len; ++i)
                a += l.at(s + i);
            return a;
        }
        float lane[4] = {a, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < h; ++i)
            lane[0] += l.at(s + i);
        const int e = s + len - (len - h) % 4;
        for (int i = s + h; i < e; i += 4)
            for (int k = 0; k < 4; ++k)
                lane[k] += l.at(i + k);
        a = (lane[0] + lane[2]) + (lane[1] + lane[3]);
        for (int i = e; i < s + len; ++i)
            a += l.at(i);
        return a;
    }
    if (order == Order::Blocks8) {
        const int q = (4 - s % 4) % 4;
        if (len < q + 8) {
            for (int i = 0; i < len; ++i)
                a += l.at(s + i);
            return a;
        }
        for (int i = 0; i < q; ++i)
            a += l.at(s + i);
        float A[4] = {a, 0.0f, 0.0f, 0.0f}, B[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const int blocks = (len - q) / 8;
        int i = s + q;
        for (int b = 0; b < blocks; ++b, i += 8)
            for (int k = 0; k < 4; ++k) {
                A[k] += l.at(i + k);
                B[k] += l.at(i + 4 + k);
            }
        a = ((A[0] + B[0]) + (A[1] + B[1])) + ((A[2] + B[2]) + (A[3] + B[3]));
        for (; i < s + len; ++i)
            a += l.at(i);
        return a;
    }
    if (order == Order::Pairs) {
        float even = a, odd = 0.0f;
        const int pairs = len / 2;
        for (int p = 0; p < pairs; ++p) {
            even += l.at(s + 2 * p);
            odd += l.at(s + 2 * p + 1);
        }
        a = even + odd;
        if (len % 2)
            a += l.at(s + len - 1);
        return a;
    }
    for (int i = 0; i < len; ++i)
        a += l.at(s + i);
    return a;
}

template <class T>
void Store(T* dst, double s, double scale)
{
    if constexpr (std::is_same_v<T, float>) {
        *dst = static_cast<float>(s * scale);
    } else {
        constexpr double top = std::is_same_v<T, uint8_t> ? 255.0 : 65535.0;
        const double t = s * scale + 0.5;
        *dst = t >= top ? static_cast<T>(top) : static_cast<T>(t > 0.0 ? static_cast<int64_t>(t) : 0);
    }
}

// Elements of the accumulator row of n pixels of ps elements, or 0 (no
// block, so -9) when there are no columns or it does not fit an int.
inline int AccumulatorCount(int n, int ps)
{
    const int64_t len = int64_t{n} * ps;
    return n > 0 && len * 4 <= INT_MAX ? static_cast<int>(len) : 0;
}

// The accumulator row of n pixels of ps elements (one block serves every
// plane of a planar call), or null.
inline void* Accumulator(int n, int ps)
{
    const int count = AccumulatorCount(n, ps);
    return count ? PixMalloc32s(count) : nullptr;
}

// The kernel proper, on the caller's accumulator row. Source rows at or
// beyond rowLimit (the ROI's height) are not read.
template <class T>
void Rows(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx,
          double sy, double scale, int ps, int nch, int areaCase, void* block)
{
    const int Rx = Floor(sx), Ry = Floor(sy);
    const double ex = sx - Rx, ey = sy - Ry;
    const bool integer = areaCase == 0 && !std::is_same_v<T, float>;
    const int count = AccumulatorCount(n, ps);
    const bool one = nch == 1;
    auto* accF = static_cast<float*>(block);
    auto* accI = static_cast<uint32_t*>(block);

    int p = 0;    // row cursor of cases 1 and 3
    double h = ey; // share of the cursor row left to the current destination row
    for (int i = 0; i < dstH; ++i) {
        PIX_VFN(PixZero8u)(static_cast<uint8_t*>(block), count * 4);
        // Rows.
        if (areaCase == 0) {
            const T* first = Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry);
            if (integer)
                ColumnSum(first, srcStep, n, Ry, accI, ps, nch);
            else
                ColumnSum(first, srcStep, n, Ry, accF, ps, nch);
        } else if (areaCase == 2) {
            for (int r = 0; r < Ry; ++r)
                AddRow(Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry + r), accF, n, ps, nch, 1.0, true);
        } else {
            // The running schedule: a row past the ROI (a partial row after
            // a height within 1e-7 of whole rows) is not read.
            auto add = [&](int row, double w, bool whole) {
                if (row < rowLimit)
                    AddRow(Row(src, srcStep, row), accF, n, ps, nch, w, whole);
            };
            if (i == 0) {
                for (int r = 0; r < Ry; ++r, ++p)
                    add(p, 1.0, true);
                add(p, ey, false);
            } else {
                const double l = 1.0 - h;
                const int k = Floor(sy - l + kBias);
                h = (sy - l) - k;
                if (l > kBias)
                    add(p, l, false);
                ++p; // a shared row already taken whole is stepped past
                for (int r = 0; r < k; ++r, ++p)
                    add(p, 1.0, true);
                if (h > kBias)
                    add(p, h, false);
            }
        }

        // Columns, then the store.
        T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(i) * dstStep);
        for (int ch = 0; ch < nch; ++ch) {
            const Line line{accF, n, ps, ch};
            if (integer) {
                for (int j = 0; j < dstW; ++j) {
                    uint64_t s = 0;
                    const int64_t from = int64_t{j} * Rx;
                    const int64_t to = std::min<int64_t>(from + Rx, n);
                    for (int64_t c = from; c < to; ++c)
                        s += accI[c * ps + ch];
                    Store(out + static_cast<size_t>(j) * ps + ch, static_cast<double>(s), scale);
                }
            } else if (!(areaCase & 2)) {
                for (int j = 0; j < dstW; ++j) {
                    const int from = static_cast<int>(std::min<int64_t>(int64_t{j} * Rx, n));
                    double s;
                    if (kOrder == 0) {
                        s = 0.0;
                        for (int c = from; c < from + Rx; ++c)
                            s += line.at(c);
                        s = static_cast<float>(s);
                    } else {
                        s = Run(line, from, Rx, 0.0f, OrderOf(one, false, areaCase == 0));
                    }
                    Store(out + static_cast<size_t>(j) * ps + ch, s, scale);
                }
            } else {
                int x = Rx;
                double b = ex;
                for (int j = 0; j < dstW; ++j) {
                    int runFrom, runLen;
                    double startW = 0.0, endW = 0.0;
                    int startAt = -1, endAt = -1;
                    if (j == 0) {
                        runFrom = 0;
                        runLen = Rx;
                        endAt = Rx;
                        endW = ex;
                    } else {
                        const double u = 1.0 - b;
                        const int jj = Floor(sx - u + kBias);
                        b = (sx - u) - jj;
                        if (u > kBias) {
                            startAt = x;
                            startW = u;
                        }
                        runFrom = x + 1;
                        runLen = jj;
                        x += jj + 1;
                        if (b > kBias && x < n) {
                            endAt = x;
                            endW = b;
                        }
                    }
                    double s;
                    if (kOrder == 0) {
                        s = startAt >= 0 ? startW * line.at(startAt) : 0.0;
                        for (int c = runFrom; c < runFrom + runLen; ++c)
                            s += line.at(c);
                        if (endAt >= 0)
                            s += endW * line.at(endAt);
                        s = static_cast<float>(s);
                    } else {
                        float a = startAt >= 0 ? static_cast<float>(line.at(startAt) * startW) : 0.0f;
                        a = Run(line, runFrom, runLen, a, OrderOf(one, true, false));
                        if (endAt >= 0)
                            a += static_cast<float>(line.at(endAt) * endW);
                        s = a;
                    }
                    Store(out + static_cast<size_t>(j) * ps + ch, s, scale);
                }
            }
        }
    }
}

// The kernel with an accumulator row of its own: 0 for an area case outside
// 0 to 3 (nothing done), -9 with nothing written when there is no row.
template <class T>
PixStatus Kernel(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx,
                 double sy, double scale, int ps, int nch, int areaCase)
{
    if (areaCase < 0 || areaCase > 3)
        return PixStsOk;
    void* block = Accumulator(n, ps);
    if (!block)
        return PixStsNoMemory;
    Rows(src, dst, srcStep, dstStep, n, dstW, dstH, rowLimit, sx, sy, scale, ps, nch, areaCase, block);
    PixFree(block);
    return PixStsOk;
}

} // namespace area

// The nine kernels of this level; rowLimit is the number of source rows
// from the origin that may be read.
#define RESIZE_AREA_KERNEL(name, T, nch)                                                                          \
    PixStatus name(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit,       \
                   double sx, double sy, double scale, int areaCase)                                              \
    {                                                                                                             \
        return area::Kernel(src, dst, srcStep, dstStep, n, dstW, dstH, rowLimit, sx, sy, scale, nch, nch,         \
                            areaCase);                                                                            \
    }
#define RESIZE_AREA_KERNEL_C3(name, T)                                                                            \
    PixStatus name(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit,       \
                   double sx, double sy, double scale, int pixelStep, int areaCase)                               \
    {                                                                                                             \
        return area::Kernel(src, dst, srcStep, dstStep, n, dstW, dstH, rowLimit, sx, sy, scale,                   \
                            pixelStep == 4 ? 4 : 3, 3, areaCase);                                                 \
    }
RESIZE_AREA_KERNEL(ResizeAreaKernel8uC1, uint8_t, 1)
RESIZE_AREA_KERNEL(ResizeAreaKernel8uC4, uint8_t, 4)
RESIZE_AREA_KERNEL_C3(ResizeAreaKernel8uC3, uint8_t)
RESIZE_AREA_KERNEL(ResizeAreaKernel16uC1, uint16_t, 1)
RESIZE_AREA_KERNEL(ResizeAreaKernel16uC4, uint16_t, 4)
RESIZE_AREA_KERNEL_C3(ResizeAreaKernel16uC3, uint16_t)
RESIZE_AREA_KERNEL(ResizeAreaKernel32fC1, float, 1)
RESIZE_AREA_KERNEL(ResizeAreaKernel32fC4, float, 4)
RESIZE_AREA_KERNEL_C3(ResizeAreaKernel32fC3, float)
#undef RESIZE_AREA_KERNEL
#undef RESIZE_AREA_KERNEL_C3

namespace area {

// Destination length of one axis, as the general driver's scale-factor
// mode gives it; `widened` tells that a result below one pixel was raised
// to one.
PixStatus Length(double factor, int roiLen, int dstLen, int* out, bool* widened)
{
    driver::Axis axis;
    if (PixStatus st = driver::PlanAxis(factor, roiLen, dstLen, false, 1, 0.0, &axis); st != PixStsOk)
        return st;
    *out = axis.count;
    *widened = factor * roiLen + kBias < 1.0;
    return PixStsOk;
}

// The pixel step and channel count of a layout (channels 1, 4, else 3 with
// pixel step 3 or 4).
inline void LayoutOf(int channels, int pixelStep, int* ps, int* nch)
{
    *nch = channels == 1 ? 1 : (channels == 4 ? 4 : 3);
    *ps = channels == 1 ? 1 : (channels == 4 ? 4 : (pixelStep == 4 ? 4 : 3));
}

} // namespace area
} // namespace PIX_KNS

PixStatus PIX_VFN(ResizeAreaDriver)(const void* pSrc, PixSize srcSize, int srcStep, PixRect roi, void* pDst,
                                    int dstStep, PixSize dstSize, double xFactor, double yFactor, int pixelStep,
                                    int channels, ResizeElementType type, int planar)
{
    using namespace PIX_KNS::area;
    const int planes = planar ? (channels == 4 ? 4 : 3) : 1;
    if (PixStatus st = PIX_KNS::driver::CheckRequest(pSrc, pDst, planar ? planes : 0, srcSize, roi, dstSize,
                                                     xFactor, yFactor);
        st != PixStsOk)
        return st;
    if (type != ResizeType8u && type != ResizeType16u && type != ResizeType32f)
        return PixStsBadInterpolation; // 16s has no area kernel

    const int roiW = std::min(roi.width, srcSize.width - roi.x);
    const int roiH = std::min(roi.height, srcSize.height - roi.y);
    int dstW, dstH;
    bool wideX, wideY;
    if (PixStatus st = Length(xFactor, roiW, dstSize.width, &dstW, &wideX); st != PixStsOk)
        return st;
    if (PixStatus st = Length(yFactor, roiH, dstSize.height, &dstH, &wideY); st != PixStsOk)
        return st;
    // A destination raised to one pixel averages the whole ROI along that
    // axis: its block is the ROI, not the larger block of the factor.
    const double rx = wideX ? roiW : 1.0 / xFactor;
    const double ry = wideY ? roiH : 1.0 / yFactor;
    const double scale = (wideX ? 1.0 / roiW : xFactor) * (wideY ? 1.0 / roiH : yFactor);
    const double cols = std::trunc((dstW + 1) * rx) + 1.0;
    const int n = cols >= roiW ? roiW : static_cast<int>(cols);
    const double fx = rx - std::trunc(rx), fy = ry - std::trunc(ry);
    const int areaCase = (fx < kBias ? 0 : 2) + (fy < kBias ? 0 : 1);

    const int esize = type == ResizeType8u ? 1 : (type == ResizeType16u ? 2 : 4);
    int ps, nch;
    LayoutOf(planar ? 1 : channels, pixelStep, &ps, &nch);
    // One accumulator row for the call, taken before anything is written:
    // a planar call either writes every plane or none.
    void* block = Accumulator(n, ps);
    if (!block)
        return PixStsNoMemory;
    auto run = [&](const void* src, void* dst) {
        switch (type) {
        case ResizeType8u:
            Rows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), srcStep, dstStep, n, dstW, dstH, roiH,
                 rx, ry, scale, ps, nch, areaCase, block);
            break;
        case ResizeType16u:
            Rows(static_cast<const uint16_t*>(src), static_cast<uint16_t*>(dst), srcStep, dstStep, n, dstW, dstH,
                 roiH, rx, ry, scale, ps, nch, areaCase, block);
            break;
        default:
            Rows(static_cast<const float*>(src), static_cast<float*>(dst), srcStep, dstStep, n, dstW, dstH, roiH, rx,
                 ry, scale, ps, nch, areaCase, block);
            break;
        }
    };
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(roi.y) * srcStep;
    if (planar) {
        const ptrdiff_t origin = rowBytes + static_cast<ptrdiff_t>(roi.x) * esize;
        for (int p = 0; p < planes; ++p)
            run(static_cast<const uint8_t* const*>(pSrc)[p] + origin, static_cast<void* const*>(pDst)[p]);
    } else {
        run(static_cast<const uint8_t*>(pSrc) + rowBytes + static_cast<ptrdiff_t>(roi.x) * pixelStep * esize, pDst);
    }
    PixFree(block);
    return PixStsOk;
}
