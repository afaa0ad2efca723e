// Buffer geometry of the two strategies and the greedy strategy's lazy
// commit and release of buffer memory.
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "framework/allocator_memory.h"
#include "framework/allocator_samplepool.h"

TEST(BlockStrategy, StrideAndAddresses)
{
    size_t stride = 0, total = 0;
    // The stride is prefix plus size rounded up to the alignment: 8 + 1000 = 1008, already a
    // multiple of 16. The total is 3 * 1008 = 3024.
    ASSERT_TRUE(CBufferOnVirtualAlloc::Geometry(3, 1000, 16, 8, &stride, &total));
    EXPECT_EQ(stride, 1008u);
    EXPECT_EQ(total, 3024u);
    CBufferOnVirtualAlloc block;
    BYTE* a[3] = {};
    ASSERT_TRUE(block.Allocate(3, 1000, 16, 8, a));
    // Each buffer address sits prefix bytes into its stride: 0 + 8, 1008 + 8, 2016 + 8.
    EXPECT_EQ(a[0], block.Block() + 8);
    EXPECT_EQ(a[1], block.Block() + 1016);
    EXPECT_EQ(a[2], block.Block() + 2024);
    // Writing the whole total from the first prefix shows that the block covers all three strides.
    std::memset(a[0] - 8, 0x5A, total);
    block.Free();
    EXPECT_EQ(block.Block(), nullptr);
}

TEST(BlockStrategy, AlignmentAboveTheGranularity)
{
    size_t stride = 0, total = 0;
    ASSERT_TRUE(CBufferOnVirtualAlloc::Geometry(2, 1000, 131072, 32, &stride, &total));
    EXPECT_EQ(stride, 131072u);
    // With alignment 131072, above the 65536 granularity, 1032 rounds up to a 131072 stride. The
    // total is that one stride, plus the last buffer's 1032 bytes, plus 65536 of slack for
    // aligning the start inside the block.
    EXPECT_EQ(total, 1032u + 131072u + 65536u);
    CBufferOnVirtualAlloc block;
    BYTE* a[2] = {};
    ASSERT_TRUE(block.Allocate(2, 1000, 131072, 32, a));
    EXPECT_EQ((reinterpret_cast<uintptr_t>(a[0]) - 32) % 131072, 0u);
    EXPECT_EQ(a[1] - a[0], 131072);
    std::memset(a[1] - 32, 1, 1032);  // the last buffer lies inside the block
}

TEST(BlockStrategy, RefusesImpossibleGeometry)
{
    struct Case {
        LONG count, size, align, prefix;
    } cases[] = {{0, 10, 1, 0}, {2, 0, 1, 0}, {2, 10, 3, 0}, {2, 10, 1, -1}, {0x7FFFFFFF, 0x7FFFFFFF, 1 << 30, 0}};
    for (const auto& c : cases) {
        size_t stride = 0, total = 0;
        EXPECT_FALSE(CBufferOnVirtualAlloc::Geometry(c.count, c.size, c.align, c.prefix, &stride, &total));
        CBufferOnVirtualAlloc block;
        BYTE* a[2] = {};
        // Allocate is only tried where the count fits the two-entry array a; the huge case is
        // checked through Geometry alone.
        if (c.count <= 2) {
            EXPECT_FALSE(block.Allocate(c.count, c.size, c.align, c.prefix, a));
        }
        EXPECT_EQ(block.Block(), nullptr);
    }
}

TEST(BlockStrategy, FirstBufferHandedOutIsTheHighest)
{
    CAllocatorBuffers<CBufferOnVirtualAlloc> set;
    ASSERT_TRUE(set.Allocate(3, 100, 0, 0));
    BYTE *x = nullptr, *y = nullptr;
    ASSERT_EQ(set.Take(&x), S_OK);
    ASSERT_EQ(set.Take(&y), S_OK);
    // The free list hands out from the top, so the first Take returns the highest address.
    EXPECT_GT(x, y);
    EXPECT_EQ(set.FreeCount(), 1);
    set.Give(x);
    set.Give(y);
    EXPECT_EQ(set.FreeCount(), 3);
}

