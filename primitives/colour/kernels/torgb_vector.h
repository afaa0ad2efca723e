// Vector block walkers of the conversions to RGB: 16 or 8 pixels of planar
// 4:2:0 row pairs or packed 4:2:2 rows, computed in one fixed-point form and
// handed to an output sink. Level 1 and up only.
#pragma once

#include "torgb_common.h"

#if PIX_LEVEL >= 1
namespace PIX_KNS {
namespace torgb {

// ---- Output sinks: get unclamped 16-bit channel lanes of 16 or 8 pixels ----

struct Sink32 {
    static constexpr int kBpp = 4;
    __m128i a;
    explicit Sink32(int alpha) : a(_mm_set1_epi8(static_cast<char>(alpha & 0xFF))) {}
    void Put16(uint8_t* d, __m128i R0, __m128i G0, __m128i B0, __m128i R1, __m128i G1, __m128i B1) const
    {
        StoreBGRA16(d, _mm_packus_epi16(B0, B1), _mm_packus_epi16(G0, G1), _mm_packus_epi16(R0, R1), a);
    }
    void Put8(uint8_t* d, __m128i R0, __m128i G0, __m128i B0) const
    {
        StoreBGRA8(d, _mm_packus_epi16(B0, B0), _mm_packus_epi16(G0, G0), _mm_packus_epi16(R0, R0), a);
    }
};

struct Sink24 {
    static constexpr int kBpp = 3;
    void Put16(uint8_t* d, __m128i R0, __m128i G0, __m128i B0, __m128i R1, __m128i G1, __m128i B1) const
    {
        __m128i o0, o1, o2;
        InterleaveBGR16(_mm_packus_epi16(B0, B1), _mm_packus_epi16(G0, G1), _mm_packus_epi16(R0, R1), o0, o1, o2);
        Store16(d, o0);
        Store16(d + 16, o1);
        Store16(d + 32, o2);
    }
    void Put8(uint8_t* d, __m128i R0, __m128i G0, __m128i B0) const
    {
        __m128i o0, o1, o2;
        InterleaveBGR16(_mm_packus_epi16(B0, B0), _mm_packus_epi16(G0, G0), _mm_packus_epi16(R0, R0), o0, o1, o2);
        Store16(d, o0);
        Store8(d + 16, o1);
    }
};

// kRedHigh false exchanges the red and blue fields.
template <bool k565, bool kRedHigh>
struct Sink16 {
    static constexpr int kBpp = 2;
    static __m128i Words(__m128i R, __m128i G, __m128i B)
    {
        return k565 ? Words565(Clamp16(R), Clamp16(G), Clamp16(B), kRedHigh)
                    : Words555(Clamp16(R), Clamp16(G), Clamp16(B), kRedHigh);
    }
    void Put16(uint8_t* d, __m128i R0, __m128i G0, __m128i B0, __m128i R1, __m128i G1, __m128i B1) const
    {
        Store16(d, Words(R0, G0, B0));
        Store16(d + 16, Words(R1, G1, B1));
    }
    void Put8(uint8_t* d, __m128i R0, __m128i G0, __m128i B0) const { Store16(d, Words(R0, G0, B0)); }
};

// ---- Planar 4:2:0: `rows` (1 or 2) luma rows sharing one chroma row ----
// Converts pixels [0, count) with count a multiple of 8.
template <class F, class S>
inline void PlanarBlocks(const uint8_t* y0, const uint8_t* y1, int rows, const uint8_t* u, const uint8_t* v,
                         uint8_t* d0, uint8_t* d1, int count, const S& sink)
{
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const auto t = F::ChromaTerms(Load8To16(u + x / 2), Load8To16(v + x / 2));
        const __m128i rl = DupLo16(t.r), rh = DupHi16(t.r), gl = DupLo16(t.g), gh = DupHi16(t.g);
        const __m128i bl = DupLo16(t.b), bh = DupHi16(t.b);
        for (int k = 0; k < rows; ++k) {
            const uint8_t* yr = (k ? y1 : y0) + x;
            __m128i R0, G0, B0, R1, G1, B1;
            F::Apply(F::Luma(Load8To16(yr)), rl, gl, bl, R0, G0, B0);
            F::Apply(F::Luma(Load8To16(yr + 8)), rh, gh, bh, R1, G1, B1);
            sink.Put16((k ? d1 : d0) + x * S::kBpp, R0, G0, B0, R1, G1, B1);
        }
    }
    if (x < count) {
        const auto t = F::ChromaTerms(Load4To16(u + x / 2), Load4To16(v + x / 2));
        const __m128i rl = DupLo16(t.r), gl = DupLo16(t.g), bl = DupLo16(t.b);
        for (int k = 0; k < rows; ++k) {
            __m128i R0, G0, B0;
            F::Apply(F::Luma(Load8To16((k ? y1 : y0) + x)), rl, gl, bl, R0, G0, B0);
            sink.Put8((k ? d1 : d0) + x * S::kBpp, R0, G0, B0);
        }
    }
}

// ---- Packed 4:2:2: YUY2 (Y0 U Y1 V) or UYVY (U Y0 V Y1) ----
// Splits 8 pixels (16 bytes) into Y lanes and U, V lanes (pairs in lanes 0..3).
template <bool kUyvy>
inline void Split422(__m128i p, __m128i& y, __m128i& u, __m128i& v)
{
    const __m128i lo8 = _mm_set1_epi16(0xFF);
    const __m128i c = kUyvy ? _mm_and_si128(p, lo8) : _mm_srli_epi16(p, 8);
    y = kUyvy ? _mm_srli_epi16(p, 8) : _mm_and_si128(p, lo8);
    u = _mm_and_si128(c, _mm_set1_epi32(0xFFFF));
    v = _mm_srli_epi32(c, 16);
}

#if PIX_LEVEL >= 3
// Eight pixels with the chroma kept interleaved: one product per chroma byte
// for blue and red, one pair of products summed for green, and byte shuffles
// that spread each term over the two pixels of its pair.
template <bool kUyvy, class F>
struct Packed8 {
    __m128i kBR, kG, evenDup, oddDup, swap, lo8, c128, c16, rnd;
    Packed8()
        : kBR(_mm_setr_epi16(F::kBU, F::kRV, F::kBU, F::kRV, F::kBU, F::kRV, F::kBU, F::kRV)),
          kG(F::kSignedG ? _mm_setr_epi16(-F::kGU, -F::kGV, -F::kGU, -F::kGV, -F::kGU, -F::kGV, -F::kGU, -F::kGV)
                         : _mm_setr_epi16(F::kGU, F::kGV, F::kGU, F::kGV, F::kGU, F::kGV, F::kGU, F::kGV)),
          evenDup(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13)),
          oddDup(_mm_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15)),
          swap(_mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13)), lo8(_mm_set1_epi16(0xFF)),
          c128(_mm_set1_epi16(128)), c16(_mm_set1_epi16(16)), rnd(_mm_set1_epi16(F::kRnd))
    {
    }
    inline void Run(__m128i p, __m128i& R, __m128i& G, __m128i& B) const
    {
        const __m128i y = kUyvy ? _mm_srli_epi16(p, 8) : _mm_and_si128(p, lo8);
        const __m128i c = kUyvy ? _mm_and_si128(p, lo8) : _mm_srli_epi16(p, 8);
        __m128i L = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y, c16), 7), _mm_set1_epi16(F::kY));
        if (F::kRnd)
            L = _mm_add_epi16(L, rnd);
        const __m128i cw = _mm_slli_epi16(_mm_sub_epi16(c, c128), 7);
        const __m128i br = _mm_mulhi_epi16(cw, kBR);
        const __m128i g2 = _mm_mulhi_epi16(cw, kG);
        const __m128i gs = _mm_add_epi16(g2, _mm_shuffle_epi8(g2, swap));
        B = _mm_srai_epi16(_mm_add_epi16(L, _mm_shuffle_epi8(br, evenDup)), F::kShift);
        R = _mm_srai_epi16(_mm_add_epi16(L, _mm_shuffle_epi8(br, oddDup)), F::kShift);
        G = _mm_srai_epi16(F::kSignedG ? _mm_add_epi16(L, gs) : _mm_sub_epi16(L, gs), F::kShift);
    }
};
#endif

