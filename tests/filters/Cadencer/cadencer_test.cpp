// The frame rate converter in a graph: registration, re-timing, gap frames,
// settings, connection and allocators, and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include "cadencer.h"
#include "cadencer_fixture.h"
#include "framework/media_type.h"
#include "framework/transfilter.h"
#include "framework/raw_format.h"
#include "framework/ref_time.h"
#include "imaging/frame_scale.h"
#include "platform/oleauto.h"
#include "platform/vmem.h"
#include "registration_check.h"

using namespace cadencer;

namespace {

constexpr REFERENCE_TIME kBase = 1000000;

std::vector<ScriptStep> Frames(int count, REFERENCE_TIME duration)
{
    std::vector<ScriptStep> script;
    for (int i = 0; i < count; ++i)
        script.push_back(Frame(i, kBase, duration));
    return script;
}

// Checks the recorded samples against the slot model: times from the
// first input's start, media times = slot numbers, and each sample's bytes.
void ExpectSlots(const std::vector<RecordedEvent>& got, const std::vector<SlotOut>& want, double outDuration)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t k = 0; k < want.size(); ++k) {
        const LONGLONG n = want[k].slot;
        EXPECT_EQ(kBase + RoundTime(n * outDuration), got[k].start) << k;
        EXPECT_EQ(kBase + RoundTime((n + 1) * outDuration), got[k].stop) << k;
        EXPECT_EQ(S_OK, got[k].mediaTimeResult) << k;
        EXPECT_EQ(n, got[k].mediaStart) << k;
        EXPECT_EQ(n + 1, got[k].mediaStop) << k;
        EXPECT_EQ(FramePayload(want[k].source), got[k].payload) << k;
    }
}

TEST_F(CadencerGraph, RegistersAsTheScriptsSay)
{
    ASSERT_EQ(0, RunRegsvr(false));
    ExpectScriptedServer(SnapshotRegistry(),
                         {&CLSID_CoFrameRate, u"Cadencemend.CoFrameRate", u"Vantrell Frame Rate Converter",
                          &LIBID_CADENCEMENDLib, u"Cadencemend 1.0 Type Library", &CLSID_FrameRatePage,
                          u"Cadencemend.FrameRatePage", u"FrameRatePage Class"});

    // Unregistration takes every ProgID of both classes with it.
    ASSERT_EQ(0, RunRegsvr(true));
    for (const auto& [path, value] : SnapshotRegistry())
        EXPECT_EQ(std::string::npos, path.find("Cadencemend.")) << path;
}

// 25 fps at output 200000: each input goes out re-timed, and the slot
// between two inputs gets a byte copy of the earlier one in a fresh buffer.
TEST_F(CadencerGraph, DoublesTwentyFiveFpsWithCopiesOfTheEarlierFrame)
{
    // The sink keeps every sample: enough buffers for all of them.
    Connect(MakeVideoType(kWidth, kHeight, 400000), 4096, 48);
    ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
    sink->SetKeepSamples(true);
    const std::vector<RecordedEvent> s = RunScript(Frames(20, 400000));
    ASSERT_EQ(39u, s.size());
    ExpectSlots(s, ModelSlots(20, 400000, 200000, 2), 200000);
    const std::vector<IMediaSample*> kept = sink->KeptSamples();
    ASSERT_EQ(39u, kept.size());
    for (size_t k = 1; k < kept.size(); k += 2) {
        BYTE* gap = nullptr;
        BYTE* earlier = nullptr;
        kept[k]->GetPointer(&gap);
        kept[k - 1]->GetPointer(&earlier);
        EXPECT_NE(gap, earlier) << k;  // a fresh buffer, not the input's
    }
    sink->ReleaseKept();
}

struct RateCase {
    REFERENCE_TIME in;
    REFERENCE_TIME out;
    LONG word;
};

