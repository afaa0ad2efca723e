// RGB24 / RGB32 to packed 4:2:2 (YUY2, UYVY) and to I420, BT.601 video range
// in integer fixed point. Level 0 is the scalar arithmetic; levels 1 to 5
// convert whole groups of pixels with the 16-bit lane arithmetic, whose
// rounding differs from the scalar one by at most one, and leave the rest of
// each row to the scalar arithmetic. Which pixels take which arithmetic is
// fixed per operation (see the row functions below).
#include "pix/pix_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/colour_variants.h"
#include "colour_wide.h"

namespace PIX_KNS {
namespace {

// ---- Scalar arithmetic ----

inline uint8_t ScalarY(int b, int g, int r)
{
    return static_cast<uint8_t>((6423 * b + 33030 * g + 16843 * r + 1081344) >> 16);
}

// Chroma of a pair from its sums; the rounding offsets are the operation's.
template <int OffU, int OffV>
inline void PairUV(int sb, int sg, int sr, uint8_t& u, uint8_t& v)
{
    u = static_cast<uint8_t>(128 + ((28770 * sb - 19071 * sg - 9699 * sr + OffU) >> 17));
    v = static_cast<uint8_t>(128 + ((28770 * sr - 24117 * sg - 4653 * sb + OffV) >> 17));
}

// U of an odd last pixel, from its own values.
template <int Off>
inline uint8_t SingleU(int b, int g, int r)
{
    return static_cast<uint8_t>(128 + ((28770 * b - 19071 * g - 9699 * r + Off) >> 16));
}

// Scalar pairs [from, to) of one row and, for an odd width, the last pixel.
// Uyvy selects the UYVY byte order and rounding offsets.
template <int Bpp, bool Uyvy>
void ScalarPackedRow(const uint8_t* s, uint8_t* d, int from, int width)
{
    constexpr int offU = Uyvy ? 65536 : 16384, offV = Uyvy ? 65534 : 16384;
    int x = from;
    for (; x + 2 <= width; x += 2) {
        const uint8_t* p = s + Bpp * x;
        const uint8_t* q = p + Bpp;
        uint8_t u, v;
        PairUV<offU, offV>(p[0] + q[0], p[1] + q[1], p[2] + q[2], u, v);
        const uint8_t y0 = ScalarY(p[0], p[1], p[2]), y1 = ScalarY(q[0], q[1], q[2]);
        uint8_t* g = d + 2 * x;
        if (Uyvy) {
            g[0] = u, g[1] = y0, g[2] = v, g[3] = y1;
        } else {
            g[0] = y0, g[1] = u, g[2] = y1, g[3] = v;
        }
    }
    if (x < width) {
        const uint8_t* p = s + Bpp * x;
        uint8_t* g = d + 2 * x;
        const uint8_t y = ScalarY(p[0], p[1], p[2]);
        const uint8_t u = SingleU < Uyvy ? 32768 : 8192 > (p[0], p[1], p[2]);
        if (Uyvy) {
            g[0] = u, g[1] = y;
        } else {
            g[0] = y, g[1] = u;
        }
    }
}

// Scalar 2x2 blocks whose left column lies in [from, to) of one row pair.
template <int Bpp>
void ScalarI420RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, int from,
                       int to)
{
    for (int x = from; x < to; x += 2) {
        const uint8_t* a = s0 + Bpp * x;
        const uint8_t* b = a + Bpp;
        const uint8_t* c = s1 + Bpp * x;
        const uint8_t* e = c + Bpp;
        y0[x] = ScalarY(a[0], a[1], a[2]);
        y0[x + 1] = ScalarY(b[0], b[1], b[2]);
        y1[x] = ScalarY(c[0], c[1], c[2]);
        y1[x + 1] = ScalarY(e[0], e[1], e[2]);
        const int sb = a[0] + b[0] + c[0] + e[0];
        const int sg = a[1] + b[1] + c[1] + e[1];
        const int sr = a[2] + b[2] + c[2] + e[2];
        u[x / 2] = static_cast<uint8_t>(128 + ((28770 * sb - 19071 * sg - 9699 * sr + 32768) >> 18));
        v[x / 2] = static_cast<uint8_t>(128 + ((28770 * sr - 24117 * sg - 4653 * sb + 32768) >> 18));
    }
}

#if PIX_LEVEL >= 1

// ---- Lane arithmetic ----
// Eight pixels at a time. Every product is floored on its own (mulhi of the
// value shifted into the high byte, or of the scaled sum), which is what
// the lane formulas ask for; the sums never leave 16 bits.

inline __m128i Mh(__m128i a, int f)
{
    return _mm_mulhi_epu16(a, _mm_set1_epi16(static_cast<short>(f)));
}

#if PIX_LEVEL >= 3

// Eight pixels as bytes: bg = B0..B7 G0..G7, ra = R0..R7 and (RGB32) A0..A7.
struct Pixels {
    __m128i bg, ra;
};

template <bool Aligned = false>
inline Pixels LoadRgb32(const uint8_t* s)
{
    const __m128i ctl = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i t0 = _mm_shuffle_epi8(Load16<Aligned>(s), ctl), t1 = _mm_shuffle_epi8(Load16<Aligned>(s + 16), ctl);
    return {_mm_unpacklo_epi32(t0, t1), _mm_unpackhi_epi32(t0, t1)};
}

// Eight RGB24 pixels (24 bytes, read exactly).
inline Pixels LoadRgb24(const uint8_t* s)
{
    const __m128i a = Load16(s), b = Load8(s + 16);
    const __m128i bgA = _mm_shuffle_epi8(a, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1));
    const __m128i bgB = _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, 0, 3, 6));
    const __m128i rA = _mm_shuffle_epi8(a, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i rB = _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1));
    return {_mm_or_si128(bgA, bgB), _mm_or_si128(rA, rB)};
}

