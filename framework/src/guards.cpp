// Guarded delivery and copy.
#include "framework/guards.h"

#include "platform/fault_guard.h"

// A null pin is rejected, and any C++ exception thrown out of Receive becomes E_UNEXPECTED rather
// than unwinding into the caller.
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
    return VgTryCopyMemory(dst, src, n);
}

int GuardedCopyRows(void* dst, ptrdiff_t dstStep, const void* src, ptrdiff_t srcStep, size_t rowBytes, int rows)
{
    return VgTryCopyRows(dst, dstStep, src, srcStep, rowBytes, rows);
}
