// The generic (variant 0) box and Gaussian filters: row-sum passes into
// 32-bit rows kept in rotation, and the PixFilterBox8uC1 /
// PixFilterGaussian8uC1 entries of the generic variant.
#include "pix/pix_kernel.h"

#include "filter_level.h"
#include "fixed_math.h"

using namespace PIX_KNS;
using namespace PIX_KNS::fixed;

// Despite its name, this sums three samples along a row, each stride apart, so sums[i] = src[i] +
// src[i + stride] + src[i + 2 * stride]; src must hold count + 2 * stride samples.
void PIX_VFN(FixedFilterBox3RowSum8u)(const uint8_t* src, int32_t* sums, int count, int stride)
{
    for (int i = 0; i < count; ++i)
        sums[i] = src[i] + src[i + stride] + src[i + 2 * stride];
}
// Same horizontal taps weighted 1, 2, 1, so each sum is at most 4 x 255 = 1020.
void PIX_VFN(FixedFilterGauss3RowSum8u)(const uint8_t* src, int32_t* sums, int count, int stride)
{
    for (int i = 0; i < count; ++i)
        sums[i] = src[i] + 2 * src[i + stride] + src[i + 2 * stride];
}
// The three row sums cover nine samples, at most 2295; adding 5, multiplying by 455 and shifting
// by 12 divides by about 9 to nearest: 4 gives 4095 >> 12 = 0, 5 gives 4550 >> 12 = 1, and 2295
// gives 255.
void PIX_VFN(FixedFilterBox3ColumnMean8u)(const int32_t* a, const int32_t* b, const int32_t* c, uint8_t* dst, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(((static_cast<uint32_t>(a[i] + b[i] + c[i]) + 5u) * 455u) >> 12);
}
// The 1, 2, 1 weights across and down give a total weight of 16; RoundGauss16 halves to even, so t
// = 8 gives 0 and t = 24 gives 2.
void PIX_VFN(FixedFilterGauss3ColumnMean8u)(const int32_t* a, const int32_t* b, const int32_t* c, uint8_t* dst,
                                            int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>(RoundGauss16(a[i] + 2 * b[i] + c[i]));
}

namespace PIX_KNS {
namespace {

// Three rows of n sums in rotation: the row sums of source rows y - 1, y and
// y + 1, then the column pass into destination row y.
template <class RowPass, class ColumnPass>
PixStatus Generic3x3(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int height, int n, int p,
                     RowPass rowPass, ColumnPass columnPass)
{
    // Three rows of n sums; the drivers keep 3 * n within int before calling.
    int32_t* block = PixMalloc32s(3 * n);
    if (!block)
        return PixStsNoMemory;
    int32_t* rows[3] = {block, block + n, block + 2 * n};
    // Starting one row up and p samples left makes the row pass read source rows -1 .. height and
    // samples -p .. n - 1 + p.
    const uint8_t* s = RowOf(pSrc, srcStep, -1) - p;
    // The rows of source rows -1 and 0 are primed here, so each loop step needs only one new row
    // pass.
    rowPass(s, rows[0], n, p);
    rowPass(RowOf(s, srcStep, 1), rows[1], n, p);
    s = RowOf(s, srcStep, 2);
    for (int y = 0; y < height; ++y, s = RowOf(s, srcStep, 1)) {
        // Row y + 1 goes into the free buffer, completing the window for destination row y.
        rowPass(s, rows[2], n, p);
        columnPass(rows[0], rows[1], rows[2], RowOf(pDst, dstStep, y), n);
        // Rotating the pointers reuses the oldest buffer without copying sums.
        int32_t* oldest = rows[0];
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = oldest;
    }
    PixFree(block);
    return PixStsOk;
}

// Generic 5x5 box: five rows of 5-sums and their running column totals.
PixStatus Box5x5Generic(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    // Six rows of width entries: five of row sums and one of column totals.
    if (static_cast<int64_t>(width) * 6 > INT_MAX)
        return PixStsNoMemory;
    int32_t* block = PixMalloc32s(6 * width);
    if (!block)
        return PixStsNoMemory;
    // r[x] = s[x] + ... + s[x + 4], kept as a running sum that adds the entering sample and drops
    // the leaving one; reads width + 4 samples.
    auto rowSums = [width](const uint8_t* s, int32_t* r) {
        int32_t run = s[0] + s[1] + s[2] + s[3];
        for (int x = 0; x < width; ++x) {
            run += s[x + 4];
            r[x] = run;
            run -= s[x];
        }
    };
    int32_t* rows[5];
    int32_t* total = block + 5 * static_cast<ptrdiff_t>(width);
    // Two rows up and two samples left of the window's first pixel.
    const uint8_t* top = RowOf(pSrc, srcStep, -2) - 2;
    for (int k = 0; k < 5; ++k) {
        rows[k] = block + static_cast<ptrdiff_t>(k) * width;
        rowSums(RowOf(top, srcStep, k), rows[k]);
    }
    // The +13 rounding bias stays in total, because later steps only subtract and add whole row
    // sums.
    for (int x = 0; x < width; ++x)
        total[x] = rows[0][x] + rows[1][x] + rows[2][x] + rows[3][x] + rows[4][x] + 13;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < width; ++x)
            d[x] = static_cast<uint8_t>((static_cast<uint32_t>(total[x]) * 10485u) >> 18);
        // Stopping here skips a row pass that would read source row height + 2, past rows -2 ..
        // height + 1 that the window uses.
        if (y == height - 1)
            break;
        int32_t* oldest = rows[0];
        for (int x = 0; x < width; ++x)
            total[x] -= oldest[x];
        rowSums(RowOf(top, srcStep, y + 5), oldest);
        for (int x = 0; x < width; ++x)
            total[x] += oldest[x];
        for (int k = 0; k < 4; ++k)
            rows[k] = rows[k + 1];
        rows[4] = oldest;
    }
    PixFree(block);
    return PixStsOk;
}

