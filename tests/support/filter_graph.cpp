// The graph around a filter under test.
#include "filter_graph.h"

#include <cstdlib>
#include <string>

// The command is the tool, the flags (/s always, /u before it when unregistering) and the module
// path, and the result is std::system's exit status.
int RunRegsvrTool(const char* tool, const char* so, bool unregister)
{
    std::string cmd = std::string(tool) + (unregister ? " /u /s " : " /s ") + so;
    return std::system(cmd.c_str());
}

// The payload is size bytes of fill; the stop is derived, so start 100 and duration 40 give a stop
// of 140.
ScriptStep Timed(BYTE fill, REFERENCE_TIME start, REFERENCE_TIME duration, size_t size)
{
    ScriptStep s;
    s.payload.assign(size, fill);
    s.start = start;
    s.stop = start + duration;
    return s;
}

// All free buffers are taken without waiting before any is released, so the same buffer is not
// counted twice; the allocator must be committed, or no buffer is obtained and the count is 0.
int CountFreeBuffers(IMemAllocator* allocator)
{
    ALLOCATOR_PROPERTIES props{};
    allocator->GetProperties(&props);
    std::vector<IMediaSample*> got;
    for (LONG i = 0; i < props.cBuffers; ++i) {
        IMediaSample* s = nullptr;
        if (allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK && s)
            got.push_back(s);
    }
    for (IMediaSample* s : got)
        s->Release();
    return static_cast<int>(got.size());
}

// The allocator is committed only for the count and decommitted after; equality with cBuffers
// means no sample is still held downstream.
void ExpectUpstreamBuffersFree(CScriptedSource* source)
{
    IMemAllocator* a = source->OutputPin()->GetAllocator();
    ASSERT_NE(nullptr, a);
    ALLOCATOR_PROPERTIES props{};
    a->GetProperties(&props);
    ASSERT_EQ(S_OK, a->Commit());
    EXPECT_EQ(props.cBuffers, CountFreeBuffers(a));
    a->Decommit();
}

// A step with no payload, only its kind and times.
ScriptStep StreamEvent(ScriptStep::Kind kind, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    ScriptStep s;
    s.kind = kind;
    s.start = start;
    s.stop = stop;
    return s;
}

FilterGraphRig::FilterGraphRig(bool ownRegistry)
{
    if (ownRegistry)
        registry.emplace();
}

// Registration must succeed before the filter can be created by its CLSID.
void FilterGraphRig::Open(const char* tool, const char* so, const CLSID& clsid, const WCHAR* name, const WCHAR* inPin,
                          const WCHAR* outPin)
{
    ASSERT_EQ(0, RunRegsvrTool(tool, so, false));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, &filter));
    Place(name, inPin, outPin);
}

// An input pin name adds the scripted source; without one only the filter and the sink are placed.
// Attach takes over the base filter's reference without adding another.
void FilterGraphRig::Place(const WCHAR* name, const WCHAR* inPin, const WCHAR* outPin)
{
    ASSERT_TRUE(filter);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph));
    ASSERT_EQ(S_OK, graph.As(&control));
    ASSERT_EQ(S_OK, graph.As(&events));
    if (inPin) {
        ASSERT_EQ(S_OK, CreateScriptedSource(&source));
        sourceRef.Attach(source->GetBaseFilter());
        ASSERT_EQ(S_OK, graph->AddFilter(sourceRef, u"Source"));
    }
    ASSERT_EQ(S_OK, CreateRecordingSink(&sink));
    sinkRef.Attach(sink->GetBaseFilter());
    ASSERT_EQ(S_OK, graph->AddFilter(filter, name));
    ASSERT_EQ(S_OK, graph->AddFilter(sinkRef, u"Sink"));
    if (inPin) {
        ASSERT_EQ(S_OK, filter->FindPin(inPin, &in));
    }
    ASSERT_EQ(S_OK, filter->FindPin(outPin, &out));
}

// The sink is unblocked before Stop, which waits for streaming to end, and its kept samples are
// let go only after Stop. Pins are dropped before the filter and the graph.
void FilterGraphRig::Close()
{
    if (sink)
        sink->Unblock();
    if (control)
        control->Stop();
    if (sink)
        sink->ReleaseKept();
    in = nullptr;
    out = nullptr;
    control = nullptr;
    events = nullptr;
    graph = nullptr;
    filter = nullptr;
    sourceRef = nullptr;
    sinkRef = nullptr;
}

// Needs Place with an input pin. The source offers only the given type; a null outType leaves the
// output connection to negotiation.
void FilterGraphRig::Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers, const AM_MEDIA_TYPE* outType)
{
    source->SetMediaTypes({type});
    source->SetBufferSize(cbBuffer, cBuffers);
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), outType));
}

// Only Sample-kind events are kept, in recorded order.
std::vector<RecordedEvent> SampleEvents(CRecordingSink* sink)
{
    std::vector<RecordedEvent> samples;
    for (RecordedEvent& e : sink->Events())
        if (e.kind == ScriptStep::Sample)
            samples.push_back(std::move(e));
    return samples;
}

std::vector<RecordedEvent> FilterGraphRig::Samples()
{
    return SampleEvents(sink);
}
