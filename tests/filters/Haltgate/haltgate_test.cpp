// The pause filter without its worker: registration, the interface, the
// connection rules, live mode and the property page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "haltgate_fixture.h"
#include "haltgate_page.h"
#include "registration_check.h"

using namespace haltgate;

namespace {

TEST_F(HaltgateGraph, RegistersAsTheScriptsSayAndUnregistersCleanly)
{
    // The same baseline, register and restore sequence as the smart tee's; the mapped entry here
    // also names the two pins, In and Out.
    ASSERT_EQ(0, RunRegsvr(true));
    const RegistrySnapshot before = SnapshotRegistry();
    ASSERT_EQ(0, RunRegsvr(false));
    ExpectScriptedServer(SnapshotRegistry(), {&CLSID_CoHaltgate, u"Haltgate.CoHaltgate", u"Vantrell Pause filter",
                                              &LIBID_HALTGATELib, u"Haltgate 1.0 Type Library", &CLSID_HaltgatePage,
                                              u"Haltgate.HaltgatePage", u"HaltgatePage Class"});
    ExpectMapped(CLSID_CoHaltgate, u"Vantrell Pause filter", {u"In", u"Out"});

    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before, SnapshotRegistry());
}

TEST_F(HaltgateGraph, PauseAndPlayNotifyOnceEach)
{
    LONG flag = 7;
    // The pause state is in the return code, S_FALSE while playing and S_OK while paused, and the
    // flag pointer may be null.
    EXPECT_EQ(S_FALSE, gate->IsSoftPause(nullptr));
    EXPECT_EQ(S_OK, gate->SoftPlay());  // not paused: nothing happens
    EXPECT_TRUE(Events().empty());

    // The first real pause posts one EC_HALTGATE_PAUSE with both parameters 0.
    EXPECT_EQ(S_OK, gate->SoftPause(0));
    EXPECT_EQ(S_OK, gate->IsSoftPause(&flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(S_OK, gate->SoftPause(25000));  // already paused: no second notification
    EXPECT_EQ(S_OK, gate->SoftPlay());
    EXPECT_EQ(S_FALSE, gate->IsSoftPause(&flag));
    EXPECT_EQ(0, flag);
    // 1.5 seconds is 15,000,000 units; from playing this pauses again and posts the third event,
    // while the calls that changed nothing posted none.
    EXPECT_EQ(S_OK, gate->SoftPauseVB(1.5));

    const std::vector<GraphEvent> e = Events();
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(EC_HALTGATE_PAUSE, e[0].code);
    EXPECT_EQ(0, e[0].p1);
    EXPECT_EQ(0, e[0].p2);
    EXPECT_EQ(EC_HALTGATE_PLAY, e[1].code);
    EXPECT_EQ(EC_HALTGATE_PAUSE, e[2].code);
    EXPECT_EQ(1500, e[2].p1);  // 15,000,000 units as milliseconds
}

TEST_F(HaltgateGraph, InterfaceRefusesBadArguments)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds whose count of 100-ns units cannot fit an int64 are refused: 9.3e11 s is 9.3e18
    // units, just above INT64_MAX of about 9.22e18; NaN and both infinities as well.
    for (double s : {std::nan(""), inf, -inf, 1e12, -1e12, 9.3e11}) {
        EXPECT_EQ(E_INVALIDARG, gate->SoftPauseVB(s)) << s;
        EXPECT_EQ(E_INVALIDARG, gate->SetLivePositions(s)) << s;
    }
    EXPECT_EQ(S_FALSE, gate->IsSoftPause(nullptr));
    EXPECT_EQ(E_POINTER, gate->GetPauseDuration(nullptr));
    EXPECT_EQ(E_POINTER, gate->GetStreamPosition(nullptr));
    EXPECT_EQ(E_POINTER, gate->GetPauseDurationVB(nullptr));
    EXPECT_EQ(E_POINTER, gate->GetStreamPositionVB(nullptr));
    EXPECT_EQ(S_FALSE, gate->IsEOS(nullptr));
    EXPECT_EQ(S_FALSE, gate->IsLiveMode(nullptr));
    // A value of 5 turns live mode on, seen as S_OK from IsLiveMode.
    EXPECT_EQ(S_OK, gate->SetLiveMode(5));
    EXPECT_EQ(S_OK, gate->IsLiveMode(nullptr));

    // The live position: t, plus what was paused.
    EXPECT_EQ(S_OK, gate->SetLivePositions(2.5));
    int64_t pos = 0;
    EXPECT_EQ(S_OK, gate->GetStreamPosition(&pos));
    // 2.5 s is 25,000,000 units; nothing has been paused yet, so the position is t itself.
    EXPECT_EQ(25000000, pos);
    double seconds = 0;
    EXPECT_EQ(S_OK, gate->GetStreamPositionVB(&seconds));
    EXPECT_DOUBLE_EQ(2.5, seconds);
}

TEST_F(HaltgateGraph, UpstreamGetsFourBuffersAndNoReconnectionWhileRunning)
{
    Connect(MakeVideoType(64, 48), 8192, 2);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_NE(nullptr, source->OutputPin()->GetAllocator());
    ASSERT_EQ(S_OK, source->OutputPin()->GetAllocator()->GetProperties(&props));
    // Connected with 2 buffers of 8192 bytes, yet upstream's allocator reports four buffers of
    // that size.
    EXPECT_EQ(4, props.cBuffers);
    EXPECT_EQ(8192, props.cbBuffer);

    ASSERT_EQ(S_OK, control->Run());
    CTestMediaType type = MakeVideoType(64, 48);
    // While running, a reconnection is refused as not stopped; once stopped, it is refused because
    // the pin is still connected.
    EXPECT_EQ(VFW_E_NOT_STOPPED, in->ReceiveConnection(source->Output(), type.get()));
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, in->ReceiveConnection(source->Output(), type.get()));
}

