// The grabber's connection point for ISnapcatchEvents and its event window.
//
// Automation clients are usually single-threaded and want their events on
// their own thread, while samples arrive on an upstream streaming thread. The
// first client that advises gets a message-only window on its own thread; the
// streaming thread queues a record per sample, posts a message to the window
// and waits, pumping its own messages, until the window's thread has fired
// the event to every sink.
//
// Each record carries a ticket: a wait ends when its own record has been
// handled, or when stop or flush cancels the records of the stream (they are
// then dropped, never fired later), so a late record can neither end the next
// sample's wait nor be fired into a later stream. The window reaches the
// proxy through a shared link that the proxy cuts when it goes, so a window
// left on another thread never calls a freed proxy; it is closed on its own
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include "framework/comobject.h"
#include "platform/connpt.h"
#include "platform/window.h"

namespace snapcatch {

// Waits for `event` while dispatching the calling thread's messages. TRUE when
// it was signalled, FALSE when the wait failed. A WM_QUIT taken off the queue
// meanwhile is not dispatched and is posted again before the call returns,
// so the thread's own message loop still sees it.
BOOL WaitWithMessagePump(HANDLE event);

class CProxyIGrabberEvents_VB : public IConnectionPoint {
public:
    // What the streaming thread waits for after queueing a record.
    struct Ticket {
        uint64_t number = 0;
        uint64_t generation = 0;
    };

    // `owner` is the filter's controlling unknown (the connection point's
    // references are the filter's) and its container; `filterLock` guards the
    // sink array and the window's creation.
    CProxyIGrabberEvents_VB(IConnectionPointContainer* owner, CObjectLock& filterLock);
    virtual ~CProxyIGrabberEvents_VB();
    CProxyIGrabberEvents_VB(const CProxyIGrabberEvents_VB&) = delete;
    CProxyIGrabberEvents_VB& operator=(const CProxyIGrabberEvents_VB&) = delete;

    // ---- IUnknown (the owner's) and IConnectionPoint
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* piid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppContainer) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    // ---- the filter's side
    // Events are fired only while set (from leaving stopped to stopping).
    void SetFireEnabled(bool on) { m_bFireEnabled.store(on); }
    // Queues the record and posts it to the window: true with the ticket to
    // wait for. Without a window (or when the post fails) `done` is signalled
    // and false returned.
    bool QueueSampleEvent(double dblTime, int32_t lMediaTime, int32_t nFlags, int32_t cbSampleData,
                          int32_t pbSampleData, HANDLE done, Ticket* ticket);
    // Waits, pumping messages, until the ticket's record has been handled or
    // cancelled. `done` is the event given to QueueSampleEvent; a signal
    // meant for another record is reset and the wait goes on. False when
    // the wait itself failed.
    bool WaitForSampleEvent(HANDLE done, const Ticket& ticket);
    // Stop and flush: the queued records are dropped unfired, every waiting
    // stream thread is released and `done` is signalled; until
    // AcceptSampleEvents no record is queued (a Receive that raced past the
    // stop or flush does not wait).
    void CancelSampleEvents(HANDLE done);
    // Leaving stopped and the end of a flush.
    void AcceptSampleEvents();
    // Final release of the filter: the window goes (closed on its own thread
    // when that is another one) and cannot reach the proxy after it.
    void DestroyEventWindow();
    // Calls every connected sink's OnSampleData; the last Invoke's result, S_OK
    // when no sink was called.
    HRESULT Fire_OnSampleData(double dblTime, int32_t lMediaTime, int32_t nFlags, int32_t cbSampleData,
                              int32_t pbSampleData);

    // The private message that carries a record to the window.
    static constexpr UINT kFireMessage = WM_USER + 291;

    // The link between the window and the proxy: the window holds it, the
    // proxy cuts it. Its lock is held while a message is handled.
    struct Link {
        std::recursive_mutex lock;
        std::atomic<CProxyIGrabberEvents_VB*> proxy{nullptr};
        // The window's procedure lives in this module: it stays loaded
        // while a window can still be called.
        CModuleLockHolder module;
    };

private:
    struct SampleEventRecord {
        double dblTime;
        int32_t lMediaTime;
        int32_t nFlags;
        int32_t cbSampleData;
        int32_t pbSampleData;
        HANDLE hDone;
        uint64_t ticket;
        uint64_t generation;
    };

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // With the link's lock held, on the window's thread.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              const std::shared_ptr<Link>& link);
    LRESULT OnFireMessage(const std::shared_ptr<Link>& link);
    void OnWindowGone(HWND window);
    HRESULT CreateEventWindow();
    // Queue lock held: drops the queued records and releases the waits.
    void CancelLocked();

    IConnectionPointContainer* m_pOwner;
    CObjectLock& m_filterLock;
    CComDynamicUnkArray m_sinks;  // filter lock
    std::atomic<HWND> m_hWnd{nullptr};
    std::shared_ptr<Link> m_link;  // filter lock
    std::atomic<bool> m_bFireEnabled{false};
    std::mutex m_queueLock;
    std::deque<SampleEventRecord> m_queue;  // queue lock
    uint64_t m_nextTicket = 0;              // queue lock
    uint64_t m_handledTicket = 0;           // queue lock
    uint64_t m_generation = 0;              // queue lock
    bool m_bRefuse = true;                  // queue lock: stopped or flushing
};

}  // namespace snapcatch