// Y = (floor(8422 R / 256) + floor(16515 G / 256) + floor(3212 B / 256) + 2112) >> 7
inline __m128i LaneY(const Pixels& p)
{
    const __m128i z = _mm_setzero_si128();
    const __m128i r = Mh(_mm_unpacklo_epi8(z, p.ra), 8422);
    const __m128i g = Mh(_mm_unpackhi_epi8(z, p.bg), 16515);
    const __m128i b = Mh(_mm_unpacklo_epi8(z, p.bg), 3212);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(r, g), _mm_add_epi16(b, _mm_set1_epi16(2112))), 7);
}

// Pair sums times Scale (32 or 64, at most 510 x 64 per word): sbg = sB0..sB3
// sG0..sG3, sr = sR0..sR3 (and the alpha sums).
template <int Scale>
inline void PairSums(const Pixels& p, __m128i& sbg, __m128i& sr)
{
    const __m128i w = _mm_set1_epi8(Scale);
    sbg = _mm_maddubs_epi16(p.bg, w);
    sr = _mm_maddubs_epi16(p.ra, w);
}

// Chroma of four pairs or blocks, U0..U3 V0..V3 as words. Unsigned: sums
// scaled by 32, floor(28770 x / 2048)-style products; signed (UYVY): sums
// scaled by 64 and negative factors.
template <bool Signed, int Off, int Shift>
inline __m128i LaneUV(__m128i sbg, __m128i sr)
{
    const __m128i br = _mm_unpacklo_epi64(sbg, sr);   // sB | sR
    const __m128i rb = _mm_unpacklo_epi64(sr, sbg);   // sR | sB
    const __m128i gg = _mm_unpackhi_epi64(sbg, sbg);  // sG | sG
    const __m128i off = _mm_set1_epi16(Off);
    if constexpr (Signed) {
        const __m128i x1 = _mm_mulhi_epi16(br, _mm_set1_epi16(28770));
        const __m128i x2 = _mm_mulhi_epi16(rb, _mm_setr_epi16(-9699, -9699, -9699, -9699, -4653, -4653, -4653, -4653));
        const __m128i x3 =
            _mm_mulhi_epi16(gg, _mm_setr_epi16(-19071, -19071, -19071, -19071, -24117, -24117, -24117, -24117));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x1, x2), _mm_add_epi16(x3, off)), Shift);
    } else {
        const __m128i x1 = Mh(br, 28770);
        const __m128i x2 = _mm_mulhi_epu16(rb, _mm_setr_epi16(9699, 9699, 9699, 9699, 4653, 4653, 4653, 4653));
        const __m128i x3 = _mm_mulhi_epu16(gg, _mm_setr_epi16(19071, 19071, 19071, 19071, 24117, 24117, 24117, 24117));
        return _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(x1, x2), x3), off), Shift);
    }
}

