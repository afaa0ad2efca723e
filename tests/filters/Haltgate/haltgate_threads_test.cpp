// The pause filter with its worker: repeated frames, shifted times, audio
// silence, and stops, flushes and plays while the worker repeats and the
// upstream thread waits. Labelled `threads`: they also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include "fake_sample.h"
#include "haltgate_fixture.h"
#include "watchdog.h"

namespace {

using namespace std::chrono_literals;

// Every kept sample still carries the times and bytes it arrived with.
void ExpectKeptUnchanged(CRecordingSink* sink, const std::vector<RecordedEvent>& samples)
{
    const std::vector<IMediaSample*> kept = sink->KeptSamples();
    ASSERT_EQ(samples.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        REFERENCE_TIME start = 0, stop = 0;
        EXPECT_EQ(samples[i].timeResult, kept[i]->GetTime(&start, &stop)) << i;
        EXPECT_EQ(samples[i].start, start) << i;
        EXPECT_EQ(samples[i].stop, stop) << i;
        BYTE* data = nullptr;
        kept[i]->GetPointer(&data);
        EXPECT_EQ(samples[i].payload, std::vector<BYTE>(data, data + kept[i]->GetActualDataLength())) << i;
    }
}

// Pause 2,000,000 at a frame duration of 400000: the next input goes out
// as it is, then five copies of it at +400000 ... while upstream waits, and
// the input after the pause comes 2,000,000 later. Every copy is a sample
// of its own that nothing writes after it went out.
TEST_F(HaltgateGraph, NormalPauseRepeatsTheFrameAndShiftsWhatFollows)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000));
    sink->SetKeepSamples(true);
    ASSERT_EQ(S_OK, control->Run());
    source->SetScript({Timed(1, 0)});
    source->PushAll();
    ASSERT_EQ(S_OK, gate->SoftPause(2000000));
    source->SetScript({Timed(2, 400000), Timed(3, 800000)});
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);

    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(8u, s.size());
    for (size_t k = 1; k <= 6; ++k) {
        EXPECT_EQ(std::vector<BYTE>(64, 2), s[k].payload) << k;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(400000 * k), s[k].start) << k;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(400000 * (k + 1)), s[k].stop) << k;
    }
    EXPECT_EQ(std::vector<BYTE>(64, 3), s[7].payload);
    EXPECT_EQ(2800000, s[7].start);
    EXPECT_EQ(3200000, s[7].stop);
    ExpectKeptUnchanged(sink, s);

    const std::vector<GraphEvent> e = Events();
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(EC_HALTGATE_PAUSE, e[0].code);
    EXPECT_EQ(200, e[0].p1);
    EXPECT_EQ(EC_HALTGATE_PLAY, e[1].code);
    int64_t paused = 0;
    EXPECT_EQ(S_OK, gate->GetPauseDuration(&paused));
    EXPECT_EQ(2000000, paused);
    double seconds = 0;
    EXPECT_EQ(S_OK, gate->GetPauseDurationVB(&seconds));
    EXPECT_DOUBLE_EQ(0.2, seconds);
}

// PCM is blanked while paused and the silent buffer repeats one buffer
// length apart (audio has no frame duration).
TEST_F(HaltgateGraph, PausedPcmIsSilentAndRepeatsByItsOwnLength)
{
    Watchdog dog(60s);
    Connect(MakeAudioType(48000, 2));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(300000));
    source->SetScript({Timed(9, 1000000, 100000, 32), Timed(8, 1100000, 100000, 32)});
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(5u, s.size());
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(std::vector<BYTE>(32, 0), s[k].payload) << k;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(1000000 + 100000 * k), s[k].start) << k;
    }
    EXPECT_EQ(std::vector<BYTE>(32, 8), s[4].payload);
    EXPECT_EQ(1400000, s[4].start);
}

// A held frame without time stamps and without a known frame duration
// repeats 40 ms apart.
TEST_F(HaltgateGraph, UntimedFrameRepeatsFortyMillisecondsApart)
{
    Watchdog dog(60s);
    Connect(MakeAudioType(48000, 2));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(800000));
    ScriptStep untimed = Timed(5, 0, 0, 16);
    untimed.hasTime = false;
    source->SetScript({untimed});
    source->PushAll();
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(3u, s.size());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(VFW_S_NO_STOP_TIME, s[k].timeResult) << k;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(400000 * k), s[k].start) << k;
    }
}

// A new segment forgets the shift of earlier pauses.
TEST_F(HaltgateGraph, NewSegmentResetsTheShift)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(800000));
    source->SetScript({Timed(1, 0), Timed(2, 400000), StreamEvent(ScriptStep::NewSegment, 0, 0), Timed(3, 800000)});
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(5u, s.size());
    EXPECT_EQ(1200000, s[3].start);  // shifted by the pause
    EXPECT_EQ(800000, s[4].start);   // after the new segment: not shifted
}

