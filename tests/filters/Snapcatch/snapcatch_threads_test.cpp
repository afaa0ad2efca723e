// The grabber's threads: the streaming thread waiting for the event window's
// thread, stop and flush releasing it, stale records, the window outliving
// the filter on another thread, and captures beside a running stream.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "platform/gdi.h"
#include "platform/window.h"
#include "snapcatch_fixture.h"
#include "watchdog.h"

namespace {

// Every frame is W x H at 2 bytes per pixel, so each payload is 32 * 16 * 2 = 1024 bytes, the same
// size each test passes to Connect.
constexpr int W = 32, H = 16;

// Builds one script step whose payload is the given byte repeated across the frame and which lasts
// 400000 units, so a step starting at 400000 stops at 800000.
ScriptStep Frame(BYTE fill, REFERENCE_TIME start)
{
    ScriptStep s;
    s.payload.assign(W * H * 2, fill);
    s.start = start;
    s.stop = start + 400000;
    return s;
}

// A thread that owns the event window: it advises, then pumps while told to.
class WindowThread {
public:
    // Advise runs on the new thread, and that thread waits with its queue. The constructor spins
    // on m_ready until the thread has stored its id and the Advise result, so Advised() and Id()
    // are valid once it returns.
    explicit WindowThread(ComPtr<IConnectionPoint> point, IUnknown* sink) : m_point(std::move(point))
    {
        m_thread = std::thread([this, sink] {
            m_id = GetCurrentThreadId();
            m_advised = m_point->Advise(sink, &m_cookie);
            m_ready = true;
            while (!m_quit.load()) {
                if (m_pump.load()) {
                    MSG msg;
                    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                        DispatchMessageA(&msg);
                }
                // The wait returns after at most 2 ms even with no input, so the loop rechecks
                // m_quit and m_pump. While m_pump is false, posted messages stay queued and are
                // not dispatched.
                MsgWaitForMultipleObjectsEx(0, nullptr, 2, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            }
            // Join(false) skips Unadvise, leaving the sink advised when the thread ends.
            if (m_unadvise)
                m_point->Unadvise(m_cookie);
            m_point = nullptr;
        });
        while (!m_ready.load())
            std::this_thread::yield();
    }
    ~WindowThread() { Join(); }
    void Pump(bool on) { m_pump = on; }
    // m_unadvise is stored before m_quit because the thread reads it only after it sees m_quit. A
    // later call from the destructor finds the thread no longer joinable and does nothing.
    void Join(bool unadvise = true)
    {
        m_unadvise = unadvise;
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    HRESULT Advised() const { return m_advised; }
    DWORD Id() const { return m_id; }

private:
    ComPtr<IConnectionPoint> m_point;
    std::thread m_thread;
    // m_pump starts true, so the thread dispatches until a test calls Pump(false).
    std::atomic<bool> m_ready{false}, m_pump{true}, m_quit{false}, m_unadvise{true};
    DWORD m_cookie = 0;
    HRESULT m_advised = E_FAIL;
    std::atomic<DWORD> m_id{0};
};

// Over 30 rounds the sleep before Stop cycles through 0, 1 and 2 ms, so Stop lands at different
// points of the push while the window thread's queue is held.
TEST_F(SnapcatchGraph, StopReleasesAStreamWaitingForABlockedPumpManyTimes)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    auto eventsRef = New<RecordingSink>();
    RecordingSink& events = *eventsRef;
    WindowThread window(EventPoint(), &events);
    ASSERT_EQ(S_OK, window.Advised());
    window.Pump(false);
    // Each round replays the same two frames after a Run, and every round keeps the pump off
    // except for a 5 ms burst.
    for (int round = 0; round < 30; ++round) {
        source->SetScript({Frame(1, 0), Frame(2, 400000)});
        ASSERT_EQ(S_OK, control->Run());
        std::atomic<bool> pushed{false};
        std::thread streaming([&] {
            source->PushAll();
            pushed = true;
        });
        // The stream waits for a window thread that does not pump.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        ASSERT_EQ(S_OK, control->Stop());
        streaming.join();
        EXPECT_TRUE(pushed.load());
        // Nothing fires for the stopped stream, even once the pump runs.
        const size_t fired = events.Count();
        window.Pump(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        window.Pump(false);
        EXPECT_EQ(events.Count(), fired) << "round " << round;
    }
    // Across all rounds, not one event from a stopped stream ever reached the sink.
    EXPECT_EQ(events.Count(), 0u);
}

// The flush comes while the first sample waits on a window thread that does not pump. Its record
// must be dropped, not delivered once pumping resumes.
TEST_F(SnapcatchGraph, FlushReleasesTheWaitAndItsRecordNeverFiresLater)
{
    Watchdog dog(std::chrono::seconds(60));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    auto eventsRef = New<RecordingSink>();
    RecordingSink& events = *eventsRef;
    WindowThread window(EventPoint(), &events);
    window.Pump(false);
    source->SetScript({Frame(1, 0)});
    ASSERT_EQ(S_OK, control->Run());
    std::thread streaming([&] { source->PushAll(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(S_OK, in->BeginFlush());
    streaming.join();
    ASSERT_EQ(S_OK, in->EndFlush());
    // The next sample's wait ends only with its own record: the pump now runs
    // and exactly that one is fired.
    window.Pump(true);
    source->SetScript({Frame(2, 400000)});
    source->PushAll();
    auto calls = events.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // Start 400000 in 100 ns units is 0.04 s, which is the second frame rather than the flushed
    // first one.
    EXPECT_DOUBLE_EQ(calls[0].dblTime, 0.04);
    EXPECT_EQ(calls[0].thread, window.Id());
}

// Sink a is advised on the window thread and sink b on the test thread. Both must see the 40
// samples in script order, with sample i at i * 0.04 s, and every call must arrive on the window
// thread.
TEST_F(SnapcatchGraph, EventsOfEverySampleArriveInOrderWhileStreaming)
{
    Watchdog dog(std::chrono::seconds(60));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    auto aRef = New<RecordingSink>(), bRef = New<RecordingSink>();
    RecordingSink &a = *aRef, &b = *bRef;
    WindowThread window(EventPoint(), &a);
    // A second sink advised from this thread: still fired on the window's thread.
    ComPtr<IConnectionPoint> point = EventPoint();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&b, &cookie));
    std::vector<ScriptStep> script;
    for (int i = 0; i < 40; ++i)
        script.push_back(Frame(BYTE(i), i * 400000));
    source->SetScript(script);
    ASSERT_EQ(S_OK, control->Run());
    std::thread streaming([&] { source->PushAll(); });
    streaming.join();
    for (RecordingSink* s : {&a, &b}) {
        auto calls = s->Calls();
        ASSERT_EQ(calls.size(), 40u);
        for (int i = 0; i < 40; ++i) {
            EXPECT_DOUBLE_EQ(calls[i].dblTime, i * 0.04);
            EXPECT_EQ(calls[i].thread, window.Id());
        }
    }
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
}

// The fire message is still queued when the graph and filter are released here. Pumping afterwards
// must deliver nothing.
TEST_F(SnapcatchGraph, ReleasingTheFilterOffTheWindowsThreadNeverReachesTheFreedProxy)
{
    Watchdog dog(std::chrono::seconds(60));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    auto eventsRef = New<RecordingSink>();
    RecordingSink& events = *eventsRef;
    auto window = std::make_unique<WindowThread>(EventPoint(), &events);
    window->Pump(false);
    source->SetScript({Frame(1, 0)});
    ASSERT_EQ(S_OK, control->Run());
    std::thread streaming([&] { source->PushAll(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(S_OK, control->Stop());
    streaming.join();
    // The fire message still waits in the window thread's queue. Let the
    // filter go here, then let the window's thread run its queue.
    grabber = nullptr;
    Close();
    source = nullptr;  // gone with the graph
    sink = nullptr;
    window->Pump(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unadvise is skipped because the filter it belongs to is already gone.
    window->Join(false);
    EXPECT_EQ(events.Count(), 0u);
}

// The stream waits on a window thread that does not pump. Ending that thread must let both samples
// through to the downstream sink.
TEST_F(SnapcatchGraph, AWindowThreadThatEndsReleasesTheWaitingStream)
{
    Watchdog dog(std::chrono::seconds(60));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    auto eventsRef = New<RecordingSink>();
    RecordingSink& events = *eventsRef;
    auto window = std::make_unique<WindowThread>(EventPoint(), &events);
    window->Pump(false);
    source->SetScript({Frame(1, 0), Frame(2, 400000)});
    ASSERT_EQ(S_OK, control->Run());
    std::thread streaming([&] { source->PushAll(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    window->Join(true);  // its window dies with it
    streaming.join();
    // Both frames arrived downstream, so the second sample was not stuck behind the first one's
    // wait.
    EXPECT_EQ(Samples().size(), 2u);
}

// A capturer thread calls CaptureVideoFrame continuously while 20 frames stream, and odd rounds
// also flush. Each call either returns a bitmap, which the capturer frees, or VFW_E_WRONG_STATE.
TEST_F(SnapcatchGraph, CapturesBesideAStreamThatStopsAndFlushes)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(Connect(MakeRawVideoType(kFrameYUY2, W, H), W * H * 2));
    std::vector<ScriptStep> script;
    for (int i = 0; i < 20; ++i)
        script.push_back(Frame(BYTE(i * 10), i * 400000));
    for (int round = 0; round < 10; ++round) {
        source->SetScript(script);
        ASSERT_EQ(S_OK, control->Run());
        std::atomic<bool> done{false};
        std::thread capturer([&] {
            while (!done.load()) {
                LONG h = 0;
                // The second argument cycles through 0 to 4 across rounds.
                const HRESULT hr = grabber->CaptureVideoFrame(&h, round % 5);
                if (hr == S_OK)
                    EXPECT_TRUE(DeleteObject(LongToHandle<HBITMAP>(h)));
                else
                    EXPECT_EQ(hr, VFW_E_WRONG_STATE);
            }
        });
        std::thread streaming([&] { source->PushAll(); });
        if (round % 2) {
            in->BeginFlush();
            in->EndFlush();
        }
        streaming.join();
        // The capturer keeps running until after Stop, so it also calls into the stopped filter.
        ASSERT_EQ(S_OK, control->Stop());
        done = true;
        capturer.join();
    }
}

}  // namespace
