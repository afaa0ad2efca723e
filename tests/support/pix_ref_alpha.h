// Reference model of the alpha family, written straight from the formulas
// with plain integer division: m(u, v) = u * v / 255 rounded down.
#pragma once

#include <cstdint>

namespace vgtest {

// Operator index 0..5: OVER, IN, OUT, ATOP, XOR, PLUS.
enum RefAlphaOp { RefOver, RefIn, RefOut, RefAtop, RefXor, RefPlus };

unsigned RefMul255(unsigned u, unsigned v);

// One colour byte of A op B with alphas aA, aB (straight or premultiplied
// colour inputs).
uint8_t RefCompColour(int op, bool premultiplied, unsigned A, unsigned aA, unsigned B, unsigned aB);
// The alpha that op yields from alphas a (of A) and b (of B).
uint8_t RefResultAlpha(int op, unsigned a, unsigned b);
// One 4-byte pixel of the per-pixel-alpha compositing (operator 0..11).
void RefCompPixel(unsigned compositeOp, const uint8_t a[4], const uint8_t b[4], uint8_t out[4]);

// sat(rnd((x + v) * 2^-s)), rounding to nearest with ties to even.
uint8_t RefAddConst(unsigned x, unsigned v, int s);

}  // namespace vgtest