// Generic 5x5 Gauss: the symmetric rings of 32-bit weighted rows.
PixStatus Gauss5x5Generic(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    // Twelve rows of width entries: five outer, four inner and three centre rows for
    // WalkSymmetric.
    if (static_cast<int64_t>(width) * 12 > INT_MAX)
        return PixStsNoMemory;
    int32_t* block = PixMalloc32s(12 * width);
    if (!block)
        return PixStsNoMemory;
    const uint8_t* top = RowOf(pSrc, srcStep, -2) - 2;
    WalkSymmetric(
        top, srcStep, pDst, dstStep, height, reinterpret_cast<uint8_t*>(block), 4 * static_cast<int64_t>(width),
        [width](const uint8_t* s, void* f1, void* f2, void* f3) {
            int32_t* out[3] = {static_cast<int32_t*>(f1), static_cast<int32_t*>(f2), static_cast<int32_t*>(f3)};
            for (int x = 0; x < width; ++x) {
                // e is the outer pair, d the inner pair and c the centre; each weight set sums to
                // 30, 128 or 255.
                const int32_t e = s[x] + s[x + 4], d = s[x + 1] + s[x + 3], c = s[x + 2];
                out[0][x] = 2 * e + 7 * d + 12 * c;
                out[1][x] = 7 * e + 31 * d + 52 * c;
                out[2][x] = 12 * e + 52 * d + 127 * c;
            }
        },
        [width](const void* r0, const void* r1, const void* r2, const void* r3, const void* r4, void* dst) {
            const int32_t* r[5] = {static_cast<const int32_t*>(r0), static_cast<const int32_t*>(r1),
                                   static_cast<const int32_t*>(r2), static_cast<const int32_t*>(r3),
                                   static_cast<const int32_t*>(r4)};
            uint8_t* d = static_cast<uint8_t*>(dst);
            for (int x = 0; x < width; ++x) {
                const uint32_t s = static_cast<uint32_t>(r[0][x] + r[1][x] + r[2][x] + r[3][x] + r[4][x]);
                // The 2D weights total 30 + 128 + 255 + 128 + 30 = 571; adding 286 and multiplying
                // by 29382 >> 24 divides by 571 to nearest, and the largest sum gives (145605 +
                // 286) x 29382 = 4286569362, still below 2^32.
                d[x] = static_cast<uint8_t>(((s + 286u) * 29382u) >> 24);
            }
        });
    PixFree(block);
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

PixStatus Box3x3Driver_v0(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height,
                          int pixelStride)
{
    // Samples per row: three per pixel when pixelStride is 3, otherwise width.
    const int64_t n = pixelStride == 3 ? 3 * static_cast<int64_t>(width) : width;
    // Keeps 3 * n within int for the allocation; a too-large row reports PixStsNoMemory.
    if (n > INT_MAX / 3)
        return PixStsNoMemory;
    return Generic3x3(pSrc, srcStep, pDst, dstStep, height, static_cast<int>(n), pixelStride,
                      PIX_VFN(FixedFilterBox3RowSum8u), PIX_VFN(FixedFilterBox3ColumnMean8u));
}

PixStatus Gauss3x3Driver_v0(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height,
                            int pixelStride)
{
    const int64_t n = static_cast<int64_t>(width) * pixelStride;
    if (n > INT_MAX / 3)
        return PixStsNoMemory;
    return Generic3x3(pSrc, srcStep, pDst, dstStep, height, static_cast<int>(n), pixelStride,
                      PIX_VFN(FixedFilterGauss3RowSum8u), PIX_VFN(FixedFilterGauss3ColumnMean8u));
}

PixStatus PIX_VFN(PixFilterBox8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                    int mask)
{
    // CheckFixed admits only the 3x3 and 5x5 masks, so any mask that is not 3x3 takes the 5x5 path
    // below.
    const PixStatus st = CheckFixed(pSrc, srcStep, pDst, dstStep, size, mask);
    if (st != PixStsOk)
        return st;
    // A single channel, so neighbouring pixels are one sample apart.
    if (mask == PixMask3x3)
        return Box3x3Driver_v0(pSrc, srcStep, pDst, dstStep, size.width, size.height, 1);
    return Box5x5Generic(pSrc, srcStep, pDst, dstStep, size.width, size.height);
}

PixStatus PIX_VFN(PixFilterGaussian8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                         int mask)
{
    const PixStatus st = CheckFixed(pSrc, srcStep, pDst, dstStep, size, mask);
    if (st != PixStsOk)
        return st;
    if (mask == PixMask3x3)
        return Gauss3x3Driver_v0(pSrc, srcStep, pDst, dstStep, size.width, size.height, 1);
    return Gauss5x5Generic(pSrc, srcStep, pDst, dstStep, size.width, size.height);
}
