// Packed 4:2:2 resize of one level: the operation, its driver (nearest,
// linear and cubic tables and loops), the linear and cubic passes and the
// area-average kernel.
//
// A pair of pixels is four bytes, Y0 U Y1 V. Luma is resampled per pixel,
// chroma per pair: each destination pair takes two luma samples and one U
// and one V sample, each from its own table of source positions. Positions
// are accumulated by repeated addition of the step, in long double on level
// 0 and in double above it.
//
// The bytes of the float kinds depend on the level:
//   cubic   level 0 evaluates in long double with the coefficients rounded
//           to float; levels 1 to 5 run two pairs at a time in four float
//           lanes (1/3 as 0x3EAAAAAA, + 0x3F000002 before truncation) and an
//           odd last pair, or a single pair, in float with a division by 3
//           and the double 0.5000001 added to the widened value
//   area    level 0 adds weighted rows and columns in double, rounded to
//           float at each store into the accumulator; levels 1 to 5 round
//           each weighted term to float and add in float
// Nearest, linear and the integer area case (both reciprocals whole) are
// exact on every level.
//
// No position leaves the image: an index past the image's last row, pixel
// or pair stays on it. A destination widened to one pair or one row (the
// scaled ROI between 1.5 and 2 pixels, or half a row and a row) averages
// exactly the ROI's pixels along that axis in the area kind. Area results
// saturate at 255.
#include "pix/pix_kernel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/core_variants.h"
#include "resize/resize_variants.h"
#include "resize_driver.h"
#include "resize_floor.h"
#include "resize_area_sum.h"
#include "resize_constants.h"
#include "resize_ring.h"

namespace PIX_KNS {
namespace yuv422 {

constexpr double kBias = 1e-7;
constexpr int kOne = 0x4000;
// Positions are accumulated in the precision of the level.
using Pos = std::conditional_t<PIX_LEVEL == 0, long double, double>;

// ---- Tables ----

// An axis of positions: the index trunc(p + 1e-7) of each, kept within
// [lo, hi] (the image's first and last index counted from the ROI).
inline int IndexOf(Pos p, int lo, int hi)
{
    const Pos v = p + static_cast<Pos>(kBias);
    if (v >= static_cast<Pos>(hi) + 1)
        return hi;
    if (v < static_cast<Pos>(lo))
        return lo;
    return TruncToInt(static_cast<double>(std::trunc(v)));
}

// Nearest: index of each of `count` positions start, start + step, ...
void NearestTable(double start, double step, int count, int lo, int hi, int32_t* out, int scale)
{
    Pos p = start;
    for (int j = 0; j < count; ++j) {
        out[j] = IndexOf(p, lo, hi) * scale;
        p += step;
    }
}

// Linear: the first tap and the Q14 weight of the second. At the image's
// last index the taps move back one and the second takes the whole weight.
void LinearTable(double step, int count, int lo, int hi, int32_t* out, int scale, ResizeLinearWeightPair* pairs,
                 uint16_t* single)
{
    Pos p = 0;
    for (int j = 0; j < count; ++j) {
        int i = IndexOf(p, lo, hi);
        int w1;
        if (i >= hi) {
            i = hi - 1;
            w1 = kOne;
        } else {
            const Pos v = (p - i) * 16384 + static_cast<Pos>(kBias);
            w1 = v <= 0 ? 0 : (v >= kOne ? kOne : TruncToInt(static_cast<double>(std::trunc(v))));
        }
        out[j] = i * scale;
        if (pairs)
            pairs[j] = {static_cast<int16_t>(kOne - w1), static_cast<int16_t>(w1)};
        else
            single[j] = static_cast<uint16_t>(w1);
        p += step;
    }
}

// Cubic: the second of the taps i - 1 .. i + 2, moved inward at the image's
// first, second-last and last index (there with t = 2), and t.
void CubicTable(double step, int count, int lo, int hi, int32_t* out, int scale, float* fractions)
{
    Pos p = 0;
    for (int j = 0; j < count; ++j) {
        int i = IndexOf(p, lo, hi);
        Pos t;
        if (i >= hi) {
            i = hi - 2;
            t = 2;
        } else {
            if (i == lo)
                ++i;
            else if (i == hi - 1)
                --i;
            t = p - i;
        }
        out[j] = i * scale;
        fractions[j] = static_cast<float>(t);
        p += step;
    }
}

inline double StepOf(int len, double factor)
{
    const double scaled = len * factor;
    return scaled > 1.0 ? (len - 1) / (scaled - 1.0) : 0.0;
}

// ---- Linear passes ----

void LinearRow(const uint8_t* s, int pairs, const int32_t* lumaOff, const int32_t* chromaOff,
               const ResizeLinearWeightPair* lumaW, const ResizeLinearWeightPair* chromaW, int16_t* y, int16_t* u,
               int16_t* v)
{
    auto blend = [](unsigned a, unsigned b, const ResizeLinearWeightPair& w) {
        return static_cast<int16_t>((a * static_cast<unsigned>(w.w0) + b * static_cast<unsigned>(w.w1) + 128) >> 8);
    };
    for (int k = 0; k < 2 * pairs; ++k) {
        const uint8_t* p = s + lumaOff[k];
        y[k] = blend(p[0], p[2], lumaW[k]);
    }
    for (int j = 0; j < pairs; ++j) {
        const uint8_t* p = s + chromaOff[j];
        u[j] = blend(p[1], p[5], chromaW[j]);
        v[j] = blend(p[3], p[7], chromaW[j]);
    }
}

inline uint8_t LinearColumnValue(int a, int b, int u, int t)
{
    return static_cast<uint8_t>((static_cast<unsigned>(a) * u + static_cast<unsigned>(b) * t + 0x80000u) >> 20);
}

void LinearColumn(uint8_t* out, int pairs, int t, const int16_t* y0, const int16_t* y1, const int16_t* u0,
                  const int16_t* u1, const int16_t* v0, const int16_t* v1)
{
    const int w = kOne - t;
    int j = 0;
#if PIX_LEVEL >= 1
    // Four pairs a step: eight luma and four U and V values.
    const __m128i wy = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(t) << 16) | static_cast<uint32_t>(w)));
    const __m128i round = ResizeConst(ResizeConstRound20);
    auto blend = [&](__m128i a, __m128i b) {
        const __m128i lo = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), wy), round), 20);
        const __m128i hi = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), wy), round), 20);
        return _mm_packs_epi32(lo, hi);
    };
    for (; pairs - j >= 4; j += 4) {
        const __m128i y = blend(Load16(y0 + 2 * j), Load16(y1 + 2 * j));
        const __m128i uv =
            blend(_mm_unpacklo_epi64(Load8(u0 + j), Load8(v0 + j)), _mm_unpacklo_epi64(Load8(u1 + j), Load8(v1 + j)));
        const __m128i yb = _mm_packus_epi16(y, y);
        const __m128i uvb = _mm_packus_epi16(uv, uv);                      // U0..U3 V0..V3
        const __m128i c = _mm_unpacklo_epi8(uvb, _mm_srli_si128(uvb, 4));  // U0 V0 U1 V1 ...
        Store16(out + 4 * j, _mm_unpacklo_epi8(yb, c));
    }
