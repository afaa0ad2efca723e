// The stream buffer streaming in a graph between the scripted source and
// the recording sink: delays, duplicates, pause, sync mode, re-striding,
// padding, in-band type changes and the stream events.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>
#include "fake_sample.h"
#include "timeshelf_fixture.h"

using namespace timeshelf2;
using namespace std::chrono_literals;

namespace {

constexpr REFERENCE_TIME D = 400000;

std::vector<ScriptStep> Frames(int count, REFERENCE_TIME first = 0, bool mediaTimes = false)
{
    std::vector<ScriptStep> steps;
    for (int i = 0; i < count; ++i) {
        ScriptStep s = TimedSample(static_cast<BYTE>(i + 1), first + i * D);
        if (mediaTimes) {
            s.hasMediaTime = true;
            s.mediaStart = i;
            s.mediaStop = i + 1;
        }
        steps.push_back(s);
    }
    return steps;
}

void Push(Rig& rig, const std::vector<ScriptStep>& steps)
{
    rig.source->SetScript(steps);
    for (HRESULT hr : rig.source->PushAll())
        EXPECT_EQ(S_OK, hr);
}

TSHF_STATISTICS Stats(Rig& rig)
{
    TSHF_STATISTICS s{};
    EXPECT_EQ(S_OK, rig.shelf->GetStatistics(&s));
    return s;
}

TEST(TimeshelfStreaming, PositionZeroPassesEverySampleWithItsTimes)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.Run());
    Push(rig, Frames(20));
    ASSERT_TRUE(rig.sink->WaitSamples(20));
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(20u, got.size());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(std::vector<BYTE>(64, static_cast<BYTE>(i + 1)), got[static_cast<size_t>(i)].payload);
        EXPECT_EQ(i * D, got[static_cast<size_t>(i)].start);
        EXPECT_EQ(i * D + D, got[static_cast<size_t>(i)].stop);
    }
    TSHF_STATISTICS s = Stats(rig);
    EXPECT_EQ(20, s.lTotalFramesIn);
    EXPECT_EQ(20, s.lTotalFramesOut);
    EXPECT_EQ(20 * 64, s.llTotalBytes);
}

// Position 25: nothing is due until the 26th entry; then the queue plays out
// back to back and, with a sink that never blocks, every later entry plays
// as it comes in. What stays of the position is the offset: each entry
// leaves stamped a second (25 frames) later than it came in.
TEST(TimeshelfStreaming, PositionDelaysTimesAndMediaTimes)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 25));
    ASSERT_EQ(S_OK, rig.Run());
    std::vector<ScriptStep> steps = Frames(40, 0, true);
    Push(rig, std::vector<ScriptStep>(steps.begin(), steps.begin() + 25));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0, rig.sink->SampleCount());
    LONGLONG cur = 0, buffered = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, &buffered));
    EXPECT_EQ(26, cur);  // position 25 plus one
    EXPECT_EQ(25, buffered);
    Push(rig, std::vector<ScriptStep>(steps.begin() + 25, steps.end()));
    ASSERT_TRUE(rig.sink->WaitSamples(40));
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(40u, got.size());
    for (int i = 0; i < 40; ++i) {
        const RecordedEvent& e = got[static_cast<size_t>(i)];
        EXPECT_EQ(std::vector<BYTE>(64, static_cast<BYTE>(i + 1)), e.payload);
        EXPECT_EQ(i * D + 10000000, e.start);
        EXPECT_EQ(i * D + D + 10000000, e.stop);
        ASSERT_EQ(S_OK, e.mediaTimeResult);
        EXPECT_EQ(i + 25, e.mediaStart);
        EXPECT_EQ(i + 26, e.mediaStop);
    }
    // Nothing is held back: the position is -1 (read plus one) until the
    // next entry comes in.
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, &buffered));
    EXPECT_EQ(0, cur);
    EXPECT_EQ(40, buffered);
}

