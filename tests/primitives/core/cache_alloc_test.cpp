// Cache size query, the kernels' cache estimate and the aligned allocator.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_cpu.h"
#include "pix/pix_core.h"

using namespace vgtest;

namespace {

// Leaf-4 subleaf registers for a cache: type 1 data, 2 instruction, 3 unified.
void cacheLeaf(FakeCpu& cpu, uint32_t sub, uint32_t type, uint32_t ways, uint32_t parts, uint32_t line, uint32_t sets)
{
    // Packs a leaf-4 entry. EAX holds the type plus bit 5. EBX holds ways, partitions and line
    // size, each stored minus one. ECX holds the set count minus one. The size read back is ways ×
    // partitions × line × sets, so 16, 1, 64 and 1024 give 1 MiB.
    cpu.set(4, sub, type | (1u << 5), ((ways - 1) << 22) | ((parts - 1) << 12) | (line - 1), sets - 1, 0);
}

}  // namespace

TEST(PixGetCacheSize, NullPointerComputesNothing)
{
    FakeCpu cpu = intelWithLeaf2({0x7d});
    ScopedFakeCpu scope(cpu);
    // A null pointer returns PixStsNullPtr without running the query, so no result is stored for
    // later calls.
    EXPECT_EQ(PixGetCacheSize(nullptr), PixStsNullPtr);
    // Still uncomputed: a changed processor description is what the next call sees.
    cpu = intelWithLeaf2({0x43});
    int size = -1;
    // This first real call reads descriptor 0x43, listed at 512 KiB, not the 0x7d that was present
    // at the null call.
    EXPECT_EQ(PixGetCacheSize(&size), PixStsOk);
    EXPECT_EQ(size, 512 * 1024);
}

TEST(PixGetCacheSize, OtherVendorGivesNoCpuInfoForEver)
{
    FakeCpu cpu;
    cpu.vendor(false, 0xd);
    // Leaf 4 here would give 1 MiB, so the failure comes from the vendor alone. The out value is
    // set to 0, not left at -1.
    cacheLeaf(cpu, 0, 3, 16, 1, 64, 1024);
    ScopedFakeCpu scope(cpu);
    // Repeated calls keep returning the same failure with size 0.
    for (int i = 0; i < 3; ++i) {
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), PixStsNoCpuInfo);
        EXPECT_EQ(size, 0);
    }
    // Computed once: a later Intel description changes nothing.
    cpu.vendor(true, 0xd);
    // The vendor changed inside the same scope, and ScopedFakeCpu resets the query only when it is
    // built and destroyed. So the stored failure stands.
    int size = -1;
    EXPECT_EQ(PixGetCacheSize(&size), PixStsNoCpuInfo);
    EXPECT_EQ(size, 0);
}

TEST(PixGetCacheSize, LowHighestLeafOrNoCpuid)
{
    {
        FakeCpu cpu;
        // A highest basic leaf of 1 puts leaf 2 and leaf 4 out of reach, so no cache is found.
        cpu.vendor(true, 1);
        ScopedFakeCpu scope(cpu);
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), PixStsNoCpuInfo);
        EXPECT_EQ(size, 0);
    }
    {
        FakeCpu cpu = intelWithLeaf2({0x7d});
        // Without CPUID the described 0x7d descriptor is never read.
        cpu.hasCpuid = false;
        ScopedFakeCpu scope(cpu);
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), PixStsNoCpuInfo);
        EXPECT_EQ(size, 0);
    }
}

