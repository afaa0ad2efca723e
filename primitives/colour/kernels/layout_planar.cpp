// Re-layouts between packed 4:2:2 and planar 4:2:0 / 4:2:2: no arithmetic,
// every target byte is a copy of one source byte. Compiled once per variant
// level; level 0 is the plain byte loop.
#include "pix/pix_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/colour_variants.h"

namespace PIX_KNS {
namespace {

// ---- Scalar pair movers (the generic code and the SIMD tails) ----

// Packed row pair to 4:2:0: luma of both rows, chroma of the upper row.
// yOff is the offset of Y0 in a group (0 YUY2, 1 UYVY), cOff that of the
// chroma byte that goes to plane c1 (the other one, cOff + 2, to c2).
inline void PackedTo420Pairs(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c1, uint8_t* c2,
                             int from, int to, int yOff, int cOff)
{
    for (int x = from; x < to; x += 2) {
        const int g = 2 * x, k = x / 2;
        y0[x] = s0[g + yOff];
        y0[x + 1] = s0[g + yOff + 2];
        y1[x] = s1[g + yOff];
        y1[x + 1] = s1[g + yOff + 2];
        c1[k] = s0[g + cOff];
        c2[k] = s0[g + cOff + 2];
    }
}

#if PIX_LEVEL == 0
// A packed image of even width and height to 4:2:0 planes, two rows at a
// time: the chroma byte at cOff goes to plane c1, the one at cOff + 2 to c2.
inline void PackedTo420Rows(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3], int w2,
                            int h2, int c1, int c2, int yOff, int cOff)
{
    for (int m = 0; m < h2 / 2; ++m)
        PackedTo420Pairs(RowOf(pSrc, srcStep, 2 * m), RowOf(pSrc, srcStep, 2 * m + 1),
                         RowOf(pDst[0], dstStep[0], 2 * m), RowOf(pDst[0], dstStep[0], 2 * m + 1),
                         RowOf(pDst[c1], dstStep[c1], m), RowOf(pDst[c2], dstStep[c2], m), 0, w2, yOff, cOff);
}
#endif

// Planar row (luma row, one chroma sample per pair from u and v) to packed:
// YUY2 when uyvy is false, UYVY when true.
inline void PlanarToPackedPairs(const uint8_t* yr, const uint8_t* u, const uint8_t* v, uint8_t* d, int from, int to,
                                bool uyvy)
{
    for (int x = from; x < to; x += 2) {
        uint8_t* g = d + 2 * x;
        const int k = x / 2;
        if (uyvy) {
            g[0] = u[k];
            g[1] = yr[x];
            g[2] = v[k];
            g[3] = yr[x + 1];
        } else {
            g[0] = yr[x];
            g[1] = u[k];
            g[2] = yr[x + 1];
            g[3] = v[k];
        }
    }
}

// Packed row to planar 4:2:2 (yOff, cOff as in PackedTo420Pairs).
inline void PackedTo422Pairs(const uint8_t* s, uint8_t* yr, uint8_t* c1, uint8_t* c2, int from, int to, int yOff,
                             int cOff)
{
    for (int x = from; x < to; x += 2) {
        const int g = 2 * x, k = x / 2;
        yr[x] = s[g + yOff];
        yr[x + 1] = s[g + yOff + 2];
        c1[k] = s[g + cOff];
        c2[k] = s[g + cOff + 2];
    }
}

#if PIX_LEVEL >= 1

// Frames that touch more than this many bytes are written with non-temporal
// stores when the target rows allow it.
constexpr int64_t kStreamBytes = 0x80000;

// Splits packed 4:2:2 bytes into luma and chroma words. yOdd: luma in the odd
// bytes (UYVY). Returns the luma of two registers packed into one, and the
// chroma (c1, c2 alternating) packed into one.
template <bool YOdd>
inline __m128i LumaOf(__m128i a, __m128i b)
{
    const __m128i m = _mm_set1_epi16(0x00FF);
    if constexpr (YOdd)
        return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    else
        return _mm_packus_epi16(_mm_and_si128(a, m), _mm_and_si128(b, m));
}
template <bool YOdd>
inline __m128i ChromaOf(__m128i a, __m128i b)
{
    return LumaOf<!YOdd>(a, b);
}
// Chroma pairs (c1, c2, c1, c2 ...) into c1 bytes (low half of the first
// result register) and c2 bytes.
inline __m128i EvenBytes(__m128i a, __m128i b)
{
    const __m128i m = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(a, m), _mm_and_si128(b, m));
}
inline __m128i OddBytes(__m128i a, __m128i b)
{
    return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

// ---- Packed 4:2:2 to planar 4:2:0, one row pair ----
// YUY2: blocks of 32 pixels over the width rounded down to 64, then one
// 16-pixel and one 8-pixel block for bits 4 and 3, the rest pair by pair.
// UYVY: blocks of 32 pixels over the width rounded down to 32, then 16, 8,
// and pairs.
template <bool YOdd>
void PackedTo420RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* c1, uint8_t* c2,
                        int width)
{
    const int blocks = YOdd ? (width & ~31) : (width & ~63);
    int x = 0;
    for (; x < blocks; x += 32) {
        const uint8_t* a = s0 + 2 * x;
        const uint8_t* b = s1 + 2 * x;
        const __m128i a0 = Load16(a), a1 = Load16(a + 16), a2 = Load16(a + 32), a3 = Load16(a + 48);
        const __m128i b0 = Load16(b), b1 = Load16(b + 16), b2 = Load16(b + 32), b3 = Load16(b + 48);
        Store16(y0 + x, LumaOf<YOdd>(a0, a1));
        Store16(y0 + x + 16, LumaOf<YOdd>(a2, a3));
        Store16(y1 + x, LumaOf<YOdd>(b0, b1));
        Store16(y1 + x + 16, LumaOf<YOdd>(b2, b3));
        const __m128i ca = ChromaOf<YOdd>(a0, a1), cb = ChromaOf<YOdd>(a2, a3);
        Store16(c1 + x / 2, EvenBytes(ca, cb));
        Store16(c2 + x / 2, OddBytes(ca, cb));
    }
    if (width & 16) {
        const uint8_t* a = s0 + 2 * x;
        const uint8_t* b = s1 + 2 * x;
        const __m128i a0 = Load16(a), a1 = Load16(a + 16);
        Store16(y0 + x, LumaOf<YOdd>(a0, a1));
        Store16(y1 + x, LumaOf<YOdd>(Load16(b), Load16(b + 16)));
        const __m128i ca = ChromaOf<YOdd>(a0, a1);
        Store8(c1 + x / 2, EvenBytes(ca, ca));
        Store8(c2 + x / 2, OddBytes(ca, ca));
        x += 16;
    }
    if (width & 8) {
        const __m128i a0 = Load16(s0 + 2 * x);
        const __m128i b0 = Load16(s1 + 2 * x);
        Store8(y0 + x, LumaOf<YOdd>(a0, a0));
        Store8(y1 + x, LumaOf<YOdd>(b0, b0));
        const __m128i ca = ChromaOf<YOdd>(a0, a0);
        Store4(c1 + x / 2, EvenBytes(ca, ca));
        Store4(c2 + x / 2, OddBytes(ca, ca));
        x += 8;
    }
    if constexpr (YOdd)
        PackedTo420Pairs(s0, s1, y0, y1, c1, c2, x, width, 1, 0);
    else
        PackedTo420Pairs(s0, s1, y0, y1, c1, c2, x, width, 0, 1);
}

