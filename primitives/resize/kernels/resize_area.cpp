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
//
// The SIMD levels run the same arithmetic in vectors: rows four or sixteen
// elements at a time, the column groups (made once per call) a pixel's three
// or four channels at a time or, for one channel with short runs, four
// pixels at a time, and the stores eight elements at a time; 8u halving
// (2 x 2 blocks, scale 1/4) takes a path of its own, (a + b + c + d + 2) >> 2.
#include "pix/pix_kernel.h"

#include <algorithm>
#include <cmath>

#include "core/core_variants.h"
#include "resize/resize_variants.h"
#include "resize_driver.h"
#include "resize_area_kernels.h"
#include "resize_area_sum.h"
#include "resize_floor.h"

namespace PIX_KNS {
namespace area {

// ---- Column groups ----

// The groups of the dstW destination columns (the same for every row), into
// g unless it is null. Returns the number of accumulator columns they reach
// (at least n).
int64_t MakeGroups(int dstW, int n, int Rx, double sx, double ex, bool partial, Group* g)
{
    int64_t reach = n;
    if (!partial) {
        for (int j = 0; j < dstW; ++j) {
            const int from = static_cast<int>(std::min<int64_t>(int64_t{j} * Rx, n));
            if (g)
                g[j] = {-1, from, Rx, -1, 0.0, 0.0};
            reach = std::max<int64_t>(reach, int64_t{from} + Rx);
        }
        return reach;
    }
    int64_t x = Rx;
    double b = ex;
    for (int j = 0; j < dstW; ++j) {
        Group gr{-1, 0, 0, -1, 0.0, 0.0};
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
            gr.runFrom = static_cast<int>(std::min<int64_t>(x + 1, INT_MAX / 8));
            gr.runLen = jj;
            x += int64_t{jj} + 1;
            if (b > kBias && x < n) {
                gr.last = static_cast<int>(x);
                gr.lastW = b;
            }
        }
        reach = std::max<int64_t>(
            {reach, int64_t{gr.first} + 1, int64_t{gr.runFrom} + std::max(gr.runLen, 0), int64_t{gr.last} + 1});
        if (g)
            g[j] = gr;
    }
    return reach;
}

// ---- Halving ----

#if PIX_LEVEL >= 1
// 8u blocks of 2 x 2 pixels of one, three or four channels scaled by exactly 1/4:
// each element is (a + b + c + d + 2) >> 2, which is trunc(sum * 0.25 + 0.5)
// exactly. Rows r0 and r1 give dstW pixels.
inline void HalveRow(const uint8_t* r0, const uint8_t* r1, uint8_t* out, int dstW, int ps)
{
    const int count = dstW * ps;  // destination elements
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
        const __m128i z = _mm_setzero_si128();
#if PIX_LEVEL >= 3
        // Four pixels (twelve elements) a step from 24 bytes of each row:
        // the even and the odd source pixels gathered by byte shuffles from
        // bytes 0 .. 15 and 8 .. 23.
        const char o = static_cast<char>(0x80);
        const __m128i evenA = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, o, o, o, o, o, o, o);
        const __m128i evenB = _mm_setr_epi8(o, o, o, o, o, o, o, o, o, 10, 11, 12, o, o, o, o);
        const __m128i oddA = _mm_setr_epi8(3, 4, 5, 9, 10, 11, 15, o, o, o, o, o, o, o, o, o);
        const __m128i oddB = _mm_setr_epi8(o, o, o, o, o, o, o, 8, 9, 13, 14, 15, o, o, o, o);
        auto sums = [&](const uint8_t* r, __m128i& lo, __m128i& hi) {
            const __m128i a = Load16(r), b = Load16(r + 8);
            const __m128i ev = _mm_or_si128(_mm_shuffle_epi8(a, evenA), _mm_shuffle_epi8(b, evenB));
            const __m128i od = _mm_or_si128(_mm_shuffle_epi8(a, oddA), _mm_shuffle_epi8(b, oddB));
            lo = _mm_add_epi16(_mm_unpacklo_epi8(ev, z), _mm_unpacklo_epi8(od, z));
            hi = _mm_add_epi16(_mm_unpackhi_epi8(ev, z), _mm_unpackhi_epi8(od, z));
        };
        for (; count - e >= 12; e += 12) {
            __m128i lo0, hi0, lo1, hi1;
            sums(r0 + 2 * e, lo0, hi0);
            sums(r1 + 2 * e, lo1, hi1);
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo0, lo1), two), 2);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi0, hi1), two), 2);
            const __m128i v = _mm_packus_epi16(lo, hi);
            Store8(out + e, v);
            Store4(out + e + 8, _mm_srli_si128(v, 8));
        }
