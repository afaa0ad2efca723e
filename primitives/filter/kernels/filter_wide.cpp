// 256-bit (AVX2) kernels of variant 5's filtering: the same sums and the same
// roundings as variant 5's 128-bit code. Compiled with -mavx2: nothing here
// may be reachable except through PixWideKernels.
#include <immintrin.h>

#include <algorithm>

#include "filter_wide.h"

namespace {

inline __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
// Sixteen bytes from p as sixteen 16-bit lanes.
inline __m256i Widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Destination pixels per pass over the column sums: the sums of a chunk
// stay in the first-level cache between the two passes.
constexpr int kChunk = 256;

// A 16-bit constant the compiler takes as unknown: a multiply by it stays
// one multiply instead of a longer run of shifts and adds.
inline __m256i Opaque16(short k)
{
    __m256i v = _mm256_set1_epi16(k);
    __asm__("" : "+x"(v));
    return v;
}

// The vertical sums of `cols` (16 or more) byte columns from byte x, 16 at
// a time, the last step overlapping the one before, for N destination rows
// (1 to 4) from the 2R + N source rows at rows[0 ..]; destination row m
// takes rows[m .. m + 2R] and gets its sums in s[m]. The destination rows
// share their source rows' loads.
// Radius 1: the 1 2 1 sums in s[m][0].
// Radius 2: with o, n and c the sums of the outer rows, of the inner rows
// and the centre row, the 5x5 weights of the columns at distance 0, 1 and 2
// from the centre column: s[m][0] = 12o + 52n + 127c + 286 (the bias),
// s[m][1] = 7o + 31n + 52c, s[m][2] = 2o + 7n + 12c, each below 65536.
template <int R, int N>
void ColumnSums(const uint8_t* const rows[8], ptrdiff_t x, int cols, uint16_t* const (*s)[3])
{
    [[maybe_unused]] const __m256i k7 = Opaque16(7), k12 = Opaque16(12), k31 = Opaque16(31), k52 = Opaque16(52),
                                   k127 = Opaque16(127), bias = _mm256_set1_epi16(286);
    auto add = [](__m256i a, __m256i b) { return _mm256_add_epi16(a, b); };
    auto mul = [](__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); };
    for (int j = 0; j < cols; j += 16) {
        const int u = std::min(j, cols - 16);
        __m256i w[2 * R + N];
        for (int k = 0; k < 2 * R + N; ++k)
            w[k] = Widen(rows[k] + x + u);
        for (int m = 0; m < N; ++m) {
            if constexpr (R == 1) {
                Store(s[m][0] + u, add(add(w[m], w[m + 2]), add(w[m + 1], w[m + 1])));
            } else {
                const __m256i o = add(w[m], w[m + 4]), n = add(w[m + 1], w[m + 3]), c = w[m + 2];
                Store(s[m][0] + u, add(add(mul(o, k12), mul(n, k52)), add(mul(c, k127), bias)));
                Store(s[m][1] + u, add(add(mul(o, k7), mul(n, k31)), mul(c, k52)));
                Store(s[m][2] + u, add(add(o, o), add(mul(n, k7), mul(c, k12))));
            }
        }
    }
}

// Sixteen 3x3 results (16-bit lanes) from the sums v at i - 1, i, i + 1:
// 1 2 1 across, divided by 16 with ties to even.
inline __m256i Gauss3(const uint16_t* v, int i)
{
    const __m256i m = Load(v + i + 1);
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(Load(v + i), Load(v + i + 2)), _mm256_add_epi16(m, m));
    const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(t, 4), _mm256_set1_epi16(1));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(7)), odd), 4);
}

// Sixteen 5x5 results (16-bit lanes) for the byte columns i + 2 * CH ..
// from the weighted column sums s (CH bytes a pixel): S + 286 is the
// centre column's s[0], plus s[1] of the columns one pixel either side,
// plus s[2] of those two pixels either side. Each pair adds in 16 bits
// (below 65536), the three terms in 32 bits, then ((S + 286) * 29382) >> 24.
template <int CH>
inline __m256i Gauss5(const uint16_t* const s[3], int i)
{
    const __m256i s0 = Load(s[0] + i + 2 * CH);
    const __m256i s1 = _mm256_add_epi16(Load(s[1] + i + CH), Load(s[1] + i + 3 * CH));
    const __m256i s2 = _mm256_add_epi16(Load(s[2] + i), Load(s[2] + i + 4 * CH));
    const __m256i z = _mm256_setzero_si256(), mul = _mm256_set1_epi32(29382);
    __m256i q[2];
    for (int h = 0; h < 2; ++h) {
        auto wide = [h, z](__m256i v) { return h ? _mm256_unpackhi_epi16(v, z) : _mm256_unpacklo_epi16(v, z); };
        const __m256i t = _mm256_add_epi32(_mm256_add_epi32(wide(s0), wide(s1)), wide(s2));
        q[h] = _mm256_srli_epi32(_mm256_mullo_epi32(t, mul), 24);
    }
    return _mm256_packus_epi32(q[0], q[1]);
}

