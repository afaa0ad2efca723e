// The overlay blend's row kernels on SSE2.
#include "overlay_rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace snapcatch {

namespace {

// These are unaligned 16-byte loads and stores, because rows and pixel offsets carry no alignment.
inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

const __m128i kZero = _mm_setzero_si128();

// (s a + d (255 - a) + 255) >> 8 on eight 16-bit lanes, as
// ((d << 8) + (255 - d) + (s - d) a) >> 8: the sum is at most 65280, so the
// wrapping 16-bit arithmetic of its parts gives it exactly, with one multiply.
inline __m128i Mix16(__m128i s, __m128i d, __m128i a)
{
    const __m128i c255 = _mm_set1_epi16(255);
    // Worked: s 0, d 255, a 255 give a base of 65280, and adding the wrapped product −65025 leaves
    // 255. 255 >> 8 is 0, which matches the formula.
    __m128i base = _mm_add_epi16(_mm_slli_epi16(d, 8), _mm_sub_epi16(c255, d));
    // The shift must be logical, because sums up to 65280 lie beyond the signed 16-bit range.
    return _mm_srli_epi16(_mm_add_epi16(base, _mm_mullo_epi16(_mm_sub_epi16(s, d), a)), 8);
}

// min(255, (s k + d (255 - a) + 255) >> 8): unsigned saturating sums give the
// exact result, as any sum past 65535 ends at 255 either way.
inline __m128i MixOpacity16(__m128i s, __m128i d, __m128i a, __m128i k)
{
    const __m128i c255 = _mm_set1_epi16(255);
    // Each product fits 16 bits only while k and a stay within 0 to 255, which BlendOverlayPlane's
    // clamp of k keeps.
    __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(s, k), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a)));
    return _mm_srli_epi16(_mm_adds_epu16(sum, c255), 8);
}

// Blends 16 bytes with 16 per-byte weights, by `mix`.
template <class Mix>
inline __m128i Blend16(__m128i s, __m128i d, __m128i a, Mix mix)
{
    // The low and high eight bytes are widened to 16-bit lanes, mixed, and packed back with
    // unsigned saturation.
    __m128i lo = mix(_mm_unpacklo_epi8(s, kZero), _mm_unpacklo_epi8(d, kZero), _mm_unpacklo_epi8(a, kZero));
    __m128i hi = mix(_mm_unpackhi_epi8(s, kZero), _mm_unpackhi_epi8(d, kZero), _mm_unpackhi_epi8(a, kZero));
    return _mm_packus_epi16(lo, hi);
}

// Scalar forms of Mix16 and MixOpacity16, for the tails that don't fill a vector.
inline uint8_t MixByte(int s, int d, int a)
{
    return static_cast<uint8_t>((s * a + d * (255 - a) + 255) >> 8);
}
inline uint8_t MixOpacityByte(int s, int d, int a, int k)
{
    return static_cast<uint8_t>(std::min(255, (s * k + d * (255 - a) + 255) >> 8));
}

// Per-byte weights of 8 packed 4:2:2 pixels from their 8 alpha bytes: luma
// bytes their pixel's alpha, chroma bytes the pair's mean.
inline __m128i Weights422(const uint8_t* alpha, bool lumaFirst)
{
    // Worked: alpha 10 and 21 for a pixel pair give the weights 10 15 21 15 in luma-first order
    // and 15 10 15 21 otherwise.
    __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha));
    __m128i a16 = _mm_unpacklo_epi8(a8, kZero);                                        // a0..a7
    // A 32-bit right shift by 16 moves each odd alpha under its even neighbour. The odd lanes are
    // masked off next.
    __m128i pairSum = _mm_add_epi16(a16, _mm_srli_epi32(a16, 16));                     // even lanes: a2m + a2m+1
    __m128i mean = _mm_srli_epi16(_mm_and_si128(pairSum, _mm_set1_epi32(0xFFFF)), 1);  // even lanes: mean
    mean = _mm_or_si128(mean, _mm_slli_epi32(mean, 16));                               // both lanes of the pair
    // Bytes: luma lane j, chroma lane j; interleave as the pixel order wants.
    __m128i luma = _mm_packus_epi16(a16, kZero);     // a0..a7 in bytes 0..7
    __m128i chroma = _mm_packus_epi16(mean, kZero);  // m0 m0 m1 m1 ... in bytes 0..7
    return lumaFirst ? _mm_unpacklo_epi8(luma, chroma) : _mm_unpacklo_epi8(chroma, luma);
}

