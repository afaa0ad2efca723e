// Output connection, allocator negotiation, copy mode and the builds'
// connection differences.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "framework_fixture.h"
#include "stub_pins.h"

namespace {
using Ansi = Chain<FrameworkAnsi>;
using Wide = Chain<FrameworkWide>;

IMemAllocator* NewAllocator(LONG buffers, LONG size)
{
    IMemAllocator* a = nullptr;
    EXPECT_EQ(S_OK, CreateMemoryAllocatorT(&a));
    ALLOCATOR_PROPERTIES req{buffers, size, 1, 0}, actual{};
    EXPECT_EQ(S_OK, a->SetProperties(&req, &actual));
    return a;
}

TEST(ConnectionErrors, Table)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    CTestMediaType audio = MakeAudioType();
    EXPECT_EQ(E_POINTER, c.source->Output()->Connect(nullptr, nullptr));
    // Wrong direction: an output offered to an output, an input to an input.
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, c.source->Output()->Connect(c.Out(), nullptr));
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, c.In()->ReceiveConnection(c.sink->Input(), audio.get()));
    EXPECT_EQ(E_POINTER, c.In()->ReceiveConnection(c.source->Output(), nullptr));
    // No acceptable types: the sink takes audio only.
    c.sink->SetAcceptedTypes({audio});
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, c.Out()->Connect(c.sink->Input(), nullptr));
    EXPECT_FALSE(c.filter->OutputPin()->IsConnected());
    EXPECT_EQ(ALLOCSRC_NONE, c.filter->OutputPin()->GetAllocatorSource());
    // A given type the pin refuses.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, c.Out()->Connect(c.sink->Input(), audio.get()));
    c.sink->SetAcceptedTypes({});
    ASSERT_EQ(S_OK, c.Out()->Connect(c.sink->Input(), nullptr));
    // Already connected, on both sides.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, c.Out()->Connect(c.sink->Input(), nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, c.sink->Input()->ReceiveConnection(c.Out(), MakeVideoType(64, 48).get()));
    EXPECT_EQ(S_FALSE, Ansi().In()->Disconnect());
    c.DisconnectAll();
    c.Leave();
}

// A sink whose input takes connections only while it is stopped.
class StoppedOnlySink;
class StoppedOnlyIn : public CInputPin<StoppedOnlyIn, StoppedOnlySink, CMTSingle> {
public:
    static constexpr bool CanReconnectWhileRunning() { return false; }
};
class StoppedOnlySink : public CBaseFilter<StoppedOnlySink> {
public:
    static const CLSID& GetObjectCLSID() { return GUID_NULL; }
    HRESULT FinalConstruct()
    {
        auto* p = new CComObject<StoppedOnlyIn>();
        static_cast<IPin*>(p)->AddRef();
        p->SetName("In");
        p->SetFilter(this);
        m_pIn = p;
        return S_OK;
    }
    ~StoppedOnlySink() override
    {
        m_pIn->Detach();
        static_cast<IPin*>(m_pIn)->Release();
    }
    HRESULT GetPin(int i, IPin** pp)
    {
        *pp = nullptr;
        if (i != 0)
            return S_FALSE;
        *pp = m_pIn;
        (*pp)->AddRef();
        return S_OK;
    }
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt) { return pmt && pmt->majortype != GUID_NULL; }
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT ChangeState(FILTER_STATE s, REFERENCE_TIME t) { return SetState(s, t); }
    HRESULT OnJoinFilterGraph(bool) { return S_OK; }
    HRESULT Receive(int, IMediaSample*) { return S_OK; }
    HRESULT EndOfStream(int) { return S_OK; }
    HRESULT BeginFlush(int) { return S_OK; }
    HRESULT EndFlush(int) { return S_OK; }
    HRESULT NewSegment(int, REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return S_OK; }
    HRESULT GetAllocator(int, IMemAllocator** pp) { return CreateMemoryAllocatorT(pp); }
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
    StoppedOnlyIn* m_pIn = nullptr;
};

