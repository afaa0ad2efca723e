// The smart tee streaming: capture and preview end to end, the frame-skip
// rule, audio thinning, a blocked preview, bad samples, stream control and
// the state rules. Every test here runs the preview sender thread.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include "forkwise_fixture.h"
#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "imaging/frame_convert.h"
#include "imaging/pixel_setup.h"
#include "watchdog.h"

using namespace forkwise;

namespace {

constexpr int kW = 720;
constexpr int kH = 576;
constexpr LONG kYuy2Frame = kW * kH * 2;
constexpr REFERENCE_TIME kFrame = 400000;

// The RGB32 pixel of a YUY2 pixel with luma y and neutral chroma, as the
// frame layer converts it.
DWORD Rgb32Of(BYTE y)
{
    std::vector<BYTE> src = Yuy2Fields(2, 2, y, y);
    DWORD dst[4] = {};
    const tagPicProps s = {MEDIASUBTYPE_YUY2.Data1, 2, 2, 2};
    const tagPicProps d = {MEDIASUBTYPE_RGB32.Data1, 2, 2, 2};
    EXPECT_EQ(S_OK, ConvertFrame(src.data(), reinterpret_cast<BYTE*>(dst), &s, &d, nullptr, nullptr, true, nullptr));
    return dst[0];
}

// How many pixels of an RGB32 picture differ from `want`.
size_t Differing(const std::vector<BYTE>& picture, DWORD want)
{
    size_t n = 0;
    for (size_t i = 0; i + 4 <= picture.size(); i += 4) {
        DWORD p;
        std::memcpy(&p, picture.data() + i, 4);
        n += p != want;
    }
    return n;
}

// Interlaced YUY2 720x576, bottom field first, 10 frames; preview RGB32 in
// double rate with time stamps kept: every capture sample as it came, two
// whole preview pictures per frame, the odd lines first, on split times.
TEST_F(ForkwiseGraph, DoubleRatePreviewBesideAnUntouchedCapture)
{
    Watchdog dog(std::chrono::seconds(240));
    InitPixelDispatch();  // the filter converts with the best variant too
    ASSERT_EQ(S_OK, tee->SetPreviewDeinterlace(eFWD_DoubleRate));
    ASSERT_EQ(S_OK, tee->KeepTimestamp(1));
    ASSERT_EQ(S_OK, tee->DropPreviewSamples(0));
    const CTestMediaType input =
        MakeRawVideoType(MEDIASUBTYPE_YUY2.Data1, kW, kH,
                         {.format = FORMAT_VideoInfo2, .avg = kFrame, .interlaceFlags = AMINTERLACE_IsInterlaced});
    ASSERT_NO_FATAL_FAILURE(ConnectInput(input, kYuy2Frame, 4));
    ASSERT_NO_FATAL_FAILURE(ConnectCapture());
    previewSink->SetAcceptedTypes({MakeRawVideoType(MEDIASUBTYPE_RGB32.Data1, kW, kH)});
    ASSERT_EQ(S_OK, ConnectPreview());
    const CTestMediaType previewType = PreviewConnectionType();
    EXPECT_EQ(MEDIASUBTYPE_RGB32, previewType.get()->subtype);
    EXPECT_EQ(kFrame / 2, GetAvgTimePerFrame(previewType.get()));
    // The capture shares the source's allocator: the very samples go on.
    EXPECT_TRUE(IsSameComObject(sink->NotifiedAllocator(), source->OutputPin()->GetAllocator()));

    std::vector<ScriptStep> script;
    for (int k = 0; k < 10; ++k)
        script.push_back(Frame(Yuy2Fields(kW, kH, BYTE(16 + 8 * k), BYTE(160 + 8 * k)), k * kFrame, kFrame, k));
    ASSERT_NO_FATAL_FAILURE(RunScript(script, 10, 20));

    std::vector<RecordedEvent> capture = Samples();
    ASSERT_EQ(10u, capture.size());
    for (int k = 0; k < 10; ++k) {
        EXPECT_TRUE(capture[k].payload == script[k].payload) << k;
        EXPECT_EQ(k * kFrame, capture[k].start);
        EXPECT_EQ((k + 1) * kFrame, capture[k].stop);
    }
    std::vector<RecordedEvent> previews = PreviewSamples();
    ASSERT_EQ(20u, previews.size());
    for (int k = 0; k < 10; ++k) {
        const RecordedEvent& first = previews[2 * k];
        const RecordedEvent& second = previews[2 * k + 1];
        ASSERT_EQ(size_t(kW) * kH * 4, first.payload.size());
        ASSERT_EQ(size_t(kW) * kH * 4, second.payload.size());
        EXPECT_EQ(0u, Differing(first.payload, Rgb32Of(BYTE(160 + 8 * k)))) << "odd field of frame " << k;
        EXPECT_EQ(0u, Differing(second.payload, Rgb32Of(BYTE(16 + 8 * k)))) << "even field of frame " << k;
        EXPECT_EQ(S_OK, first.timeResult);
        EXPECT_EQ(k * kFrame, first.start);
        EXPECT_EQ(k * kFrame + kFrame / 2, first.stop);
        EXPECT_EQ(k * kFrame + kFrame / 2, second.start);
        EXPECT_EQ((k + 1) * kFrame, second.stop);
        EXPECT_EQ(S_OK, first.mediaTimeResult);
        EXPECT_EQ(2 * k, first.mediaStart);
        EXPECT_EQ(2 * k + 1, first.mediaStop);
        EXPECT_EQ(2 * k + 1, second.mediaStart);
        EXPECT_EQ(2 * k + 2, second.mediaStop);
        const VIDEOINFOHEADER* v = GetVideoInfoHeader(first.pinType.get());
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(kFrame / 2, v->AvgTimePerFrame);
    }
}

// Copy mode: the upstream keeps its own read-only allocator, with fewer
// buffers than the capture's peer asks for, so the capture takes the peer's
// allocator and copies every sample into it.
class ForkwiseCopyMode : public ForkwiseGraph {
protected:
    // The graph of YUY2 16x8 with upstream buffers of cbBuffer bytes.
    void ConnectCopying(LONG cbBuffer)
    {
        tee->DropPreviewSamples(0);
        source->SetReadOnly(true);
        source->SetOwnAllocatorOnly(true);
        sink->SetRequirements(ALLOCATOR_PROPERTIES{6, 0, 1, 0});
        ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(16, 8), cbBuffer, 4));
        ASSERT_NE(nullptr, sink->NotifiedAllocator());
        ASSERT_FALSE(IsSameComObject(source->OutputPin()->GetAllocator(), sink->NotifiedAllocator()));
    }
};

