// Row-memory kernels of one SIMD level (levels 1 to 5): every level's module
// has its own copies, all with the same results. Declarations only and no
// include guard: tests declare every level's copies through pix_each_level.h.

#include <cstddef>
#include <cstdint>

namespace PIX_KNS {

// The level's linear zero and copy kernels.
void ZeroRun(uint8_t* d, size_t n);
void CopyRun(const uint8_t* s, uint8_t* d, size_t n);

// One row, optionally with non-temporal stores (and a closing store fence).
void CopyRow(const uint8_t* s, uint8_t* d, size_t n, bool nonTemporal);

// Two-dimensional copy (levels 3 to 5).
void CopyBlock(const uint8_t* s, ptrdiff_t srcStep, uint8_t* d, ptrdiff_t dstStep, size_t rowLen, size_t rows);

// Fills n bytes from a 16-byte pattern of one repeated byte; the pattern
// buffer holds 31 bytes of the repetition.
void FillRow8uC1(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);

// Fills of 2-, 4-, 8- and 16-byte elements from a 16-byte pattern, and of 3-,
// 6- and 12-byte elements from a 48-byte pattern; the pattern buffer holds 15
// bytes more of the repetition. Byte i of the run is byte i of the repetition.
void FillRow16uC1(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void FillRow8uC4(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void FillRow16uC4(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void FillRow32sC4(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void FillRow8uC3(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void FillRow16uC3(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);
void FillRow32sC3(const uint8_t* pattern, uint8_t* d, size_t n, bool nonTemporal);

// Element i is written when mask[i] is not 0. The set kernels take the value
// as the first element of a pattern.
void CopyRowMasked8uC1(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void CopyRowMasked8uC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void SetRowMasked8uC1(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void SetRowMasked8uC3(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
#if PIX_LEVEL <= 2
void CopyRowMasked16uC1(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void CopyRowMasked16uC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void CopyRowMasked8uC4(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void CopyRowMasked32sC3(const uint8_t* s, uint8_t* d, int count, const uint8_t* mask);
void SetRowMasked16uC1(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void SetRowMasked16uC3(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void SetRowMasked8uC4(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
void SetRowMasked32sC3(const uint8_t* value, uint8_t* d, int count, const uint8_t* mask);
#endif

// The first three channels of every 4-channel pixel; the fourth channel of
// the destination is kept. Counts: 16-bit values, bytes, pixels.
void CopyRow16uAC4(const uint16_t* s, uint16_t* d, int count);
void CopyRow8uAC4(const uint8_t* s, uint8_t* d, int len);
void CopyPixels8uAC4(const uint8_t* s, uint8_t* d, int count);
void CopyPixels16uAC4(const uint16_t* s, uint16_t* d, int count);

// A plane into every fourth byte of the destination, and back.
void CopyPlaneToChannel8uC4(const uint8_t* s, uint8_t* d, int count);
void CopyChannelToPlane8uC4(const uint8_t* s, uint8_t* d, int count);

// Destination pixel count - 1 - j (counted back from dEnd) is source pixel j;
// and the in-place exchange of pixel j of a with pixel count - 1 - j counted
// back from bEnd. 8-byte and 16-byte pixels.
void ReverseRow16uC4(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal);
void SwapReverse16uC4(uint8_t* a, uint8_t* bEnd, int count);
void ReverseRow32sC4(const uint8_t* s, uint8_t* dEnd, int count, bool nonTemporal);
void SwapReverse32sC4(uint8_t* a, uint8_t* bEnd, int count);

// The kernels' cache estimate (PixLeaf2CacheSize).
int Leaf2CacheSize();

}  // namespace PIX_KNS
