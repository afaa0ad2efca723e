// Four-channel pixels between RGB and HLS or analog YUV, one copy per variant
// level. Channel 3 of the target is never written.
//
// RGB -> HLS: every variant writes the bytes of the double-precision model of
//   variant 0 (the SIMD variants four pixels at a time in its exact integer
//   form, the rest pixel by pixel in double precision).
// HLS -> RGB: variant 0 in double precision; variants 1 to 3 and 4 to 5 in
//   single precision, each with its own operation order and rounding, in
//   blocks (four four-byte or eight three-byte pixels) and then single pixels.
// RGB -> YUV, YUV -> RGB: variant 0 in 16.16 fixed point; the SIMD variants
//   with 16-bit products (RGB -> YUV: blocks of eight, then single pixels with
//   one more bit of luma).
#include "pix/pix_kernel.h"

#include <cmath>

#include "colour/colour_variants.h"
#include "colour_wide.h"
#include "hls_over255.h"
#include "torgb_common.h"
#include "torgb_rows.h"

namespace PIX_KNS {
namespace {

using namespace torgb;

PixStatus CheckAC4(const void* pSrc, const void* pDst, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    return PixStsOk;
}

// The checks of CheckAC4, then every row.
template <class Row>
PixStatus CheckedRows(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, Row row)
{
    const PixStatus st = CheckAC4(pSrc, pDst, size);
    if (st != PixStsOk)
        return st;
    EachRow(pSrc, srcStep, pDst, dstStep, size.height, row, size.width);
    return PixStsOk;
}

inline void Put3Ch(uint8_t* d, int c0, int c1, int c2)
{
    d[0] = static_cast<uint8_t>(c0);
    d[1] = static_cast<uint8_t>(c1);
    d[2] = static_cast<uint8_t>(c2);
}

// ---- RGB -> HLS ----------------------------------------------------------------

void RgbToHlsPixel(const uint8_t* s, uint8_t* d)
{
    const double half = static_cast<double>(0.499999f);
    const double b = kOver255.v[s[0]], g = kOver255.v[s[1]], r = kOver255.v[s[2]];
    const double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    const double dd = mx - mn, L = (mx + mn) * 0.5;
    double H = 0.0, S = 0.0;
    if (dd != 0.0) {
        S = L <= 0.5 ? dd / (mx + mn) : dd / (2.0 - (mx + mn));
        if (mx == r)
            H = (g - b) * 60.0 / dd;
        else if (mx == g)
            H = (b - r) * 60.0 / dd + 120.0;
        else
            H = (r - g) * 60.0 / dd + 240.0;
        if (H < 0.0)
            H += 360.0;
    }
    Put3Ch(d, TruncToInt(H * 255.0 / 360.0 + half), TruncToInt(L * 255.0 + half), TruncToInt(S * 255.0 + half));
}

#if PIX_LEVEL >= 1
// a where the lane's mask is set, else b.
inline __m128i SelectI(__m128i mask, __m128i a, __m128i b)
{
#if PIX_LEVEL >= 4
    return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(b), _mm_castsi128_ps(a), _mm_castsi128_ps(mask)));
#else
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
#endif
}

// The larger (kMax) or smaller of 32-bit lanes that hold 0..510: below
// level 4 the 16-bit forms, as the high halves are zero.
template <bool kMax>
inline __m128i Extreme32(__m128i a, __m128i b)
{
#if PIX_LEVEL >= 4
    return kMax ? _mm_max_epi32(a, b) : _mm_min_epi32(a, b);
#else
    return kMax ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b);
#endif
}

