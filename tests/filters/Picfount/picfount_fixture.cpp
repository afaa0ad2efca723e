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
    ASSERT_NO_FATAL_FAILURE(Open(VG_REGSVR_TOOL, VG_PICFOUNT_SO, CLSID_CoPicfount, u"Picfount", nullptr, u"Video Out"));
    ASSERT_EQ(S_OK, filter.As(&picfount));
    ASSERT_EQ(S_OK, out.As(&seeking));
    ASSERT_EQ(S_OK, out.As(&config));
}

void PicfountGraph::TearDown()
{
    seeking = nullptr;
    config = nullptr;
    picfount = nullptr;
    Close();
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
