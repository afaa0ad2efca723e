// The filter half of the framework: IBaseFilter (with IMediaFilter and
// IPersist), graph membership, clock, state and name, and the reconnection
// helpers. T is the concrete filter class; every customisable operation is a
// hook, a member of T with a fixed name that the framework calls through T.
//
// The filter hooks, in one place (pin hooks: pinbase.h). "Default" names the
// class that supplies one; a filter must supply the hooks marked "yes", and
// may replace any other. `int pin` is the calling pin's index.
//
// | hook                                            | called by                                   | default | must |
// |-------------------------------------------------|---------------------------------------------|----------------------------|------|
// | static const CLSID& GetObjectCLSID()            | GetClassID, the object map                  | none | yes  | |
// HRESULT FinalConstruct() / void FinalRelease()  | CComObject creation and last Release        | CComObjectRootBase:
// nothing| no   | | HRESULT GetPin(int index, IPin**)               | EnumPins, FindPin (pin enumerator)          |
// CTransFilter: 0 in, 1 out  | yes* | | HRESULT ChangeState(FILTER_STATE, REFERENCE_TIME)| Stop, Pause, Run (filter
// lock held)        | CTransFilter: commit output allocator, SetState | yes* | | HRESULT OnJoinFilterGraph(bool
// joining)         | JoinFilterGraph                             | CTransFilter: attach/detach pins | yes* | | bool
// CheckMediaType(int pin, const AM_MEDIA_TYPE*)| the pins' CheckMediaType default          | CTransInPlaceFilter: the
// opposite peer accepts it | yes* | | HRESULT OnPinConnected(int pin)                 | a pin once connected |
// CTransInPlaceFilter: reconnect the other pin | yes* | | void OnPinDisconnected(int pin)                 | a pin's
// Disconnect                          | CTransFilter: clear types  | yes* | | void SetCopyMode(bool) | a pin's
// Disconnect (false)                  | CBaseFilter: nothing; CTransInPlaceFilter: store | no | | HRESULT
// QueryPeerInterface(int pin, REFIID, void**)| IKsPropertySet / IMediaSeeking redirection | CBaseFilter: E_NOINTERFACE;
// CTransFilter: the opposite pin's peer | no | | HRESULT OnQualityNotify(int pin, IBaseFilter*, Quality)| output pin's
// IQualityControl::Notify | CTransFilter: forward upstream | yes* | | HRESULT Receive(int pin, IMediaSample*)         |
// input pin's Receive (stream lock held)      | none                       | yes  | | HRESULT EndOfStream / BeginFlush
// / EndFlush (int pin), NewSegment(int pin, ...) | input pin | CTransFilter: pass downstream | yes* | | HRESULT
// GetAllocator(int pin, IMemAllocator**)  | input pin's IMemInputPin                    | CTransInPlaceFilter        |
// yes* | | HRESULT GetAllocatorRequirements(int pin, ALLOCATOR_PROPERTIES*)| input pin's IMemInputPin     |
// CTransInPlaceFilter        | yes* | | HRESULT NotifyAllocator(int pin, IMemAllocator*, BOOL readOnly)| input pin's
// IMemInputPin      | CTransInPlaceFilter        | yes* | | HRESULT MatchOutputAllocator(int pin, IMemAllocator*,
// BOOL)| CTransInPlaceFilter::NotifyAllocator | CTransInPlaceFilter  | no   | | HRESULT GetUpstreamAllocator(int pin,
// IMemAllocator**, bool*, bool*)| output pin's allocator choice | CTransInPlaceFilter | yes* | | HRESULT
// TryUpstreamTypes(int pin, IPin* receiver)| output pin's Connect                       | CTransInPlaceFilter        |
// yes* | | In* InputPin()                                  | output pin's quality forwarding             | CTransFilter
// | yes* | | bool ArePinsConnected() / void ReleasePins()    | CTransFilter::ChangeState / FinalRelease    |
// CTransFilter               | no   |
//
// yes*: supplied by CTransFilter / CTransInPlaceFilter; a filter built on
// CBaseFilter alone supplies it.
#pragma once

#include <atomic>
#include <cstring>
#include "framework/comobject.h"
#include "framework/enumerators.h"
#include "framework/media_type.h"
#include "framework/policy.h"
#include "platform/com.h"
#include "platform/dshow.h"

template <class T, class Policy = FrameworkAnsi>
class CBaseFilter : public CComObjectRootBase, public IBaseFilter {
public:
    using FrameworkPolicy = Policy;

