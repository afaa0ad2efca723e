// Nearest-neighbour resize kernels: destination pixel (j, i) is a copy of the
// source pixel at row offset i plus column offset j. Elements move as bit
// patterns of their width (E = uint8_t, uint16_t for 16u and 16s, uint32_t
// for 32f), so one kernel serves 16u and 16s and float NaNs pass unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace PIX_KNS {

template <class E>
inline const E* NearestRow(const void* pSrc, const int32_t* rowOffsets, int i)
{
    return static_cast<const E*>(pSrc) + rowOffsets[i];
}

template <class E>
inline E* NearestDst(void* pDst, int dstStep, int i)
{
    return static_cast<E*>(pDst) + static_cast<ptrdiff_t>(i) * dstStep;
}

// A destination row whose source row is the one of the row before it equals
// that row: kernels that write whole rows copy it instead of gathering again
// (when the rows do not overlap).
template <class E>
inline bool RepeatRow(void* pDst, int dstStep, const int32_t* rowOffsets, int i, int rowElems)
{
    if (i == 0 || rowElems < 1 || rowOffsets[i] != rowOffsets[i - 1] || (dstStep < 0 ? -dstStep : dstStep) < rowElems)
        return false;
    std::memcpy(NearestDst<E>(pDst, dstStep, i), NearestDst<E>(pDst, dstStep, i - 1), rowElems * sizeof(E));
    return true;
}

template <class E>
void ResizeKernelNearestC1(const void* pSrc, void* pDst, int dstStep, int dstWidth, int dstHeight,
                           const int32_t* rowOffsets, const int32_t* colOffsets, int)
{
    for (int i = 0; i < dstHeight; ++i) {
        if (RepeatRow<E>(pDst, dstStep, rowOffsets, i, dstWidth))
            continue;
        const E* s = NearestRow<E>(pSrc, rowOffsets, i);
        E* d = NearestDst<E>(pDst, dstStep, i);
        int j = 0;
        for (; j + 4 <= dstWidth; j += 4) {
            const E a = s[colOffsets[j]], b = s[colOffsets[j + 1]], c = s[colOffsets[j + 2]], e = s[colOffsets[j + 3]];
            d[j] = a;
            d[j + 1] = b;
            d[j + 2] = c;
            d[j + 3] = e;
        }
        for (; j < dstWidth; ++j)
            d[j] = s[colOffsets[j]];
    }
}

// Three channels of pixels pixelStep elements apart (3, or 4 for AC4, whose
// fourth element is left as it was).
template <class E>
void ResizeKernelNearestC3(const void* pSrc, void* pDst, int dstStep, int dstWidth, int dstHeight,
                           const int32_t* rowOffsets, const int32_t* colOffsets, int pixelStep)
{
    for (int i = 0; i < dstHeight; ++i) {
        // Only whole three-element pixels may be copied: an AC4 row keeps its
        // fourth elements.
        if (pixelStep == 3 && RepeatRow<E>(pDst, dstStep, rowOffsets, i, 3 * dstWidth))
            continue;
        const E* s = NearestRow<E>(pSrc, rowOffsets, i);
        E* d = NearestDst<E>(pDst, dstStep, i);
        for (int j = 0; j < dstWidth; ++j, d += pixelStep) {
            const E* p = s + colOffsets[j];
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

template <class E>
void ResizeKernelNearestC4(const void* pSrc, void* pDst, int dstStep, int dstWidth, int dstHeight,
                           const int32_t* rowOffsets, const int32_t* colOffsets, int)
{
    for (int i = 0; i < dstHeight; ++i) {
        if (RepeatRow<E>(pDst, dstStep, rowOffsets, i, 4 * dstWidth))
            continue;
        const E* s = NearestRow<E>(pSrc, rowOffsets, i);
        E* d = NearestDst<E>(pDst, dstStep, i);
        constexpr size_t kPixel = 4 * sizeof(E);
        int j = 0;
#if PIX_LEVEL >= 1
        if constexpr (sizeof(E) == 1) {
            // Four 4-byte pixels, one 16-byte store.
            auto at = [s](int32_t o) {
                int v;
                std::memcpy(&v, s + o, 4);
                return v;
            };
            for (; j + 4 <= dstWidth; j += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * static_cast<ptrdiff_t>(j)),
                                 _mm_setr_epi32(at(colOffsets[j]), at(colOffsets[j + 1]), at(colOffsets[j + 2]),
                                                at(colOffsets[j + 3])));
        }
#endif
        for (; j < dstWidth; ++j)
            std::memcpy(d + 4 * static_cast<ptrdiff_t>(j), s + colOffsets[j], kPixel);
    }
}

}  // namespace PIX_KNS
