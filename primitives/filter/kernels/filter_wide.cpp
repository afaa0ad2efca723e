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

// The vertical sums of `cols` (16 or more) byte columns from byte x, 16 at
// a time, the last step overlapping the one before, for N destination rows
// (1 or 2) from the 2R + N source rows at rows[0 ..]; destination row m
// takes rows[m .. m + 2R]. Radius 1: the 1 2 1 sums in a[m]; radius 2: the
// outer rows' sums in a[m], the inner rows' in b[m], the centre row in c[m].
// Two destination rows share their source rows' loads.
template <int R, int N>
void ColumnSums(const uint8_t* const rows[6], ptrdiff_t x, int cols, uint16_t* const a[2], uint16_t* const b[2],
                uint16_t* const c[2])
{
    for (int j = 0; j < cols; j += 16) {
        const int u = std::min(j, cols - 16);
        __m256i w[2 * R + N];
        for (int k = 0; k < 2 * R + N; ++k)
            w[k] = Widen(rows[k] + x + u);
        for (int m = 0; m < N; ++m) {
            if constexpr (R == 1) {
                Store(a[m] + u,
                      _mm256_add_epi16(_mm256_add_epi16(w[m], w[m + 2]), _mm256_add_epi16(w[m + 1], w[m + 1])));
            } else {
                Store(a[m] + u, _mm256_add_epi16(w[m], w[m + 4]));
                Store(b[m] + u, _mm256_add_epi16(w[m + 1], w[m + 3]));
                Store(c[m] + u, w[m + 2]);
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

// Sixteen 5x5 results (16-bit lanes) from the sums of the byte columns
// i + CH * k, k = 0 .. 4 (outer o, inner n, centre c; CH bytes a pixel). The 25 weights take six values; the samples
// of each weight are summed first (each sum below 2048), the six sums
// weighted in pairs by 32-bit multiply-adds, the bias 286 carried as 143 in
// the sum of weight 2, then ((S + 286) * 29382) >> 24.
template <int CH>
inline __m256i Gauss5(const uint16_t* o, const uint16_t* n, const uint16_t* c, int i)
{
    auto at = [i](const uint16_t* p, int k) { return Load(p + i + CH * (2 + k)); };
    auto add = [](__m256i a, __m256i b) { return _mm256_add_epi16(a, b); };
    const __m256i g2 = add(add(at(o, -2), at(o, 2)), _mm256_set1_epi16(143));
    const __m256i g7 = add(add(at(n, -2), at(n, 2)), add(at(o, -1), at(o, 1)));
    const __m256i g12 = add(add(at(c, -2), at(c, 2)), at(o, 0));
    const __m256i g31 = add(at(n, -1), at(n, 1));
    const __m256i g52 = add(add(at(c, -1), at(c, 1)), at(n, 0));
    const __m256i g127 = at(c, 0);
    const __m256i w0 = _mm256_set1_epi32(2 | (7 << 16)), w1 = _mm256_set1_epi32(12 | (31 << 16)),
                  w2 = _mm256_set1_epi32(52 | (127 << 16));
    const __m256i mul = _mm256_set1_epi32(29382);
    __m256i q[2];
    for (int h = 0; h < 2; ++h) {
        auto mix = [h](__m256i x, __m256i y) { return h ? _mm256_unpackhi_epi16(x, y) : _mm256_unpacklo_epi16(x, y); };
        const __m256i s =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(mix(g2, g7), w0), _mm256_madd_epi16(mix(g12, g31), w1)),
                             _mm256_madd_epi16(mix(g52, g127), w2));
        q[h] = _mm256_srli_epi32(_mm256_mullo_epi32(s, mul), 24);
    }
    return _mm256_packus_epi32(q[0], q[1]);
}

// N destination rows of `bytes` bytes (32 or more), CH bytes a pixel.
template <int R, int N, int CH>
void GaussRows(const uint8_t* const rows[6], uint8_t* const d[2], int bytes)
{
    constexpr int kEdge = R * CH;
    alignas(32) uint16_t sums[N][3][kChunk + 2 * kEdge];
    uint16_t* a[2] = {sums[0][0], sums[N - 1][0]};
    uint16_t* b[2] = {sums[0][1], sums[N - 1][1]};
    uint16_t* c[2] = {sums[0][2], sums[N - 1][2]};
    for (int x0 = 0; x0 < bytes; x0 += kChunk) {
        int start = x0, n = std::min(kChunk, bytes - x0);
        if (n < 32) {
            start = bytes - 32;
            n = 32;
        }
        ColumnSums<R, N>(rows, static_cast<ptrdiff_t>(start) - kEdge, n + 2 * kEdge, a, b, c);
        for (int m = 0; m < N; ++m)
            for (int j = 0; j < n; j += 32) {
                const int i = std::min(j, n - 32);
                const __m256i lo = R == 1 ? Gauss3(a[m], i) : Gauss5<CH>(a[m], b[m], c[m], i);
                const __m256i hi = R == 1 ? Gauss3(a[m], i + 16) : Gauss5<CH>(a[m], b[m], c[m], i + 16);
                Store(d[m] + start + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
            }
    }
}

}  // namespace

namespace pixwide {

int GaussDirectRows8uC1(const uint8_t* const rows[6], uint8_t* d0, uint8_t* d1, int width, int radius)
{
    if (width < 32)
        return 0;
    uint8_t* const d[2] = {d0, d1};
    if (radius == 1)
        d1 ? GaussRows<1, 2, 1>(rows, d, width) : GaussRows<1, 1, 1>(rows, d, width);
    else
        d1 ? GaussRows<2, 2, 1>(rows, d, width) : GaussRows<2, 1, 1>(rows, d, width);
    return width;
}

int Gauss5x5DirectRows8uC4(const uint8_t* const rows[6], uint8_t* d0, uint8_t* d1, int width)
{
    if (width < 8)
        return 0;
    uint8_t* const d[2] = {d0, d1};
    d1 ? GaussRows<2, 2, 4>(rows, d, 4 * width) : GaussRows<2, 1, 4>(rows, d, 4 * width);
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
