// The rate keeper in a graph: libPaceward.so registered by regsvr into a
// temporary registry, created by class id between the scripted source and
// the recording sink, with a manual clock as the graph's clock.
#pragma once

#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "filter_under_test.h"
#include "manual_clock.h"
#include "paceward_iface.h"

// 16-bit stereo PCM at 48 kHz: 192,000 bytes a second, 1920 in 10 ms.
constexpr DWORD kBytesPer10ms = 1920;
constexpr REFERENCE_TIME kAhead = 400000;

// `n` PCM bytes numbered from `first` (a running count, so reordering shows).
std::vector<BYTE> PcmBytes(size_t n, size_t first);
// A sample step with the given payload and times.
ScriptStep Stamped(REFERENCE_TIME start, REFERENCE_TIME stop, std::vector<BYTE> payload = std::vector<BYTE>(64, 7));
ScriptStep Untimed(std::vector<BYTE> payload);
// The payloads of the recorded samples joined.
std::vector<BYTE> Joined(const std::vector<RecordedEvent>& samples);

// Pushes one step on a thread of its own; Result joins it.
class AsyncPush {
public:
    AsyncPush(CScriptedSource* source, ScriptStep step);
    ~AsyncPush();
    HRESULT Result();

private:
    HRESULT m_hr = E_PENDING;
    std::thread m_thread;
};

class PacewardGraph : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the rig (a test may write the setting first).
    void Build();
    void Connect(const CTestMediaType& type, LONG cbBuffer = 19200, LONG cBuffers = 4);
    // Stopped: disconnects every pin and connects again with `type`.
    void Reconnect(const CTestMediaType& type);
    std::vector<RecordedEvent> Samples() { return rig.Samples(); }
    // Writes HKCU "Software\Vantrell\Paceward" "Rate Ahead" into the test registry.
    void WriteRateAhead(DWORD type, const void* data, DWORD cb);

    FilterGraphRig rig;
    ComPtr<IMediaFilter> graphFilter;
    CManualClock* clock = nullptr;
    ComPtr<IPaceward> pace;
    CScriptedSource* source = nullptr;
    CRecordingSink* sink = nullptr;
    bool buildInSetUp = true;
};