TEST(ConnectionErrors, NotStopped)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    CTestMediaType video = MakeVideoType(64, 48);
    // An output whose filter is not stopped does not connect; an unconnected
    // input of a running filter takes no connection.
    c.filter->SetState(State_Paused, 0);
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.Out()->Connect(c.sink->Input(), nullptr));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, c.In()->ReceiveConnection(c.source->Output(), video.get()));
    c.filter->SetState(State_Stopped, 0);
    c.ConnectAll();
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.Out()->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.In()->Disconnect());
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Stop());
    c.DisconnectAll();
    c.Leave();

    // A pin class that refuses reconnection while running.
    CComObject<StoppedOnlySink>* sink = nullptr;
    ASSERT_EQ(S_OK, CComObject<StoppedOnlySink>::Create(nullptr, &sink));
    Ansi d;
    d.Join(&graph);
    ASSERT_EQ(S_OK, d.source->Output()->Connect(sink->m_pIn, nullptr));
    ASSERT_EQ(S_OK, sink->GetBaseFilter()->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, static_cast<IPin*>(sink->m_pIn)->ReceiveConnection(d.source->Output(), video.get()));
    ASSERT_EQ(S_OK, sink->GetBaseFilter()->Stop());
    d.source->Output()->Disconnect();
    d.Leave();
    sink->Release();
}

TEST(Connection, NullMajorTypeNegotiatesFreely)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    AM_MEDIA_TYPE partial;
    PrepareMediaType(&partial, nullptr, &MEDIASUBTYPE_YUY2);
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), &partial));
    c.DisconnectAll();
    c.Leave();
}

TEST(Connection, InPlaceTypeRules)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    CTestMediaType video = MakeVideoType(64, 48);
    AM_MEDIA_TYPE empty;
    PrepareMediaType(&empty, nullptr, nullptr);
    EXPECT_EQ(S_OK, c.In()->QueryAccept(video.get()));
    EXPECT_EQ(S_FALSE, c.In()->QueryAccept(&empty));
    EXPECT_EQ(S_FALSE, c.Out()->QueryAccept(video.get()));
    // An unconnected input leaves the output nothing to try: the upstream
    // hook's E_FAIL comes back as it is.
    EXPECT_EQ(E_FAIL, c.Out()->Connect(c.sink->Input(), nullptr));
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    AM_MEDIA_TYPE mt;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, c.Out()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualMediaType(&c.filter->OutputPin()->MediaType().m_mt, video.get()));
    c.DisconnectAll();
    c.Leave();
}

// When no receiver or own type fits, the narrow build asks the filter's
// TryUpstreamTypes hook for every pin but index 2, which gets
// VFW_E_TYPE_NOT_ACCEPTED; the wide build asks it for every index. With the
// input unconnected the in-place hook answers E_FAIL, which Connect returns.
TEST(Connection, UpstreamTypesByPinIndexAndBuild)
{
    auto connect = [](auto& c, int index) {
        FakeGraph graph(true);
        c.Join(&graph);
        c.filter->OutputPin()->SetIndex(index);
        HRESULT hr = c.Out()->Connect(c.sink->Input(), nullptr);
        EXPECT_FALSE(c.filter->OutputPin()->IsConnected());
        c.filter->OutputPin()->SetIndex(1);
        c.Leave();
        return hr;
    };
    struct Case {
        bool wide;
        int index;
        HRESULT expected;
    } cases[] = {
        {false, 1, E_FAIL},
        {false, 2, VFW_E_TYPE_NOT_ACCEPTED},
        {true, 1, E_FAIL},
        {true, 2, E_FAIL},
    };
    for (const Case& k : cases) {
        Ansi narrow;
        Wide wide;
        HRESULT hr = k.wide ? connect(wide, k.index) : connect(narrow, k.index);
        EXPECT_EQ(k.expected, hr) << "wide " << k.wide << " index " << k.index;
    }
}

struct AllocatorCase {
    const char* name;
    bool readOnly;
    bool sinkOffers;
    AllocatorSource expected;
};

class AllocatorChoice : public ::testing::TestWithParam<AllocatorCase> {};

