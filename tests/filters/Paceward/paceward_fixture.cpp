// The rate keeper's test graph.
#include "paceward_fixture.h"

#include "platform/registry.h"

// Each byte depends only on its absolute position first + i, so PcmBytes(a, 0) followed by
// PcmBytes(b, a) equals PcmBytes(a + b, 0). That is what lets tests compare rejoined pieces with a
// single call; position 1, for example, gives 7.
std::vector<BYTE> PcmBytes(size_t n, size_t first)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>((first + i) * 7 + (first + i) / 251);
    return v;
}

ScriptStep Stamped(REFERENCE_TIME start, REFERENCE_TIME stop, std::vector<BYTE> payload)
{
    ScriptStep s;
    s.payload = std::move(payload);
    s.start = start;
    s.stop = stop;
    return s;
}

ScriptStep Untimed(std::vector<BYTE> payload)
{
    ScriptStep s;
    s.payload = std::move(payload);
    s.hasTime = false;
    return s;
}

std::vector<BYTE> Joined(const std::vector<RecordedEvent>& samples)
{
    std::vector<BYTE> all;
    for (const RecordedEvent& e : samples)
        all.insert(all.end(), e.payload.begin(), e.payload.end());
    return all;
}

// The thread starts inside the initializer list with its own copies of `source` and `step`. m_hr
// is declared before m_thread, so it already holds E_PENDING before the thread can write it.
// `source` must outlive the object.
AsyncPush::AsyncPush(CScriptedSource* source, ScriptStep step)
    : m_thread([this, source, step] { m_hr = source->PushStep(step); })
{
}

AsyncPush::~AsyncPush()
{
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT AsyncPush::Result()
{
    // m_hr is read only after the join, so it is the push's answer. Later calls skip the join and
    // return the same value.
    if (m_thread.joinable())
        m_thread.join();
    return m_hr;
}

void PacewardGraph::SetUp()
{
    if (buildInSetUp)
        Build();
}

void PacewardGraph::Build()
{
    ASSERT_NO_FATAL_FAILURE(rig.Open(VG_REGSVR_TOOL, VG_PACEWARD_SO, CLSID_CoPaceward, u"Paceward"));
    ASSERT_EQ(S_OK, rig.graph.As(&graphFilter));
    ASSERT_EQ(S_OK, rig.filter.As(&pace));
    source = rig.source;
    sink = rig.sink;
    clock = CManualClock::Create(0);
    ASSERT_EQ(S_OK, graphFilter->SetSyncSource(clock));
}

void PacewardGraph::TearDown()
{
    // Whatever waits on the clock goes before the graph stops.
    if (clock)
        clock->SetTime(INT64_MAX);
    // The interface pointers are dropped before Close. The reference that Create gave the clock is
    // released only after the graph that uses it is closed.
    pace = nullptr;
    graphFilter = nullptr;
    rig.Close();
    if (clock)
        clock->Release();
}

void PacewardGraph::Connect(const CTestMediaType& type, LONG cbBuffer, LONG cBuffers)
{
    rig.Connect(type, cbBuffer, cBuffers);
}

void PacewardGraph::Reconnect(const CTestMediaType& type)
{
    // A DirectShow pin breaks only its own side on Disconnect, so both ends of both links (source
    // to filter, filter to sink) are disconnected. Connect then uses the default four 19200-byte
    // buffers.
    for (IPin* pin : {source->Output(), rig.in.Get(), rig.out.Get(), sink->Input()})
        pin->Disconnect();
    Connect(type);
}

void PacewardGraph::WriteRateAhead(DWORD type, const void* data, DWORD cb)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vantrell\\Paceward", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Rate Ahead", 0, type, static_cast<const BYTE*>(data), cb));
    RegCloseKey(key);
}
