// The frame rate converter object: pins, IFrameRate, media types,
// connection, allocators and state. The streaming side is in
// cadencer_stream.cpp, the property interface in cadencer_props.cpp.
#include "cadencer.h"

#include <cstring>
#include "framework/frame_duration.h"
#include "framework/ref_time.h"
#include "imaging/frame_format.h"
#include "imaging/pixel_setup.h"

namespace cadencer {

namespace {

// AvgTimePerFrame of a pin's connection type when it is video, else 0.
REFERENCE_TIME ConnectionFrameDuration(IPin* pin)
{
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    REFERENCE_TIME d = 0;
    if (SUCCEEDED(SafeConnectionMediaType(pin, &mt)) && IsVideoMediaType(&mt))
        d = GetAvgTimePerFrame(&mt);
    FreeMediaTypeContents(&mt);
    return d;
}

// The frame duration of `pin`'s connection, else of the nearest filter
// upstream of it whose connected video input knows one; 0 when none does.
REFERENCE_TIME GetUpstreamFrameDuration(IPin* pin, int hops = 0)
{
    // A null pin gives 0, which also ends the upstream walk when a filter's input turns out to
    // have no connected peer.
    if (!pin)
        return 0;
    REFERENCE_TIME d = ConnectionFrameDuration(pin);
    // The walk stops as soon as a duration is known, or after kMaxUpstreamHops filters in a row
    // that had none; at that limit d is 0 and the walk gives up.
    if (d != 0 || hops >= kMaxUpstreamHops)
        return d;
    PIN_INFO info;
    std::memset(&info, 0, sizeof(info));
    // QueryPinInfo returns the owning filter with a reference added, so it is released right after
    // the input pins have been selected from it.
    if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter)
        return 0;
    // Only input pins that are connected with a video type are candidates, and the first one
    // selected decides the path upstream.
    CPinSelConnectedWithType select(PINDIR_INPUT, MEDIATYPE_Video, GUID_NULL);
    select.SelectFromFilter(info.pFilter);
    info.pFilter->Release();
    if (select.Selected().GetCount() == 0)
        return 0;
    ComPtr<IPin> upstream;
    if (FAILED(SafeConnectedTo(select.Selected()[0], &upstream)) || !upstream)
        return 0;
    d = ConnectionFrameDuration(upstream);
    // upstream is the output pin feeding that filter; when its connection also lacks a duration,
    // the search repeats from it one hop further.
    return d != 0 ? d : GetUpstreamFrameDuration(upstream, hops + 1);
}

// An owned copy of a media type.
struct MediaTypeCopy {
    // hr records whether the copy succeeded; the destructor frees the contents only then, and
    // copying is deleted so the contents are freed at most once.
    AM_MEDIA_TYPE mt;
    HRESULT hr;
    explicit MediaTypeCopy(const AM_MEDIA_TYPE* src) { hr = InitMediaTypeCopy(&mt, src); }
    ~MediaTypeCopy()
    {
        if (SUCCEEDED(hr))
            FreeMediaTypeContents(&mt);
    }
    MediaTypeCopy(const MediaTypeCopy&) = delete;
    MediaTypeCopy& operator=(const MediaTypeCopy&) = delete;
};

// Peers of these classes make GetAllocator hand upstream a separate allocator instead of the
// output's.
bool IsRendererClass(const CLSID& c)
{
    return c == CLSID_VideoRenderer || c == CLSID_VideoMixingRenderer || c == CLSID_VideoMixingRenderer9 ||
           c == CLSID_OverlayMixer || c == CLSID_OverlayMixer2;
}

}  // namespace

// ---------------------------------------------------------------- input pin

void CCoFrameRateIn::ResetMediaType()
{
    // Runs at construction and after the input disconnects, so GetMediaType sees a GUID_NULL
    // subtype again and offers the "input-fcc" type.
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, &MEDIATYPE_Video, &GUID_NULL);
    m_mt.SetMediaType(&mt);
    FreeMediaTypeContents(&mt);
}

