// The convolution entries PixConvolve8uC1/C3/C4 of one level: the checks,
// the work buffer, the row loop over the row kernels (levels 1 to 5) and the
// scalar code that every level has (the only path of level 0).
#include "pix/pix_kernel.h"

#include <cstdlib>

#include "filter_level.h"
#include "pix/pix_filter.h"

namespace PIX_KNS {
namespace {

// How one call divides: by nothing, by a shift, or through the reciprocal.
// Levels 1 to 5 form the reciprocal and the quotient in single precision,
// level 0 in double.
#if PIX_LEVEL >= 1
using Real = float;
#else
using Real = double;
#endif

struct DivisorForm {
    int shift = 0;  // > 0: the divisor is 2^shift
    bool one = false;
    Real scale = 1;  // the reciprocal, for neither of the above
};

DivisorForm FormOf(int divisor)
{
    DivisorForm f;
    if (divisor == 1) {
        f.one = true;
        return f;
    }
    // Only positive powers of two shift; -2^31 takes the reciprocal like
    // every other negative divisor.
    if (divisor > 1 && (divisor & (divisor - 1)) == 0) {
        for (int d = divisor; d > 1; d >>= 1)
            ++f.shift;
        return f;
    }
    f.scale = Real(1) / static_cast<Real>(divisor);
    return f;
}

// The output value of a sum: saturated, shifted with ties to even, or
// multiplied by the reciprocal and rounded with ties to even.
inline uint8_t OutputOf(int32_t s, const DivisorForm& f)
{
    if (f.one)
        return SatU8(s);
    if (f.shift > 0)
        return SatU8(ShiftRoundEven(s, f.shift));
    const Real p = static_cast<Real>(s) * f.scale;
    if (!(p < Real(255)))
        return 255;
    if (p <= Real(0.5))
        return 0;
    Real n = static_cast<Real>(static_cast<int>(p + Real(0.5)));
    if (n - p == Real(0.5) && (static_cast<int>(n) & 1))
        n -= 1;
    return static_cast<uint8_t>(n);
}

// Row start of the window of destination row y: its top-left sample.
inline const uint8_t* WindowTop(const uint8_t* pSrc, int srcStep, int ch, int y, int kW, int kH, int ax, int ay)
{
    return RowOf(pSrc, srcStep, static_cast<ptrdiff_t>(y) + ay - (kH - 1)) +
           static_cast<ptrdiff_t>(ch) * (static_cast<ptrdiff_t>(ax) - (kW - 1));
}

// The whole image, one pixel (all channels) at a time; sums wrap modulo
// 2^32 in unsigned arithmetic.
template <int CH>
void ScalarConvolve(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, const int32_t* K,
                    int kW, int kH, int ax, int ay, int divisor)
{
    const DivisorForm f = FormOf(divisor);
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* top = WindowTop(pSrc, srcStep, CH, y, kW, kH, ax, ay);
        uint8_t* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < size.width; ++x) {
            uint32_t s[CH] = {};
            for (int j = 0; j < kH; ++j) {
                const uint8_t* row = RowOf(top, srcStep, j) + static_cast<ptrdiff_t>(CH) * x;
                const int32_t* kr = K + static_cast<ptrdiff_t>(kH - 1 - j) * kW;
                for (int i = 0; i < kW; ++i) {
                    const uint32_t c = static_cast<uint32_t>(kr[kW - 1 - i]);
                    for (int n = 0; n < CH; ++n)
                        s[n] += c * row[CH * i + n];
                }
            }
            for (int n = 0; n < CH; ++n)
                d[CH * x + n] = OutputOf(static_cast<int32_t>(s[n]), f);
        }
    }
}

#if PIX_LEVEL >= 1
constexpr int kMinWidth[5] = {0, 16, 0, 5, 4};

