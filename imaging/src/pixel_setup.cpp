// Processor setup.
#include "imaging/pixel_setup.h"

#include <atomic>

#include "pix/pix_core.h"

namespace {
// Holds 0 until a caller claims the setup, then 1; it goes back to 0 when setting the variant
// fails, so a later call tries again.
std::atomic<int> g_setupOnce{0};
}

// Uses PixGetCpuCode when it gives a nonzero code. Otherwise it reads CPUID leaf 1 and returns the
// highest level whose feature bit is set, testing the newest first: SSE4.2, SSE4.1, SSSE3 and SSE3
// in ecx, then SSE2 and SSE in edx.
int DetectCpuLevel()
{
    const int code = PixGetCpuCode();
    if (code != 0)
        return code;
    int regs[4] = {0, 0, 0, 0};
    PixCpuid(regs, 1, 0);
    const unsigned ecx = static_cast<unsigned>(regs[2]), edx = static_cast<unsigned>(regs[3]);
    if (ecx & (1u << 20))
        return PixCpuCodeSse42;
    if (ecx & (1u << 19))
        return PixCpuCodeSse41;
    if (ecx & (1u << 9))
        return PixCpuCodeSsse3;
    if (ecx & 1u)
        return PixCpuCodeSse3;
    if (edx & (1u << 26))
        return PixCpuCodeSse2;
    if (edx & (1u << 25))
        return PixCpuCodeSse;
    return PixCpuCodeGeneric;
}

bool SetPixelDispatchOnce(bool force)
{
    int expected = 0;
    // Only the caller that moves 0 to 1 sets the variant unless force is set; other callers return
    // true at once, without waiting for the setup to finish.
    const bool first = g_setupOnce.compare_exchange_strong(expected, 1);
    if (!first && !force)
        return true;
    if (PixSetCpuVariant(DetectCpuLevel()) != PixStsOk) {
        g_setupOnce.exchange(0);
        return false;
    }
    return true;
}

int InitPixelDispatch()
{
    const int level = DetectCpuLevel();
    SetPixelDispatchOnce(true);
    return level;
}
