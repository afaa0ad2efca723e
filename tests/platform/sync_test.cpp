// Events, semaphores, mutexes, threads, waits with time-outs, critical
// sections and interlocked operations. Threads meet through the objects
// under test; no sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "platform/sync.h"

namespace {

// Closes a handle at scope exit.
struct Handle {
    // Tests the platform's Win32-style synchronisation calls. Each test creates its objects
    // through Handle, so they are closed even when an assertion returns early. Threads are
    // coordinated only through the object under test, never through sleeps. The expected counts
    // are exact, so a lost wake-up or a lost update fails the test instead of merely slowing it.
    HANDLE h;
    // EXPECT rather than ASSERT: a failed creation is recorded, but the constructor cannot abort
    // the test.
    Handle(HANDLE x) : h(x) { EXPECT_NE(h, nullptr); }
    ~Handle() { CloseHandle(h); }
    // The implicit conversion lets a Handle be passed wherever a HANDLE is expected.
    operator HANDLE() const { return h; }
};

TEST(Events, AutoResetIsTakenByOneWait)
{
    // Auto-reset and created signalled, so the first zero-time-out wait takes the signal and
    // resets it.
    Handle e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e, 5), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(SetEvent(e));  // not counted
    // The two SetEvent calls leave one signal, so exactly one wait succeeds after them.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Events, ManualResetStaysUntilReset)
{
    Handle e = CreateEventW(nullptr, TRUE, FALSE, u"named objects are private");
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    // A manual-reset event is not consumed by a successful wait; it stays set until ResetEvent.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 1), WAIT_TIMEOUT);
}

TEST(Events, ManualResetReleasesEveryWaiter)
{
    Handle e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    // The event stays set, so a thread that only starts waiting after this call still succeeds,
    // and all four count regardless of timing.
    SetEvent(e);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken, 4);
}

TEST(Semaphores, CountAndMaximum)
{
    Handle s = CreateSemaphoreW(nullptr, 1, 3, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // Count 0 + 2 = 2, within the maximum of 3; previous receives the count before the release.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    SetLastError(0);
    // 2 + 2 = 4 exceeds the maximum of 3, so the call fails and leaves the count at 2, as the next
    // release's previous shows.
    EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 2);
    // The count is now 3, so exactly three waits succeed and the fourth times out.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

    // Each pair must be rejected: a negative initial count, an initial count above the maximum,
    // and a maximum of 0.
    for (auto [initial, maximum] : {std::pair{-1, 2}, std::pair{3, 2}, std::pair{0, 0}}) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreW(nullptr, initial, maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Semaphores, ProducerAndConsumers)
{
    constexpr int kItems = 2000;
    // The maximum equals kItems, so every release fits even if no consumer has run yet.
    Handle s = CreateSemaphoreW(nullptr, 0, kItems, nullptr);
    std::atomic<int> consumed{0};
    LONG counter = 0;
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i)
        consumers.emplace_back([&] {
            // Each of the 4 consumers takes 2000 / 4 = 500 items, so together they consume exactly
            // what was released.
            for (int n = 0; n < kItems / 4; ++n) {
                ASSERT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
                InterlockedIncrement(&counter);
                ++consumed;
            }
        });
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(ReleaseSemaphore(s, 1, nullptr));
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(consumed, kItems);
    EXPECT_EQ(counter, kItems);
    // Every unit released was taken, so the count is back to 0.
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(Waits, AnyGivesTheLowestSignalledIndexAndTakesOnlyIt)
{
    Handle a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Handle b = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    Handle c = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE all[] = {a, b, c};
    // a is unsignalled, so index 1 (b) wins. Only b is reset; c stays set for the next call.
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 3), WAIT_TIMEOUT);
    // Woken by another thread.
    std::thread t([&] { SetEvent(c); });
    // Whether SetEvent runs before or during the wait, c is the only event that can be signalled,
    // so index 2 is the result.
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
    t.join();
}

TEST(Waits, AllTakesEverythingAtOnceOrNothing)
{
    Handle a = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    Handle b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Handle s = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    HANDLE all[] = {a, b, s};
    // b is unsignalled, so the wait-all fails even though a and s are ready.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 2), WAIT_TIMEOUT);
    // Nothing was taken while one was missing.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    SetEvent(a);
    std::thread t([&] { SetEvent(b); });
    // A wait-all returns WAIT_OBJECT_0 and takes every object together: both auto-reset events are
    // reset and the semaphore drops to 0.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, INFINITE), WAIT_OBJECT_0);
    t.join();
    for (HANDLE h : all)
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
}

