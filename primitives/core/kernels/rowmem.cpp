// Row-memory kernels of one SIMD level.
#include "pix/pix_kernel.h"

#include <cstring>

#include "pix/pix_core.h"
#include "rowmem.h"

namespace PIX_KNS {

int Leaf2CacheSize()
{
    return PixLeaf2CacheSize();
}

void PixZeroRun(uint8_t* d, size_t n)
{
    std::memset(d, 0, n);
}

void PixCopyRun(const uint8_t* s, uint8_t* d, size_t n)
{
    std::memcpy(d, s, n);
}

void PixCopyRow(const uint8_t* s, uint8_t* d, size_t n, bool)
{
    std::memcpy(d, s, n);
}

void PixCopyBlock(const uint8_t* s, ptrdiff_t srcStep, uint8_t* d, ptrdiff_t dstStep, size_t rowLen, size_t rows)
{
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(d + static_cast<ptrdiff_t>(y) * dstStep, s + static_cast<ptrdiff_t>(y) * srcStep, rowLen);
}

void PixFillRow8uC1(const uint8_t* pattern, uint8_t* d, size_t n, bool)
{
    std::memset(d, pattern[0], n);
}

} // namespace PIX_KNS
