// The framework's two allocators and their creation functions.
#include "framework/allocator_memory.h"

// The explicit instantiation emits the code of the allocator on CBufferOnVirtualAlloc buffers
// here, which CreateMemoryAllocatorT below needs.
template class CMemoryAllocatorT<CBufferOnVirtualAlloc>;

namespace {

template <class C>
HRESULT CreateAs(IMemAllocator** out)
{
    // *out is cleared first, so it stays null when creation fails, and otherwise holds whatever
    // the IMemAllocator query returns.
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

}  // namespace

HRESULT CreateMemoryAllocatorT(IMemAllocator** out)
{
    return CreateAs<CMemoryAllocatorT<CBufferOnVirtualAlloc>>(out);
}

HRESULT CreateGreedAllocator(IMemAllocator** out)
{
    return CreateAs<CGreedMemoryAllocator>(out);
}