// YUY2 to 4:2:0 under a plane-order flag: 0 puts U into the second plane and
// V into the third (I420), 1 the other way round (YV12).
void YUY2To420Kernel(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3], int width,
                     int height, int planeOrderFlag)
{
    const int cu = planeOrderFlag ? 2 : 1, cv = planeOrderFlag ? 1 : 2;
    for (int m = 0; m < height / 2; ++m)
        PackedTo420RowPair<false>(RowOf(pSrc, srcStep, 2 * m), RowOf(pSrc, srcStep, 2 * m + 1),
                                  RowOf(pDst[0], dstStep[0], 2 * m), RowOf(pDst[0], dstStep[0], 2 * m + 1),
                                  RowOf(pDst[cu], dstStep[cu], m), RowOf(pDst[cv], dstStep[cv], m), width);
}

void UYVYToI420Kernel(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3], int width,
                      int height)
{
    for (int m = 0; m < height / 2; ++m)
        PackedTo420RowPair<true>(RowOf(pSrc, srcStep, 2 * m), RowOf(pSrc, srcStep, 2 * m + 1),
                                 RowOf(pDst[0], dstStep[0], 2 * m), RowOf(pDst[0], dstStep[0], 2 * m + 1),
                                 RowOf(pDst[1], dstStep[1], m), RowOf(pDst[2], dstStep[2], m), width);
}

