// The ring buffer's test graph.
#include "holdtank_fixture.h"

#include <cstdlib>
#include <string>

int RunRegsvr(const char* so, bool unregister)
{
    std::string cmd = std::string(VG_REGSVR_TOOL) + (unregister ? " /u /s " : " /s ") + so;
    return std::system(cmd.c_str());
}

int RunHoldtankRegsvr(bool unregister) { return RunRegsvr(VG_HOLDTANK_SO, unregister); }

ScriptStep Timed(BYTE fill, REFERENCE_TIME start, size_t size, REFERENCE_TIME duration)
{
    ScriptStep s;
    s.payload.assign(size, fill);
    s.start = start;
    s.stop = start + duration;
    return s;
}

ScriptStep StreamEvent(ScriptStep::Kind kind, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    ScriptStep s;
    s.kind = kind;
    s.start = start;
    s.stop = stop;
    return s;
}

void HoldtankGraph::SetUp()
{
    ASSERT_EQ(0, RunHoldtankRegsvr(false));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph));
    ASSERT_EQ(S_OK, graph.As(&control));
    ASSERT_EQ(S_OK, CoCreateInstance(holdtank::CLSID_CoHoldtank, nullptr, CLSCTX_INPROC_SERVER, &filter));
    ASSERT_EQ(S_OK, filter.As(&tank));
    ASSERT_EQ(S_OK, CreateScriptedSource(&source));
    sourceRef.Attach(source->GetBaseFilter());
    ASSERT_EQ(S_OK, CreateRecordingSink(&sink));
    sinkRef.Attach(sink->GetBaseFilter());
    ASSERT_EQ(S_OK, graph->AddFilter(sourceRef, u"Source"));
    ASSERT_EQ(S_OK, graph->AddFilter(filter, u"Holdtank"));
    ASSERT_EQ(S_OK, graph->AddFilter(sinkRef, u"Sink"));
    ASSERT_EQ(S_OK, filter->FindPin(u"In", &in));
    ASSERT_EQ(S_OK, filter->FindPin(u"Out", &out));
}

void HoldtankGraph::TearDown()
{
    if (sink)
        sink->Unblock();
    if (control)
        control->Stop();
    if (sink)
        sink->ReleaseKept();
    in = nullptr;
    out = nullptr;
    tank = nullptr;
    control = nullptr;
    graph = nullptr;
    filter = nullptr;
    sourceRef = nullptr;
    sinkRef = nullptr;
}

void HoldtankGraph::Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers)
{
    source->SetMediaTypes({type});
    source->SetBufferSize(cbBuffer, cBuffers);
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
}

std::vector<RecordedEvent> HoldtankGraph::Samples()
{
    std::vector<RecordedEvent> samples;
    for (RecordedEvent& e : sink->Events())
        if (e.kind == ScriptStep::Sample)
            samples.push_back(std::move(e));
    return samples;
}

std::vector<ScriptStep::Kind> HoldtankGraph::Kinds()
{
    std::vector<ScriptStep::Kind> kinds;
    for (const RecordedEvent& e : sink->Events())
        kinds.push_back(e.kind);
    return kinds;
}

void HoldtankGraph::PushSamples(int n, int from)
{
    for (int i = from; i < from + n; ++i)
        ASSERT_EQ(S_OK, source->PushStep(Timed(static_cast<BYTE>(i), i * 400000LL)));
}