class CadencerRates : public CadencerGraph, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CadencerRates, FollowTheSlotRule)
{
    const RateCase c = GetParam();
    Connect(MakeVideoType(kWidth, kHeight, c.in));
    if (c.out != 400000) {
        ASSERT_EQ(S_OK, rate->SetOutputRate(c.out));
    }
    ASSERT_EQ(S_OK, rate->DuplicateFrames(c.word));
    REFERENCE_TIME outRate = 0;
    rate->GetOutputRate(&outRate);
    const std::vector<RecordedEvent> s = RunScript(Frames(24, c.in));
    // 333333 and 333667 are the snapped durations of 30 and 29.97 fps.
    const double inExact = c.in == 333333 ? 1e7 / 30 : static_cast<double>(c.in);
    ExpectSlots(s, ModelSlots(24, inExact, static_cast<double>(c.out), c.word), static_cast<double>(c.out));
}

INSTANTIATE_TEST_SUITE_P(Rates, CadencerRates,
                         ::testing::Values(RateCase{333333, 400000, 2}, RateCase{200000, 400000, 2},
                                           RateCase{400000, 200000, 0}, RateCase{400000, 160000, 2},
                                           RateCase{400000, 400000, 2}));

// Interlaced 25 -> 50: every gap frame is a whole copy or one field of the
// nearer frame stretched to full height with linear interpolation.
struct FieldCase {
    eFR_Interlace mode;
    DWORD flags;
    int field;  // -1: whole frame; 0: lines 0, 2, 4 ...; 1: lines 1, 3, 5 ...
};

class CadencerFields : public CadencerGraph, public ::testing::WithParamInterface<FieldCase> {};

std::vector<BYTE> FieldFrame(const std::vector<BYTE>& src, int field)
{
    tagPicProps props = {MAKEFOURCC('Y', 'U', 'Y', '2'), kWidth, kHeight, kWidth};
    tagPicProps view = props;
    view.nHeight = kHeight / 2;
    view.nWidth = kWidth + kWidth;
    view.nRowWidth = 2 * kWidth;
    RECT r = {field ? kWidth : 0, 0, field ? 2 * kWidth : kWidth, kHeight / 2};
    std::vector<BYTE> dst(kFrameBytes, 0);
    EXPECT_EQ(S_OK, ScaleFrame(src.data(), dst.data(), &view, &props, &r, nullptr, FrameScaleLinear, nullptr, 0));
    return dst;
}