TEST(TimeshelfStreaming, GapsQueueDuplicates)
{
    struct Case {
        const char* name;
        std::vector<REFERENCE_TIME> starts;
        bool duplicate;
        std::vector<REFERENCE_TIME> outStarts;
        std::vector<BYTE> outFills;
        int skippedIn;
    } cases[] = {
        {"no gap", {0, D, 2 * D}, true, {0, D, 2 * D}, {1, 2, 3}, 0},
        {"jump of two frames", {0, D, 2 * D, 5 * D}, true, {0, D, 2 * D, 3 * D, 4 * D, 5 * D}, {1, 2, 3, 3, 3, 4}, 2},
        {"first sample late",
         {4000000},
         true,
         {0, D, 2 * D, 3 * D, 4 * D, 5 * D, 6 * D, 7 * D, 8 * D, 9 * D, 10 * D},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         10},
        {"duplicates off", {0, D, 2 * D, 5 * D}, false, {0, D, 2 * D, 5 * D}, {1, 2, 3, 4}, 2},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.Connect(MakeVideoType(8, 4));
        ASSERT_EQ(S_OK, rig.shelf->DuplicateIfSkipped(c.duplicate ? 1 : 0));
        ASSERT_EQ(S_OK, rig.Run());
        std::vector<ScriptStep> steps;
        for (size_t i = 0; i < c.starts.size(); ++i)
            steps.push_back(TimedSample(static_cast<BYTE>(i + 1), c.starts[i]));
        Push(rig, steps);
        ASSERT_TRUE(rig.sink->WaitSamples(static_cast<long>(c.outStarts.size()))) << c.name;
        std::this_thread::sleep_for(30ms);
        std::vector<RecordedEvent> got = rig.Samples();
        ASSERT_EQ(c.outStarts.size(), got.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.outStarts[i], got[i].start) << c.name << " " << i;
            EXPECT_EQ(std::vector<BYTE>(64, c.outFills[i]), got[i].payload) << c.name << " " << i;
        }
        TSHF_STATISTICS s = Stats(rig);
        EXPECT_EQ(c.skippedIn, s.nSkippedIn) << c.name;
        // Real samples only, whether duplicates were queued or not.
        EXPECT_EQ(static_cast<LONG>(c.starts.size()), s.lTotalFramesIn) << c.name;
    }
}

// Without a frame duration of the type's own there are no frames to miss:
// audio buffers of a second, and video whose type gives no frame rate.
TEST(TimeshelfStreaming, NoGapDetectionWithoutATypeDuration)
{
    CTestMediaType audio = MakeAudioType();
    audio.get()->lSampleSize = 4096;
    for (const CTestMediaType& type : {audio, MakeVideoType(8, 4, 0)}) {
        Rig rig;
        rig.Connect(type);
        ASSERT_EQ(S_OK, rig.Run());
        Push(rig, {TimedSample(1, 0, 64, 10000000), TimedSample(2, 10000000, 64, 10000000),
                   TimedSample(3, 50000000, 64, 10000000)});
        ASSERT_TRUE(rig.sink->WaitSamples(3));
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(3u, rig.Samples().size());
        EXPECT_EQ(0, Stats(rig).nSkippedIn);
    }
}

// A jump of an hour, or garbage times, never queues more duplicates than
// the buffer holds, and the counter saturates.
TEST(TimeshelfStreaming, HugeGapsAreBounded)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 50));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 49));
    ASSERT_EQ(S_OK, rig.Run());
    std::vector<ScriptStep> steps = {TimedSample(1, 0), TimedSample(2, 36000000000LL), TimedSample(3, LLONG_MAX - 10),
                                     TimedSample(4, LLONG_MIN + 10), TimedSample(5, LLONG_MAX - 10)};
    for (size_t i = 2; i < steps.size(); ++i)
        steps[i].hasStop = false;
    // Paused, the output thread plays nothing, so the count below does not
    // depend on how far it got.
    ASSERT_EQ(S_OK, rig.shelf->PausePlaying());
    Push(rig, steps);
    TSHF_STATISTICS s = Stats(rig);
    EXPECT_EQ(INT32_MAX, s.nSkippedIn);
    EXPECT_LE(s.lFramesBuffered, 5 + 3 * 50);
    EXPECT_GE(s.lFramesBuffered, 5 + 50);
}

