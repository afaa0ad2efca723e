// The ring buffer in a graph: libHoldtank.so registered by regsvr into a
// temporary registry, created by class id and connected between the scripted
// source and the recording sink.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "holdtank_iface.h"
#include "filter_under_test.h"

class HoldtankGraph : public ::testing::Test, public FilterGraphRig {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects source -> filter -> sink with the source offering `type`.
    void Connect(const CTestMediaType& type, LONG cbBuffer = 64, LONG cBuffers = 2)
    {
        FilterGraphRig::Connect(type, cbBuffer, cBuffers);
    }
    // Every recorded event's kind, in order.
    std::vector<ScriptStep::Kind> Kinds();
    // Pushes `n` samples from, from + 1, ... (fill = index, start = index * 400000).
    void PushSamples(int n, int from = 0);
    // Connects a width x height YUY2 type, runs in ring mode and pushes one
    // frame whose byte i is pattern(i); the frame goes to *frame.
    void RunRingWithFrame(int width, int height, BYTE (*pattern)(size_t), ScriptStep* frame);

    ComPtr<IHoldtank> tank;
};
