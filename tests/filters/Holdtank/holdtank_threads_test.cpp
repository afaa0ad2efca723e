// The ring buffer in a running graph: delivery from the output thread, the
// ring, the RGB32 read-back, the time offset, copy mode, and the threads
// (stop, flush, client calls while streaming, a blocked sink). Every test
// that can hang runs under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>
#include "framework/media_type.h"
#include "framework/raw_format.h"
#include "holdtank_fixture.h"
#include "imaging/frame_convert.h"
#include "platform/oleauto.h"

namespace {

using namespace std::chrono_literals;

// Runs f on its own thread and fails the test when it has not returned
// within the limit (the thread is then left to finish).
template <class F>
bool Within(std::chrono::seconds limit, F f)
{
    // std::async with launch::async runs f on a new thread, and wait_for reports ready only if f
    // returned within the limit. An ASSERT inside f returns from f alone, so Within still reports
    // true after such an early return; the failure itself is recorded.
    auto done = std::async(std::launch::async, f);
    return done.wait_for(limit) == std::future_status::ready;
}

// An allocator around another whose free count can be forced, so the
// filter's view of the upstream supply can be set.
class SupplyAllocator final : public IMemAllocatorCallbackTemp {
public:
    // The wrapper holds its own reference on the inner allocator for its lifetime. m_refs starts
    // at 1, so the creator owns a reference and must Release it, as the ring test does after Stop.
    explicit SupplyAllocator(IMemAllocator* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~SupplyAllocator() { m_inner->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // Only these three interfaces are answered. Each one hands out the same object, cast to
        // IMemAllocatorCallbackTemp.
        if (riid == IID_IUnknown || riid == IID_IMemAllocator || riid == IID_IMemAllocatorCallbackTemp) {
            *ppv = static_cast<IMemAllocatorCallbackTemp*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // Release decrements atomically and deletes at zero. The returned count is taken before
        // the delete, so this is never read afterwards.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    // Every allocator call is forwarded, so the buffers come from the real upstream allocator;
    // only the free count reported below is invented.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* a, ALLOCATOR_PROPERTIES* b) override
    {
        return m_inner->SetProperties(a, b);
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* p) override { return m_inner->GetProperties(p); }
    HRESULT Commit() override { return m_inner->Commit(); }
    HRESULT Decommit() override { return m_inner->Decommit(); }
    HRESULT GetBuffer(IMediaSample** s, REFERENCE_TIME* a, REFERENCE_TIME* b, DWORD f) override
    {
        return m_inner->GetBuffer(s, a, b, f);
    }
    HRESULT ReleaseBuffer(IMediaSample* s) override { return m_inner->ReleaseBuffer(s); }
    // Notification callbacks are refused. A caller that needs them gets E_NOTIMPL.
    HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp*) override { return E_NOTIMPL; }
    // Reports the test-set `free`, not the inner allocator's count. This is how a test shows the
    // filter a short or ample supply.
    HRESULT GetFreeCount(LONG* p) override
    {
        *p = free.load();
        return S_OK;
    }
    // Atomic because the streaming thread reads it while the test thread writes it. It defaults to
    // 10 until a test changes it.
    std::atomic<LONG> free{10};

private:
    IMemAllocator* m_inner;
    std::atomic<ULONG> m_refs{1};
};

// Returns -1 when the allocator has no callback interface, or when GetFreeCount leaves n
// unwritten.
LONG FreeBuffers(IMemAllocator* a)
{
    ComPtr<IMemAllocatorCallbackTemp> cb;
    LONG n = -1;
    if (SUCCEEDED(a->QueryInterface(IID_IMemAllocatorCallbackTemp, reinterpret_cast<void**>(&cb))))
        cb->GetFreeCount(&n);
    return n;
}

// Reads only the ring count from the second out argument of GetBufferStat. The -1 stays if the
// call does not write it.
int RingCount(IHoldtank* tank)
{
    int n = -1;
    tank->GetBufferStat(nullptr, &n, nullptr, nullptr);
    return n;
}

// Reads only the queued count, which is the third out argument of GetBufferStat.
int QueueCount(IHoldtank* tank)
{
    int n = -1;
    tank->GetBufferStat(nullptr, nullptr, &n, nullptr);
    return n;
}

// Returns 0xFF when the sample gives no pointer, so a missing buffer cannot pass for a payload
// byte of 0.
BYTE FirstByte(IMediaSample* s)
{
    BYTE* p = nullptr;
    s->GetPointer(&p);
    return p ? p[0] : 0xFF;
}

// The picture at `address` (as the interface hands it out) is the top-down
// RGB32 conversion of the w x h YUY2 frame.
void ExpectTopDownRgb32(std::vector<BYTE> yuy2, DWORD w, LONG h, LONG address)
{
    // Source properties for the w x h input frame. The destination below uses the negated height
    // for the top-down layout the read-back is compared against.
    const tagPicProps src = {0x32595559, w, h, 0};
    const tagPicProps dst = {0xE436EB7E, w, -h, 0};
    std::vector<BYTE> expected(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // A negative scratch size is clamped to zero. The extra byte keeps data() non-null even when
    // no scratch is needed.
    std::vector<BYTE> scratch(static_cast<size_t>(std::max(0, GetFrameScratchSize(&src, &dst))) + 1);
    ASSERT_EQ(S_OK, ConvertFrame(yuy2.data(), expected.data(), &src, &dst, nullptr, nullptr, true, scratch.data()));
    // The LONG handed out by the interface is widened through uintptr_t back to a pointer. This
    // only addresses the picture because the filter placed it where a 32-bit value can reach it.
    const void* picture = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    EXPECT_EQ(0, std::memcmp(expected.data(), picture, expected.size()));
}

// IHoldtank as a client built from the type library declares it: every
// `long` is 32 bits wide.
struct IHoldtankAsRegistered : IUnknown {
    virtual HRESULT SetBufferSize(int _nSamples) = 0;
    virtual HRESULT GetBufferSize(int* _pnSamples) = 0;
    virtual HRESULT EnableBuffering(int32_t _bEnable) = 0;
    virtual HRESULT IsEnabledBuffering(int32_t* _pbEnable) = 0;
    virtual HRESULT EnableRingMode(int32_t _bEnable) = 0;
    virtual HRESULT IsEnabledRingMode(int32_t* _pbEnable) = 0;
    virtual HRESULT LockRing(int32_t _bLock, int* _pnRingSize) = 0;
    virtual HRESULT IsLockRing(int32_t* _pbLock) = 0;
    virtual HRESULT ResetRing() = 0;
    virtual HRESULT GetRingSample(int _nIndex, IMediaSample** _ppSample) = 0;
    virtual HRESULT GetRingSampleVB(int _nIndex, int* _pcbBuffer, int32_t* _pbBuffer) = 0;
    virtual HRESULT GetRingSampleRGB32(int _nIndex, int* _pcbBuffer, int32_t* _pbBuffer) = 0;
    virtual HRESULT GetBufferStat(int* _pnBuffersCount, int* _pnInRingBuffer, int* _pnDeqBuffers, int* _pnUsed) = 0;
    virtual HRESULT SetTimeOffset(double _dblTime) = 0;
    virtual HRESULT GetTimeOffset(double* _pdblTime) = 0;

protected:
    // A protected destructor keeps anyone from deleting the object through this client-side type.
    ~IHoldtankAsRegistered() = default;
};

// A 32-bit out argument between two guards, as it sits among a client's
// locals: a wider write than declared lands in `after`.
struct GuardedLong {
    // Any write past the 4-byte `value` overwrites `after` and breaks this pattern.
    static constexpr int32_t kGuard = 0x5A5A5A5A;
    int32_t before = kGuard;
    int32_t value = kGuard;
    int32_t after = kGuard;
    bool GuardsIntact() const { return before == kGuard && after == kGuard; }
};

// The client's calls, on the interface pointer QueryInterface gave it. Its
// declaration is a type of its own that the object does not derive from, so
// the sanitizer's dynamic type check is left out of these two calls alone.
__attribute__((no_sanitize("vptr"))) HRESULT ClientRingSampleVB(void* itf, int index, GuardedLong* cb,
                                                                GuardedLong* address)
{
    // Reinterprets the pointer as the client's declaration. The filter's implementation then
    // writes through int32_t pointers that sit between the guards.
    return static_cast<IHoldtankAsRegistered*>(itf)->GetRingSampleVB(index, &cb->value, &address->value);
}

__attribute__((no_sanitize("vptr"))) HRESULT ClientRingSampleRGB32(void* itf, int index, GuardedLong* cb,
                                                                   GuardedLong* address)
{
    return static_cast<IHoldtankAsRegistered*>(itf)->GetRingSampleRGB32(index, &cb->value, &address->value);
}

// The picture width of a pin's connection type (-1 without a video type).
LONG ConnectedWidth(IPin* pin)
{
    // PrepareMediaType initialises mt, so FreeMediaTypeContents below is called on every path,
    // including a failed ConnectionMediaType.
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    LONG width = -1;
    // cbFormat is checked before the header is read, so a short or foreign format yields -1
    // instead of reading past pbFormat.
    if (SUCCEEDED(pin->ConnectionMediaType(&mt)) && mt.formattype == FORMAT_VideoInfo &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        width = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth;
    FreeMediaTypeContents(&mt);
    return width;
}

TEST_F(HoldtankGraph, BufferedSamplesLeaveFromTheOutputThreadInOrder)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, control->Run());
    sink->SetBlocking(true);
    ASSERT_TRUE(Within(30s, [&] {
        // The sink blocks on the first sample. Pushing still finishes only because the filter
        // hands its queue to a separate output thread.
        PushSamples(5);  // returns although the sink blocks: another thread delivers
        ASSERT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndOfStream)));
    }));
    ASSERT_TRUE(sink->WaitBlocked());
    // The first sample is held inside the blocked sink, so five entries remain in the queue.
    EXPECT_EQ(5, QueueCount(tank));  // four samples and the end of the stream
    sink->Unblock();
    // Six events are expected: five samples, then the end of the stream.
    ASSERT_TRUE(sink->WaitEvents(6));
    const std::vector<RecordedEvent> events = sink->Events();
    ASSERT_EQ(6u, events.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ScriptStep::Sample, events[i].kind);
        EXPECT_EQ(i, events[i].payload[0]);
        // Each sample starts 400000 units later than the last; sample 3, for example, starts at
        // 1200000.
        EXPECT_EQ(i * 400000LL, events[i].start);
    }
    EXPECT_EQ(ScriptStep::EndOfStream, events[5].kind);
}

