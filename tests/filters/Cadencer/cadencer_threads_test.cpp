// The frame rate converter while an upstream thread streams: stops and
// flushes release the held frame, and the settings change under the
// streaming thread. Labelled `threads`: they also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include "cadencer_fixture.h"

namespace {

std::vector<ScriptStep> Frames(int count)
{
    std::vector<ScriptStep> script;
    for (int i = 0; i < count; ++i)
        script.push_back(Frame(i, 0, 400000));
    return script;
}

TEST_F(CadencerGraph, StopWhileStreamingReleasesTheHeldFrame)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000), 4096, 4);
    ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
    source->SetScript(Frames(8));
    source->SetStreaming(true, 0);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(source->WaitDelivered(3 + round % 5));
        // Settings change under the streaming thread.
        rate->DuplicateFrames(round % 3 == 0 ? 0 : 2);
        rate->SetInterlacing(static_cast<eFR_Interlace>(round % 4));
        rate->OverrideInputRate(round % 2 ? 200000 : 0);
        ASSERT_EQ(S_OK, control->Stop());
        ExpectUpstreamBuffersFree(source);
    }
}

TEST_F(CadencerGraph, FlushReleasesTheHeldFrameAndEndOfStreamPasses)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000), 4096, 4);
    std::vector<ScriptStep> script = Frames(3);
    script.push_back(StreamEvent(ScriptStep::BeginFlush));
    source->SetScript(script);
    ASSERT_EQ(S_OK, control->Run());
    std::thread t([&] { source->PushAll(); });
    t.join();
    // The held frame went back upstream with the flush.
    EXPECT_EQ(4, CountFreeBuffers(source->OutputPin()->GetAllocator()));
    source->SetScript({StreamEvent(ScriptStep::EndFlush), Frame(5, 0, 400000), StreamEvent(ScriptStep::EndOfStream)});
    std::thread t2([&] { source->PushAll(); });
    t2.join();
    const std::vector<RecordedEvent> all = sink->Events();
    ASSERT_EQ(S_OK, control->Stop());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(ScriptStep::EndOfStream, all.back().kind);
}

}  // namespace
