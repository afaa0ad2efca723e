// The stream buffer under load: a producer far ahead of a blocked sink, and
// streaming with state changes and interface calls from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include "timeshelf_fixture.h"
#include "watchdog.h"

using namespace timeshelf2;
using namespace std::chrono_literals;

namespace {

constexpr REFERENCE_TIME D = 400000;

std::vector<ScriptStep> Frames(int count, REFERENCE_TIME first = 0)
{
    std::vector<ScriptStep> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(TimedSample(static_cast<BYTE>(i + 1), first + i * D));
    return steps;
}

// Ten times the capacity against a blocked sink: the storage stays what
// the start committed, the oldest entries go (counted), and the newest
// arrive in order once the sink takes samples again.
TEST(TimeshelfMemory, ProducerFarAheadOfABlockedSink)
{
    Watchdog watchdog(120s);
    for (bool dynamic : {false, true}) {
        Rig rig(true);
        rig.Connect(MakeVideoType(8, 4));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 10));
        ASSERT_EQ(S_OK, rig.shelf->UseDynamicBuffer(dynamic ? 1 : 0));
        ASSERT_EQ(S_OK, rig.Run());
        const ULONGLONG committed = rig.Object()->CommittedBytes();
        if (!dynamic) {
            EXPECT_EQ(4096u * 2, committed);  // ten blocks of 512 bytes, in pages
        }
        rig.sink->SetBlocking(true);
        rig.source->SetScript(Frames(1));
        rig.source->PushAll();
        ASSERT_TRUE(rig.sink->WaitBlocked());
        rig.source->SetScript(Frames(100, D));
        for (HRESULT hr : rig.source->PushAll())
            EXPECT_EQ(S_OK, hr);
        TSHF_STATISTICS s{};
        ASSERT_EQ(S_OK, rig.shelf->GetStatistics(&s));
        if (dynamic) {
            // The capacity plus the played entries kept for duplicates.
            EXPECT_LE(s.lFramesBuffered, 10 + 3);
            EXPECT_LE(rig.Object()->CommittedBytes(), (10 + 3) * 64u);
        } else {
            EXPECT_EQ(committed, rig.Object()->CommittedBytes());
            EXPECT_EQ(10, s.lFramesBuffered);
        }
        EXPECT_GE(s.nSkippedOut, 85);
        rig.sink->Unblock();
        ASSERT_TRUE(rig.sink->WaitSamples(11));
        std::this_thread::sleep_for(100ms);
        std::vector<RecordedEvent> got = rig.Samples();
        ASSERT_GE(got.size(), 11u);
        ASSERT_LE(got.size(), 14u);
        // The newest arrive, in order, the last one last.
        for (size_t i = 1; i + 1 < got.size(); ++i)
            EXPECT_LT(got[i].start, got[i + 1].start) << dynamic;
        EXPECT_EQ(100 * D, got.back().start) << dynamic;
        EXPECT_EQ(std::vector<BYTE>(64, 100), got.back().payload);
        ASSERT_EQ(S_OK, rig.Stop());
        EXPECT_EQ(0u, rig.Object()->CommittedBytes());
    }
}

// Streaming with pause and run cycles, stops in mid-stream, and the
// interface called from another thread all the while.
TEST(TimeshelfStress, StateChangesAndCallsWhileStreaming)
{
    Watchdog watchdog(120s);
    for (bool dynamic : {false, true}) {
        Rig rig(true);
        rig.Connect(MakeVideoType(8, 4));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 40));
        ASSERT_EQ(S_OK, rig.shelf->UseDynamicBuffer(dynamic ? 1 : 0));
        std::vector<ScriptStep> script = Frames(30);
        script.insert(script.begin() + 10, TimedSample(50, 30 * D));  // a gap backwards, then forwards
        script.push_back(StreamEvent(ScriptStep::BeginFlush));
        script.push_back(StreamEvent(ScriptStep::EndFlush));
        script.push_back(TimedSample(60, 40 * D));  // a gap: duplicates
        script.push_back(StreamEvent(ScriptStep::EndOfStream));
        rig.source->SetScript(script);
        rig.source->SetStreaming(true, 0);
        ASSERT_EQ(S_OK, rig.Run());
        // Something reaches the sink before the calls and state changes
        // begin, however slowly the machine runs.
        ASSERT_TRUE(rig.sink->WaitSamples(1));

        std::atomic<bool> done{false};
        std::thread caller([&] {
            std::mt19937 random(7);
            while (!done.load()) {
                switch (random() % 9) {
                case 0: rig.shelf->PausePlaying(); break;
                case 1: rig.shelf->ContinuePlaying(); break;
                case 2: rig.shelf->SetBufferPos(eTHTF_Frames, static_cast<LONGLONG>(random() % 60) - 5); break;
                case 3: rig.shelf->Flush(); break;
                case 4: {
                    TSHF_STATISTICS s;
                    rig.shelf->GetStatistics(&s);
                    break;
                }
                case 5: {
                    LONGLONG cur, buffered;
                    rig.shelf->GetBufferPos(eTHTF_Time, &cur, &buffered);
                    rig.shelf->GetBufferSize(eTHTF_Bytes, &cur);
                    break;
                }
                case 6: rig.shelf->SetOutputThreadPriority(static_cast<int>(random() % 3) - 1, 0); break;
                case 7: rig.shelf->DuplicateIfSkipped(static_cast<LONG>(random() % 2)); break;
                default: rig.shelf->SetMinFramesNumber(static_cast<int>(random() % 3)); break;
                }
                std::this_thread::sleep_for(200us);
            }
        });
        for (int cycle = 0; cycle < 12; ++cycle) {
            std::this_thread::sleep_for(30ms);
            switch (cycle % 4) {
            case 0: EXPECT_EQ(S_OK, rig.Pause()); break;
            case 1: EXPECT_EQ(S_OK, rig.Run()); break;
            case 2: EXPECT_EQ(S_OK, rig.Stop()); break;  // stops in mid-stream
            default: EXPECT_EQ(S_OK, rig.Run()); break;
            }
        }
        std::this_thread::sleep_for(30ms);
        done = true;
        caller.join();
        // The source first, so that it makes no calls after the buffer stopped.
        ASSERT_EQ(S_OK, rig.source->GetBaseFilter()->Stop());
        ASSERT_EQ(S_OK, rig.Stop());
        EXPECT_EQ(0u, rig.Object()->CommittedBytes());
        EXPECT_GT(rig.sink->SampleCount(), 0);
        // Every flush that went downstream ended.
        int open = 0;
        for (const RecordedEvent& e : rig.sink->Events()) {
            if (e.kind == ScriptStep::BeginFlush)
                ++open;
            else if (e.kind == ScriptStep::EndFlush)
                open = 0;
        }
        EXPECT_EQ(0, open);
    }
}

}  // namespace
