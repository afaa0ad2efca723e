// Packed 4:2:2 (YUY2, UYVY) to RGB, one copy per variant level.
//
// Variant 0 computes every pixel with the operation's scalar formula. The
// SIMD variants (all levels give the same bytes):
//   UYVY -> RGB32: columns below w & ~7 in the rounded signed-green form, the
//                  rest with the UYVY scalar formula;
//   YUY2 -> RGB24: every whole pair in the rounded signed-green form, an odd
//                  last pixel with the scalar formula;
//   YUY2 -> RGB32: columns below w & ~7 in the 1/4096-scale truncating form,
//                  the rest with the scalar formula;
//   YUY2 -> RGB555 / RGB565: runs (a row, or the whole image when rows are
//                  contiguous) whose first count & ~7 pixels take the
//                  truncating form, the following pairs the scalar formula
//                  and an odd last pixel the centred formula.
// An odd last pixel takes the V of the previous pair (its own chroma byte
// when the width is 1).
#include "pix/pix_kernel.h"

#include <type_traits>

#include "colour/colour_variants.h"
#include "torgb_vector.h"
#include "colour_wide.h"

namespace PIX_KNS {
namespace {

using namespace torgb;

// Rounded 128-scaled form with signed green, scalar.
inline Rgb FormNG(int Y, int U, int V)
{
    const int L = MulHi((Y - 16) * 128, 9535), u = (U - 128) * 128, v = (V - 128) * 128;
    return {SatU8((L + MulHi(v, 13074) + 8) >> 4), SatU8((L + MulHi(v, -6660) + MulHi(u, -3211) + 8) >> 4),
            SatU8((L + MulHi(u, 16523) + 8) >> 4)};
}

PixStatus CheckPacked(const void* pSrc, const void* pDst, PixSize size, int minWidth)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width < minWidth || size.height <= 0)
        return PixStsBadSize;
    return PixStsOk;
}

// ---- UYVY / YUY2 -> RGB32 ------------------------------------------------------

#if PIX_LEVEL >= 1
// The block columns of a row to RGB32, or of rows that follow each other
// without gaps: `count` pixels, a multiple of 8. wide: variant 5's 256-bit
// kernel takes the whole 32-pixel blocks.
template <bool kUyvy>
void PackedBlocks32(const uint8_t* s, uint8_t* d, ptrdiff_t count, uint8_t a, [[maybe_unused]] bool wide)
{
    ptrdiff_t done = 0;
    if constexpr (kLevel == 5) {
        if (wide)
            done = kUyvy ? pixwide::UyvyToRgb32Blocks(s, d, count, a) : pixwide::Yuy2ToRgb32Blocks(s, d, count, a);
    }
    using F = std::conditional_t<kUyvy, VFormNG, VFormY32>;
    PackedBlocks<kUyvy, F>(s + 2 * done, d + 4 * done, count - done, Sink32(a));
}
#endif

void UyvyRow32(const uint8_t* s, uint8_t* d, int w, uint8_t a, [[maybe_unused]] bool wide)
{
    int x = 0;
#if PIX_LEVEL >= 1
    x = w & ~7;
    PackedBlocks32<true>(s, d, x, a, wide);
#endif
    for (; x + 2 <= w; x += 2) {
        const uint8_t* p = s + 2 * x;
        Put4(d + 4 * x, FormUyvy(p[1], p[0], p[2]), a);
        Put4(d + 4 * x + 4, FormUyvy(p[3], p[0], p[2]), a);
    }
    if (w & 1) {
        const uint8_t* p = s + 2 * (w - 1);
        Put4(d + 4 * (w - 1), FormUyvy(p[1], p[0], w == 1 ? p[0] : p[-2]), a);
    }
}

// ---- YUY2 -> RGB24 / RGB32 ---------------------------------------------------

void Yuy2Row24(const uint8_t* s, uint8_t* d, int w)
{
    int x = 0;
#if PIX_LEVEL >= 1
    x = w & ~7;
    PackedBlocks<false, VFormNG>(s, d, x, Sink24());
    for (; x + 2 <= w; x += 2) {
        const uint8_t* p = s + 2 * x;
        Put3(d + 3 * x, FormNG(p[0], p[1], p[3]));
        Put3(d + 3 * x + 3, FormNG(p[2], p[1], p[3]));
    }
#else
    for (; x + 2 <= w; x += 2) {
        const uint8_t* p = s + 2 * x;
        Put3(d + 3 * x, FormPacked(p[0], p[1], p[3]));
        Put3(d + 3 * x + 3, FormPacked(p[2], p[1], p[3]));
    }
#endif
    if (w & 1) {
        const uint8_t* p = s + 2 * (w - 1);
        Put3(d + 3 * (w - 1), FormPacked(p[0], p[1], p[-1]));
    }
}

void Yuy2Row32(const uint8_t* s, uint8_t* d, int w, uint8_t a, [[maybe_unused]] bool wide)
{
    int x = 0;
#if PIX_LEVEL >= 1
    x = w & ~7;
    PackedBlocks32<false>(s, d, x, a, wide);
#endif
    for (; x + 2 <= w; x += 2) {
        const uint8_t* p = s + 2 * x;
        Put4(d + 4 * x, FormPacked(p[0], p[1], p[3]), a);
        Put4(d + 4 * x + 4, FormPacked(p[2], p[1], p[3]), a);
    }
    if (w & 1) {
        const uint8_t* p = s + 2 * (w - 1);
        Put4(d + 4 * (w - 1), FormPacked(p[0], p[1], p[-1]), a);
    }
}

