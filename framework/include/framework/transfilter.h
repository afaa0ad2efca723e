// Transform filters: CTransFilter owns an input pin (index 0) and an output
// pin (index 1) and supplies the hooks that only need the opposite pin and
// the framework's default state, stream and connection handling;
// CTransInPlaceFilter adds the in-place policy (the output accepts what the
// downstream pin accepts and passes the upstream allocator through where it
// can, copying into the output's buffers where it cannot).
//
// A two-pin filter on the framework:
//
//   class CMyFilter;
//   class CMyFilterIn : public CInputPin<CMyFilterIn, CMyFilter, CMTSingleEx> {};
//   class CMyFilterOut : public COutputPin<CMyFilterOut, CMyFilter, CMTSingleEx>,
//                        public CTransInPlaceAllocator<CMyFilterOut> {};
//   class CMyFilter : public CTransInPlaceFilter<CMyFilter, CMyFilterIn, CMyFilterOut, FrameworkWide>,
//                     public IMyInterface, public ISpecifyPropertyPagesImpl<CMyFilter> {
//     static const CLSID& GetObjectCLSID();
//     HRESULT InternalQueryInterface(REFIID, void**);  // its own interfaces, then the base's
//     HRESULT FinalConstruct();  // CreatePins(...), CreateMarshaler()
//     void FinalRelease();       // ReleaseMarshaler(), ReleasePins()
//     HRESULT Receive(int pin, IMediaSample*);  // OutputSampleFor, its own work, DeliverOutputSample
//     ... any other hook by pin index (CheckMediaType, OnPinConnected,
//     ChangeState, EndOfStream ...) that the defaults below do not fit.
//   };
//
// The framework calls the hooks through T (no virtual calls); the object map
// creates the filter as CComObject<CMyFilter> (module.h).
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include "framework/basefilter.h"
#include "framework/guards.h"
#include "framework/inputpin.h"
#include "framework/outputpin.h"
#include "framework/raw_format.h"
#include "framework/sample_props_video.h"

template <class T, class In, class Out, class Policy = FrameworkAnsi>
class CTransFilter : public CBaseFilter<T, Policy> {
    using Base = CBaseFilter<T, Policy>;

public:
    using InputPinClass = In;
    using OutputPinClass = Out;

    CTransFilter() = default;
    ~CTransFilter() override { ReleasePinObjects(); }

    In* InputPin() const { return m_pInput; }
    Out* OutputPin() const { return m_pOutput; }

    // ---- pin creation
    HRESULT CreatePins(const WCHAR* inName, const WCHAR* outName)
    {
        static const WCHAR kIn[] = u"In";
        static const WCHAR kOut[] = u"Out";
        if (!inName || !inName[0])
            inName = kIn;
        if (!outName || !outName[0])
            outName = kOut;
        this->Self()->ReleasePins();
        HRESULT hr = CreateInputPin(&m_pInput, 0, inName);
        if (SUCCEEDED(hr))
            hr = CreateOutputPin(&m_pOutput, 1, outName);
        if (FAILED(hr) || hr != S_OK) {
            if (m_pInput) {
                In* p = m_pInput;
                m_pInput = nullptr;
                static_cast<IPin*>(p)->Release();
            }
            return FAILED(hr) ? hr : E_FAIL;
        }
        return S_OK;
    }
    HRESULT CreatePins(const char* inName, const char* outName)
    {
        WCHAR in[128], out[128];
        StoreName(in, inName);
        StoreName(out, outName);
        return CreatePins(inName ? in : nullptr, outName ? out : nullptr);
    }

    // FinalConstruct of a two-pin filter: the pins, told their filter at
    // once (not only once it joins a graph), and the free-threaded marshaler.
    HRESULT CreatePinsAndMarshaler(const char* inName, const char* outName)
    {
        HRESULT hr = CreatePins(inName, outName);
        if (SUCCEEDED(hr))
            hr = this->CreateMarshaler();
        if (m_pInput)
            m_pInput->SetFilter(this->Self());
        if (m_pOutput)
            m_pOutput->SetFilter(this->Self());
        return hr;
    }

