// The 256-bit kernels of the filtering family that variant 5 runs where
// PixWideKernels is set (filter_wide.cpp, compiled with -mavx2). Each writes
// the bytes of variant 5's own code for the same pixels and returns what it
// did; the caller does the rest with variant 5's code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixwide {

// `count` (1 to 4) destination rows of the Gaussian of radius 1 (3x3) or
// 2 (5x5): d[m] from the 2 * radius + 1 source rows at rows[m ..]
// (2 * radius + count rows given). Pixel x reads columns x - radius ..
// x + radius of every row. Returns width, or 0 (nothing written) for a width
// below 32.
int GaussDirectRows8uC1(const uint8_t* const rows[8], uint8_t* const d[4], int count, int width, int radius);

// The same for the 5x5 Gaussian of four-byte pixels, every byte filtered
// from its own channel's neighbours: pixel x reads pixels x - 2 .. x + 2 of
// its five rows. Returns width, or 0 (nothing written) for a width below 8.
int Gauss5x5DirectRows8uC4(const uint8_t* const rows[8], uint8_t* const d[4], int count, int width);

// The byte-tap form of a convolution row divided by 2^shift (shift 1 to
// 14): value v of dst is the sum over the pairs q of taps8[q][0] *
// top[v + offA[q]] + taps8[q][1] * top[v + offB[q]] (offB[q] < 0: no second
// sample), shifted with ties to even and saturated. Does the whole blocks of
// 32 values of count and returns how many it did.
int ConvolveBytePairsRow(const uint8_t* top, const ptrdiff_t* offA, const ptrdiff_t* offB, const int8_t (*taps8)[16],
                         int pairs, int count, uint8_t* dst, int shift);

}  // namespace pixwide
