// Image filtering: the integer-kernel convolution of 8-bit images and the 3x3
// and 5x5 box and Gaussian filters of one-channel 8-bit images.
//
// Every operation reads a border around the destination rectangle from the
// source (the caller provides it) and writes only the destination rectangle.
#pragma once

#include <cstdint>

#include "pix/pix_types.h"

// Mask codes of the box and Gaussian filters: the digits name the size.
enum : int {
    PixMask3x3 = 33,
    PixMask5x5 = 55,
};

// True convolution (the kernel applied flipped in both directions) of an
// 8-bit image with kernelHeight rows of kernelWidth int32 coefficients,
// divided by `divisor`, rounded to nearest (ties to even) and saturated to
// 0..255. dst(x, y) = sum over j, i of K[j * kernelWidth + i] *
// src(x + anchorX - i, y + anchorY - j); every channel alike (C4: all four).
// Sums wrap modulo 2^32. Checks: null pointer -8, a size <= 0 -6, divisor 0
// -51, srcStep < ch * (width + kernelWidth - 1) or dstStep < ch * width -14.
// Variants 1 to 5 divide by an odd divisor through its single-precision
// reciprocal, the generic variant through the double one: the two differ
// where the exact quotient is a half-integer (14 into 91: 7 and 6).
PixStatus PixConvolve8uC1(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                          const int32_t* pKernel, int kernelWidth, int kernelHeight, int anchorX, int anchorY,
                          int divisor);
PixStatus PixConvolve8uC3(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                          const int32_t* pKernel, int kernelWidth, int kernelHeight, int anchorX, int anchorY,
                          int divisor);
PixStatus PixConvolve8uC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                          const int32_t* pKernel, int kernelWidth, int kernelHeight, int anchorX, int anchorY,
                          int divisor);

// Mean of the 3x3 (mask 33) or 5x5 (mask 55) neighbourhood, rounded to
// nearest. Checks: null -8, size <= 0 -6, a step <= 0 -14, other mask -33;
// -9 when the work memory is not obtained.
PixStatus PixFilterBox8uC1(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, int mask);

// Gaussian 3x3 (1 2 1 / 2 4 2 / 1 2 1, / 16 with ties to even) or 5x5 (rows
// 2 7 12 7 2 / 7 31 52 31 7 / 12 52 127 52 12 / ..., / 571) smoothing.
// Checks as PixFilterBox8uC1; variants 3 to 0 give -9 when their work memory
// is not obtained.
PixStatus PixFilterGaussian8uC1(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size, int mask);