TEST_P(AllocatorChoice, UpstreamTooSmall)
{
    const AllocatorCase& k = GetParam();
    Ansi c;
    FakeGraph graph(true);  // records the reconnection requests instead of acting
    c.Join(&graph);
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    IMemAllocator* small = NewAllocator(1, 100);
    ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->NotifyAllocator(small, k.readOnly));
    c.sink->SetRequirements(ALLOCATOR_PROPERTIES{3, 5000, 1, 0});
    c.sink->SetOffersAllocator(k.sinkOffers);
    ASSERT_EQ(S_OK, c.Out()->Connect(c.sink->Input(), nullptr));
    EXPECT_EQ(k.expected, c.filter->OutputPin()->GetAllocatorSource());
    ALLOCATOR_PROPERTIES props{};
    c.filter->OutputPin()->GetAllocator()->GetProperties(&props);
    EXPECT_GE(props.cBuffers, 3);
    EXPECT_GE(props.cbBuffer, 5000);
    if (k.expected == ALLOCSRC_UPSTREAM) {
        EXPECT_EQ(small, c.filter->OutputPin()->GetAllocator());
    }
    EXPECT_TRUE(IsSameComObject(c.sink->NotifiedAllocator(), c.filter->OutputPin()->GetAllocator()));
    c.DisconnectAll();
    c.Leave();
    small->Release();
}

INSTANTIATE_TEST_SUITE_P(InPlace, AllocatorChoice,
                         ::testing::Values(AllocatorCase{"ReadOnlyDownstream", true, true, ALLOCSRC_DOWNSTREAM},
                                           AllocatorCase{"ReadOnlyGreedy", true, false, ALLOCSRC_OWN},
                                           AllocatorCase{"WritableRaised", false, true, ALLOCSRC_UPSTREAM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Allocators, CommitOnceAndNotConnected)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, c.filter->OutputPin()->CommitAllocator(true));
    c.ConnectAll();
    EXPECT_EQ(S_OK, c.filter->OutputPin()->CommitAllocator(true));
    EXPECT_EQ(S_OK, c.filter->OutputPin()->CommitAllocator(true));
    EXPECT_TRUE(c.filter->OutputPin()->IsCommitted());
    EXPECT_EQ(S_OK, c.filter->OutputPin()->CommitAllocator(false));
    EXPECT_FALSE(c.filter->OutputPin()->IsCommitted());
    c.DisconnectAll();
    EXPECT_EQ(ALLOCSRC_NONE, c.filter->OutputPin()->GetAllocatorSource());
    c.Leave();
}

TEST(Allocators, InputOffersOutputsAllocatorOnlyForEqualTypes)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.ConnectAll();
    IMemAllocator* a = nullptr;
    ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->GetAllocator(&a));
    EXPECT_EQ(c.filter->OutputPin()->GetAllocator(), a);
    a->Release();
    // The output connected with another type: a new allocator.
    c.filter->OutputPin()->MediaType().SetMediaType(MakeVideoType(32, 24).get());
    ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->GetAllocator(&a));
    EXPECT_NE(c.filter->OutputPin()->GetAllocator(), a);
    a->Release();
    c.DisconnectAll();
    c.Leave();
}

// Copy mode: the output holds another allocator than the one upstream
// delivers in. In copy mode the downstream pin keeps the allocator the output
// delivers from; it is told of the upstream allocator only when samples pass
// through in place.
TEST(CopyMode, FollowsTheNotifiedAllocator)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    IMemAllocator* readOnly = NewAllocator(1, 100);
    ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->NotifyAllocator(readOnly, TRUE));
    c.sink->SetRequirements(ALLOCATOR_PROPERTIES{3, 5000, 1, 0});
    ASSERT_EQ(S_OK, c.Out()->Connect(c.sink->Input(), nullptr));
    ASSERT_EQ(ALLOCSRC_DOWNSTREAM, c.filter->OutputPin()->GetAllocatorSource());
    IMemAllocator* outAlloc = c.filter->OutputPin()->GetAllocator();

    IMemInputPin* in = c.filter->InputPin();
    IMemAllocator* another = NewAllocator(2, 100);
    ASSERT_EQ(S_OK, in->NotifyAllocator(another, FALSE));
    EXPECT_TRUE(c.filter->IsCopyMode());
    EXPECT_EQ(outAlloc, c.sink->NotifiedAllocator());
    // The same allocator the output uses: in place again.
    ASSERT_EQ(S_OK, in->NotifyAllocator(outAlloc, FALSE));
    EXPECT_FALSE(c.filter->IsCopyMode());
    EXPECT_EQ(outAlloc, c.sink->NotifiedAllocator());

    // Copy mode delivers copies from the output's allocator.
    ASSERT_EQ(S_OK, in->NotifyAllocator(another, FALSE));
    ASSERT_EQ(S_OK, c.sink->GetBaseFilter()->Run(0));
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Run(0));
    another->Commit();
    IMediaSample* s = nullptr;
    ASSERT_EQ(S_OK, another->GetBuffer(&s, nullptr, nullptr, 0));
    s->SetActualDataLength(10);
    EXPECT_EQ(S_OK, in->Receive(s));
    s->Release();
    EXPECT_EQ(1, c.filter->Copied());
    EXPECT_EQ(1, c.sink->SampleCount());
    c.filter->GetBaseFilter()->Stop();
    c.sink->GetBaseFilter()->Stop();
    another->Decommit();
    c.DisconnectAll();
    c.Leave();
    another->Release();
    readOnly->Release();
}

