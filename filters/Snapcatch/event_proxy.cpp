// The grabber's event connection point, its event window and the pumping wait.
#include "event_proxy.h"

#include <cstdio>
#include <mutex>
#include <vector>
#include "platform/oleauto.h"
#include "snapcatch_iface.h"

namespace snapcatch {

// Waits for event while dispatching this thread's messages, so a handler on this thread can run
// and signal it. Returns TRUE only when the event was signalled.
BOOL WaitWithMessagePump(HANDLE event)
{
    bool quit = false;
    int quitCode = 0;
    BOOL result = FALSE;
    for (bool waiting = true; waiting;) {
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) {
            result = TRUE;
            break;
        }
        // Any result other than "messages ready" ends the wait with FALSE.
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        // Peeked without removal only to find the target window; GetMessageW or GetMessageA then
        // removes it in the matching character set.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            const bool unicode = IsWindowUnicode(msg.hwnd) != FALSE;
            const BOOL got = unicode ? GetMessageW(&msg, nullptr, 0, 0) : GetMessageA(&msg, nullptr, 0, 0);
            // A result of -1 is neither dispatched nor treated as a quit.
            if (got > 0) {
                TranslateMessage(&msg);
                if (unicode)
                    DispatchMessageW(&msg);
                else
                    DispatchMessageA(&msg);
            } else if (got == 0) {
                // The thread's own loop must still see it once the wait is over.
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
            }
            // Checked after each message, because the handler just dispatched may have signalled
            // the event.
            if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) {
                result = TRUE;
                waiting = false;
                break;
            }
        }
    }
    if (quit)
        PostQuitMessage(quitCode);
    return result;
}

// The owner is stored without a reference of its own; AddRef and Release forward to it.
CProxyIGrabberEvents_VB::CProxyIGrabberEvents_VB(IConnectionPointContainer* owner, CObjectLock& filterLock)
    : m_pOwner(owner), m_filterLock(filterLock)
{
}

CProxyIGrabberEvents_VB::~CProxyIGrabberEvents_VB()
{
    // The window goes first, so no later fire message reaches this proxy.
    DestroyEventWindow();
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_queue.clear();
    }
    std::vector<IUnknown*> sinks;
    {
        CAutoLock lock(m_filterLock);
        // Sinks are taken out under the filter lock but released after it, so a sink's Release
        // runs without the lock held.
        sinks = m_sinks.TakeAll();
    }
    for (IUnknown* p : sinks)
        p->Release();
}

// ---------------------------------------------------------------- IConnectionPoint

HRESULT CProxyIGrabberEvents_VB::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CProxyIGrabberEvents_VB::AddRef()
{
    // The proxy keeps no count of its own; its lifetime is the owner's.
    return m_pOwner->AddRef();
}
ULONG CProxyIGrabberEvents_VB::Release()
{
    return m_pOwner->Release();
}

HRESULT CProxyIGrabberEvents_VB::GetConnectionInterface(IID* piid)
{
    if (!piid)
        return E_POINTER;
    *piid = IID_ISnapcatchEvents;
    return S_OK;
}

HRESULT CProxyIGrabberEvents_VB::GetConnectionPointContainer(IConnectionPointContainer** ppContainer)
{
    if (!ppContainer)
        return E_POINTER;
    *ppContainer = m_pOwner;
    // The caller gets its own reference to the container.
    m_pOwner->AddRef();
    return S_OK;
}

HRESULT CProxyIGrabberEvents_VB::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    {
        CAutoLock lock(m_filterLock);
        // The window is made on the first Advise, and made again when the stored handle no longer
        // names a window.
        HWND h = m_hWnd.load();
        if (!h || !IsWindow(h)) {
            HRESULT hr = CreateEventWindow();
            if (FAILED(hr))
                return hr;
        }
    }
    IUnknown* events = nullptr;
    HRESULT hr = sink->QueryInterface(IID_ISnapcatchEvents, reinterpret_cast<void**>(&events));
    if (FAILED(hr))
        return hr == E_NOINTERFACE ? CONNECT_E_CANNOTCONNECT : hr;
    DWORD c;
    {
        CAutoLock lock(m_filterLock);
        c = m_sinks.Add(events);
    }
    // A zero cookie means the sink list refused the sink, and the reference from QueryInterface is
    // dropped. Otherwise that reference belongs to the list until Unadvise or destruction.
    if (!c) {
        events->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    *cookie = c;
    return S_OK;
}

