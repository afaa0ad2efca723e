// Base filter, pins, enumerators and reception.
#include <gtest/gtest.h>

#include <cstring>
#include "framework/media_type.h"
#include "framework_fixture.h"
#include "platform/clock.h"

namespace {
using Ansi = Chain<FrameworkAnsi>;

// The null checks differ by method: GetClassID and QueryFilterInfo give E_INVALIDARG, the others
// give E_POINTER, and QueryVendorInfo gives E_NOTIMPL whatever it is passed.
TEST(BaseFilter, NullArgumentsAndState)
{
    Ansi c;
    IBaseFilter* f = c.filter->GetBaseFilter();
    EXPECT_EQ(E_INVALIDARG, f->GetClassID(nullptr));
    EXPECT_EQ(E_INVALIDARG, f->QueryFilterInfo(nullptr));
    EXPECT_EQ(E_POINTER, f->GetState(0, nullptr));
    EXPECT_EQ(E_POINTER, f->EnumPins(nullptr));
    EXPECT_EQ(E_POINTER, f->GetSyncSource(nullptr));
    EXPECT_EQ(E_NOTIMPL, f->QueryVendorInfo(nullptr));
    CLSID id;
    EXPECT_EQ(S_OK, f->GetClassID(&id));
    EXPECT_EQ(CLSID_VgTestInPlace, id);
    // state is preset to Running, so reading Stopped proves GetState wrote it for the new filter.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, f->GetState(5000, &state));
    EXPECT_EQ(State_Stopped, state);
    EXPECT_STREQ("CTestInPlace", c.filter->GetObjectName());
    EXPECT_STREQ("[CTestInPlaceIn]", c.filter->InputPin()->GetObjectName());
    EXPECT_STREQ("[CTestInPlaceOut]", c.filter->OutputPin()->GetObjectName());
    // The free-threaded marshaler answers IMarshal for the filter.
    IUnknown* marshal = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    // Both IUnknown pointers, one reached through the marshaler and one through the filter, must
    // be identical, so COM identity is kept.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    marshal->Release();
    ISpecifyPropertyPages* spp = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&spp)));
    // GetPages allocates pElems for the caller, who frees it with CoTaskMemFree.
    CAUUID pages{};
    ASSERT_EQ(S_OK, spp->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_EQ(CLSID_VgTestInPlacePage, pages.pElems[0]);
    CoTaskMemFree(pages.pElems);
    spp->Release();
}

// Joining without a name leaves the name empty. A second join while already in a graph fails with
// E_FAIL and keeps the first graph. Leaving with a null graph allows a new join under a new name.
// QueryFilterInfo adds a reference to pGraph, so each call is paired with a Release.
TEST(BaseFilter, JoinFilterGraph)
{
    Ansi c;
    FakeGraph graph(true), other(true);
    IBaseFilter* f = c.filter->GetBaseFilter();
    ASSERT_EQ(S_OK, f->JoinFilterGraph(&graph, nullptr));
    FILTER_INFO info;
    ASSERT_EQ(S_OK, f->QueryFilterInfo(&info));
    EXPECT_EQ(0, info.achName[0]);
    EXPECT_EQ(&graph, info.pGraph);
    info.pGraph->Release();
    EXPECT_EQ(E_FAIL, f->JoinFilterGraph(&other, u"Other"));
    ASSERT_EQ(S_OK, f->QueryFilterInfo(&info));
    EXPECT_EQ(&graph, info.pGraph);
    info.pGraph->Release();
    ASSERT_EQ(S_OK, f->JoinFilterGraph(nullptr, nullptr));
    ASSERT_EQ(S_OK, f->JoinFilterGraph(&other, u"Named"));
    ASSERT_EQ(S_OK, f->QueryFilterInfo(&info));
    EXPECT_EQ(std::u16string(u"Named"), std::u16string(info.achName));
    info.pGraph->Release();
    f->JoinFilterGraph(nullptr, nullptr);
}

// The same 200-character name is cut to 63 characters in the ANSI build and to 127 in the wide
// build.
TEST(BaseFilter, NamesPassThroughTheBuildsCharacterSet)
{
    std::u16string longName(200, u'\u00E9');  // two bytes each in the ANSI code page
    Chain<FrameworkAnsi> narrow;
    Chain<FrameworkWide> wide;
    FakeGraph graph(true);
    ASSERT_EQ(S_OK, narrow.filter->GetBaseFilter()->JoinFilterGraph(&graph, longName.c_str()));
    ASSERT_EQ(S_OK, wide.filter->GetBaseFilter()->JoinFilterGraph(&graph, longName.c_str()));
    EXPECT_EQ(63u, std::u16string(narrow.filter->GetName()).size());
    EXPECT_EQ(127u, std::u16string(wide.filter->GetName()).size());
    narrow.filter->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
    wide.filter->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
}

