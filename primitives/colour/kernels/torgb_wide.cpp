// 256-bit (AVX2) forms of variant 5's YUY2 / UYVY -> RGB32 and I420 -> RGB32 blocks
// and of the four-channel RGB -> HLS. Every 16-bit lane computes what the same
// lane of the 128-bit code computes (the same constants, products, sums and
// shifts; byte shuffles stay inside each 128-bit half), so the bytes are
// variant 5's; RGB -> HLS computes the bytes of the double-precision model
// in exact forms (see there). Compiled with -mavx2:
// nothing here may be reachable except through PixWideKernels.
#include <immintrin.h>

#include <cstring>

#include "colour_wide.h"

namespace {

// Sixteen-bit channel lanes of 32 pixels to 32 BGRA pixels. kSplit false:
// lo holds pixels 0-7 | 16-23 and hi 8-15 | 24-31 (the halves of each
// vector); kSplit true: lo holds 0-7 | 8-15 and hi 16-23 | 24-31.
template <bool kSplit>
inline void StoreBgra32(uint8_t* d, __m256i Blo, __m256i Bhi, __m256i Glo, __m256i Ghi, __m256i Rlo, __m256i Rhi,
                        __m256i A)
{
    // Packing lo with hi puts pixels 0-15 in the low half, 16-31 in the high
    // (kSplit: 0-7, 16-23 in the low half, 8-15, 24-31 in the high).
    const __m256i B = _mm256_packus_epi16(Blo, Bhi), G = _mm256_packus_epi16(Glo, Ghi);
    const __m256i R = _mm256_packus_epi16(Rlo, Rhi);
    const __m256i bg0 = _mm256_unpacklo_epi8(B, G), bg1 = _mm256_unpackhi_epi8(B, G);
    const __m256i ra0 = _mm256_unpacklo_epi8(R, A), ra1 = _mm256_unpackhi_epi8(R, A);
    const __m256i o0 = _mm256_unpacklo_epi16(bg0, ra0);  // 0-3 | 16-19    (kSplit: 0-3 | 8-11)
    const __m256i o1 = _mm256_unpackhi_epi16(bg0, ra0);  // 4-7 | 20-23    (4-7 | 12-15)
    const __m256i o2 = _mm256_unpacklo_epi16(bg1, ra1);  // 8-11 | 24-27   (16-19 | 24-27)
    const __m256i o3 = _mm256_unpackhi_epi16(bg1, ra1);  // 12-15 | 28-31  (20-23 | 28-31)
    // Each half stored on its own (a store of the high half takes no shuffle).
    constexpr int kHi = kSplit ? 32 : 64;  // where the high halves' pixels go
    auto put = [d](int at, __m256i o) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm256_castsi256_si128(o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at + kHi), _mm256_extracti128_si256(o, 1));
    };
    put(0, o0);
    put(16, o1);
    put(kSplit ? 64 : 32, o2);
    put(kSplit ? 80 : 48, o3);
}

inline __m256i Load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// ---- Packed 4:2:2: variant 5's interleaved-chroma blocks ----
// The two forms variant 5 runs on packed rows: YUY2 -> RGB32 (1/4096 scale,
// truncated, subtracted green) and UYVY -> RGB32 (rounded, signed green).
struct FormY32 {
    static constexpr int kY = 4767, kRV = 6537, kGV = 3330, kGU = 1605, kBU = 8261, kRnd = 0, kShift = 3;
    static constexpr bool kSignedG = false;
};
struct FormNG {
    static constexpr int kY = 9535, kRV = 13074, kGV = 6660, kGU = 3211, kBU = 16523, kRnd = 8, kShift = 4;
    static constexpr bool kSignedG = true;
};

