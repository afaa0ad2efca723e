// The output side of every filter: initiates connections, negotiates the
// media type in a fixed order and chooses the allocator of the connection
// through an allocator policy mixed into the concrete pin class
// (CTransInPlaceAllocator or CStdAllocator, both on CAllocatorMatch).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include "framework/allocator_memory.h"
#include "framework/pinbase.h"
#include "framework/raw_format.h"

// Output pin over CPinBase that also exposes IMediaSeeking. The concrete Pin class, reached
// through Self(), supplies CheckMediaType and, from its allocator policy, ChooseAllocator and
// ReleaseAllocator. Connect runs the type negotiation below and then the allocator choice.
// m_pPeerMemInput is filled only once an allocator is agreed, and Deliver depends on it.
template <class Pin, class Filter, class Holder = CMTSingleEx>
class COutputPin : public CPinBase<Pin, Filter, Holder>, public IMediaSeeking {
    using Base = CPinBase<Pin, Filter, Holder>;

public:
    COutputPin() : Base(PINDIR_OUTPUT) {}
    // Drops a peer IMemInputPin reference that is still held because DisconnectPeer never ran.
    ~COutputPin() override
    {
        if (m_pPeerMemInput) {
            m_pPeerMemInput->Release();
            m_pPeerMemInput = nullptr;
        }
    }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        // IMediaSeeking is answered through QueryRedirInterface, so its calls land in the
        // forwarding methods at the end of the class; every other interface goes to the base pin.
        if (riid == IID_IMediaSeeking)
            return this->QueryRedirInterface(static_cast<IMediaSeeking*>(this), ppv);
        return Base::InternalQueryInterface(riid, ppv);
    }

    // ---- IPin, output side
    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override
    {
        if (!pReceivePin)
            return E_POINTER;
        // The object lock is held for the whole negotiation and allocator choice. TryMediaType,
        // OfferConnection, ConnectAllocator and DisconnectPeer all assume it is held.
        CAutoLock lock(this->ObjectLock());
        if (this->m_pConnected)
            return VFW_E_ALREADY_CONNECTED;
        if (!this->IsOppositeDirection(pReceivePin))
            return VFW_E_INVALID_DIRECTION;
        Filter* f = this->m_pFilter;
        if (f && !f->IsStopped())
            return VFW_E_NOT_STOPPED;

        HRESULT hr;
        // A caller's type with a major type is the only type tried. Otherwise the receiver's types
        // come first, then the pin's own. When both fail, the filter's upstream types are tried,
        // except on pin index 2 unless kUpstreamTypesForEveryPin is set.
        if (pmt && pmt->majortype != GUID_NULL) {
            hr = TryMediaType(pReceivePin, pmt);
        } else {
            hr = NegotiateMediaType(pReceivePin);
            if (FAILED(hr)) {
                // Without a filter there are no upstream types to try, so this path gives
                // E_UNEXPECTED.
                if (this->m_nIndex != 2 || Filter::FrameworkPolicy::kUpstreamTypesForEveryPin)
                    hr = f ? f->TryUpstreamTypes(this->m_nIndex, pReceivePin) : E_UNEXPECTED;
                else
                    hr = VFW_E_TYPE_NOT_ACCEPTED;
            }
        }
        // A type has been agreed and the receiver is already held as m_pConnected. If the
        // allocator cannot be settled, the filter is told and the peer is dropped again, so a
        // failed Connect leaves the pin unconnected.
        if (SUCCEEDED(hr)) {
            hr = ConnectAllocator();
            if (SUCCEEDED(hr))
                return S_OK;
            this->NotifyFilterDisconnected(f);
            DisconnectPeer();
        }
        // A success code other than S_OK, such as S_FALSE from the upstream path, is not a
        // connection, so it becomes VFW_E_NO_ACCEPTABLE_TYPES.
        return hr > 0 ? VFW_E_NO_ACCEPTABLE_TYPES : hr;
    }

    // An output pin only initiates connections, so it never accepts one.
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }

    // Returns S_FALSE when there is nothing to disconnect and refuses while the filter runs. The
    // filter is notified before the allocator and peer are released.
    HRESULT Disconnect() override
    {
        CAutoLock lock(this->ObjectLock());
        if (!this->m_pConnected)
            return S_FALSE;
        Filter* f = this->m_pFilter;
        if (f && !f->IsStopped())
            return VFW_E_NOT_STOPPED;
        this->NotifyFilterDisconnected(f);
        DisconnectPeer();
        return S_OK;
    }

    // The streaming calls belong to input pins and are refused here.
    HRESULT EndOfStream() override { return E_NOTIMPL; }
    HRESULT BeginFlush() override { return E_NOTIMPL; }
    HRESULT EndFlush() override { return E_NOTIMPL; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

    // The upstream peer's types when the filter redirects IPin (an in-place
    // output lists what its input's peer offers), else the pin's own type.
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        CAutoLock lock(this->ObjectLock());
        ComPtr<IPin> target;
        // When the filter redirects IPin, the target's enumerator is handed out as it is.
        if (SUCCEEDED(this->QueryRedirTarget(IID_IPin, reinterpret_cast<void**>(&target))) && target)
            return target->EnumMediaTypes(ppEnum);
        return this->EnumOwnMediaTypes(ppEnum);
    }

    // ---- IQualityControl
    HRESULT Notify(IBaseFilter* pSelf, Quality q) override
    {
        Filter* f = this->m_pFilter;
        if (!f)
            return E_UNEXPECTED;
        // Chosen at compile time: quality messages go straight to the input pin's ForwardQuality,
        // or to the filter's handler with this pin's index.
        if constexpr (Filter::FrameworkPolicy::kQualityStraightThrough)
            return f->InputPin() ? f->InputPin()->ForwardQuality(pSelf, q) : VFW_E_NOT_CONNECTED;
        else
            return f->OnQualityNotify(this->m_nIndex, pSelf, q);
    }
    HRESULT SetSink(IQualityControl*) override { return E_NOTIMPL; }

    // ---- negotiation (called with the pin lock held by Connect)
    HRESULT GetPeerMemInputPin(IMemInputPin** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (!this->m_pConnected)
            return VFW_E_NOT_CONNECTED;
        // The caller owns the returned reference.
        return this->m_pConnected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(pp));
    }

    // Pin-class hook: make pmt the pin's current type (a pin that derives its
    // type from the offer replaces this).
    HRESULT SetCurrentMediaType(const AM_MEDIA_TYPE* pmt) { return this->m_mt.SetMediaType(pmt); }

    // The current type is saved first and put back on any failure, so a rejected offer leaves the
    // holder as it was. CheckMediaType runs before anything is touched. Positive codes become
    // VFW_E_TYPE_NOT_ACCEPTED.
    HRESULT TryMediaType(IPin* receiver, const AM_MEDIA_TYPE* pmt)
    {
        if (!pmt)
            return E_POINTER;
        if (!this->Self()->CheckMediaType(pmt))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // InitMediaTypeCopy fills raw storage without freeing it first, so an uninitialised local
        // is fine here. Both exits free its contents.
        AM_MEDIA_TYPE saved;
        HRESULT hr = InitMediaTypeCopy(&saved, &this->m_mt.m_mt);
        if (FAILED(hr))
            return hr;
        hr = this->Self()->SetCurrentMediaType(pmt);
        if (SUCCEEDED(hr)) {
            hr = OfferConnection(receiver);
            if (SUCCEEDED(hr)) {
                FreeMediaTypeContents(&saved);
                return S_OK;
            }
        }
        // The result of restoring the saved type is not checked.
        this->m_mt.SetMediaType(&saved);
        FreeMediaTypeContents(&saved);
        return hr > 0 ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    // The receiver is given a private deep copy of the current type, not the holder's own record.
    // Only an exact S_OK from both ReceiveConnection and OnPinConnected connects. If
    // OnPinConnected fails, the receiver is told to disconnect.
    HRESULT OfferConnection(IPin* receiver)
    {
        if (!this->m_mt.IsMediaTypeSet())
            return VFW_E_TYPE_NOT_ACCEPTED;
        AM_MEDIA_TYPE mt;
        HRESULT hr = InitMediaTypeCopy(&mt, &this->m_mt.m_mt);
        if (FAILED(hr))
            return hr;
        // The receiver becomes m_pConnected, with a reference of its own, before
        // ReceiveConnection, so the pin already reads as connected during that call and
        // OnPinConnected.
        receiver->AddRef();
        if (this->m_pConnected)
            this->m_pConnected->Release();
        this->m_pConnected = receiver;
        hr = receiver->ReceiveConnection(static_cast<IPin*>(this), &mt);
        if (hr == S_OK) {
            Filter* f = this->m_pFilter;
            hr = f ? f->OnPinConnected(this->m_nIndex) : E_UNEXPECTED;
            if (hr != S_OK)
                receiver->Disconnect();
        }
        FreeMediaTypeContents(&mt);
        if (hr == S_OK)
            return S_OK;
        // On failure the reference taken above is dropped and the pin reads as unconnected again.
        IPin* p = this->m_pConnected;
        this->m_pConnected = nullptr;
        p->Release();
        return hr > 0 ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    // Types are fetched one at a time after a Reset. Each is destroyed after its trial, and the
    // first S_OK ends the loop. The error of a rejected type is discarded, so running off the end
    // yields VFW_E_NO_ACCEPTABLE_TYPES, while an enumerator error is passed on.
    HRESULT TryMediaTypeList(IPin* receiver, IEnumMediaTypes* types)
    {
        HRESULT hr = types->Reset();
        if (FAILED(hr))
            return hr;
        for (;;) {
            AM_MEDIA_TYPE* pmt = nullptr;
            hr = types->Next(1, &pmt, nullptr);
            if (hr != S_OK) {
                // A type handed back together with a code other than S_OK is still freed.
                if (pmt)
                    DestroyMediaType(pmt);
                return FAILED(hr) ? hr : VFW_E_NO_ACCEPTABLE_TYPES;
            }
            if (!pmt)  // a broken enumerator: "one fetched" but no type
                return VFW_E_NO_ACCEPTABLE_TYPES;
            hr = TryMediaType(receiver, pmt);
            DestroyMediaType(pmt);
            if (hr == S_OK)
                return S_OK;
        }
    }

    // Tries the types of the enumerator an EnumMediaTypes call answered with
    // hr and types.
    HRESULT TryEnumeratedTypes(IPin* receiver, HRESULT hr, IEnumMediaTypes* types)
    {
        // A successful EnumMediaTypes that returned no enumerator, or returned S_FALSE, counts as
        // having no acceptable types.
        if (hr == S_OK && types)
            hr = TryMediaTypeList(receiver, types);
        else if (SUCCEEDED(hr))
            hr = VFW_E_NO_ACCEPTABLE_TYPES;
        return hr > 0 ? VFW_E_NO_ACCEPTABLE_TYPES : hr;
    }

    HRESULT TryReceiverTypes(IPin* receiver)
    {
        ComPtr<IEnumMediaTypes> types;
        const HRESULT hr = receiver->EnumMediaTypes(&types);
        return TryEnumeratedTypes(receiver, hr, types);
    }

    HRESULT TryOwnTypes(IPin* receiver)
    {
        ComPtr<IEnumMediaTypes> types;
        // This goes through the pin class's EnumMediaTypes, which in this class may list the
        // upstream peer's types.
        const HRESULT hr = this->Self()->EnumMediaTypes(&types);
        return TryEnumeratedTypes(receiver, hr, types);
    }

    HRESULT NegotiateMediaType(IPin* receiver)
    {
        if (!receiver)
            return E_POINTER;
        // The receiver's preferences are tried before the pin's own.
        HRESULT hr = TryReceiverTypes(receiver);
        if (FAILED(hr))
            hr = TryOwnTypes(receiver);
        return hr;
    }

    // The peer must expose IMemInputPin. Once the policy's ChooseAllocator succeeds, that
    // reference is kept in m_pPeerMemInput for Deliver and TryAllocator, replacing any held
    // before. Positive failures become E_FAIL.
    HRESULT ConnectAllocator()
    {
        ComPtr<IMemInputPin> peer;
        HRESULT hr = GetPeerMemInputPin(&peer);
        if (FAILED(hr))
            return hr;
        hr = this->Self()->ChooseAllocator(peer);
        if (SUCCEEDED(hr)) {
            if (m_pPeerMemInput)
                m_pPeerMemInput->Release();
            m_pPeerMemInput = peer.Detach();
            return S_OK;
        }
        return hr > 0 ? E_FAIL : hr;
    }

    // The allocator is decommitted and released and the peer's IMemInputPin dropped before the
    // peer is touched. m_pConnected is cleared before the peer's Disconnect, so the pin already
    // reads as unconnected during that call.
    void DisconnectPeer()
    {
        if (!this->m_pConnected)
            return;
        this->Self()->ReleaseAllocator();
        if (m_pPeerMemInput) {
            m_pPeerMemInput->Release();
            m_pPeerMemInput = nullptr;
        }
        IPin* peer = this->m_pConnected;
        this->m_pConnected = nullptr;
        peer->Disconnect();
        peer->Release();
    }

    // The peer's IMemInputPin held since the allocator was agreed.
    IMemInputPin* GetPeerMemInput() const { return m_pPeerMemInput; }

    // Delivers a sample downstream (VFW_E_NOT_CONNECTED without a peer).
    HRESULT Deliver(IMediaSample* pSample)
    {
        // No lock is taken. The held pointer is read once and the peer's Receive result is
        // returned unchanged.
        IMemInputPin* peer = m_pPeerMemInput;
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        return peer->Receive(pSample);
    }

    // ---- IMediaSeeking, redirected to the filter's peer target
#define VG_SEEK_REDIR(call)                                                                                            \
    ComPtr<IMediaSeeking> t;                                                                                           \
    if (FAILED(this->QueryRedirTarget(IID_IMediaSeeking, reinterpret_cast<void**>(&t))) || !t)                         \
        return E_NOTIMPL;                                                                                              \
    return t->call;
    // Each IMediaSeeking call goes to the redirect target when there is one, else returns
    // E_NOTIMPL. The macro declares the local t and returns from the method.
    HRESULT GetCapabilities(DWORD* p) override{VG_SEEK_REDIR(GetCapabilities(p))} HRESULT
        CheckCapabilities(DWORD* p) override{VG_SEEK_REDIR(CheckCapabilities(p))} HRESULT
        IsFormatSupported(const GUID* p) override{VG_SEEK_REDIR(IsFormatSupported(p))} HRESULT
        QueryPreferredFormat(GUID* p) override{VG_SEEK_REDIR(QueryPreferredFormat(p))} HRESULT
        GetTimeFormat(GUID* p) override{VG_SEEK_REDIR(GetTimeFormat(p))} HRESULT
        IsUsingTimeFormat(const GUID* p) override{VG_SEEK_REDIR(IsUsingTimeFormat(p))} HRESULT
        SetTimeFormat(const GUID* p) override{VG_SEEK_REDIR(SetTimeFormat(p))} HRESULT
        GetDuration(LONGLONG* p) override{VG_SEEK_REDIR(GetDuration(p))} HRESULT
        GetStopPosition(LONGLONG* p) override{VG_SEEK_REDIR(GetStopPosition(p))} HRESULT
        GetCurrentPosition(LONGLONG* p) override{VG_SEEK_REDIR(GetCurrentPosition(p))} HRESULT
        ConvertTimeFormat(LONGLONG* pt, const GUID* ptf, LONGLONG s,
                          const GUID* psf) override{VG_SEEK_REDIR(ConvertTimeFormat(pt, ptf, s, psf))} HRESULT
        SetPositions(LONGLONG* pc, DWORD fc, LONGLONG* ps,
                     DWORD fs) override{VG_SEEK_REDIR(SetPositions(pc, fc, ps, fs))} HRESULT
        GetPositions(LONGLONG* pc, LONGLONG* ps) override{VG_SEEK_REDIR(GetPositions(pc, ps))} HRESULT
        GetAvailable(LONGLONG* pe, LONGLONG* pl) override{VG_SEEK_REDIR(GetAvailable(pe, pl))} HRESULT
        SetRate(double d) override{VG_SEEK_REDIR(SetRate(d))} HRESULT
        GetRate(double* p) override{VG_SEEK_REDIR(GetRate(p))} HRESULT GetPreroll(LONGLONG* p) override
    {
        VG_SEEK_REDIR(GetPreroll(p))
    }
#undef VG_SEEK_REDIR

protected:
    // Counted reference, set by ConnectAllocator and released by DisconnectPeer or the destructor.
    IMemInputPin* m_pPeerMemInput = nullptr;
};

// ---------------------------------------------------------------- allocators

// A new framework allocator (CreateMemoryAllocatorT or CreateGreedAllocator)
// whose samples follow the framework build Policy.
template <class Policy>
HRESULT CreateAllocatorOfBuild(HRESULT (*create)(IMemAllocator**), IMemAllocator** pp)
{
    // The new allocator is handed out even when IMemAllocatorEx is missing. Only a successful
    // query turns SetTypeChangeByPointer on, and only when the policy asks for it.
    HRESULT hr = create(pp);
    if (SUCCEEDED(hr) && Policy::kSampleTypeChangeByPointer && pp && *pp) {
        ComPtr<IMemAllocatorEx> ex;
        if (SUCCEEDED((*pp)->QueryInterface(IID_IMemAllocatorEx, reinterpret_cast<void**>(&ex))) && ex)
            ex->SetTypeChangeByPointer(TRUE);
    }
    return hr;
}

// Where the held allocator came from. SetAllocator records it, and ReleaseAllocator resets it to
// ALLOCSRC_NONE.
enum AllocatorSource { ALLOCSRC_NONE = 0, ALLOCSRC_UPSTREAM = 1, ALLOCSRC_OWN = 2, ALLOCSRC_DOWNSTREAM = 3 };

// The allocator an output pin holds and where it came from. Pin is the
// concrete output pin class.
template <class Pin>
class CAllocatorMatch {
public:
    CAllocatorMatch() { std::memset(&m_props, 0, sizeof(m_props)); }
    ~CAllocatorMatch()
    {
        if (m_pAllocator) {
            m_pAllocator->Release();
            m_pAllocator = nullptr;
        }
    }
    CAllocatorMatch(const CAllocatorMatch&) = delete;
    CAllocatorMatch& operator=(const CAllocatorMatch&) = delete;

    // m_props is refilled from the new allocator, and is all zero for null. The new allocator is
    // AddRef'd before the old one is released. The mode is recorded even when the allocator is the
    // same pointer.
    void SetAllocator(IMemAllocator* a, AllocatorSource mode)
    {
        std::memset(&m_props, 0, sizeof(m_props));
        if (a)
            a->GetProperties(&m_props);
        if (a != m_pAllocator) {
            if (a)
                a->AddRef();
            if (m_pAllocator)
                m_pAllocator->Release();
            m_pAllocator = a;
        }
        m_mode = mode;
    }

    // The allocator is decommitted before its reference goes, and the member is cleared before the
    // Release. The committed flag and mode are reset, so a later allocator starts uncommitted.
    void ReleaseAllocator()
    {
        if (m_pAllocator) {
            m_pAllocator->Decommit();
            IMemAllocator* a = m_pAllocator;
            m_pAllocator = nullptr;
            a->Release();
        }
        std::memset(&m_props, 0, sizeof(m_props));
        m_bCommitted = false;
        m_mode = ALLOCSRC_NONE;
    }

    // Does nothing when the requested state already holds. Only an exact S_OK from Commit or
    // Decommit changes m_bCommitted. For example, a Decommit that returns S_FALSE gives E_FAIL and
    // the pin still counts as committed. After a successful Commit, m_props is read again.
    HRESULT CommitAllocator(bool commit)
    {
        Pin* pin = static_cast<Pin*>(this);
        if (!pin->IsConnected())
            return VFW_E_NOT_CONNECTED;
        if (!m_pAllocator)
            return VFW_E_NO_ALLOCATOR;
        CAutoLock lock(pin->ObjectLock());
        if (commit != m_bCommitted) {
            HRESULT hr;
            if (commit) {
                hr = m_pAllocator->Commit();
                if (SUCCEEDED(hr)) {
                    std::memset(&m_props, 0, sizeof(m_props));
                    m_pAllocator->GetProperties(&m_props);
                }
            } else {
                hr = m_pAllocator->Decommit();
            }
            if (FAILED(hr))
                return hr;
            if (hr != S_OK)
                return E_FAIL;
            m_bCommitted = commit;
        }
        return S_OK;
    }

    // A read-only allocator is notified as it is, without SetProperties. Otherwise SetProperties
    // must return S_OK and the actual properties must pass VerifyAllocatorProperties. The
    // NotifyAllocator result is returned unchanged.
    static HRESULT SetAllocatorAndNotify(IMemInputPin* peer, IMemAllocator* a, ALLOCATOR_PROPERTIES* required,
                                         bool readOnly)
    {
        if (!readOnly) {
            ALLOCATOR_PROPERTIES actual;
            std::memset(&actual, 0, sizeof(actual));
            HRESULT hr = a->SetProperties(required, &actual);
            if (hr != S_OK)
                return hr;
            hr = VerifyAllocatorProperties(required, &actual);
            if (hr != S_OK)
                return hr;
        }
        return peer->NotifyAllocator(a, readOnly ? TRUE : FALSE);
    }

    // Only an S_OK from GetAllocator with a non-null allocator is used. Here any success code from
    // SetProperties, the check and NotifyAllocator is accepted, and the allocator is then held as
    // downstream.
    HRESULT UsePeerAllocator(IMemInputPin* peer, ALLOCATOR_PROPERTIES* required, bool readOnly)
    {
        ComPtr<IMemAllocator> a;
        HRESULT hr = peer->GetAllocator(&a);
        if (hr != S_OK || !a)
            return FAILED(hr) ? hr : E_FAIL;
        ALLOCATOR_PROPERTIES actual;
        std::memset(&actual, 0, sizeof(actual));
        hr = a->SetProperties(required, &actual);
        if (SUCCEEDED(hr))
            hr = VerifyAllocatorProperties(required, &actual);
        if (SUCCEEDED(hr))
            hr = peer->NotifyAllocator(a, readOnly ? TRUE : FALSE);
        if (SUCCEEDED(hr))
            SetAllocator(a, ALLOCSRC_DOWNSTREAM);
        if (SUCCEEDED(hr))
            return S_OK;
        return FAILED(hr) ? hr : E_FAIL;
    }

    // Moves the connection to the allocator newly notified to the filter's
    // input while this pin holds the upstream allocator.
    HRESULT TryAllocator(IMemAllocator* candidate, bool readOnly)
    {
        if (!candidate)
            return E_POINTER;
        ALLOCATOR_PROPERTIES cand;
        std::memset(&cand, 0, sizeof(cand));
        candidate->GetProperties(&cand);
        if (readOnly && VerifyAllocatorProperties(&m_props, &cand) != S_OK)
            return S_FALSE;
        ALLOCATOR_PROPERTIES requested = cand;
        if (!readOnly)
            MergeAllocatorProperties(&requested, &m_props);
        Pin* pin = static_cast<Pin*>(this);
        IMemInputPin* peer = pin->GetPeerMemInput();
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        HRESULT hr = SetAllocatorAndNotify(peer, candidate, &requested, readOnly);
        // ReleaseAllocator decommits the old allocator and clears the committed flag, so the
        // candidate is held uncommitted.
        if (hr == S_OK) {
            ReleaseAllocator();
            SetAllocator(candidate, ALLOCSRC_UPSTREAM);
            return S_OK;
        }
        // After a refusal, a writable candidate is given back its earlier properties, and the peer
        // is notified of the held allocator again. S_FALSE means the old allocator was kept.
        if (!readOnly) {
            ALLOCATOR_PROPERTIES actual;
            HRESULT hr2 = candidate->SetProperties(&cand, &actual);
            if (hr2 != S_OK)
                return FAILED(hr2) ? hr2 : E_FAIL;
        }
        hr = m_pAllocator ? peer->NotifyAllocator(m_pAllocator, FALSE) : VFW_E_NO_ALLOCATOR;
        if (hr == S_OK)
            return S_FALSE;
        return FAILED(hr) ? hr : E_FAIL;
    }

    IMemAllocator* GetAllocator() const { return m_pAllocator; }
    AllocatorSource GetAllocatorSource() const { return m_mode; }
    bool IsCommitted() const { return m_bCommitted; }

protected:
    // Properties of the held allocator, taken when it is set and after each successful Commit; all
    // zero when none is held.
    ALLOCATOR_PROPERTIES m_props;
    IMemAllocator* m_pAllocator = nullptr;
    // Tracks only commits made through CommitAllocator.
    bool m_bCommitted = false;
    AllocatorSource m_mode = ALLOCSRC_NONE;
};

// The output of an in-place filter: the upstream allocator passed through
// where possible, else the peer's, else a new greedy allocator.
template <class Pin>
class CTransInPlaceAllocator : public CAllocatorMatch<Pin> {
public:
    // Pin-class hook: whether a read-only upstream allocator that already
    // meets the requirements is passed on downstream (read-only).
    static constexpr bool ShareReadOnlyUpstream() { return true; }
    // Pin-class hook: the pin's own minimum requirements (a pin may answer
    // from its filter's settings with a member of its own).
    static void GetOwnRequirements(ALLOCATOR_PROPERTIES* p)
    {
        // The least an in-place output needs: one buffer of one byte, alignment 1, no prefix.
        p->cBuffers = 1;
        p->cbBuffer = 1;
        p->cbAlign = 1;
        p->cbPrefix = 0;
    }
    // Pin-class hook: adjust the merged downstream requirements (the pin's
    // media type is known here).
    static void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES*) {}

    // A peer that cannot state requirements counts as all zero. The pin's own minimum is merged
    // in, then the pin hook adjusts the result, then it is clamped. Always returns S_OK.
    HRESULT GetRequirements(IMemInputPin* peer, ALLOCATOR_PROPERTIES* props)
    {
        if (FAILED(peer->GetAllocatorRequirements(props)))
            std::memset(props, 0, sizeof(*props));
        ALLOCATOR_PROPERTIES own;
        static_cast<Pin*>(this)->GetOwnRequirements(&own);
        MergeAllocatorProperties(props, &own);
        static_cast<Pin*>(this)->AdjustAllocatorRequirements(props);
        ClampAllocatorProperties(props);
        return S_OK;
    }

    // The requirements for copies of the picture of the pin's current type:
    // those above, with buffers that hold the picture whatever the peer
    // asks for (it may state no buffer size at all).
    HRESULT GetPictureRequirements(IMemInputPin* peer, ALLOCATOR_PROPERTIES* props)
    {
        GetRequirements(peer, props);
        // The picture size is capped at INT32_MAX, so the LONG cast cannot turn negative. For
        // example, 3,000,000,000 bytes becomes 2147483647.
        const DWORD image = std::min<DWORD>(GetPicImageSize(&static_cast<Pin*>(this)->MediaType().m_props), INT32_MAX);
        props->cbBuffer = std::max(props->cbBuffer, static_cast<LONG>(image));
        return S_OK;
    }

    // Whether the held allocator's buffers are too small for a copy of the
    // picture of the pin's current type.
    bool BuffersShortOfPicture()
    {
        ALLOCATOR_PROPERTIES props;
        std::memset(&props, 0, sizeof(props));
        if (!this->m_pAllocator || FAILED(this->m_pAllocator->GetProperties(&props)))
            return false;
        const DWORD image = GetPicImageSize(&static_cast<Pin*>(this)->MediaType().m_props);
        // A negative cbBuffer counts as 0, so any picture of one byte or more is short. With no
        // allocator, or when GetProperties fails, the answer is false.
        return image > static_cast<DWORD>(std::max<LONG>(props.cbBuffer, 0));
    }

    // While the connection runs: the held allocator is decommitted, given
    // the picture requirements above and committed again, and the peer is
    // told of it again (its properties changed). A buffer still out leaves
    // the properties as they were (VFW_E_BUFFERS_OUTSTANDING), committed
    // again all the same; the first failure is returned.
    HRESULT RenewPictureBuffers()
    {
        // The second CommitAllocator runs even when the decommit or SetProperties failed, so the
        // allocator does not stay decommitted. The peer is notified only when every step
        // succeeded.
        IMemInputPin* peer = static_cast<Pin*>(this)->GetPeerMemInput();
        IMemAllocator* allocator = this->m_pAllocator;
        if (!peer || !allocator)
            return VFW_E_NOT_CONNECTED;
        ALLOCATOR_PROPERTIES req, actual;
        std::memset(&req, 0, sizeof(req));
        std::memset(&actual, 0, sizeof(actual));
        GetPictureRequirements(peer, &req);
        HRESULT hr = this->CommitAllocator(false);
        if (SUCCEEDED(hr))
            hr = allocator->SetProperties(&req, &actual);
        const HRESULT committed = this->CommitAllocator(true);
        if (SUCCEEDED(hr))
            hr = committed;
        if (SUCCEEDED(hr))
            hr = peer->NotifyAllocator(allocator, FALSE);
        return hr;
    }

    // Tries three allocators in order: the upstream one, the peer's, then a new greedy one. The
    // first that passes SetAllocatorAndNotify with S_OK is held, together with its source. When
    // all fail, the last failure is returned, with positive codes as E_FAIL.
    HRESULT ChooseAllocator(IMemInputPin* peer)
    {
        Pin* pin = static_cast<Pin*>(this);
        auto* f = pin->GetFilter();
        if (!f)
            return E_UNEXPECTED;
        ComPtr<IMemAllocator> upstream;
        bool writable = false, readOnly = false;
        bool usable = true;
        HRESULT hr = f->GetUpstreamAllocator(pin->GetIndex(), &upstream, &writable, &readOnly);
        if (FAILED(hr))
            return hr;
        // An S_OK from the filter makes the upstream allocator usable. Another success code allows
        // it only when it is writable.
        if (hr == S_OK)
            usable = true;
        else
            usable = writable;

        ALLOCATOR_PROPERTIES up;
        std::memset(&up, 0, sizeof(up));
        if (upstream)
            upstream->GetProperties(&up);
        else
            usable = false;

        ALLOCATOR_PROPERTIES req;
        std::memset(&req, 0, sizeof(req));
        GetRequirements(peer, &req);
        // The upstream properties are merged into the requirements, so a chosen allocator is asked
        // for at least what upstream already uses where the merge keeps the larger value.
        MergeAllocatorProperties(&req, &up);

        if (readOnly && !Pin::ShareReadOnlyUpstream())
            usable = false;
        // An upstream allocator that falls short in any field is kept only when it is not
        // read-only, since only then can SetAllocatorAndNotify resize it.
        if (usable && (up.cBuffers < req.cBuffers || up.cbBuffer < req.cbBuffer || up.cbAlign < req.cbAlign ||
                       up.cbPrefix < req.cbPrefix))
            usable = !readOnly;

        ComPtr<IMemAllocator> downstream;
        // The peer's result is not checked; only an allocator it actually returns is tried.
        peer->GetAllocator(&downstream);

        hr = E_FAIL;
        bool done = false;
        if (usable) {
            hr = this->SetAllocatorAndNotify(peer, upstream, &req, readOnly);
            if (hr == S_OK) {
                this->SetAllocator(upstream, ALLOCSRC_UPSTREAM);
                done = true;
            }
        }
        if (!done && downstream) {
            // The peer's own allocator is always given the requirements and notified as writable.
            hr = this->SetAllocatorAndNotify(peer, downstream, &req, false);
            if (hr == S_OK) {
                this->SetAllocator(downstream, ALLOCSRC_DOWNSTREAM);
                done = true;
            }
        }
        if (!done) {
            ComPtr<IMemAllocator> own;
            // The greedy allocator is built with the filter's FrameworkPolicy, so its sample
            // behaviour follows that build.
            hr = CreateAllocatorOfBuild<typename Pin::FilterClass::FrameworkPolicy>(&CreateGreedAllocator, &own);
            if (SUCCEEDED(hr) && own) {
                hr = this->SetAllocatorAndNotify(peer, own, &req, false);
                if (hr == S_OK) {
                    this->SetAllocator(own, ALLOCSRC_OWN);
                    done = true;
                }
            }
        }
        if (done)
            return S_OK;
        return FAILED(hr) ? hr : E_FAIL;
    }
};

