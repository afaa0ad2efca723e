// What the per-level sources of the filtering family share inside one level:
// row addressing, saturation and the exact roundings. Included after
// pix/pix_kernel.h.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filter/filter_variants.h"
#include "pix/pix_core.h"

namespace PIX_KNS {

// Byte address p moved by `bytes` (signed, 64-bit), for row addressing
// with signed steps.
template <class T>
inline T* At(T* p, int64_t bytes)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

inline uint8_t Sat8(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Nearest integer to s / d for an odd d > 0 (never halfway), any sign of s.
inline int64_t DivRoundOdd(int64_t s, int64_t d)
{
    const int64_t t = 2 * s + d;
    const int64_t q = t / (2 * d);
    return (t % (2 * d) < 0) ? q - 1 : q;
}
// s / 2^k rounded to nearest, ties to even, any sign of s, without wrapping.
inline int32_t ShiftRoundEven(int32_t s, int k)
{
    const int32_t hi = s >> k;
    return hi + (((s & ((1 << k) - 1)) + (1 << (k - 1)) - 1 + (hi & 1)) >> k);
}

} // namespace PIX_KNS
