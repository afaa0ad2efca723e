// Alpha compositing and pixel arithmetic: the twelve compositing operators,
// constant-alpha scale, premultiply and add-constant with a scale factor.
//
// Division by 255 throughout: d(x) = (x + (x >> 8) + 1) >> 8, exact x / 255
// rounded down for 0 <= x <= 255 * 255; the product of two bytes is
// m(u, v) = d(u * v).
#pragma once

#include <cstdint>

#include "pix/pix_types.h"

// Compositing operator of PixAlphaComp8uC4. A is the image on top. 0 to 5
// take straight colour, 6 to 11 premultiplied colour; the result is
// premultiplied in both forms.
typedef uint32_t PixCompositeOp;
enum : uint32_t {
    PixCompOver = 0,
    PixCompIn = 1,
    PixCompOut = 2,
    PixCompAtop = 3,
    PixCompXor = 4,
    PixCompPlus = 5,
    PixCompOverPremul = 6,
    PixCompInPremul = 7,
    PixCompOutPremul = 8,
    PixCompAtopPremul = 9,
    PixCompXorPremul = 10,
    PixCompPlusPremul = 11,
};

// Composites A with B into dst, pixel by pixel (4 bytes, byte 3 alpha).
// dst may be the very same image as A or B. -8 null pointer, -6 bad size,
// -50 operator above 11; nothing is written on error.
PixStatus PixAlphaComp8uC4(const uint8_t* srcA, int stepA, const uint8_t* srcB, int stepB, uint8_t* dst, int dstStep,
                           PixSize size, PixCompositeOp op);

// Multiplies every byte (alpha included) by the low byte of alpha, in place.
PixStatus PixAlphaScale8uC4(uint8_t* pSrcDst, int step, PixSize size, uint32_t alpha);

// Multiplies the three colour bytes of every pixel by its own alpha byte, in
// place; the alpha byte is kept.
PixStatus PixAlphaPremul8uC4(uint8_t* pSrcDst, int step, PixSize size);

// x <- sat(rnd((x + v) * 2^-scaleFactor)) for every byte, in place; v is the
// low byte of value, rnd rounds to nearest with ties to even, sat clamps to
// 0..255.
PixStatus PixAddConst8uC1(uint8_t* pSrcDst, int step, PixSize size, uint32_t value, int scaleFactor);
