// Guarded fill, zero and move.
#include "framework/packet_sample_guarded.h"

#include <cstring>

// A zero count returns true before the pointer check, so a null pointer with n of 0 still
// succeeds.
bool GuardedFill(void* p, int value, size_t n)
{
    if (n == 0)
        return true;
    if (!p)
        return false;
    // Any C++ exception thrown here becomes a false return.
    try {
        std::memset(p, value, n);
    } catch (...) {
        return false;
    }
    return true;
}

bool GuardedZero(void* p, size_t n)
{
    return GuardedFill(p, 0, n);
}

bool GuardedMove(void* dst, const void* src, size_t n)
{
    if (n == 0)
        return true;
    if (!dst || !src)
        return false;
    try {
        std::memmove(dst, src, n);
    } catch (...) {
        return false;
    }
    return true;
}