TEST_F(HoldtankGraph, RingKeepsTwelveAndElevenByTurns)
{
    Connect(MakeAudioType());
    ComPtr<IMemInputPin> mem;
    ASSERT_EQ(S_OK, in.As(&mem));
    // The wrapper stands between the filter and upstream's allocator. NotifyAllocator below makes
    // the filter query its free count.
    SupplyAllocator* supply = new SupplyAllocator(source->OutputPin()->GetAllocator());
    ASSERT_EQ(S_OK, mem->NotifyAllocator(supply, FALSE));
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, control->Run());
    std::vector<int> counts;
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(S_OK, source->PushStep(Timed(static_cast<BYTE>(i), i * 400000LL)));
        counts.push_back(RingCount(tank));
    }
    // With ten free buffers reported, the ring grows to 12. From the thirteenth append on, each
    // append trims it back to 11 before it grows to 12 again.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 11, 12, 11, 12}), counts);
    // Short supply: every append takes two older samples with it.
    supply->free = 4;
    counts.clear();
    for (int i = 16; i < 30; ++i) {
        ASSERT_EQ(S_OK, source->PushStep(Timed(static_cast<BYTE>(i), i * 400000LL)));
        counts.push_back(RingCount(tank));
    }
    // Each push adds one and drops two, so the count falls by one from 12 to 0 over twelve pushes.
    // At 0 it stays there.
    EXPECT_EQ((std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}), counts);
    ASSERT_EQ(S_OK, control->Stop());
    // Drops the creator's reference only after Stop, once the filter no longer streams through the
    // wrapper.
    supply->Release();
    // Ring mode delivers on the streaming thread: all 30 are there already.
    EXPECT_EQ(30, sink->SampleCount());
}

