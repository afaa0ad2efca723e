// Fill, zero and overlap-safe move of memory: an exception inside becomes
// `false` (a memory fault is not caught here, as GuardedCopy catches it).
// Callers check sizes first; the guard is not what keeps them in bounds.
#pragma once

#include <cstddef>

bool GuardedFill(void* p, int value, size_t n);
bool GuardedZero(void* p, size_t n);
bool GuardedMove(void* dst, const void* src, size_t n);