// Converts pixels [0, count) of one packed row, count a multiple of 8.
template <bool kUyvy, class F, class S>
inline void PackedBlocks(const uint8_t* s, uint8_t* d, ptrdiff_t count, const S& sink)
{
    ptrdiff_t x = 0;
#if PIX_LEVEL >= 3
    const Packed8<kUyvy, F> k;
    for (; x + 16 <= count; x += 16) {
        __m128i R0, G0, B0, R1, G1, B1;
        k.Run(Load16(s + 2 * x), R0, G0, B0);
        k.Run(Load16(s + 2 * x + 16), R1, G1, B1);
        sink.Put16(d + x * S::kBpp, R0, G0, B0, R1, G1, B1);
    }
    if (x < count) {
        __m128i R0, G0, B0;
        k.Run(Load16(s + 2 * x), R0, G0, B0);
        sink.Put8(d + x * S::kBpp, R0, G0, B0);
    }
    return;
#endif
    for (; x + 16 <= count; x += 16) {
        __m128i y0, u0, v0, y1, u1, v1;
        Split422<kUyvy>(Load16(s + 2 * x), y0, u0, v0);
        Split422<kUyvy>(Load16(s + 2 * x + 16), y1, u1, v1);
        const auto t = F::ChromaTerms(_mm_packs_epi32(u0, u1), _mm_packs_epi32(v0, v1));
        __m128i R0, G0, B0, R1, G1, B1;
        F::Apply(F::Luma(y0), DupLo16(t.r), DupLo16(t.g), DupLo16(t.b), R0, G0, B0);
        F::Apply(F::Luma(y1), DupHi16(t.r), DupHi16(t.g), DupHi16(t.b), R1, G1, B1);
        sink.Put16(d + x * S::kBpp, R0, G0, B0, R1, G1, B1);
    }
    if (x < count) {
        __m128i y0, u0, v0;
        Split422<kUyvy>(Load16(s + 2 * x), y0, u0, v0);
        const auto t = F::ChromaTerms(_mm_packs_epi32(u0, u0), _mm_packs_epi32(v0, v0));
        __m128i R0, G0, B0;
        F::Apply(F::Luma(y0), DupLo16(t.r), DupLo16(t.g), DupLo16(t.b), R0, G0, B0);
        sink.Put8(d + x * S::kBpp, R0, G0, B0);
    }
}

}  // namespace torgb
}  // namespace PIX_KNS
#endif