#endif
        // Two pixels (six elements) a step from twelve bytes of each row; a
        // step reads 16 bytes and writes 8, so it runs while eight elements
        // are left.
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

// ---- Rows of cases 1 and 3 ----

// The running schedule of the source rows of each destination row, handed
// to add(row, weight, whole) in order: a shared row already taken whole is
// stepped past, and a row past the ROI (a partial row after a height within
// 1e-7 of whole rows) is not read. Next is called for rows 0, 1, 2, ...
struct RowSchedule {
    int Ry;
    double sy, ey;
    int rowLimit;
    int p = 0;      // row cursor
    double h = ey;  // share of the cursor row left to the current destination row

    template <class Add>
    void Next(int i, Add add)
    {
        auto take = [&](int row, double w, bool whole) {
            if (row < rowLimit)
                add(row, w, whole);
        };
        if (i == 0) {
            for (int r = 0; r < Ry; ++r, ++p)
                take(p, 1.0, true);
            take(p, ey, false);
            return;
        }
        const double l = 1.0 - h;
        const int k = Floor(sy - l + kBias);
        h = (sy - l) - k;
        if (l > kBias)
            take(p, l, false);
        ++p;
        for (int r = 0; r < k; ++r, ++p)
            take(p, 1.0, true);
        if (h > kBias)
            take(p, h, false);
    }
};

#if PIX_LEVEL >= 3
// ---- 8u, one channel, with weights of few bits ----
//
// When every row weight is a multiple of 2^-qr and every column weight one
// of 2^-qc, and 255 times the largest weight sum of a destination pixel
// stays below 2^(24 - qr - qc), every term and every partial sum of the
// float arithmetic (a byte times a row weight, the accumulator times a
// column weight, and their sums in any order) is a multiple of 2^-(qr+qc)
// below 2^24 of them: each is exact, and the float sum of each destination
// pixel is the exact weighted sum, whatever the level's order of additions.
// Here that sum is computed in integers (row sums in 16 bits, in units of
// 2^-qr), then handed to the same store.

// w * 2^q for the least q up to kMaxQ that makes it whole, into *units;
// false for none.
inline constexpr int kMaxQ = 8;
inline bool FewBits(double w, int* q, int* units)
{
    for (int k = 0; k <= kMaxQ; ++k) {
        const double u = std::ldexp(w, k);
        if (u == std::trunc(u) && u < 65536.0) {
            *q = k;
            *units = static_cast<int>(u);
            return true;
        }
    }
    return false;
}

// acc[c] = sum of units[t] * rows[t][c] for c < n, 16-bit.
inline void AddRowsExact(const uint8_t* const* rows, const int* units, int count, uint16_t* acc, int n)
{
    int c = 0;
    const __m128i z = _mm_setzero_si128();
    for (; n - c >= 16; c += 16) {
        __m128i lo = z, hi = z;
        for (int t = 0; t < count; ++t) {
            const __m128i b = Load16(rows[t] + c), m = _mm_set1_epi16(static_cast<short>(units[t]));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(b, z), m));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(b, z), m));
        }
        Store16(acc + c, lo);
        Store16(acc + c + 8, hi);
    }
    for (; c < n; ++c) {
        int a = 0;
        for (int t = 0; t < count; ++t)
            a += units[t] * rows[t][c];
        acc[c] = static_cast<uint16_t>(a);
    }
}

// The terms of one destination column: accumulator columns and their
// weights in units of 2^-qc, in order (first, run, last); returns the count,
// or -1 past kMaxTerms.
inline constexpr int kMaxTerms = 4;
struct Term {
    int col, units;
};
inline int TermsOf(const Group& g, int qc, Term* out)
{
    int k = 0;
    auto put = [&](int col, double w) {
        if (k < kMaxTerms)
            out[k] = {col, static_cast<int>(std::ldexp(w, qc))};
        ++k;
    };
    if (g.first >= 0)
        put(g.first, g.firstW);
    for (int c = 0; c < g.runLen; ++c)
        put(g.runFrom + c, 1.0);
    if (g.last >= 0)
        put(g.last, g.lastW);
    return k <= kMaxTerms ? k : -1;
}