// ---- Planar 4:2:0 to packed 4:2:2 ----

// 16 luma bytes and 8 chroma pairs (interleaved u, v words in uv) into two
// packed registers.
template <bool Uyvy>
inline void Interleave(__m128i yv, __m128i uvLo, __m128i uvHi, __m128i& out0, __m128i& out1, bool hi)
{
    const __m128i uv = hi ? uvHi : uvLo;
    if constexpr (Uyvy) {
        out0 = _mm_unpacklo_epi8(uv, yv);
        out1 = _mm_unpackhi_epi8(uv, yv);
    } else {
        out0 = _mm_unpacklo_epi8(yv, uv);
        out1 = _mm_unpackhi_epi8(yv, uv);
    }
}

// One row pair of 4:2:0 into two packed rows: blocks of 32 pixels, then (in
// the streaming YUY2 form) one block of 16, then pair by pair. The streaming form
// needs every row start on a 16-byte boundary.
template <bool Uyvy, bool Stream>
void PlanarTo422RowPair(const uint8_t* ya, const uint8_t* yb, const uint8_t* u, const uint8_t* v, uint8_t* da,
                        uint8_t* db, int width)
{
    auto put = [](uint8_t* p, __m128i x) {
        if constexpr (Stream)
            Stream16(p, x);
        else
            Store16(p, x);
    };
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m128i uu = Load16(u + x / 2), vv = Load16(v + x / 2);
        const __m128i uvLo = _mm_unpacklo_epi8(uu, vv), uvHi = _mm_unpackhi_epi8(uu, vv);
        __m128i o0, o1;
        Interleave<Uyvy>(Load16(ya + x), uvLo, uvHi, o0, o1, false);
        put(da + 2 * x, o0);
        put(da + 2 * x + 16, o1);
        Interleave<Uyvy>(Load16(ya + x + 16), uvLo, uvHi, o0, o1, true);
        put(da + 2 * x + 32, o0);
        put(da + 2 * x + 48, o1);
        Interleave<Uyvy>(Load16(yb + x), uvLo, uvHi, o0, o1, false);
        put(db + 2 * x, o0);
        put(db + 2 * x + 16, o1);
        Interleave<Uyvy>(Load16(yb + x + 16), uvLo, uvHi, o0, o1, true);
        put(db + 2 * x + 32, o0);
        put(db + 2 * x + 48, o1);
    }
    if constexpr (Stream && !Uyvy) {
        if (width - x >= 16) {
            const __m128i uvLo = _mm_unpacklo_epi8(Load8(u + x / 2), Load8(v + x / 2));
            __m128i o0, o1;
            Interleave<Uyvy>(Load16(ya + x), uvLo, uvLo, o0, o1, false);
            put(da + 2 * x, o0);
            put(da + 2 * x + 16, o1);
            Interleave<Uyvy>(Load16(yb + x), uvLo, uvLo, o0, o1, false);
            put(db + 2 * x, o0);
            put(db + 2 * x + 16, o1);
            x += 16;
        }
    }
    PlanarToPackedPairs(ya, u, v, da, x, width, Uyvy);
    PlanarToPackedPairs(yb, u, v, db, x, width, Uyvy);
}