// Copy mode's output sample: raw YUV video is copied row by row from the
// input's geometry to the output's (here a wider row), the copy's length is
// the output picture's; after a delivered in-band type the output pin takes
// the type its connection now has.
TEST(CopyMode, OutputSampleFollowsTheOutputGeometry)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.source->SetMediaTypes({MakeVideoType(4, 2)});
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    IMemAllocator* readOnly = NewAllocator(1, 100);
    ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->NotifyAllocator(readOnly, TRUE));
    c.sink->SetRequirements(ALLOCATOR_PROPERTIES{3, 5000, 1, 0});
    ASSERT_EQ(S_OK, c.Out()->Connect(c.sink->Input(), nullptr));
    IMemAllocator* another = NewAllocator(2, 100);
    ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->NotifyAllocator(another, FALSE));
    ASSERT_TRUE(c.filter->IsCopyMode());
    ASSERT_EQ(S_OK, c.filter->OutputPin()->MediaType().SetMediaType(MakeVideoType(8, 2).get()));
    ASSERT_EQ(S_OK, c.sink->GetBaseFilter()->Run(0));
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Run(0));
    another->Commit();

    IMediaSample* s = nullptr;
    ASSERT_EQ(S_OK, another->GetBuffer(&s, nullptr, nullptr, 0));
    BYTE* from = nullptr;
    s->GetPointer(&from);
    for (int i = 0; i < 16; ++i)
        from[i] = static_cast<BYTE>(i + 1);
    s->SetActualDataLength(16);
    REFERENCE_TIME start = 100, stop = 200;
    s->SetTime(&start, &stop);
    IMediaSample* out = nullptr;
    ASSERT_EQ(S_OK, c.filter->CopyToOutputSample(s, &out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(32, out->GetActualDataLength());
    BYTE* to = nullptr;
    out->GetPointer(&to);
    EXPECT_EQ(0, std::memcmp(to, from, 8));           // row 0
    EXPECT_EQ(0, std::memcmp(to + 16, from + 8, 8));  // row 1 at the wider step
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(S_OK, out->GetTime(&a, &b));
    EXPECT_EQ(100, a);
    EXPECT_EQ(200, b);

    // An in-band type goes out with a sample; the sink's pin takes it, and
    // then so does the filter's output pin.
    CTestMediaType narrow = MakeVideoType(4, 2);
    out->SetMediaType(narrow.get());
    EXPECT_EQ(S_OK, static_cast<IMemInputPin*>(c.sink->InputPinObject())->Receive(out));
    EXPECT_EQ(S_OK, c.filter->TakeOutputConnectionType());
    EXPECT_TRUE(IsEqualMediaType(&c.filter->OutputPin()->MediaType().m_mt, narrow.get()));
    out->Release();
    s->Release();
    c.filter->GetBaseFilter()->Stop();
    c.sink->GetBaseFilter()->Stop();
    another->Decommit();
    c.DisconnectAll();
    c.Leave();
    another->Release();
    readOnly->Release();
}

// The wide build clears the copy mode when a pin disconnects; the narrow
// build keeps it until the next allocator notification with a connected
// output (the input's reconnection that the graph makes after the output
// connects).
TEST(CopyMode, DisconnectByBuild)
{
    auto run = [](auto& c, bool expectCleared) {
        FakeGraph graph(true);
        c.Join(&graph);
        c.ConnectAll();
        IMemAllocator* another = NewAllocator(2, 100);
        ASSERT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->NotifyAllocator(another, FALSE));
        // The output passed the upstream allocator through and follows it.
        EXPECT_EQ(ALLOCSRC_UPSTREAM, c.filter->OutputPin()->GetAllocatorSource());
        EXPECT_EQ(another, c.filter->OutputPin()->GetAllocator());
        EXPECT_FALSE(c.filter->IsCopyMode());
        c.filter->SetCopyMode(true);
        ASSERT_EQ(S_OK, static_cast<IPin*>(c.filter->OutputPin())->Disconnect());
        EXPECT_EQ(!expectCleared, c.filter->IsCopyMode());
        // Reconnected the way the graph does it: output, then the input again.
        ASSERT_EQ(S_OK, c.Out()->Connect(c.sink->Input(), nullptr));
        c.source->Output()->Disconnect();
        ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
        EXPECT_FALSE(c.filter->IsCopyMode());
        c.DisconnectAll();
        c.Leave();
        another->Release();
    };
    Ansi narrow;
    run(narrow, false);
    Wide wide;
    run(wide, true);
}

