// Linear resize: the row passes (one source row interpolated at every
// destination column into a row buffer), the column passes (two buffered
// rows blended into one destination row) and the kernel that keeps the two
// buffers over the destination rows.
//
// 8u: row values carry 6 fraction bits, h = (a*w0 + b*w1 + 128) >> 8, and
// out = (u*(16384 - w) + l*w + 2^19) >> 20. 16u, 16s: both stages
// (x*w0 + y*w1 + 8192) >> 14, floor division, so halves round up. 32f:
// h = a + (b - a)*t, out = u*(1 - t) + l*t; the generic set evaluates them in
// double and rounds once, the others round every operation to float.
//
// Every pass writes nothing for a count of 0 or less and handles any count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "resize/resize_variants.h"
#include "resize_constants.h"

namespace PIX_KNS {

constexpr int kLinOne = 16384;

// ---- Scalar forms: the whole generic set, and the tails and three-channel
// column blends of the others ----

// The 8u column blend (u*(16384 - w) + l*w + 2^19) >> 20 is computed as
// (u + ((l - u)*w >> 14) + 32) >> 6: 16384*u + (l - u)*w is the same sum, and
// flooring by 2^14 first and by 2^6 after is flooring by 2^20 (the rounding
// term 2^19 is a whole 32 after the first step). With row values within 0 to
// 16320, (l - u)*w >> 14 is the high half of the 16-bit product 2(l - u) * 2w
// for w below 16384; w = 16384 is the lower row alone.
// The weight types of the integer formulas: Q14 row weights and column
// pairs.
struct LinearQ14 {
    using RowW = uint16_t;
    using ColW = ResizeLinearWeightPair;
    using VW = int;
};
struct LinearInt8u : LinearQ14 {
    static int H(int a, int b, const ResizeLinearWeightPair& w) { return (a * w.w0 + b * w.w1 + 128) >> 8; }
    static uint8_t V(int u, int l, int w) { return static_cast<uint8_t>((u + (((l - u) * w) >> 14) + 32) >> 6); }
};
struct LinearInt16u : LinearQ14 {
    static uint16_t H(uint32_t a, uint32_t b, const ResizeLinearWeightPair& w)
    {
        return static_cast<uint16_t>((a * static_cast<uint32_t>(w.w0) + b * static_cast<uint32_t>(w.w1) + 8192u) >> 14);
    }
    static uint16_t V(uint32_t u, uint32_t l, int w)
    {
        const uint32_t wl = static_cast<uint32_t>(w), wu = static_cast<uint32_t>(kLinOne - w);
        return static_cast<uint16_t>((u * wu + l * wl + 8192u) >> 14);
    }
};
struct LinearInt16s : LinearQ14 {
    static int16_t H(int a, int b, const ResizeLinearWeightPair& w)
    {
        return static_cast<int16_t>((a * w.w0 + b * w.w1 + 8192) >> 14);
    }
    static int16_t V(int u, int l, int w) { return static_cast<int16_t>((u * (kLinOne - w) + l * w + 8192) >> 14); }
};

// 32f in the precision R: double in the generic set (one rounding, at the
// store), float elsewhere (every operation rounded). Float fractions t.
template <class R>
struct LinearFloat {
    using RowW = float;
    using ColW = float;
    using VW = float;
    static float H(float a, float b, float t)
    {
        return static_cast<float>(static_cast<R>(a) + (static_cast<R>(b) - static_cast<R>(a)) * static_cast<R>(t));
    }
    static float V(float u, float l, float t)
    {
        const R rt = t;
        return static_cast<float>(static_cast<R>(u) * (static_cast<R>(1) - rt) + static_cast<R>(l) * rt);
    }
};

// Scalar passes of one element type with the formulas F: the row passes C1,
// C3 (pixel step 3, or 4 for AC4 sources) and C4, and the column passes C1
// and AC4.
template <class S, class B, class D, class F>
struct LinearScalar {
    // What the kernel hands the passes: source elements, row buffer values,
    // row weights, column weights and the column pass's weight.
    using Src = S;
    using Buf = B;
    using RowW = typename F::RowW;
    using ColW = typename F::ColW;
    using VW = typename F::VW;