TEST_P(CadencerFields, BuildGapFramesFromTheNearerField)
{
    const FieldCase c = GetParam();
    Connect(MakeRawVideoType(kYuy2, kWidth, kHeight, {.format = FORMAT_VideoInfo2, .interlaceFlags = c.flags}));
    ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
    ASSERT_EQ(S_OK, rate->SetInterlacing(c.mode));
    const std::vector<RecordedEvent> s = RunScript(Frames(4, 400000));
    ASSERT_EQ(7u, s.size());
    for (size_t k = 1; k < s.size(); k += 2) {
        // The held frame is the nearer one at every gap of 25 -> 50.
        const std::vector<BYTE> held = FramePayload(static_cast<int>(k / 2));
        EXPECT_EQ(c.field < 0 ? held : FieldFrame(held, c.field), s[k].payload) << k;
        EXPECT_TRUE(s[k].syncPoint);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CadencerFields,
                         ::testing::Values(FieldCase{eFRI_Auto, 0, -1},
                                           FieldCase{eFRI_Progressive, AMINTERLACE_IsInterlaced, -1},
                                           FieldCase{eFRI_Auto, AMINTERLACE_IsInterlaced, 0},
                                           FieldCase{eFRI_Auto, AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First, 1},
                                           FieldCase{eFRI_InterlacedTopFirst, 0, 1},
                                           FieldCase{eFRI_InterlacedBottomFirst, 0, 0},
                                           FieldCase{eFRI_InterlacedBottomFirst, AMINTERLACE_Field1First, 1},
                                           FieldCase{static_cast<eFR_Interlace>(9), AMINTERLACE_IsInterlaced, 0}));

TEST_F(CadencerGraph, SetOutputRateSnapsClampsAndRefusesWhileRunning)
{
    int64_t r = 0;
    EXPECT_EQ(E_POINTER, rate->GetOutputRate(nullptr));
    EXPECT_EQ(S_FALSE, rate->SetOutputRate(400040));  // snapped to the stored 400000
    EXPECT_EQ(S_OK, rate->SetOutputRate(50000));
    rate->GetOutputRate(&r);
    EXPECT_EQ(83333, r);
    EXPECT_EQ(S_OK, rate->SetOutputRate(50000));  // 50000 is not the stored 83333.33
    EXPECT_EQ(S_OK, rate->SetOutputRate(83333));
    EXPECT_EQ(S_OK, rate->SetOutputRate(200000000));
    rate->GetOutputRate(&r);
    EXPECT_EQ(120000000, r);
    EXPECT_EQ(S_OK, rate->SetOutputRate(333400));
    rate->GetOutputRate(&r);
    EXPECT_EQ(333333, r);

    Connect(MakeVideoType(kWidth, kHeight, 400000));
    AM_MEDIA_TYPE mt;
    EXPECT_EQ(S_OK, out->ConnectionMediaType(&mt));
    EXPECT_EQ(333333, GetAvgTimePerFrame(&mt));
    FreeMediaTypeContents(&mt);

    // Stopped and connected: the output reconnects with the new duration.
    EXPECT_EQ(S_OK, rate->SetOutputRate(0));
    ASSERT_EQ(S_OK, out->ConnectionMediaType(&mt));
    EXPECT_EQ(0, GetAvgTimePerFrame(&mt));
    FreeMediaTypeContents(&mt);

    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(VFW_E_WRONG_STATE, rate->SetOutputRate(200000));
    rate->GetOutputRate(&r);
    EXPECT_EQ(0, r);
    ASSERT_EQ(S_OK, control->Stop());
}

TEST_F(CadencerGraph, SettingsAreStoredAsGiven)
{
    eFR_Interlace mode = eFRI_Auto;
    LONG word = 0;
    EXPECT_EQ(E_POINTER, rate->GetInterlacing(nullptr));
    EXPECT_EQ(S_OK, rate->SetInterlacing(static_cast<eFR_Interlace>(-7)));
    EXPECT_EQ(S_OK, rate->GetInterlacing(&mode));
    EXPECT_EQ(-7, mode);
    EXPECT_EQ(S_OK, rate->IsDuplicateFrames(&word));
    EXPECT_EQ(2, word);
    EXPECT_EQ(S_OK, rate->DuplicateFrames(0));
    EXPECT_EQ(S_FALSE, rate->IsDuplicateFrames(nullptr));
    int64_t native = 1, over = 1;
    EXPECT_EQ(S_OK, rate->GetInputRate(&native, &over));
    EXPECT_EQ(-1, native);
    EXPECT_EQ(0, over);
    EXPECT_EQ(S_OK, rate->GetInputRate(nullptr, nullptr));
}

TEST_F(CadencerGraph, InputDurationIsSnappedAndTruncated)
{
    Connect(MakeVideoType(kWidth, kHeight, 166660));
    int64_t native = 0;
    rate->GetInputRate(&native, nullptr);
    EXPECT_EQ(166666, native);  // 10000000 / 60, truncated
}

// Without a frame duration anywhere the converter measures one on the
// stream: from each sample's own duration, or, without stop times, from the
// distance of two starts.
TEST_F(CadencerGraph, MeasuresTheInputDurationOnTheStream)
{
    // A first sample whose stop precedes its start measures nothing: the
    // next ones still do.
    enum { kWithStop, kNoStop, kBackwardsFirst };
    for (int variant : {kWithStop, kNoStop, kBackwardsFirst}) {
        SCOPED_TRACE(variant);
        Connect(MakeVideoType(kWidth, kHeight, 0));
        ASSERT_TRUE(SUCCEEDED(rate->SetOutputRate(200000)));
        std::vector<ScriptStep> script = Frames(6, 400000);
        for (ScriptStep& st : script)
            st.hasStop = variant != kNoStop;
        if (variant == kBackwardsFirst)
            std::swap(script[0].start, script[0].stop);
        const std::vector<RecordedEvent> s = RunScript(script);
        int64_t native = 0;
        rate->GetInputRate(&native, nullptr);
        EXPECT_EQ(400000, native);
        EXPECT_GE(s.size(), 9u);
        ASSERT_EQ(S_OK, graph->Disconnect(in));
        ASSERT_EQ(S_OK, graph->Disconnect(source->Output()));
        ASSERT_EQ(S_OK, graph->Disconnect(out));  // both ends
    }
}

// An override re-maps input times from where it took effect: output times
// stay continuous and the output keeps its slot duration.
TEST_F(CadencerGraph, OverrideKeepsOutputTimesContinuous)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000));
    source->SetScript(Frames(4, 400000));
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    ASSERT_EQ(S_OK, rate->OverrideInputRate(200000));
    int64_t native = 0, over = 0;
    rate->GetInputRate(&native, &over);
    EXPECT_EQ(400000, native);
    EXPECT_EQ(200000, over);
    std::vector<ScriptStep> more;
    for (int i = 4; i < 12; ++i)
        more.push_back(Frame(i, kBase, 400000));
    source->SetScript(more);
    source->PushAll();
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(S_OK, control->Stop());
    // Twice as fast: after the switch every second input falls between slots.
    ASSERT_EQ(8u, s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        EXPECT_EQ(kBase + static_cast<LONGLONG>(k) * 400000, s[k].start) << k;
        EXPECT_EQ(static_cast<LONGLONG>(k), s[k].mediaStart) << k;
    }
    EXPECT_EQ(FramePayload(3), s[3].payload);
    EXPECT_EQ(FramePayload(5), s[4].payload);
    EXPECT_EQ(FramePayload(7), s[5].payload);
}