#endif
    for (; j < pairs; ++j) {
        uint8_t* o = out + 4 * j;
        o[0] = LinearColumnValue(y0[2 * j], y1[2 * j], w, t);
        o[1] = LinearColumnValue(u0[j], u1[j], w, t);
        o[2] = LinearColumnValue(y0[2 * j + 1], y1[2 * j + 1], w, t);
        o[3] = LinearColumnValue(v0[j], v1[j], w, t);
    }
}

// ---- Cubic forms ----
// Taps p0 .. p3 at -1 .. 2, Newton form: d1 = p1 - p0,
// d2 = (p2 - p1) - d1, d3 = ((p3 - p2) - (p2 - p1)) - d2,
// value = ((p0 + c1 d1) + c2 d2) + c3 d3 with c1 = t + 1,
// c2 = (t c1) / 2 and c3 = c2 (t - 1) / 3 in the form of each path.

template <class R>
inline R Newton(R p0, R p1, R p2, R p3, R c1, R c2, R c3)
{
    const R d1 = p1 - p0, e = p2 - p1, d2 = e - d1, d3 = ((p3 - p2) - e) - d2;
    return ((p0 + c1 * d1) + c2 * d2) + c3 * d3;
}

#if PIX_LEVEL == 0
using Value = long double;
struct Coef {
    Value c1, c2, c3;
    explicit Coef(float t)
    {
        const long double tl = t;
        const float f1 = static_cast<float>(tl + 1);
        const float f2 = static_cast<float>(tl * (tl + 1) / 2);
        const float f3 = static_cast<float>(static_cast<long double>(f2) * (tl - 1) / 3);
        c1 = f1;
        c2 = f2;
        c3 = f3;
    }
};
#else
using Value = float;
// The single-pair form.
struct Coef {
    float c1, c2, c3;
    explicit Coef(float t)
    {
        c1 = t + 1.0f;
        c2 = (t * c1) * 0.5f;
        c3 = (c2 * (t - 1.0f)) / 3.0f;
    }
};
#endif