HRESULT CCoFrameRateIn::GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
{
    if (!ppmt)
        return E_POINTER;
    *ppmt = nullptr;
    if (index != 0)
        return S_FALSE;
    CCoFrameRate* f = GetFilter();
    // The required FourCC is offered only while no subtype is set; with no filter, or no property
    // value, the code is 0 and the current type is used instead.
    const DWORD code = f && m_mt.m_mt.subtype == GUID_NULL ? f->RequiredFourcc() : 0;
    if (code) {
        AM_MEDIA_TYPE mt;
        BuildVideoMediaType(code, &mt);
        HRESULT hr = CloneMediaTypeTo(&mt, ppmt);
        FreeMediaTypeContents(&mt);
        return hr;
    }
    if (!m_mt.IsMediaTypeSet())
        return S_FALSE;
    return CloneMediaTypeTo(&m_mt.m_mt, ppmt);
}

HRESULT CCoFrameRateIn::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CCoFrameRate* f = GetFilter();
    // While stopped the framework's ordinary connection runs; the steps below handle a type change
    // of a live graph.
    if (!f || f->IsStopped())
        return Base::ReceiveConnection(pConnector, pmt);
    CAutoLock lock(ObjectLock());
    if (!IsOppositeDirection(pConnector))
        return VFW_E_INVALID_DIRECTION;
    if (!f->CheckMediaType(0, pmt))
        return VFW_E_TYPE_NOT_ACCEPTED;
    MediaTypeCopy saved(&m_mt.m_mt);
    if (FAILED(saved.hr))
        return saved.hr;
    // The flush drops the held sample and the output queue, so nothing of the old format is left
    // when the new type is stored.
    f->BeginFlush(0);
    f->EndFlush(0);
    HRESULT hr = m_mt.SetMediaType(pmt);
    if (FAILED(hr)) {
        m_mt.SetMediaType(&saved.mt);
        return hr;
    }
    // A reconnect from the same peer keeps its existing reference; a different peer is AddRef'd,
    // and the old one is released only once OnPinConnected has succeeded.
    const bool fresh = !IsSameComObject(pConnector, m_pConnected);
    IPin* previous = m_pConnected;
    if (fresh) {
        pConnector->AddRef();
        m_pConnected = pConnector;
    }
    // OnPinConnected(0) recomputes the durations and output types and may push the new type
    // downstream; its failure rolls back both the peer and the saved type.
    hr = f->OnPinConnected(0);
    if (FAILED(hr)) {
        // The previous connection and type stay as they were.
        if (fresh) {
            m_pConnected = previous;
            pConnector->Release();
        }
        m_mt.SetMediaType(&saved.mt);
    } else if (fresh && previous) {
        previous->Release();
    }
    return hr;
}

HRESULT CCoFrameRateIn::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator)
        return E_POINTER;
    CAutoLock lock(ObjectLock());
    // Four buffers are asked for before the filter matches allocators, so the output side sees the
    // raised count.
    RaiseAllocatorBuffers(pAllocator, 4);  // a refusal is ignored
    CCoFrameRate* f = GetFilter();
    HRESULT hr = f ? f->NotifyAllocator(0, pAllocator, bReadOnly) : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        OnNotifyAllocator(pAllocator, bReadOnly);
    return hr;
}

// ---------------------------------------------------------------- output pin

HRESULT CCoFrameRateOut::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CAutoLock lock(ObjectLock());
    return EnumOwnMediaTypes(ppEnum);
}

HRESULT CCoFrameRateOut::GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
{
    if (!ppmt)
        return E_POINTER;
    *ppmt = nullptr;
    CAutoLock lock(ObjectLock());
    // m_types is empty until BuildMediaTypes has run with an upstream pin, so then every index
    // gives S_FALSE.
    if (index < 0 || index >= m_types.GetCount())
        return S_FALSE;
    return CloneMediaTypeTo(&m_types[index], ppmt);
}