TEST_F(CadencerGraph, NewSegmentRestartsTheSlots)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000));
    std::vector<ScriptStep> script = Frames(3, 400000);
    script.push_back(StreamEvent(ScriptStep::NewSegment, 4000000, 8000000));
    script.push_back(Frame(0, 50000000, 400000));
    script.push_back(StreamEvent(ScriptStep::EndOfStream));
    source->SetScript(script);
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    const std::vector<RecordedEvent> all = sink->Events();
    ASSERT_EQ(S_OK, control->Stop());
    std::vector<RecordedEvent> s;
    for (const RecordedEvent& e : all)
        if (e.kind == ScriptStep::Sample)
            s.push_back(e);
    ASSERT_EQ(4u, s.size());
    EXPECT_EQ(50000000, s[3].start);  // the new base
    EXPECT_EQ(10, s[3].mediaStart);   // 4000000 / 400000
    EXPECT_EQ(ScriptStep::EndOfStream, all.back().kind);
}

TEST_F(CadencerGraph, UpstreamAllocatorIsAskedForFourBuffers)
{
    Connect(MakeVideoType(kWidth, kHeight), 8192, 2);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(S_OK, source->OutputPin()->GetAllocator()->GetProperties(&props));
    EXPECT_EQ(4, props.cBuffers);
}

// In place on the greedy allocator, gap frames cost no new memory: once the
// stream has settled, every buffer comes back just before it is asked for
// again and keeps its memory, whole frames and fields alike. Stopping gives
// every buffer back.
TEST_F(CadencerGraph, GapFramesNeedNoNewBufferMemory)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000), 4096, 4);
    ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
    for (eFR_Interlace mode : {eFRI_Progressive, eFRI_InterlacedTopFirst}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(S_OK, rate->SetInterlacing(mode));
        sink->Clear();
        ASSERT_EQ(S_OK, control->Run());
        long expected = 0;
        for (int i = 0; i < 12; ++i) {
            if (i == 4)
                VirtualAllocFailNth(1);  // from here a block commit fails
            ASSERT_EQ(S_OK, source->PushStep(Frame(i, 0, 400000)));
            expected += i == 0 ? 1 : 2;
            // The sink has the frame itself, so the gap frame delivered
            // before it is back as well.
            ASSERT_TRUE(sink->WaitSamples(expected)) << i;
        }
        // Nothing was committed since: the armed failure is still waiting.
        ExpectArmedCommitFailureUnused();
        ASSERT_EQ(S_OK, control->Stop());
        ExpectUpstreamBuffersFree(source);
    }
}

TEST_F(CadencerGraph, RendererGetsAFreshAllocator)
{
    source->SetMediaTypes({MakeVideoType(kWidth, kHeight)});
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
    for (bool renderer : {false, true}) {
        SCOPED_TRACE(renderer);
        sink->SetClassID(renderer ? CLSID_VideoRenderer : CLSID_VgRecordingSink);
        ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
        ComPtr<IMemInputPin> mem;
        ASSERT_EQ(S_OK, in.As(&mem));
        ComPtr<IMemAllocator> offered;
        ASSERT_EQ(S_OK, mem->GetAllocator(&offered));
        EXPECT_EQ(!renderer, offered.Get() == sink->NotifiedAllocator()) << "output's allocator";
        ASSERT_EQ(S_OK, graph->Disconnect(out));  // both ends
    }
}

