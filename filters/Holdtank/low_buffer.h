// A growable block of committed memory whose every byte lies below 2 GiB, so
// that its address can be handed out as a 32-bit `long` and read back as the
// address itself. On x86-64 Linux such blocks come from the low region that
// mmap's MAP_32BIT serves (about 1 GiB, shared by the whole process); where
// that region is full, or the system has no such placement, a block cannot
// be had and SetSize fails with E_OUTOFMEMORY. The owner serialises access.
#pragma once

#include <cstdint>
#include "framework/heap_buffer.h"

namespace holdtank {

// The lowest address that does not fit a positive 32-bit `long`.
inline constexpr uintptr_t kLongAddressLimit = 0x80000000u;

// The address of the `bytes` bytes at p as a 32-bit `long`: false when any
// of them lies at or beyond 2 GiB (or p is null), and *value is not written.
bool AddressAsLong(const void* p, uintptr_t bytes, LONG* value);

class CLowAddressBuffer : public CBufferBlock {
public:
    CLowAddressBuffer() = default;
    ~CLowAddressBuffer() { Free(); }

    // Keeps the block when its capacity suffices; else releases it and maps
    // a new one of n bytes rounded up to whole 4096-byte pages. A failure
    // leaves the buffer empty and returns E_OUTOFMEMORY.
    HRESULT SetSize(DWORD n);
    void Free();
};

}  // namespace holdtank