// Planes in the order Y, V, U: U is the third plane, V the second.
template <bool Uyvy, bool Stream>
void YV12ToPackedRows(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep, int width,
                      int height)
{
    for (int m = 0; m < height / 2; ++m)
        PlanarTo422RowPair<Uyvy, Stream>(RowOf(pSrc[0], srcStep[0], 2 * m), RowOf(pSrc[0], srcStep[0], 2 * m + 1),
                                         RowOf(pSrc[2], srcStep[2], m), RowOf(pSrc[1], srcStep[1], m),
                                         RowOf(pDst, dstStep, 2 * m), RowOf(pDst, dstStep, 2 * m + 1), width);
    if constexpr (Stream)
        _mm_sfence();
}

void YV12ToYUY2Rows(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep, int width,
                    int height)
{
    YV12ToPackedRows<false, false>(pSrc, srcStep, pDst, dstStep, width, height);
}

void YV12ToYUY2RowsStream(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep, int width,
                          int height)
{
    YV12ToPackedRows<false, true>(pSrc, srcStep, pDst, dstStep, width, height);
}

// Makes its own streaming choice from the height it is given.
void YV12ToUYVYRows(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep, int width,
                    int height)
{
    const int64_t bytes =
        (static_cast<int64_t>(srcStep[0]) + srcStep[1] + srcStep[2] + dstStep) * static_cast<int64_t>(height);
    if (bytes > kStreamBytes && Aligned16(pDst) && (dstStep & 15) == 0)
        YV12ToPackedRows<true, true>(pSrc, srcStep, pDst, dstStep, width, height);
    else
        YV12ToPackedRows<true, false>(pSrc, srcStep, pDst, dstStep, width, height);
}

// Planar 4:2:2 (Y, U, V) to YUY2, one row per chroma row: blocks of 32
// pixels, then one of 16 and one of 8 as the width allows, then pairs.
void Planar422ToYUY2Rows(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep, int width,
                         int height)
{
    for (int r = 0; r < height; ++r) {
        const uint8_t* yr = RowOf(pSrc[0], srcStep[0], r);
        const uint8_t* u = RowOf(pSrc[1], srcStep[1], r);
        const uint8_t* v = RowOf(pSrc[2], srcStep[2], r);
        uint8_t* d = RowOf(pDst, dstStep, r);
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m128i uu = Load16(u + x / 2), vv = Load16(v + x / 2);
            const __m128i uvLo = _mm_unpacklo_epi8(uu, vv), uvHi = _mm_unpackhi_epi8(uu, vv);
            const __m128i ya = Load16(yr + x), yb = Load16(yr + x + 16);
            Store16(d + 2 * x, _mm_unpacklo_epi8(ya, uvLo));
            Store16(d + 2 * x + 16, _mm_unpackhi_epi8(ya, uvLo));
            Store16(d + 2 * x + 32, _mm_unpacklo_epi8(yb, uvHi));
            Store16(d + 2 * x + 48, _mm_unpackhi_epi8(yb, uvHi));
        }
        for (; x + 16 <= width; x += 16) {
            const __m128i uv = _mm_unpacklo_epi8(Load8(u + x / 2), Load8(v + x / 2));
            const __m128i yv = Load16(yr + x);
            Store16(d + 2 * x, _mm_unpacklo_epi8(yv, uv));
            Store16(d + 2 * x + 16, _mm_unpackhi_epi8(yv, uv));
        }
        if (width - x >= 8) {
            const __m128i uv = _mm_unpacklo_epi8(Load4(u + x / 2), Load4(v + x / 2));
            Store16(d + 2 * x, _mm_unpacklo_epi8(Load8(yr + x), uv));
            x += 8;
        }
        PlanarToPackedPairs(yr, u, v, d, x, width, false);
    }
}