// Bad input gets a clear answer and never a read past the sample.
TEST_F(CadencerGraph, BadSamplesPassOrDropCleanly)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000));
    ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
    std::vector<ScriptStep> script = Frames(2, 400000);
    ScriptStep empty = Frame(2, kBase, 400000);
    empty.payload.clear();
    ScriptStep untimed = Frame(3, kBase, 400000);
    untimed.hasTime = false;
    ScriptStep backwards = Frame(4, kBase, 400000);
    std::swap(backwards.start, backwards.stop);
    ScriptStep shortOne = Frame(5, kBase, 400000);
    shortOne.payload.resize(16);
    ScriptStep after = Frame(7, kBase, 400000);
    script.insert(script.end(), {empty, untimed, backwards, shortOne, after});
    const std::vector<RecordedEvent> s = RunScript(script);
    ASSERT_FALSE(s.empty());
    for (const RecordedEvent& e : s)
        EXPECT_FALSE(e.payload.empty());
    bool untimedSeen = false;
    for (const RecordedEvent& e : s)
        untimedSeen = untimedSeen || FAILED(e.timeResult);
    EXPECT_TRUE(untimedSeen);
    // No gap frame is built from the short sample: every gap copy is whole.
    for (const RecordedEvent& e : s)
        if (e.payload.size() != 16) {
            EXPECT_EQ(kFrameBytes, e.payload.size());
        }
}

TEST_F(CadencerGraph, RefusesFormatsItCannotCopy)
{
    CTestMediaType rgb565;
    AM_MEDIA_TYPE v;
    PrepareMediaType(&v, nullptr, nullptr);
    ASSERT_EQ(S_OK,
              InitRawVideoMediaType(&v, RawFormatTable[9].subtype->Data1, &FORMAT_VideoInfo, kWidth, kHeight, kWidth));
    EXPECT_EQ(S_FALSE, in->QueryAccept(&v));
    FreeMediaTypeContents(&v);
    CTestMediaType audio = MakeAudioType();
    EXPECT_EQ(S_FALSE, in->QueryAccept(audio.get()));
    CTestMediaType yuy2 = MakeVideoType(kWidth, kHeight);
    EXPECT_EQ(S_OK, in->QueryAccept(yuy2.get()));
}

TEST_F(CadencerGraph, InputFourccPropertyRestrictsAndProposes)
{
    ComPtr<IEnumMediaTypes> e;
    BSTR name = SysAllocString(u"input-fcc");
    BSTR value = SysAllocString(u"i420");
    ASSERT_EQ(S_OK, rate->SetProps(name, value));
    CTestMediaType yuy2 = MakeVideoType(kWidth, kHeight);
    EXPECT_EQ(S_FALSE, in->QueryAccept(yuy2.get()));
    ASSERT_EQ(S_OK, in->EnumMediaTypes(&e));
    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(S_OK, e->Next(1, &pmt, nullptr));
    EXPECT_EQ(MEDIATYPE_Video, pmt->majortype);
    EXPECT_EQ(0x30323449u, pmt->subtype.Data1);
    DestroyMediaType(pmt);
    SysFreeString(value);
    value = SysAllocString(u"rgb32");
    ASSERT_EQ(S_OK, rate->SetProps(name, value));
    e = nullptr;
    ASSERT_EQ(S_OK, in->EnumMediaTypes(&e));
    ASSERT_EQ(S_OK, e->Next(1, &pmt, nullptr));
    EXPECT_EQ(*RawFormatTable[6].subtype, pmt->subtype);  // the real RGB32 subtype
    DestroyMediaType(pmt);
    ASSERT_EQ(S_OK, rate->SetProps(name, nullptr));
    EXPECT_EQ(S_OK, in->QueryAccept(yuy2.get()));
    SysFreeString(value);
    SysFreeString(name);
}

