// Times kept as doubles (100 ns units) turned back into REFERENCE_TIME,
// as the filters that scale or shift stream times do.
#pragma once

#include <cstdint>
#include "platform/types.h"

// Truncation toward zero; NaN and values outside the 64-bit range give the
// processor's "integer indefinite" (INT64_MIN), as the conversion
// instruction does.
inline LONGLONG TruncTime(double x)
{
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<LONGLONG>(x);
}

// Half away from zero, then truncation.
inline LONGLONG RoundTime(double x)
{
    return TruncTime(x >= 0 ? x + 0.5 : x - 0.5);
}
