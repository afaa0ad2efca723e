// The input side of every filter: accepts a connection from an upstream
// output pin, keeps the allocator the upstream pin notifies, carries
// flushing and segment state and hands every sample to the filter's Receive
// hook under the receive lock.
#pragma once

#include <cstring>
#include "framework/pinbase.h"

// Pin is the concrete pin class reached through Self() for hooks such as CheckMediaType,
// AcceptSampleMediaType and MinimumUpstreamBuffers; Filter receives every IPin and IMemInputPin
// event with this pin's index. Two locks split the work: the object lock guards connection,
// allocator, flush and segment state, and the receive lock only serialises the filter's Receive
// calls.
template <class Pin, class Filter, class Holder = CMTSingle>
class CInputPin : public CPinBase<Pin, Filter, Holder>, public IMemInputPin, public IKsPropertySet {
    using Base = CPinBase<Pin, Filter, Holder>;

public:
    // ALLOCATOR_PROPERTIES has no initialiser of its own, so the recorded properties start zeroed.
    CInputPin() : Base(PINDIR_INPUT) { std::memset(&m_props, 0, sizeof(m_props)); }
    // Drops the held allocator reference without the Decommit that ReleaseAllocator issues.
    ~CInputPin() override
    {
        if (m_pAllocator) {
            m_pAllocator->Release();
            m_pAllocator = nullptr;
        }
    }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IMemInputPin)
            return this->ReturnInterface(static_cast<IMemInputPin*>(this), ppv);
        if (riid == IID_IKsPropertySet)
            return this->QueryRedirInterface(static_cast<IKsPropertySet*>(this), ppv);
        return Base::InternalQueryInterface(riid, ppv);
    }

    // Pin-class hook: whether the current peer may reconnect with a new type
    // while the filter is paused or running.
    static constexpr bool CanReconnectWhileRunning() { return true; }
    // Pin-class hook: the fewest buffers the upstream allocator must have;
    // a notified allocator with fewer is asked for this many (its other
    // properties kept) before the pin takes it. 0 takes it as it is. A pin
    // may answer from its filter's settings with a member of its own.
    static constexpr LONG MinimumUpstreamBuffers() { return 0; }

    // ---- IPin, input side
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }

    // Stopped: only an unconnected pin accepts. Paused or running: only a reconnection from the
    // peer already connected, and only when the pin class allows it. The type is checked before
    // any state changes.
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override
    {
        if (!pConnector || !pmt)
            return E_POINTER;
        CAutoLock lock(this->ObjectLock());
        if (!this->IsOppositeDirection(pConnector))
            return VFW_E_INVALID_DIRECTION;
        Filter* f = this->m_pFilter;
        bool stopped = !f || f->IsStopped();
        if (stopped) {
            if (this->m_pConnected)
                return VFW_E_ALREADY_CONNECTED;
        } else {
            if (!Pin::CanReconnectWhileRunning())
                return VFW_E_NOT_STOPPED;
            if (!this->m_pConnected)
                return VFW_E_NOT_CONNECTED;
            if (!IsSameComObject(pConnector, this->m_pConnected))
                return E_FAIL;
        }
        if (!this->Self()->CheckMediaType(pmt))
            return VFW_E_TYPE_NOT_ACCEPTED;

        // The current type is copied so every later failure can put it back; the copy's contents
        // are freed on each path out.
        AM_MEDIA_TYPE saved;
        HRESULT hr = InitMediaTypeCopy(&saved, &this->m_mt.m_mt);
        if (FAILED(hr))
            return hr;
        hr = this->m_mt.SetMediaType(pmt);
        if (FAILED(hr)) {
            this->m_mt.SetMediaType(&saved);
            FreeMediaTypeContents(&saved);
            return hr;
        }
        // Only a first connection takes a peer reference; a reconnection keeps the one it already
        // holds.
        bool fresh = !this->m_pConnected;
        if (fresh) {
            pConnector->AddRef();
            this->m_pConnected = pConnector;
        }
        // Anything but S_OK from the filter, S_FALSE included, undoes the connection and the type
        // and is returned to the caller.
        hr = f ? f->OnPinConnected(this->m_nIndex) : E_UNEXPECTED;
        if (hr != S_OK) {
            if (fresh) {
                IPin* p = this->m_pConnected;
                this->m_pConnected = nullptr;
                p->Release();
            }
            this->m_mt.SetMediaType(&saved);
        }
        FreeMediaTypeContents(&saved);
        return hr;
    }

    HRESULT Disconnect() override
    {
        CAutoLock lock(this->ObjectLock());
        if (!this->m_pConnected)
            return S_FALSE;
        Filter* f = this->m_pFilter;
        if (f && !f->IsStopped())
            return VFW_E_NOT_STOPPED;
        // The filter hears of the disconnect while the allocator and peer are still held;
        // ReleaseConnection then decommits and releases the allocator, releases the peer and
        // resets the segment.
        this->NotifyFilterDisconnected(f);
        ReleaseConnection();
        return S_OK;
    }

    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        CAutoLock lock(this->ObjectLock());
        return this->EnumOwnMediaTypes(ppEnum);
    }

    HRESULT BeginFlush() override
    {
        CAutoLock lock(this->ObjectLock());
        // Set before the filter is told, so a Receive arriving during the filter's flush already
        // answers S_FALSE.
        m_bFlushing = true;
        Filter* f = this->m_pFilter;
        return f ? f->BeginFlush(this->m_nIndex) : E_UNEXPECTED;
    }

    HRESULT EndFlush() override
    {
        CAutoLock lock(this->ObjectLock());
        Filter* f = this->m_pFilter;
        HRESULT hr = f ? f->EndFlush(this->m_nIndex) : E_UNEXPECTED;
        // Clears the flushing flag and the segment after the filter's EndFlush, whatever it
        // returned.
        ResetSegment();
        return hr;
    }

    HRESULT EndOfStream() override
    {
        {
            // The lock covers only the flag check; the filter's EndOfStream runs without the
            // object lock.
            CAutoLock lock(this->ObjectLock());
            if (m_bFlushing)
                return E_UNEXPECTED;
        }
        Filter* f = this->m_pFilter;
        return f ? f->EndOfStream(this->m_nIndex) : E_UNEXPECTED;
    }

    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override
    {
        {
            CAutoLock lock(this->ObjectLock());
            // The segment is stored under the lock before the filter is called, so the segment
            // accessors already report it during the filter's NewSegment.
            m_tSegStart = tStart;
            m_tSegStop = tStop;
            m_dSegRate = dRate;
        }
        Filter* f = this->m_pFilter;
        return f ? f->NewSegment(this->m_nIndex, tStart, tStop, dRate) : E_UNEXPECTED;
    }

    // ---- IQualityControl: input pins do not take quality messages; they
    // pass them upstream for their filter (ForwardQuality).
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }
    HRESULT SetSink(IQualityControl* piqc) override
    {
        CAutoLock lock(this->ObjectLock());
        // Stored without taking a reference; Detach clears it.
        m_pQualitySink = piqc;
        return S_OK;
    }

    // A sink set through SetSink takes precedence; without one the message goes to the connected
    // peer's quality control.
    HRESULT ForwardQuality(IBaseFilter* sender, Quality q)
    {
        if (!this->m_pConnected)
            return VFW_E_NOT_CONNECTED;
        if (m_pQualitySink)
            return m_pQualitySink->Notify(sender, q);
        ComPtr<IQualityControl> qc;
        HRESULT hr = this->GetPeerQualityControl(&qc);
        if (FAILED(hr))
            return hr;
        return qc->Notify(sender, q);
    }

    // ---- IMemInputPin
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override
    {
        if (!ppAllocator)
            return E_POINTER;
        *ppAllocator = nullptr;
        CAutoLock lock(this->ObjectLock());
        Filter* f = this->m_pFilter;
        return f ? f->GetAllocator(this->m_nIndex, ppAllocator) : E_UNEXPECTED;
    }

    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override
    {
        if (!pAllocator)
            return E_POINTER;
        CAutoLock lock(this->ObjectLock());
        // A refused raise leaves the pin as it was: the allocator is not held.
        HRESULT hr = RaiseAllocatorBuffers(pAllocator, this->Self()->MinimumUpstreamBuffers());
        if (FAILED(hr))
            return hr;
        // Only an S_OK from the filter makes the pin hold the allocator; any other answer is
        // returned and the allocator held before stays.
        Filter* f = this->m_pFilter;
        hr = f ? f->NotifyAllocator(this->m_nIndex, pAllocator, bReadOnly) : E_UNEXPECTED;
        if (hr == S_OK)
            hr = OnNotifyAllocator(pAllocator, bReadOnly);
        return hr;
    }

    // Asks the allocator for at least `minimum` buffers with its other
    // properties unchanged; S_OK when it already has them.
    static HRESULT RaiseAllocatorBuffers(IMemAllocator* pAllocator, LONG minimum)
    {
        // Example: an allocator with 2 buffers and minimum 4 is asked for 4 with its size,
        // alignment and prefix unchanged, a size or alignment below 1 raised to 1. Only a failing
        // SetProperties is reported; what it grants in actual is not read.
        if (minimum <= 0)
            return S_OK;
        ALLOCATOR_PROPERTIES props;
        std::memset(&props, 0, sizeof(props));
        HRESULT hr = pAllocator->GetProperties(&props);
        if (FAILED(hr))
            return hr;
        if (props.cBuffers >= minimum)
            return S_OK;
        props.cBuffers = minimum;
        if (props.cbBuffer < 1)
            props.cbBuffer = 1;
        if (props.cbAlign < 1)
            props.cbAlign = 1;
        ALLOCATOR_PROPERTIES actual;
        std::memset(&actual, 0, sizeof(actual));
        hr = pAllocator->SetProperties(&props, &actual);
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override
    {
        if (!pProps)
            return E_POINTER;
        HRESULT hr;
        {
            CAutoLock lock(this->ObjectLock());
            Filter* f = this->m_pFilter;
            hr = f ? f->GetAllocatorRequirements(this->m_nIndex, pProps) : E_UNEXPECTED;
        }
        // Without the policy the hook's result is returned as it is.
        if (!Filter::FrameworkPolicy::kInputRequirementDefaults)
            return hr;
        // The wide build raises whatever the hook left to its own minimum.
        if (pProps->cbAlign < 1)
            pProps->cbAlign = 1;
        if (pProps->cbBuffer < 1)
            pProps->cbBuffer = 1;
        // Video gets at least 4 buffers of one image; anything else at least 8 buffers of 192000
        // bytes. Example: a hook leaving 2 buffers of 0 bytes on an audio pin gives 8 of 192000.
        // The hook's own result is dropped and S_OK returned.
        if (IsVideoMediaType(&this->m_mt.m_mt)) {
            if (pProps->cBuffers < 4)
                pProps->cBuffers = 4;
            LONG image = static_cast<LONG>(GetPicImageSize(&this->m_mt.m_props));
            if (pProps->cbBuffer < image)
                pProps->cbBuffer = image;
        } else {
            if (pProps->cBuffers < 8)
                pProps->cBuffers = 8;
            if (pProps->cbBuffer < 192000)
                pProps->cbBuffer = 192000;
        }
        return S_OK;
    }

    HRESULT Receive(IMediaSample* pSample) override
    {
        CFpuMaskGuard fpu;
        if (!pSample)
            return E_POINTER;
        Filter* f;
        {
            // Connection, flush and stop checks and the sample's media type check run under the
            // object lock; a refused sample never reaches the filter.
            CAutoLock lock(this->ObjectLock());
            if (!this->m_pConnected)
                return VFW_E_NOT_CONNECTED;
            if (m_bFlushing)
                return S_FALSE;
            f = this->m_pFilter;
            if (!f || f->IsStopped())
                return VFW_E_WRONG_STATE;
            HRESULT hr = this->Self()->AcceptSampleMediaType(pSample);
            if (FAILED(hr))
                return hr;
        }
        // The object lock is released first, so a long or blocking filter Receive holds only the
        // receive lock and control calls such as BeginFlush, which take the object lock, do not
        // wait for it.
        CAutoLock receive(m_receiveLock);
        return f->Receive(this->m_nIndex, pSample);
    }

    // Passes samples to Receive until one answers anything but S_OK. The
    // count covers the samples that were passed and taken: every one when the
    // last answer is S_OK or S_FALSE, all but the failing one after an error.
    // A null count pointer is allowed and left alone.
    HRESULT ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override
    {
        CFpuMaskGuard fpu;
        if (!pSamples)
            return E_POINTER;
        if (nSamples <= 0)
            return E_INVALIDARG;
        if (nSamplesProcessed)
            *nSamplesProcessed = 0;
        HRESULT hr = S_OK;
        LONG passed = 0;
        // Example: with 5 samples, a third answer of E_FAIL gives a count of 2 and a third answer
        // of S_FALSE a count of 3; both stop the loop.
        while (passed < nSamples) {
            hr = Receive(pSamples[passed]);
            ++passed;
            if (hr != S_OK)
                break;
        }
        if (nSamplesProcessed)
            *nSamplesProcessed = FAILED(hr) ? passed - 1 : passed;
        return hr;
    }

    // Tells the upstream pin that Receive may block.
    HRESULT ReceiveCanBlock() override { return S_OK; }

    // ---- IKsPropertySet, redirected to the filter's peer target
    HRESULT Set(REFGUID set, DWORD id, LPVOID inst, DWORD cbInst, LPVOID data, DWORD cbData) override
    {
        ComPtr<IKsPropertySet> t;
        // No redirect target, or a failed lookup, answers E_NOTIMPL; otherwise the call passes
        // through unchanged, as in Get and QuerySupported below.
        if (FAILED(this->QueryRedirTarget(IID_IKsPropertySet, reinterpret_cast<void**>(&t))) || !t)
            return E_NOTIMPL;
        return t->Set(set, id, inst, cbInst, data, cbData);
    }
    HRESULT Get(REFGUID set, DWORD id, LPVOID inst, DWORD cbInst, LPVOID data, DWORD cbData, DWORD* pcb) override
    {
        ComPtr<IKsPropertySet> t;
        if (FAILED(this->QueryRedirTarget(IID_IKsPropertySet, reinterpret_cast<void**>(&t))) || !t)
            return E_NOTIMPL;
        return t->Get(set, id, inst, cbInst, data, cbData, pcb);
    }
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* pTypeSupport) override
    {
        ComPtr<IKsPropertySet> t;
        if (FAILED(this->QueryRedirTarget(IID_IKsPropertySet, reinterpret_cast<void**>(&t))) || !t)
            return E_NOTIMPL;
        return t->QuerySupported(set, id, pTypeSupport);
    }

    // ---- helpers
    HRESULT OnNotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
    {
        if (!pAllocator)
            return E_POINTER;
        CAutoLock lock(this->ObjectLock());
        // A different allocator is released, and so decommitted, first; for the same one or none
        // only the recorded properties are cleared.
        if (m_pAllocator && !IsSameComObject(m_pAllocator, pAllocator))
            ReleaseAllocator();
        else
            std::memset(&m_props, 0, sizeof(m_props));
        // The new reference is taken before the old one is dropped, so notifying the allocator
        // already held keeps it alive.
        pAllocator->AddRef();
        if (m_pAllocator)
            m_pAllocator->Release();
        m_pAllocator = pAllocator;
        m_bReadOnly = bReadOnly != FALSE;
        // The properties are copied as the allocator reports them at this notification.
        pAllocator->GetProperties(&m_props);
        return S_OK;
    }

    // Decommits before releasing and returns Decommit's result; the pointer is cleared before
    // Release, and the read-only flag and properties are reset even with no allocator held.
    HRESULT ReleaseAllocator()
    {
        HRESULT hr = S_OK;
        if (m_pAllocator) {
            hr = m_pAllocator->Decommit();
            IMemAllocator* a = m_pAllocator;
            m_pAllocator = nullptr;
            a->Release();
        }
        m_bReadOnly = false;
        std::memset(&m_props, 0, sizeof(m_props));
        return hr;
    }

    // Ends any flush and returns the segment to its defaults: start and stop 0, rate 1.
    void ResetSegment()
    {
        m_bFlushing = false;
        m_tSegStart = 0;
        m_tSegStop = 0;
        m_dSegRate = 1.0;
    }

    void ReleaseConnection()
    {
        ReleaseAllocator();
        if (this->m_pConnected) {
            IPin* p = this->m_pConnected;
            this->m_pConnected = nullptr;
            p->Release();
        }
        ResetSegment();
    }

    // Used when the filter releases its pins.
    void Detach()
    {
        m_pQualitySink = nullptr;
        ResetSegment();
        // Afterwards every call that needs the filter answers E_UNEXPECTED or VFW_E_WRONG_STATE.
        this->m_pFilter = nullptr;
    }

    // ---- accessors
    IMemAllocator* GetHeldAllocator() const { return m_pAllocator; }
    bool IsReadOnly() const { return m_bReadOnly; }
    const ALLOCATOR_PROPERTIES& GetAllocatorProperties() const { return m_props; }
    REFERENCE_TIME SegmentStart() const { return m_tSegStart; }
    REFERENCE_TIME SegmentStop() const { return m_tSegStop; }
    double SegmentRate() const { return m_dSegRate; }
    CObjectLock& ReceiveLock() { return m_receiveLock; }

protected:
    IQualityControl* m_pQualitySink = nullptr;
    // Set by BeginFlush and cleared only through ResetSegment.
    bool m_bFlushing = false;
    REFERENCE_TIME m_tSegStart = 0;
    REFERENCE_TIME m_tSegStop = 0;
    double m_dSegRate = 1.0;

    // Held across the filter's Receive; ReceiveLock exposes it to other code that must wait for a
    // delivery in progress.
    CObjectLock m_receiveLock;
    IMemAllocator* m_pAllocator = nullptr;
    bool m_bReadOnly = false;
    // The allocator's properties as read at its last notification; zero with no allocator held.
    ALLOCATOR_PROPERTIES m_props;
};
