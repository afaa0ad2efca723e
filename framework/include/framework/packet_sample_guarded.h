// Fill, zero and overlap-safe move of memory: an exception inside becomes
// `false`. Unlike GuardedCopy they do not catch a memory fault: callers
// check sizes and pointers first; the guard is not what keeps them in bounds.
#pragma once

#include <cstddef>

bool GuardedFill(void* p, int value, size_t n);
bool GuardedZero(void* p, size_t n);
bool GuardedMove(void* dst, const void* src, size_t n);
