// The smart tee in a graph: libForkwise.so registered by regsvr into a
// temporary registry, created by class id, fed by the scripted source, its
// capture output into the rig's sink and its preview output into a second
// recording sink.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "filter_under_test.h"
#include "forkwise_iface.h"

// A YUY2 picture whose even lines have luma evenY and odd lines oddY
// (chroma 128).
std::vector<BYTE> Yuy2Fields(int width, int height, BYTE evenY, BYTE oddY);
// A sample step of the given payload, times and media times.
ScriptStep Frame(std::vector<BYTE> payload, REFERENCE_TIME start, REFERENCE_TIME duration, LONGLONG mediaStart = -1);
// The format block of a connection's type as VIDEOINFOHEADER2 (null else).
const VIDEOINFOHEADER2* Vih2(const CTestMediaType& t);

class ForkwiseGraph : public ::testing::Test, public FilterGraphRig {
protected:
    void SetUp() override;
    void TearDown() override;

    // source -> Input with the source offering `type`.
    void ConnectInput(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers = 4);
    // Capture -> the rig's sink.
    void ConnectCapture();
    // Preview -> the preview sink, with a given type or negotiated.
    HRESULT ConnectPreview(const AM_MEDIA_TYPE* pmt = nullptr);
    // Both outputs connected to their sinks.
    void ConnectAll(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers = 4);
    CTestMediaType PreviewConnectionType();
    std::vector<RecordedEvent> PreviewSamples();
    // Runs the graph, pushes the script on this thread and waits until the
    // capture sink has `capture` samples and the preview sink `previews`.
    void RunScript(const std::vector<ScriptStep>& script, long capture, long previews);

    ComPtr<IForkwise> tee;
    ComPtr<IPin> preview;
    CRecordingSink* previewSink = nullptr;
    ComPtr<IBaseFilter> previewSinkRef;
};