// Four pixels in the exact integer form of the double-precision model that
// variant 5's 256-bit kernel uses (RgbToHls8 in torgb_wide.cpp proves it gives
// the model's bytes): L = (M + m) >> 1, and H and S the floors of
// single-precision quotients of exact integer operands. H, L, S in bytes
// 0, 1, 2 of each 32-bit lane, byte 3 zero.
inline __m128i RgbToHls4(__m128i p)
{
    const __m128i m8 = _mm_set1_epi32(0xFF);
    const __m128i B = _mm_and_si128(p, m8), G = _mm_and_si128(_mm_srli_epi32(p, 8), m8);
    const __m128i R = _mm_and_si128(_mm_srli_epi32(p, 16), m8);
    const __m128i M = Extreme32<true>(R, Extreme32<true>(G, B)), m = Extreme32<false>(R, Extreme32<false>(G, B));
    const __m128i D = _mm_sub_epi32(M, m), sum = _mm_add_epi32(M, m);
    const __m128i E = Extreme32<false>(sum, _mm_sub_epi32(_mm_set1_epi32(510), sum));
    const __m128i isR = _mm_cmpeq_epi32(M, R), isG = _mm_cmpeq_epi32(M, G);
    const __m128i num = SelectI(isR, _mm_sub_epi32(G, B), SelectI(isG, _mm_sub_epi32(B, R), _mm_sub_epi32(R, G)));
    // 2c + 1 of the case (c the offset in bytes: 0, 85, 170; 255 for a
    // negative first case).
    const __m128i negative = _mm_cmpgt_epi32(_mm_setzero_si128(), num);
    const __m128 cR = _mm_add_ps(_mm_set1_ps(1.0f), _mm_and_ps(_mm_castsi128_ps(negative), _mm_set1_ps(510.0f)));
    const __m128 cGB = _mm_sub_ps(_mm_set1_ps(341.0f), _mm_and_ps(_mm_castsi128_ps(isG), _mm_set1_ps(170.0f)));
    const __m128 c21 = _mm_castsi128_ps(SelectI(isR, _mm_castps_si128(cR), _mm_castps_si128(cGB)));
    const __m128 Df = _mm_cvtepi32_ps(D), Ef = _mm_cvtepi32_ps(E), one = _mm_set1_ps(1.0f);
    // H: floor((85 num + D (2c + 1) - 1) / (2D)); S: floor((510 D + E - 1) / (2E)).
    const __m128 hp =
        _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(num), _mm_set1_ps(85.0f)), _mm_mul_ps(Df, c21)), one);
    const __m128i h8 = _mm_cvttps_epi32(_mm_div_ps(hp, _mm_add_ps(Df, Df)));
    const __m128 sp = _mm_add_ps(_mm_mul_ps(Df, _mm_set1_ps(510.0f)), _mm_sub_ps(Ef, one));
    const __m128i s8 = _mm_cvttps_epi32(_mm_div_ps(sp, _mm_add_ps(Ef, Ef)));
    // A zero range (grey; also every zero denominator) gives H = S = 0.
    const __m128i flat = _mm_cmpeq_epi32(D, _mm_setzero_si128());
    const __m128i hs = _mm_andnot_si128(flat, _mm_or_si128(h8, _mm_slli_epi32(s8, 16)));
    return _mm_or_si128(hs, _mm_slli_epi32(_mm_srli_epi32(sum, 1), 8));
}

