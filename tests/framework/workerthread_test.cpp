// The worker thread: start, wake, stop by telling and joining.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "framework/worker_thread.h"
#include "platform/time.h"

namespace {

constexpr DWORD kWait = 30000;  // a bound for waits that must succeed

struct Owner {
    CWorkerThread worker;
    std::atomic<int> wakes{0};
    std::atomic<int> exits{0};
    std::atomic<DWORD> seenId{0};
    HANDLE ticked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Owner()
    {
        worker.Stop(INFINITE, FALSE);
        CloseHandle(ticked);
        CloseHandle(gate);
    }
};

// Waits for wakes and leaves when the running flag is cleared.
unsigned Loop(void* p)
{
    auto* o = static_cast<Owner*>(p);
    o->seenId = GetCurrentThreadId();
    while (WaitForSingleObject(o->worker.WakeEvent(), INFINITE) == WAIT_OBJECT_0 && o->worker.IsRunning()) {
        ++o->wakes;
        SetEvent(o->ticked);
    }
    ++o->exits;
    return 0;
}

// Ignores the wake event and the flag until the test opens the gate.
unsigned Stubborn(void* p)
{
    auto* o = static_cast<Owner*>(p);
    WaitForSingleObject(o->gate, INFINITE);
    ++o->exits;
    return 0;
}

// Stops its own worker object from the worker thread.
unsigned SelfStop(void* p)
{
    auto* o = static_cast<Owner*>(p);
    o->worker.Stop(INFINITE, FALSE);
    ++o->exits;
    SetEvent(o->ticked);
    return 0;
}

}  // namespace

TEST(WorkerThread, RefusesMissingArguments)
{
    Owner o;
    EXPECT_EQ(E_INVALIDARG, o.worker.Start(&o, nullptr));
    EXPECT_EQ(E_INVALIDARG, o.worker.Start(nullptr, Loop));
    EXPECT_EQ(nullptr, o.worker.ThreadHandle());
    EXPECT_EQ(nullptr, o.worker.WakeEvent());
    EXPECT_FALSE(o.worker.IsRunning());
    EXPECT_FALSE(o.worker.Signal());
}

TEST(WorkerThread, WakesAndStops)
{
    Owner o;
    ASSERT_EQ(S_OK, o.worker.Start(&o, Loop));
    EXPECT_TRUE(o.worker.IsRunning());
    EXPECT_NE(nullptr, o.worker.ThreadHandle());
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(o.worker.Signal());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(o.ticked, kWait));
        EXPECT_EQ(i, o.wakes.load());
    }
    EXPECT_EQ(o.worker.ThreadId(), o.seenId.load());
    o.worker.Stop(INFINITE, FALSE);
    EXPECT_EQ(1, o.exits.load());  // joined: the routine has returned
    EXPECT_FALSE(o.worker.IsRunning());
    EXPECT_EQ(nullptr, o.worker.ThreadHandle());
    EXPECT_EQ(nullptr, o.worker.WakeEvent());
    EXPECT_FALSE(o.worker.Signal());
    o.worker.Stop(0, FALSE);  // stopping again is harmless
}

TEST(WorkerThread, StartStopsTheOldThreadFirst)
{
    Owner o;
    ASSERT_EQ(S_OK, o.worker.Start(&o, Loop));
    const DWORD firstId = o.worker.ThreadId();
    ASSERT_EQ(S_OK, o.worker.Start(&o, Loop));
    EXPECT_EQ(1, o.exits.load());
    EXPECT_NE(firstId, o.worker.ThreadId());
    o.worker.Stop(INFINITE, FALSE);
    EXPECT_EQ(2, o.exits.load());
}

TEST(WorkerThread, StopJoinsEvenWithZeroTimeoutAndTerminate)
{
    // The thread is never killed: Stop(0, TRUE) returns only after the
    // routine has ended, whenever that is.
    Owner o;
    ASSERT_EQ(S_OK, o.worker.Start(&o, Stubborn));
    std::atomic<int> exitsSeenByStop{-1};
    std::thread stopper([&] {
        o.worker.Stop(0, TRUE);
        exitsSeenByStop = o.exits.load();
    });
    SetEvent(o.gate);
    stopper.join();
    EXPECT_EQ(1, exitsSeenByStop.load());
    EXPECT_EQ(nullptr, o.worker.ThreadHandle());
}

TEST(WorkerThread, StopFromTheWorkerItselfDoesNotDeadlock)
{
    Owner o;
    ASSERT_EQ(S_OK, o.worker.Start(&o, SelfStop));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(o.ticked, kWait));
    EXPECT_EQ(1, o.exits.load());
    EXPECT_FALSE(o.worker.IsRunning());
    EXPECT_EQ(nullptr, o.worker.ThreadHandle());
}

// RequestStop only tells: the routine leaves on its own and the handles
// stay for the Stop that joins it.
TEST(WorkerThread, RequestStopTellsAndStopJoins)
{
    Owner o;
    ASSERT_EQ(S_OK, o.worker.Start(&o, Loop));
    o.worker.RequestStop();
    EXPECT_FALSE(o.worker.IsRunning());
    for (int i = 0; i < 3000 && o.exits.load() == 0; ++i)
        Sleep(1);
    EXPECT_EQ(1, o.exits.load());
    EXPECT_NE(nullptr, o.worker.ThreadHandle());
    o.worker.Stop(INFINITE, FALSE);
    EXPECT_EQ(nullptr, o.worker.ThreadHandle());
}

// Stops and starts on two threads at once: each Stop closes only the thread
// it joined, so every thread started is joined exactly once.
TEST(WorkerThread, ConcurrentStartAndStopJoinEveryThread)
{
    Owner o;
    std::thread starter([&] {
        for (int i = 0; i < 200; ++i)
            o.worker.Start(&o, Loop);
    });
    for (int i = 0; i < 200; ++i)
        o.worker.Stop(INFINITE, FALSE);
    starter.join();
    o.worker.Stop(INFINITE, FALSE);
    EXPECT_EQ(nullptr, o.worker.ThreadHandle());
    EXPECT_EQ(200, o.exits.load());
}

TEST(WorkerThread, DestructorStopsTheThread)
{
    struct Ref {
        CWorkerThread* worker = nullptr;
        std::atomic<int> exits{0};
    } ref;
    auto routine = [](void* p) -> unsigned {
        auto* r = static_cast<Ref*>(p);
        while (WaitForSingleObject(r->worker->WakeEvent(), INFINITE) == WAIT_OBJECT_0 && r->worker->IsRunning()) {
        }
        ++r->exits;
        return 0;
    };
    ref.worker = new CWorkerThread;
    ASSERT_EQ(S_OK, ref.worker->Start(&ref, routine));
    delete ref.worker;
    EXPECT_EQ(1, ref.exits.load());
}