void CCoFrameRateOut::BuildMediaTypes(IPin* upstream, REFERENCE_TIME avgTimePerFrame)
{
    CAutoLock lock(ObjectLock());
    // The list is cleared first, so a null upstream leaves no offered types.
    m_types.RemoveAll();
    if (!upstream)
        return;
    CMediaTypeArray offered;
    offered.AddPinMediaTypes(upstream);
    for (int i = 0; i < offered.GetCount(); ++i) {
        // Only video types are kept; clones that fail are skipped silently, and each kept one
        // carries avgTimePerFrame instead of the upstream's duration.
        if (!IsVideoMediaType(&offered[i]))
            continue;
        AM_MEDIA_TYPE* copy = nullptr;
        if (FAILED(CloneMediaTypeTo(&offered[i], &copy)) || !copy)
            continue;
        SetAvgTimePerFrame(copy, avgTimePerFrame);
        m_types.AddAndFree(copy);
    }
}

// ---------------------------------------------------------------- object

CCoFrameRate::CCoFrameRate() : m_props(std::u16string(u"cdn-props"), true)
{
}

CCoFrameRate::~CCoFrameRate()
{
    // Dropping the held sample also gives back the kept gap and copy buffers before the scratch
    // memory goes.
    SetHeld(nullptr);
    m_scratch.Free();
}

