// The smart tee's test graph.
#include "forkwise_fixture.h"

#include <chrono>
#include <thread>
#include "framework/media_type.h"

// Builds a packed buffer of two bytes per pixel. Every even row gets evenY and every odd row gets
// oddY in its first byte, and 128 in its second. A width of 4 and a height of 2 give 16 bytes. The
// size is computed in size_t so the product does not overflow int.
std::vector<BYTE> Yuy2Fields(int width, int height, BYTE evenY, BYTE oddY)
{
    std::vector<BYTE> p(static_cast<size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y) {
        BYTE* row = p.data() + static_cast<size_t>(y) * width * 2;
        for (int x = 0; x < width * 2; x += 2) {
            row[x] = (y & 1) ? oddY : evenY;
            row[x + 1] = 128;
        }
    }
    return p;
}

// stop is start plus duration. A negative mediaStart leaves the step without media times;
// otherwise the media stop is one past the media start.
ScriptStep Frame(std::vector<BYTE> payload, REFERENCE_TIME start, REFERENCE_TIME duration, LONGLONG mediaStart)
{
    ScriptStep s;
    s.payload = std::move(payload);
    s.start = start;
    s.stop = start + duration;
    if (mediaStart >= 0) {
        s.hasMediaTime = true;
        s.mediaStart = mediaStart;
        s.mediaStop = mediaStart + 1;
    }
    return s;
}

const VIDEOINFOHEADER2* Vih2(const CTestMediaType& t)
{
    return GetVideoInfoHeader2(t.get());
}

// Open loads the filter and its Input and Capture pins first. The preview sink must be in the
// graph before the Preview pin is looked up and later connected.
void ForkwiseGraph::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(
        Open(VG_REGSVR_TOOL, VG_FORKWISE_SO, forkwise::CLSID_CoForkwise, u"Forkwise", u"Input", u"Capture"));
    ASSERT_EQ(S_OK, filter.As(&tee));
    ASSERT_EQ(S_OK, CreateRecordingSink(&previewSink));
    previewSinkRef.Attach(previewSink->GetBaseFilter());
    ASSERT_EQ(S_OK, graph->AddFilter(previewSinkRef, u"Preview Sink"));
    ASSERT_EQ(S_OK, filter->FindPin(u"Preview", &preview));
}

// The preview sink is unblocked and releases its kept samples before the graph closes. The pin
// pointers are dropped before Close, and the sink reference after it.
void ForkwiseGraph::TearDown()
{
    if (previewSink) {
        previewSink->Unblock();
        previewSink->ReleaseKept();
    }
    tee = nullptr;
    preview = nullptr;
    Close();
    previewSinkRef = nullptr;
}

void ForkwiseGraph::ConnectInput(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers)
{
    source->SetMediaTypes({type});
    source->SetBufferSize(cbBuffer, cBuffers);
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
}

void ForkwiseGraph::ConnectCapture()
{
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
}

HRESULT ForkwiseGraph::ConnectPreview(const AM_MEDIA_TYPE* pmt)
{
    return graph->ConnectDirect(preview, previewSink->Input(), pmt);
}

void ForkwiseGraph::ConnectAll(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers)
{
    ASSERT_NO_FATAL_FAILURE(ConnectInput(type, cbBuffer, cBuffers));
    ASSERT_NO_FATAL_FAILURE(ConnectCapture());
    ASSERT_EQ(S_OK, ConnectPreview());
}

CTestMediaType ForkwiseGraph::PreviewConnectionType()
{
    CTestMediaType t;
    preview->ConnectionMediaType(t.get());
    return t;
}

std::vector<RecordedEvent> ForkwiseGraph::PreviewSamples()
{
    return SampleEvents(previewSink);
}

// Every push must return S_OK. A count of zero or less skips waiting on that sink.
void ForkwiseGraph::RunScript(const std::vector<ScriptStep>& script, long capture, long previews)
{
    source->SetScript(script);
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    if (capture > 0) {
        EXPECT_TRUE(sink->WaitSamples(capture));
    }
    if (previews > 0) {
        EXPECT_TRUE(previewSink->WaitSamples(previews));
    }
}
