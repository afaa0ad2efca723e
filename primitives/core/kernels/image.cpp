// Image copy, set and set-channel of one level.
#include "pix/pix_kernel.h"

#include <cstring>

#include "core/core_variants.h"
#include "rowmem.h"

namespace PIX_KNS {
namespace {

// Only the pointers and the size are checked; the steps are used as given.
inline PixStatus checkCopy(const void* src, const void* dst, PixSize size)
{
    if (!src || !dst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    return PixStsOk;
}

// The generic level: element by element, row after row; `Bpp` bytes per
// pixel.
template <int Bpp>
void copyGeneric(const uint8_t* s, int srcStep, uint8_t* d, int dstStep, PixSize size)
{
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* sr = RowOf(s, srcStep, y);
        uint8_t* dr = RowOf(d, dstStep, y);
        for (int x = 0; x < size.width; ++x) {
            // Each pixel passes through a Bpp-byte temporary, so no alignment of s or d is
            // assumed.
            uint8_t px[Bpp];
            std::memcpy(px, sr + x * Bpp, Bpp);
            std::memcpy(dr + x * Bpp, px, Bpp);
        }
    }
}

// The SIMD levels: the level's row or block copy.
template <int Bpp>
void copySimd(const uint8_t* s, int srcStep, uint8_t* d, int dstStep, PixSize size)
{
    const size_t rowLen = static_cast<size_t>(size.width) * Bpp;
    const size_t rows = static_cast<size_t>(size.height);
    // From level 3 on, the block copy handles both strides itself.
    if constexpr (kLevel >= 3) {
        PixCopyBlock(s, srcStep, d, dstStep, rowLen, rows);
    } else {
        // Below level 3, stores are streamed when the image exceeds 0x100000 bytes. For example,
        // 1024 x 300 four-byte pixels make 1,228,800 bytes, so that copy streams.
        const bool nonTemporal = rowLen * rows > 0x100000;
        // When both steps equal the row length, the rows are contiguous and the image is copied as
        // one run of rowLen * rows bytes. A padded or negative step takes the row loop instead.
        if (static_cast<ptrdiff_t>(rowLen) == srcStep && srcStep == dstStep) {
            PixCopyRow(s, d, rowLen * rows, nonTemporal);
            return;
        }
        for (size_t y = 0; y < rows; ++y)
            PixCopyRow(RowOf(s, srcStep, y), RowOf(d, dstStep, y), rowLen, nonTemporal);
    }
}

template <int Bpp>
PixStatus copyImage(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    const PixStatus st = checkCopy(src, dst, size);
    if (st != PixStsOk)
        return st;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    // The level is a compile-time constant, so each level's module holds only one of the two
    // paths.
    if constexpr (kLevel == 0)
        copyGeneric<Bpp>(s, srcStep, d, dstStep, size);
    else
        copySimd<Bpp>(s, srcStep, d, dstStep, size);
    return PixStsOk;
}

}  // namespace
}  // namespace PIX_KNS

// Bpp is the number of bytes per pixel: 4 here, 3 for C3, 2 for 16uC1 and 1 for 8uC1.
PixStatus PIX_VFN(PixCopy8uC4)(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PIX_KNS::copyImage<4>(src, srcStep, dst, dstStep, size);
}

PixStatus PIX_VFN(PixCopy8uC3)(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PIX_KNS::copyImage<3>(src, srcStep, dst, dstStep, size);
}

PixStatus PIX_VFN(PixCopy16uC1)(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PIX_KNS::copyImage<2>(src, srcStep, dst, dstStep, size);
}

PixStatus PIX_VFN(PixCopy8uC1)(const void* src, int srcStep, void* dst, int dstStep, PixSize size)
{
    return PIX_KNS::copyImage<1>(src, srcStep, dst, dstStep, size);
}

PixStatus PIX_VFN(PixSet8uC1)(uint8_t value, uint8_t* dst, int step, PixSize size)
{
    if (!dst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    if constexpr (PIX_KNS::kLevel == 0) {
        for (int y = 0; y < size.height; ++y) {
            uint8_t* row = PIX_KNS::RowOf(dst, step, y);
            for (int x = 0; x < size.width; ++x)
                row[x] = value;
        }
    } else {
        // These are 32 bytes of the value, 16-aligned, handed to the row fill as its source
        // pattern.
        alignas(16) uint8_t pattern[32];
        std::memset(pattern, value, sizeof pattern);
        const size_t width = static_cast<size_t>(size.width);
        const size_t rows = static_cast<size_t>(size.height);
        const size_t total = width * rows;
        bool nonTemporal = false;
        // Streaming needs more than 0x100000 bytes and at least the cache size from
        // PixGetCacheSize; if that query fails, ordinary stores are used.
        if (total > 0x100000) {
            int cache = 0;
            nonTemporal = PixGetCacheSize(&cache) == PixStsOk && total >= static_cast<size_t>(cache);
        }
        // A step equal to the width means there is no padding, so all total bytes are filled as
        // one run.
        if (step == size.width) {
            PIX_KNS::PixFillRow8uC1(pattern, dst, total, nonTemporal);
        } else {
            for (size_t y = 0; y < rows; ++y)
                PIX_KNS::PixFillRow8uC1(pattern, PIX_KNS::RowOf(dst, step, y), width, nonTemporal);
        }
    }
    return PixStsOk;
}

// One byte store every 4 bytes at every level.
#if PIX_LEVEL != 2 && PIX_LEVEL != 5
PixStatus PIX_VFN(PixSetChannel8uC4)(uint8_t value, uint8_t* dst, int step, PixSize size)
{
    if (!dst)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    // Only byte 0 of each 4-byte pixel changes; the other three bytes of every pixel keep their
    // values.
    for (int y = 0; y < size.height; ++y) {
        uint8_t* row = PIX_KNS::RowOf(dst, step, y);
        for (int x = 0; x < size.width; ++x)
            row[4 * static_cast<ptrdiff_t>(x)] = value;
    }
    return PixStsOk;
}
#endif
