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

// ---- Rows into the accumulator ----
// The accumulator holds n pixels of ps elements; a row adds every element of
// its n pixels (a three-channel pixel of four elements adds its fourth one
// too, which no column reads).

#if PIX_LEVEL >= 1
// Four source elements at p as floats.
inline __m128 Four(const uint8_t* p)
{
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4(p), z), z));
}
inline __m128 Four(const uint16_t* p)
{
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(Load8(p), _mm_setzero_si128()));
}
inline __m128 Four(const float* p)
{
    return _mm_loadu_ps(p);
}
// Each lane times w in double, rounded to float.
inline __m128 Weighted(__m128 v, __m128d w)
{
    const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(v), w);
    const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), w);
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}
// Four source elements at p as 32-bit integers.
inline __m128i FourInt(const uint8_t* p)
{
    const __m128i z = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4(p), z), z);
}
inline __m128i FourInt(const uint16_t* p)
{
    return _mm_unpacklo_epi16(Load8(p), _mm_setzero_si128());
}
#endif

// Adds a source row of len elements: whole, or each element times w.
// Level 0 adds in double and rounds each sum; the others round each
// weighted term to float and add in float.
template <class T>
void AddRow(const T* row, float* acc, int len, double w, bool whole)
{
    int e = 0;
#if PIX_LEVEL >= 1
    const __m128d wv = _mm_set1_pd(w);
    if constexpr (std::is_same_v<T, uint8_t>) {
        // Sixteen bytes a step.
        const __m128i z = _mm_setzero_si128();
        for (; len - e >= 16; e += 16) {
            const __m128i b = Load16(row + e);
            const __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
            const __m128 v[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)),
                                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z))};
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(acc + e + 4 * k,
                              _mm_add_ps(_mm_loadu_ps(acc + e + 4 * k), whole ? v[k] : Weighted(v[k], wv)));
        }
    }
    if (whole)
        for (; len - e >= 4; e += 4)
            _mm_storeu_ps(acc + e, _mm_add_ps(_mm_loadu_ps(acc + e), Four(row + e)));
    else
        for (; len - e >= 4; e += 4)
            _mm_storeu_ps(acc + e, _mm_add_ps(_mm_loadu_ps(acc + e), Weighted(Four(row + e), wv)));
#endif
    for (; e < len; ++e) {
        const double v = static_cast<double>(row[e]);
        if (kOrder == 0)
            acc[e] = static_cast<float>(static_cast<double>(acc[e]) + (whole ? v : w * v));
        else
            acc[e] = acc[e] + (whole ? static_cast<float>(v) : static_cast<float>(v * w));
    }
}

// Case 0 column sums of `rows` rows into the row the caller cleared, rows
// top to bottom (each column's sum starts at zero). 32f adds in float,
// except, above level 0, the last count mod 16 columns of a one-channel row,
// summed in double and rounded once.
template <class T, class A>
void ColumnSum(const T* src, int srcStep, int count, int rows, A* acc, int ps)
{
    if (count <= 0)
        return;
    const int tailFrom = (kOrder != 0 && std::is_same_v<T, float> && ps == 1) ? count - count % 16 : count;
    const int len = tailFrom * ps;
    for (int r = 0; r < rows; ++r) {
        const T* row = Row(src, srcStep, r);
        int e = 0;
#if PIX_LEVEL >= 1
        if constexpr (std::is_same_v<A, uint32_t> && !std::is_same_v<T, float>) {
            for (; len - e >= 4; e += 4) {
                __m128i* a = reinterpret_cast<__m128i*>(acc + e);
                _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), FourInt(row + e)));
            }
        } else if constexpr (std::is_same_v<A, float>) {
            for (; len - e >= 4; e += 4)
                _mm_storeu_ps(acc + e, _mm_add_ps(_mm_loadu_ps(acc + e), Four(row + e)));
        }
#endif
        for (; e < len; ++e)
            acc[e] = static_cast<A>(acc[e] + static_cast<A>(row[e]));
    }
    for (int c = tailFrom; c < count; ++c) {
        double s = 0.0;
        for (int r = 0; r < rows; ++r)
            s += Row(src, srcStep, r)[c];
        acc[c] = static_cast<A>(s);
    }
}

