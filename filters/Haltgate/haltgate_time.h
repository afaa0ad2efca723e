// Time arithmetic of the pause filter: times kept as doubles (100 ns units)
// turned back into REFERENCE_TIME.
#pragma once

#include <cmath>
#include <cstdint>
#include "framework/ref_time.h"
#include "platform/types.h"

namespace haltgate {

// Seconds as 100-ns units, rounded; false for NaN, infinities and values
// outside the 64-bit range.
inline bool SecondsToTime(double seconds, LONGLONG* out)
{
    const double t = seconds * 1e7;
    if (!std::isfinite(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return false;
    const double r = t >= 0 ? t + 0.5 : t - 0.5;
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return false;
    *out = static_cast<LONGLONG>(r);
    return true;
}

}  // namespace haltgate
