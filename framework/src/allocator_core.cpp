// The allocator core's request check.
#include "framework/allocator_core.h"

#include <cstdint>

HRESULT CheckAllocatorRequest(const ALLOCATOR_PROPERTIES& r)
{
    // Counts, sizes and alignments that AdjustAllocatorProperties refuses are
    // left to it, so its codes stay the answer for them.
    if (r.cBuffers <= 0 || r.cbBuffer <= 0 || r.cbAlign < 0 || r.cbAlign > (1 << 30))
        return S_OK;
    if (r.cbPrefix < 0)
        return E_INVALIDARG;
    int64_t align = 1;
    while (align < r.cbAlign)
        align <<= 1;
    // The buffer is raised to make prefix + buffer a multiple of the
    // alignment; that must stay a LONG.
    if (int64_t(r.cbPrefix) + int64_t(r.cbBuffer) + align - 1 > INT32_MAX)
        return E_INVALIDARG;
    return S_OK;
}