template <bool kUyvy, class Row>
PixStatus PackedToRGB32(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, int alpha, Row row)
{
    const PixStatus st = CheckPacked(pSrc, pDst, size, kUyvy ? 1 : 2);
    if (st != PixStsOk)
        return st;
    const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    const auto a = static_cast<uint8_t>(alpha & 0xFF);
#if PIX_LEVEL >= 1
    // Rows without gaps whose every column is a block column (a width that
    // is a multiple of 8) run as one: a block may then cross a row's end,
    // each pixel still taking its column's form and its own pair's chroma.
    const ptrdiff_t w = size.width;
    if ((w & 7) == 0 && srcStep == 2 * w && dstStep == 4 * w) {
        PackedBlocks32<kUyvy>(pSrc, pDst, w * size.height, a, wide);
        return PixStsOk;
    }
#endif
    EachRow(pSrc, srcStep, pDst, dstStep, size.height, row, size.width, a, wide);
    return PixStsOk;
}

// ---- YUY2 -> RGB555 / RGB565 run kernel -----------------------------------------
// `count` pixels from s to d; an odd count borrows the V byte before its last
// pixel, so a count of 1 is outside the contract (the operation never passes it).

template <bool k565>
inline uint16_t Pack(const Rgb& c, int redHigh)
{
    return k565 ? Pack565(c, redHigh) : Pack555(c, redHigh);
}

template <bool k565>
void Yuy2Run16(const uint8_t* s, uint16_t* d, ptrdiff_t count, int redHigh)
{
    ptrdiff_t x = 0;
#if PIX_LEVEL >= 1
    x = count & ~static_cast<ptrdiff_t>(7);
    if (redHigh)
        PackedBlocks<false, VFormP4>(s, reinterpret_cast<uint8_t*>(d), x, Sink16<k565, true>());
    else
        PackedBlocks<false, VFormP4>(s, reinterpret_cast<uint8_t*>(d), x, Sink16<k565, false>());
#endif
    for (; x + 2 <= count; x += 2) {
        const uint8_t* p = s + 2 * x;
        PutWord(d + x, Pack<k565>(FormPacked(p[0], p[1], p[3]), redHigh));
        PutWord(d + x + 1, Pack<k565>(FormPacked(p[2], p[1], p[3]), redHigh));
    }
    if (count & 1) {
        const uint8_t* p = s + 2 * (count - 1);
#if PIX_LEVEL >= 1
        PutWord(d + count - 1, Pack<k565>(FormCentred(p[0], p[1], p[-1]), redHigh));
#else
        PutWord(d + count - 1, Pack<k565>(FormPacked(p[0], p[1], p[-1]), redHigh));
#endif
    }
}

template <bool k565>
PixStatus ConvertYuy2ToRGB16(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size)
{
    const PixStatus st = CheckPacked(pSrc, pDst, size, 1);
    if (st != PixStsOk)
        return st;
    const int w = size.width, h = size.height;
    if (static_cast<ptrdiff_t>(srcStep) == 2 * static_cast<ptrdiff_t>(w) && (dstStep >> 1) == w && (w & 1) == 0) {
        // Rows follow each other without gaps: one run over the whole image
        // (an odd dstStep of 2w + 1 lands here too and loses its last byte).
        const ptrdiff_t n = static_cast<ptrdiff_t>(w) * h;
        const ptrdiff_t head = n & ~static_cast<ptrdiff_t>(7);
        Yuy2Run16<k565>(pSrc, pDst, head, 1);
        if (n & 7)
            Yuy2Run16<k565>(pSrc + 2 * head, pDst + head, n & 7, 1);
        return PixStsOk;
    }
    const ptrdiff_t m = dstStep >> 1;
    for (int r = 0; r < h; ++r) {
        const uint8_t* s = RowOf(pSrc, srcStep, r);
        uint16_t* d = pDst + m * r;
        if (w == 1)
            PutWord(d, Pack<k565>(FormPacked(s[0], s[1], s[1]), 1));
        else
            Yuy2Run16<k565>(s, d, w, 1);
    }
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

PixStatus PIX_VFN(PixConvertUYVYToRGB32)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                         int alpha)
{
    return PackedToRGB32<true>(pSrc, srcStep, pDst, dstStep, size, alpha, UyvyRow32);
}

PixStatus PIX_VFN(PixConvertYUY2ToRGB24)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    const PixStatus st = CheckPacked(pSrc, pDst, size, 2);
    if (st != PixStsOk)
        return st;
    EachRow(pSrc, srcStep, pDst, dstStep, size.height, Yuy2Row24, size.width);
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertYUY2ToRGB32)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                         int alpha)
{
    return PackedToRGB32<false>(pSrc, srcStep, pDst, dstStep, size, alpha, Yuy2Row32);
}

PixStatus PIX_VFN(PixConvertYUY2ToRGB555)(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size)
{
    return ConvertYuy2ToRGB16<false>(pSrc, srcStep, pDst, dstStep, size);
}

PixStatus PIX_VFN(PixConvertYUY2ToRGB565)(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size)
{
    return ConvertYuy2ToRGB16<true>(pSrc, srcStep, pDst, dstStep, size);
}