// Blocks of eight destination columns that share one pattern: lane l of
// block k takes, for each term slot, accumulator column base(k) + offset
// (below 16) times its units, so that two 16-byte loads from base(k) and
// byte shuffles gather every slot.
struct ColumnBlocks {
    __m128i lo[kMaxTerms], hi[kMaxTerms], units[kMaxTerms];
    int slots = 0;

    static int Base(const Group& g) { return g.first >= 0 ? g.first : (g.runLen > 0 ? g.runFrom : g.last); }

    // From block 1; true when every block from 1 on matches it and reads
    // within accLen.
    bool Make(const Group* groups, int blocks, int qc, int accLen)
    {
        if (blocks < 2)
            return false;
        Term t[8][kMaxTerms];
        int count[8];
        const int b1 = Base(groups[8]);
        for (int l = 0; l < 8; ++l) {
            count[l] = TermsOf(groups[8 + l], qc, t[l]);
            if (count[l] < 0)
                return false;
            slots = std::max(slots, count[l]);
        }
        alignas(16) uint8_t mLo[kMaxTerms][16], mHi[kMaxTerms][16];
        alignas(16) int16_t u[kMaxTerms][8];
        for (int k = 0; k < slots; ++k)
            for (int l = 0; l < 8; ++l) {
                const int o = k < count[l] ? t[l][k].col - b1 : 0;
                if (o < 0 || o >= 16)
                    return false;
                u[k][l] = static_cast<int16_t>(k < count[l] ? t[l][k].units : 0);
                for (int byte = 0; byte < 2; ++byte) {
                    mLo[k][2 * l + byte] = o < 8 ? static_cast<uint8_t>(2 * o + byte) : 0x80;
                    mHi[k][2 * l + byte] = o >= 8 ? static_cast<uint8_t>(2 * (o - 8) + byte) : 0x80;
                }
            }
        for (int k = 0; k < slots; ++k) {
            lo[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(mLo[k]));
            hi[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(mHi[k]));
            units[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(u[k]));
        }
        for (int blk = 1; blk < blocks; ++blk) {
            const int b = Base(groups[8 * blk]);
            if (b < 0 || int64_t{b} + 16 > accLen)
                return false;
            for (int l = 0; l < 8; ++l) {
                Term m[kMaxTerms];
                const int c = TermsOf(groups[8 * blk + l], qc, m);
                if (c != count[l])
                    return false;
                for (int k = 0; k < c; ++k)
                    if (m[k].col - b != t[l][k].col - b1 || m[k].units != t[l][k].units)
                        return false;
            }
        }
        return true;
    }

    // Eight 16-bit sums of block at base.
    __m128i Sum(const uint16_t* acc, int base) const
    {
        const __m128i a = Load16(acc + base), b = Load16(acc + base + 8);
        __m128i t = _mm_setzero_si128();
        for (int k = 0; k < slots; ++k) {
            const __m128i v = _mm_or_si128(_mm_shuffle_epi8(a, lo[k]), _mm_shuffle_epi8(b, hi[k]));
            t = _mm_add_epi16(t, _mm_mullo_epi16(v, units[k]));
        }
        return t;
    }
};

