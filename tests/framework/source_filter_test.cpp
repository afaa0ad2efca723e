// The source filter templates on their own: a source whose frames carry
// their frame number, built on CSourceFilter, CSourceStream and
// IMediaSeekingImpl, streaming into the recording sink.
#include <gtest/gtest.h>

#include <cstring>
#include "framework/seeking.h"
#include "framework/source_stream.h"
#include "framework/sourcefilter.h"
#include "platform/graph.h"
#include "test_filters.h"
#include "watchdog.h"

namespace {

VG_DEFINE_GUID(CLSID_CountSource, 0x6E1F3A29, 0x4C1B, 0x4A57, 0x9B, 0x3E, 0x1D, 0x2C, 0x0F, 0x7A, 0x8B, 0x01);

class CCountSource;

// Output pin assembled from the framework templates: COutputPin handles the connection,
// CStdAllocator the allocator, CSourceStream the stream thread started and ended below, and
// IMediaSeekingImpl the positions the test sets through Between.
class CCountSourceOut : public COutputPin<CCountSourceOut, CCountSource, CMTSingle>,
                        public CStdAllocator<CCountSourceOut>,
                        public CSourceStream<CCountSourceOut>,
                        public IMediaSeekingImpl<CCountSourceOut> {
public:
    // Only IMediaSeeking is answered here. Every other interface falls through to the pin base,
    // and the fixture relies on this when it queries the found pin for IMediaSeeking.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IMediaSeeking)
            return ReturnInterface(GetMediaSeeking(), ppv);
        return CPinBase::InternalQueryInterface(riid, ppv);
    }
    HRESULT FinalConstruct()
    {
        // The time format is added before the stream thread starts, so seeking is ready once
        // construction succeeds. A failure to start the thread fails the pin's construction.
        AddTimeFormat(TIME_FORMAT_MEDIA_TIME);
        return BeginStreamThread();
    }
    // Ends the stream thread that FinalConstruct began when the pin object goes away.
    void FinalRelease() { EndStreamThread(); }

    bool IsStreamStopped();
    // Raises the buffer size to at least 8 bytes, the size of one LONGLONG frame number, so
    // FillFrame gets a large enough buffer from this allocator. Larger requests pass unchanged.
    static void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
    {
        if (props->cbBuffer < 8)
            props->cbBuffer = 8;
    }
    // Frame n starts at n * 400000. Between uses the same step, so frame 10 starts at 4000000, as
    // the seek test checks.
    REFERENCE_TIME TypeFrameDuration() const { return 400000; }
    // Each frame carries its number.
    HRESULT FillFrame(LONGLONG frame, BYTE* buffer, LONG cbBuffer, LONG* actual)
    {
        // A buffer smaller than a frame number is refused rather than filled with a truncated
        // number.
        if (cbBuffer < static_cast<LONG>(sizeof(frame)))
            return VFW_E_BUFFER_OVERFLOW;
        // Raw copy of the number's bytes, which FrameOf reads back with the same memcpy.
        std::memcpy(buffer, &frame, sizeof(frame));
        *actual = sizeof(frame);
        return S_OK;
    }
};

class CCountSource : public CSourceFilter<CCountSource, CCountSourceOut> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_CountSource; }
    HRESULT FinalConstruct()
    {
        // The media type is set only if the pin was created, and either failure fails the filter's
        // construction.
        HRESULT hr = CreateOutputPin(nullptr);
        if (SUCCEEDED(hr))
            hr = m_pOutPin->MediaType().SetMediaType(MakeVideoType(8, 2).get());
        return hr;
    }
    // Accepts only the exact type given to the pin in FinalConstruct, and nothing while the pin
    // does not exist. The int argument is ignored.
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
    {
        return m_pOutPin && IsEqualMediaType(pmt, &m_pOutPin->MediaType().m_mt);
    }
};

bool CCountSourceOut::IsStreamStopped()
{
    // Counts a pin with no filter as stopped, as well as a pin whose filter is stopped.
    return !GetFilter() || GetFilter()->IsStopped();
}

