// Guarded delivery and copy.
#include "framework/guards.h"

#include <cstring>

HRESULT DeliverSample(IMemInputPin* pin, IMediaSample* sample)
{
    if (!pin)
        return E_INVALIDARG;
    try {
        return pin->Receive(sample);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

bool GuardedCopy(void* dst, const void* src, size_t n)
{
    if (n == 0)
        return true;
    if (!dst || !src)
        return false;
    std::memcpy(dst, src, n);
    return true;
}