TEST(BaseFilter, FindPin)
{
    Ansi c;
    // pin is preset to a non-null value, so the failed lookup below must be seen to clear it. A
    // successful lookup returns a counted reference, released next.
    IPin* pin = reinterpret_cast<IPin*>(0x1);
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->FindPin(u"In", &pin));
    EXPECT_EQ(static_cast<IPin*>(c.filter->InputPin()), pin);
    pin->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, c.filter->GetBaseFilter()->FindPin(u"Nope", &pin));
    EXPECT_EQ(nullptr, pin);
    EXPECT_EQ(E_POINTER, c.filter->GetBaseFilter()->FindPin(nullptr, &pin));
}

// The filter holds its own reference to the clock. After SetSyncSource(nullptr), the test's
// Release returning 0 proves the filter dropped that reference.
TEST(BaseFilter, SyncSourceIsReferenced)
{
    Ansi c;
    IReferenceClock* clock = nullptr;
    ASSERT_EQ(S_OK, VgCreateSystemClock(&clock));
    IBaseFilter* f = c.filter->GetBaseFilter();
    ASSERT_EQ(S_OK, f->SetSyncSource(clock));
    IReferenceClock* got = nullptr;
    ASSERT_EQ(S_OK, f->GetSyncSource(&got));
    EXPECT_EQ(clock, got);
    got->Release();
    ASSERT_EQ(S_OK, f->SetSyncSource(nullptr));
    ASSERT_EQ(S_OK, f->GetSyncSource(&got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(0u, clock->Release());
}

// The checks come in order: outside a graph VFW_E_NOT_IN_GRAPH, then E_POINTER for a null pin. An
// unconnected pin and a connected output with an equal type succeed without asking the graph. A
// different output type makes exactly one request, and an input always makes one. While running
// the call gives VFW_E_NOT_STOPPED.
TEST(BaseFilter, RequestReconnect)
{
    Ansi c;
    CTestMediaType video = MakeVideoType(64, 48);
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH, c.filter->RequestReconnect(video.get(), c.Out()));
    FakeGraph graph(true);
    c.Join(&graph);
    EXPECT_EQ(E_POINTER, c.filter->RequestReconnect(video.get(), nullptr));
    // Unconnected: nothing asked of the graph.
    EXPECT_EQ(S_OK, c.filter->RequestReconnect(video.get(), c.Out()));
    EXPECT_TRUE(graph.requests.empty());
    c.ConnectAll();
    graph.requests.clear();
    // An output already connected with an equal type is left alone.
    EXPECT_EQ(S_OK, c.filter->RequestReconnect(video.get(), c.Out()));
    EXPECT_TRUE(graph.requests.empty());
    CTestMediaType small = MakeVideoType(32, 24);
    EXPECT_EQ(S_OK, c.filter->RequestReconnect(small.get(), c.Out()));
    ASSERT_EQ(1u, graph.requests.size());
    EXPECT_TRUE(graph.requests[0].ex);
    EXPECT_TRUE(graph.requests[0].hadType);
    // An input is always reconnected.
    EXPECT_EQ(S_OK, c.filter->RequestReconnect(nullptr, c.In()));
    EXPECT_EQ(2u, graph.requests.size());
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Run(0));
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.filter->RequestReconnect(nullptr, c.In()));
    ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Stop());
    c.DisconnectAll();
    c.Leave();
}

// With a graph built with false, the recorded request has ex false, meaning the plain reconnect
// was used.
TEST(BaseFilter, GraphReconnectFallsBackToReconnect)
{
    Ansi c;
    FakeGraph graph(false);
    c.Join(&graph);
    CTestMediaType video = MakeVideoType(64, 48);
    EXPECT_EQ(S_OK, c.filter->GraphReconnect(c.In(), video.get()));
    ASSERT_EQ(1u, graph.requests.size());
    EXPECT_FALSE(graph.requests[0].ex);
    c.Leave();
}

