// Frame duration snapping and grouped number text for traces.
#pragma once

#include "platform/types.h"

// A duration (100 ns units) inside one of the windows of the standard rates
// 60, 60000/1001, 50, 30, 30000/1001, 25, 24 and 24000/1001 is replaced by
// that rate's duration rounded to an integer, and the exact duration is
// returned; any other value is left as it is and returned as a double.
// A null pointer gives 0.
double SnapFrameDuration(REFERENCE_TIME* duration);

// Decimal text with the digits in groups of three separated by one blank
// ("-1 234 567"); out must hold 27 characters. Returns out (null for null).
wchar_t* FormatInt64Grouped(LONGLONG value, wchar_t* out);