    static void H1(const S* s, int n, const int32_t* co, const ColW* cw, B* out, int from = 0)
    {
        for (int j = from; j < n; ++j)
            out[j] = static_cast<B>(F::H(s[co[j]], s[co[j] + 1], cw[j]));
    }
    static void H3(const S* s, int n, int ps, const int32_t* co, const ColW* cw, B* out, int from = 0)
    {
        const int step = ps == 4 ? 4 : 3;
        for (int j = from; j < n; ++j) {
            const S* p = s + co[j];
            for (int c = 0; c < 3; ++c)
                out[3 * j + c] = static_cast<B>(F::H(p[c], p[step + c], cw[j]));
        }
    }
    static void H4(const S* s, int n, const int32_t* co, const ColW* cw, B* out, int from = 0)
    {
        for (int j = from; j < n; ++j) {
            const S* p = s + co[j];
            for (int c = 0; c < 4; ++c)
                out[4 * j + c] = static_cast<B>(F::H(p[c], p[4 + c], cw[j]));
        }
    }
    static void V1(D* d, int n, VW w, const B* u, const B* l, int from = 0)
    {
        if constexpr (std::is_same_v<F, LinearInt8u>) {
            // The 16-bit high-multiply form of LinearInt8u::V, which compilers
            // turn into vector code.
            if (w >= kLinOne) {
                u = l;
                w = 0;
            }
            const int16_t w2 = static_cast<int16_t>(2 * w);
            for (int i = from; i < n; ++i) {
                const int16_t d2 = static_cast<int16_t>(2 * (l[i] - u[i]));
                const int16_t hi = static_cast<int16_t>((d2 * w2) >> 16);
                d[i] = static_cast<D>((u[i] + hi + 32) >> 6);
            }
        } else {
            for (int i = from; i < n; ++i)
                d[i] = F::V(u[i], l[i], w);
        }
    }
    static void VA(D* d, int n, VW w, const B* u, const B* l)
    {
        for (int p = 0; p < n; ++p)
            for (int c = 0; c < 3; ++c)
                d[4 * p + c] = F::V(u[3 * p + c], l[3 * p + c], w);
    }
};

using Scalar8u = LinearScalar<uint8_t, int16_t, uint8_t, LinearInt8u>;
using Scalar16u = LinearScalar<uint16_t, uint16_t, uint16_t, LinearInt16u>;
using Scalar16s = LinearScalar<int16_t, int16_t, int16_t, LinearInt16s>;
template <class R>
using Scalar32f = LinearScalar<float, float, float, LinearFloat<R>>;

#if PIX_LEVEL == 0

// The generic set: the scalar forms as they are.
using Linear8u = Scalar8u;
using Linear16u = Scalar16u;
using Linear16s = Scalar16s;
using Linear32f = Scalar32f<double>;

#else

// ---- SSE2 forms, shared by the SIMD sets ----

// Two or four bytes as an integer (unaligned).
inline int U16At(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int I32At(const void* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}
// The weight pair (w0, w1) in every 32-bit lane, as pmaddwd wants it.
inline __m128i PairOf(const ResizeLinearWeightPair& w)
{
    int v;
    std::memcpy(&v, &w, 4);
    return _mm_set1_epi32(v);
}
// Four int32 lanes holding 0..65535 to four unsigned 16-bit lanes (x2).
inline __m128i PackU16(__m128i a, __m128i b)
{
#if PIX_LEVEL >= 4
    return _mm_packus_epi32(a, b);
#else
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias)), _mm_set1_epi16(-32768));
#endif
}

// The 16-bit types share their SIMD forms: unsigned samples enter the signed
// multiply-add with bit 15 flipped (x - 32768); with w0 + w1 = 16384 that
// takes 32768 * 16384 off every sum, added back with the rounding term.
template <bool U>
struct Linear16Simd {
    static __m128i In(__m128i v) { return U ? _mm_xor_si128(v, _mm_set1_epi16(-32768)) : v; }
    static __m128i Round()
    {
        const __m128i r = ResizeConst(ResizeConstRound14);
        return U ? _mm_add_epi32(r, _mm_set1_epi32(32768 << 14)) : r;
    }
    static __m128i Pack(__m128i a, __m128i b) { return U ? PackU16(a, b) : _mm_packs_epi32(a, b); }
    static __m128i Sum(__m128i pairs, __m128i w)
    {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(In(pairs), w), Round()), 14);
    }
};

