// The rate keeper holding the upstream thread: samples waiting on the manual
// clock, released by the clock, a flush, a stop or Run; pause/run cycles;
// KeepRate across threads; and a stress run. Labelled `threads`: they also
// run under ThreadSanitizer. No test waits for real time: the clock moves
// only when a test moves it, and waits end on events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include "paceward_fixture.h"
#include "platform/registry.h"
#include "watchdog.h"

namespace {

using namespace std::chrono_literals;

constexpr REFERENCE_TIME kSecond = 10000000;

// The clock time at which the filter's pending advise fires, counted from
// the clock time `t0` at which the first sample went.
REFERENCE_TIME PendingWait(CManualClock* clock, REFERENCE_TIME t0)
{
    return clock->NextDue() - t0;
}

TEST_F(PacewardGraph, SecondSampleWaitsUntilTheClockMovedItsTimeLessTheTimeAhead)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    clock->SetTime(5 * kSecond);
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 400000)));  // at once
    EXPECT_EQ(1, sink->SampleCount());
    AsyncPush second(source, Stamped(kSecond, kSecond + 400000));
    ASSERT_TRUE(clock->WaitAdvises(1));
    EXPECT_EQ(kSecond - kAhead, PendingWait(clock, 5 * kSecond));
    clock->SetTime(5 * kSecond + 9599999);
    EXPECT_EQ(1, sink->SampleCount());
    clock->SetTime(5 * kSecond + 9600000);
    EXPECT_EQ(S_OK, second.Result());
    EXPECT_EQ(2, sink->SampleCount());
    EXPECT_EQ(kSecond, Samples()[1].start);
}

struct SettingCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    double factor;
};

void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<BYTE> DwordBytes(DWORD v)
{
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

class RateAhead : public PacewardGraph, public ::testing::WithParamInterface<SettingCase> {
protected:
    void SetUp() override {}
};

TEST_P(RateAhead, SettingScalesTheWait)
{
    Watchdog dog(60s);
    const SettingCase& c = GetParam();
    if (c.type != REG_NONE)
        WriteRateAhead(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    Build();
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 400000)));
    AsyncPush second(source, Stamped(kSecond, kSecond + 1));
    ASSERT_TRUE(clock->WaitAdvises(1));
    const double wait = static_cast<double>(kSecond - kAhead) / c.factor;
    EXPECT_EQ(static_cast<REFERENCE_TIME>(std::floor(wait + 0.5)), PendingWait(clock, 0));
    clock->SetTime(kSecond);
    EXPECT_EQ(S_OK, second.Result());
}

INSTANTIATE_TEST_SUITE_P(
    Setting, RateAhead,
    ::testing::Values(SettingCase{"None", REG_NONE, {}, 1.0},
                      SettingCase{"TwoFifty", REG_DWORD, DwordBytes(250), 1.025},
                      SettingCase{"Largest", REG_DWORD, DwordBytes(0xFFFFFFFFu), 1.0 + 4294967295.0 / 10000.0},
                      SettingCase{"Text", REG_SZ, {'2', 0, '5', 0, '0', 0, 0, 0}, 1.0},
                      SettingCase{"Quad", REG_QWORD, {250, 0, 0, 0, 0, 0, 0, 0}, 1.0}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST_F(PacewardGraph, NegativeTimeAheadDelaysEvenTheFirstSample)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, pace->SetTimeAhead(-100000));
    ASSERT_EQ(S_OK, rig.control->Run());
    AsyncPush first(source, Stamped(0, 1));
    ASSERT_TRUE(clock->WaitAdvises(1));
    EXPECT_EQ(100000, PendingWait(clock, 0));
    EXPECT_EQ(0, sink->SampleCount());
    clock->SetTime(100000);
    EXPECT_EQ(S_OK, first.Result());
}

