// The pause filter in a graph: libHaltgate.so registered by regsvr into a
// temporary registry, created by class id and connected between the scripted
// source and the recording sink.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "haltgate_iface.h"
#include "filter_under_test.h"

// An event of the graph's queue.
struct GraphEvent {
    LONG code;
    LONG_PTR p1;
    LONG_PTR p2;
};

// A packet type with one video stream (avg per frame) and `audio` PCM streams.
CTestMediaType MakePackType(REFERENCE_TIME avg, const std::vector<WAVEFORMATEX>& audio);
// A packet: frame bytes, then items (each given as its data bytes).
std::vector<BYTE> MakePacket(const std::vector<BYTE>& frame, const std::vector<std::vector<BYTE>>& items);
// An audio item's data: DWORD cbHead, head bytes, PCM bytes.
std::vector<BYTE> AudioItem(const std::vector<BYTE>& head, const std::vector<BYTE>& pcm);
// A GUID item's data: the GUID then `extra` bytes.
std::vector<BYTE> GuidItem(const std::vector<BYTE>& extra);
// The audio items' PCM sizes of a recorded packet (GUID items skipped).
std::vector<DWORD> PacketPcmSizes(const std::vector<BYTE>& packet);
ScriptStep Payload(std::vector<BYTE> bytes, REFERENCE_TIME start, REFERENCE_TIME duration);

class HaltgateGraph : public ::testing::Test, public FilterGraphRig {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects source -> filter -> sink with the source offering `type`.
    void Connect(const CTestMediaType& type, LONG cbBuffer = 4096, LONG cBuffers = 16)
    {
        FilterGraphRig::Connect(type, cbBuffer, cBuffers);
    }
    // Every event now in the graph's queue.
    std::vector<GraphEvent> Events();

    ComPtr<IHaltgate> gate;
};
