// The filter graph manager.
#include "platform/graph.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>
#include "interface_enum.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/strings.h"
#include "platform/sync.h"

namespace {
// One queued notification, kept exactly as Notify received it and handed back by GetEvent.
struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// The returned filter carries the reference QueryPinInfo added, so the caller must release it;
// null for a null pin or a failed query.
IBaseFilter* FilterOfPin(IPin* pin)
{
    PIN_INFO info;
    info.pFilter = nullptr;
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    return info.pFilter;  // referenced
}

// Each pin comes with the reference Next added and must be released by the caller; a failed
// enumeration gives an empty list.
std::vector<IPin*> PinsOf(IBaseFilter* f)
{
    std::vector<IPin*> pins;
    IEnumPins* e = nullptr;
    if (FAILED(f->EnumPins(&e)) || !e)
        return pins;
    IPin* p = nullptr;
    while (e->Next(1, &p, nullptr) == S_OK && p)
        pins.push_back(p);
    e->Release();
    return pins;
}

// The graph holds one reference per added filter, connects pins only directly, drives state
// changes downstream first and queues filter events for GetEvent and WaitForCompletion. Filters,
// clock, state and queued reconnections change under a recursive graph lock. The event queue has a
// lock of its own, so Notify never takes the graph lock, and a filter may post events while a
// state change holds it.
class CFilterGraph final
    : public VgRefCounted<IFilterGraph2, IMediaControl, IMediaEventSink, IMediaEventEx, IMediaFilter> {
public:
    // Manual-reset and unsignalled at first; Notify sets it and GetEvent clears it once the queue
    // is empty.
    CFilterGraph() { m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // IUnknown, IFilterGraph, IGraphBuilder and IFilterGraph2 all give the same IFilterGraph2
        // pointer, so identity comparisons through IUnknown agree.
        if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
            *ppv = static_cast<IFilterGraph2*>(this);
        else if (riid == IID_IMediaControl)
            *ppv = static_cast<IMediaControl*>(this);
        else if (riid == IID_IMediaEventSink)
            *ppv = static_cast<IMediaEventSink*>(this);
        else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
            *ppv = static_cast<IMediaEventEx*>(this);
        else if (riid == IID_IMediaFilter || riid == IID_IPersist)
            *ppv = static_cast<IMediaFilter*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // ---- IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override
    {
        if (!filter)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        for (auto& e : m_filters)
            if (e.filter == filter)
                return E_INVALIDARG;
        std::u16string n = name ? std::u16string(name) : std::u16string();
        // A taken name gets " 0001", " 0002" and so on appended to the original, so a second
        // "Renderer" becomes "Renderer 0001".
        for (int i = 1; FindByName(n) && i < 10000; ++i)
            n = (name ? std::u16string(name) : std::u16string()) + VgFormat(u" %04d", i);
        // The filter must accept the graph before the graph keeps it; on refusal nothing is stored
        // or referenced.
        HRESULT hr = filter->JoinFilterGraph(this, n.c_str());
        if (FAILED(hr))
            return hr;
        filter->AddRef();
        m_filters.push_back(Entry{filter, n});
        // A filter added after a clock was chosen joins that clock at once.
        if (m_clock)
            filter->SetSyncSource(m_clock);
        return S_OK;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter == filter; });
        if (it == m_filters.end())
            return VFW_E_NOT_FOUND;
        // Both ends of every connection are broken, so no other filter stays connected to one that
        // leaves.
        for (IPin* pin : PinsOf(filter)) {
            IPin* peer = nullptr;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                pin->Disconnect();
                peer->Disconnect();
                peer->Release();
            }
            pin->Release();
        }
        // The filter is cut loose from clock and graph before its entry goes. Its reference is
        // dropped last, since that release may destroy it.
        filter->SetSyncSource(nullptr);
        filter->JoinFilterGraph(nullptr, nullptr);
        m_filters.erase(it);
        filter->Release();
        return S_OK;
    }

    // The filters as they are now, in the order they were added; a filter
    // added or removed later does not change an enumerator made before.
    HRESULT EnumFilters(IEnumFilters** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        // The enumerator is built from this copy, taken under the lock.
        std::vector<IBaseFilter*> filters;
        for (auto& e : m_filters)
            filters.push_back(e.filter);
        *ppEnum = CInterfaceEnum<IEnumFilters, IBaseFilter>::Create(filters);
        return S_OK;
    }

    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** ppFilter) override
    {
        if (!name || !ppFilter)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        *ppFilter = FindByName(name);
        if (!*ppFilter)
            return VFW_E_NOT_FOUND;
        (*ppFilter)->AddRef();
        return S_OK;
    }

    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) override
    {
        if (!out || !in)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        // While the depth is above zero, ReconnectEx only queues requests. They run after the
        // outermost connection returns, never inside a pin's Connect.
        ++m_connectDepth;
        HRESULT hr = out->Connect(in, pmt);
        --m_connectDepth;
        if (m_connectDepth == 0)
            RunPendingReconnects();
        return hr;
    }

    HRESULT Reconnect(IPin* pin) override { return ReconnectEx(pin, nullptr); }

    HRESULT Disconnect(IPin* pin) override
    {
        if (!pin)
            return E_POINTER;
        // Only this pin is disconnected; its peer is left as it is.
        return pin->Disconnect();
    }

    HRESULT SetDefaultSyncSource() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        // An existing clock is kept; any failure to make the system clock is reported as
        // E_OUTOFMEMORY.
        if (!m_clock && FAILED(VgCreateSystemClock(&m_clock)))
            return E_OUTOFMEMORY;
        // Marks the clock as chosen so that a later Pause from stopped does not pick one again.
        m_clockChosen = true;
        for (auto& e : m_filters)
            e.filter->SetSyncSource(m_clock);
        return S_OK;
    }

    // ---- IGraphBuilder: no intelligent connect
    HRESULT Connect(IPin* out, IPin* in) override { return ConnectDirect(out, in, nullptr); }
    HRESULT Render(IPin*) override { return E_NOTIMPL; }
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** pp) override
    {
        if (pp)
            *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
    HRESULT Abort() override { return S_OK; }
    HRESULT ShouldOperationContinue() override { return S_OK; }

    // ---- IFilterGraph2
    HRESULT AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter** pp) override
    {
        if (pp)
            *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }

    HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* pmt) override
    {
        if (!pin)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        if (m_state != State_Stopped)
            return VFW_E_WRONG_STATE;
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            return VFW_E_NOT_CONNECTED;
        peer->Release();
        // Inside a connection the request is queued with its own reference on the pin and a deep
        // copy of the media type, both given back by FreePending. S_OK is returned before the
        // reconnection happens.
        if (m_connectDepth > 0) {
            Pending p{pin, nullptr};
            pin->AddRef();
            if (pmt) {
                p.type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
                if (!p.type || FAILED(CopyType(p.type, pmt))) {
                    CoTaskMemFree(p.type);
                    pin->Release();
                    return E_OUTOFMEMORY;
                }
            }
            m_pending.push_back(p);
            return S_OK;
        }
        return DoReconnect(pin, pmt);
    }

    // ---- IMediaControl
    HRESULT Run() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        REFERENCE_TIME start = 0;
        // Pausing first also lets Pause pick the default clock, which is read just below.
        if (m_state == State_Stopped) {
            HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        if (m_clock) {
            m_clock->GetTime(&start);
            // 10 ms ahead; a clock at the end of its range wraps.
            start = static_cast<REFERENCE_TIME>(static_cast<uint64_t>(start) + 100000u);
        }
        return Run(start);
    }

    HRESULT Pause() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        if (m_state == State_Stopped && !m_clockChosen)
            SetDefaultSyncSource();
        // A failure leaves the state as it was, though some filters may already be paused.
        HRESULT result = ForEachDownstreamFirst([](IBaseFilter* f) { return f->Pause(); });
        if (SUCCEEDED(result))
            m_state = State_Paused;
        return result;
    }

    HRESULT Stop() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        HRESULT result = ForEachDownstreamFirst([](IBaseFilter* f) { return f->Stop(); });
        // Set even if a filter failed to stop.
        m_state = State_Stopped;
        return result;
    }

    // ---- IMediaFilter: what a host uses to run the graph from a start time
    // of its own and to choose the graph's clock (null: no clock at all).
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (!pClassID)
            return E_POINTER;
        *pClassID = CLSID_FilterGraph;
        return S_OK;
    }

    HRESULT Run(REFERENCE_TIME start) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        if (m_state == State_Stopped) {
            HRESULT hr = Pause();
            if (FAILED(hr))
                return hr;
        }
        HRESULT result = ForEachDownstreamFirst([start](IBaseFilter* f) { return f->Run(start); });
        if (SUCCEEDED(result))
            m_state = State_Running;
        return result;
    }

    // The timeout is ignored and the state is returned at once.
    HRESULT GetState(DWORD, FILTER_STATE* pState) override
    {
        if (!pState)
            return E_POINTER;
        *pState = static_cast<FILTER_STATE>(m_state.load());
        return S_OK;
    }

    HRESULT SetSyncSource(IReferenceClock* clock) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        if (m_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // The new clock is referenced before the old one is released, so setting the same clock
        // again does not free it. A null clock leaves the graph with no clock, and Pause will not
        // replace it.
        if (clock)
            clock->AddRef();
        if (m_clock)
            m_clock->Release();
        m_clock = clock;
        m_clockChosen = true;
        for (auto& e : m_filters)
            e.filter->SetSyncSource(m_clock);
        return S_OK;
    }

    HRESULT GetSyncSource(IReferenceClock** pClock) override
    {
        if (!pClock)
            return E_POINTER;
        std::lock_guard<std::recursive_mutex> lock(m_graphLock);
        *pClock = m_clock;
        if (m_clock)
            m_clock->AddRef();
        // S_FALSE with a null pointer when the graph has no clock.
        return m_clock ? S_OK : S_FALSE;
    }

    HRESULT GetState(LONG, OAFilterState* pfs) override
    {
        if (!pfs)
            return E_POINTER;
        *pfs = m_state;
        return S_OK;
    }

    HRESULT StopWhenReady() override { return Stop(); }

    // ---- IMediaEventSink
    HRESULT Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override
    {
        // Events queue in arrival order. The Win32 event serves handle waiters, and the condition
        // variable wakes GetEvent and WaitForCompletion.
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_events.push_back(GraphEvent{code, p1, p2});
        SetEvent(m_event);
        m_eventArrived.notify_all();
        return S_OK;
    }

    // ---- IMediaEvent(Ex)
    HRESULT GetEventHandle(OAEVENT* h) override
    {
        if (!h)
            return E_POINTER;
        *h = reinterpret_cast<OAEVENT>(m_event);
        return S_OK;
    }

    HRESULT GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout) override
    {
        if (!code || !p1 || !p2)
            return E_POINTER;
        std::unique_lock<std::mutex> lock(m_eventLock);
        // A negative timeout waits forever and 0 just polls; E_ABORT when nothing arrived in time.
        if (!WaitFor(lock, msTimeout, [&] { return !m_events.empty(); }))
            return E_ABORT;
        GraphEvent e = m_events.front();
        m_events.pop_front();
        // The handle stays signalled while events remain queued.
        if (m_events.empty())
            ResetEvent(m_event);
        *code = e.code;
        *p1 = e.param1;
        *p2 = e.param2;
        return S_OK;
    }

    HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) override
    {
        if (!pEvCode)
            return E_POINTER;
        *pEvCode = 0;
        std::unique_lock<std::mutex> lock(m_eventLock);
        // Waits for a completion or abort event without removing it, so GetEvent still delivers
        // it. The first such event's code is reported, and 0 stays on timeout.
        auto done = [&] {
            for (auto& e : m_events)
                if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT)
                    return true;
            return false;
        };
        if (!WaitFor(lock, msTimeout, done))
            return E_ABORT;
        for (auto& e : m_events)
            if (e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT) {
                *pEvCode = e.code;
                break;
            }
        return S_OK;
    }

    // Event parameters are stored as given, so there is nothing to free, and the default-handling
    // switches do nothing.
    HRESULT CancelDefaultHandling(LONG) override { return S_OK; }
    HRESULT RestoreDefaultHandling(LONG) override { return S_OK; }
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND, LONG, LONG_PTR) override { return E_NOTIMPL; }
    HRESULT SetNotifyFlags(LONG flags) override
    {
        m_notifyFlags = flags;
        return S_OK;
    }
    HRESULT GetNotifyFlags(LONG* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = m_notifyFlags;
        return S_OK;
    }