HRESULT CCoFrameRate::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFrameRate)
        return ReturnInterface(static_cast<IFrameRate*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

HRESULT CCoFrameRate::FinalConstruct()
{
    // Pixel dispatch is set up before the pins exist.
    InitPixelDispatch();
    return CreatePinsAndMarshaler("In", "Out");
}

void CCoFrameRate::FinalRelease()
{
    ReleaseMarshaler();
    ReleasePins();
}

double CCoFrameRate::OutDuration() const
{
    const double out = m_outDuration.load();
    // A non-positive output duration means the input's measured duration is used; m_inDuration
    // starts at -1 until the input connects.
    return out > 0 ? out : m_inDuration.load();
}

// ---------------------------------------------------------------- IFrameRate

HRESULT CCoFrameRate::SetOutputRate(int64_t rt)
{
    REFERENCE_TIME snapped = rt;
    double d = SnapFrameDuration(&snapped);
    double previous;
    {
        // The state test and the store happen together; the reconnection
        // below runs without the filter lock (the graph takes its own lock,
        // then the filters').
        CAutoLock lock(ObjectLock());
        previous = m_outDuration.load();
        // The comparison uses the snapped value before clamping, so an equal request returns
        // S_FALSE even while the filter runs.
        if (d == previous)
            return S_FALSE;
        if (!IsStopped())
            return VFW_E_WRONG_STATE;
        // Positive durations are clamped to 83333.33 (120 fps in 100 ns units) up to 1.2e8; e.g. a
        // request of 50000 is stored as 83333.33 and GetOutputRate then reports 83333, while 0 or
        // negative values pass unclamped.
        if (d > 0 && d < 83333.0)
            d = 10000000.0 / 120.0;
        else if (d > 1.2e8)
            d = 1.2e8;
        m_outDuration.store(d);
    }
    CCoFrameRateIn* in = InputPin();
    CCoFrameRateOut* out = OutputPin();
    // With the input unconnected the stored value is all that changes; the types pick it up when
    // the input connects.
    if (!in || !out || !in->IsConnected())
        return S_OK;
    // The new output type is the input's type carrying the new duration; an unconnected output
    // just takes it, a connected one is reconnected through the graph.
    MediaTypeCopy t(&in->MediaType().m_mt);
    HRESULT hr = t.hr;
    if (SUCCEEDED(hr)) {
        SetAvgTimePerFrame(&t.mt, RoundTime(d));
        if (!out->IsConnected())
            hr = out->MediaType().SetMediaType(&t.mt);
        else
            hr = RequestReconnect(&t.mt, static_cast<IPin*>(out));
    }
    // A rate that cannot reach the output is not kept.
    if (FAILED(hr))
        m_outDuration.store(previous);
    return hr;
}

HRESULT CCoFrameRate::GetOutputRate(int64_t* p)
{
    if (!p)
        return E_POINTER;
    *p = RoundTime(m_outDuration.load());
    return S_OK;
}

HRESULT CCoFrameRate::SetInterlacing(eFR_Interlace mode)
{
    // Interlacing and duplication settings are plain atomic stores, accepted in any state and read
    // by the streaming thread at its next sample.
    m_interlace.store(mode);
    return S_OK;
}

HRESULT CCoFrameRate::GetInterlacing(eFR_Interlace* p)
{
    if (!p)
        return E_POINTER;
    *p = static_cast<eFR_Interlace>(m_interlace.load());
    return S_OK;
}

HRESULT CCoFrameRate::DuplicateFrames(LONG word)
{
    m_duplicate.store(word);
    return S_OK;
}

HRESULT CCoFrameRate::IsDuplicateFrames(LONG* p)
{
    const LONG word = m_duplicate.load();
    if (p)
        *p = word;
    // The word is reported even when p is null; 0 means no duplication and gives S_FALSE.
    return word == 0 ? S_FALSE : S_OK;
}

HRESULT CCoFrameRate::OverrideInputRate(int64_t rt)
{
    REFERENCE_TIME snapped = rt;
    const double d = SnapFrameDuration(&snapped);
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    // A pending start reset is applied first; applied later it would zero the origins set below.
    ApplyPendingReset();
    m_overrideDuration.store(d);
    // The origins move to the last input start and its mapped output start, so the override rate
    // applies from the current stream position on.
    m_originIn = m_lastStart;
    m_originOut = m_lastMappedStart;
    return S_OK;
}

HRESULT CCoFrameRate::GetInputRate(int64_t* pNative, int64_t* pOverride)
{
    // Both values are truncated, while GetOutputRate rounds.
    if (pNative)
        *pNative = TruncTime(m_inDuration.load());
    if (pOverride)
        *pOverride = TruncTime(m_overrideDuration.load());
    return S_OK;
}

// ---------------------------------------------------------------- media types

bool CCoFrameRate::CheckMediaType(int pin, const AM_MEDIA_TYPE* pmt)
{
    // Incomplete, non-video or unsupported formats fail, as does any FourCC other than the one
    // "input-fcc" requires.
    if (!pmt || !IsCompleteMediaType(pmt) || pmt->majortype != MEDIATYPE_Video)
        return false;
    tagPicProps props;
    std::memset(&props, 0, sizeof(props));
    if (GetRawPicProps(pmt, &props) < 0 || !IsFrameFormatSupported(&props, false))
        return false;
    const DWORD code = RequiredFourcc();
    if (code && props.fccType != code)
        return false;
    MediaTypeCopy copy(pmt);
    if (FAILED(copy.hr))
        return false;
    CCoFrameRateIn* in = InputPin();
    CCoFrameRateOut* out = OutputPin();
    // A type equal to the pin's current one is accepted directly; otherwise the copy gets the
    // duration the opposite pin would carry before the base check sees it.
    if (pin == 0) {
        if (in && IsEqualMediaType(&copy.mt, &in->MediaType().m_mt))
            return true;
        const double d = m_outDuration.load();
        if (d > 0)
            SetAvgTimePerFrame(&copy.mt, RoundTime(d));
    } else if (pin == 1) {
        if (out && IsEqualMediaType(&copy.mt, &out->MediaType().m_mt))
            return true;
        if (in && in->IsConnected())
            SetAvgTimePerFrame(&copy.mt, GetAvgTimePerFrame(&in->MediaType().m_mt));
        else
            SetAvgTimePerFrame(&copy.mt, RoundTime(m_inDuration.load()));
    }
    return Base::CheckMediaType(pin, &copy.mt);
}

HRESULT CCoFrameRate::OnPinConnected(int pin)
{
    CCoFrameRateIn* in = InputPin();
    CCoFrameRateOut* out = OutputPin();
    if (!in || !out)
        return E_UNEXPECTED;
    // A downstream connection makes the input reconnect, so the upstream type is renegotiated with
    // the output known.
    if (pin == 1)
        return RequestReconnect(nullptr, static_cast<IPin*>(in));
    if (pin != 0)
        return E_ABORT;

    MediaTypeCopy t(&in->MediaType().m_mt);
    if (FAILED(t.hr))
        return t.hr;
    REFERENCE_TIME d = GetAvgTimePerFrame(&t.mt);
    // A type without a duration borrows the nearest upstream one; SnapFrameDuration snaps d
    // itself, and the snapped value goes into both m_inDuration and the type.
    if (d == 0)
        d = GetUpstreamFrameDuration(in->GetConnected());
    m_inDuration.store(SnapFrameDuration(&d));
    SetAvgTimePerFrame(&t.mt, d);
    REFERENCE_TIME v = d;
    const double outDuration = m_outDuration.load();
    // v is the duration the output carries: the set output duration when positive, else the
    // input's; e.g. the default 400000 gives 25 fps whatever the input rate.
    if (outDuration > 0) {
        v = RoundTime(outDuration);
        SetAvgTimePerFrame(&t.mt, v);
    }
    out->BuildMediaTypes(in->GetConnected(), v);

    if (!out->IsConnected())
        return out->MediaType().SetMediaType(&t.mt);
    if (IsStopped())
        return RequestReconnect(&t.mt, static_cast<IPin*>(out));

    IPin* peer = out->GetConnected();
    // Outside copy mode the new type is stored before the peer is asked, and anything but S_OK
    // restores the previous type.
    if (!IsCopyMode()) {
        MediaTypeCopy current(&out->MediaType().m_mt);
        if (FAILED(current.hr))
            return current.hr;
        out->MediaType().SetMediaType(&t.mt);
        HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(out), &t.mt);
        if (hr != S_OK)
            out->MediaType().SetMediaType(&current.mt);
        return hr;
    }
    HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(out), &t.mt);
    if (FAILED(hr))
        return hr;
    tagPicProps props;
    std::memset(&props, 0, sizeof(props));
    const tagPicProps& cur = out->MediaType().m_props;
    // Heights are compared by magnitude, so a change of sign alone does not count as a new picture
    // size.
    const bool sameFrame =
        IsVideoMediaType(&t.mt) && GetRawPicProps(&t.mt, &props) >= 0 && props.fccType == cur.fccType &&
        props.nRowWidth == cur.nRowWidth &&
        (props.nHeight < 0 ? -props.nHeight : props.nHeight) == (cur.nHeight < 0 ? -cur.nHeight : cur.nHeight);
    out->MediaType().SetMediaType(&t.mt);
    if (sameFrame)
        return hr;
    // The allocator gets buffers of the new picture: it must have every
    // buffer back, the kept ones too.
    ReturnKeptBuffers();
    return out->RenewPictureBuffers();
}