TEST(PixGetCacheSize, Leaf2Descriptors)
{
    struct Case {
        std::vector<uint8_t> descriptors;
        int status, size;
    } const cases[] = {
        {{0x2c, 0x7d}, PixStsOk, 2 << 20},        // first-level cache ignored
        {{0x3d}, PixStsOk, 384 << 10},            // only in the query's table
        {{0x41, 0x49, 0x43}, PixStsOk, 4 << 20},  // the largest listed wins
        {{0xec}, PixStsOk, 24 << 20},
        {{0x79}, PixStsOk, 128 << 10},
        {{0x2c, 0x30}, PixStsNoCacheInfo, 0},
    };
    for (const Case& c : cases) {
        FakeCpu cpu;
        // A highest leaf of 3 keeps the leaf-4 walk out of reach, so each case is settled by leaf
        // 2 alone.
        cpu.vendor(true, 3);
        uint32_t r[4] = {1, 0, 0, 0};
        // EAX byte 0 holds the repeat count 1, and descriptor i goes to byte i + 1 of the four
        // registers. For example, i = 3 lands in register (3 + 1) / 4 = 1, EBX, at shift 0.
        for (size_t i = 0; i < c.descriptors.size(); ++i)
            r[(i + 1) / 4] |= static_cast<uint32_t>(c.descriptors[i]) << (8 * ((i + 1) % 4));
        cpu.set(2, 0, r[0], r[1], r[2], r[3]);
        ScopedFakeCpu scope(cpu);
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), c.status);
        EXPECT_EQ(size, c.size);
    }
}

TEST(PixGetCacheSize, Leaf2RepeatCountAndInvalidRegisters)
{
    FakeCpu cpu;
    cpu.vendor(true, 2);
    cpu.set(2, 0, 0x00007d02, 0, 0, 0);  // asks for two rounds: not used
    ScopedFakeCpu scope(cpu);
    // This calls the lookup directly with the query's table. A repeat count other than 1 makes it
    // give -1, though 0x7d is listed at 2 MiB.
    EXPECT_EQ(PixLookupCacheDescriptor(PixCacheDescriptorTable), -1);
    cpu.set(2, 0, 0x00000001, 0x8000007d, 0, 0x00000043);  // EBX invalid (bit 31)
    // The 0x7d in EBX is skipped along with its register, and the 0x43 in EDX gives 512 KiB.
    EXPECT_EQ(PixLookupCacheDescriptor(PixCacheDescriptorTable), 512 << 10);
    cpu.set(2, 0, 0x00000001, 0, 0, 0);  // no descriptor at all
    EXPECT_EQ(PixLookupCacheDescriptor(PixCacheDescriptorTable), -1);
}

TEST(PixGetCacheSize, Leaf4Walk)
{
    {
        FakeCpu cpu;
        cpu.vendor(true, 0xd);
        // 64 sets × 8 ways × 64 bytes = 32 KiB. The 12-way, 2-partition, 4096-set entry gives 12 ×
        // 2 × 64 × 4096 = 6 MiB, the largest of the data and unified caches; the instruction cache
        // does not count.
        cacheLeaf(cpu, 0, 1, 8, 1, 64, 64);     // 32 KiB data
        cacheLeaf(cpu, 1, 2, 8, 1, 64, 4096);   // 2 MiB instruction: skipped
        cacheLeaf(cpu, 2, 3, 16, 1, 64, 1024);  // 1 MiB unified
        cacheLeaf(cpu, 3, 3, 12, 2, 64, 4096);  // 6 MiB unified
        ScopedFakeCpu scope(cpu);
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), PixStsOk);
        EXPECT_EQ(size, 6 << 20);
    }
    {
        FakeCpu cpu;
        cpu.vendor(true, 4);
        // An instruction cache alone leaves no size, so the query reports PixStsNoCacheInfo and 0.
        cacheLeaf(cpu, 0, 2, 8, 1, 64, 64);  // only an instruction cache
        ScopedFakeCpu scope(cpu);
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), PixStsNoCacheInfo);
        EXPECT_EQ(size, 0);
    }
    {
        FakeCpu cpu;
        cpu.vendor(true, 4);  // the first subleaf already ends the walk
        // No subleaf is set, so FakeCpu::cpuidFn returns all-zero registers and type 0 ends the
        // walk at once.
        ScopedFakeCpu scope(cpu);
        int size = -1;
        EXPECT_EQ(PixGetCacheSize(&size), PixStsNoCacheInfo);
        EXPECT_EQ(size, 0);
    }
}

TEST(PixGetCacheSize, FirstCallsFromTwoThreadsAgree)
{
    FakeCpu cpu;
    cpu.vendor(true, 0xd);
    cacheLeaf(cpu, 0, 3, 16, 1, 64, 2048);
    ScopedFakeCpu scope(cpu);
    int sizes[4] = {};
    int st[4] = {};
    std::vector<std::thread> threads;
    // Four threads race through the first, still uncomputed call. Each must see PixStsOk and 16 ×
    // 64 × 2048 = 2 MiB.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { st[i] = PixGetCacheSize(&sizes[i]); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(st[i], PixStsOk);
        EXPECT_EQ(sizes[i], 2 << 20);
    }
}