TEST_F(CadencerGraph, UnknownFourccNameRestrictsNothing)
{
    BSTR name = SysAllocString(u"input-fcc");
    BSTR value = SysAllocString(u"NV12");
    ASSERT_EQ(S_OK, rate->SetProps(name, value));
    CTestMediaType yuy2 = MakeVideoType(kWidth, kHeight);
    EXPECT_EQ(S_OK, in->QueryAccept(yuy2.get()));
    SysFreeString(value);
    SysFreeString(name);
}

// ---------------------------------------------------------------- upstream duration

// {3B7E2C90-5A1D-4E8F-B6C2-7D9A0E1F2A31}: a filter that passes video on in
// place but announces no frame duration on its output.
VG_DEFINE_GUID(CLSID_TestPassOn, 0x3B7E2C90, 0x5A1D, 0x4E8F, 0xB6, 0xC2, 0x7D, 0x9A, 0x0E, 0x1F, 0x2A, 0x31);

class CPassOn;
class CPassOnIn : public CInputPin<CPassOnIn, CPassOn, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CPassOnIn]"; }
};

class CPassOnOut : public COutputPin<CPassOnOut, CPassOn, CMTSingleEx>, public CTransInPlaceAllocator<CPassOnOut> {
public:
    const char* GetObjectName() const override { return "[CPassOnOut]"; }
    // Its one type: the input's, with AvgTimePerFrame 0.
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        return EnumOwnMediaTypes(ppEnum);
    }
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt);
};

class CPassOn : public CTransInPlaceFilter<CPassOn, CPassOnIn, CPassOnOut> {
public:
    const char* GetObjectName() const override { return "CPassOn"; }
    static const CLSID& GetObjectCLSID() { return CLSID_TestPassOn; }
    HRESULT FinalConstruct() { return CreatePins(u"In", u"Out"); }
    void FinalRelease() { ReleasePins(); }

    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
    {
        return pmt && pmt->majortype == MEDIATYPE_Video && pmt->subtype != GUID_NULL;
    }
    // The output never asks the input to reconnect.
    HRESULT OnPinConnected(int) { return S_OK; }
    HRESULT Receive(int, IMediaSample* sample)
    {
        if (!IsCopyMode())
            return OutputPin()->Deliver(sample);
        IMediaSample* copy = nullptr;
        HRESULT hr = CopyToOutputSample(sample, &copy, true);
        if (SUCCEEDED(hr))
            hr = OutputPin()->Deliver(copy);
        if (copy)
            copy->Release();
        return hr;
    }
};

HRESULT CPassOnOut::GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
{
    if (!ppmt)
        return E_POINTER;
    *ppmt = nullptr;
    CPassOn* f = GetFilter();
    if (index != 0 || !f || !f->InputPin() || !f->InputPin()->IsConnected())
        return S_FALSE;
    HRESULT hr = CloneMediaTypeTo(&f->InputPin()->MediaType().m_mt, ppmt);
    if (SUCCEEDED(hr))
        SetAvgTimePerFrame(*ppmt, 0);
    return hr;
}

