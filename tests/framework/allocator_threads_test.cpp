// The allocators under concurrency: many threads getting and releasing
// buffers, blocked GetBuffer callers woken by returns and by Decommit, and
// decommits that complete when the last sample comes back. Threads meet on
// the allocator's own state (waiter count, free count); nothing sleeps.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "test_allocator_fixture.h"

// Each allocator class listed in AllocatorClasses runs every test in this suite through the shared
// AllocatorTest fixture.
template <class A>
using AllocatorThreads = AllocatorTest<A>;
TYPED_TEST_SUITE(AllocatorThreads, AllocatorClasses);

namespace {

// Spins (yielding) until pred holds; bounded so that a broken allocator
// fails the test instead of hanging it.
template <class P>
bool Eventually(P pred)
{
    // The bound is 50,000,000 yields, so a broken allocator fails the test instead of hanging it.
    for (long i = 0; i < 50'000'000; ++i) {
        if (pred())
            return true;
        std::this_thread::yield();
    }
    // One last check after the bound, so a condition that turns true during the final yield still
    // counts.
    return pred();
}

// Marks the buffer with a thread's tag, checks nobody else wrote it.
bool UseExclusively(IMediaSample* s, BYTE tag)
{
    BYTE* p = nullptr;
    if (s->GetPointer(&p) != S_OK)
        return false;
    const LONG n = s->GetSize();
    // The whole buffer is filled, then only sampled. For n = 4096, i takes 0, 97, …, 4074 (43
    // probes), plus the last byte 4095. A buffer handed to two threads at once would show another
    // thread's tag at some probe.
    std::memset(p, tag, static_cast<size_t>(n));
    for (LONG i = 0; i < n; i += 97)
        if (p[i] != tag)
            return false;
    return p[n - 1] == tag;
}

}  // namespace

TYPED_TEST(AllocatorThreads, ManyThreadsShareFewBuffers)
{
    // Three 4096-byte buffers for eight threads, so GetBuffer calls contend and some block.
    this->Commit(3, 4096);
    constexpr int kThreads = 8, kLoops = 400;
    std::atomic<int> bad{0}, got{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLoops; ++i) {
                IMediaSample* s = nullptr;
                // i = 0, 3, …, 399 is 134 of the 400 loops. Only those may time out without
                // counting as bad.
                const DWORD flags = (i % 3 == 0) ? AM_GBF_NOWAIT : 0;
                const HRESULT hr = this->alloc->GetBuffer(&s, nullptr, nullptr, flags);
                if (hr == VFW_E_TIMEOUT && flags)
                    continue;
                if (hr != S_OK) {
                    ++bad;
                    continue;
                }
                ++got;
                if (!UseExclusively(s, static_cast<BYTE>(t + 1)))
                    ++bad;
                s->Release();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad, 0);
    // More than 8 * 400 / 2 = 1600 of the 3200 attempts must have succeeded.
    EXPECT_GT(got, kThreads * kLoops / 2);
    // After the joins every buffer is back and nobody waits. Decommit then completes at once and
    // leaves only the fixture's reference.
    EXPECT_EQ(this->FreeCount(), 3);
    EXPECT_EQ(this->obj->GetState(), ALLOC_COMMITTED_IDLE);
    EXPECT_EQ(this->obj->WaiterCount(), 0);
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    EXPECT_EQ(this->Refs(), 1u);
}

