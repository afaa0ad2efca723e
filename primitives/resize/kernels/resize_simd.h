// Four-lane float forms of the cubic and six-tap passes for the SIMD sets:
// the same operations, in the same order, as the scalar forms they stand in
// for (every lane rounds as the scalar code does), with the loads, widening,
// transposes and saturating stores of SSE2.
#pragma once

#if PIX_LEVEL >= 1

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace PIX_KNS {
namespace rsimd {

inline __m128i Bytes4(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
// The low four bytes (or 16-bit words) of a vector as four floats.
inline __m128 FromBytes(__m128i v)
{
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, z), z));
}
inline __m128 FromWordsLo(__m128i v)
{
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}
inline __m128 FromWordsHi(__m128i v)
{
    return _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128()));
}

// Bytes b .. b + 3 of a vector as four floats: one byte shuffle from SSSE3
// on.
template <int b>
inline __m128 FromBytesAt(__m128i v)
{
#if PIX_LEVEL >= 3
    const char z = static_cast<char>(0x80);
    return _mm_cvtepi32_ps(
        _mm_shuffle_epi8(v, _mm_setr_epi8(b, z, z, z, b + 1, z, z, z, b + 2, z, z, z, b + 3, z, z, z)));
#else
    return FromBytes(_mm_srli_si128(v, b));
#endif
}

// Four columns of four 16-bit taps (columns 0, 1 in a, 2, 3 in b) as four
// float vectors of one tap each.
inline void TransposeWords(__m128i a, __m128i b, __m128 out[4])
{
    const __m128i t0 = _mm_unpacklo_epi16(a, b), t1 = _mm_unpackhi_epi16(a, b);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    out[0] = FromWordsLo(u0);
    out[1] = FromWordsHi(u0);
    out[2] = FromWordsLo(u1);
    out[3] = FromWordsHi(u1);
}
// Sixteen bytes (four tap pixels of four channels) as four float vectors.
inline void WidenPixels(__m128i x, __m128 out[4])
{
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);
    out[0] = FromWordsLo(lo);
    out[1] = FromWordsHi(lo);
    out[2] = FromWordsLo(hi);
    out[3] = FromWordsHi(hi);
}
// Three floats of a vector at p.
inline void Store3(float* p, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}
// A one-pixel row value of three or four channels.
inline void StorePixel(float* out, int ch, __m128 v)
{
    if (ch == 4)
        _mm_storeu_ps(out, v);
    else
        Store3(out, v);
}

// Four one-channel 8u columns of four taps each (taps at p[l][0..3]) as four
// vectors, vector k holding tap k of the four columns.
inline void Taps4x4(const uint8_t* const p[4], __m128 out[4])
{
    const __m128i x = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Bytes4(p[0]), Bytes4(p[1])),
                                         _mm_unpacklo_epi32(Bytes4(p[2]), Bytes4(p[3])));
#if PIX_LEVEL >= 3
    // Transpose the 4 x 4 bytes, then widen each row of four.
    const __m128i t = _mm_shuffle_epi8(x, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    out[0] = FromBytesAt<0>(t);
    out[1] = FromBytesAt<4>(t);
    out[2] = FromBytesAt<8>(t);
    out[3] = FromBytesAt<12>(t);
    return;
#endif
    const __m128i z = _mm_setzero_si128();
    TransposeWords(_mm_unpacklo_epi8(x, z), _mm_unpackhi_epi8(x, z), out);
}
// The same for 16u columns.
inline void Taps4x4(const uint16_t* const p[4], __m128 out[4])
{
    TransposeWords(_mm_unpacklo_epi64(Load8(p[0]), Load8(p[1])), _mm_unpacklo_epi64(Load8(p[2]), Load8(p[3])), out);
}

// Four one-channel 8u columns of six taps (p[l][0..5], read exactly) as six
// vectors.
inline void Taps6x4(const uint8_t* const p[4], __m128 out[6])
{
    auto six = [](const uint8_t* q) {
        uint64_t v = 0;
        std::memcpy(&v, q, 4);
        uint16_t h;
        std::memcpy(&h, q + 4, 2);
        v |= static_cast<uint64_t>(h) << 32;
        return _mm_cvtsi64_si128(static_cast<long long>(v));
    };
    const __m128i z = _mm_setzero_si128();
    const __m128i c0 = _mm_unpacklo_epi8(six(p[0]), z), c1 = _mm_unpacklo_epi8(six(p[1]), z);
    const __m128i c2 = _mm_unpacklo_epi8(six(p[2]), z), c3 = _mm_unpacklo_epi8(six(p[3]), z);
    const __m128i t0 = _mm_unpacklo_epi16(c0, c1), t1 = _mm_unpackhi_epi16(c0, c1);
    const __m128i t2 = _mm_unpacklo_epi16(c2, c3), t3 = _mm_unpackhi_epi16(c2, c3);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2), u2 = _mm_unpacklo_epi32(t1, t3);
    out[0] = FromWordsLo(u0);
    out[1] = FromWordsHi(u0);
    out[2] = FromWordsLo(u1);
    out[3] = FromWordsHi(u1);
    out[4] = FromWordsLo(u2);
    out[5] = FromWordsHi(u2);
}