    CBaseFilter() { m_wszName[0] = 0; }
    ~CBaseFilter() override
    {
        if (m_pClock) {
            m_pClock->Release();
            m_pClock = nullptr;
        }
    }

    T* Self() { return static_cast<T*>(this); }
    IBaseFilter* GetBaseFilter() { return static_cast<IBaseFilter*>(this); }
    IUnknown* CanonicalUnknown() { return static_cast<IBaseFilter*>(this); }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
            return ReturnInterface(static_cast<IBaseFilter*>(this), ppv);
        if (riid == IID_IMarshal && m_pMarshaler)
            return m_pMarshaler->QueryInterface(riid, ppv);
        return E_NOINTERFACE;
    }

    // The aggregated free-threaded marshaler, created by the filter's
    // FinalConstruct and released by its FinalRelease.
    HRESULT CreateMarshaler()
    {
        IUnknown* outer = m_pOuterUnknown ? m_pOuterUnknown : CanonicalUnknown();
        return CoCreateFreeThreadedMarshaler(outer, &m_pMarshaler);
    }
    void ReleaseMarshaler()
    {
        if (m_pMarshaler) {
            IUnknown* p = m_pMarshaler;
            m_pMarshaler = nullptr;
            p->Release();
        }
    }

    // ---- IPersist / IMediaFilter / IBaseFilter
    HRESULT GetClassID(CLSID* pClsid) override
    {
        if (!pClsid)
            return E_INVALIDARG;
        *pClsid = T::GetObjectCLSID();
        return S_OK;
    }

    HRESULT Stop() override
    {
        CFpuMaskGuard fpu;
        FILTER_STATE state;
        {
            CAutoLock lock(ObjectLock());
            state = m_State.load();
        }
        if (state == State_Running) {
            HRESULT hr = GetBaseFilter()->Pause();
            if (FAILED(hr))
                return hr;
        }
        CAutoLock lock(ObjectLock());
        return Self()->ChangeState(State_Stopped, 0);
    }

    HRESULT Pause() override
    {
        CFpuMaskGuard fpu;
        CAutoLock lock(ObjectLock());
        return Self()->ChangeState(State_Paused, 0);
    }

    HRESULT Run(REFERENCE_TIME tStart) override
    {
        CFpuMaskGuard fpu;
        FILTER_STATE state;
        {
            CAutoLock lock(ObjectLock());
            state = m_State.load();
        }
        if (state == State_Stopped) {
            HRESULT hr = GetBaseFilter()->Pause();
            if (FAILED(hr))
                return hr;
        }
        CAutoLock lock(ObjectLock());
        return Self()->ChangeState(State_Running, tStart);
    }

    HRESULT GetState(DWORD /*dwMilliSecsTimeout*/, FILTER_STATE* pState) override
    {
        if (!pState)
            return E_POINTER;
        *pState = m_State.load();
        return S_OK;
    }

    HRESULT SetSyncSource(IReferenceClock* pClock) override
    {
        CAutoLock lock(ObjectLock());
        if (pClock != m_pClock) {
            if (pClock)
                pClock->AddRef();
            if (m_pClock)
                m_pClock->Release();
            m_pClock = pClock;
        }
        return S_OK;
    }

    HRESULT GetSyncSource(IReferenceClock** ppClock) override
    {
        if (!ppClock)
            return E_POINTER;
        CAutoLock lock(ObjectLock());
        *ppClock = m_pClock;
        if (m_pClock)
            m_pClock->AddRef();
        return S_OK;
    }

    HRESULT EnumPins(IEnumPins** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        CAutoLock lock(ObjectLock());
        return CComDSEnum<CPinAccessor<T>>::CreateEnumerator(ppEnum, Self(), 0);
    }

    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override
    {
        if (!Id || !ppPin)
            return E_POINTER;
        *ppPin = nullptr;
        ComPtr<IEnumPins> pins;
        HRESULT hr = EnumPins(&pins);
        if (FAILED(hr))
            return hr;
        for (;;) {
            IPin* pin = nullptr;
            hr = pins->Next(1, &pin, nullptr);
            if (hr == S_FALSE)
                return VFW_E_NOT_FOUND;
            if (FAILED(hr))
                return hr;
            if (hr != S_OK)
                return E_FAIL;
            LPWSTR id = nullptr;
            hr = pin->QueryId(&id);
            if (FAILED(hr)) {
                pin->Release();
                return hr;
            }
            bool match = id && std::char_traits<WCHAR>::compare(id, Id, WideLength(Id) + 1) == 0;
            CoTaskMemFree(id);
            if (match) {
                *ppPin = pin;
                return S_OK;
            }
            pin->Release();
        }
    }

    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override
    {
        if (!pInfo)
            return E_INVALIDARG;
        std::memcpy(pInfo->achName, m_wszName, sizeof(m_wszName));
        pInfo->pGraph = m_pGraph;
        if (m_pGraph)
            m_pGraph->AddRef();
        return S_OK;
    }

    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override
    {
        WCHAR name[128];
        StoreName<Policy>(name, pName);
        CAutoLock lock(ObjectLock());
        if (pGraph && m_pGraph)
            return E_FAIL;
        ClearGraphData();
        if (pGraph) {
            m_pGraph = pGraph;
            IMediaEventSink* sink = nullptr;
            if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
                m_pEventSink = sink;
                sink->Release();
            }
            if (pName)
                std::memcpy(m_wszName, name, sizeof(name));
        }
        HRESULT hr = Self()->OnJoinFilterGraph(pGraph != nullptr);
        if (pGraph && FAILED(hr))
            ClearGraphData();
        return hr;
    }

    HRESULT QueryVendorInfo(LPWSTR* /*pVendorInfo*/) override { return E_NOTIMPL; }

    // ---- helpers
    HRESULT SetState(FILTER_STATE state, REFERENCE_TIME tStart)
    {
        if (state == State_Stopped || state == State_Paused) {
            m_State.store(state);
        } else if (state == State_Running) {
            m_tStart = tStart;
            m_State.store(state);
        }
        return S_OK;
    }

    void ResetGraphState()
    {
        m_State.store(State_Stopped);
        m_pGraph = nullptr;
        m_pEventSink = nullptr;
        if (m_pClock) {
            IReferenceClock* c = m_pClock;
            m_pClock = nullptr;
            c->Release();
        }
        m_tStart = 0;
        m_wszName[0] = 0;
    }

    HRESULT GraphReconnect(IPin* pin, const AM_MEDIA_TYPE* pmt)
    {
        if (!m_pGraph)
            return VFW_E_NOT_IN_GRAPH;
        IFilterGraph2* graph2 = nullptr;
        if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2))) && graph2) {
            HRESULT hr = graph2->ReconnectEx(pin, pmt);
            graph2->Release();
            return hr;
        }
        return m_pGraph->Reconnect(pin);
    }

    HRESULT RequestReconnect(const AM_MEDIA_TYPE* pmt, IPin* pin)
    {
        if (!m_pGraph)
            return VFW_E_NOT_IN_GRAPH;
        if (!pin)
            return E_POINTER;
        if (m_State.load() != State_Stopped)
            return VFW_E_NOT_STOPPED;
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)))
            return S_OK;
        if (peer)
            peer->Release();
        PIN_DIRECTION dir;
        HRESULT hr = pin->QueryDirection(&dir);
        if (FAILED(hr))
            return hr;
        if (dir == PINDIR_OUTPUT) {
            AM_MEDIA_TYPE current;
            std::memset(&current, 0, sizeof(current));
            hr = pin->ConnectionMediaType(&current);
            if (FAILED(hr))
                return hr;
            bool equal = pmt && IsEqualMediaType(&current, pmt);
            FreeMediaTypeContents(&current);
            if (equal)
                return S_OK;
        }
        return GraphReconnect(pin, pmt);
    }

    // ---- hook defaults every filter shares
    HRESULT QueryPeerInterface(int, REFIID, void** ppv)
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // Filters without an in-place copy mode ignore the framework's reset.
    void SetCopyMode(bool) {}

    // ---- accessors
    FILTER_STATE GetFilterState() const { return m_State.load(); }
    bool IsStopped() const { return m_State.load() == State_Stopped; }
    REFERENCE_TIME GetStartTime() const { return m_tStart; }
    IFilterGraph* GetGraph() const { return m_pGraph; }
    IMediaEventSink* GetEventSink() const { return m_pEventSink; }
    IReferenceClock* GetClock() const { return m_pClock; }
    const WCHAR* GetName() const { return m_wszName; }

protected:
    void ClearGraphData()
    {
        m_pGraph = nullptr;
        m_pEventSink = nullptr;
        m_wszName[0] = 0;
    }

    WCHAR m_wszName[128];
    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* m_pEventSink = nullptr;
    IReferenceClock* m_pClock = nullptr;
    // Written under the filter lock, read by the pins' streaming checks.
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    REFERENCE_TIME m_tStart = 0;
    IUnknown* m_pMarshaler = nullptr;
    CModuleLockHolder m_moduleLock;
};
