// Graphs around the stream buffer.
#include "timeshelf_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include "framework/media_type.h"

namespace {
::testing::Environment* const g_server = ::testing::AddGlobalTestEnvironment(new TimeshelfServer);
}

void TimeshelfServer::SetUp()
{
    m_registry = new VgScopedRegistry;
    ASSERT_EQ(0, RunRegsvr(false));
}

void TimeshelfServer::TearDown()
{
    EXPECT_EQ(0, RunRegsvr(true));
    delete m_registry;
    m_registry = nullptr;
}

ScriptStep TimedSample(BYTE fill, REFERENCE_TIME start, size_t size, REFERENCE_TIME duration)
{
    ScriptStep s;
    s.payload.assign(size, fill);
    s.start = start;
    s.stop = static_cast<REFERENCE_TIME>(static_cast<uint64_t>(start) + static_cast<uint64_t>(duration));
    return s;
}

Rig::Rig(bool inProcess)
{
    EXPECT_EQ(S_OK, VgCreateFilterGraph(&graph));
    EXPECT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    if (inProcess) {
        CComObject<timeshelf2::CCoHoldtank>* p = nullptr;
        EXPECT_EQ(S_OK, CComObject<timeshelf2::CCoHoldtank>::Create(nullptr, &p));
        object = p;
        filter.Attach(p->GetBaseFilter());
    } else {
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_CoHoldtank, nullptr, CLSCTX_INPROC_SERVER, &filter));
    }
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_ITimeshelf, reinterpret_cast<void**>(&shelf)));
    EXPECT_EQ(S_OK, CreateScriptedSource(&source));
    EXPECT_EQ(S_OK, CreateRecordingSink(&sink));
    EXPECT_EQ(S_OK, graph->AddFilter(source->GetBaseFilter(), u"Source"));
    EXPECT_EQ(S_OK, graph->AddFilter(filter, u"Buffer"));
    EXPECT_EQ(S_OK, graph->AddFilter(sink->GetBaseFilter(), u"Sink"));
    EXPECT_EQ(S_OK, filter->FindPin(u"In", &in));
    EXPECT_EQ(S_OK, filter->FindPin(u"Out", &out));
}

Rig::~Rig()
{
    control->Stop();
    in = nullptr;
    out = nullptr;
    shelf = nullptr;
    graph->RemoveFilter(sink->GetBaseFilter());
    graph->RemoveFilter(filter);
    graph->RemoveFilter(source->GetBaseFilter());
    filter = nullptr;
    control = nullptr;
    graph = nullptr;
    sink->GetBaseFilter()->Release();
    source->GetBaseFilter()->Release();
}

void Rig::Connect(const CTestMediaType& type, const AM_MEDIA_TYPE* outType)
{
    source->SetMediaTypes({type});
    source->SetBufferSize(type.get()->lSampleSize > 0 ? type.get()->lSampleSize : 4096, 4);
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), outType));
}

HRESULT Rig::Run()
{
    return control->Run();
}
HRESULT Rig::Pause()
{
    return control->Pause();
}
HRESULT Rig::Stop()
{
    return control->Stop();
}

std::vector<RecordedEvent> Rig::Samples()
{
    std::vector<RecordedEvent> samples;
    for (RecordedEvent& e : sink->Events())
        if (e.kind == ScriptStep::Sample)
            samples.push_back(std::move(e));
    return samples;
}