// An allocator that refuses every change of its properties.
class FixedAllocator final : public IMemAllocator {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // refs is a plain counter that never deletes: the object lives on the test's stack, and refs
    // shows whether the pin kept a reference.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // Every change of properties fails as already committed, so the buffer count can never be
    // raised.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES*, ALLOCATOR_PROPERTIES*) override { return VFW_E_ALREADY_COMMITTED; }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* p) override
    {
        *p = {2, 4096, 1, 0};
        return S_OK;
    }
    HRESULT Commit() override { return S_OK; }
    HRESULT Decommit() override { return S_OK; }
    HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_FAIL; }
    HRESULT ReleaseBuffer(IMediaSample*) override { return S_OK; }
    ULONG refs = 1;
};

TEST_F(HaltgateGraph, AllocatorThatCannotGrowIsRefusedAndNotKept)
{
    Connect(MakeVideoType(64, 48));
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, in.As(&mem));
    FixedAllocator fixed;
    // The pin hands back the allocator's own error, and refs back at 1 means any reference taken
    // during the attempt was released.
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, mem->NotifyAllocator(&fixed, FALSE));
    EXPECT_EQ(1u, fixed.refs);
}

TEST_F(HaltgateGraph, PageShowsStateAndPausesForTheEditedLength)
{
    ASSERT_EQ(S_OK, gate->SoftPause(0));
    // Discards the notification of the pause above, so the list checked at the end holds only what
    // the page caused.
    Events();
    CComObject<CHaltgatePage>* page = nullptr;
    ASSERT_EQ(S_OK, CComObject<CHaltgatePage>::Create(nullptr, &page));
    IUnknown* object = filter.Get();
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    ASSERT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
    // While paused the button reads Continue; a click plays and it then reads Pause.
    EXPECT_EQ(u"Continue", page->Dialog()->GetDlgItemText(IDC_HALTGATE_PAUSE));

    page->OnCommand(IDC_HALTGATE_PAUSE, BN_CLICKED);  // plays
    EXPECT_EQ(u"Pause", page->Dialog()->GetDlgItemText(IDC_HALTGATE_PAUSE));
    // The duration field is read as milliseconds: 500 becomes a pause of 5,000,000 units, reported
    // as p1 500.
    page->Dialog()->SetDlgItemTextW(IDC_HALTGATE_DURATION, u"500");
    page->OnCommand(IDC_HALTGATE_PAUSE, BN_CLICKED);  // pauses for 5,000,000
    EXPECT_EQ(u"Continue", page->Dialog()->GetDlgItemText(IDC_HALTGATE_PAUSE));
    EXPECT_EQ(S_OK, gate->IsSoftPause(nullptr));
    page->OnCommand(IDC_HALTGATE_PAUSE, BN_CLICKED);
    EXPECT_EQ(S_FALSE, gate->IsSoftPause(nullptr));

    const std::vector<GraphEvent> e = Events();
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(EC_HALTGATE_PLAY, e[0].code);
    EXPECT_EQ(EC_HALTGATE_PAUSE, e[1].code);
    EXPECT_EQ(500, e[1].p1);
    EXPECT_EQ(EC_HALTGATE_PLAY, e[2].code);
    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    page->Release();
}