inline Value CubicValue(Value p0, Value p1, Value p2, Value p3, const Coef& c)
{
    return Newton<Value>(p0, p1, p2, p3, c.c1, c.c2, c.c3);
}
// The column value plus the double 0.5000001 (the float value widened
// first), truncated and clamped to 0 .. 255.
inline uint8_t CubicByte(Value v)
{
    int k;
    if constexpr (std::is_same_v<Value, long double>) {
        const long double r = v + static_cast<long double>(0.5000001);
        k = r > -2147483649.0L && r < 2147483648.0L ? static_cast<int>(r) : INT_MIN;
    } else {
        k = TruncToInt(static_cast<double>(v) + 0.5000001);
    }
    return static_cast<uint8_t>(k < 0 ? 0 : (k > 255 ? 255 : k));
}

#if PIX_LEVEL >= 1
// Four-lane form: c3 = ((t - 1) * 0x3EAAAAAA) * c2.
struct Coef4 {
    __m128 c1, c2, c3;
    explicit Coef4(__m128 t)
    {
        c1 = _mm_add_ps(t, _mm_set1_ps(1.0f));
        c2 = _mm_mul_ps(_mm_mul_ps(t, c1), _mm_set1_ps(0.5f));
        c3 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(1.0f)), _mm_set1_ps(ring::kThird)), c2);
    }
};
inline __m128 CubicValue4(__m128 p0, __m128 p1, __m128 p2, __m128 p3, const Coef4& c)
{
    const __m128 d1 = _mm_sub_ps(p1, p0), e = _mm_sub_ps(p2, p1), d2 = _mm_sub_ps(e, d1);
    const __m128 d3 = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(p3, p2), e), d2);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, _mm_mul_ps(c.c1, d1)), _mm_mul_ps(c.c2, d2)), _mm_mul_ps(c.c3, d3));
}
inline __m128 Bytes4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return _mm_cvtepi32_ps(_mm_setr_epi32(a, b, c, d));
}
#endif

// The number of pairs the four-lane path runs: the even part of the count
// when there are at least two.
inline int BodyPairs(int pairs)
{
#if PIX_LEVEL >= 1
    return pairs >= 2 ? pairs & ~1 : 0;
#else
    (void)pairs;
    return 0;
#endif
}

// ---- Cubic passes ----

void CubicRow(const uint8_t* s, int pairs, const int32_t* lumaOff, const int32_t* chromaOff, const float* lumaT,
              const float* chromaT, float* y, float* u, float* v)
{
    const int body = BodyPairs(pairs);
#if PIX_LEVEL >= 1
    for (int j = 0; j < body; j += 2) {
        const uint8_t* a[4] = {s + lumaOff[2 * j], s + lumaOff[2 * j + 1], s + lumaOff[2 * j + 2],
                               s + lumaOff[2 * j + 3]};
        const Coef4 cy(_mm_loadu_ps(lumaT + 2 * j));
        _mm_storeu_ps(y + 2 * j, CubicValue4(Bytes4(a[0][-2], a[1][-2], a[2][-2], a[3][-2]),
                                             Bytes4(a[0][0], a[1][0], a[2][0], a[3][0]),
                                             Bytes4(a[0][2], a[1][2], a[2][2], a[3][2]),
                                             Bytes4(a[0][4], a[1][4], a[2][4], a[3][4]), cy));
        // Lanes U of pair j, U of j + 1, V of j, V of j + 1.
        const uint8_t* b0 = s + chromaOff[j];
        const uint8_t* b1 = s + chromaOff[j + 1];
        const Coef4 cc(_mm_setr_ps(chromaT[j], chromaT[j + 1], chromaT[j], chromaT[j + 1]));
        const __m128 r = CubicValue4(Bytes4(b0[-3], b1[-3], b0[-1], b1[-1]), Bytes4(b0[1], b1[1], b0[3], b1[3]),
                                     Bytes4(b0[5], b1[5], b0[7], b1[7]), Bytes4(b0[9], b1[9], b0[11], b1[11]), cc);
        _mm_storel_pi(reinterpret_cast<__m64*>(u + j), r);
        _mm_storeh_pi(reinterpret_cast<__m64*>(v + j), r);
    }
#endif
    for (int k = 2 * body; k < 2 * pairs; ++k) {
        const uint8_t* a = s + lumaOff[k];
        y[k] = static_cast<float>(CubicValue(a[-2], a[0], a[2], a[4], Coef(lumaT[k])));
    }
    for (int j = body; j < pairs; ++j) {
        const uint8_t* b = s + chromaOff[j];
        const Coef c(chromaT[j]);
        u[j] = static_cast<float>(CubicValue(b[-3], b[1], b[5], b[9], c));
        v[j] = static_cast<float>(CubicValue(b[-1], b[3], b[7], b[11], c));
    }
}

// One set of interpolated rows.
struct CubicRows {
    float* y;
    float* u;
    float* v;
};

