// The whole-image 16u filters of one SIMD level: Gaussian 3x3 and 5x5 (C1,
// C3, C4, AC4) and box 3x3 and 5x5 (C1, C3, AC4). Each walks the whole
// image itself: eight or four samples at a time in 32-bit lanes, the last ones singly
// with the same integer arithmetic, so every level and path gives the same
// image. The divisions are integer ones rounded to nearest (the Gaussian 3x3
// halves to even), whatever the caller's rounding mode; a width or height
// below 1 writes nothing. Reads stay inside the window rectangle.
#include "pix/pix_kernel.h"

#include "filter_level.h"

namespace PIX_KNS {
namespace {

// Four unsigned 32-bit lanes.
struct U4 {
    __m128i v;
};
inline U4 operator+(U4 a, U4 b)
{
    return {_mm_add_epi32(a.v, b.v)};
}
template <uint32_t K>
inline uint32_t Mul(uint32_t a)
{
    return a * K;
}
template <uint32_t K>
inline U4 Mul(U4 a)
{
#if PIX_LEVEL >= 4
    // A weight of one or two bits is cheaper shifted.
    if constexpr (__builtin_popcount(K) > 2)
        return {_mm_mullo_epi32(a.v, _mm_set1_epi32(static_cast<int32_t>(K)))};
#endif
    __m128i s = _mm_setzero_si128();
    for (int b = 0; b < 8; ++b)
        if (K & (1u << b))
            s = _mm_add_epi32(s, _mm_slli_epi32(a.v, b));
    return {s};
}

// Eight lanes as two halves of four.
struct U8x {
    U4 lo, hi;
};
inline U8x operator+(U8x a, U8x b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}
template <uint32_t K>
inline U8x Mul(U8x a)
{
    return {Mul<K>(a.lo), Mul<K>(a.hi)};
}

// (s + add) * k >> 32, the high half of the unsigned 64-bit product.
template <uint32_t Add, uint32_t K>
inline uint32_t MulHigh(uint32_t s)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(s + Add) * K) >> 32);
}
template <uint32_t Add, uint32_t K>
inline U4 MulHigh(U4 s)
{
    const __m128i a = _mm_add_epi32(s.v, _mm_set1_epi32(static_cast<int32_t>(Add)));
    const __m128i k = _mm_set1_epi32(static_cast<int32_t>(K));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, k), 32);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
    return {_mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)))};
}
template <uint32_t Add, uint32_t K>
inline U8x MulHigh(U8x s)
{
    return {MulHigh<Add, K>(s.lo), MulHigh<Add, K>(s.hi)};
}
// s / 16, halves to even.
inline uint32_t Half16(uint32_t s)
{
    return (s + 7 + ((s >> 4) & 1)) >> 4;
}
inline U4 Half16(U4 s)
{
    const __m128i odd = _mm_and_si128(_mm_srli_epi32(s.v, 4), _mm_set1_epi32(1));
    return {_mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(s.v, _mm_set1_epi32(7)), odd), 4)};
}
inline U8x Half16(U8x s)
{
    return {Half16(s.lo), Half16(s.hi)};
}

// The masks: the quotient of the window around a sample, at(i, j) being
// the sample i pixels right and j rows down.
struct Gauss3 {
    static constexpr int kR = 1;
    template <class At>
    static auto Of(At at)
    {
        auto v = [&](int i) { return at(i, -1) + Mul<2>(at(i, 0)) + at(i, 1); };
        return Half16(v(-1) + Mul<2>(v(0)) + v(1));
    }
};
struct Box3 {
    static constexpr int kR = 1;
    template <class At>
    static auto Of(At at)
    {
        auto v = [&](int i) { return at(i, -1) + at(i, 0) + at(i, 1); };
        return MulHigh<5, 477218588u>(v(-1) + v(0) + v(1));
    }
};
struct Box5 {
    static constexpr int kR = 2;
    template <class At>
    static auto Of(At at)
    {
        auto v = [&](int i) { return at(i, -2) + at(i, -1) + at(i, 0) + at(i, 1) + at(i, 2); };
        return MulHigh<13, 171798691u>(v(-2) + v(-1) + v(0) + v(1) + v(2));
    }
};
// Symmetric: the outer pair o, inner pair m and centre c of a column give
// W1 = 2o + 7m + 12c, W2 = 7o + 31m + 52c, W3 = 12o + 52m + 127c; the sum
// is W1 W2 W3 W2 W1 across.
struct Gauss5 {
    static constexpr int kR = 2;
    template <class At>
    static auto Of(At at)
    {
        auto w = [&](int i, auto wo, auto wm, auto wc) {
            return wo(at(i, -2) + at(i, 2)) + wm(at(i, -1) + at(i, 1)) + wc(at(i, 0));
        };
        auto w1 = [&](int i) {
            return w(
                i, [](auto x) { return Mul<2>(x); }, [](auto x) { return Mul<7>(x); },
                [](auto x) { return Mul<12>(x); });
        };
        auto w2 = [&](int i) {
            return w(
                i, [](auto x) { return Mul<7>(x); }, [](auto x) { return Mul<31>(x); },
                [](auto x) { return Mul<52>(x); });
        };
        auto w3 = [&](int i) {
            return w(
                i, [](auto x) { return Mul<12>(x); }, [](auto x) { return Mul<52>(x); },
                [](auto x) { return Mul<127>(x); });
        };
        return MulHigh<286, 7521834u>(w1(-2) + w2(-1) + w3(0) + w2(1) + w1(2));
    }
};