TEST(PixLeaf2CacheSize, KernelsEstimate)
{
    {
        FakeCpu cpu = intelWithLeaf2({0x3d});
        ScopedFakeCpu scope(cpu);
        // The kernels' estimate uses the short table, which holds only rows of 512 KiB and above.
        // So 0x3d (384 KiB) is found only through the query's table.
        EXPECT_EQ(PixLeaf2CacheSize(), -1);  // below 512 KiB: not in the short table
        EXPECT_EQ(PixLookupCacheDescriptor(PixCacheDescriptorTable), 384 << 10);
    }
    {
        FakeCpu cpu = intelWithLeaf2({0x2c, 0x7d});
        ScopedFakeCpu scope(cpu);
        // 0x2c is skipped, and 0x7d gives 2 MiB to the estimate as well.
        EXPECT_EQ(PixLeaf2CacheSize(), 2 << 20);
    }
    {
        FakeCpu cpu = intelWithLeaf2({0x7d});
        // Leaf 2 is still described, but a non-Intel vendor makes the estimate give -1.
        cpu.vendor(false, 2);
        ScopedFakeCpu scope(cpu);
        EXPECT_EQ(PixLeaf2CacheSize(), -1);
    }
}

TEST(PixCacheTables, ShortFormMatchesTheQueryTable)
{
    int rows = 0;
    while (PixCacheDescriptorTable[rows].descriptor != 0)
        ++rows;
    // The query's table has 55 rows before its zero terminator, ordered by size from largest down.
    EXPECT_EQ(rows, 55);
    EXPECT_EQ(PixCacheDescriptorTable[55].descriptor, 0u);
    for (int i = 1; i < rows; ++i)
        EXPECT_GE(PixCacheDescriptorTable[i - 1].size, PixCacheDescriptorTable[i].size) << i;
    // The first 43 rows are those of 512 KiB and above. The short table repeats them in order,
    // each size packed in one code byte as the high nibble shifted left by the low nibble + 18;
    // nibbles 3 and 5 give 3 << 23 = 24 MiB.
    for (int i = 0; i < 43; ++i) {
        const uint8_t code = PixCacheCodeTable[i][1];
        EXPECT_EQ(PixCacheCodeTable[i][0], PixCacheDescriptorTable[i].descriptor) << i;
        EXPECT_EQ(static_cast<uint32_t>(code >> 4) << ((code & 15) + 18), PixCacheDescriptorTable[i].size) << i;
        EXPECT_GE(PixCacheDescriptorTable[i].size, 512u << 10) << i;
    }
    // Both tables stop at row 43: the short one with a zero descriptor, the query's one with its
    // first size below 512 KiB.
    EXPECT_EQ(PixCacheCodeTable[43][0], 0);
    EXPECT_LT(PixCacheDescriptorTable[43].size, 512u << 10);
}