// Eight pixels to 16 bytes of YUY2, or of UYVY with its own chroma rounding.
template <bool Uyvy>
inline __m128i LanePacked(const Pixels& p)
{
    const __m128i y = LaneY(p);
    __m128i sbg, sr;
    PairSums<Uyvy ? 64 : 32>(p, sbg, sr);
    const __m128i uv = Uyvy ? LaneUV<true, 16448, 7>(sbg, sr) : LaneUV<false, 8200, 6>(sbg, sr);
    const __m128i c = _mm_unpacklo_epi16(uv, _mm_unpackhi_epi64(uv, uv));  // U0 V0 U1 V1 ...
    return Uyvy ? _mm_or_si128(c, _mm_slli_epi16(y, 8)) : _mm_or_si128(y, _mm_slli_epi16(c, 8));
}

template <int Bpp>
inline Pixels LoadPixels(const uint8_t* s)
{
    if constexpr (Bpp == 4)
        return LoadRgb32(s);
    else
        return LoadRgb24(s);
}

// Eight columns of a row pair: luma of both rows, U0..U3 V0..V3 as words.
template <int Bpp>
inline void LaneI420Unit(const uint8_t* s0, const uint8_t* s1, __m128i& ya, __m128i& yb, __m128i& uv)
{
    const Pixels p = LoadPixels<Bpp>(s0), q = LoadPixels<Bpp>(s1);
    ya = LaneY(p);
    yb = LaneY(q);
    __m128i bg0, r0, bg1, r1;
    PairSums<32>(p, bg0, r0);
    PairSums<32>(q, bg1, r1);
    uv = LaneUV<false, 16400, 7>(_mm_add_epi16(bg0, bg1), _mm_add_epi16(r0, r1));
}

#else  // SSE2 only

// Eight pixels as 16-bit lanes, 0..255 each.
struct Pixels {
    __m128i b, g, r;
};

template <bool Aligned = false>
inline Pixels LoadRgb32(const uint8_t* s)
{
    const __m128i p0 = Load16<Aligned>(s), p1 = Load16<Aligned>(s + 16);
    const __m128i m = _mm_set1_epi32(0xFF);
    return {_mm_packs_epi32(_mm_and_si128(p0, m), _mm_and_si128(p1, m)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), m), _mm_and_si128(_mm_srli_epi32(p1, 8), m)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), m), _mm_and_si128(_mm_srli_epi32(p1, 16), m))};
}

// Eight RGB24 pixels (24 bytes, read exactly), spread over 32-bit lanes (the
// top byte of each lane is the next pixel's and is masked off).
inline Pixels LoadRgb24(const uint8_t* s)
{
    const __m128i a = Load16(s), b = Load8(s + 16);
    auto spread = [](__m128i x) {  // pixels at bytes 0, 3, 6, 9 of x
        const __m128i y = _mm_srli_si128(x, 6);
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(x, _mm_srli_epi64(x, 24)),
                                  _mm_unpacklo_epi32(y, _mm_srli_epi64(y, 24)));
    };
    const __m128i p0 = spread(a);
    const __m128i p1 = spread(_mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4)));
    const __m128i m = _mm_set1_epi32(0xFF);
    return {_mm_packs_epi32(_mm_and_si128(p0, m), _mm_and_si128(p1, m)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), m), _mm_and_si128(_mm_srli_epi32(p1, 8), m)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), m), _mm_and_si128(_mm_srli_epi32(p1, 16), m))};
}