namespace {

std::vector<bool> Committed(const CGreedMemoryAllocator& a)
{
    std::vector<bool> v;
    const auto& set = a.BufferSet();
    for (LONG i = 0; i < set.Count(); ++i)
        v.push_back(set.Entries()[i].block != nullptr);
    return v;
}

struct GreedFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(CGreedMemoryAllocator::CreateInstance(&obj), S_OK); }
    void TearDown() override { obj->Release(); }
    void Commit(LONG n)
    {
        // The fields are in the order cBuffers, cbBuffer, cbAlign, cbPrefix: n buffers of 5000
        // bytes, aligned to 32 after a 16-byte prefix.
        ALLOCATOR_PROPERTIES req{n, 5000, 32, 16}, act{};
        ASSERT_EQ(obj->SetProperties(&req, &act), S_OK);
        ASSERT_EQ(obj->Commit(), S_OK);
    }
    IMediaSample* Get()
    {
        IMediaSample* s = nullptr;
        // AM_GBF_NOWAIT makes an exhausted allocator fail the check instead of blocking the test.
        EXPECT_EQ(obj->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
        return s;
    }
    CComObject<CGreedMemoryAllocator>* obj = nullptr;
};

}  // namespace

TEST_F(GreedFixture, CommitsLazilyAndKeepsOneIdleBuffer)
{
    Commit(4);
    // After Commit only the top two of four entries have memory.
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{false, false, true, true}));
    IMediaSample* s[4];
    s[0] = Get();
    s[1] = Get();
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{false, false, true, true}));
    s[2] = Get();
    // Each further take beyond those two commits the next lower entry, so memory grows only with
    // demand.
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{false, true, true, true}));
    s[3] = Get();
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{true, true, true, true}));
    for (IMediaSample* x : s) {
        BYTE* p = nullptr;
        ASSERT_EQ(x->GetPointer(&p), S_OK);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) - 16) % 32, 0u);
        std::memset(p - 16, 0x33, 16 + static_cast<size_t>(x->GetSize()));
    }
    BYTE* last = nullptr;
    s[1]->GetPointer(&last);
    // After returns in mixed order only entry 3 keeps memory, and it holds the address of s[1],
    // the last sample returned.
    for (int i : {2, 0, 3, 1})
        s[i]->Release();
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(obj->BufferSet().Entries()[3].address, last);
    // The next GetBuffer takes the buffer that kept its memory.
    IMediaSample* again = Get();
    BYTE* p = nullptr;
    again->GetPointer(&p);
    EXPECT_EQ(p, last);
    again->Release();
    obj->Decommit();
}

TEST_F(GreedFixture, SingleBufferIsCommittedAtFirstUse)
{
    Commit(1);
    // With a single buffer, Commit maps nothing. The first GetBuffer commits it, and returning it
    // keeps the memory.
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{false}));
    IMediaSample* s = Get();
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{true}));
    s->Release();
    EXPECT_EQ(Committed(*obj), (std::vector<bool>{true}));
    obj->Decommit();
}

TEST(GreedStrategy, AlignmentAboveTheGranularity)
{
    CGreedAllocatorBuffers<CGreedArrayOnVirtualAlloc> set;
    ASSERT_TRUE(set.Allocate(2, 1000, 131072, 8));
    // The greedy array's block covers one buffer (8 + 1000 = 1008) plus 65536 of slack for
    // aligning above the granularity, not a whole 131072 stride.
    EXPECT_EQ(set.Array().BlockSize(), 1008u + 65536u);
    for (LONG i = 0; i < 2; ++i) {
        BYTE* p = nullptr;
        ASSERT_EQ(set.Take(&p), S_OK);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) - 8) % 131072, 0u);
        std::memset(p - 8, 7, 1008);
    }
    // Alignment 3 and a negative prefix are refused, as in the block strategy.
    EXPECT_FALSE(set.Allocate(2, 1000, 3, 0));
    EXPECT_FALSE(set.Allocate(2, 1000, 1, -8));
}

TEST(SamplePool, GrowsWhenEveryObjectIsOut)
{
    CSamplePool pool(40, 8);
    // Allocate(0) starts with no objects; each Pop on an empty pool creates one, so three pops
    // give Created() == 3.
    ASSERT_TRUE(pool.Allocate(0));
    void* a = pool.Pop();
    ASSERT_NE(a, nullptr);
    void* b = pool.Pop();
    void* c = pool.Pop();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool.Created(), 3);
    EXPECT_EQ(pool.FreeCount(), 0);
    std::memset(a, 0xFF, 40);
    pool.Push(a);
    pool.Push(b);
    pool.Push(c);
    EXPECT_EQ(pool.FreeCount(), 3);
    void* d = pool.Pop();
    // Pop is last in, first out: c, pushed last, comes back first.
    EXPECT_EQ(d, c);
    EXPECT_EQ(static_cast<BYTE*>(d)[0], 0);  // zero-filled when taken
    pool.Push(d);
    ASSERT_TRUE(pool.Allocate(2));
    // Allocate(2) rebuilds the pool with two objects, so Created() restarts at 2.
    EXPECT_EQ(pool.Created(), 2);
    pool.Push(pool.Pop());
}
