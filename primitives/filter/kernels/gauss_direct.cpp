// GaussDirect8uC1 of variants 5 and 4: the 3x3 and 5x5 Gaussian straight
// from the source rows, 16 pixels per step with aligned destination stores,
// no work memory. A block reads the source only between columns x - r and
// x + 15 + r of its pixels.
#include "pix/pix_kernel.h"

#include "filter_level.h"
#include "fixed_math.h"

namespace PIX_KNS {
namespace {

inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

uint8_t Pixel3(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int x)
{
    auto v = [&](int u) { return r0[u] + 2 * r1[u] + r2[u]; };
    return static_cast<uint8_t>(fixed::RoundGauss16(v(x - 1) + 2 * v(x) + v(x + 1)));
}

uint8_t Pixel5(const uint8_t* const r[5], int x)
{
    static constexpr int w[3][3] = {{2, 7, 12}, {7, 31, 52}, {12, 52, 127}};
    uint32_t s = 0;
    for (int k = -2; k <= 2; ++k) {
        const int* c = w[2 - (k < 0 ? -k : k)];
        const int u = x + k;
        s += static_cast<uint32_t>(c[0] * (r[0][u] + r[4][u]) + c[1] * (r[1][u] + r[3][u]) + c[2] * r[2][u]);
    }
    return static_cast<uint8_t>(((s + 286u) * 29382u) >> 24);
}

// 16 pixels at x of the 3x3 mask: vertical 1 2 1 sums of the columns x - 1,
// x, x + 1 in 16-bit lanes, then 1 2 1 across and the rounding to even.
__m128i Block3(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int x)
{
    const __m128i z = _mm_setzero_si128();
    __m128i lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        const __m128i a = Load(r0 + x + k - 1), b = Load(r1 + x + k - 1), c = Load(r2 + x + k - 1);
        const __m128i ac_lo = _mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(c, z));
        const __m128i ac_hi = _mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(c, z));
        const __m128i b_lo = _mm_unpacklo_epi8(b, z), b_hi = _mm_unpackhi_epi8(b, z);
        lo[k] = _mm_add_epi16(ac_lo, _mm_add_epi16(b_lo, b_lo));
        hi[k] = _mm_add_epi16(ac_hi, _mm_add_epi16(b_hi, b_hi));
    }
    const __m128i seven = _mm_set1_epi16(7), one = _mm_set1_epi16(1);
    auto finish = [&](const __m128i v[3]) {
        const __m128i t = _mm_add_epi16(_mm_add_epi16(v[0], v[2]), _mm_slli_epi16(v[1], 1));
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(t, 4), one);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, seven), odd), 4);
    };
    return _mm_packus_epi16(finish(lo), finish(hi));
}

// 16 pixels at x of the 5x5 mask: per column the outer, inner and centre
// row sums, the column pairs x +- 2 and x +- 1 weighted in 16-bit lanes
// (each below 65536), the three partial sums added in 32 bits, then
// ((S + 286) * 29382) >> 24.
__m128i Block5(const uint8_t* const r[5], int x)
{
    const __m128i z = _mm_setzero_si128();
    // o, i, c of column offset k (k = 0..4 for -2..2), low and high halves.
    __m128i o[5][2], in[5][2], c[5][2];
    for (int k = 0; k < 5; ++k) {
        const int u = x + k - 2;
        const __m128i a = Load(r[0] + u), b = Load(r[1] + u), m = Load(r[2] + u), d = Load(r[3] + u),
                      e = Load(r[4] + u);
        o[k][0] = _mm_add_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(e, z));
        o[k][1] = _mm_add_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(e, z));
        in[k][0] = _mm_add_epi16(_mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(d, z));
        in[k][1] = _mm_add_epi16(_mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(d, z));
        c[k][0] = _mm_unpacklo_epi8(m, z);
        c[k][1] = _mm_unpackhi_epi8(m, z);
    }
    auto weigh = [](__m128i oo, __m128i ii, __m128i cc, int wo, int wi, int wc) {
        return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(oo, _mm_set1_epi16(static_cast<short>(wo))),
                                           _mm_mullo_epi16(ii, _mm_set1_epi16(static_cast<short>(wi)))),
                             _mm_mullo_epi16(cc, _mm_set1_epi16(static_cast<short>(wc))));
    };
    const __m128i bias = _mm_set1_epi32(286), mul = _mm_set1_epi32(29382);
    __m128i q[4];
    for (int h = 0; h < 2; ++h) {
        const __m128i outer = weigh(_mm_add_epi16(o[0][h], o[4][h]), _mm_add_epi16(in[0][h], in[4][h]),
                                    _mm_add_epi16(c[0][h], c[4][h]), 2, 7, 12);
        const __m128i inner = weigh(_mm_add_epi16(o[1][h], o[3][h]), _mm_add_epi16(in[1][h], in[3][h]),
                                    _mm_add_epi16(c[1][h], c[3][h]), 7, 31, 52);
        const __m128i centre = weigh(o[2][h], in[2][h], c[2][h], 12, 52, 127);
        const __m128i parts[3] = {outer, inner, centre};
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

} // namespace
} // namespace PIX_KNS

using namespace PIX_KNS;

void PIX_VFN(GaussDirect8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height,
                              int maskSize)
{
    const int r = maskSize == 3 ? 1 : 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* rows[5];
        for (int k = -r; k <= r; ++k)
            rows[k + r] = At(pSrc, (static_cast<int64_t>(y) + k) * srcStep);
        uint8_t* d = At(pDst, static_cast<int64_t>(y) * dstStep);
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
    }
}
