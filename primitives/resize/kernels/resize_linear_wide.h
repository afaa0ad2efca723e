// The 256-bit linear resize kernel that variant 5 runs where PixWideKernels
// is set (resize_linear_wide.cpp, compiled with -mavx2). It writes the bytes
// of variant 5's own kernel for the same request.
#pragma once

#include <cstdint>

namespace pixwide {

// One-channel 8u linear resize with the arguments of a ResizeLinearKernelFn
// (pixelStep and channels unused): destination row i is the column blend of
// the row values of the source rows at rowOffsets[i] and rowOffsets[i] +
// srcStep with weight rowWeights[i]. Row offsets are multiples of srcStep
// and never go back in its direction; buffer0 and buffer1 hold dstWidth
// int16 values each.
void ResizeLinear8uC1(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                      const void* colWeights, void* buffer0, void* buffer1, int pixelStep, int channels);

}  // namespace pixwide
