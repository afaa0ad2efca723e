// Fixed-point YUV to RGB building blocks shared by the conversions to RGB.
// Included by per-level kernel sources after pix/pix_kernel.h: everything
// here lives in the level's namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace PIX_KNS {
namespace torgb {

// floor(a * k / 65536): the high half of a signed 16 x 16-bit product.
inline int MulHi(int a, int k)
{
    return (a * k) >> 16;
}

struct Rgb {
    int r, g, b;
};

// 32-bit products of 16-bit fractions, rounded (the generic planar form).
inline Rgb FormW(int Y, int U, int V)
{
    const int y = 76284 * (Y - 16), u = U - 128, v = V - 128;
    return {SatU8((y + 104595 * v + 32768) >> 16), SatU8((y - 25690 * u - 53281 * v + 32768) >> 16),
            SatU8((y + 132186 * u + 32768) >> 16)};
}

// Products of 128-scaled samples with four fraction bits left, subtracted green
// and no rounding term (the 16-bit RGB targets of planar 4:2:0).
inline Rgb FormP4(int Y, int U, int V)
{
    const int L = MulHi((Y - 16) * 128, 9535), u = (U - 128) * 128, v = (V - 128) * 128;
    return {SatU8((L + MulHi(v, 13074)) >> 4), SatU8((L - MulHi(v, 6660) - MulHi(u, 3211)) >> 4),
            SatU8((L + MulHi(u, 16523)) >> 4)};
}

// The packed 4:2:2 scalar formula: offsets rounded once, result truncated.
inline Rgb FormPacked(int Y, int U, int V)
{
    return {SatU8((76284 * Y + 104595 * V - 14608761) >> 16),
            SatU8((76284 * Y - 53281 * V - 25690 * U + 8887730) >> 16),
            SatU8((76284 * Y + 132186 * U - 18140365) >> 16)};
}

// The same terms on centred samples (exact offsets).
inline Rgb FormCentred(int Y, int U, int V)
{
    const int y = 76284 * (Y - 16), u = U - 128, v = V - 128;
    return {SatU8((y + 104595 * v) >> 16), SatU8((y - 53281 * v - 25690 * u) >> 16), SatU8((y + 132186 * u) >> 16)};
}

// The UYVY scalar formula: its own factors, rounded.
inline Rgb FormUyvy(int Y, int U, int V)
{
    const int y = 76282 * (Y - 16), u = U - 128, v = V - 128;
    return {SatU8((y + 104593 * v + 32768) >> 16), SatU8((y - 25689 * u - 53279 * v + 32768) >> 16),
            SatU8((y + 132184 * u + 32768) >> 16)};
}

// RGB555 / RGB565 words; redHigh == 0 exchanges the red and blue fields.
inline uint16_t Pack555(const Rgb& c, int redHigh)
{
    const int hi = redHigh ? c.r : c.b, lo = redHigh ? c.b : c.r;
    return static_cast<uint16_t>((hi >> 3) << 10 | (c.g >> 3) << 5 | (lo >> 3));
}

inline uint16_t Pack565(const Rgb& c, int redHigh)
{
    const int hi = redHigh ? c.r : c.b, lo = redHigh ? c.b : c.r;
    return static_cast<uint16_t>((hi >> 3) << 11 | (c.g >> 2) << 5 | (lo >> 3));
}

inline void Put3(uint8_t* d, const Rgb& c)
{
    d[0] = static_cast<uint8_t>(c.b);
    d[1] = static_cast<uint8_t>(c.g);
    d[2] = static_cast<uint8_t>(c.r);
}

inline void Put4(uint8_t* d, const Rgb& c, uint8_t a)
{
    d[0] = static_cast<uint8_t>(c.b);
    d[1] = static_cast<uint8_t>(c.g);
    d[2] = static_cast<uint8_t>(c.r);
    d[3] = a;
}

inline void PutWord(uint16_t* d, uint16_t w)
{
    std::memcpy(d, &w, 2);
}

#if PIX_LEVEL >= 1
// ---- 16-bit lane arithmetic ------------------------------------------------
//
// A vector form: L = mulhi(128 (Y - 16), KY); R = (L + mulhi(v', KRV) + RND) >> SH,
// B = (L + mulhi(u', KBU) + RND) >> SH, and G either
//   signed:     (L + mulhi(v', -KGV) + mulhi(u', -KGU) + RND) >> SH
//   subtracted: (L - mulhi(v', KGV) - mulhi(u', KGU) + RND) >> SH.
// Every sum stays well inside 16 bits, so plain 16-bit additions are exact.
template <int KY, int KRV, int KGV, int KGU, int KBU, bool SIGNEDG, int RND, int SH>
struct VForm {
    static constexpr int kY = KY, kRV = KRV, kGV = KGV, kGU = KGU, kBU = KBU, kRnd = RND, kShift = SH;
    static constexpr bool kSignedG = SIGNEDG;
    // Chroma terms (rounding folded in) of eight chroma samples, given as
    // 16-bit lanes of the raw bytes.
    struct Terms {
        __m128i r, g, b;
    };
    static inline Terms ChromaTerms(__m128i u16, __m128i v16)
    {
        const __m128i c128 = _mm_set1_epi16(128);
        const __m128i u = _mm_slli_epi16(_mm_sub_epi16(u16, c128), 7);
        const __m128i v = _mm_slli_epi16(_mm_sub_epi16(v16, c128), 7);
        const __m128i rnd = _mm_set1_epi16(RND);
        Terms t;
        t.r = _mm_add_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(KRV)), rnd);
        t.b = _mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(KBU)), rnd);
        if (SIGNEDG) {
            t.g = _mm_add_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(-KGV)), _mm_mulhi_epi16(u, _mm_set1_epi16(-KGU)));
            t.g = _mm_add_epi16(t.g, rnd);
        } else {
            t.g = _mm_sub_epi16(
                rnd, _mm_add_epi16(_mm_mulhi_epi16(v, _mm_set1_epi16(KGV)), _mm_mulhi_epi16(u, _mm_set1_epi16(KGU))));
        }
        return t;
    }
    // Luma term of eight luma bytes given as 16-bit lanes.
    static inline __m128i Luma(__m128i y16)
    {
        return _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y16, _mm_set1_epi16(16)), 7), _mm_set1_epi16(KY));
    }
    // Unclamped 16-bit channel values of eight pixels; tr/tg/tb already
    // spread to the pixels.
    static inline void Apply(__m128i L, __m128i tr, __m128i tg, __m128i tb, __m128i& R, __m128i& G, __m128i& B)
    {
        R = _mm_srai_epi16(_mm_add_epi16(L, tr), SH);
        G = _mm_srai_epi16(_mm_add_epi16(L, tg), SH);
        B = _mm_srai_epi16(_mm_add_epi16(L, tb), SH);
    }
};