void CCoFrameRate::OnPinDisconnected(int pin)
{
    Base::OnPinDisconnected(pin);
    // Only the input resets its type on disconnect.
    if (pin == 0 && InputPin())
        InputPin()->ResetMediaType();
}

// ---------------------------------------------------------------- allocators

HRESULT CCoFrameRate::GetAllocator(int, IMemAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    CCoFrameRateOut* out = OutputPin();
    IPin* peer = out ? out->GetConnected() : nullptr;
    if (peer) {
        bool renderer = false;
        PIN_INFO info;
        std::memset(&info, 0, sizeof(info));
        if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
            CLSID clsid = GUID_NULL;
            renderer = SUCCEEDED(info.pFilter->GetClassID(&clsid)) && IsRendererClass(clsid);
            info.pFilter->Release();
        }
        // A renderer draws from its own surfaces: upstream gets buffers of
        // its own instead of the output's.
        if (!renderer && out->GetAllocator()) {
            *ppAllocator = out->GetAllocator();
            (*ppAllocator)->AddRef();
            return S_OK;
        }
    }
    return CreateAllocatorOfBuild<FrameworkPolicy>(&CreateGreedAllocator, ppAllocator);
}

HRESULT CCoFrameRate::NotifyAllocator(int pin, IMemAllocator* pAllocator, BOOL bReadOnly)
{
    HRESULT hr = MatchOutputAllocator(pin, pAllocator, bReadOnly);
    CCoFrameRateOut* out = OutputPin();
    // Only an exact S_OK match, outside copy mode, with writable buffers and a connected output,
    // passes the same allocator on to the downstream peer, whose answer replaces hr.
    if (hr == S_OK && !IsCopyMode() && !bReadOnly && out && out->IsConnected()) {
        ComPtr<IMemInputPin> peer;
        HRESULT hr2 = out->GetPeerMemInputPin(&peer);
        if (FAILED(hr2))
            return hr2;
        return peer->NotifyAllocator(pAllocator, FALSE);
    }
    return hr;
}