TEST(TimeshelfStreaming, PauseThenContinuePlaysOlderEntriesLater)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.Run());
    Push(rig, Frames(5));
    ASSERT_TRUE(rig.sink->WaitSamples(5));
    ASSERT_EQ(S_OK, rig.shelf->PausePlaying());
    std::vector<ScriptStep> more = Frames(10, 5 * D);
    for (size_t i = 0; i < more.size(); ++i)
        more[i].payload.assign(64, static_cast<BYTE>(100 + i));
    Push(rig, more);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(5, rig.sink->SampleCount());
    LONGLONG cur = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, nullptr));
    EXPECT_EQ(10, cur);  // the delay grew by one entry per sample
    ASSERT_EQ(S_OK, rig.shelf->ContinuePlaying());
    ASSERT_TRUE(rig.sink->WaitSamples(15));
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(15u, got.size());
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(std::vector<BYTE>(64, static_cast<BYTE>(100 + i)), got[5 + i].payload);
        EXPECT_EQ(static_cast<REFERENCE_TIME>(5 + i) * D + 9 * D, got[5 + i].start);
    }
}

TEST(TimeshelfStreaming, SyncModeAtZeroPassesCopies)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetSyncMode(1));
    ASSERT_EQ(S_OK, rig.Run());
    EXPECT_EQ(nullptr, rig.Object() ? rig.Object()->OutputThreadHandle() : nullptr);
    Push(rig, Frames(6));
    std::vector<RecordedEvent> got = rig.Samples();  // delivered on the pushing thread
    ASSERT_EQ(6u, got.size());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::vector<BYTE>(64, static_cast<BYTE>(i + 1)), got[static_cast<size_t>(i)].payload);
        EXPECT_EQ(i * D, got[static_cast<size_t>(i)].start);
    }
    // Position 2: every sample plays the entry two behind, with its own times.
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 2));
    rig.sink->Clear();
    Push(rig, Frames(3, 6 * D));
    got = rig.Samples();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(std::vector<BYTE>(64, 5), got[0].payload);
    EXPECT_EQ(6 * D, got[0].start);
    // End of stream goes straight through.
    rig.source->SetScript({StreamEvent(ScriptStep::EndOfStream)});
    EXPECT_EQ(S_OK, rig.source->PushAll()[0]);
    EXPECT_EQ(ScriptStep::EndOfStream, rig.sink->Events().back().kind);
}

// Downstream hands out buffers of a wider row: the frame is re-strided and
// the data length follows the output geometry.
TEST(TimeshelfStreaming, OutputRowWidthRestridesFrames)
{
    Rig rig;
    ALLOCATOR_PROPERTIES req{2, 80 * 48 * 2, 1, 0};
    rig.sink->SetRequirements(req);
    rig.Connect(MakeVideoType(64, 48));
    ASSERT_EQ(S_OK, rig.Run());
    CTestMediaType wide = MakeRawVideoType(MEDIASUBTYPE_YUY2.Data1, 64, 48, {.avg = D, .rowWidth = 80});
    ComPtr<IMemAllocatorEx> ex;
    ASSERT_EQ(S_OK, rig.sink->NotifiedAllocator()->QueryInterface(IID_IMemAllocatorEx, reinterpret_cast<void**>(&ex)));
    ASSERT_EQ(S_OK, ex->SetPendingMediaType(wide.get()));
    ScriptStep frame = TimedSample(0, 0, 64 * 48 * 2);
    for (int row = 0; row < 48; ++row)
        std::fill_n(frame.payload.begin() + row * 128, 128, static_cast<BYTE>(row + 1));
    Push(rig, {frame});
    ASSERT_TRUE(rig.sink->WaitSamples(1));
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(1u, got.size());
    ASSERT_EQ(80u * 48 * 2, got[0].payload.size());
    for (int row = 0; row < 48; ++row)
        EXPECT_EQ(std::vector<BYTE>(128, static_cast<BYTE>(row + 1)),
                  std::vector<BYTE>(got[0].payload.begin() + row * 160, got[0].payload.begin() + row * 160 + 128))
            << row;
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(S_OK, rig.out->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualMediaType(&mt, wide.get()));
    FreeMediaTypeContents(&mt);
}