HRESULT CProxyIGrabberEvents_VB::Unadvise(DWORD cookie)
{
    IUnknown* p;
    {
        CAutoLock lock(m_filterLock);
        p = m_sinks.GetCookieSink(cookie);
        if (!p || !m_sinks.Remove(cookie))
            return CONNECT_E_NOCONNECTION;
    }
    // Released outside the filter lock.
    p->Release();
    return S_OK;
}

HRESULT CProxyIGrabberEvents_VB::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    std::vector<CONNECTDATA> items;
    CAutoLock lock(m_filterLock);
    for (int i = 0; i < m_sinks.GetSize(); ++i)
        if (IUnknown* p = m_sinks.GetAt(i))
            items.push_back({p, static_cast<DWORD>(i + 1)});
    return VgCreateConnectionEnumerator(items.data(), static_cast<ULONG>(items.size()), ppEnum);
}

// ---------------------------------------------------------------- the window

namespace {

const char* EventWindowClass()
{
    // One class per process under a generated name; the procedure's address
    // keeps two loaded copies of the grabber apart.
    static char name[48];
    static std::once_flag once;
    std::call_once(once,
                   [] { std::snprintf(name, sizeof name, "ATL:%p", reinterpret_cast<void*>(&WaitWithMessagePump)); });
    return name;
}

}  // namespace

HRESULT CProxyIGrabberEvents_VB::CreateEventWindow()
{
    // The class is registered once per process; later windows reuse it.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &CProxyIGrabberEvents_VB::WindowProc;
        wc.lpszClassName = EventWindowClass();
        RegisterClassExA(&wc);
    });
    // The link travels to WM_NCCREATE; the window frees its holder on
    // WM_NCDESTROY.
    auto link = std::make_shared<Link>();
    // The proxy pointer lives in a shared Link. The window holds a heap-allocated shared_ptr copy
    // through its user data, and this proxy keeps another in m_link, so either side can outlive
    // the other.
    link->proxy.store(this);
    auto* holder = new std::shared_ptr<Link>(link);
    // The HWND_MESSAGE parent makes a message-only window. It belongs to the calling thread, whose
    // message loop must dispatch kFireMessage.
    HWND h = CreateWindowExA(0, EventWindowClass(), "~[ Snapcatch Events ]~",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 16, 16, HWND_MESSAGE,
                             nullptr, nullptr, holder);
    if (!h) {
        delete holder;  // our procedure never refuses creation: the holder was not taken
        const DWORD error = GetLastError();
        const HRESULT hr = HRESULT_FROM_WIN32(error);
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Cuts off the previous window's Link, so messages that window still receives no longer reach
    // this proxy.
    if (m_link)
        m_link->proxy.store(nullptr);  // the old window is gone
    m_link = std::move(link);
    m_hWnd.store(h);
    return S_OK;
}

LRESULT CProxyIGrabberEvents_VB::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The holder is stored before any other message arrives, so later messages find it.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return TRUE;
    }
    auto* holder = reinterpret_cast<std::shared_ptr<Link>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Only the fire message and the window's end need the proxy; the others
    // (WM_CREATE comes while Advise holds the filter lock) go without the link.
    if (!holder || (message != kFireMessage && message != WM_NCDESTROY))
        return DefWindowProcA(window, message, wParam, lParam);
    // Copied so the Link stays alive after WM_NCDESTROY deletes the holder below.
    std::shared_ptr<Link> link = *holder;
    LRESULT result = 0;
    bool handled = false;
    {
        // The lock is recursive because a sink called from the fire handler may pump messages on
        // this thread and re-enter here. DestroyEventWindow takes the same lock to wait out a
        // running handler.
        std::lock_guard<std::recursive_mutex> g(link->lock);
        // A null proxy means DestroyEventWindow or a newer window has orphaned this one.
        if (CProxyIGrabberEvents_VB* proxy = link->proxy.load()) {
            if (message == WM_NCDESTROY)
                proxy->OnWindowGone(window);
            else
                handled = proxy->ProcessWindowMessage(window, message, wParam, lParam, result, link);
        }
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete holder;
        return 0;
    }
    // An orphaned window (its proxy gone) closes through the default
    // procedure when asked to.
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