// N destination rows of `bytes` bytes (32 or more), CH bytes a pixel.
template <int R, int N, int CH>
void GaussRows(const uint8_t* const rows[8], uint8_t* const d[4], int bytes)
{
    constexpr int kEdge = R * CH, kSums = R == 1 ? 1 : 3;
    alignas(32) uint16_t sums[N][kSums][kChunk + 2 * kEdge];
    uint16_t* s[4][3] = {};
    for (int m = 0; m < N; ++m)
        for (int k = 0; k < kSums; ++k)
            s[m][k] = sums[m][k];
    for (int x0 = 0; x0 < bytes; x0 += kChunk) {
        int start = x0, n = std::min(kChunk, bytes - x0);
        if (n < 32) {
            start = bytes - 32;
            n = 32;
        }
        ColumnSums<R, N>(rows, static_cast<ptrdiff_t>(start) - kEdge, n + 2 * kEdge, s);
        for (int m = 0; m < N; ++m)
            for (int j = 0; j < n; j += 32) {
                const int i = std::min(j, n - 32);
                const __m256i lo = R == 1 ? Gauss3(s[m][0], i) : Gauss5<CH>(s[m], i);
                const __m256i hi = R == 1 ? Gauss3(s[m][0], i + 16) : Gauss5<CH>(s[m], i + 16);
                Store(d[m] + start + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
            }
    }
}

}  // namespace

namespace pixwide {

// `count` (1 to 4) destination rows of `bytes` bytes, one pass.
template <int R, int CH>
void GaussRowGroup(const uint8_t* const rows[8], uint8_t* const d[4], int count, int bytes)
{
    switch (count) {
    case 1: GaussRows<R, 1, CH>(rows, d, bytes); break;
    case 2: GaussRows<R, 2, CH>(rows, d, bytes); break;
    case 3: GaussRows<R, 3, CH>(rows, d, bytes); break;
    default: GaussRows<R, 4, CH>(rows, d, bytes); break;
    }
}

int GaussDirectRows8uC1(const uint8_t* const rows[8], uint8_t* const d[4], int count, int width, int radius)
{
    if (width < 32)
        return 0;
    radius == 1 ? GaussRowGroup<1, 1>(rows, d, count, width) : GaussRowGroup<2, 1>(rows, d, count, width);
    return width;
}

int Gauss5x5DirectRows8uC4(const uint8_t* const rows[8], uint8_t* const d[4], int count, int width)
{
    if (width < 8)
        return 0;
    GaussRowGroup<2, 4>(rows, d, count, 4 * width);
    return width;
}

int ConvolveBytePairsRow(const uint8_t* top, const ptrdiff_t* offA, const ptrdiff_t* offB, const int8_t (*taps8)[16],
                         int pairs, int count, uint8_t* dst, int shift)
{
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m256i mask = _mm256_set1_epi16(static_cast<short>((1 << shift) - 1));
    const __m256i half = _mm256_set1_epi16(static_cast<short>((1 << (shift - 1)) - 1));
    const __m256i one = _mm256_set1_epi16(1), z = _mm256_setzero_si256();
    // s / 2^shift with ties to even, in 16-bit lanes (|s| < 2^15).
    auto out = [&](__m256i s) {
        const __m256i hi = _mm256_sra_epi16(s, cnt);
        const __m256i t =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_and_si256(s, mask), half), _mm256_and_si256(hi, one));
        return _mm256_add_epi16(hi, _mm256_sra_epi16(t, cnt));
    };
    int v = 0;
    for (; v + 32 <= count; v += 32) {
        __m256i lo = z, hi = z;
        const uint8_t* p = top + v;
        for (int q = 0; q < pairs; ++q) {
            const __m256i x = Load(p + offA[q]);
            const __m256i y = offB[q] < 0 ? z : Load(p + offB[q]);
            const __m256i k = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(taps8[q])));
            lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), k));
            hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), k));
        }
        Store(dst + v, _mm256_packus_epi16(out(lo), out(hi)));
    }
    return v;
}

}  // namespace pixwide