// Two packet audio streams at 48000 Hz, 4 bytes a frame, frame duration
// 333667: every repeated packet carries 1601 or 1602 frames of silence per
// stream, also for the stream whose item follows a GUID item.
TEST_F(HaltgateGraph, RepeatedPacketsCarryOneFrameOfSilencePerStream)
{
    Watchdog dog(60s);
    const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    Connect(MakePackType(333667, {pcm, pcm}), 65536);
    const std::vector<BYTE> frame(64, 0x5A);
    const std::vector<BYTE> packet =
        MakePacket(frame, {AudioItem({1, 2, 3}, std::vector<BYTE>(6404, 0x11)), GuidItem({7, 7}),
                           AudioItem({}, std::vector<BYTE>(6404, 0x22))});
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(333667 * 6));
    source->SetScript({Payload(packet, 0, 333667)});
    source->PushAll();
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_GE(s.size(), 6u);
    long frames = 0;
    for (size_t k = 1; k < s.size(); ++k) {
        const std::vector<DWORD> sizes = PacketPcmSizes(s[k].payload);
        ASSERT_EQ(2u, sizes.size()) << k;
        EXPECT_EQ(sizes[0], sizes[1]) << k;
        EXPECT_TRUE(sizes[0] == 1601 * 4 || sizes[0] == 1602 * 4) << k << ": " << sizes[0];
        frames += static_cast<long>(sizes[0] / 4);
        EXPECT_EQ(frame, std::vector<BYTE>(s[k].payload.begin() + 24, s[k].payload.begin() + 88)) << k;
    }
    // On average one frame duration of audio: 48000 x 0.0333667 per copy.
    const double perCopy = static_cast<double>(frames) / static_cast<double>(s.size() - 1);
    EXPECT_NEAR(1601.6, perCopy, 0.5);
}

// An interlaced input repeats with its first field line-doubled by the frame
// scaler.
TEST_F(HaltgateGraph, InterlacedFrameRepeatsLineDoubled)
{
    Watchdog dog(60s);
    const DWORD yuy2 = 0x32595559;
    Connect(MakeRawVideoType(yuy2, 8, 4, {.format = FORMAT_VideoInfo2, .interlaceFlags = AMINTERLACE_IsInterlaced}));
    std::vector<BYTE> rows;
    for (BYTE r = 0; r < 4; ++r)
        rows.insert(rows.end(), 16, static_cast<BYTE>(0x10 * (r + 1)));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(400000));
    source->SetScript({Payload(rows, 0, 400000)});
    source->PushAll();
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ(rows, s[0].payload);
    std::vector<BYTE> doubled;
    for (BYTE r : {0, 0, 2, 2})
        doubled.insert(doubled.end(), 16, static_cast<BYTE>(0x10 * (r + 1)));
    EXPECT_EQ(doubled, s[1].payload);
}

// Stop while the worker repeats and the upstream thread waits for the pause
// to end: everything comes back and no upstream buffer stays held.
TEST_F(HaltgateGraph, StopWhileRepeatingFreesUpstream)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000), 8192, 4);
    source->SetScript({Timed(1, 0), Timed(2, 400000)});
    source->SetStreaming(true, 1);
    ASSERT_EQ(S_OK, gate->SoftPause(0));  // a pause set while stopped holds the first sample
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitSamples(5));
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(S_FALSE, gate->IsSoftPause(nullptr));
    ExpectUpstreamBuffersFree(source);
}

// A flush during a pause lets the waiting upstream thread go; the pause
// stays set.
TEST_F(HaltgateGraph, FlushDuringPauseReleasesUpstream)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(0));
    std::thread upstream([&] {
        source->SetScript({Timed(1, 0)});
        source->PushAll();
    });
    ASSERT_TRUE(sink->WaitSamples(3));
    EXPECT_EQ(S_OK, in->BeginFlush());
    upstream.join();
    EXPECT_EQ(S_OK, in->EndFlush());
    EXPECT_EQ(S_OK, gate->IsSoftPause(nullptr));
    EXPECT_EQ(S_OK, gate->SoftPlay());
}

// SoftPlay ends the worker, also after a negative pause during which no
// input arrived: no frame follows the play.
TEST_F(HaltgateGraph, PlayEndsTheRepetition)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000));
    ASSERT_EQ(S_OK, control->Run());
    source->SetScript({Timed(1, 0)});
    source->PushAll();
    ASSERT_EQ(S_OK, gate->SoftPause(-1));
    ASSERT_TRUE(sink->WaitSamples(4));
    ASSERT_EQ(S_OK, gate->SoftPlay());
    const long after = sink->SampleCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(sink->SampleCount(), after + 1);  // at most the copy under way
    const long settled = sink->SampleCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(settled, sink->SampleCount());
}