// An output with buffers of its own: the peer's allocator, else a new
// CMemoryAllocatorT.
template <class Pin, int Variant = 0>
class CStdAllocator : public CAllocatorMatch<Pin> {
public:
    // Pin-class hook: adjust the merged requirements.
    static void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES*) {}
    // Pin-class hook: how the pin's own allocator is made when the peer's
    // is not taken (CreateMemoryAllocatorT or CreateGreedAllocator).
    static HRESULT CreateOwnAllocator(IMemAllocator** pp) { return CreateMemoryAllocatorT(pp); }

    // Unlike the in-place policy, the result is not clamped. The minimum is cBuffers 1, cbBuffer
    // 1, cbAlign 1, cbPrefix 0, merged with the peer's requirements, which count as zero if the
    // peer fails.
    HRESULT GetRequirements(IMemInputPin* peer, ALLOCATOR_PROPERTIES* props)
    {
        if (FAILED(peer->GetAllocatorRequirements(props)))
            std::memset(props, 0, sizeof(*props));
        ALLOCATOR_PROPERTIES minimum = {1, 1, 1, 0};
        MergeAllocatorProperties(props, &minimum);
        static_cast<Pin*>(this)->AdjustAllocatorRequirements(props);
        return S_OK;
    }

    // Creation and SetProperties must each return exact S_OK, and a positive SetProperties code
    // becomes E_FAIL. The verify and NotifyAllocator steps accept any success code. The new
    // allocator is held as ALLOCSRC_OWN.
    HRESULT UseOwnAllocator(IMemInputPin* peer, ALLOCATOR_PROPERTIES* required, bool readOnly)
    {
        ComPtr<IMemAllocator> a;
        HRESULT hr = CreateAllocatorOfBuild<typename Pin::FilterClass::FrameworkPolicy>(&Pin::CreateOwnAllocator, &a);
        if (hr != S_OK || !a)
            return FAILED(hr) ? hr : E_FAIL;
        ALLOCATOR_PROPERTIES actual;
        std::memset(&actual, 0, sizeof(actual));
        hr = a->SetProperties(required, &actual);
        if (hr == S_OK)
            hr = VerifyAllocatorProperties(required, &actual);
        else if (SUCCEEDED(hr))
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = peer->NotifyAllocator(a, readOnly ? TRUE : FALSE);
        if (SUCCEEDED(hr))
            this->SetAllocator(a, ALLOCSRC_OWN);
        if (SUCCEEDED(hr))
            return S_OK;
        return hr;
    }

    HRESULT ChooseAllocator(IMemInputPin* peer)
    {
        if (!peer)
            return E_POINTER;
        ALLOCATOR_PROPERTIES req;
        std::memset(&req, 0, sizeof(req));
        GetRequirements(peer, &req);
        // The peer's allocator is preferred. Any failure there falls back to a new one made by the
        // pin's CreateOwnAllocator hook, and any success code ends as S_OK.
        HRESULT hr = this->UsePeerAllocator(peer, &req, false);
        if (FAILED(hr))
            hr = UseOwnAllocator(peer, &req, false);
        return FAILED(hr) ? hr : S_OK;
    }
};