// ---- Column groups ----

// The source columns of one destination column: an optional weighted first
// column, a run of whole columns, an optional weighted last column. Columns
// at or beyond the n read are zero in the accumulator.
struct Group {
    int first; // -1: none
    int runFrom;
    int runLen;
    int last; // -1: none
    double firstW;
    double lastW;
};

// The groups of the dstW destination columns (the same for every row).
// Returns the number of accumulator columns they reach.
int MakeGroups(int dstW, int n, int Rx, double sx, double ex, bool partial, Group* g)
{
    int reach = n;
    if (!partial) {
        for (int j = 0; j < dstW; ++j) {
            const int from = static_cast<int>(std::min<int64_t>(int64_t{j} * Rx, n));
            g[j] = {-1, from, Rx, -1, 0.0, 0.0};
            reach = std::max(reach, from + Rx);
        }
        return reach;
    }
    int x = Rx;
    double b = ex;
    for (int j = 0; j < dstW; ++j) {
        Group& gr = g[j];
        gr = {-1, 0, 0, -1, 0.0, 0.0};
        if (j == 0) {
            gr.runLen = Rx;
            gr.last = Rx;
            gr.lastW = ex;
        } else {
            const double u = 1.0 - b;
            const int jj = Floor(sx - u + kBias);
            b = (sx - u) - jj;
            if (u > kBias) {
                gr.first = x;
                gr.firstW = u;
            }
            gr.runFrom = x + 1;
            gr.runLen = jj;
            x += jj + 1;
            if (b > kBias && x < n) {
                gr.last = x;
                gr.lastW = b;
            }
        }
        reach = std::max({reach, gr.first + 1, gr.runFrom + std::max(gr.runLen, 0), gr.last + 1});
    }
    return reach;
}

// ---- Column sums of one destination pixel ----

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

