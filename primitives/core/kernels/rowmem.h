// Row-memory kernels of one SIMD level (levels 1 to 5): every level's module
// has its own copies, all with the same results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PIX_KNS {

// The level's linear zero and copy kernels.
void PixZeroRun(uint8_t* d, size_t n);
void PixCopyRun(const uint8_t* s, uint8_t* d, size_t n);

// One row, optionally with non-temporal stores (and a closing store fence).
void PixCopyRow(const uint8_t* s, uint8_t* d, size_t n, bool nonTemporal);

// Two-dimensional copy (levels 3 to 5).
void PixCopyBlock(const uint8_t* s, ptrdiff_t srcStep, uint8_t* d, ptrdiff_t dstStep, size_t rowLen, size_t rows);

// Fills n bytes from a 16-byte pattern of one repeated byte; the pattern
// buffer holds 31 bytes of the repetition.
void PixFillRow8uC1(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);

// The kernels' cache estimate (PixLeaf2CacheSize).
int Leaf2CacheSize();

} // namespace PIX_KNS
