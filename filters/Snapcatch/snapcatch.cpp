// The grabber filter: its interfaces, hooks and the per-sample road.
#include "snapcatch.h"

#include <cmath>
#include <cstring>
#include "framework/media_type.h"
#include "framework/raw_format.h"

namespace snapcatch {

// The event proxy is given this object's connection-point container and the filter's object lock.
CCoSnapcatch::CCoSnapcatch() : m_events(static_cast<IConnectionPointContainer*>(this), ObjectLock())
{
}

CCoSnapcatch::~CCoSnapcatch()
{
    // The held frame is let go before the two callback references are released.
    SetHeld(nullptr);
    if (m_pOverlayCallback)
        m_pOverlayCallback->Release();
    if (m_pSampleCallback)
        m_pSampleCallback->Release();
}

HRESULT CCoSnapcatch::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISnapcatch)
        return ReturnInterface(static_cast<ISnapcatch*>(this), ppv);
    if (riid == IID_IConnectionPointContainer)
        return ReturnInterface(static_cast<IConnectionPointContainer*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

HRESULT CCoSnapcatch::FinalConstruct()
{
    // This is a manual-reset event that starts unsignalled. Flush and stop hand it to
    // CancelSampleEvents. Any failure to create it is reported as E_OUTOFMEMORY.
    m_hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hDone)
        return E_OUTOFMEMORY;
    HRESULT hr = CreatePins("In", "Out");
    if (FAILED(hr))
        return hr;
    return CreateMarshaler();
}

void CCoSnapcatch::FinalRelease()
{
    // The event window goes first, then the event handle, the marshaler and the pins, which
    // reverses the order FinalConstruct made them in.
    m_events.DestroyEventWindow();
    if (m_hDone) {
        CloseHandle(m_hDone);
        m_hDone = nullptr;
    }
    ReleaseMarshaler();
    ReleasePins();
}

// ---------------------------------------------------------------- ISnapcatch

HRESULT CCoSnapcatch::SetCallback(IUnknown* callback)
{
    // A null argument changes nothing. Clearing the callbacks is ResetCallback's job.
    if (!callback)
        return S_OK;
    IGrabberSampleCallback* sample = nullptr;
    IGrabberOverlayCallback* overlay = nullptr;
    // Each QueryInterface that succeeds adds a reference. An object with only
    // IGrabberSampleCallback replaces the sample slot and leaves the overlay callback as it was,
    // because only non-null results are swapped in below.
    callback->QueryInterface(IID_IGrabberSampleCallback, reinterpret_cast<void**>(&sample));
    callback->QueryInterface(IID_IGrabberOverlayCallback, reinterpret_cast<void**>(&overlay));
    if (!sample && !overlay)
        return E_NOINTERFACE;
    // The lock is taken after both queries, so the callback object's QueryInterface runs unlocked.
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (sample)
        std::swap(sample, m_pSampleCallback);
    if (overlay)
        std::swap(overlay, m_pOverlayCallback);
    // What was replaced (or the new reference when nothing changed) goes.
    if (sample)
        sample->Release();
    if (overlay)
        overlay->Release();
    return S_OK;
}

HRESULT CCoSnapcatch::ResetCallback()
{
    IGrabberSampleCallback* sample;
    IGrabberOverlayCallback* overlay;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        // Both pointers are taken under the lock and released after it. A callback's final Release
        // therefore runs with m_callbackLock free.
        sample = std::exchange(m_pSampleCallback, nullptr);
        overlay = std::exchange(m_pOverlayCallback, nullptr);
    }
    if (sample)
        sample->Release();
    if (overlay)
        overlay->Release();
    return S_OK;
}

HRESULT CCoSnapcatch::GetVideoProps(tagPicProps* props)
{
    if (!props)
        return E_POINTER;
    // The object lock keeps the output pin's connection and media type steady while they are read.
    CAutoLock lock(ObjectLock());
    CCoSnapcatchOut* out = OutputPin();
    if (!out || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (!IsVideoMediaType(&out->MediaType().m_mt))
        return VFW_E_INVALIDMEDIATYPE;
    *props = out->MediaType().m_props;
    return S_OK;
}

HRESULT CCoSnapcatch::GetAudioProps(int* channels, int* sampleRate, int* bits)
{
    CAutoLock lock(ObjectLock());
    CCoSnapcatchOut* out = OutputPin();
    if (!out || !out->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const AM_MEDIA_TYPE* mt = &out->MediaType().m_mt;
    // GetWaveFormat is only tried on audio types. A non-audio type, or a null format, gives
    // VFW_E_INVALIDMEDIATYPE.
    const WAVEFORMATEX* wfx = IsAudioMediaType(mt) ? GetWaveFormat(mt) : nullptr;
    if (!wfx)
        return VFW_E_INVALIDMEDIATYPE;
    if (channels)
        *channels = wfx->nChannels;
    if (sampleRate)
        *sampleRate = static_cast<int>(wfx->nSamplesPerSec);
    if (bits)
        *bits = wfx->wBitsPerSample;
    return S_OK;
}

HRESULT CCoSnapcatch::GetLastFrameTime(int64_t* time, int* mediaTime)
{
    std::lock_guard<std::mutex> lock(m_timeLock);
    if (time)
        *time = m_lastFrameTime;
    if (mediaTime)
        *mediaTime = static_cast<int>(static_cast<uint32_t>(m_lastMediaTime));
    return S_OK;
}

// ---------------------------------------------------------------- IConnectionPointContainer

HRESULT CCoSnapcatch::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    // The event proxy is the only connection point.
    IConnectionPoint* points[1] = {&m_events};
    return VgCreateConnectionPointEnumerator(points, 1, ppEnum);
}

HRESULT CCoSnapcatch::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    if (riid != IID_ISnapcatchEvents)
        return CONNECT_E_NOCONNECTION;
    *ppCP = &m_events;
    // The out pointer gets its own reference, as COM requires.
    m_events.AddRef();
    return S_OK;
}

