// The arithmetic the area-average kernels share (the 8u, 16u and 32f
// kernels and the packed 4:2:2 one): source rows added into an accumulator
// row, the groups of accumulator columns that make one destination element,
// their sums in each level's order, and the rounded stores. Included by the
// per-level kernel sources after pix/pix_kernel.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "pix/pix_core.h"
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

// A source row to add: whole, or each element times w.
template <class T>
struct RowTap {
    const T* row;
    double w;
    bool whole;
};

// Adds up to kRowTaps source rows of len elements into the accumulator, in
// the order given, in one pass: each element takes the rows' terms one after
// the other. Level 0 adds in double and rounds each sum; the others round
// each weighted term to float and add in float.
inline constexpr int kRowTaps = 8;
template <class T>
void AddRows(const RowTap<T>* taps, int count, float* acc, int len)
{
    int e = 0;
#if PIX_LEVEL >= 1
    __m128d wv[kRowTaps];
    for (int t = 0; t < count; ++t)
        wv[t] = _mm_set1_pd(taps[t].w);
    if constexpr (std::is_same_v<T, uint8_t>) {
        // Sixteen bytes a step.
        const __m128i z = _mm_setzero_si128();
        for (; len - e >= 16; e += 16) {
            __m128 a[4];
            for (int k = 0; k < 4; ++k)
                a[k] = _mm_loadu_ps(acc + e + 4 * k);
            for (int t = 0; t < count; ++t) {
                const __m128i b = Load16(taps[t].row + e);
                const __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
                const __m128 v[4] = {
                    _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)),
                    _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z))};
                for (int k = 0; k < 4; ++k)
                    a[k] = _mm_add_ps(a[k], taps[t].whole ? v[k] : Weighted(v[k], wv[t]));
            }
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(acc + e + 4 * k, a[k]);
        }
    }
    for (; len - e >= 4; e += 4) {
        __m128 a = _mm_loadu_ps(acc + e);
        for (int t = 0; t < count; ++t)
            a = _mm_add_ps(a, taps[t].whole ? Four(taps[t].row + e) : Weighted(Four(taps[t].row + e), wv[t]));
        _mm_storeu_ps(acc + e, a);
    }
#endif
    // The rest a row at a time (an element's terms still in row order).
    for (int t = 0; t < count; ++t) {
        const T* row = taps[t].row;
        const double w = taps[t].w;
        if (taps[t].whole)
            for (int k = e; k < len; ++k)
                acc[k] = kOrder == 0 ? static_cast<float>(static_cast<double>(acc[k]) + row[k])
                                     : acc[k] + static_cast<float>(row[k]);
        else
            for (int k = e; k < len; ++k)
                acc[k] = kOrder == 0 ? static_cast<float>(static_cast<double>(acc[k]) + w * row[k])
                                     : acc[k] + static_cast<float>(row[k] * w);
    }
}

// Collects source rows and adds them kRowTaps at a time, in order.
template <class T>
class RowAdder {
public:
    RowAdder(float* acc, int len) : acc_(acc), len_(len) {}
    ~RowAdder() { flush(); }
    void add(const T* row, double w, bool whole)
    {
        if (count_ == kRowTaps)
            flush();
        taps_[count_++] = {row, w, whole};
    }
    void flush()
    {
        if (count_)
            AddRows(taps_, count_, acc_, len_);
        count_ = 0;
    }

private:
    float* acc_;
    int len_;
    RowTap<T> taps_[kRowTaps];
    int count_ = 0;
};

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
    int first;  // -1: none
    int runFrom;
    int runLen;
    int last;  // -1: none
    double firstW;
    double lastW;
};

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

#if PIX_LEVEL >= 1
// Four groups of one channel summed at once, one per lane, for sources that
// are never negative: a lane's absent first or last column and the end of a
// shorter run read an accumulator entry that is always zero (with weight 0),
// which leaves a non-negative sum as it was. Runs no longer than kLaneRun
// are summed one at a time in every order, so the lanes add as GroupSum.
inline constexpr int kLaneRun = 3;
struct LaneGroup {
    int32_t at[2 + kLaneRun][4];  // first, last, run entries
    double w[2][4];               // first and last weights
};

// The lane groups of count groups; group e reads entry offset(e) +
// column * stride(e); zero is the always-zero entry. False when a run is
// too long.
template <class Entry>
inline bool MakeLanes(const Group* g, int count, int zero, Entry entry, LaneGroup* out)
{
    for (int e = 0; e < count; ++e)
        if (g[e].runLen > kLaneRun)
            return false;
    for (int q = 0; q + 4 <= count; q += 4) {
        LaneGroup& L = out[q / 4];
        for (int l = 0; l < 4; ++l) {
            const Group& gr = g[q + l];
            L.at[0][l] = gr.first >= 0 ? entry(q + l, gr.first) : zero;
            L.w[0][l] = gr.first >= 0 ? gr.firstW : 0.0;
            L.at[1][l] = gr.last >= 0 ? entry(q + l, gr.last) : zero;
            L.w[1][l] = gr.last >= 0 ? gr.lastW : 0.0;
            for (int k = 0; k < kLaneRun; ++k)
                L.at[2 + k][l] = k < gr.runLen ? entry(q + l, gr.runFrom + k) : zero;
        }
    }
    return true;
}

inline __m128 Gather(const float* acc, const int32_t* at)
{
    return _mm_setr_ps(acc[at[0]], acc[at[1]], acc[at[2]], acc[at[3]]);
}
// Each lane times its own weight in double, rounded to float.
inline __m128 Weighted(__m128 v, const double* w)
{
    const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(v), _mm_loadu_pd(w));
    const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), _mm_loadu_pd(w + 2));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}
inline __m128 LaneSum(const float* acc, const LaneGroup& L, int run)
{
    __m128 a = Weighted(Gather(acc, L.at[0]), L.w[0]);
    for (int k = 0; k < run; ++k)
        a = _mm_add_ps(a, Gather(acc, L.at[2 + k]));
    return _mm_add_ps(a, Weighted(Gather(acc, L.at[1]), L.w[1]));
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
        const __m128d k = _mm_set1_pd(scale), half = _mm_set1_pd(0.5), hi = _mm_set1_pd(top), lo = _mm_setzero_pd();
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
                Store16(out + e,
                        _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(two(sums + e)), _mm_cvtpd_ps(two(sums + e + 2)))));
                Store16(out + e + 4, _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(two(sums + e + 4)),
                                                                    _mm_cvtpd_ps(two(sums + e + 6)))));
            } else if constexpr (std::is_same_v<T, uint8_t>) {
                const __m128i w = _mm_packs_epi32(four(sums + e), four(sums + e + 4));
                Store8(out + e, _mm_packus_epi16(w, w));
            } else {
                // 0 .. 65535 through the signed pack: bias by -32768 and back.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i w =
                    _mm_packs_epi32(_mm_sub_epi32(four(sums + e), bias), _mm_sub_epi32(four(sums + e + 4), bias));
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

}  // namespace area
}  // namespace PIX_KNS
