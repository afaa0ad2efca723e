// A filter deliverable under test in a graph: its shared object registered by
// regsvr into the test's temporary registry, the filter created by class id
// and placed between the scripted source and the recording sink.
#pragma once

#include <string>
#include <vector>
#include "platform/com.h"
#include "platform/graph.h"
#include "platform/registry.h"
#include "test_filters.h"

// Runs `regsvr [/u] /s library`; the tool's exit status.
int RunRegsvrOn(const std::string& regsvr, const std::string& library, bool unregister);

class FilterGraphRig {
public:
    // Registers the library, builds the graph and creates the filter (gtest
    // assertions report a failure).
    void Build(const std::string& regsvr, const std::string& library, const CLSID& clsid);
    void Teardown();

    // Connects source -> filter -> sink with the source offering `type`.
    void Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers);
    // The samples the sink recorded, and everything it recorded.
    std::vector<RecordedEvent> Samples();

    VgScopedRegistry registry;
    ComPtr<IFilterGraph2> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaFilter> graphFilter;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> in, out;
    CScriptedSource* source = nullptr;
    CRecordingSink* sink = nullptr;
    ComPtr<IBaseFilter> sourceRef, sinkRef;
};
