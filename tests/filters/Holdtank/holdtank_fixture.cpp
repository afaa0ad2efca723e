// The ring buffer's test graph.
#include "holdtank_fixture.h"

void HoldtankGraph::SetUp()
{
    // Open registers the library with the regsvr tool and creates the filter by class id; the
    // fatal-failure check ends SetUp at once, so the IHoldtank query below never runs against a
    // filter that was not created.
    ASSERT_NO_FATAL_FAILURE(Open(VG_REGSVR_TOOL, VG_HOLDTANK_SO, holdtank::CLSID_CoHoldtank, u"Holdtank"));
    ASSERT_EQ(S_OK, filter.As(&tank));
}

void HoldtankGraph::TearDown()
{
    // The IHoldtank reference is dropped before Close so that no interface of the filter is still
    // held while the rig is taken down.
    tank = nullptr;
    Close();
}

std::vector<ScriptStep::Kind> HoldtankGraph::Kinds()
{
    std::vector<ScriptStep::Kind> kinds;
    for (const RecordedEvent& e : sink->Events())
        kinds.push_back(e.kind);
    return kinds;
}

void HoldtankGraph::PushSamples(int n, int from)
{
    // An ASSERT here returns from this helper only, not from the calling test; for example,
    // PushSamples(3, 2) pushes fills 2, 3 and 4 at starts 800000, 1200000 and 1600000.
    for (int i = from; i < from + n; ++i)
        ASSERT_EQ(S_OK, source->PushStep(Timed(static_cast<BYTE>(i), i * 400000LL)));
}

void HoldtankGraph::RunRingWithFrame(int width, int height, BYTE (*pattern)(size_t), ScriptStep* frame)
{
    // Two bytes a pixel: for 64 x 48 that is 6144 bytes a buffer, and the upstream allocator gets
    // two buffers.
    Connect(MakeVideoType(width, height), width * height * 2, 2);
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, control->Run());
    *frame = Timed(0, 0, 400000, static_cast<size_t>(width * height * 2));
    for (size_t i = 0; i < frame->payload.size(); ++i)
        frame->payload[i] = pattern(i);
    ASSERT_EQ(S_OK, source->PushStep(*frame));
}