TEST_F(HoldtankGraph, RingWithTheRealSupplyKeepsFourBuffersFree)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, control->Run());
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(S_OK, source->PushStep(Timed(static_cast<BYTE>(i), i * 400000LL)));
        // The sample being received counts as taken: at most 16 - 5 ring
        // samples, so upstream always has buffers to fill.
        EXPECT_LE(RingCount(tank), 11) << i;
        // The real upstream allocator is queried directly here, with no wrapper in between.
        EXPECT_GE(FreeBuffers(source->OutputPin()->GetAllocator()), 4) << i;
    }
}

TEST_F(HoldtankGraph, LockedRingIsFrozenAndReadOldestFirst)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, control->Run());
    PushSamples(5);
    IMediaSample* s = nullptr;
    // An unlocked ring refuses reads with VFW_E_WRONG_STATE, because its contents would still be
    // moving.
    EXPECT_EQ(VFW_E_WRONG_STATE, tank->GetRingSample(0, &s));
    int n = 0;
    // Locking reports the ring's size at that moment, here the five samples pushed so far.
    ASSERT_EQ(S_OK, tank->LockRing(TRUE, &n));
    EXPECT_EQ(5, n);
    // Samples 5 to 7 stream through while the lock holds, but the ring stays at five.
    PushSamples(3, 5);
    EXPECT_EQ(5, RingCount(tank));
    // Index 0 is the oldest frozen sample (payload 0) and index 4 the newest (payload 4).
    for (int i : {0, 4}) {
        ASSERT_EQ(S_OK, tank->GetRingSample(i, &s));
        EXPECT_EQ(i, FirstByte(s));
        s->Release();
    }
    // An index equal to the ring size is out of range.
    EXPECT_EQ(E_INVALIDARG, tank->GetRingSample(5, &s));
    ASSERT_EQ(S_OK, tank->GetRingSample(2, &s));
    BYTE* bytes = nullptr;
    ASSERT_EQ(S_OK, s->GetPointer(&bytes));
    // Each pushed sample is 64 bytes, all set to its index, so both ends read 2.
    EXPECT_EQ(64, s->GetActualDataLength());
    EXPECT_EQ(2, bytes[0]);
    EXPECT_EQ(2, bytes[63]);
    s->Release();
    // A stop empties the ring and keeps both flags.
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(0, RingCount(tank));
    // Both queries return S_OK with a null out argument, which the test reads as each flag still
    // being set after the stop.
    EXPECT_EQ(S_OK, tank->IsLockRing(nullptr));
    EXPECT_EQ(S_OK, tank->IsEnabledRingMode(nullptr));
    // All eight samples reached the sink, including the three pushed while the ring was locked.
    EXPECT_EQ(8, sink->SampleCount());
}

