// The deliverable test graph.
#include "filter_graph_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The command line is passed to std::system as is, and its return value comes back unchanged;
// Build treats only zero as a successful registration.
int RunRegsvrOn(const std::string& regsvr, const std::string& library, bool unregister)
{
    const std::string cmd = regsvr + (unregister ? " /u /s " : " /s ") + library;
    return std::system(cmd.c_str());
}

// Registration has to come before CoCreateInstance by clsid. Each ASSERT_EQ returns from Build at
// its first failure and leaves the later members null, which Teardown allows for by testing
// control and sink.
void FilterGraphRig::Build(const std::string& regsvr, const std::string& library, const CLSID& clsid)
{
    ASSERT_EQ(0, RunRegsvrOn(regsvr, library, false));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph));
    ASSERT_EQ(S_OK, graph.As(&control));
    ASSERT_EQ(S_OK, graph.As(&graphFilter));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, &filter));
    ASSERT_EQ(S_OK, CreateScriptedSource(&source));
    // Attach adopts the pointer without adding a reference, so the reference sourceRef drops in
    // Teardown is the only one the rig takes on it.
    sourceRef.Attach(source->GetBaseFilter());
    ASSERT_EQ(S_OK, CreateRecordingSink(&sink));
    sinkRef.Attach(sink->GetBaseFilter());
    ASSERT_EQ(S_OK, graph->AddFilter(sourceRef, u"Source"));
    ASSERT_EQ(S_OK, graph->AddFilter(filter, u"Filter"));
    ASSERT_EQ(S_OK, graph->AddFilter(sinkRef, u"Sink"));
    // The pins are found by the fixed names In and Out, so a filter that uses other names fails
    // here.
    ASSERT_EQ(S_OK, filter->FindPin(u"In", &in));
    ASSERT_EQ(S_OK, filter->FindPin(u"Out", &out));
}

// The graph is stopped before the sink's kept samples are released, and both happen before any
// interface is dropped.
void FilterGraphRig::Teardown()
{
    if (control)
        control->Stop();
    if (sink)
        sink->ReleaseKept();
    in = nullptr;
    out = nullptr;
    control = nullptr;
    graphFilter = nullptr;
    graph = nullptr;
    filter = nullptr;
    sourceRef = nullptr;
    sinkRef = nullptr;
}

// The source's media type and buffer sizes must be set before ConnectDirect, because that is where
// the pins negotiate; the null type lets them agree on their own.
void FilterGraphRig::Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers)
{
    source->SetMediaTypes({type});
    source->SetBufferSize(cbBuffer, cBuffers);
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
}

std::vector<RecordedEvent> FilterGraphRig::Samples()
{
    std::vector<RecordedEvent> samples;
    for (RecordedEvent& e : sink->Events())
        if (e.kind == ScriptStep::Sample)
            samples.push_back(std::move(e));
    return samples;
}