// The worker ends the pause itself when its time is used up, and a pause
// after the end of the stream ends with the end of the stream sent again.
TEST_F(HaltgateGraph, PauseAfterEndOfStreamEndsWithEndOfStream)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000));
    ASSERT_EQ(S_OK, control->Run());
    source->SetScript({Timed(1, 0), StreamEvent(ScriptStep::EndOfStream)});
    source->PushAll();
    ASSERT_EQ(S_OK, gate->SoftPause(800000));
    for (int i = 0; i < 500 && gate->IsSoftPause(nullptr) == S_OK; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(S_FALSE, gate->IsSoftPause(nullptr));
    std::vector<RecordedEvent> all = sink->Events();
    ASSERT_EQ(5u, all.size());
    EXPECT_EQ(ScriptStep::EndOfStream, all[1].kind);
    EXPECT_EQ(400000, all[2].start);
    EXPECT_EQ(800000, all[3].start);
    EXPECT_EQ(ScriptStep::EndOfStream, all[4].kind);
}

// Paused PCM in samples whose length is negative or beyond their buffer:
// only the buffer's own bytes are blanked.
TEST_F(HaltgateGraph, PausedPcmWithBadLengthsIsBlankedInsideItsBuffer)
{
    Watchdog dog(60s);
    Connect(MakeAudioType(48000, 2));
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, in.As(&mem));
    ASSERT_EQ(S_OK, control->Run());
    for (LONG actual : {-5, 64, 1000}) {
        CFakeSample sample(64);
        sample.buffer.assign(64, 0x5C);
        sample.actual = actual;
        ASSERT_EQ(S_OK, gate->SoftPause(0));
        // The paused gate delivers the blanked sample and then holds the
        // upstream thread until it plays.
        const long delivered = sink->SampleCount();
        std::thread upstream([&] { EXPECT_EQ(S_OK, mem->Receive(&sample)); });
        EXPECT_TRUE(sink->WaitSamples(delivered + 1)) << actual;
        ASSERT_EQ(S_OK, gate->SoftPlay());
        upstream.join();
        EXPECT_EQ(std::vector<BYTE>(64, actual < 0 ? 0x5C : 0), sample.buffer) << actual;
    }
}

TEST_F(HaltgateGraph, PausedRunsAndCyclesWithAStreamingSource)
{
    Watchdog dog(60s);
    Connect(MakeVideoType(64, 48, 400000), 8192, 4);
    source->SetScript({Timed(1, 0), Timed(2, 400000)});
    source->SetStreaming(true, 0);
    for (int cycle = 0; cycle < 5; ++cycle) {
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_EQ(S_OK, gate->SoftPause(cycle % 2 ? 800000 : 0));
        ASSERT_TRUE(sink->WaitSamples(sink->SampleCount() + 3));
        ASSERT_EQ(S_OK, control->Pause());
        gate->SoftPlay();
        ASSERT_EQ(S_OK, control->Stop());
    }
    ExpectUpstreamBuffersFree(source);
}

// Pauses, plays, flushes, stops and runs from several threads against a
// streaming source: no deadlock (the watchdog), no race (ThreadSanitizer),
// every upstream buffer free at the end.
TEST_F(HaltgateGraph, StressPauseFlushStopRun)
{
    Watchdog dog(120s);
    Connect(MakeVideoType(64, 48, 400000), 8192, 4);
    source->SetScript({Timed(1, 0), Timed(2, 400000), Timed(3, 800000)});
    source->SetStreaming(true, 0);
    ASSERT_EQ(S_OK, control->Run());
    std::atomic<bool> done{false};
    std::thread pauser([&] {
        std::mt19937 rng(7);
        while (!done.load()) {
            if (rng() % 2)
                gate->SoftPause(static_cast<int64_t>(rng() % 5) * 400000 - 400000);
            else
                gate->SoftPlay();
            gate->SetLiveMode(rng() % 4 == 0);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        }
    });
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        switch (rng() % 4) {
        case 0:
            in->BeginFlush();
            in->EndFlush();
            break;
        case 1:
            control->Stop();
            control->Run();
            break;
        case 2:
            control->Pause();
            control->Run();
            break;
        default: std::this_thread::sleep_for(2ms);
        }
    }
    done.store(true);
    pauser.join();
    gate->SoftPlay();
    ASSERT_EQ(S_OK, control->Stop());
    ExpectUpstreamBuffersFree(source);
}

}  // namespace