TEST_F(HoldtankGraph, RingSampleAsTopDownRgb32)
{
    constexpr int W = 640, H = 480;
    ScriptStep frame;
    ASSERT_NO_FATAL_FAILURE(RunRingWithFrame(
        W, H, [](size_t i) { return static_cast<BYTE>((i * 7 + i / 1280 * 3) & 0xFF); }, &frame));
    // Only 1000 bytes, far fewer than the 614400 a 640x480 YUY2 frame needs.
    ASSERT_EQ(S_OK, source->PushStep(Timed(9, 400000, 400000, 1000)));  // short: a careless upstream
    ASSERT_EQ(S_OK, tank->LockRing(TRUE, nullptr));

    int cb = 0;
    LONG address = 0;
    ASSERT_EQ(S_OK, tank->GetRingSampleRGB32(0, &cb, &address));
    // Four bytes per pixel: 640 x 480 x 4 = 1228800.
    ASSERT_EQ(1228800, cb);
    ExpectTopDownRgb32(frame.payload, W, H, address);

    // The short sample is refused, the outputs untouched.
    int cb2 = -1;
    LONG address2 = -1;
    // Index 1 is the short sample. It fails with VFW_E_INVALIDMEDIATYPE before anything is written
    // to the outputs.
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, tank->GetRingSampleRGB32(1, &cb2, &address2));
    EXPECT_EQ(-1, cb2);
    EXPECT_EQ(-1, address2);
}

TEST_F(HoldtankGraph, RingAddressesFitTheDeclared32BitLong)
{
    constexpr int W = 16, H = 8;
    ScriptStep frame;
    ASSERT_NO_FATAL_FAILURE(RunRingWithFrame(
        W, H, [](size_t i) { return static_cast<BYTE>(i * 13 + 40); }, &frame));
    ASSERT_EQ(S_OK, tank->LockRing(TRUE, nullptr));

    void* client = nullptr;
    // A raw pointer, so the calls below reach the filter through the client's 32-bit declaration.
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IHoldtank, &client));
    GuardedLong cb, address;

    // A ring sample's buffer is where upstream's allocator put it: its
    // address is given only when the whole buffer lies below 2 GiB.
    IMediaSample* ringed = nullptr;
    ASSERT_EQ(S_OK, tank->GetRingSample(0, &ringed));
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, ringed->GetPointer(&data));
    // The end of the data decides whether every byte of the buffer is reachable through a 32-bit
    // address.
    const uintptr_t end = reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(ringed->GetActualDataLength());
    ringed->Release();
    // 0x80000000 is 2 GiB, one past the largest positive 32-bit long.
    if (end <= 0x80000000u) {
        EXPECT_EQ(S_OK, ClientRingSampleVB(client, 0, &cb, &address));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data), static_cast<uintptr_t>(address.value));
    } else {
        // Otherwise the call fails with DISP_E_OVERFLOW and leaves both values at their guard
        // pattern.
        EXPECT_EQ(DISP_E_OVERFLOW, ClientRingSampleVB(client, 0, &cb, &address));
        EXPECT_EQ(GuardedLong::kGuard, cb.value);
        EXPECT_EQ(GuardedLong::kGuard, address.value);
    }
    // The guards hold on both paths, so no write was wider than the declared 32 bits.
    EXPECT_TRUE(cb.GuardsIntact());
    EXPECT_TRUE(address.GuardsIntact());

    // The RGB32 picture is the filter's own, placed so that its address fits.
    ASSERT_EQ(S_OK, ClientRingSampleRGB32(client, 0, &cb, &address));
    EXPECT_TRUE(cb.GuardsIntact());
    EXPECT_TRUE(address.GuardsIntact());
    ASSERT_EQ(W * H * 4, cb.value);
    // A positive value means a usable address below 2 GiB.
    ASSERT_GT(address.value, 0);
    ExpectTopDownRgb32(frame.payload, W, H, address.value);
    static_cast<IUnknown*>(client)->Release();
}