// One-channel float run of len columns from s (v[i] is column i), added to
// a in the given order.
inline float Run(const float* v, int s, int len, float a, Order order)
{
    if (len <= 0)
        return a;
    if (order == Order::Lanes4) {
        const int h = (4 - s % 4) % 4;
        if (len >= h + 4) {
            float lane[4] = {a, 0.0f, 0.0f, 0.0f};
            for (int i = 0; i < h; ++i)
                lane[0] += v[s + i];
            const int e = s + len - (len - h) % 4;
            for (int i = s + h; i < e; i += 4)
                for (int k = 0; k < 4; ++k)
                    lane[k] += v[i + k];
            a = (lane[0] + lane[2]) + (lane[1] + lane[3]);
            for (int i = e; i < s + len; ++i)
                a += v[i];
            return a;
        }
    } else if (order == Order::Blocks8) {
        const int q = (4 - s % 4) % 4;
        if (len >= q + 8) {
            for (int i = 0; i < q; ++i)
                a += v[s + i];
            float A[4] = {a, 0.0f, 0.0f, 0.0f}, B[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const int blocks = (len - q) / 8;
            int i = s + q;
            for (int bl = 0; bl < blocks; ++bl, i += 8)
                for (int k = 0; k < 4; ++k) {
                    A[k] += v[i + k];
                    B[k] += v[i + 4 + k];
                }
            a = ((A[0] + B[0]) + (A[1] + B[1])) + ((A[2] + B[2]) + (A[3] + B[3]));
            for (; i < s + len; ++i)
                a += v[i];
            return a;
        }
    }
    for (int i = 0; i < len; ++i)
        a += v[s + i];
    return a;
}

// A float sum of one channel (stride ps) of a group, in the level's order.
inline double GroupSum(const float* acc, int ps, const Group& g, Order order)
{
    auto at = [&](int c) { return acc[static_cast<size_t>(c) * ps]; };
    if (kOrder == 0) {
        double s = g.first >= 0 ? g.firstW * at(g.first) : 0.0;
        for (int c = g.runFrom; c < g.runFrom + g.runLen; ++c)
            s += at(c);
        if (g.last >= 0)
            s += g.lastW * at(g.last);
        return static_cast<float>(s);
    }
    float a = g.first >= 0 ? static_cast<float>(at(g.first) * g.firstW) : 0.0f;
    if (ps == 1) {
        a = Run(acc, g.runFrom, g.runLen, a, order);
    } else if (order == Order::Pairs) {
        if (g.runLen > 0) {
            float even = a, odd = 0.0f;
            const int pairs = g.runLen / 2;
            for (int p = 0; p < pairs; ++p) {
                even += at(g.runFrom + 2 * p);
                odd += at(g.runFrom + 2 * p + 1);
            }
            a = even + odd;
            if (g.runLen % 2)
                a += at(g.runFrom + g.runLen - 1);
        }
    } else {
        for (int c = g.runFrom; c < g.runFrom + g.runLen; ++c)
            a += at(c);
    }
    if (g.last >= 0)
        a += static_cast<float>(at(g.last) * g.lastW);
    return a;
}

#if PIX_LEVEL >= 1
// The same for the three or four channels of a pixel at once, one per lane
// (every lane adds as GroupSum does; a fourth lane of three channels is not
// used).
inline __m128 GroupSum4(const float* acc, int ps, const Group& g, Order order)
{
    auto at = [&](int c) { return _mm_loadu_ps(acc + static_cast<size_t>(c) * ps); };
    __m128 a = g.first >= 0 ? Weighted(at(g.first), _mm_set1_pd(g.firstW)) : _mm_setzero_ps();
    if (order == Order::Pairs) {
        if (g.runLen > 0) {
            __m128 even = a, odd = _mm_setzero_ps();
            const int pairs = g.runLen / 2;
            for (int p = 0; p < pairs; ++p) {
                even = _mm_add_ps(even, at(g.runFrom + 2 * p));
                odd = _mm_add_ps(odd, at(g.runFrom + 2 * p + 1));
            }
            a = _mm_add_ps(even, odd);
            if (g.runLen % 2)
                a = _mm_add_ps(a, at(g.runFrom + g.runLen - 1));
        }
    } else {
        for (int c = g.runFrom; c < g.runFrom + g.runLen; ++c)
            a = _mm_add_ps(a, at(c));
    }
    if (g.last >= 0)
        a = _mm_add_ps(a, Weighted(at(g.last), _mm_set1_pd(g.lastW)));
    return a;
}
#endif

// ---- Store ----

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

// Stores the sums of one destination row: element j * ps + ch from
// sums[j * nch + ch] (float or double sums).
template <class T, class S>
void StoreRow(T* out, const S* sums, int dstW, int ps, int nch, double scale)
{
#if PIX_LEVEL >= 1
    if (ps == nch) {
        int e = 0;
        // The row is contiguous: eight elements a step. For 8u and 16u,
        // t = s * scale + 0.5 held within [0, top] and truncated is what
        // Store gives for every sum (sums are never negative or NaN).
        const int count = dstW * nch;
        constexpr double top = std::is_same_v<T, uint8_t> ? 255.0 : 65535.0;
        const __m128d k = _mm_set1_pd(scale), half = _mm_set1_pd(0.5), hi = _mm_set1_pd(top),
                      lo = _mm_setzero_pd();
        auto two = [&](const S* p) {
            if constexpr (std::is_same_v<S, float>)
                return _mm_mul_pd(_mm_cvtps_pd(_mm_castsi128_ps(Load8(p))), k);
            else if constexpr (std::is_same_v<S, int32_t>)
                return _mm_mul_pd(_mm_cvtepi32_pd(Load8(p)), k);
            else
                return _mm_mul_pd(_mm_loadu_pd(p), k);
        };
        auto four = [&](const S* p) {
            const __m128d a = _mm_min_pd(_mm_max_pd(_mm_add_pd(two(p), half), lo), hi);
            const __m128d b = _mm_min_pd(_mm_max_pd(_mm_add_pd(two(p + 2), half), lo), hi);
            return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
        };
        for (; count - e >= 8; e += 8) {
            if constexpr (std::is_same_v<T, float>) {
                Store16(out + e, _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(two(sums + e)),
                                                                 _mm_cvtpd_ps(two(sums + e + 2)))));
                Store16(out + e + 4, _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(two(sums + e + 4)),
                                                                     _mm_cvtpd_ps(two(sums + e + 6)))));
            } else if constexpr (std::is_same_v<T, uint8_t>) {
                const __m128i w = _mm_packs_epi32(four(sums + e), four(sums + e + 4));
                Store8(out + e, _mm_packus_epi16(w, w));
            } else {
                // 0 .. 65535 through the signed pack: bias by -32768 and back.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i w = _mm_packs_epi32(_mm_sub_epi32(four(sums + e), bias),
                                                  _mm_sub_epi32(four(sums + e + 4), bias));
                Store16(out + e, _mm_xor_si128(w, _mm_set1_epi16(static_cast<short>(0x8000))));
            }
        }
        for (; e < count; ++e)
            Store(out + e, static_cast<double>(sums[e]), scale);
        return;
    }