// The destination rows of cases 1 to 3 of 8u, one channel, where the weights
// allow it; false (nothing written) where they do not.
bool ExactRows(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int n, int dstW, int dstH,
               RowSchedule schedule, int areaCase, const Group* groups, int accElems, void* block, double* sums,
               double scale)
{
    constexpr int kMaxTaps = 8;
    auto rowsOf = [&](RowSchedule& s, int i, auto put) {
        if (areaCase == 2) {
            for (int r = 0; r < s.Ry; ++r)
                put(i * s.Ry + r, 1.0, true);
        } else {
            s.Next(i, put);
        }
    };
    // Row weights: the schedule run once ahead; the largest row sum in
    // units of 2^-qr.
    int qr = 0;
    bool ok = true;
    {
        RowSchedule ahead = schedule;
        for (int i = 0; i < dstH && ok; ++i) {
            int count = 0;
            rowsOf(ahead, i, [&](int, double w, bool whole) {
                int q = 0, u = 1;
                ok = ok && ++count <= kMaxTaps && (whole || FewBits(w, &q, &u));
                qr = std::max(qr, q);
            });
        }
    }
    if (!ok)
        return false;
    int64_t rowUnits = 0;
    {
        RowSchedule ahead = schedule;
        for (int i = 0; i < dstH; ++i) {
            int64_t sum = 0;
            rowsOf(ahead, i,
                   [&](int, double w, bool whole) { sum += static_cast<int64_t>(std::ldexp(whole ? 1.0 : w, qr)); });
            rowUnits = std::max(rowUnits, sum);
        }
    }
    // Column weights, and the largest column sum in units of 2^-qc.
    int qc = 0;
    for (int j = 0; j < dstW && ok; ++j) {
        int q = 0, u = 0;
        if (groups[j].first >= 0)
            ok = ok && FewBits(groups[j].firstW, &q, &u);
        qc = std::max(qc, q);
        if (groups[j].last >= 0)
            ok = ok && FewBits(groups[j].lastW, &q, &u);
        qc = std::max(qc, q);
    }
    if (!ok || qr + qc > kMaxQ)
        return false;
    int64_t colUnits = 0;
    for (int j = 0; j < dstW; ++j) {
        const Group& g = groups[j];
        const double units = (g.first >= 0 ? g.firstW : 0.0) + std::max(g.runLen, 0) + (g.last >= 0 ? g.lastW : 0.0);
        colUnits = std::max(colUnits, static_cast<int64_t>(std::ldexp(units, qc)));
    }
    // 16-bit row sums; pixel sums below 2^24 units (exact in float).
    const int64_t rowTop = 255 * rowUnits, pixelTop = rowTop * colUnits;
    if (rowTop >= 65536 || pixelTop >= (int64_t{1} << 24))
        return false;

    // Blocks of eight columns with 16-bit pixel sums, or the general path.
    const int accLen = accElems * 2;
    ColumnBlocks cb;
    const int blocks = dstW / 8;
    if (pixelTop >= 65536 || !cb.Make(groups, blocks, qc, accLen))
        return false;

    // The accumulator row in 16 bits; columns from n on stay zero.
    auto* acc = static_cast<uint16_t*>(block);
    std::fill(acc + n, acc + accLen, uint16_t{0});
    auto* sumsF = reinterpret_cast<float*>(sums);
    const float unit = std::ldexp(1.0f, -(qr + qc));
    const double colScale = std::ldexp(1.0, qc);
    const __m128 unitV = _mm_set1_ps(unit);
    // Few distinct sums: each one's byte from a table, made by the store's
    // own arithmetic.
    constexpr int kTable = 16384;
    uint8_t table[kTable];
    const bool byTable = pixelTop < kTable;
    if (byTable)
        for (int k = 0; k <= pixelTop; ++k)
            Store(table + k, static_cast<double>(static_cast<float>(k) * unit), scale);
    for (int i = 0; i < dstH; ++i) {
        const uint8_t* rows[kMaxTaps];
        int units[kMaxTaps];
        int count = 0;
        rowsOf(schedule, i, [&](int row, double w, bool whole) {
            rows[count] = Row(src, srcStep, row);
            units[count++] = static_cast<int>(std::ldexp(whole ? 1.0 : w, qr));
        });
        AddRowsExact(rows, units, count, acc, n);
        uint8_t* out = RowOf(dst, dstStep, i);
        int j = 0;
        // Block 0 (the first column's group may differ) one at a time.
        auto one = [&](int col) {
            const Group& g = groups[col];
            int32_t t = 0;
            for (int c = 0; c < g.runLen; ++c)
                t += acc[g.runFrom + c];
            t <<= qc;
            if (g.first >= 0)
                t += static_cast<int32_t>(g.firstW * colScale) * acc[g.first];
            if (g.last >= 0)
                t += static_cast<int32_t>(g.lastW * colScale) * acc[g.last];
            if (byTable)
                out[col] = table[t];
            else
                sumsF[col] = static_cast<float>(t) * unit;
        };
        for (; j < 8; ++j)
            one(j);
        const __m128i z = _mm_setzero_si128();
        for (int blk = 1; blk < blocks; ++blk, j += 8) {
            const __m128i t = cb.Sum(acc, ColumnBlocks::Base(groups[j]));
            if (byTable) {
                alignas(16) uint16_t k[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(k), t);
                for (int l = 0; l < 8; ++l)
                    out[j + l] = table[k[l]];
                continue;
            }
            _mm_storeu_ps(sumsF + j, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(t, z)), unitV));
            _mm_storeu_ps(sumsF + j + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(t, z)), unitV));
        }
        for (; j < dstW; ++j)
            one(j);
        if (!byTable)
            StoreRow(out, sumsF, dstW, 1, 1, scale);
    }
    return true;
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
inline Layout BlockLayout(int64_t reach, int ps, int dstW, int nch)
{
    const int64_t acc = (int64_t{reach} * ps + 4 + 3) / 4 * 4;  // 16-byte multiple
    // Sums: dstW * nch doubles (or floats), and room for a fourth lane.
    const int64_t sums = (int64_t{dstW} * nch + 2) * 8;
    int64_t bytes = acc * 4 + sums + int64_t{dstW} * static_cast<int64_t>(sizeof(Group));
#if PIX_LEVEL >= 1
    if (nch == 1)
        bytes += (int64_t{dstW} + 3) / 4 * static_cast<int64_t>(sizeof(LaneGroup));
#endif
    return {acc, bytes};
}
// The call's layout: the groups' reach worked out without storing them.
inline Layout LayoutOf(int dstW, int n, double sx, int areaCase, int ps, int nch)
{
    const int Rx = Floor(sx);
    return BlockLayout(MakeGroups(dstW, n, Rx, sx, sx - Rx, (areaCase & 2) != 0, nullptr), ps, dstW, nch);
}

