// A filter under test in a graph: its shared object registered by regsvr
// into a temporary registry, the filter created by class id (or in-process)
// and placed between the scripted source and the recording sink.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>
#include "platform/com.h"
#include "platform/graph.h"
#include "platform/registry.h"
#include "test_filters.h"

// regsvr [/u] /s on a shared object; the tool's exit code.
int RunRegsvrTool(const char* tool, const char* so, bool unregister);

// A sample step of `size` bytes of `fill` from start to start + duration.
ScriptStep Timed(BYTE fill, REFERENCE_TIME start, REFERENCE_TIME duration = 400000, size_t size = 64);
// A stream event step (end of stream, flush, new segment) of a script.
ScriptStep StreamEvent(ScriptStep::Kind kind, REFERENCE_TIME start = 0, REFERENCE_TIME stop = 0);

// How many buffers of a committed allocator can be had at once (none waited
// for), all given back.
int CountFreeBuffers(IMemAllocator* allocator);
// All of the stopped source's buffers can be had at once: none is held
// anywhere downstream.
void ExpectUpstreamBuffersFree(CScriptedSource* source);
// The samples a sink recorded, without its stream events.
std::vector<RecordedEvent> SampleEvents(CRecordingSink* sink);

class FilterGraphRig {
public:
    // With ownRegistry the rig runs in a temporary registry of its own for
    // its life; else in the registry the test set up.
    explicit FilterGraphRig(bool ownRegistry = true);

    // Registers `so` with `tool`, creates the filter by class id and places
    // it (see Place).
    void Open(const char* tool, const char* so, const CLSID& clsid, const WCHAR* name, const WCHAR* inPin = u"In",
              const WCHAR* outPin = u"Out");
    // Makes the graph and adds `filter` to it between a new source and sink,
    // its pins named inPin and outPin; without inPin the filter is a source
    // and the rig makes no source of its own.
    void Place(const WCHAR* name, const WCHAR* inPin = u"In", const WCHAR* outPin = u"Out");
    // Stops the graph (unblocking the sink first) and lets everything go.
    void Close();

    // Connects source -> filter -> sink with the source offering `type`, and
    // the output with outType when given.
    void Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers, const AM_MEDIA_TYPE* outType = nullptr);
    // The recorded samples only.
    std::vector<RecordedEvent> Samples();

    std::optional<VgScopedRegistry> registry;
    ComPtr<IFilterGraph2> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> in, out;
    CScriptedSource* source = nullptr;
    CRecordingSink* sink = nullptr;
    ComPtr<IBaseFilter> sourceRef, sinkRef;
};