struct Linear8u : Scalar8u {
    static __m128i Sum(__m128i pairs16, __m128i w)
    {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs16, w), ResizeConst(ResizeConstRound8)), 8);
    }
    // (a, b) of one pixel's channels, 16-bit and interleaved: a0 b0 a1 b1 ...
    static __m128i Pairs(__m128i bytesA, __m128i bytesB)
    {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi8(bytesA, bytesB), _mm_setzero_si128());
    }

    // The byte shuffles of the one-channel row pass, made once per image. A
    // block of eight columns takes its samples by one shuffle of the 16 bytes
    // from its first offset when they lie in them, end at or before the
    // row's last byte read and every weight pair of the block sums to 16384.
    // The shuffle gives the left samples in bytes 0-7 and the right ones in
    // bytes 8-15; the other blocks (and those past kWindowColumns) load their
    // pairs one by one, marked by 0x80 in byte 0 (a shuffle's byte 0 is
    // always 0). The second weight of each column is kept beside them.
    static constexpr int kWindowColumns = 4096;
    struct Windows {
        alignas(16) uint8_t mask[kWindowColumns / 8][16];
        alignas(16) int16_t w1[kWindowColumns];
    };
    static int WindowBlocks(int n) { return n < kWindowColumns ? n / 8 : kWindowColumns / 8; }
    static void PlanWindows(int n, const int32_t* co, const ResizeLinearWeightPair* cw, Windows* w)
    {
        const int blocks = WindowBlocks(n);
        // Columns rise with the destination column: the last pair ends the row.
        const int64_t end = n > 0 ? int64_t{co[n - 1]} + 1 : 0;
        for (int b = 0; b < blocks; ++b) {
            const int32_t* c = co + 8 * b;
            bool fits = kLevel >= 3 && end - c[0] >= 15;
            for (int i = 0; i < 8; ++i) {
                const int64_t k = int64_t{c[i]} - c[0];
                fits = fits && k >= 0 && k <= 14 && cw[8 * b + i].w0 + cw[8 * b + i].w1 == kLinOne;
                w->mask[b][i] = static_cast<uint8_t>(k);
                w->mask[b][8 + i] = static_cast<uint8_t>(k + 1);
            }
            if (!fits)
                w->mask[b][0] = 0x80;
        }
        for (int j = 0; j < blocks * 8; ++j)
            w->w1[j] = cw[j].w1;
    }
    // The values 64a + ((b - a)*w1 + 128) >> 8 of eight samples a (bytes 0-7
    // of x) and b (bytes 8-15): (a*w0 + b*w1 + 128) >> 8 where w0 + w1 =
    // 16384, the second term a rounding high multiply of (b - a)*128 by w1.
#if PIX_LEVEL >= 3
    static __m128i Split8(__m128i x, __m128i w1)
    {
        const __m128i a = _mm_unpacklo_epi8(x, _mm_setzero_si128());
        const __m128i b = _mm_unpackhi_epi8(x, _mm_setzero_si128());
        return _mm_add_epi16(_mm_slli_epi16(a, 6), _mm_mulhrs_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), w1));
    }