TEST_F(HoldtankGraph, SixteenBitRgbHasNoRgb32ReadBack)
{
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    // An RGB565 video type at 64x48, two bytes per pixel.
    ASSERT_EQ(S_OK, InitRawVideoMediaType(&mt, MEDIASUBTYPE_RGB565.Data1, &FORMAT_VideoInfo, 64, 48, 0));
    CTestMediaType type(&mt);
    FreeMediaTypeContents(&mt);
    // Buffers of 64 * 48 * 2 = 6144 bytes, with a count of 2.
    Connect(type, 64 * 48 * 2, 2);
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, source->PushStep(Timed(1, 0, 400000, 64 * 48 * 2)));
    ASSERT_EQ(S_OK, tank->LockRing(TRUE, nullptr));
    int cb = 0;
    LONG address = 0;
    // A 16-bit RGB frame has no RGB32 read-back, even when its size is right.
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, tank->GetRingSampleRGB32(0, &cb, &address));
}

TEST_F(HoldtankGraph, TimeOffsetShiftsStartAndStop)
{
    Connect(MakeAudioType());
    // 1.5 seconds is 15000000 units of 100 ns.
    ASSERT_EQ(S_OK, tank->SetTimeOffset(1.5));
    ASSERT_EQ(S_OK, control->Run());
    ScriptStep noStop = Timed(1, 800000);
    // A sample with a start and no stop. The filter still shifts its start and reports
    // VFW_S_NO_STOP_TIME.
    noStop.hasStop = false;
    ScriptStep untimed = Timed(2, 0);
    untimed.hasTime = false;
    ASSERT_EQ(S_OK, source->PushStep(Timed(0, 400000)));
    ASSERT_EQ(S_OK, source->PushStep(noStop));
    ASSERT_EQ(S_OK, source->PushStep(untimed));
    // -0.00000005 s is -0.5 units, which rounds to -1; 400000 becomes 399999 and 800000 becomes
    // 799999.
    ASSERT_EQ(S_OK, tank->SetTimeOffset(-0.00000005));  // half a unit: away from zero
    ASSERT_EQ(S_OK, source->PushStep(Timed(3, 400000)));
    ASSERT_TRUE(sink->WaitSamples(4));
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(4u, s.size());
    EXPECT_EQ(S_OK, s[0].timeResult);
    // 400000 + 15000000 = 15400000.
    EXPECT_EQ(15400000, s[0].start);
    EXPECT_EQ(15800000, s[0].stop);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, s[1].timeResult);
    EXPECT_EQ(15800000, s[1].start);
    // The untimed sample stays untimed, so GetTime fails on it.
    EXPECT_TRUE(FAILED(s[2].timeResult));
    EXPECT_EQ(399999, s[3].start);
    EXPECT_EQ(799999, s[3].stop);
}

TEST_F(HoldtankGraph, ReadOnlyUpstreamMakesTheFilterCopy)
{
    source->SetReadOnly(true);
    Connect(MakeAudioType());
    // Kept samples let the test compare object identities with the ring's samples.
    sink->SetKeepSamples(true);
    ASSERT_EQ(S_OK, tank->SetTimeOffset(1.0));
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    ASSERT_EQ(S_OK, control->Run());
    PushSamples(3);
    ASSERT_TRUE(sink->WaitSamples(3));
    ASSERT_EQ(S_OK, tank->LockRing(TRUE, nullptr));
    const std::vector<RecordedEvent> s = Samples();
    const std::vector<IMediaSample*> kept = sink->KeptSamples();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::vector<BYTE>(64, static_cast<BYTE>(i)), s[i].payload);
        // The delivered copy carries the 1.0 s offset, which is 10000000 units.
        EXPECT_EQ(i * 400000LL + 10000000, s[i].start);
        // The upstream sample in the ring is not the one delivered, and its
        // times are its own.
        IMediaSample* ringed = nullptr;
        ASSERT_EQ(S_OK, tank->GetRingSample(i, &ringed));
        // A read-only upstream sample cannot be retimed in place. The filter therefore sends its
        // own copy and rings the original.
        EXPECT_NE(ringed, kept[i]);
        REFERENCE_TIME start = 0, stop = 0;
        EXPECT_EQ(S_OK, ringed->GetTime(&start, &stop));
        EXPECT_EQ(i * 400000LL, start);
        ringed->Release();
    }
    ASSERT_EQ(S_OK, control->Stop());
}

