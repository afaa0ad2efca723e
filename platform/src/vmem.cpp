// Virtual memory regions on mmap: reserve = PROT_NONE mapping aligned to the
// 64 KiB allocation granularity, commit = mprotect, decommit = drop the pages.
#include "platform/vmem.h"

#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <map>
#include <mutex>

namespace {

// The mprotect, madvise and rounding unit.
constexpr uintptr_t kPage = 4096;
// Every reserved base is a multiple of this.
constexpr uintptr_t kGranularity = 65536;

// One entry per live reservation. Commit and decommit only check ranges against it and never
// change it.
struct Regions {
    std::mutex lock;
    std::map<uintptr_t, uintptr_t> sizes;  // base -> reserved bytes
};

Regions& TheRegions()
{
    static Regions* r = new Regions;  // lives until exit, also for late callers
    return *r;
}

// The region holding [a, a+n), or sizes.end().
std::map<uintptr_t, uintptr_t>::iterator FindRegion(Regions& r, uintptr_t a, uintptr_t n)
{
    // upper_bound then one step back finds the greatest base at or below a. For example, with base
    // 0x10000 and size 0x20000, a=0x18000 and n=0x8000 fit, since 0x8000 <= 0x20000 - 0x8000. With
    // n=0, a may equal the region's end.
    auto it = r.sizes.upper_bound(a);
    if (it == r.sizes.begin())
        return r.sizes.end();
    --it;
    if (a < it->first || a - it->first > it->second || n > it->second - (a - it->first))
        return r.sizes.end();
    return it;
}

// Any other protection value, including combined flags, is rejected as -1.
int Protection(DWORD protect)
{
    switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    default: return -1;
    }
}

LPVOID Reserve(SIZE_T size)
{
    // Rounds up to whole pages. n < size catches wrap-around near the top of the address range,
    // and requests above 2^46 bytes are refused.
    uintptr_t n = (size + kPage - 1) & ~(kPage - 1);
    if (n < size || n > (uintptr_t{1} << 46)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Over-map by the granularity, then trim both ends to an aligned block.
    size_t mapped = n + kGranularity;
    // MAP_NORESERVE with PROT_NONE claims address space without backing memory until pages are
    // committed.
    void* p = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto raw = reinterpret_cast<uintptr_t>(p);
    // Example: raw 0x7f0000003000 rounds up to base 0x7f0000010000. The 0xD000 bytes before it are
    // unmapped, and so is whatever lies past base + n.
    uintptr_t base = (raw + kGranularity - 1) & ~(kGranularity - 1);
    if (base > raw)
        munmap(p, base - raw);
    if (raw + mapped > base + n)
        munmap(reinterpret_cast<void*>(base + n), raw + mapped - (base + n));
    Regions& r = TheRegions();
    std::lock_guard<std::mutex> g(r.lock);
    r.sizes[base] = n;
    return reinterpret_cast<LPVOID>(base);
}

// Calls left before the test hook fails one (0: off).
std::atomic<int> failCountdown{0};

// A compare-exchange loop decrements the countdown; only the call that moves it from 1 to 0 fails.
// After VirtualAllocFailNth(3), the third call fails and later calls succeed.
bool HookFails()
{
    int n = failCountdown.load(std::memory_order_relaxed);
    while (n > 0) {
        if (failCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return n == 1;
    }
    return false;
}

}  // namespace

void VirtualAllocFailNth(int n)
{
    // Negative values switch the hook off, the same as zero.
    failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect)
{
    // Checked before argument validation, so every call counts toward the countdown, including
    // invalid ones.
    if (HookFails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    int prot = Protection(protect);
    // type must be nonzero and may hold only MEM_COMMIT and MEM_RESERVE.
    if (size == 0 || prot < 0 || type == 0 || (type & ~(MEM_COMMIT | MEM_RESERVE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With no address, a new region is reserved and, if MEM_COMMIT is also set, committed as a
    // whole below.
    if (!address) {
        LPVOID base = Reserve(size);
        if (!base || !(type & MEM_COMMIT))
            return base;
        address = base;
    } else if (type & MEM_RESERVE) {
        // Reserving at a chosen address is not needed by anyone here.
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    auto a = reinterpret_cast<uintptr_t>(address);
    uintptr_t first = a & ~(kPage - 1);
    // Rejects ranges that wrap past the top of the address space.
    if (a + size < a) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    // Example: a=0x10100 and size 0x100 give pages 0x10000 to 0x11000. The page-aligned start is
    // what gets returned.
    uintptr_t end = (a + size + kPage - 1) & ~(kPage - 1);
    Regions& r = TheRegions();
    std::lock_guard<std::mutex> g(r.lock);
    // The whole page range must lie inside a single reservation.
    if (FindRegion(r, first, end - first) == r.sizes.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    // Decommitted pages were dropped (MADV_DONTNEED), so they read zero again;
    // committed ones keep their content through mprotect.
    if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<LPVOID>(first);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    Regions& r = TheRegions();
    std::lock_guard<std::mutex> g(r.lock);
    // Release needs the exact base with size 0, and unmaps the full reserved length.
    if (type == MEM_RELEASE) {
        auto it = r.sizes.find(a);
        if (size != 0 || it == r.sizes.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        munmap(address, it->second);
        r.sizes.erase(it);
        return TRUE;
    }
    if (type != MEM_DECOMMIT || !address) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A zero length finds the region containing a, including a address equal to its end, which the
    // next check rejects.
    auto it = FindRegion(r, a, 0);
    if (it == r.sizes.end() || a + size < a) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    uintptr_t first = a & ~(kPage - 1);
    // A size of 0 decommits from a's page to the end of the region.
    uintptr_t end = size == 0 ? it->first + it->second : (a + size + kPage - 1) & ~(kPage - 1);
    if (end > it->first + it->second || first == it->first + it->second) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    void* p = reinterpret_cast<void*>(first);
    // Discarding the pages first means a later commit sees zeros. PROT_NONE then makes any access
    // fault.
    madvise(p, end - first, MADV_DONTNEED);
    mprotect(p, end - first, PROT_NONE);
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (!info)
        return;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // Falls back to one processor if sysconf fails or reports none.
    if (cpus < 1)
        cpus = 1;
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwPageSize = static_cast<DWORD>(kPage);
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kGranularity);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t{0x7FFFFFFEFFFF});
    // With 64 or more processors every bit is set instead of shifting by 64; for example, 4
    // processors give 0xF.
    info->dwActiveProcessorMask = cpus >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << cpus) - 1;
    info->dwNumberOfProcessors = static_cast<DWORD>(cpus);
    info->dwProcessorType = PROCESSOR_AMD_X8664;
    info->dwAllocationGranularity = static_cast<DWORD>(kGranularity);
    info->wProcessorLevel = 6;
}