// Bytes 0..2 of each lane into the target pixels, byte 3 of each kept.
inline __m128i KeepByte3(__m128i hls, __m128i old)
{
    return _mm_or_si128(hls, _mm_and_si128(old, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
}
#endif

// wide: variant 5's 256-bit kernel takes the whole blocks at the start.
// Then blocks of four pixels, and the rest pixel by pixel.
void RgbToHlsRow(const uint8_t* s, uint8_t* d, int n, [[maybe_unused]] bool wide)
{
    int i = 0;
    if constexpr (kLevel == 5) {
        if (wide)
            i = pixwide::RgbToHlsBlocks(s, d, n);
    }
#if PIX_LEVEL >= 1
    for (; n - i >= 4; i += 4) {
        Store16(d + 4 * i, KeepByte3(RgbToHls4(Load16(s + 4 * i)), Load16(d + 4 * i)));
    }
#endif
    for (; i < n; ++i)
        RgbToHlsPixel(s + 4 * i, d + 4 * i);
}

// ---- HLS -> RGB ----------------------------------------------------------------

#if PIX_LEVEL == 0
// One loop for both pixel sizes: `step` is 3 or 4 bytes.
void HlsToRgbRowStep(const uint8_t* s, uint8_t* d, int n, int step)
{
    for (int i = 0; i < n; ++i, s += step, d += step) {
        const double h = s[0] * 360.0 / 255.0, l = s[1] / 255.0, sa = s[2] / 255.0;
        double R = l, G = l, B = l;
        if (sa != 0.0) {
            const double m2 = l <= 0.5 ? l * (sa + 1.0) : (l + sa) - l * sa;
            const double m1 = 2.0 * l - m2, dd = m2 - m1;
            auto f = [&](double x) {
                if (x < 60.0)
                    return dd * x / 60.0 + m1;
                if (x < 180.0)
                    return m2;
                if (x < 240.0)
                    return dd * (240.0 - x) / 60.0 + m1;
                return m1;
            };
            double hr = h + 120.0, hb = h - 120.0;
            if (hr > 360.0)
                hr -= 360.0;
            if (hb < 0.0)
                hb += 360.0;
            R = f(hr);
            G = f(h);
            B = f(hb);
        }
        Put3Ch(d, TruncToInt(R * 255.0 + 0.5), TruncToInt(G * 255.0 + 0.5), TruncToInt(B * 255.0 + 0.5));
    }
}
#else
constexpr float kC360 = 360.0f / 255.0f, kC1 = 1.0f / 255.0f, kC60 = 1.0f / 60.0f;

inline void HuePair(float h, float& hr, float& hb)
{
    hr = h + 120.0f;
    if (hr > 360.0f)
        hr = hr - 360.0f;
    hb = h - 120.0f;
    if (hb < 0.0f)
        hb = hb + 360.0f;
}

#if PIX_LEVEL >= 4
// Single pixels: divisions, ramp (d x) / 60 + m1, bytes truncated.
inline void HlsSinglePixel(const uint8_t* s, uint8_t* d)
{
    const float h = (s[0] * 360.0f) / 255.0f, l = s[1] / 255.0f, sa = s[2] / 255.0f;
    float R = l, G = l, B = l;
    if (sa != 0.0f) {
        const float m2 = l <= 0.5f ? l * (sa + 1.0f) : (l + sa) - l * sa;
        const float m1 = 2.0f * l - m2, dd = m2 - m1;
        auto f = [&](float x) {
            if (x < 60.0f)
                return (dd * x) / 60.0f + m1;
            if (x < 180.0f)
                return m2;
            if (x < 240.0f) {
                const float t = 240.0f - x;
                return (dd * t) / 60.0f + m1;
            }
            return m1;
        };
        float hr, hb;
        HuePair(h, hr, hb);
        R = f(hr);
        G = f(h);
        B = f(hb);
    }
    Put3Ch(d, SatU8(TruncToInt(R * 255.0f)), SatU8(TruncToInt(G * 255.0f)), SatU8(TruncToInt(B * 255.0f)));
}
#else
// Single pixels of variants 1 to 3: the block arithmetic (reciprocal
// constants, ramp ((x c60) d) + m1, truncated), but a grey pixel copies its L
// byte.
inline void HlsSinglePixel(const uint8_t* s, uint8_t* d)
{
    if (s[2] == 0) {
        Put3Ch(d, s[1], s[1], s[1]);
        return;
    }
    const float h = s[0] * kC360, l = s[1] * kC1, sa = s[2] * kC1;
    float R = l, G = l, B = l;
    if (sa != 0.0f) {
        const float m2 = l <= 0.5f ? l * sa + l : (l + sa) - l * sa;
        const float m1 = 2.0f * l - m2, dd = m2 - m1;
        auto f = [&](float x) {
            if (x < 60.0f)
                return ((x * kC60) * dd) + m1;
            if (x < 180.0f)
                return m2;
            if (x < 240.0f) {
                const float t = 240.0f - x;
                return ((t * kC60) * dd) + m1;
            }
            return m1;
        };
        float hr, hb;
        HuePair(h, hr, hb);
        R = f(hr);
        G = f(h);
        B = f(hb);
    }
    Put3Ch(d, SatU8(TruncToInt(R * 255.0f)), SatU8(TruncToInt(G * 255.0f)), SatU8(TruncToInt(B * 255.0f)));
}
#endif

// Four pixels at once with the block arithmetic of the level; every sector
// value is computed and the result chosen by comparison masks.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// R, G, B in bytes 0, 1, 2 of each lane (byte 3 zero) from four pixels
// holding H, L, S in bytes 0, 1, 2 of each lane.
inline __m128i HlsCore4(__m128i p)
{
    const __m128i m8 = _mm_set1_epi32(0xFF);
    const __m128 h = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(p, m8)), _mm_set1_ps(kC360));
    const __m128 l = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), m8)), _mm_set1_ps(kC1));
    const __m128 sa = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), m8)), _mm_set1_ps(kC1));
    const __m128 half = _mm_set1_ps(0.5f), c60 = _mm_set1_ps(kC60);
    const __m128 low = _mm_cmple_ps(l, half), ls = _mm_mul_ps(l, sa);
    const __m128 m2 = kLevel >= 4 ? _mm_add_ps(Select(low, ls, _mm_sub_ps(sa, ls)), l)
                                  : Select(low, _mm_add_ps(ls, l), _mm_sub_ps(_mm_add_ps(l, sa), ls));
    const __m128 m1 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), l), m2), dd = _mm_sub_ps(m2, m1);
    const __m128 c180 = _mm_set1_ps(180.0f), c240 = _mm_set1_ps(240.0f), c360 = _mm_set1_ps(360.0f);
    auto ramp = [&](__m128 x) {
        if constexpr (kLevel >= 4)
            return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, dd), c60), m1);
        else
            return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, c60), dd), m1);
    };
    auto f = [&](__m128 x) {
        const __m128 rise = ramp(x), fall = ramp(_mm_sub_ps(c240, x));
        __m128 v = Select(_mm_cmplt_ps(x, c240), fall, m1);
        v = Select(_mm_cmplt_ps(x, c180), m2, v);
        return Select(_mm_cmplt_ps(x, _mm_set1_ps(60.0f)), rise, v);
    };
    __m128 hr = _mm_add_ps(h, _mm_set1_ps(120.0f));
    hr = Select(_mm_cmpgt_ps(hr, c360), _mm_sub_ps(hr, c360), hr);
    __m128 hb = _mm_sub_ps(h, _mm_set1_ps(120.0f));
    hb = Select(_mm_cmplt_ps(hb, _mm_setzero_ps()), _mm_add_ps(hb, c360), hb);
    __m128 R = f(hr), G = f(h), B = f(hb);
    if constexpr (kLevel < 4) {
        const __m128 grey = _mm_cmpeq_ps(sa, _mm_setzero_ps());
        R = Select(grey, l, R);
        G = Select(grey, l, G);
        B = Select(grey, l, B);
    }
    const __m128 c255 = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
    auto toByte = [&](__m128 v) {
        // Clamping before the conversion gives the saturated conversion.
        v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, c255), zero), c255);
        if constexpr (kLevel >= 4)
            return _mm_cvtps_epi32(v);
        else
            return _mm_cvttps_epi32(v);
    };
    return _mm_or_si128(_mm_or_si128(toByte(R), _mm_slli_epi32(toByte(G), 8)), _mm_slli_epi32(toByte(B), 16));
}