TEST_F(HoldtankGraph, NewSegmentFollowsTheQueuedSamples)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, control->Run());
    sink->SetBlocking(true);
    ASSERT_TRUE(Within(30s, [&] {
        PushSamples(2);
        // The new segment is pushed while two samples still wait, and it must not overtake them.
        ASSERT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::NewSegment, 0, 1000)));
        PushSamples(1, 2);
    }));
    sink->Unblock();
    ASSERT_TRUE(sink->WaitEvents(4));
    EXPECT_EQ((std::vector<ScriptStep::Kind>{ScriptStep::Sample, ScriptStep::Sample, ScriptStep::NewSegment,
                                             ScriptStep::Sample}),
              Kinds());
}

// An in-band type change, delivered from the output thread (buffering on) or
// on the streaming thread (off): once the typed sample is downstream, the
// output pin has the new type.
class HoldtankRetype : public HoldtankGraph, public ::testing::WithParamInterface<bool> {};

TEST_P(HoldtankRetype, OutputTakesTheTypeOfTheDeliveredSample)
{
    const DWORD uyvy = MEDIASUBTYPE_UYVY.Data1;
    // Buffers of 32 * 8 * 2 = 512 bytes, with a count of 4. They already hold the wider 32x8
    // picture the stream switches to.
    Connect(MakeRawVideoType(uyvy, 16, 8), 32 * 8 * 2, 4);
    ASSERT_EQ(S_OK, tank->EnableBuffering(GetParam() ? TRUE : FALSE));
    ASSERT_EQ(S_OK, control->Run());
    // The second sample carries the new 32x8 type in band and fills a full 512-byte picture.
    ScriptStep wider = Timed(2, 400000, 400000, 32 * 8 * 2);
    wider.typeChange = MakeRawVideoType(uyvy, 32, 8);
    ASSERT_EQ(S_OK, source->PushStep(Timed(1, 0, 400000, 16 * 8 * 2)));
    ASSERT_EQ(S_OK, source->PushStep(wider));
    // The end of the stream leaves the output thread after the typed sample.
    ASSERT_EQ(S_OK, source->PushStep(StreamEvent(ScriptStep::EndOfStream)));
    // Three events: two samples and the end of the stream.
    ASSERT_TRUE(sink->WaitEvents(3));
    EXPECT_EQ(32, ConnectedWidth(in));
    EXPECT_EQ(32, ConnectedWidth(sink->Input()));
    // The upstream input, the sink's input and the filter's output all report the new width of 32.
    EXPECT_EQ(32, ConnectedWidth(out));
    ASSERT_EQ(S_OK, control->Stop());
}

INSTANTIATE_TEST_SUITE_P(Buffering, HoldtankRetype, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "On" : "Off"; });

// Copy mode, and upstream buffers grown to hold a wider picture than the
// output's: an in-band change to that picture gives the output pin the new
// type and buffers that hold it, so the copies go out whole, from the output
// thread (buffering on) or the streaming thread (off).
class HoldtankCopyRetype : public HoldtankGraph, public ::testing::WithParamInterface<bool> {};

TEST_P(HoldtankCopyRetype, CopiesTheWiderPictureWhole)
{
    const DWORD uyvy = MEDIASUBTYPE_UYVY.Data1;
    constexpr LONG narrow = 16 * 8 * 2, wide = 32 * 8 * 2;
    // Read-only buffers and upstream's own allocator force the filter to copy. The check below
    // confirms the sink's allocator is a separate one.
    source->SetReadOnly(true);
    source->SetOwnAllocatorOnly(true);
    Connect(MakeRawVideoType(uyvy, 16, 8), narrow, 4);
    IMemAllocator* upstream = source->OutputPin()->GetAllocator();
    ASSERT_FALSE(IsSameComObject(upstream, sink->NotifiedAllocator()));
    ALLOCATOR_PROPERTIES grown{}, actual{};
    ASSERT_EQ(S_OK, upstream->GetProperties(&grown));
    // Upstream buffers grow to 512 bytes before Run, while the output's allocator still holds only
    // the 16-wide picture's 256.
    grown.cbBuffer = wide;
    ASSERT_EQ(S_OK, upstream->SetProperties(&grown, &actual));
    ASSERT_EQ(S_OK, tank->EnableBuffering(GetParam() ? TRUE : FALSE));
    ASSERT_EQ(S_OK, control->Run());
    ScriptStep wider = Timed(2, 400000, 400000, wide);
    wider.typeChange = MakeRawVideoType(uyvy, 32, 8);
    source->SetScript(
        {Timed(1, 0, 400000, narrow), wider, Timed(3, 800000, 400000, wide), StreamEvent(ScriptStep::EndOfStream)});
    // Every scripted step, including the type change, must be accepted with S_OK.
    for (HRESULT hr : source->PushAll())
        EXPECT_EQ(S_OK, hr);
    ASSERT_TRUE(sink->WaitEvents(4));
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(3u, s.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::vector<BYTE>(i == 0 ? narrow : wide, static_cast<BYTE>(i + 1)) == s[i].payload) << i;
    EXPECT_TRUE(s[1].typeChange.IsSet());
    EXPECT_EQ(32, ConnectedWidth(sink->Input()));
    EXPECT_EQ(32, ConnectedWidth(out));
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(S_OK, sink->NotifiedAllocator()->GetProperties(&props));
    // The output's allocator was renegotiated to hold at least the 512-byte picture.
    EXPECT_LE(wide, props.cbBuffer);
    ASSERT_EQ(S_OK, control->Stop());
}

