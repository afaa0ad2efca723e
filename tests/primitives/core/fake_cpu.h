// A described processor behind the CPUID source of the pixel core.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "pix/pix_core.h"

namespace vgtest {

// Feature bits of CPUID leaf 1.
namespace cpubit {
constexpr uint32_t kTsc = 1u << 4, kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kHtt = 1u << 28;  // EDX
constexpr uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kSse42 = 1u << 20, kMovbe = 1u << 22,
                   kOsxsave = 1u << 27, kAvx = 1u << 28;  // ECX
}  // namespace cpubit

struct FakeCpu {
    bool hasCpuid = true;
    uint64_t xcr0 = 7;
    std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> leaves;

    void set(uint32_t leaf, uint32_t sub, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        leaves[{leaf, sub}] = {a, b, c, d};
    }
    // Leaf 0: highest leaf and vendor.
    void vendor(bool intel, uint32_t maxLeaf)
    {
        if (intel)
            set(0, 0, maxLeaf, 0x756e6547, 0x6c65746e, 0x49656e69);  // GenuineIntel
        else
            set(0, 0, maxLeaf, 0x68747541, 0x444d4163, 0x69746e65);  // AuthenticAMD
    }
    void leaf1(int family, int model, int extModel, int extFamily, uint32_t ecx, uint32_t edx, int logical = 1)
    {
        const uint32_t a = (static_cast<uint32_t>(extFamily) << 20) | (static_cast<uint32_t>(extModel) << 16) |
                           (static_cast<uint32_t>(family) << 8) | (static_cast<uint32_t>(model) << 4);
        set(1, 0, a, static_cast<uint32_t>(logical) << 16, ecx, edx);
    }
    void longMode(bool on)
    {
        set(0x80000000u, 0, 0x80000008u, 0, 0, 0);
        set(0x80000001u, 0, 0, 0, 0, on ? 1u << 29 : 0);
    }
    void cores(int n) { set(4, 0, (static_cast<uint32_t>(n - 1) << 26) | 1u, 0, 0, 0); }

    static FakeCpu*& current()
    {
        static FakeCpu* p = nullptr;
        return p;
    }
    static int hasCpuidFn() { return current()->hasCpuid ? 1 : 0; }
    static void cpuidFn(int regs[4], int leaf, int sub)
    {
        const auto& m = current()->leaves;
        auto it = m.find({static_cast<uint32_t>(leaf), static_cast<uint32_t>(sub)});
        for (int i = 0; i < 4; ++i)
            regs[i] = it == m.end() ? 0 : static_cast<int>(it->second[i]);
    }
    static uint64_t xgetbvFn() { return current()->xcr0; }
};

// Installs a FakeCpu for the scope; the cache query starts afresh on both ends.
class ScopedFakeCpu {
public:
    explicit ScopedFakeCpu(FakeCpu& cpu)
    {
        FakeCpu::current() = &cpu;
        PixSetCpuidSource(&source_);
        PixResetCacheSizeQuery();
    }
    ~ScopedFakeCpu()
    {
        PixSetCpuidSource(nullptr);
        PixResetCacheSizeQuery();
        FakeCpu::current() = nullptr;
    }
    ScopedFakeCpu(const ScopedFakeCpu&) = delete;
    ScopedFakeCpu& operator=(const ScopedFakeCpu&) = delete;

private:
    static constexpr PixCpuidSource source_ = {FakeCpu::hasCpuidFn, FakeCpu::cpuidFn, FakeCpu::xgetbvFn};
};

// An Intel processor whose leaf 2 names the given cache descriptors (highest
// basic leaf 2), so that the kernels' estimate and the cache query know a size.
inline FakeCpu intelWithLeaf2(std::initializer_list<uint8_t> descriptors)
{
    FakeCpu cpu;
    cpu.vendor(true, 2);
    uint32_t regs[4] = {1, 0, 0, 0};
    int slot = 1;  // byte 0 of EAX is the repeat count
    for (uint8_t d : descriptors) {
        regs[slot / 4] |= static_cast<uint32_t>(d) << (8 * (slot % 4));
        ++slot;
    }
    cpu.set(2, 0, regs[0], regs[1], regs[2], regs[3]);
    cpu.leaf1(6, 15, 0, 0, cpubit::kSse3, cpubit::kSse | cpubit::kSse2);
    return cpu;
}

}  // namespace vgtest
