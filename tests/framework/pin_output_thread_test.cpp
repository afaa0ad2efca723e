// The output pins' sender: samples queued on one thread go downstream in
// order on the sender thread; stopping joins it and releases what is left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include "fake_sample.h"
#include "framework/pin_output_thread.h"
#include "stub_pins.h"
#include "watchdog.h"

namespace {

constexpr DWORD kWait = 30000;

// A downstream input that records what it receives and can hold the sender
// inside Receive until the test opens its gate.
class CRecordingInput : public StubMemInputPin {
public:
    CRecordingInput()
        : m_arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_gate(CreateEventW(nullptr, TRUE, TRUE, nullptr))
    {
    }
    ~CRecordingInput()
    {
        CloseHandle(m_arrived);
        CloseHandle(m_gate);
    }
    HRESULT Receive(IMediaSample* sample) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_received.push_back(sample);
        }
        SetEvent(m_arrived);
        WaitForSingleObject(m_gate, INFINITE);
        return S_OK;
    }

    void Hold() { ResetEvent(m_gate); }
    void Open() { SetEvent(m_gate); }
    bool WaitArrival() { return WaitForSingleObject(m_arrived, kWait) == WAIT_OBJECT_0; }
    std::vector<IMediaSample*> Received()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }

private:
    HANDLE m_arrived;
    HANDLE m_gate;
    std::mutex m_lock;
    std::vector<IMediaSample*> m_received;
};

struct SenderPin : CPinOutputThread<SenderPin> {
    std::atomic<IMemInputPin*> peer{nullptr};
    IMemInputPin* GetPeerMemInput() const { return peer.load(); }
    IPin* GetConnected() const { return nullptr; }
};

// Waits until the sender has handed every queued sample on.
void WaitDelivered(CRecordingInput& in, size_t n)
{
    for (int i = 0; i < 3000 && in.Received().size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool Settled(const std::vector<std::unique_ptr<CFakeSample>>& s)
{
    for (int i = 0; i < 3000; ++i) {
        bool all = true;
        for (const auto& p : s)
            all = all && p->refs.load() == 1;
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::unique_ptr<CFakeSample>> Samples(int n)
{
    std::vector<std::unique_ptr<CFakeSample>> s;
    for (int i = 0; i < n; ++i)
        s.push_back(std::make_unique<CFakeSample>(16));
    return s;
}

// A started sender whose peer holds the first of `queued` samples in
// Receive.
struct HeldSender {
    HeldSender(SenderPin& pin, CRecordingInput& in, std::vector<std::unique_ptr<CFakeSample>>& s, size_t queued)
    {
        pin.peer = &in;
        in.Hold();
        EXPECT_EQ(S_OK, pin.StartSender());
        for (size_t i = 0; i < queued; ++i)
            EXPECT_TRUE(pin.QueueSample(s[i].get()));
        EXPECT_TRUE(in.WaitArrival());
    }
};

// Starts the sender and queues every sample of s.
template <class Pin>
void StartAndQueue(Pin& pin, const std::vector<std::unique_ptr<CFakeSample>>& s)
{
    ASSERT_EQ(S_OK, pin.StartSender());
    for (const auto& p : s)
        EXPECT_TRUE(pin.QueueSample(p.get()));
}

TEST(PinOutputThread, DeliversInOrderAndGivesEveryReferenceBack)
{
    Watchdog dog(std::chrono::seconds(60));
    CRecordingInput in;
    SenderPin pin;
    pin.peer = &in;
    auto s = Samples(5);
    ASSERT_NO_FATAL_FAILURE(StartAndQueue(pin, s));
    WaitDelivered(in, s.size());
    std::vector<IMediaSample*> got = in.Received();
    ASSERT_EQ(s.size(), got.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].get(), got[i]);
    EXPECT_TRUE(Settled(s));
    pin.StopSender();
    EXPECT_FALSE(pin.IsThreadRunning());
}

// A pin that is told of every delivered sample, with the number of samples
// downstream had received by then.
struct WatchingPin : CPinOutputThread<WatchingPin> {
    CRecordingInput* in = nullptr;
    std::vector<std::pair<IMediaSample*, size_t>> delivered;  // the sender thread's
    IMemInputPin* GetPeerMemInput() const { return in; }
    IPin* GetConnected() const { return nullptr; }
    void OnSampleDelivered(IMediaSample* sample) { delivered.emplace_back(sample, in->Received().size()); }
};

TEST(PinOutputThread, TellsThePinAfterEachDeliveryBeforeADrainReturns)
{
    Watchdog dog(std::chrono::seconds(60));
    CRecordingInput in;
    WatchingPin pin;
    pin.in = &in;
    auto s = Samples(3);
    ASSERT_NO_FATAL_FAILURE(StartAndQueue(pin, s));
    EXPECT_TRUE(pin.QueueSample(nullptr));  // the end of the stream: no sample to tell of
    pin.Drain();
    ASSERT_EQ(s.size(), pin.delivered.size());
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].get(), pin.delivered[i].first);
        EXPECT_EQ(i + 1, pin.delivered[i].second);
    }
    pin.StopSender();
}