// The forms by name.
using VFormNR = VForm<9535, 13074, 6660, 3211, 16523, false, 8, 4>;  // rounded, subtracted green
using VFormNG = VForm<9535, 13074, 6660, 3211, 16523, true, 8, 4>;   // rounded, signed green
using VFormP4 = VForm<9535, 13074, 6660, 3211, 16523, false, 0, 4>;  // truncated, subtracted green
using VFormH = VForm<4769, 6537, 3330, 1605, 8263, false, 0, 3>;     // 1/4096 scale, truncated
using VFormY32 = VForm<4767, 6537, 3330, 1605, 8261, false, 0, 3>;   // packed 4:2:2 to RGB32

// Spreads each of lanes 0..3 (Lo) or 4..7 (Hi) over two lanes.
inline __m128i DupLo16(__m128i t)
{
    return _mm_unpacklo_epi16(t, t);
}
inline __m128i DupHi16(__m128i t)
{
    return _mm_unpackhi_epi16(t, t);
}

inline __m128i Load8To16(const uint8_t* p)
{
    return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128());
}
inline __m128i Load4To16(const uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
// Sixteen BGRA pixels from 16 B, G, R bytes and the alpha byte vector.
inline void StoreBGRA16(uint8_t* d, __m128i B, __m128i G, __m128i R, __m128i A)
{
    const __m128i bg0 = _mm_unpacklo_epi8(B, G), bg1 = _mm_unpackhi_epi8(B, G);
    const __m128i ra0 = _mm_unpacklo_epi8(R, A), ra1 = _mm_unpackhi_epi8(R, A);
    Store16(d, _mm_unpacklo_epi16(bg0, ra0));
    Store16(d + 16, _mm_unpackhi_epi16(bg0, ra0));
    Store16(d + 32, _mm_unpacklo_epi16(bg1, ra1));
    Store16(d + 48, _mm_unpackhi_epi16(bg1, ra1));
}
// Eight BGRA pixels from the low 8 bytes of B, G, R.
inline void StoreBGRA8(uint8_t* d, __m128i B, __m128i G, __m128i R, __m128i A)
{
    const __m128i bg0 = _mm_unpacklo_epi8(B, G), ra0 = _mm_unpacklo_epi8(R, A);
    Store16(d, _mm_unpacklo_epi16(bg0, ra0));
    Store16(d + 16, _mm_unpackhi_epi16(bg0, ra0));
}

// Interleaves 16 B, G, R bytes into 48 bytes B, G, R per pixel (o0..o2).
inline void InterleaveBGR16(__m128i B, __m128i G, __m128i R, __m128i& o0, __m128i& o1, __m128i& o2)
{
#if PIX_LEVEL >= 3
    const __m128i b0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
    const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
    const __m128i r0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
    const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
    const __m128i r1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
    const __m128i r2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
    o0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(B, b0), _mm_shuffle_epi8(G, g0)), _mm_shuffle_epi8(R, r0));
    o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(B, b1), _mm_shuffle_epi8(G, g1)), _mm_shuffle_epi8(R, r1));
    o2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(B, b2), _mm_shuffle_epi8(G, g2)), _mm_shuffle_epi8(R, r2));