// Four four-byte pixels; byte 3 of each target pixel keeps its value.
inline void HlsBlock4(const uint8_t* s, uint8_t* d)
{
    const __m128i rgb = HlsCore4(Load16(s));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i old = Load16(d);
    Store16(d, _mm_or_si128(rgb, _mm_and_si128(old, keep)));
}

// Four packed three-byte pixels: 12 bytes read, 12 written.
inline void HlsBlock4C3(const uint8_t* s, uint8_t* d)
{
    alignas(16) uint8_t lanes[16] = {};
    for (int k = 0; k < 4; ++k)
        std::memcpy(lanes + 4 * k, s + 3 * k, 3);
    const __m128i rgb = HlsCore4(Load16<true>(lanes));
    Store16<true>(lanes, rgb);
    for (int k = 0; k < 4; ++k)
        std::memcpy(d + 3 * k, lanes + 4 * k, 3);
}

// Four-byte pixels: blocks of four, then single pixels.
void HlsToRgbRow(const uint8_t* s, uint8_t* d, int n)
{
    const int block = n & ~3;
    int i = 0;
    for (; i < block; i += 4)
        HlsBlock4(s + 4 * i, d + 4 * i);
    for (; i < n; ++i)
        HlsSinglePixel(s + 4 * i, d + 4 * i);
}

// Packed three-byte pixels: blocks of eight, then single pixels.
void HlsToRgbRowC3(const uint8_t* s, uint8_t* d, int n)
{
    const int block = n & ~7;
    int i = 0;
    for (; i < block; i += 8) {
        HlsBlock4C3(s + 3 * i, d + 3 * i);
        HlsBlock4C3(s + 3 * i + 12, d + 3 * i + 12);
    }
    for (; i < n; ++i)
        HlsSinglePixel(s + 3 * i, d + 3 * i);
}
#endif

// ---- RGB <-> analog YUV ------------------------------------------------------------