void CubicColumn(uint8_t* out, int pairs, float t, const CubicRows* r[4])
{
    const int body = BodyPairs(pairs);
#if PIX_LEVEL >= 1
    const Coef4 c(_mm_set1_ps(t));
    const __m128 half = _mm_castsi128_ps(ResizeConst(ResizeConstRoundHalf));
    for (int j = 0; j < body; j += 2) {
        __m128 py[4], pc[4];
        for (int k = 0; k < 4; ++k) {
            py[k] = _mm_loadu_ps(r[k]->y + 2 * j);
            pc[k] = _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r[k]->u + j)),
                                  _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r[k]->v + j)));
        }
        const __m128i iy = _mm_cvttps_epi32(_mm_add_ps(CubicValue4(py[0], py[1], py[2], py[3], c), half));
        const __m128i ic = _mm_cvttps_epi32(_mm_add_ps(CubicValue4(pc[0], pc[1], pc[2], pc[3], c), half));
        const __m128i w = _mm_packs_epi32(iy, ic);                                         // Y0 Y1 Y2 Y3 U0 U1 V0 V1
        const __m128i b = _mm_packus_epi16(w, w);                                          // bytes in that order
        const __m128i uv = _mm_unpacklo_epi8(_mm_srli_si128(b, 4), _mm_srli_si128(b, 6));  // U0 V0 U1 V1
        Store8(out + 4 * j, _mm_unpacklo_epi8(b, uv));
    }
#endif
    const Coef c1(t);
    for (int j = body; j < pairs; ++j) {
        auto col = [&](const float* const rows[4], int at) {
            return CubicByte(CubicValue(rows[0][at], rows[1][at], rows[2][at], rows[3][at], c1));
        };
        const float* ys[4] = {r[0]->y, r[1]->y, r[2]->y, r[3]->y};
        const float* us[4] = {r[0]->u, r[1]->u, r[2]->u, r[3]->u};
        const float* vs[4] = {r[0]->v, r[1]->v, r[2]->v, r[3]->v};
        uint8_t* o = out + 4 * j;
        o[0] = col(ys, 2 * j);
        o[1] = col(us, j);
        o[2] = col(ys, 2 * j + 1);
        o[3] = col(vs, j);
    }
}

// ---- Driver ----

// Row sets of the linear and cubic loops, each holding one interpolated
// source row (by its index from the ROI), found again by that index so that
// every source row is interpolated at most once while it stays in use.
template <class Set, int N>
struct RowCache {
    Set sets[N];
    int row[N];
    int age[N];
    int clock = 0;
    RowCache()
    {
        for (int k = 0; k < N; ++k) {
            row[k] = INT_MIN;
            age[k] = 0;
        }
    }
    // The set holding row r, filled by fill(set) when it holds none; the
    // set refilled is the one least recently used outside `keep`.
    template <class Fill>
    const Set* get(int r, const int* keep, int keepCount, Fill fill)
    {
        ++clock;
        for (int k = 0; k < N; ++k)
            if (row[k] == r) {
                age[k] = clock;
                return &sets[k];
            }
        int pick = -1;
        for (int k = 0; k < N; ++k) {
            bool kept = false;
            for (int q = 0; q < keepCount; ++q)
                kept = kept || row[k] == keep[q];
            if (!kept && (pick < 0 || age[k] < age[pick]))
                pick = k;
        }
        fill(sets[pick], r);
        row[pick] = r;
        age[pick] = clock;
        return &sets[pick];
    }
};

struct LinearRows {
    int16_t* y;
    int16_t* u;
    int16_t* v;
};

