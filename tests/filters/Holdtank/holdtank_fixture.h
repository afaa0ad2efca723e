// The ring buffer in a graph: libHoldtank.so registered by regsvr into a
// temporary registry, created by class id and connected between the scripted
// source and the recording sink.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "holdtank_iface.h"
#include "platform/com.h"
#include "platform/graph.h"
#include "platform/registry.h"
#include "test_filters.h"

// regsvr [/u] on a shared object; the tool's exit code.
int RunRegsvr(const char* so, bool unregister);
int RunHoldtankRegsvr(bool unregister);

// A sample step of `size` bytes of `fill` from start to start + duration.
ScriptStep Timed(BYTE fill, REFERENCE_TIME start, size_t size = 64, REFERENCE_TIME duration = 400000);
ScriptStep StreamEvent(ScriptStep::Kind kind, REFERENCE_TIME start = 0, REFERENCE_TIME stop = 0);

class HoldtankGraph : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects source -> filter -> sink with the source offering `type`.
    void Connect(const CTestMediaType& type, LONG cbBuffer = 64, LONG cBuffers = 2);
    // The recorded samples only.
    std::vector<RecordedEvent> Samples();
    // Every recorded event's kind, in order.
    std::vector<ScriptStep::Kind> Kinds();
    // Pushes `n` samples 0, 1, ... (fill = index, start = index * 400000).
    void PushSamples(int n, int from = 0);

    VgScopedRegistry registry_;
    ComPtr<IFilterGraph2> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> filter;
    ComPtr<IHoldtank> tank;
    ComPtr<IPin> in, out;
    CScriptedSource* source = nullptr;
    CRecordingSink* sink = nullptr;
    ComPtr<IBaseFilter> sourceRef, sinkRef;
};