INSTANTIATE_TEST_SUITE_P(Buffering, HoldtankCopyRetype, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "On" : "Off"; });

TEST_F(HoldtankGraph, SwitchingToDirectDeliverySendsTheQueueFirst)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, control->Run());
    sink->SetBlocking(true);
    // The sink holds sample 0, while samples 1 and 2 wait in the queue.
    PushSamples(3);
    ASSERT_TRUE(sink->WaitBlocked());
    ASSERT_EQ(S_OK, tank->EnableBuffering(FALSE));
    auto direct = std::async(std::launch::async, [&] { PushSamples(1, 3); });
    // With buffering off, sample 3 goes out on the calling thread. It must first wait for the
    // queued samples, so it is still pending after 100 ms.
    EXPECT_EQ(std::future_status::timeout, direct.wait_for(100ms));  // waits for the queue
    sink->Unblock();
    ASSERT_EQ(std::future_status::ready, direct.wait_for(30s));
    const std::vector<RecordedEvent> s = Samples();
    ASSERT_EQ(4u, s.size());
    // The payloads arrive in push order, 0 to 3: the queue went out before the direct sample.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, s[i].payload[0]);
}

TEST_F(HoldtankGraph, StopReleasesQueuedSamplesAndReturnsWhileTheSinkBlocks)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, control->Run());
    sink->SetBlocking(true);
    // Sample 0 blocks in the sink and five more are queued.
    PushSamples(6);
    ASSERT_TRUE(sink->WaitBlocked());
    EXPECT_EQ(5, QueueCount(tank));
    // Stop must return even though the output thread is stuck inside the sink.
    ASSERT_TRUE(Within(30s, [&] { EXPECT_EQ(S_OK, control->Stop()); }));
    EXPECT_EQ(0, QueueCount(tank));
    // Only the sample that blocked reached the sink; the queued five were dropped.
    EXPECT_EQ(1, sink->SampleCount());
    // Every upstream buffer is free again.
    sink->SetBlocking(false);
    // Pause recommits the allocators, and a free count equal to cBuffers shows that each released
    // sample returned its buffer.
    ASSERT_EQ(S_OK, control->Pause());
    IMemAllocator* upstream = source->OutputPin()->GetAllocator();
    ALLOCATOR_PROPERTIES props{};
    upstream->GetProperties(&props);
    EXPECT_EQ(props.cBuffers, FreeBuffers(upstream));
}

TEST_F(HoldtankGraph, FlushEmptiesTheQueueBeforeGoingDownstream)
{
    Connect(MakeAudioType());
    ASSERT_EQ(S_OK, control->Run());
    sink->SetBlocking(true);
    PushSamples(4);
    ASSERT_TRUE(sink->WaitBlocked());
    // BeginFlush drops the three queued samples at once, without waiting for the blocked sink.
    EXPECT_EQ(S_OK, in->BeginFlush());
    EXPECT_EQ(0, QueueCount(tank));
    // End of stream during a flush is rejected with E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, in->EndOfStream());
    sink->Unblock();
    EXPECT_EQ(S_OK, in->EndFlush());
    PushSamples(1, 4);
    ASSERT_TRUE(sink->WaitSamples(2));
    const std::vector<RecordedEvent> s = Samples();
    // Only sample 0, the one already in the sink, and sample 4, pushed after EndFlush, come
    // through.
    EXPECT_EQ(0, s[0].payload[0]);
    EXPECT_EQ(4, s[1].payload[0]);
    const std::vector<ScriptStep::Kind> kinds = Kinds();
    // The flush reached the sink right after sample 0.
    EXPECT_EQ(ScriptStep::BeginFlush, kinds[1]);
}

