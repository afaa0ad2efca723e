// Colour-space conversion operations.
#pragma once

#include "pix/pix_types.h"

// ---- YUV to RGB, and the four-channel HLS and analog YUV conversions ----
//
// BT.601 video range in fixed point. RGB24 bytes B, G, R; RGB32 B, G, R, A
// (A the low byte of `alpha`); RGB555 / RGB565 little-endian words with red
// in the high field. The processor variants differ by one unit in some
// pixels, each by its own documented arithmetic. Steps are not checked.

// Planar 4:2:0 (Y, U, V) to RGB. Checks in order: null plane array, step
// array or pDst -8; width or height 0 or less -6; a null plane -8.
// RGB555 / RGB565 convert every pixel, odd edges included: the chroma planes
// must then hold (width + 1) / 2 samples in each of (height + 1) / 2 rows; the
// destination step is used in whole words (dstStep >> 1).
// RGB24 / RGB32 convert row pairs and pixel pairs only; an odd last column or
// row is left untouched and the result is PixStsOddSize.
PixStatus PixConvertI420ToRGB555(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint16_t* pDst, int dstStep,
                                 PixSize size);
PixStatus PixConvertI420ToRGB565(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint16_t* pDst, int dstStep,
                                 PixSize size);
PixStatus PixConvertI420ToRGB24(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint8_t* pDst, int dstStep,
                                PixSize size);
PixStatus PixConvertI420ToRGB32(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint8_t* pDst, int dstStep,
                                PixSize size, int alpha);

// Packed 4:2:2 to RGB; an odd last pixel takes the previous pair's V (its own
// chroma byte when the width is 1). Null pointer -8, then width or height
// below the minimum -6 (minimum width 1 for UYVY to RGB32 and YUY2 to
// RGB555 / RGB565, 2 for YUY2 to RGB24 / RGB32).
PixStatus PixConvertUYVYToRGB32(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, int alpha);
PixStatus PixConvertYUY2ToRGB555(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertYUY2ToRGB565(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertYUY2ToRGB24(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertYUY2ToRGB32(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, int alpha);

// Four-channel pixels; channel 3 of the target is never written. RGB to HLS
// reads B, G, R from channels 0, 1, 2 and writes H, L, S; the three others
// hold R, G, B in channels 0, 1, 2 (so RGB -> HLS -> RGB exchanges channels
// 0 and 2). Null pointer -8, width or height 0 or less -6, and for RGB to HLS
// only a step of 0 or less -14.
PixStatus PixConvertRGBToHLS8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertHLSToRGB8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertRGBToYUV8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertYUVToRGB8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);

// ---- YUV re-layouts and RGB to YUV ----
//
// Planar operands: an array of three plane pointers and an array of three row
// steps in bytes, in the order Y, U, V (Y, V, U for the operations named
// YV12). Packed 4:2:2 groups: YUY2 Y0 U Y1 V, UYVY U Y0 V Y1, YVYU Y0 V Y1 U.
// Steps are byte distances between row starts and are not checked. Every
// operation tests null pointers (-8) before sizes (-6) and writes nothing
// when a test fails.

// Exchanges the two chroma bytes of every pixel pair; h rows of the even part
// of the width. Width below 2: -6; a height of 0 or less converts nothing.
PixStatus PixConvertYUY2ToYVYU(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
// Exchanges the two bytes of every 16-bit word. Width below 2 or height 0 or
// less: -6. An odd last pixel is left untouched.
PixStatus PixConvertYUY2ToUYVY(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertUYVYToYUY2(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);

// Packed 4:2:2 to planar 4:2:0 (upper-row chroma of every row pair). Width or
// height below 2: -6; an odd last column and row are left untouched.
PixStatus PixConvertYUY2ToI420(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                               PixSize size);
PixStatus PixConvertYUY2ToYV12(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                               PixSize size);
PixStatus PixConvertUYVYToI420(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                               PixSize size);

// Planar 4:2:0 (Y, V, U) to packed 4:2:2, each chroma row serving both rows
// of its pair. Width or height below 2: -6; an odd last column and row are
// left untouched.
PixStatus PixConvertYV12ToYUY2(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint8_t* pDst, int dstStep,
                               PixSize size);
PixStatus PixConvertYV12ToUYVY(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint8_t* pDst, int dstStep,
                               PixSize size);

// Planar 4:2:2 (chroma at half width, full height) to and from packed 4:2:2.
// Width below 2: -6; height 0 or less: -6, except for the UYVY split, which
// then converts nothing. An odd last column is left untouched.
PixStatus PixConvertPlanar422ToYUY2(PixPlanes<const uint8_t> pSrc, const int srcStep[3], uint8_t* pDst, int dstStep,
                                    PixSize size);
PixStatus PixConvertYUY2ToPlanar422(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                                    PixSize size);
PixStatus PixConvertUYVYToPlanar422(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                                    PixSize size);

// RGB24 (B, G, R) and RGB32 (B, G, R, A; A unused) to packed 4:2:2, BT.601
// video range, chroma from the sum of each pair; an odd last pixel gets its
// own Y and U. Width below 2 (below 1 for UYVY) or height 0 or less: -6.
PixStatus PixConvertRGB24ToYUY2(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertRGB32ToYUY2(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);
PixStatus PixConvertRGB32ToUYVY(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size);

// RGB24 and RGB32 to I420, chroma from the sum of each 2x2 block. Width or
// height below 2: -6; an odd width or height converts the even part and
// returns PixStsOddSize.
PixStatus PixConvertRGB24ToI420(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                                PixSize size);
PixStatus PixConvertRGB32ToI420(const uint8_t* pSrc, int srcStep, PixPlanes<uint8_t> pDst, const int dstStep[3],
                                PixSize size);
