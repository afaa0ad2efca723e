// The framework's two allocators and their creation functions.
#include "framework/allocator_memory.h"

#include <cstdint>

template class CMemoryAllocatorT<CBufferOnVirtualAlloc>;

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

namespace {

template <class C>
HRESULT CreateAs(IMemAllocator** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComObject<C>* p = nullptr;
    HRESULT hr = C::CreateInstance(&p);
    if (FAILED(hr))
        return hr;
    hr = p->QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(out));
    p->Release();
    return hr;
}

} // namespace

HRESULT CreateMemoryAllocatorT(IMemAllocator** out) { return CreateAs<CMemoryAllocatorT<CBufferOnVirtualAlloc>>(out); }

HRESULT CreateGreedAllocator(IMemAllocator** out) { return CreateAs<CGreedMemoryAllocator>(out); }