TEST(WideDefaults, InputAllocatorRequirements)
{
    Wide c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.source->SetMediaTypes({MakeAudioType()});
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    ALLOCATOR_PROPERTIES p{};
    EXPECT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->GetAllocatorRequirements(&p));
    EXPECT_EQ(8, p.cBuffers);
    EXPECT_EQ(192000, p.cbBuffer);
    EXPECT_EQ(1, p.cbAlign);
    EXPECT_EQ(0, p.cbPrefix);
    c.DisconnectAll();

    c.source->SetMediaTypes({MakeVideoType(64, 48)});
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    c.sink->SetRequirements(ALLOCATOR_PROPERTIES{2, 100, 1, 0});
    ASSERT_EQ(S_OK, c.Out()->Connect(c.sink->Input(), nullptr));
    p = ALLOCATOR_PROPERTIES{};
    EXPECT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->GetAllocatorRequirements(&p));
    EXPECT_GE(p.cBuffers, 4);
    EXPECT_GE(p.cbBuffer, 64 * 48 * 2);
    // The narrow build passes the hook's answer through.
    Ansi n;
    n.Join(&graph);
    ASSERT_EQ(S_OK, n.source->Output()->Connect(n.In(), nullptr));
    EXPECT_EQ(E_NOTIMPL, static_cast<IMemInputPin*>(n.filter->InputPin())->GetAllocatorRequirements(&p));
    n.DisconnectAll();
    n.Leave();
    c.DisconnectAll();
    c.Leave();
}

// The input pin sizes its allocator from the frame's bytes computed without
// wrapping, and a frame too large to be carried is no connection at all.
TEST(WideDefaults, LargeFramesSizeTheAllocatorOrAreRefused)
{
    Wide c;
    FakeGraph graph(true);
    c.Join(&graph);
    CTestMediaType large;
    ASSERT_EQ(S_OK,
              InitRawVideoMediaType(large.get(), MAKEFOURCC('I', '4', '2', '0'), &FORMAT_VideoInfo, 20000, 18000, 0));
    c.source->SetMediaTypes({large});
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    ALLOCATOR_PROPERTIES p{};
    EXPECT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->GetAllocatorRequirements(&p));
    EXPECT_EQ(540000000, p.cbBuffer);
    c.DisconnectAll();

    // RGB32 1 x -1073741825 is 4 GiB and 4 bytes: it wrapped to 4.
    CTestMediaType huge;
    ASSERT_EQ(S_OK, InitRawVideoMediaType(huge.get(), 0xE436EB7E, &FORMAT_VideoInfo, 2, -2, 0));
    GetVideoInfoHeader(huge.get())->bmiHeader.biWidth = 1;
    GetVideoInfoHeader(huge.get())->bmiHeader.biHeight = -1073741825;
    c.source->SetMediaTypes({huge});
    EXPECT_NE(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    EXPECT_NE(S_OK, c.In()->ReceiveConnection(c.source->Output(), huge.get()));
    EXPECT_FALSE(c.filter->InputPin()->IsConnected());
    c.DisconnectAll();
    c.Leave();
}

TEST(WideDefaults, QualityGoesStraightUpstream)
{
    Wide c;
    FakeGraph graph(true);
    c.Join(&graph);
    Quality q{Flood, 1100, 0, 0};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, static_cast<IQualityControl*>(c.filter->OutputPin())->Notify(nullptr, q));
    c.Leave();
}

