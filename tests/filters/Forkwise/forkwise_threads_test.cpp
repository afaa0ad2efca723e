// The smart tee under threads: stopping while the source streams (with a
// blocked preview too), and settings changed while the streaming thread
// reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include "forkwise_fixture.h"
#include "watchdog.h"

using namespace forkwise;

namespace {

constexpr REFERENCE_TIME kFrame = 400000;

void StreamSmallVideo(CScriptedSource* source)
{
    std::vector<ScriptStep> script;
    for (int i = 0; i < 8; ++i)
        script.push_back(Frame(Yuy2Fields(32, 16, BYTE(i * 9), BYTE(i * 5)), i * kFrame, kFrame, i));
    source->SetScript(script);
    source->SetStreaming(true, 0);
}

// Many runs stopped while samples flow, every third one with the preview
// renderer blocked: Stop always returns, and nothing reaches either sink
// after it has.
TEST_F(ForkwiseGraph, StopWhileStreamingManyTimes)
{
    Watchdog dog(std::chrono::seconds(240));
    tee->SetPreviewDeinterlace(eFWD_DoubleRate);
    tee->KeepTimestamp(1);
    ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(32, 16), 32 * 16 * 2, 4));
    StreamSmallVideo(source);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const bool blocked = round % 3 == 2;
        const bool drop = round % 2 == 1;
        previewSink->SetBlocking(blocked);
        tee->DropPreviewSamples(drop ? 1 : 0);
        const long before = sink->SampleCount();
        ASSERT_EQ(S_OK, control->Run());
        // A blocked preview that drops nothing ends up holding the streaming
        // thread in its wait for a buffer: stopping must release it too.
        const bool capturing = !blocked || drop;
        if (capturing) {
            ASSERT_TRUE(sink->WaitSamples(before + 1 + round % 5));
        }
        if (blocked) {
            EXPECT_TRUE(previewSink->WaitBlocked());
        }
        ASSERT_EQ(S_OK, control->Stop());
        const long capture = sink->SampleCount();
        const long previews = previewSink->SampleCount();
        if (capturing) {
            EXPECT_GT(capture, before);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(capture, sink->SampleCount());
        EXPECT_EQ(previews, previewSink->SampleCount());
        previewSink->Unblock();
    }
}

// While the source streams, one thread switches every setting between two
// whole records and another reads them back: each read is one record or
// the other, never a mix, and the streaming thread reads them without a
// race (ThreadSanitizer watches this run).
TEST_F(ForkwiseGraph, SettingsChangeWhileStreamingWithoutTearing)
{
    Watchdog dog(std::chrono::seconds(240));
    ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(32, 16), 32 * 16 * 2, 4));
    SPreviewVideoProps a{};
    a.eDeinterlace = eFWD_OneField;
    a.eKeepAR = eFWKA_None;
    a.nApsectX = a.nApsectY = a.nBorderColor = 1;
    a.rcCropInput = {1, 1, 1, 1};
    SPreviewVideoProps b{};
    b.eDeinterlace = eFWD_DoubleRate;
    b.eKeepAR = eFWKA_Crop;
    b.nApsectX = b.nApsectY = b.nBorderColor = 3;
    b.rcOutputBorders = {2, 2, 2, 2};
    ASSERT_EQ(S_OK, tee->SetVideoProps(&a));
    StreamSmallVideo(source);
    ASSERT_EQ(S_OK, control->Run());
    std::atomic<bool> done{false};
    std::atomic<long> torn{0};
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i) {
            SPreviewVideoProps p = (i & 1) ? a : b;
            tee->SetVideoProps(&p);
            tee->SetVideoFramesSkip((i & 1) ? -2 : 3);
            tee->EnablePreview(i & 1);
            tee->KeepTimestamp(i & 2);
            tee->DropPreviewSamples(i & 4);
            tee->SetAudioSkip((i & 1) ? 100 : 200, (i & 1) ? 10 : 20);
            tee->SetPreviewDeinterlace((i & 1) ? eFWD_Progressive : eFWD_None);
        }
    });
    std::thread reader([&] {
        while (!done.load()) {
            SPreviewVideoProps p{};
            tee->GetVideoProps(&p);
            // The deinterlace mode is changed on its own as well; the rest
            // of the record is one whole record.
            p.eDeinterlace = eFWD_None;
            SPreviewVideoProps wa = a, wb = b;
            wa.eDeinterlace = wb.eDeinterlace = eFWD_None;
            if (std::memcmp(&p, &wa, sizeof(p)) != 0 && std::memcmp(&p, &wb, sizeof(p)) != 0)
                ++torn;
            int64_t period = 0, skip = 0;
            tee->GetAudioSkip(&period, &skip);
            if (period != skip * 10)
                ++torn;
        }
    });
    ASSERT_TRUE(source->WaitDelivered(200));
    done = true;
    writer.join();
    reader.join();
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(0, torn.load());
}

}  // namespace
