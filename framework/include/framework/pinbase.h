// What every pin shares: the pin data, the direction-independent IPin
// methods, the media-type list hook, quality control and the redirection of
// IKsPropertySet and IMediaSeeking to the neighbouring connection.
//
// Pin is the concrete pin class, Filter the concrete filter class, Holder the
// pin's media type holder (CMTSingle or CMTSingleEx).
//
// The pin hooks, in one place (filter hooks: basefilter.h). A pin class may
// replace any of them; none must be supplied. Each hook, what calls it, and
// the default:
//
//   bool CheckMediaType(const AM_MEDIA_TYPE*)
//       QueryAccept, ReceiveConnection, Connect, Receive of a typed sample;
//       CPinBase: the filter's CheckMediaType(pin index)
//   HRESULT EnumMediaTypes(IEnumMediaTypes**)
//       IPin::EnumMediaTypes, the output pin's Connect; CPinBase: the pin's one type
//   HRESULT AcceptSampleMediaType(IMediaSample*)
//       the input pin's Receive; CPinBase: a type change must pass CheckMediaType
//   static bool CanReconnectWhileRunning()
//       the input pin's ReceiveConnection; CInputPin: true
//   LONG MinimumUpstreamBuffers() (static constexpr, or a const member that
//   asks the filter)
//       the input pin's NotifyAllocator: a notified allocator with fewer
//       buffers is asked for this many before the pin takes it; CInputPin: 0
//   HRESULT SetCurrentMediaType(const AM_MEDIA_TYPE*)
//       the output pin once a type is agreed, an in-place filter's copy of a
//       typed sample; COutputPin: store it
//   HRESULT ChooseAllocator(IMemInputPin* peer)
//       the output pin's Connect; CTransInPlaceAllocator / CStdAllocator
//   void ReleaseAllocator()
//       the output pin's Disconnect; COutputPin
//   static bool ShareReadOnlyUpstream()
//       CTransInPlaceAllocator::ChooseAllocator; true
//   static void GetOwnRequirements(ALLOCATOR_PROPERTIES*)
//       CTransInPlaceAllocator; one buffer of one byte
//   static void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES*)
//       CStdAllocator, CTransInPlaceAllocator; nothing
//   static HRESULT CreateOwnAllocator(IMemAllocator**)
//       CStdAllocator, for an allocator of the pin's own; CreateMemoryAllocatorT
//   void OnSampleDelivered(IMediaSample*)
//       CPinOutputThread, after each sample it passed downstream; nothing (an
//       in-place filter's pin calls FollowDeliveredType from it)
#pragma once

#include <cstdio>
#include <cstring>
#include "framework/comobject.h"
#include "framework/enumerators.h"
#include "framework/media_type.h"
#include "framework/mtholder.h"
#include "framework/policy.h"
#include "platform/com.h"
#include "platform/dshow.h"

template <class Pin, class Filter, class Holder>
class CPinBase : public CComObjectRootBase, public IPin, public IQualityControl {
public:
    using FilterClass = Filter;

    explicit CPinBase(PIN_DIRECTION dir) : m_dir(dir) { m_wszName[0] = 0; }
    ~CPinBase() override
    {
        if (m_pConnected) {
            m_pConnected->Release();
            m_pConnected = nullptr;
        }
    }

