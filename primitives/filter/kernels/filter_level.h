// What the per-level sources of the filtering family share inside one level,
// beyond the kernel toolkit: the exact roundings of the masks and divisors.
// Included after pix/pix_kernel.h.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/filter_variants.h"
#include "pix/pix_core.h"

namespace PIX_KNS {

// Nearest integer to s / d for an odd d > 0 (never halfway), any sign of s.
inline int32_t DivRoundOdd(int32_t s, int32_t d)
{
    const int64_t t = 2 * static_cast<int64_t>(s) + d;
    const int64_t q = t / (2 * d);
    return static_cast<int32_t>((t % (2 * d) < 0) ? q - 1 : q);
}
// s / 2^k rounded to nearest, ties to even, any sign of s, without wrapping.
inline int32_t ShiftRoundEven(int32_t s, int k)
{
    const int32_t hi = s >> k;
    return hi + (((s & ((1 << k) - 1)) + (1 << (k - 1)) - 1 + (hi & 1)) >> k);
}

#if PIX_LEVEL >= 1
// The taps of a small convolution kernel as one list of pairs, whatever
// their row: the byte offsets of the two samples each pair weights from the
// window's top-left sample (an odd last tap pairs with offset -1 and tap 0),
// and the tap pair four times, as the multiply-add reads it.
struct ConvolveTapPairs {
    static constexpr int kMax = 64;
    int count = 0;
    ptrdiff_t offA[kMax], offB[kMax];
    alignas(16) int16_t taps[kMax][8];
    // Every tap within -128..127 and their magnitudes adding up to at most
    // 128: every sum fits 16 bits, and the pairs also stand as bytes, eight
    // times, for the byte multiply-add of the SSSE3 levels.
    bool bytes = false;
    alignas(16) int8_t taps8[kMax][16];
};

// One destination row of `count` values from the window whose top-left
// sample is `top`: every pair's products summed in registers, sixteen values
// at a time, then divided, rounded and saturated as ConvolveSumsTo8u does;
// the same bytes as the row sums and ConvolveSumsTo8u.
void ConvolveTapPairsRow(const uint8_t* top, const ConvolveTapPairs& pairs, int count, uint8_t* dst, float scale,
                         int shift);
#endif

}  // namespace PIX_KNS
