// Graphs around the stream buffer: the scripted source, the filter (the real
// shared object created by class id, or the same code in-process) and the
// recording sink in the platform's filter graph.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "filter_under_test.h"
#include "platform/com.h"
#include "timeshelf2.h"
#include "platform/graph.h"
#include "platform/registry.h"
#include "test_filters.h"
#include "timeshelf2_iface.h"

// Registers libTimeshelf2.so with regsvr into a temporary registry for the
// test program's life (and unregisters it at the end).
class TimeshelfServer : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    VgScopedRegistry* m_registry = nullptr;
};

ScriptStep TimedSample(BYTE fill, REFERENCE_TIME start, size_t size = 64, REFERENCE_TIME duration = 400000);

struct Rig {
    // inProcess: the filter's code linked into the test (to look inside it);
    // else created by class id from the registered shared object.
    explicit Rig(bool inProcess = false);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Connects source -> filter -> sink; the output with outType when given.
    void Connect(const CTestMediaType& type, const AM_MEDIA_TYPE* outType = nullptr);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // The filter object when created in-process.
    timeshelf2::CCoHoldtank* Object() const { return object; }
    // Samples of the events the sink saw.
    std::vector<RecordedEvent> Samples();

    ComPtr<IFilterGraph2> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> filter;
    ComPtr<ITimeshelf> shelf;
    ComPtr<IPin> in, out;
    CScriptedSource* source = nullptr;
    CRecordingSink* sink = nullptr;
    timeshelf2::CCoHoldtank* object = nullptr;
};