LONGLONG FrameOf(const RecordedEvent& e)
{
    // Any event whose payload is not exactly 8 bytes yields -1, so such an event fails a frame
    // comparison instead of being read.
    LONGLONG frame = -1;
    if (e.payload.size() == sizeof(frame))
        std::memcpy(&frame, e.payload.data(), sizeof(frame));
    return frame;
}

struct CountGraph : ::testing::Test {
    // The source and sink are added to the graph but left unconnected, so a test can set seek
    // positions before it connects them.
    void SetUp() override
    {
        CComObject<CCountSource>* p = nullptr;
        ASSERT_EQ(S_OK, CComObject<CCountSource>::Create(nullptr, &p));
        source.Attach(p->GetBaseFilter());
        ASSERT_EQ(S_OK, CreateRecordingSink(&sink));
        sinkRef.Attach(sink->GetBaseFilter());
        ASSERT_EQ(S_OK, VgCreateFilterGraph(&graph));
        ASSERT_EQ(S_OK, graph.As(&control));
        ASSERT_EQ(S_OK, graph->AddFilter(source, u"Count"));
        ASSERT_EQ(S_OK, graph->AddFilter(sinkRef, u"Sink"));
        ASSERT_EQ(S_OK, source->FindPin(u"Out", &out));
        ASSERT_EQ(S_OK, out.As(&seeking));
    }
    void TearDown() override
    {
        // Stops the graph even when an assertion ended the test early, so the stream thread does
        // not keep delivering.
        if (control)
            control->Stop();
    }
    void Between(LONGLONG first, LONGLONG end)
    {
        // Converts frame numbers to reference times with the 400000 frame length. Between(10, 12)
        // sets start 4000000 and stop 4800000, which delivers frames 10 and 11, so the end frame
        // is excluded.
        LONGLONG current = first * 400000, stop = end * 400000;
        ASSERT_EQ(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                              AM_SEEKING_AbsolutePositioning));
    }

    ComPtr<IBaseFilter> source;
    CRecordingSink* sink = nullptr;
    ComPtr<IBaseFilter> sinkRef;
    ComPtr<IFilterGraph2> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IPin> out;
    ComPtr<IMediaSeeking> seeking;
};

TEST_F(CountGraph, StreamsTheFramesBetweenTheSeekPositions)
{
    Watchdog dog(std::chrono::seconds(60));
    // Pausing the source before it is connected fails with VFW_E_WRONG_STATE.
    EXPECT_EQ(VFW_E_WRONG_STATE, source->Pause());
    Between(0, 3);
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitEvents(5));
    std::vector<RecordedEvent> e = sink->Events();
    // NewSegment, frames 0, 1 and 2, then EndOfStream.
    ASSERT_EQ(5u, e.size());
    EXPECT_EQ(ScriptStep::NewSegment, e[0].kind);
    for (LONGLONG i = 0; i < 3; ++i)
        EXPECT_EQ(i, FrameOf(e[static_cast<size_t>(i) + 1]));
    EXPECT_EQ(ScriptStep::EndOfStream, e[4].kind);

    // A seek while running flushes and delivers the new range.
    sink->Clear();
    // The sink sees six events: the flush pair, an event starting at 10 * 400000, frames 10 and
    // 11, and EndOfStream.
    Between(10, 12);
    ASSERT_TRUE(sink->WaitEvents(6));
    e = sink->Events();
    ASSERT_EQ(6u, e.size());
    EXPECT_EQ(ScriptStep::BeginFlush, e[0].kind);
    EXPECT_EQ(ScriptStep::EndFlush, e[1].kind);
    EXPECT_EQ(4000000, e[2].start);
    EXPECT_EQ(10, FrameOf(e[3]));
    EXPECT_EQ(11, FrameOf(e[4]));
    EXPECT_EQ(ScriptStep::EndOfStream, e[5].kind);
    ASSERT_EQ(S_OK, control->Stop());
}

}  // namespace