// ---------------------------------------------------------------- hooks

void CCoSnapcatch::SetHeld(IMediaSample* sample)
{
    IMediaSample* old;
    {
        std::lock_guard<std::mutex> lock(m_heldLock);
        // When the sample is already the held one, returning here skips a needless AddRef/Release
        // pair.
        if (sample == m_pHeld)
            return;
        if (sample)
            sample->AddRef();
        // The old sample is swapped out under the lock and released after it. Its Release
        // therefore never runs while m_heldLock is held.
        old = std::exchange(m_pHeld, sample);
    }
    if (old)
        old->Release();
}

HRESULT CCoSnapcatch::NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // These values are stored before the base class forwards the segment. Receive adds the start
    // to each sample's times and passes the rate on to the overlay passes.
    m_segmentStart.store(start);
    m_segmentRate.store(rate);
    return Base::NewSegment(pin, start, stop, rate);
}

HRESULT CCoSnapcatch::BeginFlush(int pin)
{
    // The held frame is dropped, and any streaming thread waiting on a sample event is freed,
    // before the base flush runs.
    SetHeld(nullptr);
    m_events.CancelSampleEvents(m_hDone);
    return Base::BeginFlush(pin);
}

HRESULT CCoSnapcatch::EndFlush(int pin)
{
    // Events come back only when the filter is not stopped. After a flush while stopped they stay
    // cancelled until ChangeState leaves State_Stopped.
    if (!IsStopped())
        m_events.AcceptSampleEvents();
    return Base::EndFlush(pin);
}

HRESULT CCoSnapcatch::GetAllocatorRequirements(int pin, ALLOCATOR_PROPERTIES* props)
{
    Base::GetAllocatorRequirements(pin, props);
    // Each field is raised to a floor. A request for 1 buffer of 0 bytes with alignment 0 becomes
    // 3 buffers of 1 byte, aligned to 1.
    if (props->cBuffers < 3)
        props->cBuffers = 3;
    if (props->cbBuffer < 1)
        props->cbBuffer = 1;
    if (props->cbAlign < 1)
        props->cbAlign = 1;
    return S_OK;
}

HRESULT CCoSnapcatch::NotifyAllocator(int pin, IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_INVALIDARG;
    // The output pin's allocator is matched first. Any failure there stops the notification here.
    HRESULT hr = MatchOutputAllocator(pin, allocator, readOnly);
    if (FAILED(hr))
        return hr;
    // Downstream hears of the upstream allocator only when the samples it
    // gets come from it. In copy mode it keeps the output's allocator: a pin
    // told of another one lets go of (and decommits) the one it held, which
    // here would be the upstream's.
    CCoSnapcatchOut* out = OutputPin();
    if (out && out->IsConnected() && !IsCopyMode()) {
        IMemInputPin* peer = nullptr;
        hr = out->GetPeerMemInputPin(&peer);
        if (SUCCEEDED(hr)) {
            hr = peer->NotifyAllocator(allocator, readOnly);
            peer->Release();
        }
        if (FAILED(hr))
            return hr;
    }
    ALLOCATOR_PROPERTIES props;
    std::memset(&props, 0, sizeof props);
    allocator->GetProperties(&props);
    // An allocator that already has three or more buffers is left alone. Otherwise it gets 3, and
    // zero size or alignment is raised to 1.
    if (props.cBuffers >= 3)
        return S_OK;
    props.cBuffers = 3;
    if (props.cbBuffer < 1)
        props.cbBuffer = 1;
    if (props.cbAlign < 1)
        props.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    std::memset(&actual, 0, sizeof actual);
    hr = allocator->SetProperties(&props, &actual);
    // Success codes other than S_OK come back as S_OK. The values in actual are not checked.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CCoSnapcatch::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    const FILTER_STATE current = GetFilterState();
    if (state == State_Stopped && current != State_Stopped) {
        // The held frame is dropped before the base class stops, so the stop can proceed without
        // the filter still holding a reference to it.
        SetHeld(nullptr);
        Base::ChangeState(State_Stopped, tStart);
        // Firing is disabled only after the base stop, then waiting senders are cancelled.
        m_events.SetFireEnabled(false);
        // Releases a streaming thread waiting for its event; the stream's
        // records that were not handled yet are dropped.
        m_events.CancelSampleEvents(m_hDone);
        SetHeld(nullptr);  // a Receive in flight may have stored one meanwhile
        return S_OK;
    }
    if (current == State_Stopped && state != State_Stopped) {
        {
            // A fresh run reports time 0 and media time -1 until Receive records a frame.
            std::lock_guard<std::mutex> lock(m_timeLock);
            m_lastFrameTime = 0;
            m_lastMediaTime = -1;
        }
        m_events.SetFireEnabled(true);
        m_events.AcceptSampleEvents();
    }
    return Base::ChangeState(state, tStart);
}