bool CProxyIGrabberEvents_VB::ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result,
                                                   const std::shared_ptr<Link>& link)
{
    if (message != kFireMessage)
        return false;
    result = OnFireMessage(link);
    return true;
}

// Handles one queued record per posted message, in queue order.
LRESULT CProxyIGrabberEvents_VB::OnFireMessage(const std::shared_ptr<Link>& link)
{
    SampleEventRecord record;
    bool fire;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        if (m_queue.empty())
            return 0;
        record = m_queue.front();
        m_queue.pop_front();
        // Decided under the queue lock. A record queued before a cancel has an older generation
        // and is dropped unfired.
        fire = m_bFireEnabled.load() && record.generation == m_generation;
    }
    if (fire) {
        // Called outside the queue lock, so sinks may queue or cancel from the handler.
        Fire_OnSampleData(record.dblTime, record.lMediaTime, record.nFlags, record.cbSampleData, record.pbSampleData);
        // A sink that let the filter go from its handler took the proxy with it.
        if (link->proxy.load() != this)
            return 0;
    }
    std::lock_guard<std::mutex> g(m_queueLock);
    // The handled ticket only rises, and only for the current generation; a record from before a
    // cancel leaves it unchanged.
    if (record.generation == m_generation && record.ticket > m_handledTicket)
        m_handledTicket = record.ticket;
    // Signalled even when the record was not fired, so its waiter returns.
    if (record.hDone)
        SetEvent(record.hDone);
    return 0;
}

void CProxyIGrabberEvents_VB::OnWindowGone(HWND window)
{
    // The window's thread ended (or the window was destroyed): samples are no
    // longer queued, and the waits for records it will never handle end.
    HWND expected = window;
    // Cleared only if m_hWnd still names this window; a newer window is left alone.
    m_hWnd.compare_exchange_strong(expected, nullptr);
    std::lock_guard<std::mutex> g(m_queueLock);
    CancelLocked();
}

void CProxyIGrabberEvents_VB::DestroyEventWindow()
{
    std::shared_ptr<Link> link;
    {
        CAutoLock lock(m_filterLock);
        link = std::move(m_link);
    }
    // From here on, QueueSampleEvent sees no window and queues nothing.
    HWND h = m_hWnd.exchange(nullptr);
    if (link) {
        // Waits for a message being handled on the window's thread.
        std::lock_guard<std::recursive_mutex> g(link->lock);
        link->proxy.store(nullptr);
    }
    if (!h || !IsWindow(h))
        return;
    // DestroyWindow works only on the window's own thread; other threads post WM_CLOSE instead.
    if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
        DestroyWindow(h);
    else
        PostMessageA(h, WM_CLOSE, 0, 0);  // the window's thread closes it, or it dies with that thread
}

// ---------------------------------------------------------------- records

