// The one-block buffer strategy.
#include "framework/buffer_strategy_block.h"

#include "framework/buffer_strategy_geometry.h"
#include "platform/vmem.h"

// Each buffer starts a stride apart, and the stride is size plus prefix rounded up to the
// alignment; the total runs to the end of the last buffer. Worked example: count 3, size 100,
// prefix 8 and align 16 give a stride of (108 + 15) & ~15 = 112 and a total of 108 + 2 * 112 = 332
// bytes.
bool CBufferOnVirtualAlloc::Geometry(LONG count, LONG size, LONG align, LONG prefix, size_t* stride, size_t* total)
{
    if (count <= 0 || count > kMaxBufferCount || size <= 0 || prefix < 0)
        return false;
    if (align <= 0)
        align = 1;
    // A power of two has one bit set, so align & (align - 1) is zero only for those; 24 & 23 = 16
    // is rejected.
    if ((align & (align - 1)) != 0)
        return false;
    const uint64_t a = static_cast<uint64_t>(align);
    // All terms are below 2^32 and count below 2^31, so nothing here wraps.
    const uint64_t s = (static_cast<uint64_t>(size) + static_cast<uint64_t>(prefix) + a - 1) & ~(a - 1);
    uint64_t t = static_cast<uint64_t>(size) + static_cast<uint64_t>(prefix) + s * static_cast<uint64_t>(count - 1);
    const uint64_t gran = AllocationGranularity();
    // VirtualAlloc places blocks on allocation-granularity boundaries, so aligning the start up to
    // a larger alignment skips at most align - gran bytes, and this reserve covers them.
    if (a > gran)
        t += a - gran;
    if (t > kMaxBlockBytes)
        return false;
    *stride = static_cast<size_t>(s);
    *total = static_cast<size_t>(t);
    return true;
}

bool CBufferOnVirtualAlloc::Allocate(LONG count, LONG size, LONG align, LONG prefix, BYTE** addresses)
{
    if (align <= 0)
        align = 1;
    size_t stride = 0, total = 0;
    if (!addresses || !Geometry(count, size, align, prefix, &stride, &total))
        return false;
    // The old block goes before the new one is taken, so a failed VirtualAlloc leaves the strategy
    // holding no block.
    Free();
    void* block = VirtualAlloc(nullptr, total, MEM_COMMIT, PAGE_READWRITE);
    if (!block)
        return false;
    m_pBlock = static_cast<BYTE*>(block);
    // The stride is a multiple of the alignment, so each address minus the prefix stays aligned.
    BYTE* p = AlignUp(m_pBlock, static_cast<size_t>(align)) + prefix;
    for (LONG i = 0; i < count; ++i, p += stride)
        addresses[i] = p;
    return true;
}

void CBufferOnVirtualAlloc::Free()
{
    if (m_pBlock) {
        VirtualFree(m_pBlock, 0, MEM_RELEASE);
        m_pBlock = nullptr;
    }
}