// The in-band type change reaches downstream with the entry that carried it.
TEST(TimeshelfStreaming, InBandTypeChangeOnTheThreadPath)
{
    Rig rig;
    CTestMediaType big = MakeVideoType(64, 48);
    CTestMediaType small = MakeVideoType(32, 24);
    rig.Connect(big);
    rig.source->SetMediaTypes({big, small});
    ASSERT_EQ(S_OK, rig.Run());
    ScriptStep changed = TimedSample(2, D, 32 * 24 * 2);
    changed.typeChange = small;
    Push(rig, {TimedSample(1, 0, 64 * 48 * 2), changed, TimedSample(3, 2 * D, 32 * 24 * 2)});
    ASSERT_TRUE(rig.sink->WaitSamples(3));
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(3u, got.size());
    EXPECT_FALSE(got[0].typeChange.IsSet());
    EXPECT_EQ(64u * 48 * 2, got[0].payload.size());
    ASSERT_TRUE(got[1].typeChange.IsSet());
    EXPECT_TRUE(IsEqualMediaType(got[1].typeChange.get(), small.get()));
    EXPECT_TRUE(IsEqualMediaType(got[1].pinType.get(), small.get()));
    EXPECT_EQ(std::vector<BYTE>(32 * 24 * 2, 2), got[1].payload);
    EXPECT_EQ(std::vector<BYTE>(32 * 24 * 2, 3), got[2].payload);
}

TEST(TimeshelfStreaming, MinimumFramesPadTheEndOfStream)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetMinFramesNumber(100));
    ASSERT_EQ(S_OK, rig.Run());
    std::vector<ScriptStep> steps = Frames(40);
    steps.push_back(StreamEvent(ScriptStep::EndOfStream));
    Push(rig, steps);
    ASSERT_TRUE(rig.sink->WaitEvents(103, 20s));
    std::vector<RecordedEvent> events = rig.sink->Events();
    ASSERT_EQ(103u, events.size());
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(ScriptStep::Sample, events[i].kind) << i;
    for (size_t i = 40; i < 100; ++i) {
        EXPECT_EQ(std::vector<BYTE>(64, 40), events[i].payload) << i;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * D, events[i].start) << i;
    }
    EXPECT_EQ(ScriptStep::BeginFlush, events[100].kind);
    EXPECT_EQ(ScriptStep::EndFlush, events[101].kind);
    EXPECT_EQ(ScriptStep::EndOfStream, events[102].kind);
    EXPECT_GE(events[100].at - events[99].at, 900ms);
    EXPECT_EQ(100, Stats(rig).lTotalFramesOut);
}

// With nothing to repeat, the padding ends by playing the end of stream.
TEST(TimeshelfStreaming, PaddingWithoutAFrameEndsTheStream)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetMinFramesNumber(10));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 1));
    ASSERT_EQ(S_OK, rig.Run());
    // The first end of stream waits (position 1); the second makes it due
    // with only a marker behind... and nothing with data anywhere.
    Push(rig, {StreamEvent(ScriptStep::EndOfStream), StreamEvent(ScriptStep::EndOfStream)});
    ASSERT_TRUE(rig.sink->WaitEvents(1, 5s));
    std::this_thread::sleep_for(50ms);
    std::vector<RecordedEvent> events = rig.sink->Events();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(ScriptStep::EndOfStream, events[0].kind);
    EXPECT_LE(events.size(), 2u);
}

TEST(TimeshelfStreaming, FlushSendsTheEndOfStreamOnlyForADiscardedOne)
{
    for (bool withEos : {false, true}) {
        Rig rig;
        rig.Connect(MakeVideoType(8, 4));
        ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, 30));
        ASSERT_EQ(S_OK, rig.Run());
        std::vector<ScriptStep> steps = Frames(5);
        if (withEos) {
            steps.push_back(StreamEvent(ScriptStep::EndOfStream));
        }
        Push(rig, steps);
        ASSERT_EQ(S_OK, rig.shelf->Flush());
        LONGLONG buffered = -1;
        EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, nullptr, &buffered));
        EXPECT_EQ(0, buffered);
        if (withEos) {
            ASSERT_TRUE(rig.sink->WaitEvents(1, 5s));
        }
        std::this_thread::sleep_for(100ms);
        std::vector<RecordedEvent> events = rig.sink->Events();
        ASSERT_EQ(withEos ? 1u : 0u, events.size());
        if (withEos) {
            EXPECT_EQ(ScriptStep::EndOfStream, events[0].kind);
        }
    }
}