#endif

    static void H1(const uint8_t* s, int n, const int32_t* co, const ResizeLinearWeightPair* cw, int16_t* out,
                   const Windows* w = nullptr)
    {
        const __m128i z = _mm_setzero_si128();
        const int windowed = w ? WindowBlocks(n) * 8 : 0;
        int j = 0;
        for (; j + 8 <= n; j += 8) {
            __m128i v;
#if PIX_LEVEL >= 3
            if (j < windowed && w->mask[j / 8][0] == 0) {
                const __m128i x = _mm_shuffle_epi8(Load16(s + co[j]), Load16(w->mask[j / 8]));
                Store16(out + j, Split8(x, Load16(w->w1 + j)));
                continue;
            }
#else
            (void)windowed;
#endif
            v = _mm_cvtsi32_si128(U16At(s + co[j]));
            v = _mm_insert_epi16(v, U16At(s + co[j + 1]), 1);
            v = _mm_insert_epi16(v, U16At(s + co[j + 2]), 2);
            v = _mm_insert_epi16(v, U16At(s + co[j + 3]), 3);
            v = _mm_insert_epi16(v, U16At(s + co[j + 4]), 4);
            v = _mm_insert_epi16(v, U16At(s + co[j + 5]), 5);
            v = _mm_insert_epi16(v, U16At(s + co[j + 6]), 6);
            v = _mm_insert_epi16(v, U16At(s + co[j + 7]), 7);
            const __m128i lo = Sum(_mm_unpacklo_epi8(v, z), Load16(cw + j));
            const __m128i hi = Sum(_mm_unpackhi_epi8(v, z), Load16(cw + j + 4));
            Store16(out + j, _mm_packs_epi32(lo, hi));
        }
        Scalar8u::H1(s, n, co, cw, out, j);
    }
    static void H3(const uint8_t* s, int n, int ps, const int32_t* co, const ResizeLinearWeightPair* cw, int16_t* out)
    {
        for (int j = 0; j < n; ++j) {
            const uint8_t* p = s + co[j];
            __m128i a, b;
            if (ps == 4) {
                a = Load8(p);
                b = _mm_srli_si128(a, 4);
            } else {
                a = _mm_insert_epi16(Load4(p), U16At(p + 4), 2);
                b = _mm_srli_si128(a, 3);
            }
            const __m128i r = Sum(Pairs(a, b), PairOf(cw[j]));
            const __m128i v = _mm_packs_epi32(r, r);
            const int c01 = _mm_cvtsi128_si32(v);
            const int16_t c2 = static_cast<int16_t>(_mm_extract_epi16(v, 2));
            std::memcpy(out + 3 * j, &c01, 4);
            out[3 * j + 2] = c2;
        }
    }
    static void H4(const uint8_t* s, int n, const int32_t* co, const ResizeLinearWeightPair* cw, int16_t* out)
    {
        int j = 0;
        for (; j + 2 <= n; j += 2) {
            const __m128i w = Load8(cw + j);
#if PIX_LEVEL >= 3
            // 64a + ((b - a)*w1 + 128) >> 8 is the same value (w0 = 16384 -
            // w1), and the second term is one rounding high multiply of
            // (b - a)*128 by w1. Left pixels of both in one register, right
            // pixels in another.
            const __m128i x = _mm_unpacklo_epi32(Load8(s + co[j]), Load8(s + co[j + 1]));
            const __m128i a = _mm_unpacklo_epi8(x, _mm_setzero_si128());
            const __m128i b = _mm_unpackhi_epi8(x, _mm_setzero_si128());
            const __m128i w1 = _mm_shuffle_epi8(w, _mm_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7));
            const __m128i frac = _mm_mulhrs_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), w1);
            Store16(out + 4 * j, _mm_add_epi16(_mm_slli_epi16(a, 6), frac));
#else
            const __m128i w0 = _mm_shuffle_epi32(w, 0x00), w1 = _mm_shuffle_epi32(w, 0x55);
            const __m128i a0 = Load8(s + co[j]), a1 = Load8(s + co[j + 1]);
            const __m128i r0 = Sum(Pairs(a0, _mm_srli_si128(a0, 4)), w0);
            const __m128i r1 = Sum(Pairs(a1, _mm_srli_si128(a1, 4)), w1);
            Store16(out + 4 * j, _mm_packs_epi32(r0, r1));