TEST_F(HaltgateGraph, PlayingPassesSamplesThroughUnchanged)
{
    Connect(MakeVideoType(64, 48));
    // Two samples and then end of stream; the second runs 400000 to 800000 and reaches the sink
    // with those times and its 64 bytes unchanged.
    source->SetScript({Timed(1, 0), Timed(2, 400000), StreamEvent(ScriptStep::EndOfStream)});
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ(std::vector<BYTE>(64, 2), s[1].payload);
    EXPECT_EQ(400000, s[1].start);
    EXPECT_EQ(800000, s[1].stop);
    EXPECT_EQ(S_OK, gate->IsEOS(nullptr));
    int64_t pos = 0;
    EXPECT_EQ(S_OK, gate->GetStreamPosition(&pos));
    // The stream position is the start time of the last sample passed through.
    EXPECT_EQ(400000, pos);
}

// The picture width of a pin's connection type (-1 without one).
LONG ConnectionWidth(IPin* pin)
{
    CTestMediaType t;
    DWORD fourcc = 0;
    LONG width = -1, height = 0;
    // GetBitmapInfo runs only when a connection type exists, so width stays -1 otherwise.
    if (pin->ConnectionMediaType(t.get()) == S_OK)
        GetBitmapInfo(t.get(), &fourcc, &width, &height, nullptr);
    return width;
}

// An in-band change to a wider picture goes downstream whole with its
// sample, and the output pin then has the type its connection has, also
// when downstream took the type and failed the sample; in place, and in copy
// mode (the upstream's buffers read-only and fewer than downstream asks for).
class HaltgateRetype : public HaltgateGraph, public ::testing::WithParamInterface<bool> {};

TEST_P(HaltgateRetype, OutputHasTheTypeDownstreamTook)
{
    const bool copy = GetParam();
    const DWORD uyvy = MEDIASUBTYPE_UYVY.Data1;
    // Copy mode: read-only upstream buffers from its own allocator, and a sink asking for 6
    // buffers, more than upstream's 4.
    if (copy) {
        source->SetReadOnly(true);
        source->SetOwnAllocatorOnly(true);
        sink->SetRequirements(ALLOCATOR_PROPERTIES{6, 0, 1, 0});
    }
    Connect(MakeRawVideoType(uyvy, 16, 8), 32 * 8 * 2, 4);
    // The sink is notified of an allocator other than upstream's exactly in copy mode, and of the
    // same one in place.
    ASSERT_EQ(copy, !IsSameComObject(source->OutputPin()->GetAllocator(), sink->NotifiedAllocator()));
    // The wider sample is 32 * 8 * 2 = 512 bytes of UYVY, twice the first sample's 256.
    ScriptStep wider = Timed(2, 400000, 400000, 32 * 8 * 2);
    wider.typeChange = MakeRawVideoType(uyvy, 32, 8);
    source->SetScript({Timed(1, 0, 400000, 16 * 8 * 2), wider});
    // The sink fails samples from index 1 on, which is the wider one; the pushes are still
    // expected to answer S_OK, and both pins must end up with the 32-wide type.
    sink->FailFrom(1, E_FAIL);
    ASSERT_EQ(S_OK, control->Run());
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(2u, s.size());
    EXPECT_TRUE(std::vector<BYTE>(32 * 8 * 2, 2) == s[1].payload);
    EXPECT_EQ(32, ConnectionWidth(sink->Input()));
    EXPECT_EQ(32, ConnectionWidth(out));
    ASSERT_EQ(S_OK, control->Stop());
}