// Work buffer in 32-bit elements: the packed kernel, then the sums row.
int64_t WorkElements(int ch, int width, int kW, int kH)
{
    const int64_t k = 4 * static_cast<int64_t>(kW) * kH;
    const int64_t w = static_cast<int64_t>(ch) * width;
    return ch == 4 ? k + w : (k + w + 3) & ~int64_t{3};
}

// Packs the kernel for the row kernels: packed row j is kernel row
// kH - 1 - j read right to left, in 16-byte vectors of a tap pair four
// times. False when a tap lies outside -32767..32766.
bool PackKernel(const int32_t* K, int kW, int kH, int16_t* packed)
{
    const int vecs = (kW + 1) / 2;
    for (int j = 0; j < kH; ++j) {
        const int32_t* kr = K + static_cast<ptrdiff_t>(kH - 1 - j) * kW;
        int16_t* out = packed + static_cast<ptrdiff_t>(j) * vecs * 8;
        for (int m = 0; m < vecs; ++m) {
            int16_t pair[2] = {0, 0};
            for (int h = 0; h < 2; ++h) {
                const int i = 2 * m + h;
                if (i >= kW)
                    break;
                const int32_t c = kr[kW - 1 - i];
                if (c < -32767 || c > 32766)
                    return false;
                pair[h] = static_cast<int16_t>(c);
            }
            for (int q = 0; q < 4; ++q) {
                out[8 * m + 2 * q] = pair[0];
                out[8 * m + 2 * q + 1] = pair[1];
            }
        }
    }
    return true;
}

// The packed taps of a small kernel as one list of pairs (tap i of packed
// row j weighs the sample j rows and i pixels from the window's top-left),
// in the byte form too when the taps are small enough.
void PairTaps(const int16_t* packed, int kW, int kH, int srcStep, int ch, ConvolveTapPairs* out)
{
    ConvolveTapPairs& pairs = *out;
    int t = 0;
    for (int j = 0; j < kH; ++j)
        for (int i = 0; i < kW; ++i, ++t) {
            const int q = t / 2;
            const int16_t c = packed[static_cast<ptrdiff_t>(j) * ((kW + 1) / 2) * 8 + 8 * (i / 2) + (i & 1)];
            (t & 1 ? pairs.offB : pairs.offA)[q] = static_cast<ptrdiff_t>(j) * srcStep + static_cast<ptrdiff_t>(ch) * i;
            for (int w = 0; w < 4; ++w)
                pairs.taps[q][2 * w + (t & 1)] = c;
        }
    pairs.count = (t + 1) / 2;
    if (t & 1) {
        pairs.offB[t / 2] = -1;
        for (int w = 0; w < 4; ++w)
            pairs.taps[t / 2][2 * w + 1] = 0;
    }
    int magnitude = 0;
    bool byteTaps = true;
    for (int q = 0; q < pairs.count; ++q)
        for (int h = 0; h < 2; ++h) {
            magnitude += std::abs(pairs.taps[q][h]);
            byteTaps = byteTaps && pairs.taps[q][h] <= 127;
        }
    pairs.bytes = byteTaps && magnitude <= 128;
    for (int q = 0; pairs.bytes && q < pairs.count; ++q)
        for (int w = 0; w < 16; ++w)
            pairs.taps8[q][w] = static_cast<int8_t>(pairs.taps[q][w & 1]);
}

