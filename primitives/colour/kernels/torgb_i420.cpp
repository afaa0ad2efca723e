// Planar 4:2:0 (Y, U, V) to RGB555, RGB565, RGB24 and RGB32, one copy per
// variant level.
//
// RGB555 / RGB565: every variant computes every pixel, odd edges included,
// with the truncating 128-scaled form (P4); all variants give the same words.
// RGB24 / RGB32 walk row pairs of pixel pairs. Variant 0 uses the rounded
// 32-bit form (W) for every pixel. The SIMD variants use a 16-bit form for the
// pairs of whole blocks of four (j < 4 * floor(P / 4)) and W for the rest:
// RGB32 the rounded form with subtracted green (NR); RGB24 the rounded form
// with signed green (NG), or on variants 3 to 5 with every plane, pDst and
// step a multiple of 16 the coarser truncating form (H).
#include "pix/pix_kernel.h"

#include "colour/colour_variants.h"
#include "torgb_vector.h"
#include "colour_wide.h"

namespace PIX_KNS {
namespace {

using namespace torgb;

// ---- RGB24 / RGB32 row pairs -----------------------------------------------

inline void PairW24(const uint8_t* y0, const uint8_t* y1, int U, int V, uint8_t* d0, uint8_t* d1)
{
    Put3(d0, FormW(y0[0], U, V));
    Put3(d0 + 3, FormW(y0[1], U, V));
    Put3(d1, FormW(y1[0], U, V));
    Put3(d1 + 3, FormW(y1[1], U, V));
}

inline void PairW32(const uint8_t* y0, const uint8_t* y1, int U, int V, uint8_t* d0, uint8_t* d1, uint8_t a)
{
    Put4(d0, FormW(y0[0], U, V), a);
    Put4(d0 + 4, FormW(y0[1], U, V), a);
    Put4(d1, FormW(y1[0], U, V), a);
    Put4(d1 + 4, FormW(y1[1], U, V), a);
}

// Pixel pairs [from, pairs) of one row pair in form W.
void RowPairTailW24(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
                    int from, int pairs)
{
    for (int j = from; j < pairs; ++j)
        PairW24(y0 + 2 * j, y1 + 2 * j, u[j], v[j], d0 + 6 * j, d1 + 6 * j);
}

// Pair j reads luma at 2j and chroma at j, and writes eight bytes per pixel pair. For example, j =
// 3 reads y0[6], y0[7], u[3] and v[3] and writes at d0 + 24.
void RowPairTailW32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0, uint8_t* d1,
                    int from, int pairs, uint8_t a)
{
    for (int j = from; j < pairs; ++j)
        PairW32(y0 + 2 * j, y1 + 2 * j, u[j], v[j], d0 + 8 * j, d1 + 8 * j, a);
}

// Addresses row pair m. Luma and destination rows are 2m and 2m+1, and the chroma row is m. For m
// = 1 and sy = 640, Y0 is y + 1280 and Y1 is y + 1920.
struct RowPairWalk {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* d;
    ptrdiff_t sy, su, sv, sd;
    RowPairWalk(const uint8_t* const p[3], const int s[3], uint8_t* dst, int dstStep)
        : y(p[0]), u(p[1]), v(p[2]), d(dst), sy(s[0]), su(s[1]), sv(s[2]), sd(dstStep)
    {
    }
    const uint8_t* Y0(int m) const { return y + 2 * m * sy; }
    const uint8_t* Y1(int m) const { return y + (2 * m + 1) * sy; }
    const uint8_t* U(int m) const { return u + m * su; }
    const uint8_t* V(int m) const { return v + m * sv; }
    uint8_t* D0(int m) const { return d + 2 * m * sd; }
    uint8_t* D1(int m) const { return d + (2 * m + 1) * sd; }
};

#if PIX_LEVEL >= 3
// Returns true only when all four base pointers and all four steps have their low four bits clear.
// One misaligned value, such as a step of 1928 (low bits 8), turns the OR non-zero and the result
// false.
bool AllAligned16(const uint8_t* const p[3], const int s[3], const uint8_t* dst, int dstStep)
{
    uintptr_t bits = reinterpret_cast<uintptr_t>(p[0]) | reinterpret_cast<uintptr_t>(p[1]) |
                     reinterpret_cast<uintptr_t>(p[2]) | reinterpret_cast<uintptr_t>(dst);
    bits |= static_cast<uintptr_t>(static_cast<unsigned>(s[0] | s[1] | s[2] | dstStep));
    return (bits & 15) == 0;
}
#endif

// Checks in this order and returns the first failure: a null array or destination, then a
// non-positive width or height, then a null plane pointer. The step values themselves are not
// examined.
PixStatus CheckPlanar(const uint8_t* const pSrc[3], const int srcStep[3], const void* pDst, PixSize size)
{
    if (!pSrc || !srcStep || !pDst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    if (!pSrc[0] || !pSrc[1] || !pSrc[2])
        return PixStsNullPtr;
    return PixStsOk;
}

// The RGB24 and RGB32 paths call this after converting. An odd width or height gives PixStsOddSize
// even though the whole 2x2 blocks were written.
PixStatus OddStatus(PixSize size)
{
    return ((size.width | size.height) & 1) ? PixStsOddSize : PixStsOk;
}

// ---- RGB555 / RGB565: the whole image --------------------------------------

template <bool k565>
inline uint16_t PackP4(int Y, int U, int V, int redHigh)
{
    // Converts one pixel with the scalar P4 form and packs it as 565 or 555. redHigh selects the
    // field order, as in the vector Sink16.
    const Rgb c = FormP4(Y, U, V);
    return k565 ? Pack565(c, redHigh) : Pack555(c, redHigh);
}

// Pixels [from, width) of one or two rows sharing a chroma row.
template <bool k565>
void Rows16Tail(const uint8_t* y0, const uint8_t* y1, int rows, const uint8_t* u, const uint8_t* v, uint16_t* d0,
                uint16_t* d1, int from, int width, int redHigh)
{
    // The chroma column is x >> 1, so pixels 6 and 7 share u[3]. An odd last pixel, such as x = 8
    // of width 9, uses its own sample u[4]. With rows == 1, d1 and y1 are never touched.
    for (int x = from; x < width; ++x) {
        const int U = u[x >> 1], V = v[x >> 1];
        PutWord(d0 + x, PackP4<k565>(y0[x], U, V, redHigh));
        if (rows == 2)
            PutWord(d1 + x, PackP4<k565>(y1[x], U, V, redHigh));
    }
}

template <bool k565>
void ConvertI420ToRGB16Rows(const uint8_t* const planes[3], uint16_t* dst, int width, int height, const int steps[3],
                            int dstStepPixels, int redHigh)
{
    const ptrdiff_t sy = steps[0], su = steps[1], sv = steps[2], sd = dstStepPixels;
#if PIX_LEVEL >= 1
    // Width is rounded down to a multiple of 8, as PlanarBlocks requires. For width 21 this gives
    // 16, and Rows16Tail finishes pixels 16 to 20 in scalar code.
    const int block = width & ~7;
#endif
    // Each pass covers luma rows r and r+1 with chroma row r/2. For height 5, r takes the values
    // 0, 2 and 4, and the last pass has rows = 1.
    for (int r = 0; r < height; r += 2) {
        const int rows = r + 1 < height ? 2 : 1;
        const uint8_t* y0 = planes[0] + r * sy;
        const uint8_t* y1 = y0 + sy;
        const uint8_t* u = planes[1] + (r >> 1) * su;
        const uint8_t* v = planes[2] + (r >> 1) * sv;
        uint16_t* d0 = dst + r * sd;
        // Both d1 and y1 point one step past the image on a final single row. They are only
        // dereferenced when rows == 2.
        uint16_t* d1 = d0 + sd;
        int from = 0;
#if PIX_LEVEL >= 1
        uint8_t* b0 = reinterpret_cast<uint8_t*>(d0);
        uint8_t* b1 = reinterpret_cast<uint8_t*>(d1);
        // redHigh is a runtime int, but Sink16 takes it as a template argument. This branch
        // therefore picks one of two instantiations.
        if (redHigh)
            PlanarBlocks<VFormP4>(y0, y1, rows, u, v, b0, b1, block, Sink16<k565, true>());
        else
            PlanarBlocks<VFormP4>(y0, y1, rows, u, v, b0, b1, block, Sink16<k565, false>());
        from = block;
#endif
        Rows16Tail<k565>(y0, y1, rows, u, v, d0, d1, from, width, redHigh);
    }
}

template <bool k565>
PixStatus ConvertI420ToRGB16(const uint8_t* const pSrc[3], const int srcStep[3], uint16_t* pDst, int dstStep,
                             PixSize size)
{
    const PixStatus st = CheckPlanar(pSrc, srcStep, pDst, size);
    if (st != PixStsOk)
        return st;
    // dstStep is in bytes, and >> 1 turns it into uint16_t units for the uint16_t* arithmetic.
    // redHigh is fixed at 1. No odd-size status is returned, because every pixel, including odd
    // edges, is written.
    ConvertI420ToRGB16Rows<k565>(pSrc, pDst, size.width, size.height, srcStep, dstStep >> 1, 1);
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

PixStatus PIX_VFN(PixConvertI420ToRGB555)(const uint8_t* const pSrc[3], const int srcStep[3], uint16_t* pDst,
                                          int dstStep, PixSize size)
{
    return ConvertI420ToRGB16<false>(pSrc, srcStep, pDst, dstStep, size);
}

PixStatus PIX_VFN(PixConvertI420ToRGB565)(const uint8_t* const pSrc[3], const int srcStep[3], uint16_t* pDst,
                                          int dstStep, PixSize size)
{
    return ConvertI420ToRGB16<true>(pSrc, srcStep, pDst, dstStep, size);
}

PixStatus PIX_VFN(PixConvertI420ToRGB24)(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                                         PixSize size)
{
    const PixStatus st = CheckPlanar(pSrc, srcStep, pDst, size);
    if (st != PixStsOk)
        return st;
    const RowPairWalk w(pSrc, srcStep, pDst, dstStep);
    // Both counts truncate. Width 7 and height 5 give 3 pairs and 2 row pairs, so the last column
    // and row are not converted.
    const int pairs = size.width / 2, rowPairs = size.height / 2;
#if PIX_LEVEL == 0
    for (int m = 0; m < rowPairs; ++m)
        RowPairTailW24(w.Y0(m), w.Y1(m), w.U(m), w.V(m), w.D0(m), w.D1(m), 0, pairs);
#else
    // Counts the pixels in whole groups of four pairs. For pairs = 11 this is 2 * 8 = 16 pixels,
    // and the W tail then starts at pair 8.
    const int blockPixels = 2 * (pairs & ~3);
    const torgb::Sink24 sink;
    bool aligned = false;
#if PIX_LEVEL >= 3
    // Checked once for the whole image: every row start is a base pointer plus a multiple of its
    // step, so aligned bases and steps keep every row aligned.
    aligned = AllAligned16(pSrc, srcStep, pDst, dstStep);
#endif
    for (int m = 0; m < rowPairs; ++m) {
        if (aligned)
            torgb::PlanarBlocks<torgb::VFormH>(w.Y0(m), w.Y1(m), 2, w.U(m), w.V(m), w.D0(m), w.D1(m), blockPixels,
                                               sink);
        else
            torgb::PlanarBlocks<torgb::VFormNG>(w.Y0(m), w.Y1(m), 2, w.U(m), w.V(m), w.D0(m), w.D1(m), blockPixels,
                                                sink);
        // The tail resumes at pair blockPixels / 2. When pairs < 4, blockPixels is 0, PlanarBlocks
        // does nothing and the whole row takes form W.
        RowPairTailW24(w.Y0(m), w.Y1(m), w.U(m), w.V(m), w.D0(m), w.D1(m), blockPixels / 2, pairs);
    }
#endif
    return OddStatus(size);
}

PixStatus PIX_VFN(PixConvertI420ToRGB32)(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                                         PixSize size, int alpha)
{
    const PixStatus st = CheckPlanar(pSrc, srcStep, pDst, size);
    if (st != PixStsOk)
        return st;
    const RowPairWalk w(pSrc, srcStep, pDst, dstStep);
    const int pairs = size.width / 2, rowPairs = size.height / 2;
    // Only the low byte of alpha is kept, so 0x1FF becomes 0xFF. Sink32 applies the same mask.
    const uint8_t a = static_cast<uint8_t>(alpha & 0xFF);
    int from = 0;
#if PIX_LEVEL >= 1
    const int blockPixels = 2 * (pairs & ~3);
    const torgb::Sink32 sink(alpha);
    from = blockPixels / 2;
#endif
    // Variant 5's 256-bit kernel takes the whole 32-pixel blocks where it runs.
    [[maybe_unused]] const bool wide = kLevel == 5 && PixWideKernels.load(std::memory_order_relaxed) != 0;
    for (int m = 0; m < rowPairs; ++m) {
#if PIX_LEVEL >= 1
        int done = 0;
        // done is the pixel count the wide kernel reports. PlanarBlocks resumes at luma + done,
        // chroma + done/2 and destination + 4*done. With whole 32-pixel blocks, blockPixels - done
        // stays a multiple of 8.
        if (wide)
            done = pixwide::I420ToRgb32Blocks(w.Y0(m), w.Y1(m), w.U(m), w.V(m), w.D0(m), w.D1(m), blockPixels, a);
        torgb::PlanarBlocks<torgb::VFormNR>(w.Y0(m) + done, w.Y1(m) + done, 2, w.U(m) + done / 2, w.V(m) + done / 2,
                                            w.D0(m) + 4 * done, w.D1(m) + 4 * done, blockPixels - done, sink);
#endif
        // At level 0, from stays 0 and the whole row takes form W. Otherwise only the pairs past
        // the vector blocks do.
        RowPairTailW32(w.Y0(m), w.Y1(m), w.U(m), w.V(m), w.D0(m), w.D1(m), from, pairs, a);
    }
    return OddStatus(size);
}
