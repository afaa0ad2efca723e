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

} // namespace PIX_KNS