// Run from Stopped passes through Pause, which commits the output allocator, and keeps 1234 as the
// start time. Stop decommits the allocator again.
TEST(DefaultStates, RunGoesThroughPauseAndCommitsOnce)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.ConnectAll();
    IBaseFilter* f = c.filter->GetBaseFilter();
    ASSERT_EQ(S_OK, f->Run(1234));
    FILTER_STATE s;
    f->GetState(0, &s);
    EXPECT_EQ(State_Running, s);
    EXPECT_EQ(1234, c.filter->GetStartTime());
    EXPECT_TRUE(c.filter->OutputPin()->IsCommitted());
    ASSERT_EQ(S_OK, f->Stop());
    EXPECT_FALSE(c.filter->OutputPin()->IsCommitted());
    c.DisconnectAll();
    c.Leave();
}

// A default filter with an unconnected pin cannot leave Stopped,
// and Stop on a stopped filter with an unconnected output reports the
// decommit's VFW_E_NOT_CONNECTED.
TEST(DefaultStates, UnconnectedPins)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    IBaseFilter* f = c.filter->GetBaseFilter();
    EXPECT_EQ(VFW_E_WRONG_STATE, f->Pause());
    EXPECT_EQ(VFW_E_WRONG_STATE, f->Run(0));
    FILTER_STATE s;
    // The failed Pause and Run leave the filter Stopped.
    f->GetState(0, &s);
    EXPECT_EQ(State_Stopped, s);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, f->Stop());
    c.Leave();
}

// Leaving the graph while paused stops the filter and releases its clock, so the test's Release
// returns 0. The pins are then re-attached and the allocator is decommitted by hand before
// disconnecting. Only source and sink are detached at the end, because the filter has already
// left.
TEST(DefaultStates, LeavingTheGraphWhilePausedStopsAndDropsTheClock)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    c.ConnectAll();
    IReferenceClock* clock = nullptr;
    ASSERT_EQ(S_OK, VgCreateSystemClock(&clock));
    IBaseFilter* f = c.filter->GetBaseFilter();
    f->SetSyncSource(clock);
    ASSERT_EQ(S_OK, f->Pause());
    ASSERT_EQ(S_OK, f->JoinFilterGraph(nullptr, nullptr));
    FILTER_STATE s;
    f->GetState(0, &s);
    EXPECT_EQ(State_Stopped, s);
    EXPECT_EQ(nullptr, c.filter->GetClock());
    EXPECT_EQ(0u, clock->Release());
    // The pins were detached: a pin without a filter refuses every type.
    EXPECT_EQ(S_FALSE, c.In()->QueryAccept(MakeVideoType(8, 8).get()));
    c.filter->OutputPin()->SetFilter(c.filter);
    c.filter->InputPin()->SetFilter(c.filter);
    c.filter->OutputPin()->CommitAllocator(false);
    c.DisconnectAll();
    c.source->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
    c.sink->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
}

// Outside a graph an input accepts no type and reports a null filter, so no Release is needed. The
// listed connection and stream methods are unimplemented on these pins. QueryId returns a
// CoTaskMem string that the caller frees.
TEST(Pins, OutsideAGraph)
{
    Ansi c;
    CTestMediaType video = MakeVideoType(64, 48);
    EXPECT_EQ(S_FALSE, c.In()->QueryAccept(video.get()));
    PIN_INFO info;
    ASSERT_EQ(S_OK, c.In()->QueryPinInfo(&info));
    EXPECT_EQ(nullptr, info.pFilter);
    EXPECT_EQ(PINDIR_INPUT, info.dir);
    EXPECT_EQ(std::u16string(u"In"), std::u16string(info.achName));
    void* p = nullptr;
    EXPECT_EQ(E_NOINTERFACE, c.In()->QueryInterface(IID_IKsPropertySet, &p));
    EXPECT_EQ(E_NOINTERFACE, c.Out()->QueryInterface(IID_IMediaSeeking, &p));
    LONGLONG duration = 0;
    EXPECT_EQ(E_NOTIMPL, c.filter->OutputPin()->GetDuration(&duration));
    EXPECT_EQ(E_NOTIMPL, c.Out()->EndOfStream());
    EXPECT_EQ(E_NOTIMPL, c.In()->Connect(c.Out(), nullptr));
    EXPECT_EQ(E_NOTIMPL, c.Out()->ReceiveConnection(c.In(), video.get()));
    EXPECT_EQ(E_NOTIMPL, c.In()->QueryInternalConnections(nullptr, nullptr));
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, c.Out()->QueryId(&id));
    EXPECT_EQ(std::u16string(u"Out"), std::u16string(id));
    CoTaskMemFree(id);
}