#else
    // BGR0 dwords, then each group of four pixels squeezed to 12 bytes.
    const __m128i z = _mm_setzero_si128();
    const __m128i bg0 = _mm_unpacklo_epi8(B, G), bg1 = _mm_unpackhi_epi8(B, G);
    const __m128i r0 = _mm_unpacklo_epi8(R, z), r1 = _mm_unpackhi_epi8(R, z);
    const __m128i lo6 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i hi6 =
        _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF, static_cast<int>(0xFF000000u));
    auto squeeze = [&](__m128i p) {
        const __m128i q = _mm_or_si128(_mm_and_si128(p, lo6), _mm_and_si128(_mm_srli_epi64(p, 8), hi6));
        return _mm_or_si128(_mm_move_epi64(q), _mm_slli_si128(_mm_srli_si128(q, 8), 6));
    };
    const __m128i c0 = squeeze(_mm_unpacklo_epi16(bg0, r0));
    const __m128i c1 = squeeze(_mm_unpackhi_epi16(bg0, r0));
    const __m128i c2 = squeeze(_mm_unpacklo_epi16(bg1, r1));
    const __m128i c3 = squeeze(_mm_unpackhi_epi16(bg1, r1));
    o0 = _mm_or_si128(c0, _mm_slli_si128(c1, 12));
    o1 = _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8));
    o2 = _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4));
#endif
}

// 16-bit words of eight pixels from clamped 16-bit channel lanes.
inline __m128i Words555(__m128i R, __m128i G, __m128i B, int redHigh)
{
    const __m128i m = _mm_set1_epi16(0xF8);
    const __m128i hi = redHigh ? R : B, lo = redHigh ? B : R;
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(hi, m), 7), _mm_slli_epi16(_mm_and_si128(G, m), 2)),
                        _mm_srli_epi16(lo, 3));
}
inline __m128i Words565(__m128i R, __m128i G, __m128i B, int redHigh)
{
    const __m128i hi = redHigh ? R : B, lo = redHigh ? B : R;
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(hi, _mm_set1_epi16(0xF8)), 8),
                                     _mm_slli_epi16(_mm_and_si128(G, _mm_set1_epi16(0xFC)), 3)),
                        _mm_srli_epi16(lo, 3));
}
inline __m128i Clamp16(__m128i v)
{
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}
#endif

}  // namespace torgb
}  // namespace PIX_KNS
