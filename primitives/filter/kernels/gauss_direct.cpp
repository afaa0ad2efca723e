// GaussDirect8uC1 of variants 5 and 4: the 3x3 Gaussian straight from the
// source rows, 16 pixels per step with aligned destination stores, no work
// memory; a block reads the source only between columns x - 1 and x + 16 of
// its pixels. The 5x5 Gaussian from three weighted sums of each source
// column, a chunk of columns at a time in a stack buffer, 16 bytes per step.
// Gauss5x5Direct8uC4: the same 5x5 on every byte of four-byte pixels.
#include "pix/pix_kernel.h"

#include "filter_level.h"
#include "filter_wide.h"
#include "fixed_math.h"

namespace PIX_KNS {
namespace {

uint8_t Pixel3(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int x)
{
    auto v = [&](int u) { return r0[u] + 2 * r1[u] + r2[u]; };
    return static_cast<uint8_t>(fixed::RoundGauss16(v(x - 1) + 2 * v(x) + v(x + 1)));
}

// Byte x of the 5x5 result, its neighbours CH bytes apart.
template <int CH = 1>
uint8_t Pixel5(const uint8_t* const r[5], int x)
{
    static constexpr int w[3][3] = {{2, 7, 12}, {7, 31, 52}, {12, 52, 127}};
    uint32_t s = 0;
    for (int k = -2; k <= 2; ++k) {
        const int* c = w[2 - (k < 0 ? -k : k)];
        const int u = x + CH * k;
        s += static_cast<uint32_t>(c[0] * (r[0][u] + r[4][u]) + c[1] * (r[1][u] + r[3][u]) + c[2] * r[2][u]);
    }
    return static_cast<uint8_t>(((s + 286u) * 29382u) >> 24);
}

// Columns x + k (k = -1 .. 1) of 16-bit lanes held as four halves: L0, L1
// from columns x - 1 .. x + 14 and R0, R1 from x + 1 .. x + 16. Half h of
// the outputs (columns x + 8h ..) takes the centre column through a byte
// alignment.
struct Halves {
    __m128i l0, l1, r0, r1;
};
inline __m128i Column(const Halves& v, int h, int k)
{
    if (k < 0)
        return h ? v.l1 : v.l0;
    if (k > 0)
        return h ? v.r1 : v.r0;
    return h ? _mm_alignr_epi8(v.r1, v.r0, 14) : _mm_alignr_epi8(v.l1, v.l0, 2);
}

inline void Widen(__m128i b, __m128i* lo, __m128i* hi)
{
    const __m128i z = _mm_setzero_si128();
    *lo = _mm_unpacklo_epi8(b, z);
    *hi = _mm_unpackhi_epi8(b, z);
}

// 16 pixels at x of the 3x3 mask: vertical 1 2 1 sums of two 16-column
// loads (at x - 1 and x + 1) in 16-bit lanes, then 1 2 1 across and the
// rounding to even.
__m128i Block3(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int x)
{
    Halves v;
    __m128i* out[2][2] = {{&v.l0, &v.l1}, {&v.r0, &v.r1}};
    for (int side = 0; side < 2; ++side) {
        const int u = x - 1 + 2 * side;
        __m128i alo, ahi, blo, bhi, clo, chi;
        Widen(Load16(r0 + u), &alo, &ahi);
        Widen(Load16(r1 + u), &blo, &bhi);
        Widen(Load16(r2 + u), &clo, &chi);
        *out[side][0] = _mm_add_epi16(_mm_add_epi16(alo, clo), _mm_add_epi16(blo, blo));
        *out[side][1] = _mm_add_epi16(_mm_add_epi16(ahi, chi), _mm_add_epi16(bhi, bhi));
    }
    const __m128i seven = _mm_set1_epi16(7), one = _mm_set1_epi16(1);
    __m128i res[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i m = Column(v, h, 0);
        const __m128i t = _mm_add_epi16(_mm_add_epi16(Column(v, h, -1), Column(v, h, 1)), _mm_add_epi16(m, m));
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(t, 4), one);
        res[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, seven), odd), 4);
    }
    return _mm_packus_epi16(res[0], res[1]);
}