// Sixteen pixels (32 bytes) of YUY2 (Y0 U Y1 V) or UYVY (U Y0 V Y1) to
// channel lanes of pixels 0-7 | 8-15. The 128-bit code takes each product as
// mulhi(128 (b - o), k) of a sample byte b; here one vpmaddubsw gives
// -128 b for the luma (or chroma) byte of every lane, and adding 128 o makes
// it -128 (b - o): with the factor negated the signed product is the same
// number, so every mulhi, sum and shift is the 128-bit code's. That saves the
// mask, subtraction and shift of each sample: this kernel's pace is set by
// its count of vector operations (45 for 32 pixels, spread over every vector
// port), not by any one port.
template <bool kUyvy, class F>
struct Packed422 {
    static __m256i Pair(int lo, int hi)
    {
        return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(hi) << 16 | static_cast<uint16_t>(lo)));
    }
    // -128 on the luma (chroma) byte of each 16-bit lane, 0 on the other.
    const __m256i lumaSel = _mm256_set1_epi16(kUyvy ? static_cast<short>(0x8000) : 0x0080);
    const __m256i chromaSel = _mm256_set1_epi16(kUyvy ? 0x0080 : static_cast<short>(0x8000));
    const __m256i lumaOff = _mm256_set1_epi16(128 * 16), chromaOff = _mm256_set1_epi16(128 * 128);
    const __m256i ky = _mm256_set1_epi16(static_cast<short>(-F::kY));
    // Per pair (U, V): blue and red factors, and the green ones (signed
    // green adds the products of the negated factors).
    const __m256i kBR = Pair(-F::kBU, -F::kRV);
    const __m256i kG = F::kSignedG ? Pair(F::kGU, F::kGV) : Pair(-F::kGU, -F::kGV);
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(1 << (15 - F::kShift)));
    const __m256i evenDup = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4, 5,
                                             8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i oddDup = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7, 6,
                                            7, 10, 11, 10, 11, 14, 15, 14, 15);
    const __m256i swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5,
                                          10, 11, 8, 9, 14, 15, 12, 13);

    // (v + rnd) >> shift. A rounding term of half the divisor rides on
    // vpmulhrsw: (v 2^(15 - shift) + 2^14) >> 15 is the same number.
    inline __m256i Descale(__m256i v) const
    {
        static_assert(F::kRnd == 0 || F::kRnd == 1 << (F::kShift - 1));
        return F::kRnd ? _mm256_mulhrs_epi16(v, scale) : _mm256_srai_epi16(v, F::kShift);
    }

    inline void Run(__m256i p, __m256i& R, __m256i& G, __m256i& B) const
    {
        const __m256i L = _mm256_mulhi_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(p, lumaSel), lumaOff), ky);
        const __m256i c = _mm256_add_epi16(_mm256_maddubs_epi16(p, chromaSel), chromaOff);
        const __m256i br = _mm256_mulhi_epi16(c, kBR);
        const __m256i g2 = _mm256_mulhi_epi16(c, kG);
        const __m256i gs = _mm256_add_epi16(g2, _mm256_shuffle_epi8(g2, swap));
        B = Descale(_mm256_add_epi16(L, _mm256_shuffle_epi8(br, evenDup)));
        R = Descale(_mm256_add_epi16(L, _mm256_shuffle_epi8(br, oddDup)));
        G = Descale(F::kSignedG ? _mm256_add_epi16(L, gs) : _mm256_sub_epi16(L, gs));
    }
};

template <bool kUyvy, class F>
ptrdiff_t PackedToRgb32Blocks(const uint8_t* s, uint8_t* d, ptrdiff_t count, uint8_t alpha)
{
    const Packed422<kUyvy, F> f;
    const __m256i a = _mm256_set1_epi8(static_cast<char>(alpha));
    ptrdiff_t x = 0;
    for (; count - x >= 32; x += 32) {
        __m256i R0, G0, B0, R1, G1, B1;
        f.Run(Load32(s + 2 * x), R0, G0, B0);       // pixels 0-7 | 8-15
        f.Run(Load32(s + 2 * x + 32), R1, G1, B1);  // pixels 16-23 | 24-31
        StoreBgra32<true>(d + 4 * x, B0, B1, G0, G1, R0, R1, a);
    }
    return x;
}

// ---- Planar 4:2:0: variant 5's VFormNR ----
constexpr short kNY = 9535, kNRV = 13074, kNGV = 6660, kNGU = 3211, kNBU = 16523, kNRnd = 8;
constexpr int kNShift = 4;