TEST(TimeshelfStreaming, QueuedFlushGoesDownstreamASecondLater)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.Run());
    // An empty queue passes the flush at once.
    Push(rig, {StreamEvent(ScriptStep::BeginFlush), StreamEvent(ScriptStep::EndFlush)});
    ASSERT_EQ(2u, rig.sink->Events().size());
    rig.sink->Clear();

    const auto before = std::chrono::steady_clock::now();
    Push(rig, {TimedSample(1, 0), StreamEvent(ScriptStep::BeginFlush), StreamEvent(ScriptStep::EndFlush),
               TimedSample(2, 0)});
    // The upstream thread is not held up by the marker's second.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
    ASSERT_TRUE(rig.sink->WaitEvents(4, 10s));
    std::vector<RecordedEvent> events = rig.sink->Events();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(ScriptStep::Sample, events[0].kind);
    EXPECT_EQ(ScriptStep::BeginFlush, events[1].kind);
    EXPECT_EQ(ScriptStep::EndFlush, events[2].kind);
    EXPECT_EQ(ScriptStep::Sample, events[3].kind);
    EXPECT_GE(events[1].at - events[0].at, 900ms);
}

// Stop ends the marker's second at once, and a flush that went downstream
// gets its end.
TEST(TimeshelfStreaming, StopDuringQueuedFlush)
{
    {
        Rig rig;
        rig.Connect(MakeVideoType(8, 4));
        ASSERT_EQ(S_OK, rig.Run());
        Push(rig, {TimedSample(1, 0), StreamEvent(ScriptStep::BeginFlush)});
        ASSERT_TRUE(rig.sink->WaitSamples(1));
        std::this_thread::sleep_for(50ms);
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(S_OK, rig.Stop());
        EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
        EXPECT_EQ(1u, rig.sink->Events().size());
    }
    {
        Rig rig;
        rig.Connect(MakeVideoType(8, 4));
        ASSERT_EQ(S_OK, rig.Run());
        Push(rig, {TimedSample(1, 0), StreamEvent(ScriptStep::BeginFlush)});
        ASSERT_TRUE(rig.sink->WaitEvents(2, 5s));
        ASSERT_EQ(S_OK, rig.Stop());
        std::vector<RecordedEvent> events = rig.sink->Events();
        ASSERT_EQ(3u, events.size());
        EXPECT_EQ(ScriptStep::BeginFlush, events[1].kind);
        EXPECT_EQ(ScriptStep::EndFlush, events[2].kind);
    }
}

// A full buffer that passes over a queued end of stream still delivers it.
TEST(TimeshelfStreaming, EndOfStreamSurvivesAFullBuffer)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 4));
    ASSERT_EQ(S_OK, rig.Run());
    rig.sink->SetBlocking(true);
    std::vector<ScriptStep> steps = Frames(1);
    steps.push_back(StreamEvent(ScriptStep::EndOfStream));
    Push(rig, steps);
    ASSERT_TRUE(rig.sink->WaitBlocked());
    Push(rig, Frames(12, 10 * D));
    rig.sink->Unblock();
    ASSERT_TRUE(rig.sink->WaitEvents(6, 5s));
    std::this_thread::sleep_for(100ms);
    int eos = 0;
    for (const RecordedEvent& e : rig.sink->Events())
        eos += e.kind == ScriptStep::EndOfStream;
    EXPECT_EQ(1, eos);
    EXPECT_GT(Stats(rig).nSkippedOut, 0);
}

// Blocks come from the region as they are first needed; blocks given back
// (by a flush here) are listed and taken before the untouched ones.
TEST(TimeshelfStreaming, BlocksGivenBackAreTakenFirst)
{
    Rig rig(true);
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 10));
    ASSERT_EQ(S_OK, rig.Run());
    EXPECT_EQ(0u, rig.Object()->ListedFreeBlocks());
    Push(rig, Frames(3));
    ASSERT_TRUE(rig.sink->WaitSamples(3));
    EXPECT_EQ(0u, rig.Object()->ListedFreeBlocks());
    ASSERT_EQ(S_OK, rig.shelf->Flush());
    EXPECT_EQ(3u, rig.Object()->ListedFreeBlocks());
    Push(rig, {TimedSample(9, 0)});
    ASSERT_TRUE(rig.sink->WaitSamples(4));
    EXPECT_EQ(2u, rig.Object()->ListedFreeBlocks());
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(4u, got.size());
    const BYTE fills[] = {1, 2, 3, 9};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::vector<BYTE>(64, fills[i]), got[i].payload) << i;
}

