// Row routines of the frame conversion: byte-order changes between the packed
// 4:2:2 layouts and the repacking of RGB24 / RGB32 into each other and into
// 16-bit RGB. Plain code for every processor; nothing is checked, nothing is
// returned. Steps are signed byte distances between rows.
#pragma once

#include <cstdint>

#include "pix/pix_types.h"

// Byte kernels over n bytes (a multiple of 4); source and target may be the
// same buffer. Groups [b0 b1 b2 b3] become:
void SwapLumaChromaBytes(const uint8_t* src, uint8_t* dst, int n);  // [b1 b0 b3 b2]
void SwapChromaBytes(const uint8_t* src, uint8_t* dst, int n);      // [b0 b3 b2 b1]
void RotateToUYVY(const uint8_t* src, uint8_t* dst, int n);         // [b3 b0 b1 b2]  YVYU -> UYVY
void RotateToYVYU(const uint8_t* src, uint8_t* dst, int n);         // [b1 b2 b3 b0]  UYVY -> YVYU

// size.width x bytesPerPixel bytes of each of size.height rows.
void SwapLumaChromaRows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                        int dstStep);
void SwapChromaRows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep, int dstStep);
void RotateToUYVYRows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                      int dstStep);
void RotateToYVYURows(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                      int dstStep);
void SwapLumaChromaRowsInPlace(uint8_t* buf, const PixSize* size, int bytesPerPixel, int step);
void SwapChromaRowsInPlace(uint8_t* buf, const PixSize* size, int bytesPerPixel, int step);

// RGB repackers; every pixel of every row is written, nothing outside a row
// (3, 4 or 2 bytes a pixel) is read or written. 16-bit results truncate.
void ConvertRGB24ToRGB32Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep);
void ConvertRGB32ToRGB24Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep);
void ConvertRGB24ToRGB565Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep);
void ConvertRGB32ToRGB565Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep);
void ConvertRGB24ToRGB555Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep);
void ConvertRGB32ToRGB555Rows(const uint8_t* src, uint8_t* dst, const PixSize* size, int srcStep, int dstStep);

template <class T>
inline void SwapPointers(T** a, T** b)
{
    T* t = *a;
    *a = *b;
    *b = t;
}