template <bool LumaFirst>
void BlendRowWithAlpha422(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count)
{
    int j = 0;
    // Eight packed pixels are sixteen bytes, so one vector per step.
    for (; j + 8 <= count; j += 8) {
        __m128i w = Weights422(alpha + j, LumaFirst);
        Store(dst + 2 * j, Blend16(Load(src + 2 * j), Load(dst + 2 * j), w, Mix16));
    }
    // The tail weights both bytes of a pixel by that pixel's own alpha.
    for (; j < count; ++j)
        for (int b = 0; b < 2; ++b)
            dst[2 * j + b] = MixByte(src[2 * j + b], dst[2 * j + b], alpha[j]);
}

// (v - o) k saturated to 16 bits, for signed lanes v - o and k >= 0.
inline __m128i MulSat(__m128i v, __m128i k)
{
    // The low and high halves of the signed products are interleaved back into 32-bit products and
    // packed with signed saturation.
    __m128i lo = _mm_mullo_epi16(v, k);
    __m128i hi = _mm_mulhi_epi16(v, k);
    return _mm_packs_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}

template <bool LumaFirst>
void BlendRowWithOpacity422(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k)
{
    // Offsets per byte lane: 16 under luma, 128 under chroma.
    const __m128i offset = LumaFirst ? _mm_set1_epi32(0x00800010) : _mm_set1_epi32(0x00100080);
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k));
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c127 = _mm_set1_epi16(127);
    // Computes ((s − o) k + (d − o)((255 − a) >> 1) + 127) >> 7, plus o, in signed 16-bit lanes,
    // saturating at each step. The final unsigned pack clamps the result to 0..255.
    auto half = [&](__m128i s, __m128i d, __m128i a) {
        __m128i A = MulSat(_mm_sub_epi16(s, offset), kk);
        __m128i B = MulSat(_mm_sub_epi16(d, offset), _mm_srli_epi16(_mm_sub_epi16(c255, a), 1));
        __m128i P = _mm_adds_epi16(_mm_adds_epi16(A, B), c127);
        return _mm_adds_epi16(_mm_srai_epi16(P, 7), offset);
    };
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        __m128i w = Weights422(alpha + j, LumaFirst);
        __m128i s = Load(src + 2 * j), d = Load(dst + 2 * j);
        __m128i lo = half(_mm_unpacklo_epi8(s, kZero), _mm_unpacklo_epi8(d, kZero), _mm_unpacklo_epi8(w, kZero));
        __m128i hi = half(_mm_unpackhi_epi8(s, kZero), _mm_unpackhi_epi8(d, kZero), _mm_unpackhi_epi8(w, kZero));
        Store(dst + 2 * j, _mm_packus_epi16(lo, hi));
    }
    for (; j < count; ++j)
        for (int b = 0; b < 2; ++b) {
            const int o = (b == 0) == LumaFirst ? 16 : 128;
            const int a = alpha[j];
            const int s = src[2 * j + b] - o, d = dst[2 * j + b] - o;
            // Worked: k 128, a 128, s 235, d 16 give (2·128·219 + 127·0 + 255) >> 8 = 219, plus 16
            // is 235. The source weight is 2k/256, so an opacity of 128 already takes the full
            // source.
            const int v = ((2 * k * s + (255 - a) * d + 255) >> 8) + o;
            dst[2 * j + b] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
}

// Four alpha bytes, each spread over its pixel's four bytes.
inline __m128i Spread4(const uint8_t* alpha)
{
    // memcpy reads the four bytes with no alignment or aliasing requirement.
    uint32_t a4;
    std::memcpy(&a4, alpha, 4);
    __m128i a = _mm_cvtsi32_si128(static_cast<int>(a4));
    a = _mm_unpacklo_epi8(a, a);      // a0 a0 a1 a1 a2 a2 a3 a3
    return _mm_unpacklo_epi16(a, a);  // a0 x4, a1 x4, ...
}

const std::array<uint16_t, 256>& UnpremultiplyTable()
{
    // Built once on first use; the initialisation of a function-local static is thread-safe in
    // C++11 and later.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int a = 0; a < 256; ++a)
            t[a] = static_cast<uint16_t>(UnpremultiplyFactor(a));
        return t;
    }();
    return table;
}

}  // namespace