// Bytes a pass over the 5x5 column sums: the sums of a chunk stay in the
// first-level cache between the two passes.
constexpr int kChunk5 = 256;

// The 5x5 weighted column sums of `cols` (8 or more) byte columns from byte
// x of the rows r[0 .. 4], 8 at a time, the last step overlapping the one
// before. With o, n and c the sums of the outer rows, of the inner rows and
// the centre row: s0 = 12o + 52n + 127c + 286 (the weights of the centre
// column and the bias), s1 = 7o + 31n + 52c (the columns one pixel either
// side), s2 = 2o + 7n + 12c (two pixels either side), each below 65536.
void WeightedColumns5(const uint8_t* const r[5], ptrdiff_t x, int cols, uint16_t* s0, uint16_t* s1, uint16_t* s2)
{
    // Constants the compiler takes as unknown: a multiply by one stays one
    // multiply instead of a longer run of shifts and adds.
    auto k = [](short v) {
        __m128i c = _mm_set1_epi16(v);
        __asm__("" : "+x"(c));
        return c;
    };
    const __m128i k7 = k(7), k12 = k(12), k31 = k(31), k52 = k(52), k127 = k(127), bias = _mm_set1_epi16(286);
    auto add = [](__m128i a, __m128i b) { return _mm_add_epi16(a, b); };
    auto mul = [](__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); };
    for (int j = 0; j < cols; j += 8) {
        const int u = std::min(j, cols - 8);
        __m128i w[5];
        for (int q = 0; q < 5; ++q)
            w[q] = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[q] + x + u)));
        const __m128i o = add(w[0], w[4]), n = add(w[1], w[3]), c = w[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s0 + u),
                         add(add(mul(o, k12), mul(n, k52)), add(mul(c, k127), bias)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s1 + u), add(add(mul(o, k7), mul(n, k31)), mul(c, k52)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s2 + u), add(add(o, o), add(mul(n, k7), mul(c, k12))));
    }
}

// Eight 5x5 results (16-bit lanes) for the byte columns i + 2 * CH .. from
// the weighted column sums (CH bytes a pixel): S + 286 is the centre
// column's s0, plus s1 of the columns one pixel either side, plus s2 of
// those two pixels either side; each pair adds in 16 bits, the three terms
// in 32 bits, then ((S + 286) * 29382) >> 24.
template <int CH>
__m128i Weigh5(const uint16_t* s0, const uint16_t* s1, const uint16_t* s2, int i)
{
    auto at = [](const uint16_t* p) { return Load16(p); };
    const __m128i a = at(s0 + i + 2 * CH);
    const __m128i b = _mm_add_epi16(at(s1 + i + CH), at(s1 + i + 3 * CH));
    const __m128i c = _mm_add_epi16(at(s2 + i), at(s2 + i + 4 * CH));
    const __m128i z = _mm_setzero_si128(), mul = _mm_set1_epi32(29382);
    __m128i q[2];
    for (int h = 0; h < 2; ++h) {
        auto wide = [h, z](__m128i v) { return h ? _mm_unpackhi_epi16(v, z) : _mm_unpacklo_epi16(v, z); };
        q[h] = _mm_srli_epi32(_mm_mullo_epi32(_mm_add_epi32(_mm_add_epi32(wide(a), wide(b)), wide(c)), mul), 24);
    }
    return _mm_packus_epi32(q[0], q[1]);
}

