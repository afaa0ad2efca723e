// The 256-bit row kernels of the alpha family that variant 5 runs where
// PixWideKernels is set (alpha_wide.cpp, compiled with -mavx2). Each writes
// the bytes of variant 5's row kernel of the same name for the same row, with
// the same store policy (OVER prefetches its sources; neither streams).
#pragma once

#include <cstdint>

namespace pixwide {

// Colour bytes times the pixel's own alpha; alpha kept.
void PremultiplyRow8uAC4(const uint8_t* s, uint8_t* d, int width);
// Premultiplied A OVER B.
void OverPremulRow8uC4(const uint8_t* a, const uint8_t* b, uint8_t* d, int width);

}  // namespace pixwide