// Each copy carries the input's bytes, times, media times and flags; the
// preview is still prepared from the input sample.
TEST_F(ForkwiseCopyMode, CaptureDeliversItsOwnCopies)
{
    Watchdog dog(std::chrono::seconds(120));
    tee->KeepTimestamp(1);
    sink->SetKeepSamples(true);
    ASSERT_NO_FATAL_FAILURE(ConnectCopying(16 * 8 * 2));
    IMemAllocator* upstream = source->OutputPin()->GetAllocator();

    std::vector<ScriptStep> script;
    for (int k = 0; k < 4; ++k) {
        script.push_back(Frame(Yuy2Fields(16, 8, BYTE(20 + k), BYTE(200 - k)), k * kFrame, kFrame, 10 + k));
        script.back().discontinuity = k == 0;
        script.back().syncPoint = k != 2;
        script.back().preroll = k == 3;
    }
    ASSERT_NO_FATAL_FAILURE(RunScript(script, 4, 4));
    // The sink still holds every capture sample, yet every upstream buffer is
    // free: none of them went downstream.
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(S_OK, upstream->GetProperties(&props));
    EXPECT_EQ(props.cBuffers, CountFreeBuffers(upstream));
    ASSERT_EQ(4u, sink->KeptSamples().size());
    std::vector<RecordedEvent> capture = Samples();
    ASSERT_EQ(4u, capture.size());
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(capture[k].payload == script[k].payload);
        EXPECT_EQ(S_OK, capture[k].timeResult);
        EXPECT_EQ(k * kFrame, capture[k].start);
        EXPECT_EQ((k + 1) * kFrame, capture[k].stop);
        EXPECT_EQ(S_OK, capture[k].mediaTimeResult);
        EXPECT_EQ(10 + k, capture[k].mediaStart);
        EXPECT_EQ(11 + k, capture[k].mediaStop);
        EXPECT_EQ(script[k].discontinuity, capture[k].discontinuity);
        EXPECT_EQ(script[k].syncPoint, capture[k].syncPoint);
        EXPECT_EQ(script[k].preroll, capture[k].preroll);
    }
    std::vector<RecordedEvent> previews = PreviewSamples();
    ASSERT_EQ(4u, previews.size());
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(previews[k].payload == script[k].payload) << k;
        EXPECT_EQ(k * kFrame, previews[k].start) << k;
    }
    ASSERT_EQ(S_OK, control->Stop());
    sink->ReleaseKept();
    ExpectUpstreamBuffersFree(source);
}