// The two runs are named Copied and InPlace after the parameter.
INSTANTIATE_TEST_SUITE_P(Buffers, HaltgateRetype, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Copied" : "InPlace"; });

// Upstream's positions: current 123, stop 456.
class FixedSeeking final : public IMediaSeeking {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IMediaSeeking)
            return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    // Fixed counts: the object lives on the stack and is never counted or deleted.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    HRESULT QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    HRESULT SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    HRESULT GetDuration(LONGLONG* p) override
    {
        *p = 999;
        return S_OK;
    }
    HRESULT GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentPosition(LONGLONG* p) override
    {
        *p = 123;
        return S_OK;
    }
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    HRESULT SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    // Fixed positions unlike any sample time, so the test can tell whose answer it got.
    HRESULT GetPositions(LONGLONG* pc, LONGLONG* ps) override
    {
        if (pc)
            *pc = 123;
        if (ps)
            *ps = 456;
        return S_OK;
    }
    HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    HRESULT GetRate(double*) override { return E_NOTIMPL; }
    HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }
};

// The output pin answers positions with the filter's stream position; the
// rest of IMediaSeeking is upstream's.
TEST_F(HaltgateGraph, OutputPositionsAreTheStreamPosition)
{
    FixedSeeking seeking;
    source->SetSeeking(&seeking);
    Connect(MakeVideoType(64, 48));
    source->SetScript({Timed(1, 4000000)});
    ASSERT_EQ(S_OK, control->Run());
    source->PushAll();
    ComPtr<IMediaSeeking> seek;
    ASSERT_EQ(S_OK, out.As(&seek));
    LONGLONG current = 0, stop = 0, duration = 0;
    EXPECT_EQ(S_OK, seek->GetCurrentPosition(&current));
    // 4,000,000 is the pushed sample's start, not upstream's 123, while the stop of 456 and the
    // duration of 999 come from upstream unchanged.
    EXPECT_EQ(4000000, current);
    EXPECT_EQ(S_OK, seek->GetPositions(&current, &stop));
    EXPECT_EQ(4000000, current);
    EXPECT_EQ(456, stop);
    // A null current pointer is refused by the output pin itself, although upstream's GetPositions
    // accepts null.
    EXPECT_EQ(E_POINTER, seek->GetPositions(nullptr, &stop));
    EXPECT_EQ(S_OK, seek->GetDuration(&duration));
    EXPECT_EQ(999, duration);
    control->Stop();
    // Stops, then clears the source's pointer before the stack object goes out of scope.
    source->SetSeeking(nullptr);
}

// Live mode with frame duration f and a pause of 3f: the first input is
// held and delivered, the second is replaced by the held frame with its own
// times, the third is dropped and ends the pause; nothing is shifted.
TEST_F(HaltgateGraph, LiveModeReplacesThenDrops)
{
    // Frames of 400000 each; the pause of 1,200,000 below is three of them.
    Connect(MakeVideoType(64, 48, 400000));
    source->SetScript({Timed(1, 0), Timed(2, 400000), Timed(3, 800000), Timed(4, 1200000)});
    ASSERT_EQ(S_OK, gate->SetLiveMode(1));
    ASSERT_EQ(S_OK, control->Run());
    // Paused after Run and before any push, so the first input already arrives during the pause.
    ASSERT_EQ(S_OK, gate->SoftPause(1200000));
    // The sink keeps every delivered sample, so the loop below can check that none was overwritten
    // afterwards, samples 0 and 1 sharing the held bytes.
    sink->SetKeepSamples(true);
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const std::vector<RecordedEvent> s = Samples();
    // Four inputs give three samples: input 1 held and sent at 0, input 2 replaced by the held
    // bytes, input 3 dropped as the pause ends, input 4 passed at 1200000.
    ASSERT_EQ(3u, s.size());
    EXPECT_EQ(std::vector<BYTE>(64, 1), s[0].payload);
    EXPECT_EQ(0, s[0].start);
    EXPECT_EQ(std::vector<BYTE>(64, 1), s[1].payload);  // the held frame ...
    EXPECT_EQ(400000, s[1].start);                      // ... with the second input's times
    EXPECT_EQ(800000, s[1].stop);
    EXPECT_EQ(std::vector<BYTE>(64, 4), s[2].payload);  // the third was dropped
    EXPECT_EQ(1200000, s[2].start);
    const std::vector<GraphEvent> e = Events();
    // Only the pause and the play at its end; the play is the second event.
    ASSERT_EQ(2u, e.size());
    EXPECT_EQ(EC_HALTGATE_PLAY, e[1].code);

    // Every delivered sample still holds what it went out with.
    const std::vector<IMediaSample*> kept = sink->KeptSamples();
    ASSERT_EQ(3u, kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        REFERENCE_TIME start = 0, stop = 0;
        EXPECT_EQ(S_OK, kept[i]->GetTime(&start, &stop));
        EXPECT_EQ(s[i].start, start);
        BYTE* data = nullptr;
        kept[i]->GetPointer(&data);
        EXPECT_EQ(s[i].payload, std::vector<BYTE>(data, data + kept[i]->GetActualDataLength()));
    }
}

