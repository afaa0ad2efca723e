// Virtual memory, system information, modules and clocks.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>
#include "platform/module.h"
#include "platform/strings.h"
#include "platform/time.h"
#include "platform/vmem.h"

namespace {

// Tests the platform's virtual memory, system information, module lookup and clock calls against
// concrete numbers: 4096-byte pages, 65536-byte allocation granularity and a 10 MHz performance
// counter. The VirtualMemory tests trace one region through reserve, commit, decommit and release,
// checking rounding to page boundaries and that fresh or recommitted pages read as zero through
// AllZero. Module names are checked against the kernel's /proc/self/exe.
bool AllZero(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

TEST(VirtualMemory, ReserveCommitDecommitRelease)
{
    constexpr SIZE_T kSize = 1 << 20;
    auto* base = static_cast<BYTE*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    // Reservations start on the 65536-byte allocation granularity.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);

    // Commit two pages from an unaligned address inside the third page.
    auto* page = static_cast<BYTE*>(VirtualAlloc(base + 2 * 4096 + 10, 4096, MEM_COMMIT, PAGE_READWRITE));
    // The range runs from offset 8202 to 8202 + 4096 = 12298. It is widened to whole pages
    // 8192..16384, two pages, and the address returned is rounded down to base + 8192.
    ASSERT_EQ(page, base + 2 * 4096);
    EXPECT_TRUE(AllZero(page, 2 * 4096));
    std::memset(page, 0x5A, 2 * 4096);
    // Committing again keeps the content.
    ASSERT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
    EXPECT_EQ(page[4095], 0x5A);
    EXPECT_EQ(page[4096], 0x5A);
    // Decommitted pages come back zeroed.
    ASSERT_TRUE(VirtualFree(page + 4096, 4096, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(page + 4096, 4096, MEM_COMMIT, PAGE_READWRITE), page + 4096);
    EXPECT_EQ(page[0], 0x5A);
    EXPECT_TRUE(AllZero(page + 4096, 4096));
    // Decommit with size 0 takes the rest of the region.
    ASSERT_TRUE(VirtualFree(page, 0, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(base, kSize, MEM_COMMIT, PAGE_READWRITE), base);
    // All 1 MiB reads as zero, both pages never touched and pages decommitted earlier.
    EXPECT_TRUE(AllZero(base, kSize));

    // Release needs the base and size 0.
    SetLastError(0);
    // Release fails with a non-zero size or with an address other than the base, and a second
    // release of the same base fails as well.
    EXPECT_FALSE(VirtualFree(base, kSize, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
    // Nothing is reserved there any more.
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(base, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // After release the range is no longer reserved, so a commit there fails with
    // ERROR_INVALID_ADDRESS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(VirtualMemory, CommitWithoutReserveAndBadRequests)
{
    auto* p = static_cast<BYTE*>(VirtualAlloc(nullptr, 5000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 65536, 0u);
    // A request for 5000 bytes gets two whole pages, 8192 bytes, so p[8191] is writable.
    EXPECT_TRUE(AllZero(p, 8192));  // rounded up to whole pages
    p[8191] = 1;
    // Beyond the region's end.
    EXPECT_EQ(VirtualAlloc(p + 8192, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // p + 4096 + 8192 ends at offset 12288, past the 8192-byte region, so the decommit is refused.
    EXPECT_FALSE(VirtualFree(p + 4096, 8192, MEM_DECOMMIT));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));

    struct {
        SIZE_T size;
        DWORD type;
        DWORD protect;
    } bad[] = {
        {0, MEM_COMMIT, PAGE_READWRITE},
        {4096, 0, PAGE_READWRITE},
        {4096, MEM_COMMIT, 0x40},
        {4096, MEM_RELEASE, PAGE_READWRITE},
        {~SIZE_T{0}, MEM_RESERVE, PAGE_NOACCESS},
    };
    // Each row is expected to fail, including a size of 0 and a size of all ones.
    for (const auto& b : bad)
        EXPECT_EQ(VirtualAlloc(nullptr, b.size, b.type, b.protect), nullptr);
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_DECOMMIT));
    EXPECT_FALSE(VirtualFree(nullptr, 0, 0));
}

TEST(VirtualMemory, FailureHookFailsTheNthCallOnce)
{
    // Counting starts with the next call: the first succeeds, the second fails with
    // ERROR_NOT_ENOUGH_MEMORY, and the third succeeds, so the hook fires only once.
    VirtualAllocFailNth(2);
    void* first = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    void* third = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    EXPECT_NE(third, nullptr);
    EXPECT_TRUE(VirtualFree(first, 0, MEM_RELEASE));
    EXPECT_TRUE(VirtualFree(third, 0, MEM_RELEASE));
}

TEST(SystemInfo, PagesAndGranularity)
{
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    EXPECT_EQ(si.dwPageSize, 4096u);
    EXPECT_EQ(si.dwAllocationGranularity, 65536u);
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
    EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    // A null pointer has to be tolerated without crashing.
    GetSystemInfo(nullptr);
}

TEST(Modules, FileNames)
{
    char16_t buf[PATH_MAX];
    DWORD n = GetModuleFileNameW(nullptr, buf, PATH_MAX);
    ASSERT_GT(n, 0u);
    char exe[PATH_MAX];
    // readlink does not add a terminator, so the string is built from the returned length.
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(len, 0);
    EXPECT_EQ(VgWideToUtf8(std::u16string_view(buf, n)), std::string(exe, static_cast<size_t>(len)));

    // The module of a function in the platform library is that library.
    HMODULE platform = VgModuleFromAddress(reinterpret_cast<const void*>(&VirtualAlloc));
    ASSERT_NE(platform, nullptr);
    char path[PATH_MAX];
    ASSERT_GT(GetModuleFileNameA(platform, path, PATH_MAX), 0u);
    EXPECT_NE(std::string(path).find("libvgplatform"), std::string::npos);
    EXPECT_EQ(path[0], '/');

    // Truncation: size characters written, the last one the terminator.
    SetLastError(0);
    // A buffer of 4 gets three characters plus the terminator, and the return value is the buffer
    // size, 4.
    EXPECT_EQ(GetModuleFileNameW(platform, buf, 4), 4u);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The address of a local array is not a loaded module, so no name is found and 0 is returned.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(path), buf, PATH_MAX), 0u);
    EXPECT_EQ(VgModuleFromAddress(nullptr), nullptr);
    EXPECT_TRUE(DisableThreadLibraryCalls(platform));
}

TEST(Clocks, MonotonicAndScaled)
{
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // 10000000 counts per second, so 2 ms is 2e-3 × 1e7 = 20000 counts.
    EXPECT_EQ(f.QuadPart, 10000000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    DWORD t0 = GetTickCount();
    ULONGLONG t64 = GetTickCount64();
    DWORD m0 = timeGetTime();
    Sleep(0);
    Sleep(2);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart - a.QuadPart, 20000);  // at least the 2 ms slept
    // The difference is taken as DWORD, so it stays correct across a 32-bit wrap of the tick
    // count.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - t0), 2u);
    EXPECT_GE(GetTickCount64(), t64 + 2);
    EXPECT_GE(static_cast<DWORD>(timeGetTime() - m0), 2u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_EQ(timeBeginPeriod(1), static_cast<UINT>(TIMERR_NOERROR));
    EXPECT_EQ(timeEndPeriod(1), static_cast<UINT>(TIMERR_NOERROR));
}

}  // namespace
