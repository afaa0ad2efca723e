// The greedy buffer strategy.
#include "framework/buffer_strategy_greed.h"

#include <utility>
#include "framework/buffer_strategy_geometry.h"
#include "platform/vmem.h"

namespace {

// Clearing both pointers makes Pop see a null block and commit fresh memory the next time this
// entry is handed out.
void ReleaseEntry(SGreedEntry* e)
{
    if (e->block)
        VirtualFree(e->block, 0, MEM_RELEASE);
    e->block = nullptr;
    e->address = nullptr;
}

}  // namespace

// Each buffer gets its own block of size plus prefix, grown by align - gran when the alignment
// exceeds the allocation granularity. The limit is checked against count blocks together. For
// example, size 1000, prefix 24 and align 16 give 1024-byte blocks.
bool CGreedArrayOnVirtualAlloc::Geometry(LONG count, LONG size, LONG align, LONG prefix, size_t* block)
{
    if (align <= 0)
        align = 1;
    if (count <= 0 || count > kMaxBufferCount || size <= 0 || prefix < 0 || (align & (align - 1)) != 0)
        return false;
    uint64_t b = static_cast<uint64_t>(size) + static_cast<uint64_t>(prefix);
    const uint64_t gran = AllocationGranularity();
    if (static_cast<uint64_t>(align) > gran)
        b += static_cast<uint64_t>(align) - gran;
    // Every buffer may be committed at once.
    if (b * static_cast<uint64_t>(count) > kMaxBlockBytes)
        return false;
    *block = static_cast<size_t>(b);
    return true;
}

bool CGreedArrayOnVirtualAlloc::Allocate(LONG count, LONG size, LONG align, LONG prefix, SGreedEntry* entries)
{
    if (align <= 0)
        align = 1;
    size_t block = 0;
    if (!entries || !Geometry(count, size, align, prefix, &block))
        return false;

    // These members are set first because AllocateEntry reads the block size, alignment and prefix
    // from them.
    m_cbBlock = block;
    m_cbAlign = align;
    m_cbPrefix = prefix;
    for (LONG i = 0; i < count; ++i)
        entries[i] = SGreedEntry{nullptr, nullptr};
    // The two entries GetBuffer hands out first get their memory now; with a
    // single buffer none does (count - 2 wraps, as unsigned).
    const uint32_t first = static_cast<uint32_t>(count) - 2u;
    // With count 5, first is 3, so entries 3 and 4 are committed; Pop takes from the top index
    // downward.
    for (LONG i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(i) >= first && !AllocateEntry(&entries[i])) {
            // Zeroing m_cbBlock makes AllocateEntry refuse until a later Allocate succeeds.
            m_cbBlock = 0;
            m_nEntries = m_cbBuffer = m_cbAlign = m_cbPrefix = 0;
            return false;
        }
    }
    // The entry count and buffer size are recorded only after every needed entry has its memory.
    m_nEntries = count;
    m_cbBuffer = size;
    return true;
}

// Commits one block and places the address after the prefix, measured from the block's start
// aligned up. It returns false when no geometry is set (m_cbBlock zero) or the commit fails.
bool CGreedArrayOnVirtualAlloc::AllocateEntry(SGreedEntry* e) const
{
    if (m_cbBlock == 0)
        return false;
    void* block = VirtualAlloc(nullptr, m_cbBlock, MEM_COMMIT, PAGE_READWRITE);
    if (!block)
        return false;
    e->block = static_cast<BYTE*>(block);
    e->address = AlignUp(e->block, static_cast<size_t>(m_cbAlign > 0 ? m_cbAlign : 1)) + m_cbPrefix;
    return true;
}

// Entries [0, *nFree) are free and the top one is handed out. Its memory is committed here if Push
// had released it. S_FALSE means none is free; on E_OUTOFMEMORY *nFree is unchanged.
HRESULT CGreedArrayOnVirtualAlloc::Pop(SGreedEntry* entries, LONG* nFree, BYTE** address) const
{
    if (!entries || *nFree <= 0)
        return S_FALSE;
    SGreedEntry* e = &entries[*nFree - 1];
    if (!e->block && !AllocateEntry(e))
        return E_OUTOFMEMORY;
    --*nFree;
    *address = e->address;
    return S_OK;
}

// Searches only the in-use range [*nFree, count), swaps the match to index *nFree and widens the
// free range over it. For example, *nFree 2 with the address at entry 3 swaps entries 3 and 2,
// sets *nFree to 3 and releases entry 1. An address not in use returns false.
bool CGreedArrayOnVirtualAlloc::Push(SGreedEntry* entries, LONG count, LONG* nFree, BYTE* address) const
{
    if (!entries || !address)
        return false;
    const LONG slot = *nFree;
    for (LONG i = slot; i < count; ++i) {
        if (entries[i].address != address)
            continue;
        std::swap(entries[i], entries[slot]);
        ++*nFree;
        // Among the free entries only the most recently returned keeps its
        // memory.
        if (slot > 0)
            ReleaseEntry(&entries[slot - 1]);
        return true;
    }
    return false;
}

// Every block is released and the geometry cleared, so entries cannot get memory again before
// another Allocate.
void CGreedArrayOnVirtualAlloc::FreeEntries(SGreedEntry* entries, LONG count)
{
    if (entries)
        for (LONG i = 0; i < count; ++i)
            ReleaseEntry(&entries[i]);
    m_cbBlock = 0;
    m_nEntries = m_cbBuffer = m_cbAlign = m_cbPrefix = 0;
}