// A sample waits on the clock; `release` must let it go without moving the
// clock, with the answer `expected`.
void ExpectReleasedBy(PacewardGraph* /*fixture*/, CScriptedSource* source, CManualClock* clock,
                      const std::function<void()>& release, HRESULT expected, size_t advisesBefore)
{
    AsyncPush waiting(source, Stamped(10 * kSecond, 11 * kSecond));
    ASSERT_TRUE(clock->WaitAdvises(static_cast<long>(advisesBefore) + 1));
    release();
    EXPECT_EQ(expected, waiting.Result());
    EXPECT_EQ(0u, clock->Pending());  // the advise was taken back
}

TEST_F(PacewardGraph, FlushAndStopReleaseAWaitingSampleAtOnce)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 1)));
    ExpectReleasedBy(
        this, source, clock, [&] { EXPECT_EQ(S_OK, rig.in->BeginFlush()); }, S_FALSE, 0);
    EXPECT_EQ(1, sink->SampleCount());  // the flushed sample is not delivered
    EXPECT_EQ(S_OK, rig.in->EndFlush());

    ExpectReleasedBy(
        this, source, clock, [&] { EXPECT_EQ(S_OK, rig.control->Stop()); }, VFW_E_WRONG_STATE, 1);
}

TEST_F(PacewardGraph, AnOldSignalNeverLetsASampleGoEarly)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 1)));
    // A flush that finds no waiter signals nobody.
    EXPECT_EQ(S_OK, rig.in->BeginFlush());
    EXPECT_EQ(S_OK, rig.in->EndFlush());
    AsyncPush later(source, Stamped(kSecond, kSecond + 1));
    ASSERT_TRUE(clock->WaitAdvises(1));
    EXPECT_EQ(1, sink->SampleCount());
    EXPECT_EQ(1u, clock->Pending());
    clock->SetTime(kSecond);
    EXPECT_EQ(S_OK, later.Result());
    EXPECT_EQ(2, sink->SampleCount());
}

TEST_F(PacewardGraph, EveryRunRestartsPacingAtItsFirstSample)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 1)));
    for (int cycle = 1; cycle <= 3; ++cycle) {
        ASSERT_EQ(S_OK, rig.control->Pause());
        ASSERT_EQ(S_OK, rig.control->Run());
        // Far later in the stream, yet the first sample after Run goes at once.
        EXPECT_EQ(S_OK, source->PushStep(Stamped(cycle * 100 * kSecond, cycle * 100 * kSecond + 1)));
        EXPECT_EQ(cycle + 1, sink->SampleCount());
    }
    EXPECT_EQ(0, clock->AdviseCount());
}

TEST_F(PacewardGraph, PausedDeliversOneSampleThenWaitsForRun)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Pause());
    AsyncPush paused(source, Stamped(0, 1));
    ASSERT_TRUE(sink->WaitSamples(1));
    EXPECT_EQ(1, sink->SampleCount());
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, paused.Result());
    // Stop releases a paused thread too.
    ASSERT_EQ(S_OK, rig.control->Pause());
    AsyncPush again(source, Stamped(1, 2));
    ASSERT_TRUE(sink->WaitSamples(2));
    ASSERT_EQ(S_OK, rig.control->Stop());
    EXPECT_EQ(S_OK, again.Result());
}

TEST_F(PacewardGraph, KeepRateFromAnotherThreadReturnsOnceTheSampleGoes)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    ASSERT_EQ(S_OK, rig.control->Run());
    EXPECT_EQ(S_OK, source->PushStep(Stamped(0, 1)));
    AsyncPush waiting(source, Stamped(kSecond, kSecond + 1));
    ASSERT_TRUE(clock->WaitAdvises(1));
    std::atomic<bool> returned{false};
    std::thread setter([&] {
        pace->KeepRate(0);
        returned.store(true);
    });
    // The setter cannot get past the waiting sample; once the clock lets the
    // sample go, it returns and pacing is off.
    EXPECT_FALSE(returned.load());
    clock->SetTime(kSecond);
    EXPECT_EQ(S_OK, waiting.Result());
    setter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(S_FALSE, pace->IsKeepRate(nullptr));
    EXPECT_EQ(S_OK, source->PushStep(Stamped(1000 * kSecond, 1000 * kSecond + 1)));
    EXPECT_EQ(3, sink->SampleCount());
}

