// The still-picture source's test graph.
#include "picfount_fixture.h"

#include "framework/media_type.h"
#include "framework/raw_format.h"

TypeFacts Facts(const AM_MEDIA_TYPE* pmt)
{
    TypeFacts f;
    const int index = GetRawVideoGeometry(pmt, &f.width, &f.height, &f.rowWidth);
    if (index >= 0)
        f.fourcc = RawFormatTable[index].subtype->Data1;
    f.avg = GetAvgTimePerFrame(pmt);
    f.format = pmt->formattype;
    return f;
}

void PicfountGraph::SetUp()
{
    ASSERT_EQ(0, RunRegsvr(false));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph));
    ASSERT_EQ(S_OK, graph.As(&control));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoPicfount, nullptr, CLSCTX_INPROC_SERVER, &filter));
    ASSERT_EQ(S_OK, filter.As(&picfount));
    ASSERT_EQ(S_OK, CreateRecordingSink(&sink));
    sinkRef.Attach(sink->GetBaseFilter());
    ASSERT_EQ(S_OK, graph->AddFilter(filter, u"Picfount"));
    ASSERT_EQ(S_OK, graph->AddFilter(sinkRef, u"Sink"));
    ASSERT_EQ(S_OK, filter->FindPin(u"Video Out", &out));
    ASSERT_EQ(S_OK, out.As(&seeking));
    ASSERT_EQ(S_OK, out.As(&config));
}

void PicfountGraph::TearDown()
{
    if (sink)
        sink->Unblock();
    if (control)
        control->Stop();
    if (sink)
        sink->ReleaseKept();
    seeking = nullptr;
    config = nullptr;
    out = nullptr;
    picfount = nullptr;
    control = nullptr;
    graph = nullptr;
    filter = nullptr;
    sinkRef = nullptr;
}

HRESULT PicfountGraph::Output(DWORD fourcc, int width, int height, double rate)
{
    VG_VID_PROPS p{};
    p.fccType = static_cast<eVGFCC>(fourcc);
    p.nWidth = width;
    p.nHeight = height;
    p.eKeepAspect = eVGKA_Crop;
    p.dblRate = rate;
    return picfount->SetOutputProps(&p);
}

HRESULT PicfountGraph::Connect(const AM_MEDIA_TYPE* pmt)
{
    return graph->ConnectDirect(out, sink->Input(), pmt);
}

void PicfountGraph::StopAt(LONGLONG position)
{
    ASSERT_EQ(S_OK, seeking->SetPositions(nullptr, 0, &position, AM_SEEKING_AbsolutePositioning));
}

CTestMediaType PicfountGraph::Format()
{
    AM_MEDIA_TYPE* pmt = nullptr;
    EXPECT_EQ(S_OK, config->GetFormat(&pmt));
    CTestMediaType t(pmt);
    DestroyMediaType(pmt);
    return t;
}

std::vector<RecordedEvent> PicfountGraph::Samples()
{
    std::vector<RecordedEvent> samples;
    for (RecordedEvent& e : sink->Events())
        if (e.kind == ScriptStep::Sample)
            samples.push_back(std::move(e));
    return samples;
}

FILTER_STATE PicfountGraph::State()
{
    FILTER_STATE s = State_Running;
    EXPECT_EQ(S_OK, filter->GetState(0, &s));
    return s;
}

pictest::Image Plain(int w, int h, pictest::Bgra colour)
{
    pictest::Image im;
    im.w = w;
    im.h = h;
    im.px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
    return im;
}

pictest::Bytes MakeTga24(const pictest::Image& image)
{
    pictest::Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pictest::Put16(b, static_cast<unsigned>(image.w));
    pictest::Put16(b, static_cast<unsigned>(image.h));
    b.push_back(24);
    b.push_back(0);  // bottom-up rows, no alpha bits
    for (int y = image.h - 1; y >= 0; --y) {
        for (int x = 0; x < image.w; ++x) {
            const pictest::Bgra& p = image.at(x, y);
            b.insert(b.end(), {p.b, p.g, p.r});
        }
    }
    return b;
}