#endif
        }
        if (j < n) {
            const __m128i a = Load8(s + co[j]);
            const __m128i r = Sum(Pairs(a, _mm_srli_si128(a, 4)), PairOf(cw[j]));
            Store8(out + 4 * j, _mm_packs_epi32(r, r));
        }
    }
    // Eight blended values (0 to 255, in 16-bit lanes) from eight row values
    // of each row: u + mulhi(2(l - u), 2w), plus 32, shifted by 6 (see
    // LinearInt8u). The caller has made w2 = 2w below 32768.
    static __m128i Blend8(const int16_t* u, const int16_t* l, __m128i w2)
    {
        const __m128i a = Load16(u), b = Load16(l), d = _mm_sub_epi16(b, a);
        const __m128i v = _mm_add_epi16(a, _mm_mulhi_epi16(_mm_add_epi16(d, d), w2));
        return _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(32)), 6);
    }
    static void V1(uint8_t* d, int n, int w, const int16_t* u, const int16_t* l)
    {
        if (w >= kLinOne) {  // the lower row alone
            u = l;
            w = 0;
        }
        const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(2 * w));
        int i = 0;
        for (; i + 16 <= n; i += 16)
            Store16(d + i, _mm_packus_epi16(Blend8(u + i, l + i, w2), Blend8(u + i + 8, l + i + 8, w2)));
        if (i + 8 <= n) {
            const __m128i v = Blend8(u + i, l + i, w2);
            Store8(d + i, _mm_packus_epi16(v, v));
            i += 8;
        }
        Scalar8u::V1(d, n, w, u, l, i);
    }
};

template <bool U>
struct Linear16 : std::conditional_t<U, Scalar16u, Scalar16s> {
    using Base = std::conditional_t<U, Scalar16u, Scalar16s>;
    using typename Base::Buf;
    using typename Base::Src;
    using M = Linear16Simd<U>;

    static void H1(const Src* s, int n, const int32_t* co, const ResizeLinearWeightPair* cw, Buf* out)
    {
        int j = 0;
        for (; j + 8 <= n; j += 8) {
            const __m128i lo =
                _mm_setr_epi32(I32At(s + co[j]), I32At(s + co[j + 1]), I32At(s + co[j + 2]), I32At(s + co[j + 3]));
            const __m128i hi =
                _mm_setr_epi32(I32At(s + co[j + 4]), I32At(s + co[j + 5]), I32At(s + co[j + 6]), I32At(s + co[j + 7]));
            Store16(out + j, M::Pack(M::Sum(lo, Load16(cw + j)), M::Sum(hi, Load16(cw + j + 4))));
        }
        Base::H1(s, n, co, cw, out, j);
    }
    // a0 b0 a1 b1 a2 b2 a3 b3 from a pixel at p and the next at p + step.
    static __m128i Pairs(const Src* p, int step)
    {
        __m128i a;
        if (step == 4)
            a = Load16(p);
        else
            a = _mm_unpacklo_epi64(Load8(p), Load4(p + 4));
        return _mm_unpacklo_epi16(a, step == 4 ? _mm_srli_si128(a, 8) : _mm_srli_si128(a, 6));
    }
    static void H3(const Src* s, int n, int ps, const int32_t* co, const ResizeLinearWeightPair* cw, Buf* out)
    {
        const int step = ps == 4 ? 4 : 3;
        for (int j = 0; j < n; ++j) {
            const __m128i r = M::Sum(Pairs(s + co[j], step), PairOf(cw[j]));
            const __m128i v = M::Pack(r, r);
            const int c01 = _mm_cvtsi128_si32(v);
            std::memcpy(out + 3 * j, &c01, 4);
            out[3 * j + 2] = static_cast<Buf>(_mm_extract_epi16(v, 2));
        }
    }
    static void H4(const Src* s, int n, const int32_t* co, const ResizeLinearWeightPair* cw, Buf* out)
    {
        int j = 0;
        for (; j + 2 <= n; j += 2) {
            const __m128i r0 = M::Sum(Pairs(s + co[j], 4), PairOf(cw[j]));
            const __m128i r1 = M::Sum(Pairs(s + co[j + 1], 4), PairOf(cw[j + 1]));
            Store16(out + 4 * j, M::Pack(r0, r1));
        }
        if (j < n) {
            const __m128i r = M::Sum(Pairs(s + co[j], 4), PairOf(cw[j]));
            Store8(out + 4 * j, M::Pack(r, r));
        }
    }
    static void V1(Src* d, int n, int w, const Buf* u, const Buf* l)
    {
        const __m128i wv = _mm_set1_epi32((w << 16) | (kLinOne - w));
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i a = Load16(u + i), b = Load16(l + i);
            Store16(d + i, M::Pack(M::Sum(_mm_unpacklo_epi16(a, b), wv), M::Sum(_mm_unpackhi_epi16(a, b), wv)));
        }
        Base::V1(d, n, w, u, l, i);
    }
};
using Linear16u = Linear16<true>;
using Linear16s = Linear16<false>;