// ---- RGB -> HLS: the bytes of the double-precision model, eight pixels at a time ----
//
// With M and m the largest and smallest of the bytes R, G, B, D = M - m and
// E = min(M + m, 510 - M - m), every value the model rounds to a byte is,
// but for its rounding errors, a rational P / Q with Q at most 510:
//   L * 255         = (M + m) / 2
//   S * 255         = 255 D / E                              (D > 0)
//   H * 255 / 360   = (85 num + 2 D c) / (2 D)               (D > 0)
// where num is the model's channel difference of the case (G - B when R is
// the largest, else B - R when G is, else R - G) and c its offset in bytes
// (0, 85, 170; 255 where the first case is negative and the model adds
// 360 degrees). The model's rounding errors stay below 1e-12; its offset
// 0.499999 (as a double, 0.49999899) moves a byte at X = n + 0.50000101, and
// a P / Q is either n + 1/2 exactly or at least 1 / (2Q) away from it. So the
// model's byte is floor(X + 0.49999899) of the exact X: n for X = n + 1/2,
// the nearest integer otherwise, that is floor((2P + Q - 1) / (2Q)).
// (M + m) / 2 gives (M + m) >> 1. For H and S the numerator is below 2^24
// and the quotient below 256, so single-precision arithmetic is exact for
// the operands, and the truncated quotient of the division is the floor: a
// quotient that is no integer lies at least 1/510 below the next one, far
// more than the half unit (2^-17) of the division's rounding.
//
// The equality of the model's comparisons with these forms: k / 255 grows
// with k, so the model's maximum is R's exactly when R is the largest byte;
// its L <= 0.5 test decides as M + m <= 255 does but at M + m = 255, where
// both denominators are 255; a nonzero num gives a difference of at least
// 1/255, so the sign test of H is that of num.
inline __m256i RgbToHls8(__m256i p)
{
    const __m256i m8 = _mm256_set1_epi32(0xFF);
    const __m256i B = _mm256_and_si256(p, m8), G = _mm256_and_si256(_mm256_srli_epi32(p, 8), m8);
    const __m256i R = _mm256_and_si256(_mm256_srli_epi32(p, 16), m8);
    const __m256i M = _mm256_max_epi32(R, _mm256_max_epi32(G, B)), m = _mm256_min_epi32(R, _mm256_min_epi32(G, B));
    const __m256i D = _mm256_sub_epi32(M, m), sum = _mm256_add_epi32(M, m);
    const __m256i E = _mm256_min_epi32(sum, _mm256_sub_epi32(_mm256_set1_epi32(510), sum));
    const __m256 isR = _mm256_castsi256_ps(_mm256_cmpeq_epi32(M, R));
    const __m256 isG = _mm256_castsi256_ps(_mm256_cmpeq_epi32(M, G));
    const __m256i num = _mm256_castps_si256(_mm256_blendv_ps(
        _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_sub_epi32(R, G)), _mm256_castsi256_ps(_mm256_sub_epi32(B, R)), isG),
        _mm256_castsi256_ps(_mm256_sub_epi32(G, B)), isR));
    // 2c + 1 of the case.
    const __m256 negative = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), num));
    const __m256 c21 = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(341.0f), _mm256_set1_ps(171.0f), isG),
                                        _mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_set1_ps(511.0f), negative), isR);
    const __m256 Df = _mm256_cvtepi32_ps(D), Ef = _mm256_cvtepi32_ps(E), one = _mm256_set1_ps(1.0f);
    // H: P = 85 num + 2 D c, Q = 2D; (2P + Q - 1) / (2Q) = (2P + 2D - 1) / (4D) has
    // the floor of (P + D - 1) / (2D) = (85 num + D (2c + 1) - 1) / (2D), as
    // its numerator is odd and 4D even.
    const __m256 hp = _mm256_sub_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(num), _mm256_set1_ps(85.0f)), _mm256_mul_ps(Df, c21)), one);
    const __m256i h8 = _mm256_cvttps_epi32(_mm256_div_ps(hp, _mm256_add_ps(Df, Df)));
    // S: P = 255 D, Q = E.
    const __m256 sp = _mm256_add_ps(_mm256_mul_ps(Df, _mm256_set1_ps(510.0f)), _mm256_sub_ps(Ef, one));
    const __m256i s8 = _mm256_cvttps_epi32(_mm256_div_ps(sp, _mm256_add_ps(Ef, Ef)));
    // A zero range (grey; also every zero denominator) gives H = S = 0.
    const __m256i flat = _mm256_cmpeq_epi32(D, _mm256_setzero_si256());
    const __m256i hs = _mm256_andnot_si256(flat, _mm256_or_si256(h8, _mm256_slli_epi32(s8, 16)));
    return _mm256_or_si256(hs, _mm256_slli_epi32(_mm256_srli_epi32(sum, 1), 8));
}

}  // namespace

