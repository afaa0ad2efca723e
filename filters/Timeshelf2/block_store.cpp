// The preallocated mode's block region and free blocks.
#include "block_store.h"

#include <sys/sysinfo.h>
#include <climits>
#include "platform/vmem.h"

namespace timeshelf2 {

namespace {
// The memory and swap of the machine together: more than that can never be
// held, however lazily the region's pages are backed.
ULONGLONG BackableBytes()
{
    struct sysinfo info {};
    // When sysinfo fails there is no limit to check against.
    if (sysinfo(&info) != 0)
        return ULLONG_MAX;
    // RAM plus swap times mem_unit is computed in 128 bits so it cannot overflow; a mem_unit of 0
    // counts as 1.
    const unsigned __int128 bytes =
        (static_cast<unsigned __int128>(info.totalram) + info.totalswap) * (info.mem_unit ? info.mem_unit : 1);
    return bytes > ULLONG_MAX ? ULLONG_MAX : static_cast<ULONGLONG>(bytes);
}
}  // namespace

HRESULT CBlockStore::Request(ULONGLONG bytes)
{
    // A large enough region is reused as it stands: only the used size changes, and its contents
    // are not cleared.
    if (bytes <= m_capacity && m_base) {
        m_used = static_cast<SIZE_T>(bytes);
        return S_OK;
    }
    // The old region goes before the new one is mapped, so both are never mapped at once; every
    // failure below leaves the store empty.
    Release();
    // Rounds up to a multiple of 4096, so 5000 gives 8192; for a bytes value near ULLONG_MAX the
    // sum wraps, and the rounded < bytes test catches that.
    const ULONGLONG rounded = (bytes + 4095) & ~ULONGLONG{4095};
    if (bytes == 0 || rounded < bytes || rounded > BackableBytes())
        return E_OUTOFMEMORY;
    void* p = VirtualAlloc(nullptr, static_cast<SIZE_T>(rounded), MEM_COMMIT, PAGE_READWRITE);
    if (!p)
        return E_OUTOFMEMORY;
    m_base = static_cast<BYTE*>(p);
    m_capacity = static_cast<SIZE_T>(rounded);
    m_used = static_cast<SIZE_T>(bytes);
    return S_OK;
}

void CBlockStore::Release()
{
    if (m_base)
        VirtualFree(m_base, 0, MEM_RELEASE);
    m_base = nullptr;
    m_capacity = 0;
    m_used = 0;
}

void CFreeBlocks::Reset(BYTE* base, SIZE_T blockSize, LONG count)
{
    Clear();
    m_base = base;
    m_blockSize = blockSize;
    // A negative count leaves no block free.
    m_fresh = count > 0 ? count : 0;
}

void CFreeBlocks::Clear()
{
    // Swapping with an empty deque lets go of its memory, which clear() may keep.
    std::deque<BYTE*>().swap(m_given);
    m_base = nullptr;
    m_blockSize = 0;
    m_fresh = 0;
}

BYTE* CFreeBlocks::Take()
{
    // Blocks given back are reused last in, first out, before any fresh one.
    if (!m_given.empty()) {
        BYTE* block = m_given.back();
        m_given.pop_back();
        return block;
    }
    if (m_fresh == 0)
        return nullptr;
    --m_fresh;
    // Fresh blocks come from the top down: with count 3 and blockSize 100, the takes give
    // base+200, base+100, then base.
    return m_base + static_cast<SIZE_T>(m_fresh) * m_blockSize;
}

}  // namespace timeshelf2