int UnpremultiplyFactor(int a)
{
    // A zero alpha gives factor 0, which zeroes the colour in the vector path.
    if (a == 0)
        return 0;
    // 65280 / a equals 255·256 / a, so colour times factor >> 8 comes to about colour·255 / a.
    // Alpha 255 gives 256 and alpha 128 gives 510; alpha 1 is capped at 32767.
    const float q = 65280.0f / static_cast<float>(a);
    return std::min(32767, static_cast<int>(std::nearbyint(q)));  // default rounding: to nearest even
}

void BlendRowWithAlpha8u(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count)
{
    int i = 0;
    // Sixteen bytes per step through Mix16. The tail rounds each term on its own and caps the sum
    // at 255.
    for (; i + 16 <= count; i += 16)
        Store(dst + i, Blend16(Load(src + i), Load(dst + i), Load(alpha + i), Mix16));
    for (; i < count; ++i) {
        const int a = alpha[i];
        dst[i] = static_cast<uint8_t>(std::min(255, ((src[i] * a + 255) >> 8) + ((dst[i] * (255 - a) + 255) >> 8)));
    }
}

void BlendRowWithOpacity8u(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k)
{
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k));
    auto mix = [&](__m128i s, __m128i d, __m128i a) { return MixOpacity16(s, d, a, kk); };
    int i = 0;
    for (; i + 16 <= count; i += 16)
        Store(dst + i, Blend16(Load(src + i), Load(dst + i), Load(alpha + i), mix));
    for (; i < count; ++i)
        dst[i] = MixOpacityByte(src[i], dst[i], alpha[i], k);
}

void BlendLumaRowWithOpacity8u(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k)
{
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k));
    const __m128i c16 = _mm_set1_epi8(16);
    auto mix = [&](__m128i s, __m128i d, __m128i a) { return MixOpacity16(s, d, a, kk); };
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // Both sides lose 16 with unsigned saturation, so values below 16 count as 16. They are
        // blended and then get 16 back, saturating at 255.
        __m128i v = Blend16(_mm_subs_epu8(Load(src + i), c16), _mm_subs_epu8(Load(dst + i), c16), Load(alpha + i), mix);
        Store(dst + i, _mm_adds_epu8(v, c16));
    }
    for (; i < count; ++i) {
        const int s = std::max(src[i] - 16, 0), d = std::max(dst[i] - 16, 0), a = alpha[i];
        dst[i] = static_cast<uint8_t>(std::min(255, ((s * k + d * (255 - a) + 255) >> 8) + 16));
    }
}

void BlendRowWithAlpha8uC4(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count)
{
    int j = 0;
    // Eight pixels per step as two 16-byte halves, each weighted by four alpha bytes spread over
    // their pixels.
    for (; j + 8 <= count; j += 8) {
        Store(dst + 4 * j, Blend16(Load(src + 4 * j), Load(dst + 4 * j), Spread4(alpha + j), Mix16));
        Store(dst + 4 * j + 16, Blend16(Load(src + 4 * j + 16), Load(dst + 4 * j + 16), Spread4(alpha + j + 4), Mix16));
    }
    for (; j < count; ++j)
        for (int b = 0; b < 4; ++b)
            dst[4 * j + b] = MixByte(src[4 * j + b], dst[4 * j + b], alpha[j]);
}

void BlendRowWithOwnAlpha8uC4(uint8_t* dst, const uint8_t* src, int count)
{
    // Each pixel's alpha lane spread over its four 16-bit lanes.
    auto spread = [](__m128i px16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF); };
    // Blends four pixels starting at `at`. Every byte, the alpha byte included, is weighted by its
    // source pixel's alpha.
    auto four = [&](int at) {
        const __m128i s = Load(src + 4 * at), d = Load(dst + 4 * at);
        const __m128i sl = _mm_unpacklo_epi8(s, kZero), sh = _mm_unpackhi_epi8(s, kZero);
        const __m128i lo = Mix16(sl, _mm_unpacklo_epi8(d, kZero), spread(sl));
        const __m128i hi = Mix16(sh, _mm_unpackhi_epi8(d, kZero), spread(sh));
        Store(dst + 4 * at, _mm_packus_epi16(lo, hi));
    };
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        // A hint only: it never faults, also past the end of the rows.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(src) + 4 * j + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(dst) + 4 * j + 512), _MM_HINT_T0);
        four(j);
        four(j + 4);
    }
    // A four-pixel step runs before the per-pixel tail.
    for (; j + 4 <= count; j += 4)
        four(j);
    for (; j < count; ++j)
        for (int b = 0; b < 4; ++b)
            dst[4 * j + b] = MixByte(src[4 * j + b], dst[4 * j + b], src[4 * j + 3]);
}