// The descriptor list of second- and third-level caches, by size: every
// row of the query's table, nothing more, each found through CPUID leaf 2;
// the kernels' estimate knows exactly the rows of 512 KiB and above.
TEST(PixCacheTables, EveryListedDescriptorAndItsSize)
{
    struct Row {
        uint32_t size;
        std::vector<uint8_t> descriptors;
    };
    // The rows from 512 KiB up hold 1+1+1+2+4+2+6+1+8+8+9 = 43 descriptors, matching the short
    // table's length. The four smaller rows add 12 more, for 55.
    const Row rows[] = {
        {24u << 20, {0xec}},
        {18u << 20, {0xeb}},
        {16u << 20, {0x4d}},
        {12u << 20, {0xea, 0x4c}},
        {8u << 20, {0xe4, 0xde, 0x4b, 0x47}},
        {6u << 20, {0x4e, 0x4a}},
        {4u << 20, {0xe3, 0xdd, 0xd8, 0x49, 0x29, 0x46}},
        {3u << 20, {0x48}},
        {2u << 20, {0xe2, 0xdc, 0xd7, 0xd2, 0x25, 0x7d, 0x85, 0x45}},
        {1u << 20, {0xd6, 0xd1, 0x23, 0x87, 0x7c, 0x78, 0x84, 0x44}},
        {512u << 10, {0xd0, 0x22, 0x7b, 0x80, 0x86, 0x3e, 0x7f, 0x83, 0x43}},
        {384u << 10, {0x3d}},
        {256u << 10, {0x21, 0x7a, 0x82, 0x3c, 0x3f, 0x42}},
        {192u << 10, {0x3a}},
        {128u << 10, {0x79, 0x39, 0x3b, 0x41}},
    };
    std::map<uint32_t, uint32_t> listed;
    for (const Row& r : rows)
        for (uint8_t d : r.descriptors)
            listed[d] = r.size;
    // 55 distinct keys proves that no descriptor is listed twice.
    ASSERT_EQ(listed.size(), 55u);
    std::map<uint32_t, uint32_t> table;
    for (int i = 0; PixCacheDescriptorTable[i].descriptor != 0; ++i)
        table[PixCacheDescriptorTable[i].descriptor] = PixCacheDescriptorTable[i].size;
    // Equal maps mean the same descriptors with the same sizes, with none extra and none missing.
    EXPECT_EQ(table, listed);
    for (const auto& [d, size] : listed) {
        FakeCpu cpu = intelWithLeaf2({static_cast<uint8_t>(d)});
        ScopedFakeCpu scope(cpu);
        EXPECT_EQ(PixLookupCacheDescriptor(PixCacheDescriptorTable), static_cast<int>(size)) << std::hex << d;
        // The estimate knows a descriptor only from 512 KiB up and gives -1 below that.
        EXPECT_EQ(PixLeaf2CacheSize(), size >= (512u << 10) ? static_cast<int>(size) : -1) << std::hex << d;
    }
}

TEST(PixAlignedMalloc, SizesAndAlignment)
{
    // Zero and negative sizes give null.
    EXPECT_EQ(PixAlignedMalloc(0), nullptr);
    EXPECT_EQ(PixAlignedMalloc(-5), nullptr);
    // Each size, odd or not a multiple of 32, must come back 32-byte aligned.
    for (int bytes : {1, 2, 31, 32, 33, 100, 4096, 100000}) {
        auto* p = static_cast<uint8_t*>(PixAlignedMalloc(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        std::memset(p, 0x5a, static_cast<size_t>(bytes));  // the whole block is usable
        PixAlignedFree(p);
    }
    // Freeing null is accepted.
    PixAlignedFree(nullptr);
}

TEST(PixMalloc, TypedBlocks)
{
    EXPECT_EQ(PixMalloc8u(0), nullptr);
    EXPECT_EQ(PixMalloc16u(-1), nullptr);
    EXPECT_EQ(PixMalloc32s(0), nullptr);
    // Counts are in elements: 10 ints are 40 bytes, and the 7 uint16_t below are the 14 bytes set.
    int32_t* p = PixMalloc32s(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    for (int i = 0; i < 10; ++i)
        p[i] = i;
    PixFree(p);
    uint16_t* q = PixMalloc16u(7);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
    std::memset(q, 1, 14);
    PixFree(q);
    uint8_t* r = PixMalloc8u(3);
    ASSERT_NE(r, nullptr);
    std::memset(r, 1, 3);
    PixFree(r);
    PixFree(nullptr);
}

TEST(PixMalloc, ByteCountThatDoesNotFitAnIntGivesNull)
{
    // Byte counts past INT_MAX give null. INT_MAX / 2 + 1 shorts are INT_MAX + 1 bytes, and
    // 0x40000000 ints are 2^32 bytes, which as a 32-bit product is 0.
    EXPECT_EQ(PixMalloc16u(INT_MAX / 2 + 1), nullptr);
    EXPECT_EQ(PixMalloc16u(INT_MAX), nullptr);
    EXPECT_EQ(PixMalloc32s(INT_MAX / 4 + 1), nullptr);
    EXPECT_EQ(PixMalloc32s(0x40000000), nullptr);
}
