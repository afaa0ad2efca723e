// Arithmetic shared by the allocator buffer strategies.
#pragma once

#include <cstddef>
#include <cstdint>
#include "platform/types.h"

// The largest block either strategy asks for: far above any real request,
// far below where the 64-bit size arithmetic could wrap.
inline constexpr uint64_t kMaxBlockBytes = uint64_t(1) << 46;

// The most buffers either strategy keeps books for. Allocators hand out a
// handful; a count beyond this is refused before any bookkeeping memory is
// asked for, so an absurd request fails with a code instead of exhausting
// the process.
inline constexpr LONG kMaxBufferCount = LONG(1) << 20;

// The system's allocation granularity (64 KiB), read once.
size_t AllocationGranularity();

// p rounded up to a multiple of align (a power of two).
inline BYTE* AlignUp(BYTE* p, size_t align)
{
    const uintptr_t a = static_cast<uintptr_t>(align);
    return reinterpret_cast<BYTE*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}
