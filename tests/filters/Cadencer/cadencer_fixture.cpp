// The frame rate converter's test graph, frames and slot model.
#include "cadencer_fixture.h"

#include "framework/media_type.h"
#include "framework/ref_time.h"
#include "framework/raw_format.h"
#include "platform/vmem.h"

std::vector<BYTE> FramePayload(int i)
{
    std::vector<BYTE> p(kFrameBytes);
    for (size_t b = 0; b < p.size(); ++b)
        p[b] = static_cast<BYTE>(i * 29 + static_cast<int>(b / (kWidth * 2)) * 11 + 3);
    return p;
}

ScriptStep Frame(int i, REFERENCE_TIME base, REFERENCE_TIME duration)
{
    ScriptStep s;
    s.payload = FramePayload(i);
    s.start = base + i * duration;
    s.stop = s.start + duration;
    return s;
}

std::vector<SlotOut> ModelSlots(int count, double inDuration, double outDuration, LONG word)
{
    std::vector<SlotOut> out;
    LONGLONG n = 0, lastMapped = 0;
    for (int i = 0; i < count; ++i) {
        const LONGLONG start = RoundTime(i * inDuration);
        const LONGLONG stop = RoundTime((i + 1) * inDuration);
        for (;;) {
            const LONGLONG s = RoundTime(n * outDuration), e = RoundTime((n + 1) * outDuration);
            if (stop <= s)
                break;
            if (start < e) {
                out.push_back({i, false, false, n++});
                break;
            }
            const bool preferHeld = (lastMapped + RoundTime(inDuration) - s) > (e - start);
            if (word != 0)
                out.push_back({preferHeld && i > 0 ? i - 1 : i, true, preferHeld, n});
            ++n;
        }
        lastMapped = start;
    }
    return out;
}

void CadencerGraph::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(Open(VG_REGSVR_TOOL, VG_CADENCER_SO, CLSID_CoFrameRate, u"Cadencer"));
    ASSERT_EQ(S_OK, filter.As(&rate));
}

void CadencerGraph::TearDown()
{
    rate = nullptr;
    Close();
}

std::vector<RecordedEvent> CadencerGraph::RunScript(std::vector<ScriptStep> script)
{
    source->SetScript(std::move(script));
    EXPECT_EQ(S_OK, control->Run());
    source->PushAll();
    std::vector<RecordedEvent> s = Samples();
    EXPECT_EQ(S_OK, control->Stop());
    return s;
}

void ExpectArmedCommitFailureUnused()
{
    void* probe = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    VirtualAllocFailNth(0);
    EXPECT_EQ(nullptr, probe);
    if (probe)
        VirtualFree(probe, 0, MEM_RELEASE);
}