TEST(PinOutputThread, RefusesSamplesWhileNotStarted)
{
    SenderPin pin;
    CFakeSample s(16);
    EXPECT_FALSE(pin.QueueSample(&s));
    EXPECT_EQ(1u, s.refs.load());
    EXPECT_EQ(0, pin.GetQueueCount());
}

// Stop while the downstream pin holds the sender in Receive: the stop waits
// for that delivery, the rest is released undelivered, and nothing reaches
// the peer after StopSender has returned.
TEST(PinOutputThread, StopSenderReleasesTheQueueUndelivered)
{
    Watchdog dog(std::chrono::seconds(60));
    CRecordingInput in;
    SenderPin pin;
    auto s = Samples(4);
    HeldSender held(pin, in, s, 4);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        pin.StopSender();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped.load());  // joined only after the delivery under way
    in.Open();
    stopper.join();
    EXPECT_EQ(1u, in.Received().size());
    EXPECT_EQ(0, pin.GetQueueCount());
    for (auto& p : s)
        EXPECT_EQ(1u, p->refs.load());
    EXPECT_FALSE(pin.QueueSample(s[0].get()));
    EXPECT_EQ(1u, in.Received().size());
}

TEST(PinOutputThread, FlushQueueKeepsTheSenderServing)
{
    Watchdog dog(std::chrono::seconds(60));
    CRecordingInput in;
    SenderPin pin;
    auto s = Samples(4);
    HeldSender held(pin, in, s, 3);
    pin.FlushQueue();
    EXPECT_EQ(0, pin.GetQueueCount());
    EXPECT_EQ(1u, s[1]->refs.load());
    EXPECT_EQ(1u, s[2]->refs.load());
    in.Open();
    ASSERT_TRUE(pin.QueueSample(s[3].get()));
    WaitDelivered(in, 2);
    std::vector<IMediaSample*> got = in.Received();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(s[3].get(), got[1]);
    EXPECT_TRUE(Settled(s));
    pin.StopSender();
}

// A pin that lost its downstream input: the samples go back to their owner
// and the sender keeps serving, so later samples still arrive.
TEST(PinOutputThread, WithoutPeerSamplesAreReleasedAndTheSenderGoesOn)
{
    Watchdog dog(std::chrono::seconds(60));
    CRecordingInput in;
    SenderPin pin;
    auto s = Samples(3);
    ASSERT_EQ(S_OK, pin.StartSender());
    ASSERT_TRUE(pin.QueueSample(s[0].get()));
    ASSERT_TRUE(pin.QueueSample(s[1].get()));
    for (int i = 0; i < 3000 && (s[0]->refs.load() != 1 || s[1]->refs.load() != 1); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1u, s[0]->refs.load());
    EXPECT_EQ(1u, s[1]->refs.load());
    EXPECT_TRUE(pin.IsThreadRunning());
    pin.peer = &in;
    ASSERT_TRUE(pin.QueueSample(s[2].get()));
    WaitDelivered(in, 1);
    ASSERT_EQ(1u, in.Received().size());
    EXPECT_EQ(s[2].get(), in.Received()[0]);
    pin.StopSender();
}

// Destroying a running pin joins its sender first and then releases the
// queue: nothing is touched after it is gone.
TEST(PinOutputThread, DestructionStopsTheSenderBeforeEmptyingTheQueue)
{
    Watchdog dog(std::chrono::seconds(60));
    CRecordingInput in;
    auto s = Samples(3);
    {
        auto pin = std::make_unique<SenderPin>();
        HeldSender held(*pin, in, s, 3);
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            in.Open();
        });
        pin.reset();
        opener.join();
    }
    EXPECT_EQ(1u, in.Received().size());
    for (auto& p : s)
        EXPECT_EQ(1u, p->refs.load());
}

TEST(PinOutputThread, StartAndStopManyTimesWhileSamplesArrive)
{
    Watchdog dog(std::chrono::seconds(120));
    CRecordingInput in;
    SenderPin pin;
    pin.peer = &in;
    auto s = Samples(8);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        size_t i = 0;
        while (!done.load()) {
            pin.QueueSample(s[i++ % s.size()].get());
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(S_OK, pin.StartSender());
        std::this_thread::yield();
        pin.StopSender();
    }
    done = true;
    producer.join();
    pin.StopSender();
    for (auto& p : s)
        EXPECT_EQ(1u, p->refs.load());
}

}  // namespace