// Four converted values q (int32 lanes) stored as D with the SIMD sets'
// saturation; the AC4 form scatters them to the colour channels from value i.
template <class D>
inline void PutInts(D* d, __m128i q)
{
    if constexpr (std::is_same_v<D, uint8_t>) {
        const __m128i w = _mm_packs_epi32(q, q);
        const int v = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
        std::memcpy(d, &v, 4);
    } else if constexpr (std::is_same_v<D, int16_t>) {
        Store8(d, _mm_packs_epi32(q, q));
    } else {
#if PIX_LEVEL >= 4
        Store8(d, _mm_packus_epi32(q, q));
#else
        const __m128i w = _mm_packs_epi32(_mm_sub_epi32(q, _mm_set1_epi32(32768)), _mm_setzero_si128());
        Store8(d, _mm_xor_si128(w, _mm_set1_epi16(-32768)));
#endif
    }
}
// Float sums stored as the six-tap and cubic column passes store them:
// + 0x3F000002 (16s: subtracted from sums not above 0), truncated.
template <class D>
inline void PutRounded(D* d, __m128 v)
{
    if constexpr (std::is_same_v<D, float>) {
        _mm_storeu_ps(d, v);
    } else {
        const __m128 half = _mm_castsi128_ps(_mm_set1_epi32(0x3F000002));
        __m128 r;
        if constexpr (std::is_same_v<D, int16_t>) {
            const __m128 pos = _mm_cmpgt_ps(v, _mm_setzero_ps());
            r = _mm_add_ps(v,
                           _mm_or_ps(_mm_and_ps(pos, half), _mm_andnot_ps(pos, _mm_xor_ps(half, _mm_set1_ps(-0.0f)))));
        } else {
            r = _mm_add_ps(v, half);
        }
        PutInts(d, _mm_cvttps_epi32(r));
    }
}
// The same into the colour channels of four-element pixels, from value i on.
template <class D>
inline void PutRoundedAC4(D* d, int i, __m128 v)
{
    D tmp[4];
    PutRounded(tmp, v);
    for (int l = 0; l < 4; ++l, ++i)
        d[4 * (i / 3) + i % 3] = tmp[l];
}

// The cubic's four-wide coefficients and values (see cubic::CoefV, RowV,
// ColV).
struct Coef4 {
    __m128 c1, c2, c3;
    Coef4(__m128 a, __m128 b, __m128 c) : c1(a), c2(b), c3(c) {}
    // Lane l of every coefficient in all four lanes.
    Coef4 Lane(int l) const
    {
        switch (l) {
        case 0: return {_mm_shuffle_ps(c1, c1, 0x00), _mm_shuffle_ps(c2, c2, 0x00), _mm_shuffle_ps(c3, c3, 0x00)};
        case 1: return {_mm_shuffle_ps(c1, c1, 0x55), _mm_shuffle_ps(c2, c2, 0x55), _mm_shuffle_ps(c3, c3, 0x55)};
        case 2: return {_mm_shuffle_ps(c1, c1, 0xAA), _mm_shuffle_ps(c2, c2, 0xAA), _mm_shuffle_ps(c3, c3, 0xAA)};
        default: return {_mm_shuffle_ps(c1, c1, 0xFF), _mm_shuffle_ps(c2, c2, 0xFF), _mm_shuffle_ps(c3, c3, 0xFF)};
        }
    }
    explicit Coef4(__m128 t)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        c1 = _mm_add_ps(t, one);
        c2 = _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(0.5f)), c1);
        c3 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, one), _mm_castsi128_ps(_mm_set1_epi32(0x3EAAAAAA))), c2);
    }
};
inline __m128 CubicRow4(const __m128* p, const Coef4& c)
{
    const __m128 d1 = _mm_sub_ps(p[1], p[0]);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(p[2], p[1]), d1);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(p[3], p[2]), p[2]), _mm_sub_ps(p[1], d2));
    return _mm_add_ps(_mm_add_ps(p[0], _mm_mul_ps(c.c1, d1)), _mm_add_ps(_mm_mul_ps(c.c2, d2), _mm_mul_ps(c.c3, d3)));
}
inline __m128 CubicCol4(const __m128* p, const Coef4& c)
{
    const __m128 d1 = _mm_sub_ps(p[1], p[0]);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(p[2], p[1]), d1);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(p[3], d2), _mm_sub_ps(_mm_sub_ps(p[1], p[2]), p[2]));
    return _mm_add_ps(_mm_add_ps(p[0], _mm_mul_ps(c.c1, d1)), _mm_add_ps(_mm_mul_ps(c.c2, d2), _mm_mul_ps(c.c3, d3)));
}

}  // namespace rsimd
}  // namespace PIX_KNS

#endif