// ---------------------------------------------------------------- state

void CCoFrameRate::ResetStreamState()
{
    // m_baseTime and m_previousStart are left as they are; m_havePrevious going false marks
    // m_previousStart as stale.
    m_n = 0;
    m_mediaBase = 0;
    m_lastStart = 0;
    m_lastMappedStart = 0;
    m_originIn = 0;
    m_originOut = 0;
    m_havePrevious = false;
}

void CCoFrameRate::ApplyPendingReset()
{
    // The exchange tests and clears the flag in one step, so each start is reset once even if
    // NewSegment, Receive and OverrideInputRate all call this.
    if (m_resetPending.exchange(false)) {
        m_dataStarted = false;
        ResetStreamState();
    }
}

HRESULT CCoFrameRate::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    const FILTER_STATE current = GetFilterState();
    if (current == State_Stopped && state != State_Stopped) {
        // The streaming state restarts at the next sample, segment or
        // override: the streaming lock is never taken under the filter lock.
        m_resetPending.store(true);
        if (OutputPin())
            OutputPin()->StartSender();
    } else if (current != State_Stopped && state == State_Stopped) {
        // The state becomes Stopped before the held sample is dropped, so a concurrent SetHeld
        // with a sample sees the stop and keeps nothing.
        SetState(State_Stopped, 0);
        if (OutputPin())
            OutputPin()->StopSender();
        SetHeld(nullptr);
        // Decommitting comes after the held and kept buffers have been released.
        if (OutputPin() && OutputPin()->IsConnected())
            OutputPin()->CommitAllocator(false);
    }
    return Base::ChangeState(state, tStart);
}

HRESULT CCoFrameRate::NewSegment(int pin, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamLock);
        ApplyPendingReset();
        // The stream state is reset even with no start pending.
        ResetStreamState();
        const double d = OutDuration();
        // The segment start is counted in output slots; e.g. tStart 10000000 at 400000 gives
        // m_mediaBase 25, and with no known duration it is 0.
        m_mediaBase = d > 0 ? RoundTime(static_cast<double>(tStart) / d) : 0;
    }
    return Base::NewSegment(pin, tStart, tStop, dRate);
}

HRESULT CCoFrameRate::BeginFlush(int pin)
{
    // The flag is raised first so that SetHeld refuses samples while the queue is being flushed.
    m_flushing.store(true);
    SetHeld(nullptr);
    if (OutputPin())
        OutputPin()->FlushQueue();
    return Base::BeginFlush(pin);
}

HRESULT CCoFrameRate::EndFlush(int pin)
{
    m_flushing.store(false);
    return Base::EndFlush(pin);
}

void CCoFrameRate::SetHeld(IMediaSample* sample)
{
    // References are collected under m_heldLock and released after it is dropped, so no Release
    // runs with the lock taken.
    IMediaSample* old = nullptr;
    IMediaSample* kept[kKeptCount] = {};
    {
        std::lock_guard<std::mutex> lock(m_heldLock);
        // Nothing is held once the filter stops or flushes.
        if (sample && (IsStopped() || m_flushing.load()))
            sample = nullptr;
        // Letting go of the held frame also gives the kept buffers back,
        // so that a stop or flush finds every buffer returned.
        if (!sample) {
            for (int k = 0; k < kKeptCount; ++k) {
                kept[k] = m_pKept[k];
                m_pKept[k] = nullptr;
            }
        }
        // Setting the sample already held changes nothing, so it keeps exactly one added
        // reference.
        if (sample != m_pHeld) {
            if (sample)
                sample->AddRef();
            old = m_pHeld;
            m_pHeld = sample;
        }
    }
    if (old)
        old->Release();
    for (IMediaSample* k : kept)
        if (k)
            k->Release();
}

}  // namespace cadencer