// ---- Packed 4:2:2 to planar 4:2:2 ----
// Blocks of 32 pixels, then 16 and 8 for bits 4 and 3 of the width, then
// pairs. The aligned form loads the source and stores luma with aligned
// accesses and has no pair step (the width is a multiple of 16).
template <bool YOdd, bool Aligned>
void PackedTo422Rows(const uint8_t* pSrc, int srcStep, uint8_t* yPlane, int yStep, uint8_t* c1Plane, int c1Step,
                     uint8_t* c2Plane, int c2Step, int width, int height)
{
    auto ld = [](const uint8_t* p) { return Load16<Aligned>(p); };
    auto stY = [](uint8_t* p, __m128i v) { Store16<Aligned>(p, v); };
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = RowOf(pSrc, srcStep, r);
        uint8_t* yr = RowOf(yPlane, yStep, r);
        uint8_t* c1 = RowOf(c1Plane, c1Step, r);
        uint8_t* c2 = RowOf(c2Plane, c2Step, r);
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            const uint8_t* a = s + 2 * x;
            const __m128i a0 = ld(a), a1 = ld(a + 16), a2 = ld(a + 32), a3 = ld(a + 48);
            stY(yr + x, LumaOf<YOdd>(a0, a1));
            stY(yr + x + 16, LumaOf<YOdd>(a2, a3));
            const __m128i ca = ChromaOf<YOdd>(a0, a1), cb = ChromaOf<YOdd>(a2, a3);
            Store16(c1 + x / 2, EvenBytes(ca, cb));
            Store16(c2 + x / 2, OddBytes(ca, cb));
        }
        if (width & 16) {
            const __m128i a0 = ld(s + 2 * x), a1 = ld(s + 2 * x + 16);
            stY(yr + x, LumaOf<YOdd>(a0, a1));
            const __m128i ca = ChromaOf<YOdd>(a0, a1);
            Store8(c1 + x / 2, EvenBytes(ca, ca));
            Store8(c2 + x / 2, OddBytes(ca, ca));
            x += 16;
        }
        if (width & 8) {
            const __m128i a0 = ld(s + 2 * x);
            Store8(yr + x, LumaOf<YOdd>(a0, a0));
            const __m128i ca = ChromaOf<YOdd>(a0, a0);
            Store4(c1 + x / 2, EvenBytes(ca, ca));
            Store4(c2 + x / 2, OddBytes(ca, ca));
            x += 8;
        }
        if constexpr (!Aligned) {
            if constexpr (YOdd)
                PackedTo422Pairs(s, yr, c1, c2, x, width, 1, 0);
            else
                PackedTo422Pairs(s, yr, c1, c2, x, width, 0, 1);
        }
    }
}

// Chroma order flag: 0 writes group byte 1 to the second plane and byte 3 to
// the third, nonzero the other way round.
void YUY2ToPlanar422Rows(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3], int width,
                         int height, int chromaOrderFlag)
{
    const int c1 = chromaOrderFlag ? 2 : 1, c2 = chromaOrderFlag ? 1 : 2;
    PackedTo422Rows<false, false>(pSrc, srcStep, pDst[0], dstStep[0], pDst[c1], dstStep[c1], pDst[c2], dstStep[c2],
                                  width, height);
}

void YUY2ToPlanar422RowsAligned(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                int width, int height)
{
    PackedTo422Rows<false, true>(pSrc, srcStep, pDst[0], dstStep[0], pDst[1], dstStep[1], pDst[2], dstStep[2], width,
                                 height);
}

void UYVYToPlanar422Rows(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3], int width,
                         int height)
{
    PackedTo422Rows<true, false>(pSrc, srcStep, pDst[0], dstStep[0], pDst[1], dstStep[1], pDst[2], dstStep[2], width,
                                 height);
}

#endif  // PIX_LEVEL >= 1

// ---- Argument checks shared by the variants ----

template <class T>
inline bool AnyNull(const T* planes)
{
    return !planes[0] || !planes[1] || !planes[2];
}