TYPED_TEST(AllocatorThreads, ReturnedSampleWakesBothWaitersOneGetsIt)
{
    this->Commit(1);
    IMediaSample* held = nullptr;
    // The only buffer is held here, so both waiter threads block in GetBuffer.
    ASSERT_EQ(this->alloc->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    std::atomic<int> served{0};
    std::atomic<bool> releaseNow{false};
    auto waiter = [&] {
        IMediaSample* s = nullptr;
        if (this->alloc->GetBuffer(&s, nullptr, nullptr, 0) == S_OK) {
            ++served;
            // The served thread keeps its sample until told, so the other waiter finds nothing and
            // registers again.
            while (!releaseNow)
                std::this_thread::yield();
            s->Release();
        }
    };
    std::thread a(waiter), b(waiter);
    // Releasing before both threads are registered would not test waking two blocked callers.
    ASSERT_TRUE(Eventually([&] { return this->obj->WaiterCount() == 2; }));
    held->Release();
    // Both woke; one was served, the other registered again.
    ASSERT_TRUE(Eventually([&] { return served == 1 && this->obj->WaiterCount() == 1; }));
    // One sample is out and a caller still waits: the allocator stays exhausted.
    EXPECT_EQ(this->obj->GetState(), ALLOC_EXHAUSTED);
    releaseNow = true;
    a.join();
    b.join();
    // Once the first thread returns its sample, the re-registered waiter gets it, and the buffer
    // then ends free.
    EXPECT_EQ(served, 2);
    EXPECT_EQ(this->FreeCount(), 1);
    this->alloc->Decommit();
}

TYPED_TEST(AllocatorThreads, DecommitWakesBlockedCallersWithNotCommitted)
{
    this->Commit(2);
    IMediaSample *x = nullptr, *y = nullptr;
    // Both buffers are held so all four waiters block.
    ASSERT_EQ(this->alloc->GetBuffer(&x, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(this->alloc->GetBuffer(&y, nullptr, nullptr, 0), S_OK);
    constexpr int kWaiters = 4;
    std::atomic<int> notCommitted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            IMediaSample* s = nullptr;
            // Success counts only as VFW_E_NOT_COMMITTED with s left null. A sample handed out
            // unexpectedly is released rather than kept.
            if (this->alloc->GetBuffer(&s, nullptr, nullptr, 0) == VFW_E_NOT_COMMITTED && !s)
                ++notCommitted;
            else if (s)
                s->Release();
        });
    ASSERT_TRUE(Eventually([&] { return this->obj->WaiterCount() == kWaiters; }));
    EXPECT_EQ(this->alloc->Decommit(), S_OK);
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(notCommitted, kWaiters);
    // Decommit left x and y out, so it stays pending through the first release and completes on
    // the second.
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMIT_PENDING);
    x->Release();
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMIT_PENDING);
    y->Release();
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED);
    EXPECT_EQ(this->Refs(), 1u);
}

TYPED_TEST(AllocatorThreads, DecommitWhileThreadsChurnCompletesWithNothingLost)
{
    constexpr int kThreads = 6, kRounds = 6;
    // The fixture commits round 0. Each later round recommits after the previous round's decommit
    // has completed.
    this->Commit(4, 2048);
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            ASSERT_EQ(this->alloc->Commit(), S_OK);
        }
        std::atomic<int> bad{0}, gets{0};
        // Counted down as workers exit, so the wait below also ends if every worker stops early.
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Each worker keeps going until the allocator says it is
                // decommitted; a bounded count keeps a broken one finite.
                for (int i = 0; i < 200000; ++i) {
                    IMediaSample* s = nullptr;
                    const HRESULT hr = this->alloc->GetBuffer(&s, nullptr, nullptr, 0);
                    // After Decommit every GetBuffer, blocked or new, returns this, and it is the
                    // normal exit. Any other failure stops the worker as bad.
                    if (hr == VFW_E_NOT_COMMITTED)
                        break;
                    if (hr != S_OK) {
                        ++bad;
                        break;
                    }
                    ++gets;
                    if (!UseExclusively(s, static_cast<BYTE>(0x10 + t)))
                        ++bad;
                    s->Release();
                }
                --running;
            });
        // Decommit once the workers are under way.
        ASSERT_TRUE(Eventually([&] { return gets > 50 * kThreads || running == 0; }));
        // Decommit lands after more than 50 * 6 = 300 gets, or once all workers have stopped.
        EXPECT_EQ(this->alloc->Decommit(), S_OK);
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(running, 0);
        // Every buffer came back, the decommit completed and the self
        // reference is gone.
        EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED) << "round " << round;
        EXPECT_EQ(this->Refs(), 1u);
        // Free counts equal totals in both the buffer set and the sample pool, so no buffer or
        // sample stayed outstanding.
        EXPECT_EQ(this->obj->BufferSet().FreeCount(), this->obj->BufferSet().Count());
        EXPECT_EQ(this->obj->Pool().FreeCount(), this->obj->Pool().Created());
        EXPECT_EQ(this->obj->WaiterCount(), 0);
    }
}

TYPED_TEST(AllocatorThreads, SamplesReleasedOnOtherThreadsCompleteThePendingDecommit)
{
    constexpr int kSamples = 5;
    this->Commit(kSamples);
    std::vector<IMediaSample*> held(kSamples);
    for (auto& s : held)
        ASSERT_EQ(this->alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    // All five samples are out, so this Decommit returns S_OK but can only leave the allocator
    // pending.
    ASSERT_EQ(this->alloc->Decommit(), S_OK);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (IMediaSample* s : held)
        threads.emplace_back([&, s] {
            while (!go)
                std::this_thread::yield();
            s->Release();
        });
    // Every thread starts releasing at once, and whichever release comes last completes the
    // pending decommit.
    go = true;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(this->obj->GetState(), ALLOC_DECOMMITTED);
    EXPECT_EQ(this->Refs(), 1u);
}
