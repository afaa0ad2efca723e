// Blocks below 2 GiB.
#include "low_buffer.h"

#include <sys/mman.h>

namespace holdtank {

namespace {

constexpr DWORD kPage = 4096;

#ifdef MAP_32BIT
// Without MAP_32BIT, mmap may place the block anywhere, and MapLow then rejects a block that lies
// high.
constexpr int kLowPlacement = MAP_32BIT;
#else
constexpr int kLowPlacement = 0;
#endif

// A read-write block of `size` bytes (whole pages) that ends at or below
// 2 GiB, or null.
BYTE* MapLow(DWORD size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | kLowPlacement, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    LONG unused = 0;
    // The whole block must end at or below 2 GiB, not just its start; otherwise it is unmapped.
    if (!AddressAsLong(p, size, &unused)) {
        munmap(p, size);
        return nullptr;
    }
    return static_cast<BYTE*>(p);
}

}  // namespace

bool AddressAsLong(const void* p, uintptr_t bytes, LONG* value)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // Comparing bytes against limit minus a avoids overflowing a + bytes. For example, a =
    // 0x7FFFF000 with 4096 bytes ends exactly at 2 GiB and passes.
    if (a == 0 || a >= kLongAddressLimit || bytes > kLongAddressLimit - a)
        return false;
    *value = static_cast<LONG>(a);
    return true;
}

HRESULT CLowAddressBuffer::SetSize(DWORD n)
{
    // A smaller request reuses the mapping, and its old bytes are kept.
    if (n <= m_capacity) {
        m_size = n;
        return S_OK;
    }
    Free();
    // This cap keeps the page round-up below the limit: 5000 bytes round up to 8192.
    if (n > kLongAddressLimit - kPage)
        return E_OUTOFMEMORY;
    m_capacity = (n + kPage - 1) & ~(kPage - 1);
    m_data = MapLow(m_capacity);
    if (!m_data) {
        Forget();
        return E_OUTOFMEMORY;
    }
    m_size = n;
    return S_OK;
}

void CLowAddressBuffer::Free()
{
    if (m_data)
        munmap(m_data, m_capacity);
    Forget();
}

}  // namespace holdtank