// Running: an input re-typed to another picture size gives the capture
// allocator buffers of the new picture, though the capture's peer states no
// buffer size, so the copies stay whole; the preview follows.
TEST_F(ForkwiseCopyMode, RetypeWhileRunningCopiesTheNewPictureWhole)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(ConnectCopying(32 * 8 * 2));
    ASSERT_EQ(S_OK, control->Run());
    const CTestMediaType wide = MakeVideoType(32, 8);
    ASSERT_EQ(S_OK, in->ReceiveConnection(source->Output(), wide.get()));
    const std::vector<BYTE> frame = Yuy2Fields(32, 8, 90, 140);
    EXPECT_EQ(S_OK, source->PushStep(Frame(frame, 0, kFrame)));
    EXPECT_TRUE(previewSink->WaitSamples(1));
    ASSERT_EQ(S_OK, control->Stop());
    std::vector<RecordedEvent> capture = Samples();
    ASSERT_EQ(1u, capture.size());
    EXPECT_TRUE(capture[0].payload == frame);
    std::vector<RecordedEvent> previews = PreviewSamples();
    ASSERT_EQ(1u, previews.size());
    EXPECT_TRUE(previews[0].payload == frame);
}

// Upstream buffers too small for the picture: the copy cannot be made, so
// nothing goes to the capture (no empty sample with the input's times) and
// the upstream hears of the failure.
TEST_F(ForkwiseCopyMode, DeliversNoCopyThatFailed)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(ConnectCopying(16 * 8));
    source->SetScript({Frame(Yuy2Fields(16, 8, 1, 2), 0, kFrame)});
    ASSERT_EQ(S_OK, control->Run());
    const std::vector<HRESULT> results = source->PushAll();
    ASSERT_EQ(1u, results.size());
    EXPECT_TRUE(FAILED(results[0])) << std::hex << results[0];
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_TRUE(Samples().empty());
    EXPECT_TRUE(PreviewSamples().empty());
}