PixStatus Driver(const uint8_t* src, int srcWidth, int srcHeight, int srcStep, PixRect roi, uint8_t* dst, int dstStep,
                 int pairs, int dstHeight, double xFactor, double yFactor, ResizeKind kind)
{
    if ((srcWidth < 8 || srcHeight < 4) && kind == ResizeKindCubic)
        kind = ResizeKindLinear;
    if (srcWidth < 4 || srcHeight < 2)
        kind = ResizeKindNearest;

    // The image's first and last row, pixel and pair, from the ROI.
    const int loY = -roi.y, hiY = srcHeight - roi.y - 1;
    const int loX = -roi.x, hiX = srcWidth - roi.x - 1;
    const int loP = -roi.x / 2, hiP = (srcWidth - roi.x) / 2 - 1;
    const int samples = 2 * pairs;

    driver::Blocks blocks;
    int32_t* rows = blocks.keep(PixMalloc32s(dstHeight));
    if (!rows)
        return PixStsNoMemory;
    int32_t* luma = blocks.keep(PixMalloc32s(samples));
    if (!luma)
        return PixStsNoMemory;
    int32_t* chroma = blocks.keep(PixMalloc32s(pairs));
    if (!chroma)
        return PixStsNoMemory;

    if (kind == ResizeKindNearest) {
        NearestTable(0.5 / yFactor, 1.0 / yFactor, dstHeight, loY, hiY, rows, 1);
        NearestTable(0.5 / xFactor, 1.0 / xFactor, samples, loX, hiX, luma, 2);
        NearestTable(0.5 / xFactor, 1.0 / xFactor, pairs, loP, hiP, chroma, 4);
        for (int i = 0; i < dstHeight; ++i) {
            const uint8_t* s = RowOf(src, srcStep, rows[i]);
            uint8_t* o = RowOf(dst, dstStep, i);
            for (int j = 0; j < pairs; ++j) {
                o[4 * j] = s[luma[2 * j]];
                o[4 * j + 1] = s[chroma[j] + 1];
                o[4 * j + 2] = s[luma[2 * j + 1]];
                o[4 * j + 3] = s[chroma[j] + 3];
            }
        }
        return PixStsOk;
    }

    const double sy = StepOf(roi.height, yFactor);
    const double sx = StepOf(roi.width, xFactor);
    const double sc = StepOf(roi.width / 2, xFactor);

    if (kind == ResizeKindLinear) {
        uint16_t* rowW = blocks.keep(PixMalloc16u(dstHeight));
        if (!rowW)
            return PixStsNoMemory;
        auto* lumaW =
            reinterpret_cast<ResizeLinearWeightPair*>(blocks.keep(PixMalloc16u(driver::Count(2 * int64_t{samples}))));
        if (!lumaW)
            return PixStsNoMemory;
        auto* chromaW =
            reinterpret_cast<ResizeLinearWeightPair*>(blocks.keep(PixMalloc16u(driver::Count(2 * int64_t{pairs}))));
        if (!chromaW)
            return PixStsNoMemory;
        RowCache<LinearRows, 2> cache;
        for (LinearRows& set : cache.sets) {
            // Luma, U and V rows in one block.
            set.y = reinterpret_cast<int16_t*>(blocks.keep(PixMalloc16u(driver::Count(2 * int64_t{samples}))));
            if (!set.y)
                return PixStsNoMemory;
            set.u = set.y + samples;
            set.v = set.u + pairs;
        }
        LinearTable(sy, dstHeight, loY, hiY, rows, 1, nullptr, rowW);
        LinearTable(sx, samples, loX, hiX, luma, 2, lumaW, nullptr);
        LinearTable(sc, pairs, loP, hiP, chroma, 4, chromaW, nullptr);
        auto fill = [&](LinearRows& set, int r) {
            LinearRow(RowOf(src, srcStep, r), pairs, luma, chroma, lumaW, chromaW, set.y, set.u, set.v);
        };
        for (int i = 0; i < dstHeight; ++i) {
            const int r = rows[i];
            const int keep[2] = {r, r + 1};
            const LinearRows* upper = cache.get(r, keep, 2, fill);
            const LinearRows* lower = cache.get(r + 1, keep, 2, fill);
            LinearColumn(RowOf(dst, dstStep, i), pairs, rowW[i], upper->y, lower->y, upper->u, lower->u, upper->v,
                         lower->v);
        }
        return PixStsOk;
    }

    float* rowT = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(dstHeight)));
    if (!rowT)
        return PixStsNoMemory;
    float* lumaT = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(samples)));
    if (!lumaT)
        return PixStsNoMemory;
    float* chromaT = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(pairs)));
    if (!chromaT)
        return PixStsNoMemory;
    RowCache<CubicRows, 4> cache;
    for (CubicRows& set : cache.sets) {
        set.y = reinterpret_cast<float*>(blocks.keep(PixMalloc32s(driver::Count(2 * int64_t{samples}))));
        if (!set.y)
            return PixStsNoMemory;
        set.u = set.y + samples;
        set.v = set.u + pairs;
    }
    CubicTable(sy, dstHeight, loY, hiY, rows, 1, rowT);
    CubicTable(sx, samples, loX, hiX, luma, 2, lumaT);
    CubicTable(sc, pairs, loP, hiP, chroma, 4, chromaT);
    auto fill = [&](CubicRows& set, int r) {
        CubicRow(RowOf(src, srcStep, r), pairs, luma, chroma, lumaT, chromaT, set.y, set.u, set.v);
    };
    for (int i = 0; i < dstHeight; ++i) {
        const int r = rows[i];
        const int keep[4] = {r - 1, r, r + 1, r + 2};
        const CubicRows* taps[4];
        for (int k = 0; k < 4; ++k)
            taps[k] = cache.get(r - 1 + k, keep, 4, fill);
        CubicColumn(RowOf(dst, dstStep, i), pairs, rowT[i], taps);
    }
    return PixStsOk;
}

// ---- Area ----
//
// Per destination row the source rows under it are added into an
// accumulator row of 4n values (the first n pairs of each row, byte by
// byte), then each destination luma sums the accumulated luma under it and
// each U and V those of the pairs under it, scaled by xFactor * yFactor.
// Rows, pixels and pairs cut by a border count with the part inside; a
// shared row or pair with at most 1e-7 left is stepped past. Nothing at or
// beyond the ROI's `rowLimit` rows and n pairs is read.

