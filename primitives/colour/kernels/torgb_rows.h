// Row kernels of the four-channel conversions that tests reach directly.
// Declarations only and no include guard (see pix_each_level.h).
#include <cstdint>

namespace PIX_KNS {

// HLS to RGB: `step` 4 converts four-byte pixels and keeps byte 3 of every
// target pixel, any other step (3) packed three-byte pixels written whole. A
// width of 0 or less touches nothing.
void ConvertHLSToRGBRow8uC3(const uint8_t* s, uint8_t* d, int n, int step);

}  // namespace PIX_KNS
