// The storage of the preallocated mode: one committed region cut into blocks
// of one size, and the list of the blocks that hold no entry.
#pragma once

#include <deque>
#include "platform/types.h"

namespace timeshelf2 {

// The block store: one committed region that holds the preallocated blocks.
class CBlockStore {
public:
    CBlockStore() = default;
    ~CBlockStore() { Release(); }
    CBlockStore(const CBlockStore&) = delete;
    CBlockStore& operator=(const CBlockStore&) = delete;

    // A region of at least `bytes`: the current one when it is large
    // enough, else a new one. E_OUTOFMEMORY (and an empty store) when the
    // region cannot be had, or is larger than the machine's memory and swap
    // together could ever back: such a region is refused before it is mapped.
    HRESULT Request(ULONGLONG bytes);
    void Release();
    BYTE* Base() const { return m_base; }
    SIZE_T Capacity() const { return m_capacity; }

private:
    SIZE_T m_used = 0;
    BYTE* m_base = nullptr;
    SIZE_T m_capacity = 0;
};

// The free blocks, used as a stack: a block given back is the next one
// taken. Blocks never handed out since the reset are counted, not listed,
// and come from the top of the region down, so the list costs nothing per
// block of capacity until blocks have been used and given back.
class CFreeBlocks {
public:
    // Every one of `count` blocks of `blockSize` bytes from `base` is free.
    void Reset(BYTE* base, SIZE_T blockSize, LONG count);
    // No block is free, and the list lets go of its memory.
    void Clear();
    bool Empty() const { return m_fresh == 0 && m_given.empty(); }
    // The next free block, or null.
    BYTE* Take();
    void Give(BYTE* block) { m_given.push_back(block); }
    // Blocks held in the list (given back and not taken again).
    size_t Listed() const { return m_given.size(); }

private:
    BYTE* m_base = nullptr;
    SIZE_T m_blockSize = 0;
    LONG m_fresh = 0;  // blocks 0 .. m_fresh - 1 were never handed out
    std::deque<BYTE*> m_given;
};

}  // namespace timeshelf2
