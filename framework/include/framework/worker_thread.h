// The worker thread behind every filter thread.
//
// The routine runs on the new thread with the owner pointer; it waits on the
// wake event and leaves when it sees the running flag cleared. A thread is
// never killed: Stop tells it to end (flag cleared, event signalled) and
// joins it.
#pragma once

#include <atomic>
#include <mutex>
#include "platform/sync.h"

typedef unsigned (*WorkerThreadRoutine)(void* owner);

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread() { Stop(INFINITE, FALSE); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // E_INVALIDARG without owner or routine. A thread still there is stopped
    // first. Start may meet Stop on another thread, not a second Start. Creates the auto-reset wake event, starts the
    // routine suspended, sets the running flag and resumes it.
    HRESULT Start(void* owner, WorkerThreadRoutine routine);
    // Clears the running flag, wakes the thread and waits for it to end. The
    // thread is always joined: a timeout only bounds the first wait (the
    // thread is woken again and waited for), and terminate is not honoured,
    // since no thread is killed. Called from the worker itself, it only
    // tells the thread to end. Then the handles are closed.
    void Stop(DWORD timeout, BOOL terminate);
    // Clears the running flag and wakes the thread without waiting for it:
    // the routine leaves after its current step, and the next Stop (or
    // Start) joins it. Safe from the worker itself.
    void RequestStop();
    // Sets the wake event when a thread exists; false otherwise.
    bool Signal();

    bool IsRunning() const { return m_running.load(std::memory_order_acquire) != FALSE; }
    HANDLE WakeEvent() const { return m_wake; }
    HANDLE ThreadHandle() const { return m_thread; }
    unsigned ThreadId() const { return m_threadId; }

private:
    HANDLE m_thread = nullptr;
    unsigned m_threadId = 0;
    HANDLE m_wake = nullptr;
    std::atomic<BOOL> m_running{FALSE};
    std::mutex m_handles;  // Signal against Stop closing the handles
};