#endif
    for (int j = 0; j < dstW; ++j)
        for (int ch = 0; ch < nch; ++ch)
            Store(out + static_cast<size_t>(j) * ps + ch, static_cast<double>(sums[static_cast<size_t>(j) * nch + ch]),
                  scale);
}

// ---- Halving ----

#if PIX_LEVEL >= 1
// 8u blocks of 2 x 2 pixels of one, three or four channels scaled by exactly 1/4:
// each element is (a + b + c + d + 2) >> 2, which is trunc(sum * 0.25 + 0.5)
// exactly. Rows r0 and r1 give dstW pixels.
inline void HalveRow(const uint8_t* r0, const uint8_t* r1, uint8_t* out, int dstW, int ps)
{
    const int count = dstW * ps; // destination elements
    int e = 0;
    const __m128i two = _mm_set1_epi16(2);
    if (ps == 1) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; count - e >= 8; e += 8) {
            const __m128i a = Load16(r0 + 2 * e), b = Load16(r1 + 2 * e);
            const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8)),
                                            _mm_add_epi16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8)));
            const __m128i v = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
            Store8(out + e, _mm_packus_epi16(v, v));
        }
    } else if (ps == 3) {
        // Two pixels (six elements) a step from twelve bytes of each row; a
        // step reads 16 bytes and writes 8, so it runs while eight elements
        // are left.
        const __m128i z = _mm_setzero_si128();
        const __m128i keep = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
        auto pairs = [&](__m128i a) {
            const __m128i lo = _mm_unpacklo_epi8(a, z), x = _mm_unpacklo_epi8(_mm_srli_si128(a, 6), z);
            const __m128i p0 = _mm_add_epi16(lo, _mm_srli_si128(lo, 6)), p1 = _mm_add_epi16(x, _mm_srli_si128(x, 6));
            return _mm_or_si128(_mm_and_si128(p0, keep), _mm_slli_si128(_mm_and_si128(p1, keep), 6));
        };
        for (; count - e >= 8; e += 6) {
            const __m128i s = _mm_add_epi16(pairs(Load16(r0 + 2 * e)), pairs(Load16(r1 + 2 * e)));
            const __m128i v = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
            Store8(out + e, _mm_packus_epi16(v, v));
        }
    } else {
        const __m128i z = _mm_setzero_si128();
        for (; count - e >= 8; e += 8) {
            const __m128i a = Load16(r0 + 2 * e), b = Load16(r1 + 2 * e);
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
            const __m128i s = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
            const __m128i v = _mm_srli_epi16(_mm_add_epi16(s, two), 2);
            Store8(out + e, _mm_packus_epi16(v, v));
        }
    }
    for (; e < count; ++e) {
        const int j = e / ps, ch = e % ps;
        const int at = 2 * j * ps + ch;
        out[e] = static_cast<uint8_t>((r0[at] + r0[at + ps] + r1[at] + r1[at + ps] + 2) >> 2);
    }
}
#endif

