// Reference models of the YUV re-layouts and the RGB to YUV conversions,
// written from the sample mappings and formulas, pixel by pixel. They write
// exactly the bytes the operations write and nothing else; argument checks
// are not modelled (the tests state the status codes directly).
#pragma once

#include <cstdint>

#include "pix/pix_types.h"

namespace vgref {

// Where a byte of a packed 4:2:2 group comes from or goes to, relative to a
// planar operand: the even or odd pixel's luma, or the chroma sample of the
// operand's second or third plane.
enum class Sample { Y0, Y1, P1, P2 };

// Packed to packed: target group byte i = source group byte perm[i]; h rows
// of the even part of the width.
void RefPackedToPacked(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, PixSize size, const int perm[4]);

// Planar to packed. With chroma420 the planes are 4:2:0 (even part of the
// width and height; each chroma row serves both rows of its pair), else
// planar 4:2:2 (every row; even part of the width).
void RefPlanarToPacked(const uint8_t* const planes[3], const int steps[3], uint8_t* dst, int dstStep, PixSize size,
                       const Sample layout[4], bool chroma420);

// Packed to planar. With chroma420 only the chroma of the upper row of each
// row pair is kept.
void RefPackedToPlanar(const uint8_t* src, int srcStep, uint8_t* const planes[3], const int steps[3], PixSize size,
                       const Sample layout[4], bool chroma420);

// RGB (bpp 3 or 4, bytes B, G, R[, A]) to YUY2 or UYVY. lane: the SIMD
// variants' choice of pixels for the lane arithmetic and its rounding.
void RefRgbToPacked(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, PixSize size, int bpp, bool uyvy,
                    bool lane);

// RGB to I420 (planes Y, U, V) over the even part of the size.
void RefRgbToI420(const uint8_t* src, int srcStep, uint8_t* const planes[3], const int steps[3], PixSize size, int bpp,
                  bool lane);

// The single-pixel and per-group formulas, for worked examples.
int RefScalarY(int b, int g, int r);
int RefLaneY(int b, int g, int r);

}  // namespace vgref