private:
    // `filter` holds the reference taken in AddFilter; `name` is the unique name it was given.
    struct Entry {
        IBaseFilter* filter;
        std::u16string name;
    };
    // `pin` holds a reference; `type` is null or a CoTaskMemAlloc'd deep copy; FreePending gives
    // both back.
    struct Pending {
        IPin* pin;
        AM_MEDIA_TYPE* type;
    };

    ~CFilterGraph()
    {
        // Each RemoveFilter erases the last entry, so the loop ends with every filter disconnected
        // and released.
        Stop();
        while (!m_filters.empty())
            RemoveFilter(m_filters.back().filter);
        for (auto& p : m_pending)
            FreePending(p);
        if (m_clock)
            m_clock->Release();
        CloseHandle(m_event);
    }

    // Returns false only when a non-negative timeout expires with the predicate still false; the
    // predicate form of wait also handles spurious wake-ups.
    template <class Pred>
    bool WaitFor(std::unique_lock<std::mutex>& lock, LONG msTimeout, Pred pred)
    {
        if (msTimeout < 0)
            m_eventArrived.wait(lock, pred);
        else if (!m_eventArrived.wait_for(lock, std::chrono::milliseconds(msTimeout), pred))
            return false;
        return true;
    }

    // First entry with this name; no reference is added.
    IBaseFilter* FindByName(const std::u16string& name)
    {
        for (auto& e : m_filters)
            if (e.name == name)
                return e.filter;
        return nullptr;
    }

    static HRESULT CopyType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src)
    {
        *dst = *src;
        // After the field copy, the format pointer is replaced by a private copy of the block; on
        // allocation failure it stays null.
        dst->pbFormat = nullptr;
        if (src->cbFormat && src->pbFormat) {
            dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
            if (!dst->pbFormat)
                return E_OUTOFMEMORY;
            std::copy(src->pbFormat, src->pbFormat + src->cbFormat, dst->pbFormat);
        } else {
            // With no block the size is cleared too, so size and pointer agree.
            dst->cbFormat = 0;
        }
        // The copy shares pUnk and so takes its own reference.
        if (dst->pUnk)
            dst->pUnk->AddRef();
        return S_OK;
    }

    static void FreePending(Pending& p)
    {
        if (p.type) {
            CoTaskMemFree(p.type->pbFormat);
            if (p.type->pUnk)
                p.type->pUnk->Release();
            CoTaskMemFree(p.type);
        }
        p.pin->Release();
    }

    void RunPendingReconnects()
    {
        // A reconnection may ask for further ones; each runs once it is its turn.
        for (int guard = 0; !m_pending.empty() && guard < 64; ++guard) {
            // Copied out before the erase, which would invalidate the element.
            Pending p = m_pending.front();
            m_pending.erase(m_pending.begin());
            // Raising the depth makes requests made during this reconnection queue behind the
            // rest.
            ++m_connectDepth;
            DoReconnect(p.pin, p.type);
            --m_connectDepth;
            FreePending(p);
        }
        for (auto& p : m_pending)
            FreePending(p);
        m_pending.clear();
    }

    HRESULT DoReconnect(IPin* pin, const AM_MEDIA_TYPE* pmt)
    {
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            return VFW_E_NOT_CONNECTED;
        PIN_DIRECTION dir;
        HRESULT hr = pin->QueryDirection(&dir);
        if (FAILED(hr)) {
            peer->Release();
            return hr;
        }
        // Connect is called on the output side, whichever end was asked for.
        IPin* out = dir == PINDIR_OUTPUT ? pin : peer;
        IPin* in = dir == PINDIR_OUTPUT ? peer : pin;
        // Both pins are referenced before the peer's query reference is dropped, so they stay
        // alive through disconnection.
        out->AddRef();
        in->AddRef();
        peer->Release();
        out->Disconnect();
        in->Disconnect();
        // Reconnection requests made during this Connect are queued, not run inside it.
        ++m_connectDepth;
        hr = out->Connect(in, pmt);
        --m_connectDepth;
        out->Release();
        in->Release();
        return hr;
    }

    // Calls `call` on every filter, downstream first (each is called even after
    // a failure); the first failure is the answer.
    template <class Call>
    HRESULT ForEachDownstreamFirst(Call call)
    {
        HRESULT result = S_OK;
        for (IBaseFilter* f : DownstreamFirst()) {
            HRESULT hr = call(f);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        return result;
    }

    // Filters ordered so that every filter comes before the filters upstream
    // of it (renderers first).
    std::vector<IBaseFilter*> DownstreamFirst()
    {
        std::vector<IBaseFilter*> order;
        std::vector<IBaseFilter*> left;
        for (auto& e : m_filters)
            left.push_back(e.filter);
        while (!left.empty()) {
            bool progress = false;
            // Erasing inside a pass lets a later filter in the same pass become ready at once.
            for (auto it = left.begin(); it != left.end();) {
                bool ready = true;
                for (IPin* pin : PinsOf(*it)) {
                    PIN_DIRECTION dir;
                    IPin* peer = nullptr;
                    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
                        SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                        IBaseFilter* down = FilterOfPin(peer);
                        // Links to itself or to filters outside the waiting list do not hold a
                        // filter back.
                        if (down && down != *it && std::find(left.begin(), left.end(), down) != left.end())
                            ready = false;
                        if (down)
                            down->Release();
                        peer->Release();
                    }
                    pin->Release();
                }
                if (ready) {
                    order.push_back(*it);
                    it = left.erase(it);
                    progress = true;
                } else {
                    ++it;
                }
            }
            if (!progress) {  // a cycle: take the rest as they are
                order.insert(order.end(), left.begin(), left.end());
                break;
            }
        }
        return order;
    }

    // Recursive because methods call one another under it, such as Run calling Pause and Pause
    // calling SetDefaultSyncSource.
    std::recursive_mutex m_graphLock;
    std::vector<Entry> m_filters;
    std::vector<Pending> m_pending;
    // Nesting depth of connections under way; above zero, ReconnectEx queues instead of
    // reconnecting.
    int m_connectDepth = 0;
    // Holds one reference, or null for no clock.
    IReferenceClock* m_clock = nullptr;
    bool m_clockChosen = false;  // a clock (or none) was set: Pause keeps it
    // Written under the graph lock; read by GetState without it, so that a
    // caller asking for the state never waits for a transition.
    std::atomic<OAFilterState> m_state{State_Stopped};

    std::mutex m_eventLock;
    std::condition_variable m_eventArrived;
    // Guarded by m_eventLock; filled by Notify and drained only by GetEvent.
    std::deque<GraphEvent> m_events;
    HANDLE m_event = nullptr;
    LONG m_notifyFlags = 0;
};

VgBuiltinClass g_graphClass(CLSID_FilterGraph, &VgCreateInstanceOf<CFilterGraph>);
}  // namespace

HRESULT VgCreateFilterGraph(IFilterGraph2** graph)
{
    // Creates a graph directly, without an outer object, and returns its IFilterGraph2.
    return VgCreateInstanceOf<CFilterGraph>(nullptr, IID_IFilterGraph2, reinterpret_cast<void**>(graph));
}