// The row loop: -6 or -4 when it declines (before writing anything), else
// 0 with the image done.
template <int CH>
int RowLoop(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, const int32_t* K, int kW,
            int kH, int ax, int ay, int divisor, int32_t* buffer)
{
    if (kW < 3 || size.width < kMinWidth[CH])
        return PixStsBadSize;
    const DivisorForm f = FormOf(divisor);
    if (!buffer)
        return PixStsCoeffRange;
    int16_t* packed = reinterpret_cast<int16_t*>(buffer);
    if (!PackKernel(K, kW, kH, packed))
        return PixStsCoeffRange;
    const float scale = f.one ? 1.0f : f.scale;
    // A small kernel runs as one list of tap pairs, all in registers; a
    // larger one kernel row by kernel row through the row sums.
    if (static_cast<int64_t>(kW) * kH <= 2 * ConvolveTapPairs::kMax - 1) {
        ConvolveTapPairs pairs;
        PairTaps(packed, kW, kH, srcStep, CH, &pairs);
        for (int y = 0; y < size.height; ++y)
            ConvolveTapPairsRow(WindowTop(pSrc, srcStep, CH, y, kW, kH, ax, ay), pairs, CH * size.width,
                                RowOf(pDst, dstStep, y), scale, f.shift);
        return PixStsOk;
    }
    int32_t* sums = buffer + 4 * static_cast<ptrdiff_t>(kW) * kH;
    ConvolveRowSum8uC1Fn* const rowSum = CH == 1   ? PIX_VFN(ConvolveRowSum8uC1)
                                         : CH == 3 ? PIX_VFN(ConvolveRowSum8uC3)
                                                   : PIX_VFN(ConvolveRowSum8uC4);
    const int vecs = (kW + 1) / 2;
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* top = WindowTop(pSrc, srcStep, CH, y, kW, kH, ax, ay);
        for (int j = 0; j < kH; ++j)
            rowSum(RowOf(top, srcStep, j), sums, size.width, packed + static_cast<ptrdiff_t>(j) * vecs * 8, kW, j);
        PIX_VFN(ConvolveSumsTo8u)(sums, CH * size.width, RowOf(pDst, dstStep, y), scale, f.shift);
    }
    return PixStsOk;
}
#endif

template <int CH>
PixStatus Convolve(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, const int32_t* K, int kW,
                   int kH, int ax, int ay, int divisor)
{
    if (!pSrc || !pDst || !K)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0 || kW <= 0 || kH <= 0)
        return PixStsBadSize;
    if (divisor == 0)
        return PixStsZeroDivisor;
    if (srcStep < static_cast<int64_t>(CH) * (static_cast<int64_t>(size.width) + kW - 1) ||
        dstStep < static_cast<int64_t>(CH) * size.width)
        return PixStsBadStep;
#if PIX_LEVEL >= 1
    // A buffer too large for the allocator's count is not obtained either:
    // the scalar code needs none.
    const int64_t elements = WorkElements(CH, size.width, kW, kH);
    int32_t* buffer = elements <= INT_MAX ? PixMalloc32s(static_cast<int>(elements)) : nullptr;
    const int r = RowLoop<CH>(pSrc, srcStep, pDst, dstStep, size, K, kW, kH, ax, ay, divisor, buffer);
    if (r < 0)
        ScalarConvolve<CH>(pSrc, srcStep, pDst, dstStep, size, K, kW, kH, ax, ay, divisor);
    PixFree(buffer);
#else
    ScalarConvolve<CH>(pSrc, srcStep, pDst, dstStep, size, K, kW, kH, ax, ay, divisor);
#endif
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

PixStatus PIX_VFN(PixConvolve8uC1)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                   const int32_t* pKernel, int kW, int kH, int ax, int ay, int divisor)
{
    return PIX_KNS::Convolve<1>(pSrc, srcStep, pDst, dstStep, size, pKernel, kW, kH, ax, ay, divisor);
}
PixStatus PIX_VFN(PixConvolve8uC3)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                   const int32_t* pKernel, int kW, int kH, int ax, int ay, int divisor)
{
    return PIX_KNS::Convolve<3>(pSrc, srcStep, pDst, dstStep, size, pKernel, kW, kH, ax, ay, divisor);
}
PixStatus PIX_VFN(PixConvolve8uC4)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                   const int32_t* pKernel, int kW, int kH, int ax, int ay, int divisor)
{
    return PIX_KNS::Convolve<4>(pSrc, srcStep, pDst, dstStep, size, pKernel, kW, kH, ax, ay, divisor);
}