// One field per frame, scaled to full height in the input's own format;
// double rate only on interlaced input of 20 ms frames and more, else one
// plain picture.
TEST_F(ForkwiseGraph, FieldRoutesByModeAndInput)
{
    Watchdog dog(std::chrono::seconds(120));
    struct Picture {
        BYTE even, odd;
    };
    struct Case {
        const GUID* format;
        DWORD flags;
        REFERENCE_TIME avg;
        eFWDeinterlace mode;
        std::vector<Picture> want;  // the input has even lines 40, odd 200
    };
    const DWORD top = AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First;
    const Case cases[] = {
        {&FORMAT_VideoInfo, 0, kFrame, eFWD_OneField, {{40, 40}}},
        {&FORMAT_VideoInfo2, top, kFrame, static_cast<eFWDeinterlace>(7), {{40, 40}}},
        {&FORMAT_VideoInfo2, 0, kFrame, eFWD_DoubleRate, {{40, 200}}},
        {&FORMAT_VideoInfo2, top, 200000, eFWD_DoubleRate, {{40, 40}, {200, 200}}},
        {&FORMAT_VideoInfo2, top, 199999, eFWD_DoubleRate, {{40, 200}}},
        {&FORMAT_VideoInfo2, top, kFrame, eFWD_Progressive, {{40, 200}}},
    };
    tee->DropPreviewSamples(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.avg);
        for (IPin* p : {in.Get(), source->Output(), out.Get(), sink->Input(), preview.Get(), previewSink->Input()})
            graph->Disconnect(p);
        tee->SetPreviewDeinterlace(c.mode);
        const CTestMediaType input = MakeRawVideoType(MEDIASUBTYPE_YUY2.Data1, 64, 32,
                                                      {.format = *c.format, .avg = c.avg, .interlaceFlags = c.flags});
        ASSERT_NO_FATAL_FAILURE(ConnectInput(input, 64 * 32 * 2, 4));
        ASSERT_NO_FATAL_FAILURE(ConnectCapture());
        ASSERT_EQ(S_OK, ConnectPreview());
        sink->Clear();
        previewSink->Clear();
        ASSERT_NO_FATAL_FAILURE(
            RunScript({Frame(Yuy2Fields(64, 32, 40, 200), 0, kFrame)}, 1, static_cast<long>(c.want.size())));
        ASSERT_EQ(S_OK, control->Stop());
        std::vector<RecordedEvent> previews = PreviewSamples();
        ASSERT_EQ(c.want.size(), previews.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_TRUE(previews[i].payload == Yuy2Fields(64, 32, c.want[i].even, c.want[i].odd)) << i;
            EXPECT_NE(S_OK, previews[i].timeResult);  // KeepTimestamp off
        }
    }
}

// VideoFramesSkip x EnablePreview, the pattern restarted by a new segment
// and by a flush: which samples of each run of seven reach the preview.
TEST_F(ForkwiseGraph, FrameSkipRuleRestartsWithSegmentsAndFlushes)
{
    Watchdog dog(std::chrono::seconds(240));
    struct Case {
        int skip;
        bool enable;
        std::vector<int> admitted;  // of each run of 7
    };
    const Case cases[] = {
        {2, true, {0, 3, 6}}, {-3, true, {1, 2, 4, 5}}, {0, true, {0, 1, 2, 3, 4, 5, 6}},    {2, false, {0}},
        {-3, false, {}},      {0, false, {0}},          {INT_MIN, true, {1, 2, 3, 4, 5, 6}}, {INT_MAX, true, {0}},
    };
    tee->DropPreviewSamples(0);
    tee->KeepTimestamp(1);
    ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(16, 8), 256));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skip << (c.enable ? " on" : " off"));
        tee->SetVideoFramesSkip(c.skip);
        tee->EnablePreview(c.enable ? 1 : 0);
        sink->Clear();
        previewSink->Clear();
        ASSERT_EQ(S_OK, control->Run());
        std::vector<REFERENCE_TIME> want;
        for (int run = 0; run < 3; ++run) {
            if (run == 1) {
                EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::NewSegment, 0, 1000000)));
            }
            if (run == 2) {
                EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::BeginFlush)));
                EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndFlush)));
            }
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(S_OK, source->PushStep(Frame(Yuy2Fields(16, 8, 50, 60), (run * 10 + i) * 1000, 1000)));
            for (int i : c.admitted)
                want.push_back((run * 10 + i) * 1000);
            if (!want.empty()) {
                EXPECT_TRUE(previewSink->WaitSamples(static_cast<long>(want.size())));
            }
        }
        ASSERT_EQ(S_OK, control->Stop());
        std::vector<REFERENCE_TIME> got;
        for (const RecordedEvent& e : PreviewSamples())
            got.push_back(e.start);
        EXPECT_EQ(want, got);
        EXPECT_EQ(21u, Samples().size());
    }
}