using area::Floor;

// A weighted source row or chroma pair.
struct Tap {
    int index;
    double weight;  // 1 for a whole one
    bool whole;
};

// The running schedule of rows (or chroma pairs): destination item i takes
// the shared item's remaining part, whole items, and a part of the next,
// which it shares with item i + 1. `whole` is floor(s).
class Schedule {
public:
    Schedule(double s, int whole) : s_(s), whole_(whole), left_(s - whole) {}
    // Calls take(tap) for the items of the next destination item.
    template <class Take>
    void next(Take take)
    {
        if (first_) {
            first_ = false;
            for (int r = 0; r < whole_; ++r)
                take(Tap{cursor_++, 1.0, true});
            if (left_ > kBias)
                take(Tap{cursor_, left_, false});
            return;
        }
        const double rest = 1.0 - left_;
        const int count = Floor(s_ - rest + kBias);
        left_ = (s_ - rest) - count;
        if (rest > kBias)
            take(Tap{cursor_, rest, false});
        ++cursor_;  // a shared item taken whole before is stepped past
        for (int r = 0; r < count; ++r)
            take(Tap{cursor_++, 1.0, true});
        if (left_ > kBias)
            take(Tap{cursor_, left_, false});
    }

private:
    double s_;
    int whole_;
    double left_;
    int cursor_ = 0;
    bool first_ = true;
};

// The groups of the 4 * pairs destination bytes (byte 4j + b), in columns of
// their kind: luma samples (accumulator entry 2k) or chroma pairs (entries
// 4k + 1 and 4k + 3), into g unless it is null. Returns the accumulator
// entries they reach.
int64_t AreaGroups(double sx, int nx, bool fx, int pairs, area::Group* g)
{
    int64_t reach = 0;
    auto put = [&](int at, const area::Group& gr, int stride) {
        if (g)
            g[at] = gr;
        const int64_t end =
            std::max<int64_t>({gr.first + 1, int64_t{gr.runFrom} + std::max(gr.runLen, 0), gr.last + 1});
        reach = std::max(reach, end * stride);
    };
    // Luma sample l covers [l sx, (l + 1) sx), the bounds accumulated: the
    // first sample counts 1 - (start - first) (whole for l = 0), the last
    // end - last (whole within 1e-7 of 1), those between whole.
    double start = 0.0;
    for (int l = 0; l < 2 * pairs; ++l) {
        area::Group gr{-1, 0, 0, -1, 0.0, 0.0};
        if (!fx) {
            gr.runFrom = l * nx;
            gr.runLen = nx;
        } else {
            const double end = start + sx;
            const int first = TruncToInt(start + kBias);
            const double snapped = std::fabs(end - std::nearbyint(end)) <= kBias ? std::nearbyint(end) : end;
            const int last = std::max(first, TruncToInt(std::ceil(snapped)) - 1);
            const double lastW = snapped - last;
            const bool lastWhole = std::fabs(lastW - 1.0) <= kBias;
            if (l > 0) {
                gr.first = first;
                gr.firstW = 1.0 - (start - first);
                gr.runFrom = first + 1;
                if (last > first) {
                    gr.runLen = last - first - (lastWhole ? 0 : 1);
                    if (!lastWhole) {
                        gr.last = last;
                        gr.lastW = lastW;
                    }
                }
            } else {
                gr.runFrom = first;
                gr.runLen = last - first + (lastWhole ? 1 : 0);
                if (!lastWhole) {
                    gr.last = last;
                    gr.lastW = lastW;
                }
            }
            start = end;
        }
        put(4 * (l / 2) + 2 * (l % 2), gr, 2);
    }
    // Chroma pair j covers [j sx, (j + 1) sx) pairs on the running schedule.
    Schedule pairsOf(sx, nx);
    for (int j = 0; j < pairs; ++j) {
        area::Group gr{-1, 0, 0, -1, 0.0, 0.0};
        if (!fx) {
            gr.runFrom = j * nx;
            gr.runLen = nx;
        } else {
            bool any = false;
            pairsOf.next([&](const Tap& t) {
                if (!t.whole && !any) {
                    gr.first = t.index;
                    gr.firstW = t.weight;
                } else if (t.whole) {
                    if (gr.runLen == 0)
                        gr.runFrom = t.index;
                    ++gr.runLen;
                } else {
                    gr.last = t.index;
                    gr.lastW = t.weight;
                }
                any = true;
            });
        }
        put(4 * j + 1, gr, 4);
        put(4 * j + 3, gr, 4);
    }
    return reach;
}