// ---- The kernel ----

// The call's block: the accumulator row (n pixels of ps elements, zero
// padding up to the columns the groups reach, and four spare elements),
// one destination row of sums and the column groups.
struct Layout {
    int64_t accElems;
    int64_t bytes;
};
inline Layout BlockLayout(int reach, int ps, int dstW, int nch)
{
    const int64_t acc = (int64_t{reach} * ps + 4 + 3) / 4 * 4; // 16-byte multiple
    // Sums: dstW * nch doubles (or floats), and room for a fourth lane.
    const int64_t sums = (int64_t{dstW} * nch + 2) * 8;
    const int64_t bytes = acc * 4 + sums + int64_t{dstW} * static_cast<int64_t>(sizeof(Group));
    return {acc, bytes};
}
// The columns the groups of a call reach (at least n).
inline int Reach(int dstW, int n, double sx, int areaCase)
{
    const int Rx = Floor(sx);
    const int64_t whole = int64_t{dstW} * Rx;
    // Partial groups end before column trunc(dstW * sx) + 2; whole ones at dstW * Rx.
    const double partial = std::trunc(dstW * sx) + 2.0;
    const double r = (areaCase & 2) ? partial : static_cast<double>(whole);
    return r > n ? (r < INT_MAX / 8 ? static_cast<int>(r) : INT_MAX / 8) : n;
}

// The call's block, or null when it cannot be had (no columns, or too
// large).
inline void* Accumulator(int n, int ps, int dstW, int nch, double sx, int areaCase)
{
    if (n <= 0 || dstW <= 0)
        return nullptr;
    const Layout l = BlockLayout(Reach(dstW, n, sx, areaCase), ps, dstW, nch);
    return l.bytes <= INT_MAX ? PixMalloc8u(static_cast<int>(l.bytes)) : nullptr;
}

// The kernel proper, on the caller's block. Source rows at or beyond
// rowLimit (the ROI's height) are not read.
template <class T>
void Rows(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx,
          double sy, double scale, int ps, int nch, int areaCase, void* block)
{
    const int Rx = Floor(sx), Ry = Floor(sy);
    const double ex = sx - Rx, ey = sy - Ry;
    const bool integer = areaCase == 0 && !std::is_same_v<T, float>;
    const bool partial = (areaCase & 2) != 0;
    const bool one = nch == 1;
    const Layout layout = BlockLayout(Reach(dstW, n, sx, areaCase), ps, dstW, nch);
    auto* accF = static_cast<float*>(block);
    auto* accI = static_cast<uint32_t*>(block);
    auto* sums = reinterpret_cast<double*>(accF + layout.accElems);
    auto* groups = reinterpret_cast<Group*>(sums + static_cast<size_t>(dstW) * nch + 2);
    const int reach = MakeGroups(dstW, n, Rx, sx, ex, partial, groups);
    (void)reach;
    const Order order = OrderOf(one, partial, areaCase == 0);
    const int len = n * ps;
    // Integer block sums that fit 31 bits (and column sums that fit 32).
    constexpr int64_t kTop = std::is_same_v<T, uint16_t> ? 65535 : 255;
    [[maybe_unused]] const bool small = integer && int64_t{Rx} * Ry * kTop < (int64_t{1} << 31);

#if PIX_LEVEL >= 1
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (integer && Rx == 2 && Ry == 2 && scale == 0.25 && ps == nch) {
            for (int i = 0; i < dstH; ++i)
                HalveRow(Row(src, srcStep, 2 * i), Row(src, srcStep, 2 * i + 1), RowOf(dst, dstStep, i), dstW, ps);
            return;
        }
    }