TEST(Waits, BadArguments)
{
    Handle e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE twice[] = {e, e};
    SetLastError(0);
    // The same handle twice is rejected for a wait-all, but the wait-any below accepts it and
    // returns index 0, since the manual-reset event stays set.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    // A count of 0 and a count above MAXIMUM_WAIT_OBJECTS both fail.
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e.h);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
    int notAnObject = 0;
    // The address of a local int is not a handle the platform created, so every call on it fails.
    HANDLE bogus = reinterpret_cast<HANDLE>(&notAnObject);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(bogus));
    EXPECT_FALSE(CloseHandle(bogus));
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    // A semaphore handle is refused by SetEvent, so calls check the object's type and not just
    // that the handle is valid.
    EXPECT_FALSE(SetEvent(s));  // not an event
    EXPECT_TRUE(CloseHandle(s));
    // The handle is gone after the first close, so closing it again fails.
    EXPECT_FALSE(CloseHandle(s));
}

TEST(Mutexes, OwnedRecursivelyByOneThread)
{
    Handle m = CreateMutexW(nullptr, TRUE, nullptr);
    // The creator already owns the mutex, so this wait raises the recursion count to 2.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(m, 1), WAIT_TIMEOUT);
        SetLastError(0);
        // Only the owning thread may release; another thread gets ERROR_NOT_OWNER.
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    }).join();
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // Two acquisitions need two releases; a third release fails because the mutex is no longer
    // owned.
    EXPECT_FALSE(ReleaseMutex(m));
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(m));
    }).join();
}

// Writes the running thread's id through p and exits with code 77, which the test reads back.
DWORD RecordId(LPVOID p)
{
    *static_cast<DWORD*>(p) = GetCurrentThreadId();
    return 77;
}

TEST(Threads, SuspendedUntilResumedThenJoinable)
{
    DWORD seen = 0;
    DWORD id = 0;
    Handle t = CreateThread(nullptr, 0, &RecordId, &seen, CREATE_SUSPENDED, &id);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(t), id);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The suspended thread has not run, so its exit code is STILL_ACTIVE, its handle is
    // unsignalled and seen is still 0.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    EXPECT_EQ(seen, 0u);
    // ResumeThread returns the suspend count before the call: 1 from CREATE_SUSPENDED.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(seen, id);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 77u);
    // An exited thread's suspend count is 0, and its handle stays signalled after the first
    // successful wait.
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
}

struct Worker {
    // Auto-reset event; each SetEvent allows one more pass through WorkerLoop.
    HANDLE wake;
    std::atomic<bool> running{true};
    int rounds = 0;
};

DWORD WorkerLoop(LPVOID p)
{
    auto* w = static_cast<Worker*>(p);
    // running is read after each wake, so the loop ends on the first wake after running is
    // cleared, or when the wait fails.
    while (WaitForSingleObject(w->wake, INFINITE) == WAIT_OBJECT_0 && w->running)
        ++w->rounds;
    return 0;
}

// A worker ends by being told and joined; closing its handle early leaves it running safely.
TEST(Threads, StopByTellingAndJoining)
{
    Worker w;
    w.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, &WorkerLoop, &w, 0, nullptr);
    ASSERT_NE(t, nullptr);
    HANDLE copy = nullptr;
    // The duplicate keeps the thread object waitable after the original handle is closed; closing
    // it does not stop the thread.
    ASSERT_TRUE(DuplicateHandle(nullptr, t, nullptr, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(CloseHandle(t));
    // Cleared before SetEvent, so the wake-up that follows is certain to see false and end the
    // loop.
    w.running = false;
    SetEvent(w.wake);
    EXPECT_EQ(WaitForSingleObject(copy, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_TRUE(CloseHandle(w.wake));
    // A null start routine is refused with a null handle.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(CriticalSections, RecursiveAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner may enter again; each entry needs its own LeaveCriticalSection.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // Another thread cannot enter while the section is held, even at recursion depth 2.
    std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        EXPECT_TRUE(TryEnterCriticalSection(&cs));
        LeaveCriticalSection(&cs);
    }).join();

    LONG total = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 1000; ++n) {
                EnterCriticalSection(&cs);
                // A non-atomic read-modify-write, so updates are lost unless the section excludes
                // the other threads; 4 threads × 1000 gives 4000.
                total = total + 1;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(total, 4000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValues)
{
    LONG v = 5;
    // Increment and decrement return the new value; Exchange and ExchangeAdd return the old one.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    // Arguments are destination, exchange and comparand. The original value is always returned,
    // and the write happens only when it equals the comparand.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    // 1 << 40 is beyond 32 bits, so these checks fail if the 64-bit calls truncate.
    LONGLONG w = 1ll << 40;
    EXPECT_EQ(InterlockedIncrement64(&w), (1ll << 40) + 1);
    EXPECT_EQ(InterlockedCompareExchange64(&w, 0, (1ll << 40) + 1), (1ll << 40) + 1);
    EXPECT_EQ(w, 0);
    int x = 0, y = 0;
    PVOID p = &x;
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
    EXPECT_EQ(p, &y);
    EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &y);

    LONG shared = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 10000; ++n)
                InterlockedIncrement(&shared);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads × 10000 increments; any lost update would leave less than 40000.
    EXPECT_EQ(shared, 40000);
}

}  // namespace