namespace pixwide {

int RgbToHlsBlocks(const uint8_t* s, uint8_t* d, int n)
{
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i hls = RgbToHls8(Load32(s + 4 * i));
        __m256i* q = reinterpret_cast<__m256i*>(d + 4 * i);
        _mm256_storeu_si256(q, _mm256_or_si256(hls, _mm256_and_si256(_mm256_loadu_si256(q), keep)));
    }
    return i;
}

ptrdiff_t Yuy2ToRgb32Blocks(const uint8_t* s, uint8_t* d, ptrdiff_t count, uint8_t alpha)
{
    return PackedToRgb32Blocks<false, FormY32>(s, d, count, alpha);
}

ptrdiff_t UyvyToRgb32Blocks(const uint8_t* s, uint8_t* d, ptrdiff_t count, uint8_t alpha)
{
    return PackedToRgb32Blocks<true, FormNG>(s, d, count, alpha);
}

int I420ToRgb32Blocks(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                      uint8_t* d1, int count, uint8_t alpha)
{
    const __m256i a = _mm256_set1_epi8(static_cast<char>(alpha));
    const __m256i c128 = _mm256_set1_epi16(128), c16 = _mm256_set1_epi16(16), rnd = _mm256_set1_epi16(kNRnd);
    const __m256i z = _mm256_setzero_si256();
    int x = 0;
    for (; count - x >= 32; x += 32) {
        // Sixteen chroma samples: 0-7 | 8-15, so that each half's low four
        // spread over pixels 0-7 | 16-23 and its high four over 8-15 | 24-31.
        __m128i u8, v8;
        std::memcpy(&u8, u + x / 2, 16);
        std::memcpy(&v8, v + x / 2, 16);
        const __m256i uc = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(u8), c128), 7);
        const __m256i vc = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(v8), c128), 7);
        const __m256i tr = _mm256_add_epi16(_mm256_mulhi_epi16(vc, _mm256_set1_epi16(kNRV)), rnd);
        const __m256i tb = _mm256_add_epi16(_mm256_mulhi_epi16(uc, _mm256_set1_epi16(kNBU)), rnd);
        const __m256i tg = _mm256_sub_epi16(rnd, _mm256_add_epi16(_mm256_mulhi_epi16(vc, _mm256_set1_epi16(kNGV)),
                                                                  _mm256_mulhi_epi16(uc, _mm256_set1_epi16(kNGU))));
        const __m256i rl = _mm256_unpacklo_epi16(tr, tr), rh = _mm256_unpackhi_epi16(tr, tr);
        const __m256i gl = _mm256_unpacklo_epi16(tg, tg), gh = _mm256_unpackhi_epi16(tg, tg);
        const __m256i bl = _mm256_unpacklo_epi16(tb, tb), bh = _mm256_unpackhi_epi16(tb, tb);
        for (int k = 0; k < 2; ++k) {
            const __m256i yv = Load32((k ? y1 : y0) + x);
            auto luma = [&](__m256i y16) {
                return _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(y16, c16), 7), _mm256_set1_epi16(kNY));
            };
            const __m256i Ll = luma(_mm256_unpacklo_epi8(yv, z)), Lh = luma(_mm256_unpackhi_epi8(yv, z));
            StoreBgra32<false>((k ? d1 : d0) + 4 * x, _mm256_srai_epi16(_mm256_add_epi16(Ll, bl), kNShift),
                               _mm256_srai_epi16(_mm256_add_epi16(Lh, bh), kNShift),
                               _mm256_srai_epi16(_mm256_add_epi16(Ll, gl), kNShift),
                               _mm256_srai_epi16(_mm256_add_epi16(Lh, gh), kNShift),
                               _mm256_srai_epi16(_mm256_add_epi16(Ll, rl), kNShift),
                               _mm256_srai_epi16(_mm256_add_epi16(Lh, rh), kNShift), a);
        }
    }
    return x;
}

}  // namespace pixwide