// The call's block: the accumulator row (4n entries, zero entries up to
// those the groups reach), the destination row's sums and the groups.
struct AreaBlock {
    int64_t accEntries;
    int64_t bytes;
};
inline AreaBlock AreaBlockOf(int64_t reach, int n, int pairs)
{
    const int64_t acc = (std::max<int64_t>(reach, 4 * int64_t{n}) + 4 + 3) / 4 * 4;
    int64_t bytes = acc * 4 + int64_t{pairs} * 16 + int64_t{pairs} * 4 * static_cast<int64_t>(sizeof(area::Group));
#if PIX_LEVEL >= 1
    bytes += int64_t{pairs} * static_cast<int64_t>(sizeof(area::LaneGroup));
#endif
    return {acc, bytes};
}

// A source row by its index from the ROI.
inline const uint8_t* SrcRow(const uint8_t* src, int srcStep, int r)
{
    return src + static_cast<ptrdiff_t>(r) * srcStep;
}

void AreaRows(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int n, int pairs, int dstHeight, int rowLimit,
              double sx, double sy, double scale, bool integer, const AreaBlock& layout, void* block)
{
    const int nx = Floor(sx), ny = Floor(sy);
    const bool fx = sx - std::trunc(sx) >= kBias, fy = sy - std::trunc(sy) >= kBias;
    auto* accF = static_cast<float*>(block);
    auto* accI = static_cast<uint32_t*>(block);
    auto* sumsF = reinterpret_cast<float*>(accF + layout.accEntries);
    auto* sumsI = reinterpret_cast<int32_t*>(sumsF);
    auto* groups = reinterpret_cast<area::Group*>(sumsF + 4 * static_cast<size_t>(pairs));
    AreaGroups(sx, nx, fx, pairs, groups);
    const int len = 4 * n;
    const int bytes = 4 * pairs;
    // The entry of column c of destination byte e.
    auto entry = [](int e, int c) { return (e & 1) ? (e & 3) + 4 * c : 2 * c; };
#if PIX_LEVEL >= 1
    // Float sums four bytes at a time where the runs are short.
    auto* lanes = reinterpret_cast<area::LaneGroup*>(groups + bytes);
    const bool useLanes =
        !integer && area::MakeLanes(groups, bytes, static_cast<int>(layout.accEntries - 1), entry, lanes);
    int run = 0;
    for (int e = 0; e < bytes; ++e)
        run = std::max(run, groups[e].runLen);
#endif
    // Integer block sums that fit 31 bits.
    const bool small = int64_t{nx} * ny * 255 < (int64_t{1} << 31);
    // Column sums of more rows than 32 bits hold.
    const bool wide = integer && int64_t{ny} * 255 >= (int64_t{1} << 32);
    Schedule rowsOf(sy, ny);

    for (int i = 0; i < dstHeight; ++i) {
        PIX_VFN(PixZero8u)(static_cast<uint8_t*>(block), static_cast<int>(layout.accEntries * 4));
        uint8_t* out = RowOf(dst, dstStep, i);
        if (wide) {
            // Column sums could pass 32 bits: each byte's block summed from
            // the source in 64 bits.
            for (int e = 0; e < bytes; ++e) {
                const area::Group& g = groups[e];
                const int limit = (e & 1) ? n : 2 * n;
                uint64_t s = 0;
                for (int r = 0; r < ny; ++r) {
                    const uint8_t* row = SrcRow(src, srcStep, i * ny + r);
                    for (int c = g.runFrom; c < g.runFrom + g.runLen && c < limit; ++c)
                        s += row[entry(e, c)];
                }
                area::Store(out + e, static_cast<double>(s), scale);
            }
            continue;
        }
        if (integer) {
            area::ColumnSum(SrcRow(src, srcStep, i * ny), srcStep, len, ny, accI, 1);
            for (int e = 0; e < bytes; ++e) {
                const area::Group& g = groups[e];
                const int stride = entry(e, 1) - entry(e, 0);
                const uint32_t* a = accI + entry(e, g.runFrom);
                if (small) {
                    uint32_t s = 0;
                    for (int c = 0; c < g.runLen; ++c)
                        s += a[static_cast<size_t>(c) * stride];
                    sumsI[e] = static_cast<int32_t>(s);
                } else {
                    uint64_t s = 0;
                    for (int c = 0; c < g.runLen; ++c)
                        s += a[static_cast<size_t>(c) * stride];
                    area::Store(out + e, static_cast<double>(s), scale);
                }
            }
            if (small)
                area::StoreRow(out, sumsI, bytes, 1, 1, scale);
            continue;
        }
        {
            area::RowAdder<uint8_t> adder(accF, len);
            auto add = [&](const Tap& t) {
                if (t.index < rowLimit)
                    adder.add(SrcRow(src, srcStep, t.index), t.weight, t.whole);
            };
            if (!fy) {
                for (int r = 0; r < ny; ++r)
                    add(Tap{i * ny + r, 1.0, true});
            } else {
                rowsOf.next(add);
            }
        }
        int e = 0;
#if PIX_LEVEL >= 1
        if (useLanes)
            for (; e < bytes; e += 4)
                _mm_storeu_ps(sumsF + e, area::LaneSum(accF, lanes[e / 4], run));
#endif
        for (; e < bytes; ++e)
            sumsF[e] = static_cast<float>(
                area::GroupSum(accF + entry(e, 0), entry(e, 1) - entry(e, 0), groups[e], area::Order::Sequential));
        area::StoreRow(out, sumsF, bytes, 1, 1, scale);
    }
}