// The call's block, or null when it cannot be had (no columns, or too
// large).
inline void* Accumulator(int n, int ps, int dstW, int nch, double sx, int areaCase)
{
    if (n <= 0 || dstW <= 0)
        return nullptr;
    const Layout l = LayoutOf(dstW, n, sx, areaCase, ps, nch);
    return l.bytes <= INT_MAX ? PixMalloc8u(static_cast<int>(l.bytes)) : nullptr;
}

// The kernel proper, on the caller's block. Source rows at or beyond
// rowLimit (the ROI's height) are not read.
template <class T>
void Rows(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx, double sy,
          double scale, int ps, int nch, int areaCase, void* block)
{
    const int Rx = Floor(sx), Ry = Floor(sy);
    const double ex = sx - Rx, ey = sy - Ry;
    const bool integer = areaCase == 0 && !std::is_same_v<T, float>;
    const bool partial = (areaCase & 2) != 0;
    const bool one = nch == 1;
    const Layout layout = LayoutOf(dstW, n, sx, areaCase, ps, nch);
    auto* accF = static_cast<float*>(block);
    auto* accI = static_cast<uint32_t*>(block);
    auto* sums = reinterpret_cast<double*>(accF + layout.accElems);
    auto* groups = reinterpret_cast<Group*>(sums + static_cast<size_t>(dstW) * nch + 2);
    MakeGroups(dstW, n, Rx, sx, ex, partial, groups);
    const Order order = OrderOf(one, partial, areaCase == 0);
    const int len = n * ps;
    // Integer block sums that fit 31 bits (and column sums that fit 32).
    constexpr int64_t kTop = std::is_same_v<T, uint16_t> ? 65535 : 255;
    [[maybe_unused]] const bool small = integer && int64_t{Rx} * Ry * kTop < (int64_t{1} << 31);
    // Integer column sums of more rows than 32 bits hold (over 2^32 / 255
    // rows for 8u, 2^32 / 65535 for 16u).
    const bool wide = integer && int64_t{Ry} * kTop >= (int64_t{1} << 32);
#if PIX_LEVEL >= 1
    // One channel of 8u or 16u: float sums four pixels at a time where the
    // runs are short.
    auto* lanes = reinterpret_cast<LaneGroup*>(groups + dstW);
    const bool useLanes = one && !integer && !std::is_same_v<T, float> &&
                          MakeLanes(
                              groups, dstW, static_cast<int>(layout.accElems - 1), [](int, int c) { return c; }, lanes);
    int run = 0;
    for (int j = 0; j < dstW; ++j)
        run = std::max(run, groups[j].runLen);
#endif

#if PIX_LEVEL >= 1
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (integer && Rx == 2 && Ry == 2 && scale == 0.25 && ps == nch) {
            for (int i = 0; i < dstH; ++i)
                HalveRow(Row(src, srcStep, 2 * i), Row(src, srcStep, 2 * i + 1), RowOf(dst, dstStep, i), dstW, ps);
            return;
        }
    }
#endif