template <int Bpp>
inline Pixels LoadPixels(const uint8_t* s)
{
    if constexpr (Bpp == 4)
        return LoadRgb32(s);
    else
        return LoadRgb24(s);
}

// Y = (floor(8422 R / 256) + floor(16515 G / 256) + floor(3212 B / 256) + 2112) >> 7
inline __m128i LaneY(const Pixels& p)
{
    const __m128i r = Mh(_mm_slli_epi16(p.r, 8), 8422);
    const __m128i g = Mh(_mm_slli_epi16(p.g, 8), 16515);
    const __m128i b = Mh(_mm_slli_epi16(p.b, 8), 3212);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(r, g), _mm_add_epi16(b, _mm_set1_epi16(2112))), 7);
}

// Sum of each pixel pair in the low word of its 32-bit lane, high word 0.
inline __m128i PairSum(__m128i x)
{
    return _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi32(x, 16)), _mm_set1_epi32(0xFFFF));
}

inline __m128i MhS(__m128i a, int f)
{
    return _mm_mulhi_epi16(a, _mm_set1_epi16(static_cast<short>(f)));
}

// Chroma from sums scaled by 32 (pair sums for YUY2 with offset 8200 and
// shift 6; block sums for I420 with 16400 and shift 7); one value per 32-bit
// lane, high words 0.
template <int Off, int Shift>
inline void LaneUV(__m128i sb, __m128i sg, __m128i sr, __m128i& u, __m128i& v)
{
    const __m128i off = _mm_set1_epi32(Off);
    u = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(Mh(sb, 28770), Mh(sr, 9699)), Mh(sg, 19071)), off),
                       Shift);
    v = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(Mh(sr, 28770), Mh(sg, 24117)), Mh(sb, 4653)), off),
                       Shift);
}

// Eight pixels to 16 bytes of YUY2 (or UYVY with its own chroma rounding:
// signed products of the sums scaled by 64, offset 16448, shift 7).
template <bool Uyvy>
inline __m128i LanePacked(const Pixels& p)
{
    const __m128i y = LaneY(p);
    const __m128i sb = PairSum(p.b), sg = PairSum(p.g), sr = PairSum(p.r);
    if constexpr (Uyvy) {
        const __m128i b6 = _mm_slli_epi32(sb, 6), g6 = _mm_slli_epi32(sg, 6), r6 = _mm_slli_epi32(sr, 6);
        const __m128i off = _mm_set1_epi32(16448);
        const __m128i u = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(MhS(b6, 28770), MhS(r6, -9699)), _mm_add_epi16(MhS(g6, -19071), off)), 7);
        const __m128i v = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(MhS(r6, 28770), MhS(g6, -24117)), _mm_add_epi16(MhS(b6, -4653), off)), 7);
        return _mm_or_si128(_mm_slli_epi16(y, 8), _mm_or_si128(u, _mm_slli_epi32(v, 16)));
    } else {
        __m128i u, v;
        LaneUV<8200, 6>(_mm_slli_epi32(sb, 5), _mm_slli_epi32(sg, 5), _mm_slli_epi32(sr, 5), u, v);
        return _mm_or_si128(y, _mm_or_si128(_mm_slli_epi32(u, 8), _mm_slli_epi32(v, 24)));
    }
}