// A type whose AvgTimePerFrame is 0 takes the frame duration of the nearest
// filter upstream that knows one, through as many filters that do not as the
// search allows. The stream has no stop times, so only a duration known at
// connection converts its first frame.
TEST_F(CadencerGraph, InputDurationIsFoundUpstream)
{
    const struct {
        int passes;  // filters between the source and the converter
        int64_t native;
    } cases[] = {{1, 400000}, {kMaxUpstreamHops, 400000}, {kMaxUpstreamHops + 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passes);
        ASSERT_TRUE(SUCCEEDED(rate->SetOutputRate(200000)));
        source->SetMediaTypes({MakeVideoType(kWidth, kHeight, 400000)});
        source->SetBufferSize(4096, 8);
        std::vector<ComPtr<IBaseFilter>> passes;
        ComPtr<IPin> upstream = source->Output();
        for (int i = 0; i < c.passes; ++i) {
            CComObject<CPassOn>* p = nullptr;
            ASSERT_EQ(S_OK, CComObject<CPassOn>::Create(nullptr, &p));
            ComPtr<IBaseFilter> pass;
            pass.Attach(p->GetBaseFilter());
            ASSERT_EQ(S_OK, graph->AddFilter(pass, (u"Pass " + VgUtf8ToWide(std::to_string(i))).c_str()));
            ComPtr<IPin> passIn, passOut;
            ASSERT_EQ(S_OK, pass->FindPin(u"In", &passIn));
            ASSERT_EQ(S_OK, pass->FindPin(u"Out", &passOut));
            ASSERT_EQ(S_OK, graph->ConnectDirect(upstream, passIn, nullptr));
            upstream = passOut;
            passes.push_back(pass);
        }
        ASSERT_EQ(S_OK, graph->ConnectDirect(upstream, in, nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
        AM_MEDIA_TYPE mt;
        ASSERT_EQ(S_OK, in->ConnectionMediaType(&mt));
        EXPECT_EQ(0, GetAvgTimePerFrame(&mt));  // the converter's own type knows none
        FreeMediaTypeContents(&mt);
        int64_t native = -1;
        rate->GetInputRate(&native, nullptr);
        EXPECT_EQ(c.native, native);

        if (c.native > 0) {
            std::vector<ScriptStep> script = Frames(4, 400000);
            for (ScriptStep& st : script)
                st.hasStop = false;
            ExpectSlots(RunScript(script), ModelSlots(4, 400000, 200000, 2), 200000);
        }
        sink->Clear();
        for (auto& pass : passes)
            ASSERT_EQ(S_OK, graph->RemoveFilter(pass));
        graph->Disconnect(source->Output());
        graph->Disconnect(in);
        graph->Disconnect(out);
        graph->Disconnect(sink->Input());
    }
}

// "Prefer held" weighs the held frame's end against the new frame's start
// on the re-mapped time line: with the input slowed to half speed every gap
// gets the earlier frame, which the raw input times would not give.
TEST_F(CadencerGraph, PreferHeldComparesMappedTimes)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000));
    ASSERT_EQ(S_OK, rate->OverrideInputRate(800000));
    const std::vector<RecordedEvent> s = RunScript(Frames(4, 400000));
    const int sources[] = {0, 0, 1, 1, 2, 2, 3};
    ASSERT_EQ(std::size(sources), s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        EXPECT_EQ(kBase + static_cast<LONGLONG>(k) * 400000, s[k].start) << k;
        EXPECT_EQ(static_cast<LONGLONG>(k), s[k].mediaStart) << k;
        EXPECT_EQ(FramePayload(sources[k]), s[k].payload) << k;
    }
}

// A rate the output cannot take is not kept: neither when the downstream pin
// refuses the reconnection nor when the graph refuses to reconnect.
TEST_F(CadencerGraph, SetOutputRateKeepsTheOldRateWhenTheOutputCannotFollow)
{
    enum { kDownstreamRefuses, kGraphRefuses };
    for (int how : {kDownstreamRefuses, kGraphRefuses}) {
        SCOPED_TRACE(how);
        Connect(MakeVideoType(kWidth, kHeight, 400000));
        if (how == kDownstreamRefuses) {
            sink->SetAcceptedTypes({MakeAudioType()});
            EXPECT_TRUE(FAILED(rate->SetOutputRate(200000)));
            // The graph's reconnection left the output unconnected; once the
            // sink takes video again the output comes back at the old rate.
            sink->SetAcceptedTypes({});
            ComPtr<IPin> peer;
            if (FAILED(out->ConnectedTo(&peer))) {
                ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));
            }
        } else {
            // The filter alone is stopped while the graph runs.
            ASSERT_EQ(S_OK, control->Run());
            ASSERT_EQ(S_OK, filter->Stop());
            EXPECT_EQ(VFW_E_WRONG_STATE, rate->SetOutputRate(200000));
        }
        int64_t stored = 0;
        rate->GetOutputRate(&stored);
        EXPECT_EQ(400000, stored);
        AM_MEDIA_TYPE mt;
        ASSERT_EQ(S_OK, out->ConnectionMediaType(&mt));
        EXPECT_EQ(400000, GetAvgTimePerFrame(&mt));
        FreeMediaTypeContents(&mt);
        ASSERT_EQ(S_OK, control->Stop());
        graph->Disconnect(source->Output());
        graph->Disconnect(in);
        graph->Disconnect(out);
        graph->Disconnect(sink->Input());
    }
}

}  // namespace
