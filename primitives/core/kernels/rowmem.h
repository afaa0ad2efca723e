// Row-memory kernels of one SIMD level (levels 1 to 5): every level's module
// has its own copies, all with the same results. Declarations only and no
// include guard: tests declare every level's copies through pix_each_level.h.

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

// Fills of 2-, 4-, 8- and 16-byte elements from a 16-byte pattern, and of 3-,
// 6- and 12-byte elements from a 48-byte pattern; the pattern buffer holds 15
// bytes more of the repetition. Byte i of the run is byte i of the repetition.
void PixFillRow16uC1(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void PixFillRow8uC4(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void PixFillRow16uC4(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void PixFillRow32sC4(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void PixFillRow8uC3(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void PixFillRow16uC3(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void PixFillRow32sC3(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);

// Element i is written when mask[i] is not 0. The set kernels take the value
// as the first element of a pattern.
void PixCopyRowMasked8uC1(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void PixCopyRowMasked8uC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void PixSetRowMasked8uC1(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void PixSetRowMasked8uC3(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
#if PIX_LEVEL <= 2
void PixCopyRowMasked16uC1(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void PixCopyRowMasked16uC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void PixCopyRowMasked8uC4(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void PixCopyRowMasked32sC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void PixSetRowMasked16uC1(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void PixSetRowMasked16uC3(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void PixSetRowMasked8uC4(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void PixSetRowMasked32sC3(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
#endif

// The first three channels of every 4-channel pixel; the fourth channel of
// the destination is kept. Counts: 16-bit values, bytes, pixels.
void PixCopyRow16uAC4(const uint16_t* s, uint16_t* d, int count);
void PixCopyRow8uAC4(const uint8_t* s, uint8_t* d, int len);
void PixCopyPixels8uAC4(const uint8_t* s, uint8_t* d, int count);
void PixCopyPixels16uAC4(const uint16_t* s, uint16_t* d, int count);

// A plane into every fourth byte of the destination, and back.
void PixCopyPlaneToChannel8uC4(const uint8_t* s, uint8_t* d, int count);
void PixCopyChannelToPlane8uC4(const uint8_t* s, uint8_t* d, int count);

// Destination pixel count - 1 - j (counted back from dEnd) is source pixel j;
// and the in-place exchange of pixel j of a with pixel count - 1 - j counted
// back from bEnd. 8-byte and 16-byte pixels.
void PixReverseRow16uC4(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal);
void PixSwapReverse16uC4(uint8_t* a, uint8_t* bEnd, int count);
void PixReverseRow32sC4(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal);
void PixSwapReverse32sC4(uint8_t* a, uint8_t* bEnd, int count);

// The kernels' cache estimate (PixLeaf2CacheSize).
int Leaf2CacheSize();

}  // namespace PIX_KNS
