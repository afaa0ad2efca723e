// The frame rate converter in a graph: libCadencer.so registered by regsvr
// into a temporary registry, created by class id and connected between the
// scripted source and the recording sink; and a model of its slot rule.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "cadencer_iface.h"
#include "filter_under_test.h"

// Frames of the tests: YUY2, 16 x 8 (256 bytes).
inline constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
inline constexpr int kWidth = 16;
inline constexpr int kHeight = 8;
inline constexpr size_t kFrameBytes = kWidth * 2 * kHeight;

// Frame i: every line a different value, every frame a different set.
std::vector<BYTE> FramePayload(int i);
// Input i of a stream of frames of `duration` from `base`.
ScriptStep Frame(int i, REFERENCE_TIME base, REFERENCE_TIME duration);

// One output slot as the slot rule fills it: the input index whose frame
// it carries, whether it is a gap copy and, for gaps, whether the held
// (earlier) frame was nearer.
struct SlotOut {
    int source;
    bool gap;
    bool preferHeld;
    LONGLONG slot;
};
// The slots of `count` contiguous inputs of `inDuration` at `outDuration`.
std::vector<SlotOut> ModelSlots(int count, double inDuration, double outDuration, LONG word);

// After VirtualAllocFailNth(1): expects that nothing committed memory since,
// so the armed failure still waits, and disarms it.
void ExpectArmedCommitFailureUnused();

class CadencerGraph : public ::testing::Test, public FilterGraphRig {
protected:
    void SetUp() override;
    void TearDown() override;
    void Connect(const CTestMediaType& type, LONG cbBuffer = 4096, LONG cBuffers = 8)
    {
        FilterGraphRig::Connect(type, cbBuffer, cBuffers);
    }
    // Runs the graph and pushes the script; the recorded samples.
    std::vector<RecordedEvent> RunScript(std::vector<ScriptStep> script);

    ComPtr<IFrameRate> rate;
};