// Live packets: the held packet's audio items take the input's PCM lengths
// as silence, also behind a GUID item; items whose head claims more than the
// item are left alone and nothing is written outside a packet.
TEST_F(HaltgateGraph, LivePacketsCarrySilenceOfTheInputsLength)
{
    // 48 kHz stereo 16-bit PCM: 4-byte blocks, 192,000 bytes a second.
    const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    Connect(MakePackType(400000, {pcm, pcm}), 4096);
    const std::vector<BYTE> frame(32, 0x55);
    // AudioItem({1, 2}, 8 bytes) is 4 + 2 + 8 = 14 bytes, while a cbHead of 200 claims far more.
    std::vector<BYTE> badHead = AudioItem({1, 2}, std::vector<BYTE>(8, 0x77));
    badHead[0] = 200;  // cbHead beyond the item
    // Four items per packet: audio with a one-byte head, a GUID item, audio with no head, and the
    // broken item.
    std::vector<BYTE> first = MakePacket(frame, {AudioItem({9}, std::vector<BYTE>(16, 0x11)), GuidItem({1, 2, 3}),
                                                 AudioItem({}, std::vector<BYTE>(12, 0x22)), badHead});
    std::vector<BYTE> second = MakePacket(frame, {AudioItem({9}, std::vector<BYTE>(40, 0x33)), GuidItem({4}),
                                                  AudioItem({}, std::vector<BYTE>(20, 0x44)), badHead});
    first.insert(first.end(), 16, 0xEE);  // bytes behind the packet stay as they are
    source->SetScript({Payload(first, 0, 400000), Payload(second, 400000, 400000)});
    ASSERT_EQ(S_OK, gate->SetLiveMode(1));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, gate->SoftPause(0));
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(2u, s.size());
    // s[0] is the first input held and sent, s[1] the held packet going out for the second input,
    // so their PCM lengths are 16 and 12, then 40 and 20.
    const std::vector<DWORD> expected[] = {{16, 12, 0xFFFFFFFFu}, {40, 20, 0xFFFFFFFFu}};
    for (size_t i = 0; i < 2; ++i) {
        std::vector<DWORD> sizes = PacketPcmSizes(s[i].payload);
        sizes.back() = 0xFFFFFFFFu;  // the broken item's claimed PCM size
        EXPECT_EQ(expected[i], sizes);
        // Guards the indexes read below: 24 head bytes plus the 32-byte frame end at 56, so item
        // 0's cbHead sits at 60, its head byte at 64 and its first PCM byte at 65.
        ASSERT_GT(s[i].payload.size(), 66u);
        // The held frame, silent: item 0's data is {cbHead 1, 9, PCM...} at 60.
        EXPECT_EQ(frame, std::vector<BYTE>(s[i].payload.begin() + 24, s[i].payload.begin() + 56));
        EXPECT_EQ(9, s[i].payload[64]);
        // The first PCM byte is 0 in both outputs although the inputs held 0x11 and 0x33.
        EXPECT_EQ(0, s[i].payload[65]);
    }
    // The packet ends where its size says: the bytes behind it did not travel.
    EXPECT_EQ(first.size() - 16, s[0].payload.size());
}

}  // namespace