    template <class P>
    static HRESULT CreatePinObject(P** pp, int index, const WCHAR* name)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        CComObject<P>* p = new (std::nothrow) CComObject<P>();
        if (!p)
            return E_OUTOFMEMORY;
        p->SetIndex(index);
        // One reference through the pin's IPin; the object lock needs no set-up.
        static_cast<IPin*>(p)->AddRef();
        p->SetName(name);
        *pp = p;
        return S_OK;
    }
    HRESULT CreateInputPin(In** pp, int index, const WCHAR* name) { return CreatePinObject(pp, index, name); }
    HRESULT CreateOutputPin(Out** pp, int index, const WCHAR* name) { return CreatePinObject(pp, index, name); }

    // ---- default hooks
    void ReleasePins() { ReleasePinObjects(); }

    HRESULT GetPin(int index, IPin** ppPin)
    {
        if (!ppPin)
            return E_POINTER;
        *ppPin = nullptr;
        if (!m_pInput || !m_pOutput)
            return S_FALSE;
        if (index == 0)
            return static_cast<IPin*>(m_pInput)->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
        if (index == 1)
            return static_cast<IPin*>(m_pOutput)->QueryInterface(IID_IPin, reinterpret_cast<void**>(ppPin));
        return S_FALSE;
    }

    HRESULT QueryPeerInterface(int index, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        IPin* peer = nullptr;
        if (index == 0 && m_pOutput)
            peer = m_pOutput->GetConnected();
        else if (index == 1 && m_pInput)
            peer = m_pInput->GetConnected();
        if (!peer)
            return E_NOINTERFACE;
        return peer->QueryInterface(riid, ppv);
    }

    HRESULT OnQualityNotify(int index, IBaseFilter* sender, Quality q)
    {
        if (index == 1 && m_pInput)
            return m_pInput->ForwardQuality(sender, q);
        return S_OK;
    }

    bool ArePinsConnected() const
    {
        return m_pInput && m_pOutput && m_pInput->IsConnected() && m_pOutput->IsConnected();
    }

    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
    {
        if (this->Self()->ArePinsConnected() || state == State_Stopped) {
            HRESULT hr = m_pOutput ? m_pOutput->CommitAllocator(state != State_Stopped) : VFW_E_NOT_CONNECTED;
            if (hr == S_OK)
                this->SetState(state, tStart);
            return hr;
        }
        this->SetState(State_Stopped, 0);
        return VFW_E_WRONG_STATE;
    }

    HRESULT OnJoinFilterGraph(bool joining)
    {
        if (!m_pInput || !m_pOutput)
            return E_FAIL;
        if (joining) {
            m_pInput->SetFilter(this->Self());
            m_pOutput->SetFilter(this->Self());
        } else {
            DetachPins();
        }
        return S_OK;
    }

    void DetachPins()
    {
        if (m_pOutput)
            m_pOutput->SetFilter(nullptr);
        if (m_pInput)
            m_pInput->Detach();
        this->ResetGraphState();
    }

    void OnPinDisconnected(int index)
    {
        if (index == 0) {
            if (m_pInput)
                m_pInput->MediaType().SetMediaType(nullptr);
            if (m_pOutput && !m_pOutput->IsConnected())
                m_pOutput->MediaType().SetMediaType(nullptr);
        } else if (index == 1) {
            if (m_pOutput && m_pInput && !m_pInput->IsConnected())
                m_pOutput->MediaType().SetMediaType(nullptr);
        }
    }

    HRESULT EndOfStream(int)
    {
        IPin* peer = OutputPeer();
        return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
    }
    HRESULT BeginFlush(int)
    {
        IPin* peer = OutputPeer();
        return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
    }
    HRESULT EndFlush(int)
    {
        IPin* peer = OutputPeer();
        return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
    }
    HRESULT NewSegment(int, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
    {
        IPin* peer = OutputPeer();
        return peer ? peer->NewSegment(tStart, tStop, dRate) : VFW_E_NOT_CONNECTED;
    }

protected:
    IPin* OutputPeer() const { return m_pOutput ? m_pOutput->GetConnected() : nullptr; }

    void ReleasePinObjects()
    {
        if (m_pOutput) {
            Out* p = m_pOutput;
            m_pOutput = nullptr;
            p->SetFilter(nullptr);
            static_cast<IPin*>(p)->Release();
        }
        if (m_pInput) {
            In* p = m_pInput;
            m_pInput = nullptr;
            p->Detach();
            static_cast<IPin*>(p)->Release();
        }
    }

    In* m_pInput = nullptr;
    Out* m_pOutput = nullptr;
};