// Four 32-bit quotients (each below 65536) as four 16-bit samples.
inline __m128i Narrow(U4 q)
{
#if PIX_LEVEL >= 3
    return _mm_shuffle_epi8(q.v, _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 13, 12, 9, 8, 5, 4, 1, 0));
#else
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(q.v, _mm_set1_epi32(32768)), _mm_setzero_si128());
    return _mm_xor_si128(p, _mm_set1_epi16(static_cast<short>(0x8000)));
#endif
}

template <class M, int CH, bool AC4>
inline void Image(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, int width, int height)
{
    if (width < 1 || height < 1)
        return;
    const int n = CH * width;
    for (int y = 0; y < height; ++y) {
        const uint16_t* rows[5];
        for (int j = -M::kR; j <= M::kR; ++j)
            rows[j + 2] = RowOf(pSrc, srcStep, y + j);
        uint16_t* d = RowOf(pDst, dstStep, y);
        const __m128i z = _mm_setzero_si128();
        // Keeps the fourth sample of each pixel of AC4 outputs.
        const __m128i keep = _mm_set_epi32(static_cast<int32_t>(0xFFFF0000u), 0, static_cast<int32_t>(0xFFFF0000u), 0);
        int x = 0;
        for (; x + 8 <= n; x += 8) {
            const U8x q = M::Of([&](int i, int j) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j + 2] + x + i * CH));
                return U8x{{_mm_unpacklo_epi16(w, z)}, {_mm_unpackhi_epi16(w, z)}};
            });
            __m128i v = _mm_unpacklo_epi64(Narrow(q.lo), Narrow(q.hi));
            auto* p = reinterpret_cast<__m128i*>(d + x);
            if (AC4)
                v = _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(p)), _mm_andnot_si128(keep, v));
            _mm_storeu_si128(p, v);
        }
        for (; x + 4 <= n; x += 4) {
            const U4 q = M::Of([&](int i, int j) {
                const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[j + 2] + x + i * CH));
                return U4{_mm_unpacklo_epi16(w, z)};
            });
            __m128i v = Narrow(q);
            auto* p = reinterpret_cast<__m128i*>(d + x);
            if (AC4)
                v = _mm_or_si128(_mm_and_si128(keep, _mm_loadl_epi64(p)), _mm_andnot_si128(keep, v));
            _mm_storel_epi64(p, v);
        }
        for (; x < n; ++x)
            if (!AC4 || (x & 3) != 3)
                d[x] = static_cast<uint16_t>(M::Of([&](int i, int j) { return uint32_t{rows[j + 2][x + i * CH]}; }));
    }
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

#define PIX_IMAGE16U(Name, M, CH, AC4)                                                                                 \
    void PIX_VFN(Name)(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, int width, int height)          \
    {                                                                                                                  \
        Image<M, CH, AC4>(pSrc, srcStep, pDst, dstStep, width, height);                                                \
    }
PIX_IMAGE16U(Gauss3x3Image16uC1, Gauss3, 1, false)
PIX_IMAGE16U(Gauss3x3Image16uC3, Gauss3, 3, false)
PIX_IMAGE16U(Gauss3x3Image16uC4, Gauss3, 4, false)
PIX_IMAGE16U(Gauss3x3Image16uAC4, Gauss3, 4, true)
PIX_IMAGE16U(Gauss5x5Image16uC1, Gauss5, 1, false)
PIX_IMAGE16U(Gauss5x5Image16uC3, Gauss5, 3, false)
PIX_IMAGE16U(Gauss5x5Image16uC4, Gauss5, 4, false)
PIX_IMAGE16U(Gauss5x5Image16uAC4, Gauss5, 4, true)
PIX_IMAGE16U(Box3x3Image16uC1, Box3, 1, false)
PIX_IMAGE16U(Box3x3Image16uC3, Box3, 3, false)
PIX_IMAGE16U(Box3x3Image16uAC4, Box3, 4, true)
PIX_IMAGE16U(Box5x5Image16uC1, Box5, 1, false)
PIX_IMAGE16U(Box5x5Image16uC3, Box5, 3, false)
PIX_IMAGE16U(Box5x5Image16uAC4, Box5, 4, true)
#undef PIX_IMAGE16U