    Pin* Self() { return static_cast<Pin*>(this); }
    IUnknown* CanonicalUnknown() { return static_cast<IPin*>(this); }
    IBaseFilter* GetBaseFilter() { return m_pFilter ? m_pFilter->GetBaseFilter() : nullptr; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IPin)
            return ReturnInterface(static_cast<IPin*>(this), ppv);
        if (riid == IID_IQualityControl)
            return ReturnInterface(static_cast<IQualityControl*>(this), ppv);
        return E_NOINTERFACE;
    }

    // ---- pin data
    void SetIndex(int index) { m_nIndex = index; }
    int GetIndex() const { return m_nIndex; }
    PIN_DIRECTION GetDirection() const { return m_dir; }
    void SetFilter(Filter* f) { m_pFilter = f; }
    Filter* GetFilter() const { return m_pFilter; }
    bool IsConnected() const { return m_pConnected != nullptr; }
    IPin* GetConnected() const { return m_pConnected; }
    const WCHAR* GetName() const { return m_wszName; }
    Holder& MediaType() { return m_mt; }
    const Holder& MediaType() const { return m_mt; }

    void SetName(const WCHAR* name)
    {
        if (name && name[0]) {
            StoreName<typename Filter::FrameworkPolicy>(m_wszName, name);
        } else {
            char text[32];
            std::snprintf(text, sizeof(text), m_dir == PINDIR_INPUT ? "In %u" : "Out %u",
                          static_cast<unsigned>(m_nIndex));
            StoreName(m_wszName, text);
        }
    }
    void SetName(const char* name)
    {
        WCHAR wide[128];
        StoreName(wide, name);
        SetName(name ? wide : nullptr);
    }

    // ---- IPin, common part
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override
    {
        if (!pInfo)
            return E_POINTER;
        pInfo->pFilter = nullptr;
        if (m_pFilter)
            m_pFilter->GetBaseFilter()->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pInfo->pFilter));
        pInfo->dir = m_dir;
        std::memcpy(pInfo->achName, m_wszName, sizeof(m_wszName));
        return S_OK;
    }

    HRESULT QueryId(LPWSTR* Id) override
    {
        if (!Id)
            return E_POINTER;
        size_t n = WideLength(m_wszName) + 1;
        auto* p = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
        *Id = p;
        if (!p)
            return E_OUTOFMEMORY;
        std::memcpy(p, m_wszName, n * sizeof(WCHAR));
        return S_OK;
    }

    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override
    {
        if (!pPinDir)
            return E_POINTER;
        *pPinDir = m_dir;
        return S_OK;
    }

    HRESULT ConnectedTo(IPin** pPin) override
    {
        if (!pPin)
            return E_POINTER;
        *pPin = nullptr;
        IPin* peer = m_pConnected;
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        peer->AddRef();
        *pPin = peer;
        return S_OK;
    }

    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override { return Self()->CheckMediaType(pmt) ? S_OK : S_FALSE; }

    HRESULT QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/) override { return E_NOTIMPL; }

    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override
    {
        if (!pmt)
            return E_POINTER;
        CAutoLock lock(ObjectLock());
        if (!m_pConnected)
            return VFW_E_NOT_CONNECTED;
        return InitMediaTypeCopy(pmt, &m_mt.m_mt);
    }

    // ---- the pin's media-type list (pin-level hook): one item, a copy of
    // the current type when one is set.
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
    {
        if (!ppmt)
            return E_POINTER;
        *ppmt = nullptr;
        if (index != 0 || !m_mt.IsMediaTypeSet())
            return S_FALSE;
        return CloneMediaTypeTo(&m_mt.m_mt, ppmt);
    }

    HRESULT EnumOwnMediaTypes(IEnumMediaTypes** ppEnum)
    {
        return CComDSEnum<CMediaTypesAccessor<Pin>>::CreateEnumerator(ppEnum, Self(), 0);
    }

    // ---- pin operations
    bool CheckMediaType(const AM_MEDIA_TYPE* pmt)
    {
        Filter* f = m_pFilter;
        return f ? f->CheckMediaType(m_nIndex, pmt) : false;
    }

    bool IsOppositeDirection(IPin* other)
    {
        if (!other)
            return false;
        PIN_DIRECTION dir;
        if (FAILED(other->QueryDirection(&dir)))
            return false;
        return dir != m_dir;
    }

    HRESULT GetPeerQualityControl(IQualityControl** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        IPin* peer = m_pConnected;
        if (!peer)
            return VFW_E_NOT_CONNECTED;
        return peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(pp));
    }

    HRESULT QueryRedirTarget(REFIID riid, void** ppv)
    {
        Filter* f = m_pFilter;
        if (!f) {
            if (ppv)
                *ppv = nullptr;
            return E_ABORT;
        }
        return f->QueryPeerInterface(m_nIndex, riid, ppv);
    }

    // The pin answers a redirected interface only while the neighbouring
    // connection has a target for it.
    template <class I>
    HRESULT QueryRedirInterface(I* self, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        ComPtr<IUnknown> target;
        HRESULT hr = QueryRedirTarget(VG_UUIDOF(I), reinterpret_cast<void**>(&target));
        if (FAILED(hr) || !target)
            return E_NOINTERFACE;
        return ReturnInterface(self, ppv);
    }

    // Takes the media type a sample carries (an in-band type change): S_FALSE
    // when it carries none, VFW_E_INVALIDMEDIATYPE when the pin refuses it,
    // else it becomes the pin's current type.
    HRESULT AcceptSampleMediaType(IMediaSample* pSample)
    {
        if (!pSample)
            return E_POINTER;
        AM_MEDIA_TYPE* pmt = nullptr;
        HRESULT hr = pSample->GetMediaType(&pmt);
        if (hr != S_OK) {
            if (pmt)
                DestroyMediaType(pmt);
            return hr;
        }
        if (!Self()->CheckMediaType(pmt))
            hr = VFW_E_INVALIDMEDIATYPE;
        else
            hr = m_mt.SetMediaType(pmt);
        DestroyMediaType(pmt);
        return hr;
    }

protected:
    // Tells the pin's filter f that the connection is gone; by the framework's
    // policy that also ends the filter's copy mode.
    void NotifyFilterDisconnected(Filter* f)
    {
        if (f) {
            f->OnPinDisconnected(m_nIndex);
            if (Filter::FrameworkPolicy::kClearCopyModeOnDisconnect)
                f->SetCopyMode(false);
        }
    }

    int m_nIndex = 0;
    PIN_DIRECTION m_dir;
    WCHAR m_wszName[128];
    IPin* m_pConnected = nullptr;
    Filter* m_pFilter = nullptr;
    Holder m_mt;
    CModuleLockHolder m_moduleLock;
};