inline void RgbToYuvSingle(const uint8_t* s, uint8_t* d)
{
#if PIX_LEVEL == 0
    const int R = s[0], G = s[1], B = s[2];
    const int S = 19595 * R + 38470 * G + 7471 * B;
    const int tB = (65536 * B - S + 32767) >> 16, tR = (65536 * R - S + 32767) >> 16;
    Put3Ch(d, S >> 16, ((tB * 32244) >> 16) + 128, SatU8(((tR * 57475) >> 16) + 128));
#else
    const int R2 = 2 * s[0], G2 = 2 * s[1], B2 = 2 * s[2];
    const int Y2 = ((9798 * R2 + 19235 * G2) >> 15) + ((3736 * B2) >> 15);
    Put3Ch(d, Y2 >> 1, SatU8((((B2 - Y2) * 16121) >> 16) + 128), SatU8((((R2 - Y2) * 28737) >> 16) + 128));
#endif
}

inline void YuvToRgbSingle(const uint8_t* s, uint8_t* d)
{
    const int Y = s[0], u = s[1] - 128, v = s[2] - 128;
#if PIX_LEVEL == 0
    Put3Ch(d, SatU8((65536 * Y + 74711 * v) >> 16), SatU8((65536 * Y - 25821 * u - 38076 * v) >> 16),
           SatU8((65536 * Y + 133169 * u) >> 16));
#else
    Put3Ch(d, SatU8(Y + MulHi(8 * v, 9339)), SatU8(Y + MulHi(8 * v, -4760) + MulHi(8 * u, -3228)),
           SatU8(Y + MulHi(8 * u, 16646)));
#endif
}

#if PIX_LEVEL >= 1
// Bytes 0..2 of eight pixels from eight-lane Y, U, V (or R, G, B) bytes in
// the low halves of c0, c1, c2, merged with the old byte 3 of the target.
inline void StoreAC4x8(uint8_t* d, __m128i c0, __m128i c1, __m128i c2)
{
    // Built here rather than at namespace scope: an initialiser of this
    // level's code would run at load on every processor.
    const __m128i kLow3 = _mm_set1_epi32(0x00FFFFFF);
    const __m128i z = _mm_setzero_si128();
    const __m128i a = _mm_unpacklo_epi8(c0, c1), b = _mm_unpacklo_epi8(c2, z);
    const __m128i p0 = _mm_unpacklo_epi16(a, b), p1 = _mm_unpackhi_epi16(a, b);
    const __m128i o0 = Load16(d), o1 = Load16(d + 16);
    Store16(d, _mm_or_si128(_mm_and_si128(p0, kLow3), _mm_andnot_si128(kLow3, o0)));
    Store16(d + 16, _mm_or_si128(_mm_and_si128(p1, kLow3), _mm_andnot_si128(kLow3, o1)));
}

// Channel k of eight pixels as 16-bit lanes.
inline __m128i Channel16(__m128i p0, __m128i p1, int k)
{
    const __m128i m = _mm_set1_epi32(0xFF);
    __m128i a, b;
    switch (k) {
    case 0: a = _mm_and_si128(p0, m), b = _mm_and_si128(p1, m); break;
    case 1: a = _mm_and_si128(_mm_srli_epi32(p0, 8), m), b = _mm_and_si128(_mm_srli_epi32(p1, 8), m); break;
    default: a = _mm_and_si128(_mm_srli_epi32(p0, 16), m), b = _mm_and_si128(_mm_srli_epi32(p1, 16), m); break;
    }
    return _mm_packs_epi32(a, b);
}

// One output of four pixels: (c0 R + c1 G) >> 15 plus (c2 B) >> 15.
inline __m128i TwoPart(__m128i lo, __m128i hi, __m128i coef)
{
    const __m128i a = _mm_srai_epi32(_mm_madd_epi16(lo, coef), 15);
    const __m128i b = _mm_srai_epi32(_mm_madd_epi16(hi, coef), 15);
    const __m128 ev = _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 od = _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_epi32(_mm_castps_si128(ev), _mm_castps_si128(od));
}
#endif

