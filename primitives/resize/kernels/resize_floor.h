// Floor of a double as a 32-bit integer without a rounding instruction: add
// and take away 2^52 carrying the value's sign, then take one off where that
// rounded up. Gives what converting floor(v) gives for every double: NaN,
// infinities and floors beyond the 32-bit range come out as INT_MIN, like
// the processor's conversion. Header-only so the tests can check it.
#pragma once

#include <climits>
#include <cmath>

namespace resize_floor {

inline int FloorBySum(double v)
{
    const double big = 4503599627370496.0;  // 2^52
    const double z = std::fabs(v) < big ? std::copysign(big, v) : std::copysign(0.0, v);
    double r = (v + z) - z;
    if (!(r - v <= 0.0))  // above v, or unordered
        r = r - 1.0;
    return r > -2147483649.0 && r < 2147483648.0 ? static_cast<int>(r) : INT_MIN;
}

}  // namespace resize_floor