template <class T, class In, class Out, class Policy = FrameworkAnsi>
class CTransInPlaceFilter : public CTransFilter<T, In, Out, Policy> {
    using Base = CTransFilter<T, In, Out, Policy>;

public:
    // Copy mode: the output delivers from another allocator than the one the
    // upstream pin delivers in, so Receive must copy each sample. Written
    // under the input pin's lock, read by the streaming thread.
    bool IsCopyMode() const { return m_bCopyMode.load(std::memory_order_acquire); }
    void SetCopyMode(bool on) { m_bCopyMode.store(on, std::memory_order_release); }

    bool CheckMediaType(int index, const AM_MEDIA_TYPE* pmt)
    {
        if (!pmt || pmt->majortype == GUID_NULL)
            return false;
        In* in = this->m_pInput;
        Out* out = this->m_pOutput;
        if (index == 0) {
            IPin* peer = out ? out->GetConnected() : nullptr;
            return !peer || peer->QueryAccept(pmt) == S_OK;
        }
        if (index == 1) {
            IPin* peer = in ? in->GetConnected() : nullptr;
            return peer && peer->QueryAccept(pmt) == S_OK;
        }
        return false;
    }

    HRESULT OnPinConnected(int index)
    {
        In* in = this->m_pInput;
        Out* out = this->m_pOutput;
        if (index == 0) {
            if (!out->IsConnected())
                return out->MediaType().SetMediaType(&in->MediaType().m_mt);
            return this->RequestReconnect(&in->MediaType().m_mt, static_cast<IPin*>(out));
        }
        if (index == 1)
            return this->RequestReconnect(nullptr, static_cast<IPin*>(in));
        return E_ABORT;
    }

    HRESULT MatchOutputAllocator(int, IMemAllocator* pAllocator, BOOL bReadOnly)
    {
        Out* out = this->m_pOutput;
        if (!out || !out->IsConnected())
            return S_OK;
        bool copy = !IsSameComObject(out->GetAllocator(), pAllocator);
        SetCopyMode(copy);
        if (!copy)
            return S_OK;
        if (out->GetAllocatorSource() != ALLOCSRC_UPSTREAM)
            return S_OK;
        HRESULT hr = out->TryAllocator(pAllocator, bReadOnly == TRUE);
        if (FAILED(hr)) {
            static_cast<IPin*>(out)->Disconnect();
            return hr;
        }
        SetCopyMode(!IsSameComObject(out->GetAllocator(), pAllocator));
        return S_OK;
    }

    // The downstream pin is told of the upstream allocator only when the
    // output passes samples through in place; in copy mode the output
    // delivers from its own connection's allocator, which the downstream pin
    // already holds.
    HRESULT NotifyAllocator(int index, IMemAllocator* pAllocator, BOOL bReadOnly)
    {
        HRESULT hr = this->Self()->MatchOutputAllocator(index, pAllocator, bReadOnly);
        if (FAILED(hr))
            return hr;
        Out* out = this->m_pOutput;
        if (out && out->IsConnected() && !IsCopyMode()) {
            IMemInputPin* peer = nullptr;
            HRESULT hr2 = out->GetPeerMemInputPin(&peer);
            if (FAILED(hr2))
                return hr2;
            hr = peer->NotifyAllocator(pAllocator, bReadOnly);
            peer->Release();
        }
        return hr;
    }