void RgbToYuvRow(const uint8_t* s, uint8_t* d, int n)
{
    int i = 0;
#if PIX_LEVEL >= 1
    const __m128i z = _mm_setzero_si128();
    const __m128i cy = _mm_setr_epi16(9798, 19235, 3736, 0, 9798, 19235, 3736, 0);
    const __m128i cu = _mm_setr_epi16(-4817, -9470, 14287, 0, -4817, -9470, 14287, 0);
    const __m128i cv = _mm_setr_epi16(20152, -16876, -3277, 0, 20152, -16876, -3277, 0);
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 8 <= n; i += 8) {
        const __m128i p0 = Load16(s + 4 * i), p1 = Load16(s + 4 * i + 16);
        const __m128i a0 = _mm_unpacklo_epi8(p0, z), a1 = _mm_unpackhi_epi8(p0, z);
        const __m128i a2 = _mm_unpacklo_epi8(p1, z), a3 = _mm_unpackhi_epi8(p1, z);
        const __m128i Y = _mm_packs_epi32(TwoPart(a0, a1, cy), TwoPart(a2, a3, cy));
        const __m128i U = _mm_add_epi16(_mm_packs_epi32(TwoPart(a0, a1, cu), TwoPart(a2, a3, cu)), c128);
        const __m128i V = _mm_add_epi16(_mm_packs_epi32(TwoPart(a0, a1, cv), TwoPart(a2, a3, cv)), c128);
        StoreAC4x8(d + 4 * i, _mm_packus_epi16(Y, Y), _mm_packus_epi16(U, U), _mm_packus_epi16(V, V));
    }
#endif
    for (; i < n; ++i)
        RgbToYuvSingle(s + 4 * i, d + 4 * i);
}

void YuvToRgbRow(const uint8_t* s, uint8_t* d, int n)
{
    int i = 0;
#if PIX_LEVEL >= 1
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 8 <= n; i += 8) {
        const __m128i p0 = Load16(s + 4 * i), p1 = Load16(s + 4 * i + 16);
        const __m128i Y = Channel16(p0, p1, 0);
        const __m128i u = _mm_slli_epi16(_mm_sub_epi16(Channel16(p0, p1, 1), c128), 3);
        const __m128i v = _mm_slli_epi16(_mm_sub_epi16(Channel16(p0, p1, 2), c128), 3);
        const __m128i R = _mm_add_epi16(Y, _mm_mulhi_epi16(v, _mm_set1_epi16(9339)));
        const __m128i G = _mm_add_epi16(_mm_add_epi16(Y, _mm_mulhi_epi16(v, _mm_set1_epi16(-4760))),
                                        _mm_mulhi_epi16(u, _mm_set1_epi16(-3228)));
        const __m128i B = _mm_add_epi16(Y, _mm_mulhi_epi16(u, _mm_set1_epi16(16646)));
        StoreAC4x8(d + 4 * i, _mm_packus_epi16(R, R), _mm_packus_epi16(G, G), _mm_packus_epi16(B, B));
    }
#endif
    for (; i < n; ++i)
        YuvToRgbSingle(s + 4 * i, d + 4 * i);
}

}  // namespace

// The HLS to RGB row kernel of this level (see torgb_rows.h).
void ConvertHLSToRGBRow8uC3(const uint8_t* s, uint8_t* d, int n, int step)
{
#if PIX_LEVEL == 0
    HlsToRgbRowStep(s, d, n, step == 4 ? 4 : 3);
#else
    if (step == 4)
        HlsToRgbRow(s, d, n);
    else
        HlsToRgbRowC3(s, d, n);
#endif
}

}  // namespace PIX_KNS

using namespace PIX_KNS;

PixStatus PIX_VFN(PixConvertRGBToHLS8uAC4)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    PixStatus st = CheckAC4(pSrc, pDst, size);
    if (st == PixStsOk && (srcStep <= 0 || dstStep <= 0))
        st = PixStsBadStep;
    if (st != PixStsOk)
        return st;
    const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    EachRow(pSrc, srcStep, pDst, dstStep, size.height, RgbToHlsRow, size.width, wide);
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertHLSToRGB8uAC4)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return CheckedRows(pSrc, srcStep, pDst, dstStep, size,
                       [](const uint8_t* s, uint8_t* d, int n) { ConvertHLSToRGBRow8uC3(s, d, n, 4); });
}

PixStatus PIX_VFN(PixConvertRGBToYUV8uAC4)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return CheckedRows(pSrc, srcStep, pDst, dstStep, size, RgbToYuvRow);
}

PixStatus PIX_VFN(PixConvertYUVToRGB8uAC4)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return CheckedRows(pSrc, srcStep, pDst, dstStep, size, YuvToRgbRow);
}