void BlendRowWithOpacity8uC4(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k)
{
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k));
    auto mix = [&](__m128i s, __m128i d, __m128i a) { return MixOpacity16(s, d, a, kk); };
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        Store(dst + 4 * j, Blend16(Load(src + 4 * j), Load(dst + 4 * j), Spread4(alpha + j), mix));
        Store(dst + 4 * j + 16, Blend16(Load(src + 4 * j + 16), Load(dst + 4 * j + 16), Spread4(alpha + j + 4), mix));
    }
    for (; j < count; ++j)
        for (int b = 0; b < 4; ++b)
            dst[4 * j + b] = MixOpacityByte(src[4 * j + b], dst[4 * j + b], alpha[j], k);
}

// The luma-first template serves YUY2 byte order; the luma-second template serves UYVY.
void BlendRowWithAlphaYUY2(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count)
{
    BlendRowWithAlpha422<true>(dst, src, alpha, count);
}
void BlendRowWithAlphaUYVY(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count)
{
    BlendRowWithAlpha422<false>(dst, src, alpha, count);
}
void BlendRowWithOpacityYUY2(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k)
{
    BlendRowWithOpacity422<true>(dst, src, alpha, count, k);
}
void BlendRowWithOpacityUYVY(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int k)
{
    BlendRowWithOpacity422<false>(dst, src, alpha, count, k);
}

// Colour bytes are multiplied by a table factor and alpha bytes are kept. Each vector is loaded
// before its store, so dst may equal src.
void UnpremultiplyRow8uC4(uint8_t* dst, const uint8_t* src, int count)
{
    const auto& table = UnpremultiplyTable();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i px = Load(src + 4 * j);
        // The factor of each pixel in all four of its 16-bit lanes.
        __m128i m = _mm_setr_epi16(static_cast<short>(table[src[4 * j + 3]]), 0, 0, 0,
                                   static_cast<short>(table[src[4 * j + 7]]), 0, 0, 0);
        // Lane 0 and lane 4 are broadcast across their halves: the first pixel's factor fills
        // lanes 0 to 3 and the second pixel's fills lanes 4 to 7.
        m = _mm_shufflelo_epi16(_mm_shufflehi_epi16(m, 0), 0);
        __m128i m2 = _mm_setr_epi16(static_cast<short>(table[src[4 * j + 11]]), 0, 0, 0,
                                    static_cast<short>(table[src[4 * j + 15]]), 0, 0, 0);
        m2 = _mm_shufflelo_epi16(_mm_shufflehi_epi16(m2, 0), 0);
        auto scale = [](__m128i c, __m128i f) {
            // (c m) >> 8 from the 32-bit product: at most 255 x 32767 >> 8,
            // which fits the signed lane; the pack clamps it to 255.
            __m128i lo = _mm_mullo_epi16(c, f);
            __m128i hi = _mm_mulhi_epu16(c, f);
            return _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8));
        };
        // Worked: colour 100 under alpha 128 has factor 510, and 100·510 >> 8 is 199.
        __m128i lo = scale(_mm_unpacklo_epi8(px, kZero), m);
        __m128i hi = scale(_mm_unpackhi_epi8(px, kZero), m2);
        __m128i colour = _mm_packus_epi16(lo, hi);
        // Colour bytes come from the scaled result and alpha bytes from the original pixels.
        Store(dst + 4 * j, _mm_or_si128(_mm_andnot_si128(alphaMask, colour), _mm_and_si128(alphaMask, px)));
    }
    // The scalar tail works in double. Colour 100 under alpha 200 gives round(25600 / 200) = 128,
    // and a zero alpha copies the pixel as it is.
    for (; j < count; ++j) {
        const uint8_t* s = src + 4 * j;
        uint8_t* d = dst + 4 * j;
        const int a = s[3];
        if (a == 0) {
            // memmove, because dst may be the same pixel as src.
            std::memmove(d, s, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const double v = std::round(s[c] * 256.0 / a);  // half away from zero
            d[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
        d[3] = static_cast<uint8_t>(a);
    }
}

}  // namespace snapcatch
