// Resize of 8-bit images with one, three and four interleaved channels, and
// of packed 4:2:2 images.
//
// A source region of interest (ROI) is scaled by xFactor, yFactor
// (destination pixels per source pixel) into the destination, written from
// its top-left corner; dstSize only bounds what is written, the scale stays
// the one the factors give. Positions: a real source position p becomes the
// index trunc(p + 1e-7); linear weights are Q14 (16384 = 1.0),
// trunc(f * 16384 + 1e-7).
//
// The ROI is not a wall: linear interpolation blends the last ROI row and
// column with the row and column after it when those lie inside the image.
// Only the image's own edges are never crossed.
#pragma once

#include <cstdint>

#include "pix/pix_types.h"

// The interpolation of a resize request: exactly one of these values.
typedef int32_t ResizeKind;
enum : int32_t {
    ResizeKindNearest = 1,  // the source pixel under the destination pixel's centre
    ResizeKindLinear = 2,   // bilinear, Q14 weights, two-stage rounding for 8-bit
    ResizeKindCubic = 4,    // four-point cubic through taps -1 .. +2
    ResizeKindArea = 8,     // area averaging; only with both factors at most 1
    ResizeKindLanczos = 16  // Lanczos-3, six taps -2 .. +3
};

// Element type of a resize call (the drivers' kernel index within a family).
typedef int32_t ResizeElementType;
enum : int32_t {
    ResizeType8u = 0,
    ResizeType16u = 1,
    ResizeType32f = 2,
    ResizeType16s = 3,
};

// Status codes, first failing check first: -8 null pointer; -6 source or ROI
// size below 1 or negative ROI origin; +29 ROI origin at or past the right or
// bottom edge (a warning: nothing is written); -6 destination size below 1;
// -23 factor zero, negative or not finite; -22 kind not accepted; -201 the
// scaled ROI below half a pixel; -9 out of memory (nothing written).
PixStatus PixResize8uC1(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi, uint8_t* pDst, int dstStep,
                        PixSize dstSize, double xFactor, double yFactor, ResizeKind kind);
PixStatus PixResize8uC3(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi, uint8_t* pDst, int dstStep,
                        PixSize dstSize, double xFactor, double yFactor, ResizeKind kind);
PixStatus PixResize8uC4(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi, uint8_t* pDst, int dstStep,
                        PixSize dstSize, double xFactor, double yFactor, ResizeKind kind);

// Packed 4:2:2 resize (pairs of pixels as Y0 U Y1 V): luma per pixel, chroma
// per pair. The source width, ROI x and ROI width must be even and the
// destination at least 2 pixels wide; the destination is written in whole
// pairs (an odd last column is left as it was). Kinds 1, 2, 4 and 8 (area
// averaging, both factors at most 1, else -23). The statuses of the 8-bit
// operations, with -6 also for odd sizes and -201 for a scaled ROI below
// 1.5 pixels wide or half a row high.
PixStatus PixResizeYUV422(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi, uint8_t* pDst, int dstStep,
                          PixSize dstSize, double xFactor, double yFactor, ResizeKind kind);