HRESULT CCoSnapcatch::OnJoinFilterGraph(bool joining)
{
    // Leaving the graph clears only the sample callback. The overlay callback stays set.
    if (!joining) {
        IGrabberSampleCallback* sample;
        {
            std::lock_guard<std::mutex> lock(m_callbackLock);
            sample = std::exchange(m_pSampleCallback, nullptr);
        }
        if (sample)
            sample->Release();
    }
    // The segment start is reset on both joining and leaving. The rate keeps its last value.
    m_segmentStart.store(0);
    return Base::OnJoinFilterGraph(joining);
}

HRESULT CCoSnapcatch::OnPinConnected(int pin)
{
    CCoSnapcatchIn* in = InputPin();
    CCoSnapcatchOut* out = OutputPin();
    // Pin 1 is the output. When the input already holds the output's allocator, nothing more is
    // needed. Otherwise the input reconnects so that its allocator is negotiated again.
    if (pin == 1) {
        if (IsSameComObject(in->GetHeldAllocator(), out->GetAllocator()))
            return S_OK;
        return RequestReconnect(nullptr, static_cast<IPin*>(in));
    }
    // Only pins 0 (input) and 1 (output) exist.
    if (pin != 0)
        return E_ABORT;
    const AM_MEDIA_TYPE* inType = &in->MediaType().m_mt;
    // With the output unconnected, it just takes the input's type.
    if (!out->IsConnected())
        return out->MediaType().SetMediaType(inType);
    if (IsStopped())
        return RequestReconnect(inType, static_cast<IPin*>(out));
    IPin* peer = out->GetConnected();
    // When the allocator is shared, downstream must accept the new type as is. Any answer other
    // than S_OK, S_FALSE included, puts the kept type back.
    if (IsSameComObject(in->GetHeldAllocator(), out->GetAllocator())) {
        AM_MEDIA_TYPE kept;
        PrepareMediaType(&kept, nullptr, nullptr);
        AssignMediaType(&kept, &out->MediaType().m_mt);
        out->MediaType().SetMediaType(inType);
        HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(out), inType);
        if (hr != S_OK)
            out->MediaType().SetMediaType(&kept);
        FreeMediaTypeContents(&kept);
        return hr;
    }
    HRESULT hr = peer->ReceiveConnection(static_cast<IPin*>(out), inType);
    if (FAILED(hr))
        return hr;
    tagPicProps g{};
    const tagPicProps& cur = out->MediaType().m_props;
    // Heights are compared by size only. The same picture stored bottom-up instead of top-down
    // keeps the same buffer size, so the type is just replaced.
    if (IsVideoMediaType(inType) && GetRawPicProps(inType, &g) >= 0 && g.fccType == cur.fccType &&
        g.nRowWidth == cur.nRowWidth && std::labs(g.nHeight) == std::labs(cur.nHeight)) {
        out->MediaType().SetMediaType(inType);
        return hr;
    }
    out->MediaType().SetMediaType(inType);
    // In copy mode with a new picture size, the output allocator is decommitted, sized to the
    // picture, recommitted and announced to downstream again.
    hr = out->CommitAllocator(false);
    if (SUCCEEDED(hr)) {
        IMemInputPin* mem = nullptr;
        ALLOCATOR_PROPERTIES req, actual;
        std::memset(&req, 0, sizeof req);
        std::memset(&actual, 0, sizeof actual);
        if (SUCCEEDED(out->GetPeerMemInputPin(&mem))) {
            // The copies of the new picture must fit, whatever downstream
            // asks for (it may state no buffer size at all).
            out->GetPictureRequirements(mem, &req);
            hr = out->GetAllocator()->SetProperties(&req, &actual);
            if (SUCCEEDED(hr))
                hr = out->CommitAllocator(true);
            HRESULT notified = mem->NotifyAllocator(out->GetAllocator(), FALSE);
            mem->Release();
            return notified;
        }
    }
    return hr;
}

}  // namespace snapcatch