// The narrow build asks the filter's OnQualityNotify hook with the pin's
// index (the default answers S_OK for any index but 1); the wide build goes
// to the input's ForwardQuality whatever the index.
TEST(WideDefaults, QualityHookOnlyInTheNarrowBuild)
{
    auto notify = [](auto& c, int index) {
        FakeGraph graph(true);
        c.Join(&graph);
        c.filter->OutputPin()->SetIndex(index);
        Quality q{Flood, 1100, 0, 0};
        HRESULT hr = static_cast<IQualityControl*>(c.filter->OutputPin())->Notify(nullptr, q);
        c.filter->OutputPin()->SetIndex(1);
        c.Leave();
        return hr;
    };
    Ansi narrow;
    Wide wide;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, notify(narrow, 1));
    EXPECT_EQ(S_OK, notify(narrow, 3));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, notify(wide, 1));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, notify(wide, 3));
}

// IMediaSample2::SetProperties on a sample of an allocator the filter hands
// out: in the wide build a media type alone marks a type change; the narrow
// build takes it only with AM_SAMPLE_TYPECHANGED.
TEST(WideDefaults, SampleTypeChangeByPointer)
{
    auto typeChanged = [](auto& c, DWORD flags) {
        FakeGraph graph(true);
        c.Join(&graph);
        IMemAllocator* a = nullptr;
        EXPECT_EQ(S_OK, static_cast<IMemInputPin*>(c.filter->InputPin())->GetAllocator(&a));
        ALLOCATOR_PROPERTIES req{1, 64, 1, 0}, actual{};
        EXPECT_EQ(S_OK, a->SetProperties(&req, &actual));
        EXPECT_EQ(S_OK, a->Commit());
        IMediaSample* s = nullptr;
        EXPECT_EQ(S_OK, a->GetBuffer(&s, nullptr, nullptr, 0));
        IMediaSample2* s2 = nullptr;
        EXPECT_EQ(S_OK, s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)));
        AM_SAMPLE2_PROPERTIES p{};
        EXPECT_EQ(S_OK, s2->GetProperties(sizeof(p), reinterpret_cast<BYTE*>(&p)));
        CTestMediaType video = MakeVideoType(32, 24);
        p.pMediaType = video.get();
        p.dwSampleFlags = flags;
        EXPECT_EQ(S_OK, s2->SetProperties(sizeof(p), reinterpret_cast<const BYTE*>(&p)));
        AM_MEDIA_TYPE* pmt = nullptr;
        HRESULT hr = s->GetMediaType(&pmt);
        if (pmt) {
            EXPECT_TRUE(IsEqualMediaType(pmt, video.get()));
            DestroyMediaType(pmt);
        }
        s2->Release();
        s->Release();
        a->Decommit();
        a->Release();
        c.Leave();
        return hr;
    };
    struct Case {
        bool wide;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {false, 0, S_FALSE},
        {false, AM_SAMPLE_TYPECHANGED, S_OK},
        {true, 0, S_OK},
        {true, AM_SAMPLE_TYPECHANGED, S_OK},
    };
    for (const Case& k : cases) {
        Ansi narrow;
        Wide wide;
        HRESULT hr = k.wide ? typeChanged(wide, k.flags) : typeChanged(narrow, k.flags);
        EXPECT_EQ(k.expected, hr) << "wide " << k.wide << " flags " << k.flags;
    }
}

}  // namespace

namespace {
// A receiver whose type enumerator claims a type on every call but hands
// out none: the connection must give up, not spin.
class NullTypeEnum final : public IEnumMediaTypes {
public:
    int calls = 0;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Next(ULONG, AM_MEDIA_TYPE** types, ULONG* fetched) override
    {
        ++calls;
        types[0] = nullptr;
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    HRESULT Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT Reset() override { return S_OK; }
    HRESULT Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }
};

class NullTypeReceiver final : public StubInputPin {
public:
    NullTypeEnum types;
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT Disconnect() override { return S_FALSE; }
    HRESULT ConnectedTo(IPin** pp) override
    {
        *pp = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT EnumMediaTypes(IEnumMediaTypes** pp) override
    {
        *pp = &types;
        return S_OK;
    }
};
}  // namespace

TEST(ConnectionErrors, ReceiverEnumeratorWithoutTypes)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    NullTypeReceiver receiver;
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, c.Out()->Connect(&receiver, nullptr));
    EXPECT_EQ(1, receiver.types.calls);
    EXPECT_FALSE(c.filter->OutputPin()->IsConnected());
    c.DisconnectAll();
    c.Leave();
}