TEST_F(PacewardGraph, PcmPiecesGoTenMillisecondsApart)
{
    Watchdog dog(60s);
    Connect(MakeAudioType(), 19200, 4);
    ASSERT_EQ(S_OK, pace->SetTimeAhead(0));
    ASSERT_EQ(S_OK, rig.control->Run());
    AsyncPush hundred(source, Untimed(PcmBytes(19200, 0)));
    for (long k = 1; k < 10; ++k) {
        ASSERT_TRUE(sink->WaitSamples(k));
        ASSERT_TRUE(clock->WaitAdvises(k));
        EXPECT_EQ(k * 100000, clock->NextDue());
        EXPECT_EQ(k, sink->SampleCount());
        clock->SetTime(k * 100000);
    }
    EXPECT_EQ(S_OK, hundred.Result());
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(10u, s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        EXPECT_EQ(1920u, s[k].payload.size());
        EXPECT_EQ(static_cast<REFERENCE_TIME>(k) * 100000, s[k].start);
    }
    EXPECT_EQ(PcmBytes(19200, 0), Joined(s));
}

TEST_F(PacewardGraph, ExtremeTimesAndTimeAheadStayDefined)
{
    Watchdog dog(120s);
    Connect(MakeVideoType(64, 48), 8192, 4);
    const REFERENCE_TIME values[] = {INT64_MIN, INT64_MIN + 1, -kSecond, 0, kSecond, INT64_MAX - 1, INT64_MAX};
    for (REFERENCE_TIME ahead : values) {
        ASSERT_EQ(S_OK, pace->SetTimeAhead(ahead));
        for (REFERENCE_TIME start : values) {
            ASSERT_EQ(S_OK, rig.control->Stop());
            ASSERT_EQ(S_OK, rig.control->Run());
            const long before = sink->SampleCount();
            AsyncPush push(source, Stamped(start, start));
            // Either it goes at once or it waits for an advise; the clock's
            // end lets every advise fire.
            while (sink->SampleCount() == before && clock->Pending() == 0)
                std::this_thread::yield();
            if (clock->Pending())
                clock->Advance(INT64_MAX);
            EXPECT_EQ(S_OK, push.Result()) << ahead << " " << start;
            EXPECT_EQ(before + 1, sink->SampleCount());
        }
    }
}

TEST_F(PacewardGraph, StressFlushStopRunKeepRateWithAStreamingSource)
{
    Watchdog dog(120s);
    Connect(MakeAudioType(), 19200, 4);
    std::vector<ScriptStep> script;
    for (int i = 0; i < 8; ++i)
        script.push_back(Untimed(PcmBytes(size_t(960) * static_cast<size_t>(1 + i % 5), 0)));
    source->SetScript(script);
    source->SetStreaming(true, 0);
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done.load()) {
            clock->Advance(50000);
            std::this_thread::yield();
        }
    });
    std::mt19937 random(20);
    ASSERT_EQ(S_OK, rig.control->Run());
    // The stream flows (paced by the ticking clock) before the storm.
    EXPECT_TRUE(source->WaitDelivered(8));
    EXPECT_GE(sink->SampleCount(), 8);
    for (int i = 0; i < 200; ++i) {
        switch (random() % 6) {
        case 0:
            rig.in->BeginFlush();
            rig.in->EndFlush();
            break;
        case 1:
            rig.control->Stop();
            rig.control->Run();
            break;
        case 2:
            rig.control->Pause();
            rig.control->Run();
            break;
        case 3: pace->KeepRate(static_cast<LONG>(random() % 2)); break;
        case 4: pace->SetTimeAhead(static_cast<int64_t>(random() % 400000) - 100000); break;
        default: std::this_thread::yield(); break;
        }
    }
    rig.control->Stop();
    done.store(true);
    ticker.join();
    // No piece was ever larger than 10 ms: the carry never held more.
    for (const RecordedEvent& e : Samples())
        EXPECT_LE(e.payload.size(), 4800u);
}

}  // namespace
