// The variant index and its setter.
#include <cpuid.h>

#include "pix/pix_types.h"

std::atomic<int> PixDispatchIndex{PixCpuGeneric};
std::atomic<int> PixWideKernels{0};

namespace {
struct CodeVariant {
    int code;
    int variant;
};
constexpr CodeVariant kCodeVariants[] = {
    {-1, 0},
    {PixCpuCodeGeneric, 0},
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 0},
    {5, 0},
    {16, 0},
    {PixCpuCodeSse, 0},
    {96, 0},
    {6, 1},
    {7, 1},
    {9, 1},
    {17, 1},
    {PixCpuCodeSse2, 1},
    {8, 2},
    {10, 2},
    {11, 2},
    {32, 2},
    {PixCpuCodeSse3, 2},
    {33, 3},
    {34, 3},
    {36, 3},
    {PixCpuCodeSsse3, 3},
    {35, 4},
    {37, 4},
    {38, 4},
    {PixCpuCodeSse41, 4},
    {PixCpuCodeSse42, 4},
    {71, 4},
    {PixCpuCodeAvx, 5},
};

std::atomic<int> gWideAllowed{1};

// Asks the processor itself (never the test's cpuid source): the 256-bit
// kernels run on this processor whatever a test pretends it is.
bool DetectAvx2()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // OSXSAVE and AVX, then the OS saving the XMM and YMM state.
    if (!((c >> 27) & 1u) || !((c >> 28) & 1u))
        return false;
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b >> 5) & 1u;
}

void UpdateWide()
{
    const bool wide = PixDispatchIndex.load(std::memory_order_relaxed) == PixCpuAvx &&
                      gWideAllowed.load(std::memory_order_relaxed) && PixCpuHasAvx2();
    PixWideKernels.store(wide ? 1 : 0, std::memory_order_relaxed);
}
}  // namespace

int PixCpuHasAvx2()
{
    static const bool has = DetectAvx2();
    return has ? 1 : 0;
}

void PixAllowWideKernels(int allow)
{
    gWideAllowed.store(allow ? 1 : 0, std::memory_order_relaxed);
    UpdateWide();
}

PixStatus PixSetCpuVariant(PixCpuCode code)
{
    for (const CodeVariant& cv : kCodeVariants) {
        if (cv.code == code) {
            PixDispatchIndex.store(cv.variant, std::memory_order_relaxed);
            UpdateWide();
            return PixStsOk;
        }
    }
    return PixStsUnknownCpu;
}
