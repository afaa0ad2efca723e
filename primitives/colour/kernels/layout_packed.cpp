// Packed 4:2:2 byte-order conversions: YUY2 to YVYU (chroma bytes exchanged)
// and YUY2 to UYVY / UYVY to YUY2 (the two bytes of every word exchanged).
// Compiled once per variant level; level 0 is the plain byte loop.
#include "pix/pix_kernel.h"

#include <cstddef>
#include <cstdint>

#include "colour/colour_variants.h"

namespace PIX_KNS {
namespace {

// Byte order of one four-byte group after the conversion: out[i] = in[map[i]].
inline void MoveGroup(const uint8_t* s, uint8_t* d, int b0, int b1, int b2, int b3)
{
    const uint8_t t0 = s[b0], t1 = s[b1], t2 = s[b2], t3 = s[b3];
    d[0] = t0;
    d[1] = t1;
    d[2] = t2;
    d[3] = t3;
}

#if PIX_LEVEL == 0

void GenericRows(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height, int b0, int b1,
                 int b2, int b3)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = RowOf(pSrc, srcStep, y);
        uint8_t* d = RowOf(pDst, dstStep, y);
        for (int k = 0; k < width / 2; ++k)
            MoveGroup(s + 4 * k, d + 4 * k, b0, b1, b2, b3);
    }
}

#else

// Frames that touch more than this many bytes are written with non-temporal
// stores when the target rows allow it.
constexpr int64_t kStreamBytes = 0x80000;

// [b0 b1 b2 b3] -> [b0 b3 b2 b1] in every group.
inline __m128i SwapChroma(__m128i x)
{
#if PIX_LEVEL >= 3
    return _mm_shuffle_epi8(x, _mm_setr_epi8(0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13));
#else
    const __m128i luma = _mm_and_si128(x, _mm_set1_epi16(0x00FF));
    const __m128i t = _mm_srli_epi16(x, 8);
    return _mm_or_si128(luma, _mm_or_si128(_mm_srli_epi32(t, 8), _mm_slli_epi32(t, 24)));
#endif
}

// [b0 b1 b2 b3] -> [b1 b0 b3 b2] in every group.
inline __m128i SwapWordBytes(__m128i x)
{
#if PIX_LEVEL >= 3
    return _mm_shuffle_epi8(x, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
#else
    return _mm_or_si128(_mm_srli_epi16(x, 8), _mm_slli_epi16(x, 8));
#endif
}

template <bool Stream>
inline void Put(uint8_t* d, __m128i v)
{
    if constexpr (Stream)
        Stream16(d, v);
    else
        Store16(d, v);
}

// YUY2 to YVYU: blocks of 32 pixels, then one of 16 and one of 8 as the
// width allows, then pair by pair.
template <bool Stream>
void YVYURows(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = RowOf(pSrc, srcStep, y);
        uint8_t* d = RowOf(pDst, dstStep, y);
        int x = 0;
        for (; x + 32 <= width; x += 32, s += 64, d += 64) {
            const __m128i a = Load16(s), b = Load16(s + 16), c = Load16(s + 32), e = Load16(s + 48);
            Put<Stream>(d, SwapChroma(a));
            Put<Stream>(d + 16, SwapChroma(b));
            Put<Stream>(d + 32, SwapChroma(c));
            Put<Stream>(d + 48, SwapChroma(e));
        }
        if (width - x >= 16) {
            const __m128i a = Load16(s), b = Load16(s + 16);
            Put<Stream>(d, SwapChroma(a));
            Put<Stream>(d + 16, SwapChroma(b));
            x += 16, s += 32, d += 32;
        }
        if (width - x >= 8) {
            Put<Stream>(d, SwapChroma(Load16(s)));
            x += 8, s += 16, d += 16;
        }
        for (; x < width; x += 2, s += 4, d += 4)
            MoveGroup(s, d, 0, 3, 2, 1);
    }
}

// Word byte swap: blocks of 32 pixels, then pair by pair.
template <bool Stream>
void SwapRows(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = RowOf(pSrc, srcStep, y);
        uint8_t* d = RowOf(pDst, dstStep, y);
        int x = 0;
        for (; x + 32 <= width; x += 32, s += 64, d += 64) {
            const __m128i a = Load16(s), b = Load16(s + 16), c = Load16(s + 32), e = Load16(s + 48);
            Put<Stream>(d, SwapWordBytes(a));
            Put<Stream>(d + 16, SwapWordBytes(b));
            Put<Stream>(d + 32, SwapWordBytes(c));
            Put<Stream>(d + 48, SwapWordBytes(e));
        }
        for (; x < width; x += 2, s += 4, d += 4)
            MoveGroup(s, d, 1, 0, 3, 2);
    }
}

// Streaming stores when the frame touches more than kStreamBytes and every
// target row starts on a 16-byte boundary.
inline bool UseStream(int srcStep, const uint8_t* pDst, int dstStep, int height)
{
    return (static_cast<int64_t>(srcStep) + dstStep) * height > kStreamBytes &&
           (reinterpret_cast<uintptr_t>(pDst) & 15) == 0 && (dstStep & 15) == 0;
}

void YUY2ToYVYUKernel(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    if (height <= 0)
        return;
    if (UseStream(srcStep, pDst, dstStep, height)) {
        YVYURows<true>(pSrc, srcStep, pDst, dstStep, width, height);
        _mm_sfence();
    } else {
        YVYURows<false>(pSrc, srcStep, pDst, dstStep, width, height);
    }
}

void YUY2ToUYVYKernel(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    if (height <= 0)
        return;
    if (UseStream(srcStep, pDst, dstStep, height)) {
        SwapRows<true>(pSrc, srcStep, pDst, dstStep, width, height);
        _mm_sfence();
    } else {
        SwapRows<false>(pSrc, srcStep, pDst, dstStep, width, height);
    }
}

// UYVY to YUY2 always stores through the cache.
void UYVYToYUY2Kernel(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height)
{
    SwapRows<false>(pSrc, srcStep, pDst, dstStep, width, height);
}

#endif

}  // namespace
}  // namespace PIX_KNS

using namespace PIX_KNS;

PixStatus PIX_VFN(PixConvertYUY2ToYVYU)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.width < 2)
        return PixStsBadSize;
    if (size.height <= 0)
        return PixStsOk;
    const int w2 = size.width & ~1;
#if PIX_LEVEL == 0
    GenericRows(pSrc, srcStep, pDst, dstStep, w2, size.height, 0, 3, 2, 1);
#else
    YUY2ToYVYUKernel(pSrc, srcStep, pDst, dstStep, w2, size.height);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertYUY2ToUYVY)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.height <= 0 || size.width < 2)
        return PixStsBadSize;
    const int w2 = size.width & ~1;
#if PIX_LEVEL == 0
    GenericRows(pSrc, srcStep, pDst, dstStep, w2, size.height, 1, 0, 3, 2);
#else
    YUY2ToUYVYKernel(pSrc, srcStep, pDst, dstStep, w2, size.height);
#endif
    return PixStsOk;
}

PixStatus PIX_VFN(PixConvertUYVYToYUY2)(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    if (!pSrc || !pDst)
        return PixStsNullPtr;
    if (size.height <= 0 || size.width < 2)
        return PixStsBadSize;
    const int w2 = size.width & ~1;
#if PIX_LEVEL == 0
    GenericRows(pSrc, srcStep, pDst, dstStep, w2, size.height, 1, 0, 3, 2);
#else
    UYVYToYUY2Kernel(pSrc, srcStep, pDst, dstStep, w2, size.height);
#endif
    return PixStsOk;
}