// PCM at 48 kHz: 300 ms samples, a skip of 10 ms per second of preview
// audio cuts the end of the 4th and the 7th sample; the capture keeps all.
TEST_F(ForkwiseGraph, AudioSkipCutsThePreviewOnly)
{
    Watchdog dog(std::chrono::seconds(120));
    constexpr LONG kBytes = 57600;  // 300 ms of 48 kHz 16-bit stereo
    tee->DropPreviewSamples(0);
    ASSERT_NO_FATAL_FAILURE(ConnectInput(MakeAudioType(48000, 2), kBytes, 4));
    ASSERT_NO_FATAL_FAILURE(ConnectCapture());
    for (double scale : {1.0, 1.001}) {
        SCOPED_TRACE(scale);
        graph->Disconnect(preview);
        graph->Disconnect(previewSink->Input());
        tee->SetAudioRateScale(scale);
        ASSERT_EQ(S_OK, ConnectPreview());
        const CTestMediaType type = PreviewConnectionType();
        const WAVEFORMATEX* wfx = GetWaveFormat(type.get());
        ASSERT_NE(nullptr, wfx);
        EXPECT_EQ(scale == 1.0 ? 48000u : 48048u, wfx->nSamplesPerSec);
        const LONG cut = static_cast<LONG>(AudioTimeToBytes(100000, wfx, FALSE));
        tee->SetAudioSkip(10000000, 100000);
        sink->Clear();
        previewSink->Clear();
        std::vector<ScriptStep> script;
        for (int i = 0; i < 10; ++i) {
            ScriptStep s = Timed(BYTE(i + 1), i * 3000000, 3000000, kBytes);
            for (size_t j = 0; j < s.payload.size(); ++j)
                s.payload[j] = BYTE(i * 7 + j);
            script.push_back(s);
        }
        ASSERT_NO_FATAL_FAILURE(RunScript(script, 10, 10));
        ASSERT_EQ(S_OK, control->Stop());
        std::vector<RecordedEvent> capture = Samples();
        std::vector<RecordedEvent> previews = PreviewSamples();
        ASSERT_EQ(10u, capture.size());
        ASSERT_EQ(10u, previews.size());
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(capture[i].payload == script[i].payload) << i;
            const size_t want = (i == 3 || i == 6) ? size_t(kBytes - cut) : size_t(kBytes);
            ASSERT_EQ(want, previews[i].payload.size()) << i;
            EXPECT_TRUE(std::equal(previews[i].payload.begin(), previews[i].payload.end(), script[i].payload.begin()))
                << i;
        }
    }
}

// A preview renderer that holds its sample: capture goes on, the previews
// that find no free buffer are dropped, and stopping releases the queued
// ones undelivered.
TEST_F(ForkwiseGraph, BlockedPreviewNeverHoldsUpCapture)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(16, 8), 256));
    previewSink->SetBlocking(true);
    std::vector<ScriptStep> script;
    for (int i = 0; i < 20; ++i)
        script.push_back(Frame(Yuy2Fields(16, 8, BYTE(i), BYTE(i)), i * kFrame, kFrame));
    ASSERT_NO_FATAL_FAILURE(RunScript(script, 20, 0));
    EXPECT_EQ(20u, Samples().size());
    EXPECT_TRUE(previewSink->WaitBlocked());
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(1, previewSink->SampleCount());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1, previewSink->SampleCount());
    // Every preview buffer came back: the next run previews again.
    previewSink->Unblock();
    sink->Clear();
    previewSink->Clear();
    ASSERT_NO_FATAL_FAILURE(RunScript({Frame(Yuy2Fields(16, 8, 1, 1), 0, kFrame)}, 1, 1));
}

