// GaussDirect8uC1 of variants 5 and 4: the 3x3 and 5x5 Gaussian straight
// from the source rows, 16 pixels per step with aligned destination stores,
// no work memory. A block reads the source only between columns x - r and
// x + 15 + r of its pixels. Gauss5x5Direct8uC4: the 5x5 Gaussian of every
// byte of four-byte pixels, four pixels per step.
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

// Columns x + k (k = -2 .. 2) of 16-bit lanes held as four halves: L0, L1
// from columns x - r .. x - r + 15 and R0, R1 from x + r .. x + r + 15. Half
// h of the outputs takes column offset k through a byte alignment.
struct Halves {
    __m128i l0, l1, r0, r1;
};
template <int R>
inline __m128i Column(const Halves& v, int h, int k)
{
    if (k == -R)
        return h ? v.l1 : v.l0;
    if (k == R)
        return h ? v.r1 : v.r0;
    // Lane offset of column x + k (h = 0, from L) or x + 8 + k (h = 1,
    // from R) inside the pair.
    switch ((R + k) * 2 + (h ? 16 - 4 * R : 0)) {
    case 2: return _mm_alignr_epi8(v.l1, v.l0, 2);
    case 4: return _mm_alignr_epi8(v.l1, v.l0, 4);
    case 6: return _mm_alignr_epi8(v.l1, v.l0, 6);
    case 10: return _mm_alignr_epi8(v.r1, v.r0, 10);
    case 12: return _mm_alignr_epi8(v.r1, v.r0, 12);
    default: return _mm_alignr_epi8(v.r1, v.r0, 14);
    }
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
        const __m128i m = Column<1>(v, h, 0);
        const __m128i t = _mm_add_epi16(_mm_add_epi16(Column<1>(v, h, -1), Column<1>(v, h, 1)), _mm_add_epi16(m, m));
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(t, 4), one);
        res[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, seven), odd), 4);
    }
    return _mm_packus_epi16(res[0], res[1]);
}

// Sixteen 5x5 results from the row sums (`which` 0 outer, 1 inner, 2
// centre) of column x + k of output half h, col(which, h, k): the column
// pairs x +- 2 and x +- 1 and the centre weighted in 16-bit lanes (each
// below 65536), the three partial sums added in 32 bits, then
// ((S + 286) * 29382) >> 24.
template <class Col>
inline __m128i Weigh5(Col col)
{
    auto weigh = [](__m128i oo, __m128i ii, __m128i cc, int wo, int wi, int wc) {
        return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(oo, _mm_set1_epi16(static_cast<short>(wo))),
                                           _mm_mullo_epi16(ii, _mm_set1_epi16(static_cast<short>(wi)))),
                             _mm_mullo_epi16(cc, _mm_set1_epi16(static_cast<short>(wc))));
    };
    auto pair = [&](int which, int h, int k) { return _mm_add_epi16(col(which, h, -k), col(which, h, k)); };
    const __m128i z = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(286), mul = _mm_set1_epi32(29382);
    __m128i q[4];
    for (int h = 0; h < 2; ++h) {
        const __m128i parts[3] = {weigh(pair(0, h, 2), pair(1, h, 2), pair(2, h, 2), 2, 7, 12),
                                  weigh(pair(0, h, 1), pair(1, h, 1), pair(2, h, 1), 7, 31, 52),
                                  weigh(col(0, h, 0), col(1, h, 0), col(2, h, 0), 12, 52, 127)};
        __m128i s0 = bias, s1 = bias;
        for (const __m128i& p : parts) {
            s0 = _mm_add_epi32(s0, _mm_unpacklo_epi16(p, z));
            s1 = _mm_add_epi32(s1, _mm_unpackhi_epi16(p, z));
        }
        q[2 * h] = _mm_srli_epi32(_mm_mullo_epi32(s0, mul), 24);
        q[2 * h + 1] = _mm_srli_epi32(_mm_mullo_epi32(s1, mul), 24);
    }
    return _mm_packus_epi16(_mm_packus_epi32(q[0], q[1]), _mm_packus_epi32(q[2], q[3]));
}

// 16 pixels at x of the 5x5 mask: per column the outer (rows y +- 2),
// inner (y +- 1) and centre row sums from two 16-column loads (x - 2 and
// x + 2), then Weigh5.
__m128i Block5(const uint8_t* const r[5], int x)
{
    Halves o{}, in{}, c{};  // every half is set below; the braces quiet -O1 flow analysis
    for (int side = 0; side < 2; ++side) {
        const int u = x - 2 + 4 * side;
        __m128i lo[5], hi[5];
        for (int k = 0; k < 5; ++k)
            Widen(Load16(r[k] + u), &lo[k], &hi[k]);
        (side ? o.r0 : o.l0) = _mm_add_epi16(lo[0], lo[4]);
        (side ? o.r1 : o.l1) = _mm_add_epi16(hi[0], hi[4]);
        (side ? in.r0 : in.l0) = _mm_add_epi16(lo[1], lo[3]);
        (side ? in.r1 : in.l1) = _mm_add_epi16(hi[1], hi[3]);
        (side ? c.r0 : c.l0) = lo[2];
        (side ? c.r1 : c.l1) = hi[2];
    }
    const Halves* sums[3] = {&o, &in, &c};
    return Weigh5([&](int which, int h, int k) { return Column<2>(*sums[which], h, k); });
}

// 16 bytes (four pixels) at byte x of the 5x5 mask on four-byte pixels: the
// outer, inner and centre row sums of bytes x - 8 .. x + 23 as four runs of
// eight 16-bit lanes, the column x + 4k of output half h starting at lane
// 8 + 8h + 4k of them, then Weigh5.
__m128i Block5C4(const uint8_t* const r[5], int x)
{
    __m128i o[4], in[4], c[4];
    for (int side = 0; side < 2; ++side) {
        __m128i lo[5], hi[5];
        for (int k = 0; k < 5; ++k)
            Widen(Load16(r[k] + x - 8 + 16 * side), &lo[k], &hi[k]);
        o[2 * side] = _mm_add_epi16(lo[0], lo[4]);
        o[2 * side + 1] = _mm_add_epi16(hi[0], hi[4]);
        in[2 * side] = _mm_add_epi16(lo[1], lo[3]);
        in[2 * side + 1] = _mm_add_epi16(hi[1], hi[3]);
        c[2 * side] = lo[2];
        c[2 * side + 1] = hi[2];
    }
    const __m128i* sums[3] = {o, in, c};
    return Weigh5([&](int which, int h, int k) {
        const int lane = 8 + 8 * h + 4 * k;
        const __m128i* v = sums[which];
        return lane % 8 ? _mm_alignr_epi8(v[lane / 8 + 1], v[lane / 8], 8) : v[lane / 8];
    });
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
            const int misalign = static_cast<int>(reinterpret_cast<uintptr_t>(d) & 15);
            const int head = misalign ? std::min(width, 16 - misalign) : 0;
            int x = 0;
            for (; x < head; ++x)
                d[x] = pixel(x);
            for (; x + 16 <= width; x += 16) {
                const __m128i v = r == 1 ? Block3(rows[0], rows[1], rows[2], x) : Block5(rows, x);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + x), v);
            }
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
            int x = 0;
            for (; x + 16 <= bytes; x += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), Block5C4(rows, x));
            for (; x < bytes; ++x)
                d[x] = Pixel5<4>(rows, x);
        });
}
