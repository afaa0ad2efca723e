// Support utilities: growable buffers, guarded delivery and copy, the
// section guard and the section timer.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include "framework/guards.h"
#include "framework/heap_buffer.h"
#include "framework/section_timer.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "stub_pins.h"

namespace {

// An input pin whose Receive answers a set result or throws.
struct ScriptedPin : StubMemInputPin {
    // What Receive returns when raise is not set.
    HRESULT result = S_OK;
    // When set, Receive throws, which exercises DeliverSample's exception path.
    bool raise = false;
    // Recorded before any throw, so the test can check that the sample was passed through.
    IMediaSample* seen = nullptr;

    HRESULT Receive(IMediaSample* sample) override
    {
        seen = sample;
        if (raise)
            throw std::runtime_error("receive failed");
        return result;
    }
};

}  // namespace

TEST(HeapBuffer, KeepsBlockWhileLargeEnough)
{
    CHeapBuffer b;
    EXPECT_EQ(nullptr, b.Data());
    // Shrinking keeps the same block, its capacity and its contents. Growing reallocates with
    // capacity equal to the new size exactly, as the 200 below shows.
    ASSERT_EQ(S_OK, b.SetSize(100));
    BYTE* first = b.Data();
    ASSERT_NE(nullptr, first);
    first[10] = 0x42;
    ASSERT_EQ(S_OK, b.SetSize(50));
    EXPECT_EQ(first, b.Data());
    EXPECT_EQ(50u, b.Size());
    EXPECT_EQ(100u, b.Capacity());
    EXPECT_EQ(0x42, b.Data()[10]);
    ASSERT_EQ(S_OK, b.SetSize(200));
    EXPECT_EQ(200u, b.Capacity());
    EXPECT_EQ(200u, b.Size());

    // With TRUE, all 64 requested bytes take the fill value, not only bytes beyond the previous
    // size.
    ASSERT_EQ(S_OK, b.Resize(64, TRUE, 0xAB));
    for (DWORD i = 0; i < 64; ++i)
        ASSERT_EQ(0xAB, b.Data()[i]);
    b.Free();
    EXPECT_EQ(nullptr, b.Data());
    EXPECT_EQ(0u, b.Size());
    EXPECT_EQ(0u, b.Capacity());
}

TEST(HeapBuffer, GetAtStaysInside)
{
    CHeapBuffer b;
    // GetAt returns null for an unallocated buffer and for any index outside 0 to Size - 1,
    // negative indexes included.
    EXPECT_EQ(nullptr, b.GetAt(0));
    ASSERT_EQ(S_OK, b.SetSize(8));
    EXPECT_EQ(b.Data(), b.GetAt(0));
    EXPECT_EQ(b.Data() + 7, b.GetAt(7));
    EXPECT_EQ(nullptr, b.GetAt(8));
    EXPECT_EQ(nullptr, b.GetAt(-1));
}

TEST(HeapBuffer, CopyInReportsWhatFits)
{
    CHeapBuffer b;
    ASSERT_EQ(S_OK, b.Resize(8, TRUE, 0));
    const BYTE src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // CopyIn(src, count, offset) copies what fits from the offset. For example, 10 bytes at offset
    // 5 into 8 bytes copies 3 and returns S_FALSE, and an offset at the end copies nothing but
    // also returns S_FALSE.
    EXPECT_EQ(S_OK, b.CopyIn(src, 4, 2));
    EXPECT_EQ(0, std::memcmp(b.Data() + 2, src, 4));
    EXPECT_EQ(S_FALSE, b.CopyIn(src, 10, 5));  // 3 bytes fit
    EXPECT_EQ(0, std::memcmp(b.Data() + 5, src, 3));
    EXPECT_EQ(S_FALSE, b.CopyIn(src, 1, 8));  // nothing fits
    // A null source is an error only when there is something to copy.
    EXPECT_EQ(E_POINTER, b.CopyIn(nullptr, 1, 0));
    EXPECT_EQ(S_OK, b.CopyIn(nullptr, 0, 0));
}

TEST(VirtualBuffer, RoundsToPages)
{
    CVirtualBuffer b;
    ASSERT_EQ(S_OK, b.SetSize(5000));
    // Capacity rounds up to 4096-byte pages: 5000 becomes 8192 and 9000 becomes 12288.
    EXPECT_EQ(8192u, b.Capacity());
    EXPECT_EQ(5000u, b.Size());
    BYTE* block = b.Data();
    block[8191] = 1;  // the whole capacity is usable
    ASSERT_EQ(S_OK, b.Resize(8000, TRUE, 0x11));
    EXPECT_EQ(block, b.Data());
    EXPECT_EQ(0x11, b.Data()[7999]);
    // GetAt is bounded by Size (8000), not by Capacity (8192).
    EXPECT_EQ(nullptr, b.GetAt(8000));
    ASSERT_EQ(S_OK, b.SetSize(9000));
    EXPECT_EQ(12288u, b.Capacity());
    b.Free();
    EXPECT_EQ(nullptr, b.Data());

    DWORD size = 0;
    // A zero size gives null. So does 0xFFFFFFFF, which cannot be rounded up within a DWORD, and
    // that case also sets the size to 0.
    EXPECT_EQ(nullptr, VirtualAllocRounded(&size));
    size = 0xFFFFFFFFu;
    EXPECT_EQ(nullptr, VirtualAllocRounded(&size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, VirtualAllocRounded(nullptr));
    size = 1;
    void* p = VirtualAllocRounded(&size);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(4096u, size);
    VirtualFreeBlock(p, size);
    VirtualFreeBlock(nullptr, 4096);
}

TEST(TaskMemBuffer, AttachDetachAndCopy)
{
    CTaskMemBuffer b;
    // Attach takes the CoTaskMemAlloc block with size and capacity set to its length. Detach hands
    // the block back and empties the buffer, leaving the caller to free it.
    ASSERT_EQ(b.SetSize(16), S_OK);
    std::memset(b.Data(), 7, 16);
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(4));
    std::memcpy(block, "abcd", 4);
    b.Attach(block, 4);  // the old block is freed (ASan would see a leak)
    EXPECT_EQ(b.Data(), block);
    EXPECT_EQ(b.Size(), 4u);
    EXPECT_EQ(b.Capacity(), 4u);
    CTaskMemBuffer copy;
    // CopyFrom allocates its own block holding the same bytes.
    ASSERT_EQ(copy.CopyFrom(b), S_OK);
    EXPECT_NE(copy.Data(), b.Data());
    EXPECT_EQ(std::memcmp(copy.Data(), "abcd", 4), 0);
    DWORD size = 0;
    BYTE* taken = b.Detach(&size);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Size(), 0u);
    CoTaskMemFree(taken);
    ASSERT_EQ(copy.SetSize(2), S_OK);  // keeps the block
    EXPECT_EQ(copy.Capacity(), 4u);
}

