// The 256-bit linear resize kernels of 8u pixels that variant 5 runs where
// PixWideKernels is set (resize_linear_wide.cpp and
// resize_linear_c4_wide.cpp, compiled with -mavx2). Each takes the arguments
// of a ResizeLinearKernelFn and writes the bytes of variant 5's own linear
// kernel for the same request.
#pragma once

#include <cstdint>

namespace pixwide {

// One channel (pixelStep and channels unused): destination row i is the
// column blend of the row values of the source rows at rowOffsets[i] and
// rowOffsets[i] + srcStep with weight rowWeights[i]. Row offsets are
// multiples of srcStep and never go back in its direction; buffer0 and
// buffer1 hold dstWidth int16 values each.
void ResizeLinear8uC1(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                      const void* colWeights, void* buffer0, void* buffer1, int pixelStep, int channels);

// Four channels with a pixel step of four (the buffers hold 4 * dstWidth
// int16 values each). A destination row whose two source rows are not yet
// interpolated takes them in registers, blended at once; rows that a later
// destination row uses again are kept in the buffers. Needs a destination
// width of 8 or more.
void ResizeLinear8uC4(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                      const void* colWeights, void* buffer0, void* buffer1, int pixelStep, int channels);

}  // namespace pixwide
