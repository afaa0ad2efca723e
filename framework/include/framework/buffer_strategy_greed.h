// The greedy buffer strategy: every buffer has its own virtual-memory block,
// committed when the buffer is first handed out and released again when the
// buffer lies idle, so an idle allocator holds the memory of one buffer.
#pragma once

#include <cstddef>
#include <new>
#include "framework/buffer_strategy_geometry.h"
#include "platform/types.h"

// One buffer of the greedy set: its address (aligned block + prefix) and its
// block, both null while the entry has no memory.
struct SGreedEntry {
    BYTE* address;
    BYTE* block;
};

// The block geometry and the operations on the entry array.
class CGreedArrayOnVirtualAlloc {
public:
    CGreedArrayOnVirtualAlloc() = default;
    ~CGreedArrayOnVirtualAlloc() { m_cbBlock = 0; }

    // The block size of one buffer; false when the sizes describe no set of
    // blocks that can exist.
    static bool Geometry(LONG count, LONG size, LONG align, LONG prefix, size_t* block);
    // Stores the geometry and commits the entries that GetBuffer hands out
    // first (the last two; none with a single buffer). False when a block
    // cannot be committed or the sizes describe no block that can exist.
    bool Allocate(LONG count, LONG size, LONG align, LONG prefix, SGreedEntry* entries);
    // Commits the block of one entry.
    bool AllocateEntry(SGreedEntry* entry) const;
    // Takes the last free entry, committing its block when it has none.
    // S_OK with the address, S_FALSE when no entry is free, E_OUTOFMEMORY
    // when the block cannot be committed (the entry stays free).
    HRESULT Pop(SGreedEntry* entries, LONG* nFree, BYTE** address) const;
    // Gives a handed-out address back; the entry that was the last free one
    // before it then loses its memory. False when the address is not a
    // handed-out one.
    bool Push(SGreedEntry* entries, LONG count, LONG* nFree, BYTE* address) const;
    // Releases every entry's block and clears the geometry.
    void FreeEntries(SGreedEntry* entries, LONG count);

    size_t BlockSize() const { return m_cbBlock; }

private:
    size_t m_cbBlock = 0;
    LONG m_nEntries = 0;
    LONG m_cbBuffer = 0;
    LONG m_cbAlign = 0;
    LONG m_cbPrefix = 0;
};

// The buffer set of CGreedMemoryAllocator: the strategy and the entry array
// (free entries first, handed-out entries after them).
template <class Strategy>
class CGreedAllocatorBuffers {
public:
    CGreedAllocatorBuffers() = default;
    ~CGreedAllocatorBuffers() { Free(); }
    CGreedAllocatorBuffers(const CGreedAllocatorBuffers&) = delete;
    CGreedAllocatorBuffers& operator=(const CGreedAllocatorBuffers&) = delete;

    bool Allocate(LONG count, LONG size, LONG align, LONG prefix)
    {
        Free();
        size_t block = 0;
        if (!Strategy::Geometry(count, size, align > 0 ? align : 1, prefix, &block))
            return false;
        m_pEntries = new (std::nothrow) SGreedEntry[static_cast<size_t>(count)]();
        if (!m_pEntries)
            return false;
        m_nCount = m_nFree = count;
        if (!m_array.Allocate(count, size, align > 0 ? align : 1, prefix, m_pEntries)) {
            Free();
            return false;
        }
        return true;
    }

    void Free()
    {
        if (m_pEntries)
            m_array.FreeEntries(m_pEntries, m_nCount);
        delete[] m_pEntries;
        m_pEntries = nullptr;
        m_nCount = m_nFree = 0;
    }

    HRESULT Take(BYTE** address) { return m_array.Pop(m_pEntries, &m_nFree, address); }
    void Give(BYTE* address) { m_array.Push(m_pEntries, m_nCount, &m_nFree, address); }

    LONG Count() const { return m_nCount; }
    LONG FreeCount() const { return m_nFree; }
    const SGreedEntry* Entries() const { return m_pEntries; }
    const Strategy& Array() const { return m_array; }

private:
    Strategy m_array;
    SGreedEntry* m_pEntries = nullptr;
    LONG m_nCount = 0;
    LONG m_nFree = 0;
};