PixStatus AreaKernel(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int n, int pairs, int dstHeight,
                     int rowLimit, double sx, double sy, double scale)
{
    if (n < 1 || pairs < 1)
        return PixStsNoMemory;
    const int nx = Floor(sx);
    const bool fx = sx - std::trunc(sx) >= kBias;
    const AreaBlock layout = AreaBlockOf(AreaGroups(sx, nx, fx, pairs, nullptr), n, pairs);
    if (layout.bytes > INT_MAX)
        return PixStsNoMemory;
    void* block = PixMalloc8u(static_cast<int>(layout.bytes));
    if (!block)
        return PixStsNoMemory;
    const bool integer = !fx && sy - std::trunc(sy) < kBias;
    AreaRows(src, srcStep, dst, dstStep, n, pairs, dstHeight, rowLimit, sx, sy, scale, integer, layout, block);
    PixFree(block);
    return PixStsOk;
}

}  // namespace yuv422
}  // namespace PIX_KNS

PixStatus PIX_VFN(PixResizeYUV422)(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect roi, uint8_t* pDst,
                                   int dstStep, PixSize dstSize, double xFactor, double yFactor, ResizeKind kind)
{
    using namespace PIX_KNS::yuv422;
    using PIX_KNS::TruncToInt;
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (srcSize.width <= 0 || srcSize.height <= 0 || roi.x < 0 || roi.y < 0 || roi.width <= 0 || roi.height <= 0)
        return PixStsBadSize;
    if (roi.x >= srcSize.width || roi.y >= srcSize.height)
        return PixStsRoiOutside;
    if (dstSize.width <= 0 || dstSize.height <= 0 || srcSize.width % 2 || roi.width % 2 || roi.x % 2 ||
        dstSize.width < 2)
        return PixStsBadSize;
    // A factor that is not a finite positive number gives no usable position.
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || std::isinf(xFactor) || std::isinf(yFactor))
        return PixStsBadFactor;
    if (kind != ResizeKindNearest && kind != ResizeKindLinear && kind != ResizeKindCubic && kind != ResizeKindArea)
        return PixStsBadInterpolation;

    roi.width = std::min(roi.width, srcSize.width - roi.x);
    roi.height = std::min(roi.height, srcSize.height - roi.y);
    int dstWidth = dstSize.width, dstHeight = dstSize.height;
    bool wideX = false, wideY = false;
    const double w = roi.width * xFactor + kBias;
    if (w < dstWidth) {
        const int W = TruncToInt(w);
        if (W >= 2) {
            dstWidth = W;
        } else {
            if (w < 1.5)
                return PixStsTooSmall;
            dstWidth = 2;
            wideX = true;
        }
    }
    const double h = roi.height * yFactor + kBias;
    if (h < dstHeight) {
        const int H = TruncToInt(h);
        if (H >= 1) {
            dstHeight = H;
        } else {
            if (h < 0.5)
                return PixStsTooSmall;
            dstHeight = 1;
            wideY = true;
        }
    }
    const uint8_t* pSrcRoi = pSrc + static_cast<ptrdiff_t>(roi.y) * srcStep + 2 * static_cast<ptrdiff_t>(roi.x);
    const int pairs = dstWidth / 2;
    if (kind != ResizeKindArea)
        return Driver(pSrcRoi, srcSize.width, srcSize.height, srcStep, roi, pDst, dstStep, pairs, dstHeight, xFactor,
                      yFactor, kind);
    if (xFactor > 1.0 || yFactor > 1.0)
        return PixStsBadFactor;
    // A destination widened to one pair (one row) averages the ROI's pairs
    // (rows): its block is the ROI, not the larger block of the factor.
    const double sx = wideX ? roi.width / 2 : 1.0 / xFactor;
    const double sy = wideY ? roi.height : 1.0 / yFactor;
    const double scale = (wideX ? 2.0 / roi.width : xFactor) * (wideY ? 1.0 / roi.height : yFactor);
    const double cols = std::trunc((pairs + 1) * sx) + 1.0;
    const int n = cols >= roi.width / 2 ? roi.width / 2 : static_cast<int>(cols);
    return AreaKernel(pSrcRoi, pDst, srcStep, dstStep, n, pairs, dstHeight, roi.height, sx, sy, scale);
}
