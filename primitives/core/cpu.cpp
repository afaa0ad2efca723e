// Processor identification and the classification into a processor code.
#include <atomic>

#include <cpuid.h>
#include <x86intrin.h>

#include "pix/pix_core.h"

namespace {

int hwHasCpuid()
{
    // On x86-64 the ID flag (bit 21 of RFLAGS) can always be toggled.
    return 1;
}

// Runs CPUID with the leaf in EAX and the subleaf in ECX, then stores EAX, EBX, ECX and EDX in
// regs[0..3], the order every caller below indexes by.
void hwCpuid(int regs[4], int leaf, int subleaf)
{
    unsigned a, b, c, d;
    __cpuid_count(static_cast<unsigned>(leaf), static_cast<unsigned>(subleaf), a, b, c, d);
    regs[0] = static_cast<int>(a);
    regs[1] = static_cast<int>(b);
    regs[2] = static_cast<int>(c);
    regs[3] = static_cast<int>(d);
}

uint64_t hwXgetbv0()
{
    unsigned lo, hi;
    // XGETBV with ECX = 0 reads XCR0, the register of processor states the operating system has
    // enabled; EDX:EAX are joined into one 64-bit value.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

constexpr PixCpuidSource kHardware = {hwHasCpuid, hwCpuid, hwXgetbv0};
// Every query goes through this pointer, so a source passed to PixSetCpuidSource must stay alive
// until another one replaces it.
std::atomic<const PixCpuidSource*> gSource{&kHardware};

const PixCpuidSource& src()
{
    // The acquire load pairs with the release store in PixSetCpuidSource, so a newly set source's
    // function pointers are seen complete.
    return *gSource.load(std::memory_order_acquire);
}

bool bit(int reg, int n)
{
    return (static_cast<unsigned>(reg) >> n) & 1u;
}

int leaf1(int reg)
{
    int r[4];
    PixCpuid(r, 1, 0);
    return r[reg];
}

int logicalCount()
{
    // Bits 23..16 of EBX of leaf 1 give the count of logical processor IDs; PixHasHtt needs this
    // above 1 as well as the HTT flag.
    return (static_cast<unsigned>(leaf1(1)) >> 16) & 0xff;
}

}  // namespace

void PixSetCpuidSource(const PixCpuidSource* source)
{
    gSource.store(source ? source : &kHardware, std::memory_order_release);
}

int PixHasCpuid()
{
    return src().hasCpuid() ? 1 : 0;
}

void PixCpuid(int regs[4], int leaf, int subleaf)
{
    src().cpuid(regs, leaf, subleaf);
}

int PixGetMaxCpuidLeaf()
{
    int r[4];
    PixCpuid(r, 0, 0);
    return r[0];
}

int PixIsGenuineIntel()
{
    int r[4];
    PixCpuid(r, 0, 0);
    // "Genu" "ineI" "ntel" in EBX, EDX, ECX.
    return r[1] == 0x756e6547 && r[3] == 0x49656e69 && r[2] == 0x6c65746e ? 1 : 0;
}

int PixHasTsc()
{
    return bit(leaf1(3), 4);
}
int PixHasMmx()
{
    return bit(leaf1(3), 23);
}
int PixHasSse()
{
    return bit(leaf1(3), 25);
}
int PixHasSse2()
{
    return bit(leaf1(3), 26);
}
int PixHasHtt()
{
    return bit(leaf1(3), 28) && logicalCount() > 1 ? 1 : 0;
}
int PixHasSse3()
{
    return bit(leaf1(2), 0);
}
int PixHasSsse3()
{
    return bit(leaf1(2), 9);
}
int PixHasSse41()
{
    return bit(leaf1(2), 19);
}
int PixHasSse42()
{
    return bit(leaf1(2), 20);
}
int PixHasMovbe()
{
    return bit(leaf1(2), 22);
}

int PixHasAvx()
{
    const int c = leaf1(2);
    // XGETBV exists only when OSXSAVE (bit 27) is set, so test that first.
    if (!bit(c, 27) || !bit(c, 28))
        return 0;
    // Bits 1 and 2 of XCR0 must both be set, meaning the operating system saves the SSE and AVX
    // register state: XCR0 = 7 passes, 3 does not.
    return (src().xgetbv0() & 6u) == 6u ? 1 : 0;
}

int PixHas64Bit()
{
    int r[4];
    PixCpuid(r, static_cast<int>(0x80000000u), 0);
    // Leaf 0x80000000 returns the highest extended leaf in EAX; leaf 0x80000001 is read only when
    // it exists, otherwise the answer is 0.
    if (static_cast<unsigned>(r[0]) < 0x80000001u)
        return 0;
    PixCpuid(r, static_cast<int>(0x80000001u), 0);
    return bit(r[3], 29);
}

int PixGetCoreCount()
{
    if (PixGetMaxCpuidLeaf() < 4)
        return 1;
    int r[4];
    PixCpuid(r, 4, 0);
    // Bits 31..26 of EAX of leaf 4, subleaf 0, hold the core count minus one, so a field of 3
    // gives 4.
    return static_cast<int>((static_cast<unsigned>(r[0]) >> 26) & 0x3f) + 1;
}

uint64_t PixReadTsc()
{
    return __rdtsc();
}

void PixReadCpuInfo(PixCpuInfo* info)
{
    int r[4];
    PixCpuid(r, 1, 0);
    const unsigned a = static_cast<unsigned>(r[0]);
    const int b = r[1], c = r[2], d = r[3];
    info->family = static_cast<int>((a >> 8) & 0xf);
    info->model = static_cast<int>((a >> 4) & 0xf);
    info->sse = bit(d, 25);
    info->sse2 = bit(d, 26);
    info->multiThread = bit(d, 28) && ((static_cast<unsigned>(b) >> 16) & 0xff) > 1 ? 1 : 0;
    info->sse3 = bit(c, 0);
    info->is64Bit = PixHas64Bit();
    info->ssse3 = bit(c, 9);
    info->coreCount = PixGetCoreCount();
    info->sse41 = bit(c, 19);
    info->sse42 = bit(c, 20);
    info->extFamily = static_cast<int>((a >> 20) & 0xff);
    info->extModel = static_cast<int>((a >> 16) & 0xf);
    info->movbe = bit(c, 22);
    info->avx = bit(c, 28);
}

namespace {

// The known GenuineIntel families and models; -1 falls through to the ladder.
int intelModelCode(int f, int m, const PixCpuInfo& ci)
{
    if (f == 5) {
        if (m == 1 || m == 2)
            return 1;
        if (m == 4)
            return 2;
        return -1;
    }
    // Family 15 is decided by features alone: SSE3 without 64-bit support gives 8, and no SSE3
    // with multithreading gives 7.
    if (f == 15)
        return ci.sse3 ? (ci.is64Bit ? 32 : 8) : (ci.multiThread ? 7 : 6);
    if (f != 6)
        return -1;
    switch (m) {
    case 1: return 3;
    case 3:
    case 5:
    case 6: return 4;
    case 7:
    case 8:
    case 10:
    case 11: return 5;
    case 9:
    case 13: return 9;
    // The core count comes from leaf 4: two or more cores give 11, one core gives 10.
    case 14: return ci.coreCount > 1 ? 11 : 10;
    case 15:
        if (!ci.ssse3)
            return -1;
        return ci.coreCount > 2 ? 34 : 33;
    case 23: return ci.sse41 ? 35 : -1;
    case 26:
        if (ci.avx)
            return 70;
        return ci.sse42 ? 37 : -1;
    case 28: return ci.ssse3 && ci.movbe ? 36 : -1;
    default: return -1;
    }
}

}  // namespace

PixCpuCode PixGetCpuCode()
{
    if (!PixHasCpuid())
        return 0;
    PixCpuInfo ci;
    PixReadCpuInfo(&ci);
    int f = ci.family;
    int m = ci.model;
    // For families 6 and 15 the extended model becomes the high nibble, so family 6, model 10 and
    // extended model 1 give m = 26. Family 15 also adds the extended family, so an extended family
    // of 1 gives f = 16, which no Intel case matches.
    if (f == 6 || f == 15) {
        m = ci.extModel * 16 + ci.model;
        if (f == 15)
            f += ci.extFamily;
    }
    // The model table is consulted only for the GenuineIntel vendor string; its -1 falls through
    // to the same feature ladder that every other vendor gets.
    if (PixIsGenuineIntel()) {
        const int code = intelModelCode(f, m, ci);
        if (code >= 0)
            return code;
    }
    // The ladder tests from the newest extension down, and the first one present decides. SSE4.1
    // without SSE4.2 or AVX gives 68, 64-bit support without any SSE gives 96, and nothing gives
    // 0.
    if (ci.avx)
        return 70;
    if (ci.sse42)
        return 69;
    if (ci.sse41)
        return 68;
    if (ci.ssse3)
        return 67;
    if (ci.sse3)
        return 66;
    if (ci.sse2)
        return 65;
    if (ci.sse)
        return 64;
    if (ci.is64Bit)
        return 96;
    return 0;
}