// A null or empty name is replaced by the direction word and the pin's index. Index 7 shows the
// number comes from SetIndex, not from the pin's position.
TEST(Pins, DefaultNames)
{
    struct Case {
        int index;
        bool input;
        const char* expected;
    } cases[] = {{0, true, "In 0"}, {1, false, "Out 1"}, {7, true, "In 7"}};
    for (const Case& k : cases) {
        Ansi c;
        if (k.input) {
            c.filter->InputPin()->SetIndex(k.index);
            c.filter->InputPin()->SetName(static_cast<const WCHAR*>(nullptr));
            EXPECT_EQ(VgUtf8ToWide(k.expected), std::u16string(c.filter->InputPin()->GetName()));
        } else {
            c.filter->OutputPin()->SetIndex(k.index);
            c.filter->OutputPin()->SetName(u"");
            EXPECT_EQ(VgUtf8ToWide(k.expected), std::u16string(c.filter->OutputPin()->GetName()));
        }
    }
}

TEST(Pins, RedirectionFollowsTheConnections)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    void* p = nullptr;
    // The output's seeking goes upstream: the source pin has none.
    c.ConnectAll();
    EXPECT_EQ(E_NOINTERFACE, c.Out()->QueryInterface(IID_IMediaSeeking, &p));
    LONGLONG d = 0;
    EXPECT_EQ(E_NOTIMPL, c.filter->OutputPin()->GetDuration(&d));
    DWORD support = 0;
    EXPECT_EQ(E_NOTIMPL, c.filter->InputPin()->QuerySupported(GUID_NULL, 0, &support));
    c.DisconnectAll();
    c.Leave();
}

// fetched starts at 9 to prove Next writes it. Asking for three items when one remains gives
// S_FALSE with one fetched. A count above one with no fetched pointer gives E_INVALIDARG. Skipping
// past the end gives S_FALSE. A clone made after Reset starts at the first type. Each type handed
// out is the caller's to destroy.
TEST(Enumerators, MediaTypes)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    ASSERT_EQ(S_OK, c.source->Output()->Connect(c.In(), nullptr));
    IEnumMediaTypes* e = nullptr;
    ASSERT_EQ(S_OK, c.In()->EnumMediaTypes(&e));
    AM_MEDIA_TYPE* items[3] = {};
    ULONG fetched = 9;
    EXPECT_EQ(S_FALSE, e->Next(3, items, &fetched));
    EXPECT_EQ(1u, fetched);
    DestroyMediaType(items[0]);
    EXPECT_EQ(S_FALSE, e->Next(1, items, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(E_INVALIDARG, e->Next(2, items, nullptr));
    EXPECT_EQ(E_POINTER, e->Next(1, nullptr, nullptr));
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_OK, e->Next(1, items, nullptr));
    DestroyMediaType(items[0]);
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_FALSE, e->Skip(5));
    EXPECT_EQ(S_FALSE, e->Next(1, items, &fetched));
    EXPECT_EQ(S_OK, e->Reset());
    IEnumMediaTypes* clone = nullptr;
    ASSERT_EQ(S_OK, e->Clone(&clone));
    EXPECT_EQ(S_OK, clone->Next(1, items, nullptr));
    DestroyMediaType(items[0]);
    clone->Release();
    e->Release();
    // The in-place output enumerates what the upstream pin offers.
    c.source->SetMediaTypes({MakeVideoType(64, 48), MakeVideoType(32, 24)});
    ASSERT_EQ(S_OK, c.Out()->EnumMediaTypes(&e));
    EXPECT_EQ(S_OK, e->Skip(2));
    EXPECT_EQ(S_FALSE, e->Skip(1));
    e->Release();
    c.DisconnectAll();
    c.Leave();
}

// The enumerator outlives the chain, and while it exists it keeps the module lock count above its
// starting value. Releasing it brings the count back exactly.
TEST(Enumerators, PinsAndModuleLock)
{
    LONG before = ModuleLockCount();
    IEnumPins* e = nullptr;
    {
        Ansi c;
        ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->EnumPins(&e));
        IPin* pins[3] = {};
        ULONG n = 0;
        EXPECT_EQ(S_FALSE, e->Next(3, pins, &n));
        ASSERT_EQ(2u, n);
        EXPECT_EQ(static_cast<IPin*>(c.filter->InputPin()), pins[0]);
        EXPECT_EQ(static_cast<IPin*>(c.filter->OutputPin()), pins[1]);
        pins[0]->Release();
        pins[1]->Release();
    }
    // The enumerator keeps the filter and the module alive.
    EXPECT_GT(ModuleLockCount(), before);
    e->Release();
    EXPECT_EQ(before, ModuleLockCount());
}

