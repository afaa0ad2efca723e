// The 256-bit linear resize of four-channel 8u pixels that variant 5 runs
// where PixWideKernels is set (resize_linear_c4_wide.cpp, compiled with
// -mavx2). It writes the bytes of variant 5's own linear kernel.
#pragma once

#include <cstdint>

namespace pixwide {

// The linear kernel of 8u pixels of four channels with a pixel step of four
// (the arguments of ResizeLinearKernelFn; the buffers hold 4 * dstWidth
// int16 values each). A destination row whose two source rows are not yet
// interpolated takes them in registers, blended at once; rows that a later
// destination row uses again are kept in the buffers. Needs a destination
// width of 8 or more.
void ResizeLinear8uC4(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                      const void* colWeights, void* buffer0, void* buffer1, int pixelStep, int channels);

}  // namespace pixwide
