// The 256-bit kernels of the colour conversions that variant 5 runs where
// PixWideKernels is set (torgb_wide.cpp and layout_wide.cpp, compiled with
// -mavx2). Each converts the whole blocks at the start of a run and returns
// the pixels it did; they compute exactly as variant 5's 128-bit blocks do,
// so the caller continues with those for the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixwide {

// YUY2 to BGRA in variant 5's 1/4096-scale truncating form.
ptrdiff_t Yuy2ToRgb32Blocks(const uint8_t* s, uint8_t* d, ptrdiff_t count, uint8_t alpha);
// UYVY to BGRA in variant 5's rounded form with signed green.
ptrdiff_t UyvyToRgb32Blocks(const uint8_t* s, uint8_t* d, ptrdiff_t count, uint8_t alpha);
// Two planar 4:2:0 luma rows sharing one chroma row to BGRA in variant 5's
// rounded form with subtracted green.
int I420ToRgb32Blocks(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* d0,
                      uint8_t* d1, int count, uint8_t alpha);

// RGB32 to YUY2 in variant 5's lane arithmetic: the whole 16-pixel blocks.
int Rgb32ToYuy2Blocks(const uint8_t* s, uint8_t* d, int count);

// RGB to HLS, four-channel: the bytes of the double-precision model of every
// variant, eight pixels at a time; byte 3 of each target pixel is kept.
int RgbToHlsBlocks(const uint8_t* s, uint8_t* d, int n);

}  // namespace pixwide