#endif

    int p = 0;     // row cursor of cases 1 and 3
    double h = ey; // share of the cursor row left to the current destination row
    for (int i = 0; i < dstH; ++i) {
        PIX_VFN(PixZero8u)(static_cast<uint8_t*>(block), static_cast<int>(layout.accElems * 4));
        // Rows.
        if (areaCase == 0) {
            const T* first = Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry);
            if (integer)
                ColumnSum(first, srcStep, n, Ry, accI, ps);
            else
                ColumnSum(first, srcStep, n, Ry, accF, ps);
        } else if (areaCase == 2) {
            for (int r = 0; r < Ry; ++r)
                AddRow(Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry + r), accF, len, 1.0, true);
        } else {
            // The running schedule: a row past the ROI (a partial row after
            // a height within 1e-7 of whole rows) is not read.
            auto add = [&](int row, double w, bool whole) {
                if (row < rowLimit)
                    AddRow(Row(src, srcStep, row), accF, len, w, whole);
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

        // Columns into the row of sums, then the store.
        T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(i) * dstStep);
        if (integer) {
#if PIX_LEVEL >= 1
            if (small) {
                // Every block sum fits 31 bits: 32-bit sums, a pixel's
                // channels in four lanes (ps 3, 4) or pairs of columns (C1,
                // Rx 2) at a time.
                auto* sumsI = reinterpret_cast<int32_t*>(sums);
                int j = 0;
                if (ps == 1 && Rx == 2) {
                    for (; dstW - j >= 4; j += 4) {
                        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(accI + 2 * j));
                        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(accI + 2 * j + 4));
                        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
                        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(sumsI + j), _mm_add_epi32(even, odd));
                    }
                }
                if (ps == 1) {
                    for (; j < dstW; ++j) {
                        const uint32_t* a = accI + static_cast<size_t>(groups[j].runFrom);
                        uint32_t t = 0;
                        for (int c = 0; c < Rx; ++c)
                            t += a[c];
                        sumsI[j] = static_cast<int32_t>(t);
                    }
                } else {
                    for (; j < dstW; ++j) {
                        const uint32_t* a = accI + static_cast<size_t>(groups[j].runFrom) * ps;
                        __m128i t = _mm_setzero_si128();
                        for (int c = 0; c < Rx; ++c)
                            t = _mm_add_epi32(t, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c * ps)));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(sumsI + static_cast<size_t>(j) * nch), t);
                    }
                }
                StoreRow(out, sumsI, dstW, ps, nch, scale);
                continue;
            }
#endif
            for (int j = 0; j < dstW; ++j) {
                const Group& g = groups[j];
                const uint32_t* a = accI + static_cast<size_t>(g.runFrom) * ps;
                for (int ch = 0; ch < nch; ++ch) {
                    uint64_t s = 0;
                    for (int c = 0; c < g.runLen; ++c)
                        s += a[static_cast<size_t>(c) * ps + ch];
                    sums[static_cast<size_t>(j) * nch + ch] = static_cast<double>(s);
                }
            }
            StoreRow(out, sums, dstW, ps, nch, scale);
            continue;
        }
        // Float sums, rounded to float (level 0 included).
        auto* sumsF = reinterpret_cast<float*>(sums);
        if (one || kOrder == 0) {
            for (int j = 0; j < dstW; ++j)
                for (int ch = 0; ch < nch; ++ch)
                    sumsF[static_cast<size_t>(j) * nch + ch] =
                        static_cast<float>(GroupSum(accF + ch, ps, groups[j], order));
        } else {
#if PIX_LEVEL >= 1
            // Four lanes a pixel; a three-channel pixel's fourth lane lands
            // on the next pixel's first sum, written after it.
            for (int j = 0; j < dstW; ++j)
                _mm_storeu_ps(sumsF + static_cast<size_t>(j) * nch, GroupSum4(accF, ps, groups[j], order));
#endif
        }
        StoreRow(out, sumsF, dstW, ps, nch, scale);
    }
}

// The kernel with a block of its own: 0 for an area case outside 0 to 3
// (nothing done), -9 with nothing written when there is no block.
template <class T>
PixStatus Kernel(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx,
                 double sy, double scale, int ps, int nch, int areaCase)
{
    if (areaCase < 0 || areaCase > 3)
        return PixStsOk;
    void* block = Accumulator(n, ps, dstW, nch, sx, areaCase);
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
    void* block = Accumulator(n, ps, dstW, nch, rx, areaCase);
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
