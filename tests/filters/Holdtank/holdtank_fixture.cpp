// The ring buffer's test graph.
#include "holdtank_fixture.h"

int RunRegsvr(const char* so, bool unregister)
{
    return RunRegsvrTool(VG_REGSVR_TOOL, so, unregister);
}

int RunHoldtankRegsvr(bool unregister)
{
    return RunRegsvr(VG_HOLDTANK_SO, unregister);
}

void HoldtankGraph::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(Open(VG_REGSVR_TOOL, VG_HOLDTANK_SO, holdtank::CLSID_CoHoldtank, u"Holdtank"));
    ASSERT_EQ(S_OK, filter.As(&tank));
}

void HoldtankGraph::TearDown()
{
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
    for (int i = from; i < from + n; ++i)
        ASSERT_EQ(S_OK, source->PushStep(Timed(static_cast<BYTE>(i), i * 400000LL)));
}