// Eight columns of a row pair: luma of both rows, U0..U3 V0..V3 as words.
template <int Bpp>
inline void LaneI420Unit(const uint8_t* s0, const uint8_t* s1, __m128i& ya, __m128i& yb, __m128i& uv)
{
    const Pixels p = LoadPixels<Bpp>(s0), q = LoadPixels<Bpp>(s1);
    ya = LaneY(p);
    yb = LaneY(q);
    const __m128i sb = _mm_slli_epi32(_mm_add_epi32(PairSum(p.b), PairSum(q.b)), 5);
    const __m128i sg = _mm_slli_epi32(_mm_add_epi32(PairSum(p.g), PairSum(q.g)), 5);
    const __m128i sr = _mm_slli_epi32(_mm_add_epi32(PairSum(p.r), PairSum(q.r)), 5);
    __m128i u, v;
    LaneUV<16400, 7>(sb, sg, sr, u, v);
    uv = _mm_packs_epi32(u, v);
}

#endif

// ---- Rows ----

// YUY2: pixels [0, w & ~31) in groups of 16, then pixels A..A+7 when
// w mod 16 >= 8, with the lane arithmetic; the rest scalar.
// wide: variant 5's 256-bit kernel takes [0, w & ~31) of an RGB32 row.
template <int Bpp>
void Yuy2Row(const uint8_t* s, uint8_t* d, int width, [[maybe_unused]] bool wide)
{
    const int a = width & ~31;
    int x = 0;
    if constexpr (kLevel == 5 && Bpp == 4) {
        if (wide)
            x = pixwide::Rgb32ToYuy2Blocks(s, d, a);
    }
    for (; x < a; x += 8)
        Store16(d + 2 * x, LanePacked<false>(LoadPixels<Bpp>(s + Bpp * x)));
    if (width % 16 >= 8) {
        Store16(d + 2 * x, LanePacked<false>(LoadPixels<Bpp>(s + Bpp * x)));
        x += 8;
    }
    ScalarPackedRow<Bpp, false>(s, d, x, width);
}

// UYVY: pixels [0, w & ~7) in groups of 8 with the lane arithmetic. The
// aligned form (source and target rows on 16-byte boundaries) loads and
// stores with aligned accesses; both give the same bytes.
template <bool Aligned>
void UyvyRow(const uint8_t* s, uint8_t* d, int width)
{
    const int x = WholeBlocks<8>(
        width, [&](int i) { Store16<Aligned>(d + 2 * i, LanePacked<true>(LoadRgb32<Aligned>(s + 4 * i))); });
    ScalarPackedRow<4, true>(s, d, x, width);
}

// I420: columns [0, w & ~15) in groups of 8, then columns A..A+3 when
// w mod 8 >= 4, with the lane arithmetic; the rest of the even columns
// scalar.
template <int Bpp>
void I420RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, int width)
{
    const int a = width & ~15;
    int x = 0;
    for (; x < a; x += 16) {
        __m128i ya0, yb0, uv0, ya1, yb1, uv1;
        LaneI420Unit<Bpp>(s0 + Bpp * x, s1 + Bpp * x, ya0, yb0, uv0);
        LaneI420Unit<Bpp>(s0 + Bpp * (x + 8), s1 + Bpp * (x + 8), ya1, yb1, uv1);
        Store16(y0 + x, _mm_packus_epi16(ya0, ya1));
        Store16(y1 + x, _mm_packus_epi16(yb0, yb1));
        const __m128i c = _mm_packus_epi16(_mm_unpacklo_epi64(uv0, uv1), _mm_unpackhi_epi64(uv0, uv1));
        Store8(u + x / 2, c);
        Store8(v + x / 2, _mm_unpackhi_epi64(c, c));
    }
    if (width % 8 >= 4) {
        // One group of four columns: copied into a zeroed group of eight, of
        // which only the first four lanes are stored.
        alignas(16) uint8_t t0[8 * Bpp] = {}, t1[8 * Bpp] = {};
        std::memcpy(t0, s0 + Bpp * x, 4 * Bpp);
        std::memcpy(t1, s1 + Bpp * x, 4 * Bpp);
        __m128i ya, yb, uv;
        LaneI420Unit<Bpp>(t0, t1, ya, yb, uv);
        Store4(y0 + x, _mm_packus_epi16(ya, ya));
        Store4(y1 + x, _mm_packus_epi16(yb, yb));
        alignas(16) uint8_t c[16];
        Store16<true>(c, _mm_packus_epi16(uv, uv));
        u[x / 2] = c[0], u[x / 2 + 1] = c[1];
        v[x / 2] = c[4], v[x / 2 + 1] = c[5];
        x += 4;
    }
    ScalarI420RowPair<Bpp>(s0, s1, y0, y1, u, v, x, width & ~1);
}

