// The one-block buffer strategy: every buffer of an allocator lies in one
// committed virtual-memory block, carved at a fixed stride.
#pragma once

#include <cstddef>
#include <new>
#include "framework/buffer_strategy_geometry.h"
#include "platform/types.h"

// The block itself. Buffer addresses are (block rounded up to the alignment)
// + prefix, stride bytes apart, so every buffer start minus its prefix is
// aligned.
class CBufferOnVirtualAlloc {
public:
    CBufferOnVirtualAlloc() = default;
    ~CBufferOnVirtualAlloc() { Free(); }
    CBufferOnVirtualAlloc(const CBufferOnVirtualAlloc&) = delete;
    CBufferOnVirtualAlloc& operator=(const CBufferOnVirtualAlloc&) = delete;

    // Commits the block for `count` buffers and writes their addresses to
    // `addresses` in address order. False (nothing written) when the sizes
    // do not describe a block that can exist or the memory cannot be had.
    bool Allocate(LONG count, LONG size, LONG align, LONG prefix, BYTE** addresses);
    void Free();

    BYTE* Block() const { return m_pBlock; }

    // The geometry of a block for `count` buffers; false when it does not
    // fit the address space. Exposed for the allocator's own checks.
    static bool Geometry(LONG count, LONG size, LONG align, LONG prefix, size_t* stride, size_t* total);

private:
    BYTE* m_pBlock = nullptr;
};

// The buffer set of CMemoryAllocatorT: the block and a stack of free buffer
// addresses (the free ones occupy the first slots).
template <class Strategy>
class CAllocatorBuffers {
public:
    CAllocatorBuffers() = default;
    ~CAllocatorBuffers() { Free(); }
    CAllocatorBuffers(const CAllocatorBuffers&) = delete;
    CAllocatorBuffers& operator=(const CAllocatorBuffers&) = delete;

    bool Allocate(LONG count, LONG size, LONG align, LONG prefix)
    {
        Free();
        size_t stride = 0, total = 0;
        if (!Strategy::Geometry(count, size, align > 0 ? align : 1, prefix, &stride, &total))
            return false;
        m_pFree = new (std::nothrow) BYTE*[static_cast<size_t>(count)]();
        if (!m_pFree)
            return false;
        m_nCount = m_nFree = count;
        if (!m_block.Allocate(count, size, align > 0 ? align : 1, prefix, m_pFree)) {
            Free();
            return false;
        }
        return true;
    }

    void Free()
    {
        delete[] m_pFree;
        m_pFree = nullptr;
        m_block.Free();
        m_nCount = m_nFree = 0;
    }

    // Takes a free buffer: the top of the stack (the highest address first
    // after Allocate). S_OK, or S_FALSE when none is free.
    HRESULT Take(BYTE** address)
    {
        if (m_nFree <= 0)
            return S_FALSE;
        *address = m_pFree[--m_nFree];
        return S_OK;
    }

    // Gives a handed-out buffer back.
    void Give(BYTE* address)
    {
        if (m_nFree < m_nCount)
            m_pFree[m_nFree++] = address;
    }

    LONG Count() const { return m_nCount; }
    LONG FreeCount() const { return m_nFree; }
    const Strategy& Block() const { return m_block; }

private:
    Strategy m_block;
    LONG m_nCount = 0;
    BYTE** m_pFree = nullptr;
    LONG m_nFree = 0;
};