// One destination row of the 5x5 mask, `bytes` bytes (16 or more), CH
// bytes a pixel, from the rows r[0 .. 4]: the weighted column sums of a
// chunk, then 16 bytes a step, the last step overlapping the one before.
template <int CH>
void Gauss5Row(const uint8_t* const r[5], uint8_t* d, int bytes)
{
    constexpr int kEdge = 2 * CH;
    alignas(16) uint16_t s[3][kChunk5 + 2 * kEdge];
    for (int x0 = 0; x0 < bytes; x0 += kChunk5) {
        int start = x0, n = std::min(kChunk5, bytes - x0);
        if (n < 16) {
            start = bytes - 16;
            n = 16;
        }
        WeightedColumns5(r, static_cast<ptrdiff_t>(start) - kEdge, n + 2 * kEdge, s[0], s[1], s[2]);
        for (int j = 0; j < n; j += 16) {
            const int i = std::min(j, n - 16);
            const __m128i v = _mm_packus_epi16(Weigh5<CH>(s[0], s[1], s[2], i), Weigh5<CH>(s[0], s[1], s[2], i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + start + i), v);
        }
    }
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

namespace {

// Runs `row(rows, d)` for each destination row d with the source rows it
// takes (rows y - r .. y + r). On variant 5 with its wide kernels,
// `wideRows(rows, d, count)` takes up to four destination rows at a time
// (rows y - r .. y + count - 1 + r), and `row` one row when it returns less
// than the width.
template <class WideRows, class Row>
void EachDestinationRow(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height, int r,
                        WideRows wideRows, Row row)
{
    const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    for (int y = 0; y < height; ++y) {
        const int count = wide ? std::min(4, height - y) : 1;
        const uint8_t* rows[8];
        for (int k = -r; k < r + count; ++k)
            rows[k + r] = RowOf(pSrc, srcStep, static_cast<ptrdiff_t>(y) + k);
        uint8_t* d[4];
        for (int m = 0; m < count; ++m)
            d[m] = RowOf(pDst, dstStep, y + m);
        if (wide && wideRows(rows, d, count) == width) {
            y += count - 1;
            continue;
        }
        row(rows, d[0]);
    }
}

}  // namespace

void PIX_VFN(GaussDirect8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height,
                              int maskSize)
{
    const int r = maskSize == 3 ? 1 : 2;
    EachDestinationRow(
        pSrc, srcStep, pDst, dstStep, width, height, r,
        [&](const uint8_t* const* rows, uint8_t* const* d, int count) {
            return pixwide::GaussDirectRows8uC1(rows, d, count, width, r);
        },
        [&](const uint8_t* const* rows, uint8_t* d) {
            auto pixel = [&](int x) { return r == 1 ? Pixel3(rows[0], rows[1], rows[2], x) : Pixel5(rows, x); };
            if (r == 2 && width >= 16)
                return Gauss5Row<1>(rows, d, width);
            const int misalign = static_cast<int>(reinterpret_cast<uintptr_t>(d) & 15);
            const int head = misalign ? std::min(width, 16 - misalign) : 0;
            int x = 0;
            for (; x < head; ++x)
                d[x] = pixel(x);
            for (; r == 1 && x + 16 <= width; x += 16)
                _mm_store_si128(reinterpret_cast<__m128i*>(d + x), Block3(rows[0], rows[1], rows[2], x));
            for (; x < width; ++x)
                d[x] = pixel(x);
        });
}

void PIX_VFN(Gauss5x5Direct8uC4)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    const int bytes = 4 * width;
    EachDestinationRow(
        pSrc, srcStep, pDst, dstStep, width, height, 2,
        [&](const uint8_t* const* rows, uint8_t* const* d, int count) {
            return pixwide::Gauss5x5DirectRows8uC4(rows, d, count, width);
        },
        [&](const uint8_t* const* rows, uint8_t* d) {
            if (bytes >= 16)
                return Gauss5Row<4>(rows, d, bytes);
            for (int x = 0; x < bytes; ++x)
                d[x] = Pixel5<4>(rows, x);
        });
}