#endif  // PIX_LEVEL >= 1

template <int Bpp>
void PackedYuy2Rows(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    [[maybe_unused]] const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    for (int r = 0; r < size.height; ++r) {
#if PIX_LEVEL == 0
        ScalarPackedRow<Bpp, false>(RowOf(pSrc, srcStep, r), RowOf(pDst, dstStep, r), 0, size.width);
#else
        Yuy2Row<Bpp>(RowOf(pSrc, srcStep, r), RowOf(pDst, dstStep, r), size.width, wide);
#endif
    }
}

template <int Bpp>
PixStatus ToI420(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3], PixSize size)
{
    // A missing step array is refused like a missing plane array.
    if (!pSrc || !pDst || !dstStep || !pDst[0] || !pDst[1] || !pDst[2])
        return PixStsNullPtr;
    if (size.width < 2 || size.height < 2)
        return PixStsBadSize;
    for (int m = 0; m < size.height / 2; ++m) {
        const uint8_t* s0 = RowOf(pSrc, srcStep, 2 * m);
        const uint8_t* s1 = RowOf(pSrc, srcStep, 2 * m + 1);
        uint8_t* y0 = RowOf(pDst[0], dstStep[0], 2 * m);
        uint8_t* y1 = RowOf(pDst[0], dstStep[0], 2 * m + 1);
        uint8_t* u = RowOf(pDst[1], dstStep[1], m);
        uint8_t* v = RowOf(pDst[2], dstStep[2], m);
#if PIX_LEVEL == 0
        ScalarI420RowPair<Bpp>(s0, s1, y0, y1, u, v, 0, size.width & ~1);
#else
        I420RowPair<Bpp>(s0, s1, y0, y1, u, v, size.width);
#endif
    }
    return ((size.width | size.height) & 1) ? PixStsOddSize : PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

PixStatus PIX_VFN(PixConvertRGB24ToYUY2)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width < 2 || size.height <= 0)
        return PixStsBadSize;
    PackedYuy2Rows<3>(pSrc, srcStep, pDst, dstStep, size);
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertRGB32ToYUY2)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width < 2 || size.height <= 0)
        return PixStsBadSize;
    PackedYuy2Rows<4>(pSrc, srcStep, pDst, dstStep, size);
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertRGB32ToUYVY)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
#if PIX_LEVEL == 0
    for (int r = 0; r < size.height; ++r)
        ScalarPackedRow<4, true>(RowOf(pSrc, srcStep, r), RowOf(pDst, dstStep, r), 0, size.width);
#else
    const bool aligned = ((reinterpret_cast<uintptr_t>(pSrc) | reinterpret_cast<uintptr_t>(pDst)) & 15) == 0 &&
                         ((srcStep | dstStep) & 15) == 0;
    for (int r = 0; r < size.height; ++r) {
        if (aligned)
            UyvyRow<true>(RowOf(pSrc, srcStep, r), RowOf(pDst, dstStep, r), size.width);
        else
            UyvyRow<false>(RowOf(pSrc, srcStep, r), RowOf(pDst, dstStep, r), size.width);
    }
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertRGB24ToI420)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                         PixSize size)
{
    return ToI420<3>(pSrc, srcStep, pDst, dstStep, size);
}

PixStatus PIX_VFN(PixConvertRGB32ToI420)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                         PixSize size)
{
    return ToI420<4>(pSrc, srcStep, pDst, dstStep, size);
}