class Reception : public ::testing::Test {
protected:
    // Runs the filters from the sink upstream; TearDown stops them in the reverse order before
    // disconnecting.
    void SetUp() override
    {
        c.Join(&graph);
        c.ConnectAll();
        ASSERT_EQ(S_OK, c.sink->GetBaseFilter()->Run(0));
        ASSERT_EQ(S_OK, c.filter->GetBaseFilter()->Run(0));
        ASSERT_EQ(S_OK, c.source->GetBaseFilter()->Run(0));
    }
    void TearDown() override
    {
        c.source->GetBaseFilter()->Stop();
        c.filter->GetBaseFilter()->Stop();
        c.sink->GetBaseFilter()->Stop();
        c.DisconnectAll();
        c.Leave();
    }
    // Takes a buffer from the source's committed allocator; flags of 0 allow it to wait. The
    // caller releases the sample.
    IMediaSample* NewSample()
    {
        IMediaSample* s = nullptr;
        EXPECT_EQ(S_OK, c.source->OutputPin()->GetAllocator()->GetBuffer(&s, nullptr, nullptr, 0));
        return s;
    }
    IMemInputPin* Input() { return c.filter->InputPin(); }

    // Declared before c, so c is destroyed first while the graph still exists.
    FakeGraph graph{true};
    Ansi c;
};

// Of all the Receive calls, only the first reaches the sink, so the sink counts one sample at the
// end.
TEST_F(Reception, StateChecksInOrder)
{
    IMediaSample* s = NewSample();
    EXPECT_EQ(E_POINTER, Input()->Receive(nullptr));
    EXPECT_EQ(S_OK, Input()->Receive(s));
    EXPECT_EQ(S_OK, c.In()->BeginFlush());
    EXPECT_EQ(S_FALSE, Input()->Receive(s));
    // EndOfStream during a flush is refused with E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, c.In()->EndOfStream());
    EXPECT_EQ(S_OK, c.In()->EndFlush());
    c.filter->GetBaseFilter()->Stop();
    EXPECT_EQ(VFW_E_WRONG_STATE, Input()->Receive(s));
    // Flushing comes before the state test.
    EXPECT_EQ(S_OK, c.In()->BeginFlush());
    EXPECT_EQ(S_FALSE, Input()->Receive(s));
    EXPECT_EQ(S_OK, c.In()->EndFlush());
    s->Release();
    EXPECT_EQ(1, c.sink->SampleCount());
}

// lone is in a graph but unconnected, so Receive fails at once. The sample comes from the
// fixture's running source.
TEST_F(Reception, UnconnectedComesFirst)
{
    Chain<FrameworkAnsi> lone;
    FakeGraph g(true);
    lone.Join(&g);
    IMediaSample* s = NewSample();
    EXPECT_EQ(VFW_E_NOT_CONNECTED, static_cast<IMemInputPin*>(lone.filter->InputPin())->Receive(s));
    s->Release();
    lone.Leave();
}

// A refused in-band type leaves the receive count at 0. An accepted one is counted and becomes the
// input's connection type.
TEST_F(Reception, InBandTypes)
{
    c.sink->SetAcceptedTypes({MakeVideoType(64, 48)});
    IMediaSample* s = NewSample();
    CTestMediaType audio = MakeAudioType();
    s->SetMediaType(audio.get());
    // The downstream pin refuses audio, so the filter does.
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, Input()->Receive(s));
    EXPECT_EQ(0, c.filter->Received());
    CTestMediaType small = MakeVideoType(32, 24);
    s->SetMediaType(small.get());
    EXPECT_EQ(S_OK, Input()->Receive(s));
    EXPECT_EQ(1, c.filter->Received());
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(S_OK, c.In()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualMediaType(&mt, small.get()));
    FreeMediaTypeContents(&mt);
    s->Release();
}