TEST(Guards, DeliverSample)
{
    ScriptedPin pin;
    auto* sample = reinterpret_cast<IMediaSample*>(&pin);  // only passed through
    // A null pin gives E_INVALIDARG. Otherwise Receive's result comes back unchanged, successes
    // and failures alike, and an exception from Receive becomes E_UNEXPECTED.
    EXPECT_EQ(E_INVALIDARG, DeliverSample(nullptr, sample));
    pin.result = S_FALSE;
    EXPECT_EQ(S_FALSE, DeliverSample(&pin, sample));
    EXPECT_EQ(sample, pin.seen);
    pin.result = VFW_E_WRONG_STATE;
    EXPECT_EQ(VFW_E_WRONG_STATE, DeliverSample(&pin, sample));
    pin.raise = true;
    EXPECT_EQ(E_UNEXPECTED, DeliverSample(&pin, sample));
}

TEST(Guards, GuardedCopy)
{
    const char src[6] = "abcde";
    char dst[6] = {};
    EXPECT_TRUE(GuardedCopy(dst, src, 6));
    EXPECT_STREQ("abcde", dst);
    // Null pointers are accepted only with a zero length.
    EXPECT_TRUE(GuardedCopy(nullptr, nullptr, 0));
    EXPECT_FALSE(GuardedCopy(nullptr, src, 1));
    EXPECT_FALSE(GuardedCopy(dst, nullptr, 1));
}

TEST(Guards, SectionGuardHoldsForItsScope)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // The probe runs on a second thread, because a critical section can be re-entered by its owner
    // and a same-thread TryEnter would succeed.
    auto tryFromOtherThread = [&cs] {
        bool got = false;
        std::thread t([&] {
            got = TryEnterCriticalSection(&cs) != FALSE;
            if (got)
                LeaveCriticalSection(&cs);
        });
        t.join();
        return got;
    };
    {
        // Held from construction to the end of the scope, so the other thread fails inside the
        // scope and succeeds after it.
        CSectionGuard guard(&cs);
        EXPECT_FALSE(tryFromOtherThread());
    }
    EXPECT_TRUE(tryFromOtherThread());
    DeleteCriticalSection(&cs);
}

TEST(SectionTimer, CountsSections)
{
    VgScopedRegistry registry;
    CSectionTimer timer(nullptr);
    // A null name reads back as an empty string.
    EXPECT_STREQ("", timer.Name());
    EXPECT_NE(0u, CSectionTimer::ClockMHz());
    EXPECT_EQ(0, timer.Count());
    timer.Start();
    const ULONGLONG firstStart = timer.StartStamp();
    EXPECT_EQ(firstStart, timer.FirstStamp());
    // Stop returns the ticks of that section. Ticks sums them over sections, and Count counts the
    // Start/Stop pairs.
    const ULONGLONG a = timer.Stop();
    timer.Start();
    EXPECT_EQ(firstStart, timer.FirstStamp());  // only the first start sets it
    const ULONGLONG b = timer.Stop();
    EXPECT_EQ(2, timer.Count());
    EXPECT_EQ(a + b, timer.Ticks());
    EXPECT_GE(timer.LastStamp(), timer.StartStamp());

    CSectionTimer named("deliver");
    named.Start();
    named.Stop();
    // Reset clears the count, ticks and first stamp but keeps the name.
    named.Reset();
    EXPECT_STREQ("deliver", named.Name());
    EXPECT_EQ(0, named.Count());
    EXPECT_EQ(0u, named.Ticks());
    EXPECT_EQ(0u, named.FirstStamp());
}

TEST(SectionTimer, ClockFromRegistryOrMeasured)
{
    VgScopedRegistry registry;
    DWORD mhz = 1;
    // A null output pointer fails.
    EXPECT_FALSE(GetCpuClockMHz(nullptr, FALSE));

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD value = 2397;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"~MHz", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
    RegCloseKey(key);
    // Without measuring, the clock comes from the "~MHz" value written under the first processor's
    // key.
    EXPECT_TRUE(GetCpuClockMHz(&mhz, FALSE));
    EXPECT_EQ(2397u, mhz);

    // Measuring ignores the registry.
    EXPECT_TRUE(GetCpuClockMHz(&mhz, TRUE));
    EXPECT_NE(0u, mhz);
}
