// 32-byte aligned blocks on the heap.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/core_variants.h"

namespace {
// Test hooks: every allocation fails while set; allocations left before one
// fails (0: off).
std::atomic<bool> gAllocFailure{false};
std::atomic<int> failCountdown{0};

// True when the test hook says this allocation fails.
bool hookFails()
{
    int n = failCountdown.load(std::memory_order_relaxed);
    while (n > 0) {
        if (failCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return n == 1;
    }
    return false;
}
}  // namespace

void FailNthAllocation(int n)
{
    failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void SetAllocFailure(bool fail)
{
    gAllocFailure.store(fail, std::memory_order_relaxed);
}

// The block's heap address is kept in the pointer-sized slot just before the
// aligned address, so 32 + sizeof(void*) - 1 bytes are added to the request.
void* PixAlignedMalloc(int bytes)
{
    if (bytes <= 0 || gAllocFailure.load(std::memory_order_relaxed) || hookFails())
        return nullptr;
    constexpr size_t kExtra = 31 + sizeof(void*);
    void* raw = std::malloc(static_cast<size_t>(bytes) + kExtra);
    if (!raw)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (base + kExtra) & ~static_cast<uintptr_t>(31);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    return reinterpret_cast<void*>(aligned);
}

void PixAlignedFree(void* block)
{
    if (!block)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

namespace {
// A count of `elem`-byte elements whose byte count does not fit in an int
// gets no block.
void* mallocElements(int count, int elem)
{
    if (count <= 0 || count > INT_MAX / elem)
        return nullptr;
    return PixAlignedMalloc(count * elem);
}
}  // namespace

uint8_t* PixMalloc8u(int count)
{
    return static_cast<uint8_t*>(mallocElements(count, 1));
}

uint16_t* PixMalloc16u(int count)
{
    return static_cast<uint16_t*>(mallocElements(count, 2));
}

int32_t* PixMalloc32s(int count)
{
    return static_cast<int32_t*>(mallocElements(count, 4));
}

void PixFree(void* block)
{
    PixAlignedFree(block);
}