// The checks of a conversion between a packed frame and 4:2:0 planes: the
// pointers (plane and step arrays included) first, then at least 2x2 pixels.
template <class T>
inline PixStatus Check420(const void* packed, const T* planes, const int* steps, PixSize size)
{
    if (!packed || !planes || !steps || AnyNull(planes))
        return PixStsNullPtr;
    if (size.width < 2 || size.height < 2)
        return PixStsBadSize;
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

// The plane and step arrays are tested with the plane pointers: a missing
// array is a null operand, not something to read through.

PixStatus PIX_VFN(PixConvertYUY2ToI420)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                        PixSize size)
{
    if (PixStatus st = Check420(pSrc, pDst, dstStep, size))
        return st;
    const int w2 = size.width & ~1, h2 = size.height & ~1;
#if PIX_LEVEL == 0
    PackedTo420Rows(pSrc, srcStep, pDst, dstStep, w2, h2, 1, 2, 0, 1);
#else
    YUY2To420Kernel(pSrc, srcStep, pDst, dstStep, w2, h2, 0);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertYUY2ToYV12)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                        PixSize size)
{
    if (PixStatus st = Check420(pSrc, pDst, dstStep, size))
        return st;
    const int w2 = size.width & ~1, h2 = size.height & ~1;
#if PIX_LEVEL == 0
    PackedTo420Rows(pSrc, srcStep, pDst, dstStep, w2, h2, 2, 1, 0, 1);
#else
    YUY2To420Kernel(pSrc, srcStep, pDst, dstStep, w2, h2, 1);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertUYVYToI420)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                        PixSize size)
{
    if (PixStatus st = Check420(pSrc, pDst, dstStep, size))
        return st;
    const int w2 = size.width & ~1, h2 = size.height & ~1;
#if PIX_LEVEL == 0
    PackedTo420Rows(pSrc, srcStep, pDst, dstStep, w2, h2, 1, 2, 1, 0);
#else
    UYVYToI420Kernel(pSrc, srcStep, pDst, dstStep, w2, h2);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertYV12ToYUY2)(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                                        PixSize size)
{
    if (PixStatus st = Check420(pDst, pSrc, srcStep, size))
        return st;
    const int w2 = size.width & ~1, h2 = size.height & ~1;
#if PIX_LEVEL == 0
    for (int m = 0; m < h2 / 2; ++m) {
        const uint8_t* u = RowOf(pSrc[2], srcStep[2], m);
        const uint8_t* v = RowOf(pSrc[1], srcStep[1], m);
        PlanarToPackedPairs(RowOf(pSrc[0], srcStep[0], 2 * m), u, v, RowOf(pDst, dstStep, 2 * m), 0, w2, false);
        PlanarToPackedPairs(RowOf(pSrc[0], srcStep[0], 2 * m + 1), u, v, RowOf(pDst, dstStep, 2 * m + 1), 0, w2, false);
    }
#else
    // The streaming kernel reads with aligned loads: every plane, the target
    // and all four steps must be multiples of 16.
    const bool aligned = Aligned16(pSrc[0]) && Aligned16(pSrc[1]) && Aligned16(pSrc[2]) && Aligned16(pDst) &&
                         ((srcStep[0] | srcStep[1] | srcStep[2] | dstStep) & 15) == 0;
    const int64_t bytes =
        (static_cast<int64_t>(srcStep[0]) + srcStep[1] + srcStep[2] + dstStep) * static_cast<int64_t>(size.height);
    if (aligned && bytes > kStreamBytes)
        YV12ToYUY2RowsStream(pSrc, srcStep, pDst, dstStep, w2, h2);
    else
        YV12ToYUY2Rows(pSrc, srcStep, pDst, dstStep, w2, h2);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertYV12ToUYVY)(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                                        PixSize size)
{
    if (PixStatus st = Check420(pDst, pSrc, srcStep, size))
        return st;
    const int w2 = size.width & ~1, h2 = size.height & ~1;
#if PIX_LEVEL == 0
    for (int m = 0; m < h2 / 2; ++m) {
        const uint8_t* u = RowOf(pSrc[2], srcStep[2], m);
        const uint8_t* v = RowOf(pSrc[1], srcStep[1], m);
        PlanarToPackedPairs(RowOf(pSrc[0], srcStep[0], 2 * m), u, v, RowOf(pDst, dstStep, 2 * m), 0, w2, true);
        PlanarToPackedPairs(RowOf(pSrc[0], srcStep[0], 2 * m + 1), u, v, RowOf(pDst, dstStep, 2 * m + 1), 0, w2, true);
    }
#else
    YV12ToUYVYRows(pSrc, srcStep, pDst, dstStep, w2, h2);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertPlanar422ToYUY2)(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst,
                                             int dstStep, PixSize size)
{
    if (!pSrc || !srcStep || !pDst || AnyNull(pSrc))
        return PixStsNullPtr;
    if (size.width < 2 || size.height <= 0)
        return PixStsBadSize;
    const int w2 = size.width & ~1;
#if PIX_LEVEL == 0
    for (int r = 0; r < size.height; ++r)
        PlanarToPackedPairs(RowOf(pSrc[0], srcStep[0], r), RowOf(pSrc[1], srcStep[1], r), RowOf(pSrc[2], srcStep[2], r),
                            RowOf(pDst, dstStep, r), 0, w2, false);
#else
    Planar422ToYUY2Rows(pSrc, srcStep, pDst, dstStep, w2, size.height);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertYUY2ToPlanar422)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3],
                                             const int dstStep[3], PixSize size)
{
    if (!pSrc || !pDst || !dstStep || AnyNull(pDst))
        return PixStsNullPtr;
    if (size.width < 2 || size.height <= 0)
        return PixStsBadSize;
    const int w2 = size.width & ~1;
#if PIX_LEVEL == 0
    for (int r = 0; r < size.height; ++r)
        PackedTo422Pairs(RowOf(pSrc, srcStep, r), RowOf(pDst[0], dstStep[0], r), RowOf(pDst[1], dstStep[1], r),
                         RowOf(pDst[2], dstStep[2], r), 0, w2, 0, 1);
#else
    if (Aligned16(pSrc) && (srcStep & 15) == 0 && Aligned16(pDst[0]) && (dstStep[0] & 15) == 0 && (w2 & 15) == 0)
        YUY2ToPlanar422RowsAligned(pSrc, srcStep, pDst, dstStep, w2, size.height);
    else
        YUY2ToPlanar422Rows(pSrc, srcStep, pDst, dstStep, w2, size.height, 0);
#endif
    return PixStsOk;
}

