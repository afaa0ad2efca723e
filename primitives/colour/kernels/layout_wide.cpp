// 256-bit (AVX2) form of variant 5's RGB32 -> YUY2 lane arithmetic. Each
// 128-bit half computes what the 128-bit code computes for eight pixels (the
// same byte shuffles, pair sums, floored products and shifts), so the bytes
// are variant 5's. Compiled with -mavx2: nothing here may be reachable except
// through PixWideKernels.
#include <immintrin.h>

#include "colour_wide.h"

namespace {

inline __m256i Mh(__m256i a, short f)
{
    return _mm256_mulhi_epu16(a, _mm256_set1_epi16(f));
}

// Sixteen pixels to 32 bytes of YUY2.
inline __m256i Packed16(const uint8_t* s)
{
    // Each half of a load regrouped as B0..B3 G0..G3 R0..R3 A0..A3; the two
    // loads joined, half 0 holds pixels 0-3 and 8-11, half 1 pixels 4-7 and
    // 12-15 (pairs stay together, so the arithmetic is per half as below).
    const __m256i ctl = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13,
                                         2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i t0 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), ctl);
    const __m256i t1 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)), ctl);
    const __m256i bg = _mm256_unpacklo_epi32(t0, t1), ra = _mm256_unpackhi_epi32(t0, t1);
    // Y = (floor(8422 R / 256) + floor(16515 G / 256) + floor(3212 B / 256) + 2112) >> 7
    const __m256i z = _mm256_setzero_si256();
    const __m256i yr = Mh(_mm256_unpacklo_epi8(z, ra), 8422);
    const __m256i yg = Mh(_mm256_unpackhi_epi8(z, bg), 16515);
    const __m256i yb = Mh(_mm256_unpacklo_epi8(z, bg), 3212);
    const __m256i y =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(yr, yg), _mm256_add_epi16(yb, _mm256_set1_epi16(2112))), 7);
    // Pair sums times 32, then U0..U3 V0..V3 per half.
    const __m256i w = _mm256_set1_epi8(32);
    const __m256i sbg = _mm256_maddubs_epi16(bg, w), sr = _mm256_maddubs_epi16(ra, w);
    const __m256i br = _mm256_unpacklo_epi64(sbg, sr), rb = _mm256_unpacklo_epi64(sr, sbg);
    const __m256i gg = _mm256_unpackhi_epi64(sbg, sbg);
    const __m256i x1 = Mh(br, 28770);
    const __m256i x2 = _mm256_mulhi_epu16(rb, _mm256_setr_epi16(9699, 9699, 9699, 9699, 4653, 4653, 4653, 4653, 9699,
                                                                9699, 9699, 9699, 4653, 4653, 4653, 4653));
    const __m256i x3 =
        _mm256_mulhi_epu16(gg, _mm256_setr_epi16(19071, 19071, 19071, 19071, 24117, 24117, 24117, 24117, 19071, 19071,
                                                 19071, 19071, 24117, 24117, 24117, 24117));
    const __m256i uv =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(x1, x2), x3), _mm256_set1_epi16(8200)), 6);
    const __m256i c = _mm256_unpacklo_epi16(uv, _mm256_unpackhi_epi64(uv, uv));  // U0 V0 U1 V1 ...
    const __m256i out = _mm256_or_si256(y, _mm256_slli_epi16(c, 8));
    // Pixels 0-3, 8-11 | 4-7, 12-15 back into order.
    return _mm256_permute4x64_epi64(out, 0xD8);
}

}  // namespace

namespace pixwide {

int Rgb32ToYuy2Blocks(const uint8_t* s, uint8_t* d, int count)
{
    int x = 0;
    for (; count - x >= 16; x += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), Packed16(s + 4 * x));
    return x;
}

}  // namespace pixwide