bool CProxyIGrabberEvents_VB::QueueSampleEvent(double dblTime, int32_t lMediaTime, int32_t nFlags, int32_t cbSampleData,
                                               int32_t pbSampleData, HANDLE done, Ticket* ticket)
{
    // Read before taking the queue lock. A null handle or a refusing state skips queuing.
    HWND h = m_hWnd.load();
    std::lock_guard<std::mutex> g(m_queueLock);
    if (h && !m_bRefuse) {
        // Each record gets the next ticket and the current generation; ticket numbers keep rising
        // across generations.
        SampleEventRecord r{dblTime,      lMediaTime, nFlags,         cbSampleData,
                            pbSampleData, done,       ++m_nextTicket, m_generation};
        m_queue.push_back(r);
        // If the post fails, the record is taken back and false is returned, since no message
        // would ever pop it.
        if (PostMessageA(h, kFireMessage, 0, 0)) {
            *ticket = Ticket{r.ticket, r.generation};
            return true;
        }
        m_queue.pop_back();
    }
    // Set on every refusal, so a caller that waits anyway does not hang.
    if (done)
        SetEvent(done);
    return false;
}

// Returns true once the ticket's record is handled or its generation has been cancelled, and false
// if the wait itself fails.
bool CProxyIGrabberEvents_VB::WaitForSampleEvent(HANDLE done, const Ticket& ticket)
{
    for (;;) {
        if (!WaitWithMessagePump(done))
            return false;
        std::lock_guard<std::mutex> g(m_queueLock);
        // done can be shared by several records. With tickets 5 and 6 on one event, handling 5
        // signals it while m_handledTicket is 5, below 6, so the event is reset and the wait goes
        // on.
        if (m_handledTicket >= ticket.number || m_generation != ticket.generation)
            return true;
        // Signalled for another record: not ours yet.
        ResetEvent(done);
    }
}

// Undoes the refusal set by CancelSampleEvents.
void CProxyIGrabberEvents_VB::AcceptSampleEvents()
{
    std::lock_guard<std::mutex> g(m_queueLock);
    m_bRefuse = false;
}

// The caller holds m_queueLock. Bumping the generation makes every queued and in-flight record
// stale and ends every wait tied to them.
void CProxyIGrabberEvents_VB::CancelLocked()
{
    ++m_generation;
    for (const SampleEventRecord& r : m_queue)
        if (r.hDone)
            SetEvent(r.hDone);
    m_queue.clear();
}

void CProxyIGrabberEvents_VB::CancelSampleEvents(HANDLE done)
{
    std::lock_guard<std::mutex> g(m_queueLock);
    // New records are refused until AcceptSampleEvents is called.
    m_bRefuse = true;
    CancelLocked();
    if (done)
        SetEvent(done);
}

// The sink count is read once. Each sink is fetched under the filter lock but invoked outside it.
// Sinks without IDispatch, and slots emptied in the meantime, are skipped. Returns the result of
// the last Invoke.
HRESULT CProxyIGrabberEvents_VB::Fire_OnSampleData(double dblTime, int32_t lMediaTime, int32_t nFlags,
                                                   int32_t cbSampleData, int32_t pbSampleData)
{
    int n;
    {
        CAutoLock lock(m_filterLock);
        n = m_sinks.GetSize();
    }
    HRESULT result = S_OK;
    for (int i = 0; i < n; ++i) {
        IDispatch* dispatch = nullptr;
        {
            CAutoLock lock(m_filterLock);
            if (IUnknown* p = m_sinks.GetAt(i))
                p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        }
        if (!dispatch)
            continue;
        VARIANTARG args[5];
        for (VARIANTARG& a : args)
            VariantInit(&a);
        // IDispatch takes arguments last to first, so args[4], dblTime, is the first parameter of
        // OnSampleData.
        args[0].vt = VT_I4, args[0].lVal = pbSampleData;
        args[1].vt = VT_I4, args[1].lVal = cbSampleData;
        args[2].vt = VT_I4, args[2].lVal = nFlags;
        args[3].vt = VT_I4, args[3].lVal = lMediaTime;
        args[4].vt = VT_R8, args[4].dblVal = dblTime;
        DISPPARAMS params{args, nullptr, 5, 0};
        VARIANT ret;
        VariantInit(&ret);
        result = dispatch->Invoke(DISPID_OnSampleData, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &ret,
                                  nullptr, nullptr);
        VariantClear(&ret);
        for (VARIANTARG& a : args)
            VariantClear(&a);
        dispatch->Release();
    }
    return result;
}

}  // namespace snapcatch
