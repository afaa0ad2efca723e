// Graphs around the stream buffer: the scripted source, the filter (the real
// shared object created by class id, or the same code in-process) and the
// recording sink in the platform's filter graph.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "filter_under_test.h"
#include "timeshelf2.h"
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

// The stream buffer in a rig's graph, in the program's registry.
struct Rig : FilterGraphRig {
    // inProcess: the filter's code linked into the test (to look inside it);
    // else created by class id from the registered shared object.
    explicit Rig(bool inProcess = false);
    ~Rig();

    // Connects source -> filter -> sink, four buffers of the type's sample
    // size (else 4096 bytes) upstream; the output with outType when given.
    void Connect(const CTestMediaType& type, const AM_MEDIA_TYPE* outType = nullptr);
    HRESULT Run() { return control->Run(); }
    HRESULT Pause() { return control->Pause(); }
    HRESULT Stop() { return control->Stop(); }
    // The filter object when created in-process.
    timeshelf2::CCoHoldtank* Object() const { return object; }

    ComPtr<ITimeshelf> shelf;
    timeshelf2::CCoHoldtank* object = nullptr;
};