TEST_F(HoldtankGraph, StateRules)
{
    Connect(MakeAudioType());
    // While stopped, an end of stream returns S_OK but is not passed on.
    EXPECT_EQ(S_OK, in->EndOfStream());  // stopped: dropped
    ASSERT_EQ(S_OK, control->Pause());
    // 16 is the current size, so S_FALSE: there is nothing to change, even while paused.
    EXPECT_EQ(S_FALSE, tank->SetBufferSize(16));
    // A real size change needs the graph stopped, since it reconnects.
    EXPECT_EQ(VFW_E_NOT_STOPPED, tank->SetBufferSize(8));
    CTestMediaType type = MakeAudioType();
    EXPECT_EQ(VFW_E_NOT_STOPPED, in->ReceiveConnection(source->Output(), type.get()));
    // Five Run and Pause cycles must succeed before samples are pushed.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_EQ(S_OK, control->Pause());
    }
    PushSamples(2);
    ASSERT_EQ(S_OK, control->Stop());
    // At most the two pushed samples reached the sink.
    EXPECT_EQ(0, sink->SampleCount() > 2 ? 1 : 0);
    int n = 0;
    tank->GetBufferSize(&n);
    EXPECT_EQ(16, n);
    // Once stopped, the size change succeeds, and upstream's allocator is renegotiated to at least
    // eight buffers.
    EXPECT_EQ(S_OK, tank->SetBufferSize(8));  // reconnects
    ALLOCATOR_PROPERTIES props{};
    source->OutputPin()->GetAllocator()->GetProperties(&props);
    EXPECT_GE(props.cBuffers, 8);
}

TEST_F(HoldtankGraph, FastProducerWaitsForBuffersAgainstABlockedSink)
{
    Connect(MakeAudioType());
    std::vector<ScriptStep> script;
    for (int i = 0; i < 64; ++i)
        script.push_back(Timed(static_cast<BYTE>(i), i * 400000LL));
    source->SetScript(script);
    source->SetStreaming(true, 1);
    sink->SetBlocking(true);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(sink->WaitBlocked());
    // Gives the streaming source time to run as far ahead as the buffers allow while the sink
    // stays blocked.
    std::this_thread::sleep_for(200ms);
    // Every queued sample holds an upstream buffer: the allocator bounds it.
    const long delivered = source->Delivered();
    // The bounds allow 16 queued samples plus one more, so the producer was held back by buffer
    // supply rather than by the queue.
    EXPECT_LE(delivered, 17);
    EXPECT_LE(QueueCount(tank), 16);
    sink->Unblock();
    ASSERT_TRUE(sink->WaitSamples(64));
    const std::vector<RecordedEvent> s = Samples();
    // After unblocking, all 64 samples arrive in order despite the stall.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i, s[i].payload[0]);
}

TEST_F(HoldtankGraph, StressClientsAndStateChangesWhileStreaming)
{
    Connect(MakeAudioType());
    std::vector<ScriptStep> script;
    for (int i = 0; i < 8; ++i)
        script.push_back(Timed(static_cast<BYTE>(i), i * 400000LL));
    source->SetScript(script);
    source->SetStreaming(true, 0);
    ASSERT_EQ(S_OK, tank->EnableRingMode(TRUE));
    std::atomic<bool> stop{false};
    // Each client thread loops one kind of call until `stop`. Kind 0 locks, reads and unlocks the
    // ring; kind 1 resets it and reads stats; any other kind toggles the modes and the offset.
    auto client = [&](int kind) {
        while (!stop.load()) {
            IMediaSample* s = nullptr;
            int cb = 0;
            LONG p = 0;
            switch (kind) {
            case 0:
                tank->LockRing(TRUE, nullptr);
                if (tank->GetRingSample(0, &s) == S_OK)
                    s->Release();
                tank->GetRingSampleVB(1, &cb, &p);
                tank->LockRing(FALSE, nullptr);
                break;
            case 1:
                tank->ResetRing();
                // One variable takes all four outputs, because only the call's concurrency matters
                // here.
                tank->GetBufferStat(&cb, &cb, &cb, &cb);
                break;
            default:
                tank->EnableRingMode(TRUE);
                tank->EnableBuffering(FALSE);
                tank->EnableRingMode(FALSE);
                tank->EnableBuffering(TRUE);
                tank->SetTimeOffset(0.5);
                break;
            }
        }
    };
    ASSERT_TRUE(Within(120s, [&] {
        std::vector<std::thread> clients;
        for (int k = 0; k < 3; ++k)
            clients.emplace_back(client, k);
        // Ten Run and Pause cycles, with a Stop after every third, while the clients keep calling.
        for (int cycle = 0; cycle < 10; ++cycle) {
            EXPECT_EQ(S_OK, control->Run());
            std::this_thread::sleep_for(10ms);
            EXPECT_EQ(S_OK, control->Pause());
            if (cycle % 3 == 2) {
                EXPECT_EQ(S_OK, control->Stop());
            }
        }
        EXPECT_EQ(S_OK, control->Stop());
        // The flag is set only after the final Stop, so the clients still run during that state
        // change. Joining them ends the watched task.
        stop = true;
        for (std::thread& t : clients)
            t.join();
    }));
    // At least one sample made it through, and the final Stop left the ring empty.
    EXPECT_GT(sink->SampleCount(), 0);
    EXPECT_EQ(0, RingCount(tank));
}

}  // namespace