    HRESULT GetAllocator(int, IMemAllocator** ppAllocator)
    {
        if (!ppAllocator)
            return E_POINTER;
        *ppAllocator = nullptr;
        In* in = this->m_pInput;
        Out* out = this->m_pOutput;
        if (out && out->IsConnected() && in && out->GetAllocator() &&
            IsEqualMediaType(&out->MediaType().m_mt, &in->MediaType().m_mt)) {
            *ppAllocator = out->GetAllocator();
            (*ppAllocator)->AddRef();
            return S_OK;
        }
        return CreateAllocatorOfBuild<Policy>(&CreateMemoryAllocatorT, ppAllocator);
    }

    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES* pProps)
    {
        Out* out = this->m_pOutput;
        if (!out || !out->IsConnected())
            return E_NOTIMPL;
        IMemInputPin* peer = nullptr;
        HRESULT hr = out->GetPeerMemInputPin(&peer);
        if (FAILED(hr))
            return hr;
        hr = peer->GetAllocatorRequirements(pProps);
        peer->Release();
        return hr;
    }

    HRESULT GetUpstreamAllocator(int, IMemAllocator** ppAllocator, bool* writable, bool* readOnly)
    {
        *ppAllocator = nullptr;
        *writable = false;
        *readOnly = false;
        In* in = this->m_pInput;
        if (!in || !in->IsConnected())
            return S_FALSE;
        *ppAllocator = in->GetHeldAllocator();
        if (*ppAllocator)
            (*ppAllocator)->AddRef();
        *readOnly = in->IsReadOnly();
        *writable = !*readOnly;
        return S_OK;
    }

    HRESULT TryUpstreamTypes(int, IPin* receiver)
    {
        In* in = this->m_pInput;
        IPin* peer = in ? in->GetConnected() : nullptr;
        if (!peer)
            return E_FAIL;
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = peer->EnumMediaTypes(&types);
        if (hr == S_OK && types)
            hr = this->m_pOutput->TryMediaTypeList(receiver, types);
        else if (SUCCEEDED(hr))
            hr = E_FAIL;
        if (types)
            types->Release();
        return hr > 0 ? E_FAIL : hr;
    }

    // The output sample of copy mode: a buffer of the output pin's allocator
    // with a copy of `source` (data, times, flags and type). In copy mode raw
    // YUV video is copied line by line from the input's geometry to the
    // output's, and the copy's length is the output picture's size; outside
    // copy mode (a filter's own sample copied into the shared allocator) the
    // bytes are copied as they are. When
    // the new buffer carries a type of its own (downstream changes the
    // format), the output pin takes it first, under the filter lock, and the
    // copy follows the new type. The caller owns *ppOut. Without
    // waitForFilterLock a filter lock held elsewhere (a state change that may
    // be waiting for the caller's thread) gives VFW_E_WRONG_STATE. The copy's
    // own result goes to *copyResult when asked for (the sample is handed
    // out either way).
    HRESULT CopyToOutputSample(IMediaSample* source, IMediaSample** ppOut, bool waitForFilterLock = true,
                               HRESULT* copyResult = nullptr)
    {
        if (!source || !ppOut)
            return E_POINTER;
        *ppOut = nullptr;
        In* in = this->m_pInput;
        Out* out = this->m_pOutput;
        IMemAllocator* allocator = out ? out->GetAllocator() : nullptr;
        if (!in || !allocator)
            return VFW_E_NO_ALLOCATOR;
        const AM_MEDIA_TYPE* outType = &out->MediaType().m_mt;
        const bool video =
            IsCopyMode() && IsVideoMediaType(outType) && ValidateRawVideoMediaType(outType, FALSE) == S_OK;
        CVideoSampleProps videoProps;
        CSampleProps plainProps;
        CSampleProps& props = video ? videoProps : plainProps;
        IMediaSample* sample = nullptr;
        HRESULT hr = props.GetBuffer(allocator, &sample, 0);
        if (FAILED(hr))
            return hr;
        if (props.present & SPF_MEDIA_TYPE) {
            std::unique_lock<CObjectLock> lock(this->ObjectLock(), std::defer_lock);
            if (waitForFilterLock)
                lock.lock();
            else if (!lock.try_lock()) {
                sample->Release();
                return VFW_E_WRONG_STATE;
            }
            out->AcceptSampleMediaType(sample);
        }
        if (video) {
            videoProps.SetGeometry(&in->MediaType().m_mt, TRUE);
            videoProps.SetGeometry(&out->MediaType().m_mt, FALSE);
        }
        const HRESULT copied = props.CopySample(sample, source, SPF_ALL);
        if (copyResult)
            *copyResult = copied;
        if (SUCCEEDED(copied) && video)
            sample->SetActualDataLength(static_cast<LONG>(videoProps.dstImageBytes));
        *ppOut = sample;
        return S_OK;
    }

    // CopyToOutputSample for a copy that must take: when the copy fails no
    // sample is handed out, and the copy's failure is returned.
    HRESULT CopyToOutputSampleChecked(IMediaSample* source, IMediaSample** ppOut)
    {
        HRESULT copied = S_OK;
        HRESULT hr = CopyToOutputSample(source, ppOut, true, &copied);
        if (FAILED(hr) || SUCCEEDED(copied))
            return hr;
        (*ppOut)->Release();
        *ppOut = nullptr;
        return copied;
    }

    // ---- the way of an input sample downstream
    //
    // A filter's Receive does its own work around three steps:
    //   OutputSampleFor      the sample to send, held in a ComPtr: in copy
    //                        mode a copy of the input in a buffer of the
    //                        output's allocator, else the input itself;
    //   DeliverOutputSample  to the output pin's peer on the streaming
    //                        thread, then FollowDeliveredType;
    //   the ComPtr releases the sample to send.
    // An output pin that delivers from a thread of its own (CPinOutputThread)
    // queues the sample instead, and its OnSampleDelivered hook calls
    // FollowDeliveredType on that thread.

    // What becomes of a copy that did not take: it goes out all the same
    // with what could be written, or it is refused (its failure is returned
    // and nothing is delivered).
    enum class FailedCopy { Delivered, Refused };
    // The thread a sample goes downstream on: the streaming thread, or an
    // output pin's own thread (a stop holds the filter lock while it waits
    // for that thread).
    enum class DeliveringThread { Streaming, Output };

    // After a delivered sample carried a media type: the output pin's type
    // becomes the one its connection now has, so the next copy and the next
    // check see the new format. The connection's type is asked for with no
    // lock of this filter held and stored under the output pin's lock, and
    // on the streaming thread under the filter lock as well.
    HRESULT TakeOutputConnectionType(DeliveringThread thread = DeliveringThread::Streaming)
    {
        Out* out = this->m_pOutput;
        IPin* peer = out ? out->GetConnected() : nullptr;
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        AM_MEDIA_TYPE mt;
        PrepareMediaType(&mt, nullptr, nullptr);
        HRESULT hr = peer->ConnectionMediaType(&mt);
        if (SUCCEEDED(hr)) {
            std::unique_lock<CObjectLock> filterLock(this->ObjectLock(), std::defer_lock);
            if (thread == DeliveringThread::Streaming)
                filterLock.lock();
            CAutoLock pinLock(out->ObjectLock());
            hr = out->MediaType().SetMediaType(&mt);
        }
        FreeMediaTypeContents(&mt);
        return hr;
    }

    // *ppOut (the caller's, a ComPtr's address): the sample to send for
    // `input`. Outside copy mode that is the input itself. In copy mode it
    // is a copy (CopyToOutputSample), and a media type the input carries
    // becomes the output pin's type first (TakeTypeForCopy). A buffer that
    // cannot be had is a failure; a copy that did not take goes as `failed`
    // says.
    HRESULT OutputSampleFor(IMediaSample* input, IMediaSample** ppOut, FailedCopy failed)
    {
        if (!input || !ppOut)
            return E_POINTER;
        if (!IsCopyMode()) {
            input->AddRef();
            *ppOut = input;
            return S_OK;
        }
        TakeTypeForCopy(input);
        return failed == FailedCopy::Refused ? CopyToOutputSampleChecked(input, ppOut)
                                             : CopyToOutputSample(input, ppOut);
    }

    // Delivers `sample` to the output pin's peer on the calling (streaming)
    // thread, after what the output pin's own thread still has queued, then
    // FollowDeliveredType. Returns the delivery's result or, after a delivery
    // that took, a failure to take the connection's type; with `typeResult`
    // the delivery's result alone, and the type's in *typeResult.
    HRESULT DeliverOutputSample(IMediaSample* sample, HRESULT* typeResult = nullptr)
    {
        Out* out = this->m_pOutput;
        IMemInputPin* peer = out ? out->GetPeerMemInput() : nullptr;
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        if constexpr (requires { out->Drain(); })
            out->Drain();
        const HRESULT delivered = DeliverSample(peer, sample);
        const HRESULT typed = FollowDeliveredType(sample, DeliveringThread::Streaming);
        if (typeResult) {
            *typeResult = typed;
            return delivered;
        }
        return delivered == S_OK && FAILED(typed) ? typed : delivered;
    }

    // After `sample` went downstream on `thread`, whatever downstream
    // answered: when it was passed on in place and carries a media type, the
    // output pin takes the type its connection now has
    // (TakeOutputConnectionType). In copy mode the output took the type
    // before the copy (TakeTypeForCopy). S_FALSE when there is nothing to
    // take.
    HRESULT FollowDeliveredType(IMediaSample* sample, DeliveringThread thread)
    {
        if (!sample || IsCopyMode())
            return S_FALSE;
        AM_MEDIA_TYPE* carried = nullptr;
        const bool typed = sample->GetMediaType(&carried) == S_OK && carried;
        if (carried)
            DestroyMediaType(carried);
        return typed ? TakeOutputConnectionType(thread) : S_FALSE;
    }

    // Copy mode, before `input` is copied: a media type it carries (which
    // the input pin has taken) becomes the output pin's type, since the copy
    // carries it downstream. When the output's buffers do not hold the
    // picture of that type, what the output pin's own thread still has
    // queued goes first and the output's allocator gets buffers that do
    // (RenewPictureBuffers); a filter that has stopped keeps its allocator
    // as the stop left it.
    void TakeTypeForCopy(IMediaSample* input)
    {
        AM_MEDIA_TYPE* pmt = nullptr;
        if (input->GetMediaType(&pmt) != S_OK || !pmt) {
            if (pmt)
                DestroyMediaType(pmt);
            return;
        }
        Out* out = this->m_pOutput;
        bool renew = false;
        if (out) {
            CAutoLock lock(this->ObjectLock());
            CAutoLock pinLock(out->ObjectLock());
            renew = SUCCEEDED(out->SetCurrentMediaType(pmt)) && out->BuffersShortOfPicture();
        }
        DestroyMediaType(pmt);
        if (!renew)
            return;
        if constexpr (requires { out->Drain(); })
            out->Drain();
        CAutoLock lock(this->ObjectLock());
        if (!this->IsStopped())
            out->RenewPictureBuffers();
    }

    // The default QueryPeerInterface already answers IPin for the output's
    // media type enumeration (the input's peer).

protected:
    std::atomic<bool> m_bCopyMode{false};
};