#if PIX_LEVEL >= 1

// YUY2 rows given as a byte count (a multiple of 4) split into planar 4:2:2.
// Per row: 16 source bytes at a time (aligned loads when the source row and
// the Y row start on 16-byte boundaries, two 8-byte halves otherwise), then
// four bytes at a time.
void PIX_VFN(YUY2ToPlanar422Bytes)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                   int bytes, int height)
{
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = RowOf(pSrc, srcStep, r);
        uint8_t* yr = RowOf(pDst[0], dstStep[0], r);
        uint8_t* u = RowOf(pDst[1], dstStep[1], r);
        uint8_t* v = RowOf(pDst[2], dstStep[2], r);
        const bool aligned = Aligned16(s) && Aligned16(yr);
        int i = 0;
        for (; bytes - i >= 16; i += 16) {
            const __m128i a = aligned ? Load16<true>(s + i) : _mm_unpacklo_epi64(Load8(s + i), Load8(s + i + 8));
            Store8(yr + i / 2, LumaOf<false>(a, a));
            const __m128i c = ChromaOf<false>(a, a);
            Store4(u + i / 4, EvenBytes(c, c));
            Store4(v + i / 4, OddBytes(c, c));
        }
        PackedTo422Pairs(s, yr, u, v, i / 2, bytes / 4 * 2, 0, 1);
    }
}

#endif

PixStatus PIX_VFN(PixConvertUYVYToPlanar422)(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3],
                                             const int dstStep[3], PixSize size)
{
    if (!pSrc || !pDst || !dstStep || AnyNull(pDst))
        return PixStsNullPtr;
    if (size.width < 2)
        return PixStsBadSize;
    const int w2 = size.width & ~1;
#if PIX_LEVEL == 0
    for (int r = 0; r < size.height; ++r)
        PackedTo422Pairs(RowOf(pSrc, srcStep, r), RowOf(pDst[0], dstStep[0], r), RowOf(pDst[1], dstStep[1], r),
                         RowOf(pDst[2], dstStep[2], r), 0, w2, 1, 0);
#else
    UYVYToPlanar422Rows(pSrc, srcStep, pDst, dstStep, w2, size.height);
#endif
    return PixStsOk;
}