#if PIX_LEVEL >= 3
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (!integer && one && ps == 1 &&
            ExactRows(src, dst, srcStep, dstStep, n, dstW, dstH, {Ry, sy, ey, rowLimit}, areaCase, groups,
                      static_cast<int>(layout.accElems), block, sums, scale))
            return;
    }
#endif

    RowSchedule schedule{Ry, sy, ey, rowLimit};
    for (int i = 0; i < dstH; ++i) {
        PIX_VFN(PixZero8u)(static_cast<uint8_t*>(block), static_cast<int>(layout.accElems * 4));
        // Rows.
        if (wide) {
            // Column sums could pass 32 bits: each block summed from the
            // source in 64 bits.
            T* out = RowOf(dst, dstStep, i);
            for (int j = 0; j < dstW; ++j)
                for (int ch = 0; ch < nch; ++ch) {
                    uint64_t s = 0;
                    for (int r = 0; r < Ry; ++r) {
                        const T* row = Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry + r);
                        for (int c = groups[j].runFrom; c < groups[j].runFrom + groups[j].runLen && c < n; ++c)
                            s += row[static_cast<size_t>(c) * ps + ch];
                    }
                    sums[static_cast<size_t>(j) * nch + ch] = static_cast<double>(s);
                }
            StoreRow(out, sums, dstW, ps, nch, scale);
            continue;
        }
        if (areaCase == 0) {
            const T* first = Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry);
            if (integer)
                ColumnSum(first, srcStep, n, Ry, accI, ps);
            else
                ColumnSum(first, srcStep, n, Ry, accF, ps);
        } else if (areaCase == 2) {
            RowAdder<T> adder(accF, len);
            for (int r = 0; r < Ry; ++r)
                adder.add(Row(src, srcStep, static_cast<ptrdiff_t>(i) * Ry + r), 1.0, true);
        } else {
            RowAdder<T> adder(accF, len);
            schedule.Next(i, [&](int row, double w, bool whole) { adder.add(Row(src, srcStep, row), w, whole); });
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
            int j = 0;
#if PIX_LEVEL >= 1
            if (useLanes)
                for (; dstW - j >= 4; j += 4)
                    _mm_storeu_ps(sumsF + j, LaneSum(accF, lanes[j / 4], run));
#endif
            for (; j < dstW; ++j)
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

}  // namespace area

// The nine kernels of this level (see resize_area_kernels.h).
#define RESIZE_AREA_KERNEL(name, T, nch)                                                                               \
    PixStatus name(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx, \
                   double sy, double scale, int areaCase)                                                              \
    {                                                                                                                  \
        return area::Kernel(src, dst, srcStep, dstStep, n, dstW, dstH, rowLimit, sx, sy, scale, nch, nch, areaCase);   \
    }
#define RESIZE_AREA_KERNEL_C3(name, T)                                                                                 \
    PixStatus name(const T* src, T* dst, int srcStep, int dstStep, int n, int dstW, int dstH, int rowLimit, double sx, \
                   double sy, double scale, int pixelStep, int areaCase)                                               \
    {                                                                                                                  \
        return area::Kernel(src, dst, srcStep, dstStep, n, dstW, dstH, rowLimit, sx, sy, scale,                        \
                            pixelStep == 4 ? 4 : 3, 3, areaCase);                                                      \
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

}  // namespace area
}  // namespace PIX_KNS

PixStatus PIX_VFN(ResizeAreaDriver)(const void* pSrc, PixSize srcSize, int srcStep, PixRect roi, void* pDst,
                                    int dstStep, PixSize dstSize, double xFactor, double yFactor, int pixelStep,
                                    int channels, ResizeElementType type, int planar)
{
    using namespace PIX_KNS::area;
    const int planes = planar ? (channels == 4 ? 4 : 3) : 1;
    if (PixStatus st =
            PIX_KNS::driver::CheckRequest(pSrc, pDst, planar ? planes : 0, srcSize, roi, dstSize, xFactor, yFactor);
        st != PixStsOk)
        return st;
    if (type != ResizeType8u && type != ResizeType16u && type != ResizeType32f)
        return PixStsBadInterpolation;  // 16s has no area kernel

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
            Rows(static_cast<const uint16_t*>(src), static_cast<uint16_t*>(dst), srcStep, dstStep, n, dstW, dstH, roiH,
                 rx, ry, scale, ps, nch, areaCase, block);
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
