// The framework's two allocators and the functions that create them:
// CMemoryAllocatorT<CBufferOnVirtualAlloc>, whose buffers share one block
// committed at Commit, and CGreedMemoryAllocator, whose buffers each have
// their own block, committed when first handed out.
#pragma once

#include "framework/allocator_core.h"
#include "framework/buffer_strategy_block.h"
#include "framework/buffer_strategy_greed.h"

template <class Strategy>
class CMemoryAllocatorT : public CMemAllocBase<CMemoryAllocatorT<Strategy>, CAllocatorBuffers<Strategy>, CMediaSample> {
public:
    const char* GetObjectName() const override { return "CMemoryAllocatorT"; }

    // A new allocator (state ALLOC_NO_PROPERTIES) with one reference held by
    // *out; null on failure.
    static HRESULT CreateInstance(CComObject<CMemoryAllocatorT>** out)
    {
        return CComObject<CMemoryAllocatorT>::CreateInstance(nullptr, out);
    }

private:
    CModuleLockHolder m_moduleLock;
};

class CGreedMemoryAllocator
    : public CMemAllocBase<CGreedMemoryAllocator, CGreedAllocatorBuffers<CGreedArrayOnVirtualAlloc>, CMediaSample> {
public:
    const char* GetObjectName() const override { return "CGreedMemoryAllocator"; }

    static HRESULT CreateInstance(CComObject<CGreedMemoryAllocator>** out)
    {
        return CComObject<CGreedMemoryAllocator>::CreateInstance(nullptr, out);
    }

private:
    CModuleLockHolder m_moduleLock;
};

extern template class CMemoryAllocatorT<CBufferOnVirtualAlloc>;

// A new CMemoryAllocatorT<CBufferOnVirtualAlloc> as IMemAllocator with one
// reference. E_POINTER, E_OUTOFMEMORY.
HRESULT CreateMemoryAllocatorT(IMemAllocator** out);
// The same for CGreedMemoryAllocator.
HRESULT CreateGreedAllocator(IMemAllocator** out);