// A sample shorter than its picture is captured but not previewed; an empty
// sample is previewed only before the first data.
TEST_F(ForkwiseGraph, ShortAndEmptySamplesGetNoPixelWork)
{
    Watchdog dog(std::chrono::seconds(120));
    tee->DropPreviewSamples(0);
    tee->KeepTimestamp(1);
    ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(16, 8), 256));
    std::vector<BYTE> full = Yuy2Fields(16, 8, 70, 70);
    std::vector<ScriptStep> script = {
        Frame({}, 0, 1000),      Frame(std::vector<BYTE>(full.begin(), full.begin() + 100), 1000, 1000),
        Frame(full, 2000, 1000), Frame({}, 3000, 1000),
        Frame(full, 4000, 1000),
    };
    ASSERT_NO_FATAL_FAILURE(RunScript(script, 5, 3));
    ASSERT_EQ(S_OK, control->Stop());
    std::vector<RecordedEvent> capture = Samples();
    ASSERT_EQ(5u, capture.size());
    EXPECT_EQ(100u, capture[1].payload.size());
    std::vector<REFERENCE_TIME> got;
    for (const RecordedEvent& e : PreviewSamples())
        got.push_back(e.start);
    EXPECT_EQ((std::vector<REFERENCE_TIME>{0, 2000, 4000}), got);
}

TEST_F(ForkwiseGraph, StreamControlReachesBothPeers)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(ConnectAll(MakeVideoType(16, 8), 256));
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::NewSegment, 100, 900)));
    EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::BeginFlush)));
    EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndFlush)));
    EXPECT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndOfStream)));
    for (CRecordingSink* s : {sink, previewSink}) {
        std::vector<ScriptStep::Kind> kinds;
        for (const RecordedEvent& e : s->Events())
            kinds.push_back(e.kind);
        EXPECT_EQ((std::vector<ScriptStep::Kind>{ScriptStep::NewSegment, ScriptStep::BeginFlush, ScriptStep::EndFlush,
                                                 ScriptStep::EndOfStream}),
                  kinds);
        EXPECT_EQ(100, s->Events()[0].start);
        EXPECT_EQ(900, s->Events()[0].stop);
    }
}

TEST_F(ForkwiseGraph, StreamsWithEitherOutputOnly)
{
    Watchdog dog(std::chrono::seconds(120));
    ASSERT_NO_FATAL_FAILURE(ConnectInput(MakeVideoType(16, 8), 256));
    FILTER_STATE state = State_Running;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, filter->Pause());
    filter->GetState(0, &state);
    EXPECT_EQ(State_Stopped, state);
    ASSERT_EQ(S_OK, ConnectPreview());
    EXPECT_EQ(S_OK, filter->Pause());
    EXPECT_EQ(S_OK, filter->Stop());
    ASSERT_NO_FATAL_FAILURE(RunScript({Frame(Yuy2Fields(16, 8, 9, 9), 0, kFrame)}, 0, 1));
}

// Re-typing the preview: while stopped the connection follows at once,
// while running only the setting changes.
TEST_F(ForkwiseGraph, DeinterlaceModeRetypesThePreviewWhileStopped)
{
    Watchdog dog(std::chrono::seconds(120));
    const CTestMediaType input =
        MakeRawVideoType(MEDIASUBTYPE_YUY2.Data1, 64, 32,
                         {.format = FORMAT_VideoInfo2, .avg = kFrame, .interlaceFlags = AMINTERLACE_IsInterlaced});
    ASSERT_NO_FATAL_FAILURE(ConnectInput(input, 64 * 32 * 2));
    ASSERT_NO_FATAL_FAILURE(ConnectCapture());
    ASSERT_EQ(S_OK, ConnectPreview());
    EXPECT_EQ(kFrame, GetAvgTimePerFrame(PreviewConnectionType().get()));
    EXPECT_EQ(S_OK, tee->SetPreviewDeinterlace(eFWD_DoubleRate));
    CTestMediaType t = PreviewConnectionType();
    EXPECT_EQ(kFrame / 2, GetAvgTimePerFrame(t.get()));
    ASSERT_NE(nullptr, Vih2(t));
    EXPECT_EQ(0u, Vih2(t)->dwInterlaceFlags);
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(S_OK, tee->SetPreviewDeinterlace(eFWD_None));
    EXPECT_EQ(kFrame / 2, GetAvgTimePerFrame(PreviewConnectionType().get()));
    ASSERT_EQ(S_OK, control->Stop());
}

}  // namespace
