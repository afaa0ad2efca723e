// The streaming thread against stops, seeks and picture changes from other
// threads, many times over.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "picfount_fixture.h"
#include "watchdog.h"

namespace {

constexpr DWORD kARGB32 = 0x773C9AC0;
// One frame in REFERENCE_TIME units of 100 ns, which is 40 ms. Stop times, segment starts and
// sample times below are whole multiples of it.
constexpr REFERENCE_TIME kFrame = 400000;
using Kind = ScriptStep::Kind;

using PicfountThreads = PicfountGraph;

TEST_F(PicfountThreads, StopReturnsWhileTheThreadWaitsForABuffer)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_EQ(S_OK, Output(kARGB32, 16, 8));
    ASSERT_EQ(S_OK, Connect());
    // Kept samples never go back: the thread ends up waiting in GetBuffer.
    sink->SetKeepSamples(true);
    // Forty rounds. Each round waits for two samples before Stop, so the thread has already
    // started delivering when Stop meets it. Clear resets the sink before the next Run.
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(sink->WaitSamples(2));
        ASSERT_EQ(S_OK, control->Stop());
        EXPECT_EQ(State_Stopped, State());
        sink->Clear();
    }
}

TEST_F(PicfountThreads, StopReturnsWhileTheSinkBlocksInReceive)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_EQ(S_OK, Output(kARGB32, 16, 8));
    ASSERT_EQ(S_OK, Connect());
    for (int round = 0; round < 40; ++round) {
        // Blocking is armed again every round. Unblock comes only after Stop has returned and the
        // state reads stopped, so Stop has to finish while Receive is still held.
        sink->SetBlocking(true);
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(sink->WaitBlocked());
        ASSERT_EQ(S_OK, control->Stop());
        EXPECT_EQ(State_Stopped, State());
        sink->Unblock();
        sink->Clear();
    }
}

TEST_F(PicfountThreads, StartAndStopRaceTheThread)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 2));
    ASSERT_EQ(S_OK, Connect());
    // The round number varies the stop time over 0 to 4 frames. On odd rounds it also puts Run
    // between Pause and Stop, so Stop meets the thread at different points of its start.
    for (int round = 0; round < 200; ++round) {
        StopAt((round % 5) * kFrame);
        ASSERT_EQ(S_OK, control->Pause());
        if (round % 2) {
            ASSERT_EQ(S_OK, control->Run());
        }
        ASSERT_EQ(S_OK, control->Stop());
        if (round % 20 == 0)
            sink->Clear();
    }
}

// Every segment the sink sees is whole: it starts at the frame it names,
// with the discontinuity flag, and counts on frame by frame.
TEST_F(PicfountThreads, SeeksRacingTheThreadTakeEffectWhole)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 2));
    ASSERT_EQ(S_OK, Connect());
    StopAt(300 * kFrame);
    ASSERT_EQ(S_OK, control->Run());
    std::thread seeker([&] {
        for (int i = 0; i < 60; ++i) {
            // Starts step through i x 37 mod 200 frames, each followed by a 100-frame stop. For
            // example, i = 6 gives 222 mod 200 = 22, a segment from frame 22 to frame 122.
            LONGLONG current = (i * 37 % 200) * kFrame;
            LONGLONG stop = current + 100 * kFrame;
            seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    seeker.join();
    ASSERT_EQ(S_OK, control->Stop());

    const std::vector<RecordedEvent> e = sink->Events();
    bool inSegment = false;
    LONGLONG expected = 0, first = 0;
    int segments = 0;
    for (const RecordedEvent& ev : e) {
        if (ev.kind == Kind::BeginFlush || ev.kind == Kind::EndFlush) {
            inSegment = false;  // a sample filled before the seek may still arrive
        } else if (ev.kind == Kind::NewSegment) {
            inSegment = true;
            // A segment's first frame comes from its start time. Samples then count up from that
            // frame number as media times, while their stream times count from zero.
            first = expected = ev.start / kFrame;
            ++segments;
        } else if (ev.kind == Kind::Sample && inSegment) {
            ASSERT_EQ(expected, ev.mediaStart);
            EXPECT_EQ((expected - first) * kFrame, ev.start);
            // Only the first sample of each segment carries the discontinuity flag.
            EXPECT_EQ(expected == first, ev.discontinuity);
            ++expected;
        }
    }
    EXPECT_GT(segments, 1);
}

TEST_F(PicfountThreads, SetPictureWhileASlideshowStreams)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_EQ(S_OK, Output(kARGB32, 8, 2));
    ASSERT_EQ(S_OK, picfount->SetPicture(Text(u"red|green|blue")));
    ASSERT_EQ(S_OK, Connect());
    std::atomic<bool> done{false};
    // Clears the sink every 2 ms while the main thread runs 20 rounds of 50 picture changes. The
    // sink is therefore read and emptied at the same time as samples are delivered.
    std::thread drain([&] {
        while (!done.load()) {
            sink->Clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int round = 0; round < 20; ++round) {
        StopAt(0);  // no end: the slideshow's stop frame is reset by each call below
        ASSERT_EQ(S_OK, control->Run());
        for (int i = 0; i < 50; ++i) {
            // Lists of four, two, one and two pictures cycle, so consecutive calls change the
            // slideshow's length, down to a single picture.
            const WCHAR* lists[] = {u"red|green|blue|white", u"blue|black", u"green", u"white|red"};
            EXPECT_EQ(S_OK, picfount->SetPicture(Text(lists[i % 4])));
        }
        ASSERT_EQ(S_OK, control->Stop());
    }
    // The flag is set only after the last Stop, and the thread is joined before the test returns
    // because it uses done and the sink by reference.
    done = true;
    drain.join();
}

}  // namespace