// Dynamic mode keeps two played frames behind the position (for the
// duplicates that refer to them) and frees the older ones; positions far
// below zero play nothing and free nothing they should not.
TEST(TimeshelfStreaming, DynamicModeTrimsPlayedEntries)
{
    Rig rig(true);
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->UseDynamicBuffer(1));
    ASSERT_EQ(S_OK, rig.Run());
    Push(rig, Frames(10));
    ASSERT_TRUE(rig.sink->WaitSamples(10));
    std::this_thread::sleep_for(30ms);
    LONGLONG buffered = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, nullptr, &buffered));
    EXPECT_LE(buffered, 3);
    EXPECT_GE(buffered, 2);
    EXPECT_LE(rig.Object()->CommittedBytes(), 3u * 64);
    ASSERT_EQ(S_OK, rig.shelf->SetBufferPos(eTHTF_Frames, -5));
    LONGLONG cur = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, nullptr));
    EXPECT_EQ(-4, cur);
    Push(rig, Frames(3, 10 * D));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(10, rig.sink->SampleCount());
    ASSERT_EQ(S_OK, rig.Stop());
    EXPECT_EQ(0u, rig.Object()->CommittedBytes());
}

// A frame that cannot be copied to the output (shorter than its geometry)
// is passed over and counted, on the thread path and the synchronous one;
// nothing stale goes downstream.
TEST(TimeshelfStreaming, FramesThatCannotBeCopiedAreSkippedAndCounted)
{
    for (bool sync : {false, true}) {
        Rig rig;
        rig.Connect(MakeVideoType(64, 48));
        ASSERT_EQ(S_OK, rig.shelf->SetSyncMode(sync ? 1 : 0));
        ASSERT_EQ(S_OK, rig.Run());
        Push(rig, {TimedSample(1, 0, 100), TimedSample(2, D, 64 * 48 * 2)});
        ASSERT_TRUE(rig.sink->WaitSamples(1));
        std::this_thread::sleep_for(30ms);
        std::vector<RecordedEvent> got = rig.Samples();
        ASSERT_EQ(1u, got.size()) << sync;
        EXPECT_EQ(std::vector<BYTE>(64 * 48 * 2, 2), got[0].payload) << sync;
        EXPECT_EQ(1, Stats(rig).nSkippedOut) << sync;
    }
}

// Synchronous and paused: each sample moves the position one further and
// nothing leaves; after continuing, each sample plays the entry that far back.
TEST(TimeshelfStreaming, SyncModePausedGrowsTheDelay)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.shelf->SetSyncMode(1));
    ASSERT_EQ(S_OK, rig.shelf->SetBufferSize(eTHTF_Frames, 3));
    ASSERT_EQ(S_OK, rig.Run());
    Push(rig, Frames(1));
    ASSERT_EQ(S_OK, rig.shelf->PausePlaying());
    Push(rig, Frames(4, D));
    EXPECT_EQ(1, rig.sink->SampleCount());
    LONGLONG cur = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Frames, &cur, nullptr));
    EXPECT_EQ(2, cur);  // clamped below the capacity of 3
    EXPECT_EQ(2, Stats(rig).nSkippedOut);
    ASSERT_EQ(S_OK, rig.shelf->ContinuePlaying());
    Push(rig, Frames(1, 5 * D));
    std::vector<RecordedEvent> got = rig.Samples();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(std::vector<BYTE>(64, 3), got[1].payload);  // two entries back: the one pushed at 3 D
    EXPECT_EQ(5 * D, got[1].start);
}

// Samples that the entry cannot hold (from an allocator other than the one
// notified) are refused, never cut or read beyond.
TEST(TimeshelfStreaming, SamplesTheBlocksCannotHoldAreRefused)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    ASSERT_EQ(S_OK, rig.Run());
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, rig.in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
    struct Case {
        LONG buffer;
        LONG actual;
        HRESULT expected;
    } cases[] = {{0, 0, E_POINTER}, {8192, 8192, VFW_E_BUFFER_OVERFLOW}, {16, 32, VFW_E_BUFFER_OVERFLOW}};
    for (const Case& c : cases) {
        CFakeSample sample(c.buffer);
        sample.actual = c.actual;
        EXPECT_EQ(c.expected, mem->Receive(&sample)) << c.buffer;
    }
    TSHF_STATISTICS s = Stats(rig);
    EXPECT_EQ(0, s.lTotalFramesIn);
    EXPECT_EQ(0, s.lFramesBuffered);
}

}  // namespace