TEST_F(Reception, ReceiveMultipleCounts)
{
    IMediaSample* s[3] = {NewSample(), NewSample(), NewSample()};
    LONG processed = -1;
    EXPECT_EQ(E_POINTER, Input()->ReceiveMultiple(nullptr, 3, &processed));
    // A count of 0 is refused with E_INVALIDARG before any sample is handed on.
    EXPECT_EQ(E_INVALIDARG, Input()->ReceiveMultiple(s, 0, &processed));
    EXPECT_EQ(S_OK, Input()->ReceiveMultiple(s, 3, &processed));
    EXPECT_EQ(3, processed);
    // A null count pointer is allowed.
    EXPECT_EQ(S_OK, Input()->ReceiveMultiple(s, 3, nullptr));
    // S_FALSE stops the batch and counts the sample that answered it.
    c.sink->Clear();
    // The sink answers S_FALSE from sample 1 on, so samples 0 and 1 are counted (processed is 2)
    // and sample 2 is never sent.
    c.sink->FailFrom(1, S_FALSE);
    EXPECT_EQ(S_FALSE, Input()->ReceiveMultiple(s, 3, &processed));
    EXPECT_EQ(2, processed);
    // After an error the samples taken before it are still counted.
    c.sink->Clear();
    c.sink->FailFrom(1, E_FAIL);
    // With E_FAIL from sample 1, only sample 0 is counted. The sink still saw 2 samples, because
    // the failing one reached it.
    EXPECT_EQ(E_FAIL, Input()->ReceiveMultiple(s, 3, &processed));
    EXPECT_EQ(1, processed);
    EXPECT_EQ(2, c.sink->SampleCount());
    // Turns off the failure injection so the fixture's TearDown runs normally.
    c.sink->FailFrom(-1, S_OK);
    for (IMediaSample* p : s)
        p->Release();
}

// NewSegment's values are kept on the input pin, and a flush resets them to start 0, stop 0 and
// rate 1.0.
TEST_F(Reception, SegmentAndFlushReset)
{
    EXPECT_EQ(S_OK, c.In()->NewSegment(0, 100, 2.0));
    EXPECT_EQ(100, c.filter->InputPin()->SegmentStop());
    EXPECT_EQ(2.0, c.filter->InputPin()->SegmentRate());
    EXPECT_EQ(S_OK, c.In()->BeginFlush());
    EXPECT_EQ(S_OK, c.In()->EndFlush());
    EXPECT_EQ(0, c.filter->InputPin()->SegmentStart());
    EXPECT_EQ(0, c.filter->InputPin()->SegmentStop());
    EXPECT_EQ(1.0, c.filter->InputPin()->SegmentRate());
}

TEST_F(Reception, ReconnectionWhileRunning)
{
    // The current peer may change the type of a live connection.
    CTestMediaType small = MakeVideoType(32, 24);
    IPin* sinkIn = c.sink->Input();
    EXPECT_EQ(S_OK, sinkIn->ReceiveConnection(c.Out(), small.get()));
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(S_OK, sinkIn->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualMediaType(&mt, small.get()));
    FreeMediaTypeContents(&mt);
    // Only the current peer may change a live connection's type; any other pin gets E_FAIL.
    EXPECT_EQ(E_FAIL, sinkIn->ReceiveConnection(c.source->Output(), small.get()));
    // The in-place filter cannot follow while running: its hook refuses and
    // the type stays.
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.In()->ReceiveConnection(c.source->Output(), small.get()));
    ASSERT_EQ(S_OK, c.In()->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualMediaType(&mt, MakeVideoType(64, 48).get()));
    FreeMediaTypeContents(&mt);
    // While running, both of the filter's pins refuse to disconnect.
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.In()->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, c.Out()->Disconnect());
}

// Forwarding needs a connected input, so it fails first with VFW_E_NOT_CONNECTED. The input pin's
// own Notify is not implemented, and neither is SetSink on the output.
TEST(Quality, ForwardedUpstream)
{
    Ansi c;
    FakeGraph graph(true);
    c.Join(&graph);
    Quality q{Famine, 900, 10, 20};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, c.filter->InputPin()->ForwardQuality(nullptr, q));
    c.ConnectAll();
    // The source pin has no quality sink of its own: IQualityControl of an
    // output pin goes to its filter, which accepts it.
    EXPECT_EQ(S_OK, static_cast<IQualityControl*>(c.filter->OutputPin())->Notify(nullptr, q));
    EXPECT_EQ(E_NOTIMPL, static_cast<IQualityControl*>(c.filter->OutputPin())->SetSink(nullptr));
    EXPECT_EQ(E_NOTIMPL, static_cast<IQualityControl*>(c.filter->InputPin())->Notify(nullptr, q));
    c.DisconnectAll();
    c.Leave();
}
}  // namespace
