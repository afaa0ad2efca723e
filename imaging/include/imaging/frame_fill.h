// Solid colour fills of frame rectangles, opaque or blended, whole frames or
// one field, and the colour packing and byte blending they use.
#pragma once

#include <cstdint>

#include "imaging/frame_format.h"

// Colours are 0xAABBGGRR: red in the low byte, alpha in the high byte.

// BT.601 studio-range YUV of the colour's R, G, B: Y in bits 0-7, Cb in
// 8-15, Cr in 16-23. floatingPoint rounds the float formulas half away from
// zero; otherwise 15-bit fixed-point coefficients with flooring shifts.
DWORD RgbToYuvBT601(DWORD colour, bool floatingPoint);

// The bytes of one pixel (or 4:2:2 macropixel, or Y Cb Cr for the planar
// formats) of the colour in the given format; count gets their number (2,
// 3 or 4) when non-null. False for a null out or a format without a packed
// form (RGB8 and every format outside the frame layer).
bool PackSolidColor(DWORD fourcc, DWORD colour, BYTE* out, int* count);

// dst[i] = min(255, (dst[i] x weightDst + pattern[i % 8] x weightPattern + 255) >> 8).
void BlendPatternRow(BYTE* dst, const BYTE pattern[8], uint32_t count, uint32_t weightDst, uint32_t weightPattern);
// dst[i] = min(255, (a[i] x wa + b[i] x wb + 255) >> 8), each weight first
// limited to 255; dst may be a.
void BlendBytesRow(BYTE* dst, const BYTE* a, const BYTE* b, uint32_t count, uint32_t weightA, uint32_t weightB);

// Fills a rectangle (null: the whole frame; displayed coordinates) with the
// colour at opacity alpha (limited to 0..255; 255 replaces, below that the
// frame byte gets weight 255 - alpha and the colour alpha). field < 0 fills
// every row, 0 only the first field (even rows in memory), 1 or more only
// the second. S_FALSE when nothing is inside the frame; E_INVALIDARG for
// null arguments or a format without plane layout; E_FAIL when a pixel
// offset is refused; E_UNEXPECTED for a format without a packed colour
// (RGB8); E_OUTOFMEMORY. Nothing is written on a failure.
HRESULT FillSolidColor(BYTE* frame, const tagPicProps* props, DWORD colour, const RECT* rect, int alpha, int field);