struct Linear32f : Scalar32f<float> {
    using Base = Scalar32f<float>;

    static void H1(const float* s, int n, const int32_t* co, const float* cw, float* out)
    {
        int j = 0;
        for (; j + 4 <= n; j += 4) {
            const __m128 a = _mm_setr_ps(s[co[j]], s[co[j + 1]], s[co[j + 2]], s[co[j + 3]]);
            const __m128 b = _mm_setr_ps(s[co[j] + 1], s[co[j + 1] + 1], s[co[j + 2] + 1], s[co[j + 3] + 1]);
            _mm_storeu_ps(out + j, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_loadu_ps(cw + j))));
        }
        Base::H1(s, n, co, cw, out, j);
    }
    static void V1(float* d, int n, float t, const float* u, const float* l)
    {
        const __m128 vt = _mm_set1_ps(t), vu = _mm_set1_ps(1.0f - t);
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(d + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(u + i), vu), _mm_mul_ps(_mm_loadu_ps(l + i), vt)));
        Base::V1(d, n, t, u, l, i);
    }
};

#endif

// The kernel: keeps the horizontally interpolated source rows k and k + 1 in
// the two buffers (swapped, never copied) and blends them into every
// destination row. Row offsets never go back, in the direction of srcStep.
template <class L, bool C1>
void ResizeKernelLinear(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                        const void* colWeights, void* buffer0, void* buffer1, int pixelStep, int channels)
{
    using Src = typename L::Src;
    using Buf = typename L::Buf;
    if (dstWidth < 1 || dstHeight < 1)
        return;
    const Src* src = static_cast<const Src*>(pSrc);
    const auto* rw = static_cast<const typename L::RowW*>(rowWeights);
    const auto* cw = static_cast<const typename L::ColW*>(colWeights);
    Buf* upper = static_cast<Buf*>(buffer0);
    Buf* lower = static_cast<Buf*>(buffer1);
#if PIX_LEVEL >= 3
    // One-channel 8u rows take their samples by byte shuffles where they can.
    constexpr bool kWindows = C1 && std::is_same_v<L, Linear8u>;
    std::conditional_t<kWindows, Linear8u::Windows, char> windows;
    if constexpr (kWindows)
        L::PlanWindows(dstWidth, colOffsets, cw, &windows);
#endif
    auto resample = [&](int offset, Buf* out) {
        const Src* row = src + offset;
#if PIX_LEVEL >= 3
        if constexpr (kWindows) {
            L::H1(row, dstWidth, colOffsets, cw, out, &windows);
            return;
        }
#endif
        if (C1)
            L::H1(row, dstWidth, colOffsets, cw, out);
        else if (channels == 3)
            L::H3(row, dstWidth, pixelStep, colOffsets, cw, out);
        else
            L::H4(row, dstWidth, colOffsets, cw, out);
    };
    const bool down = srcStep > 0;
    resample(rowOffsets[0], lower);
    int last = down ? rowOffsets[0] - 1 : rowOffsets[0] + 1;
    for (int i = 0; i < dstHeight; ++i) {
        const int v = rowOffsets[i];
        if (down ? v > last : v < last) {
            resample(v + srcStep, upper);
            std::swap(upper, lower);
            if (down ? v > last + srcStep : v < last + srcStep)
                resample(v, upper);
            last = v;
        }
        Src* d = static_cast<Src*>(pDst) + static_cast<ptrdiff_t>(i) * dstStep;
        const typename L::VW w = static_cast<typename L::VW>(rw[i]);
        if (C1 || pixelStep == channels)
            L::V1(d, C1 ? dstWidth : dstWidth * channels, w, upper, lower);
        else
            L::VA(d, dstWidth, w, upper, lower);
    }
}

}  // namespace PIX_KNS
