// The worker thread.
#include "framework/worker_thread.h"

namespace {

HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT CWorkerThread::Start(void* owner, WorkerThreadRoutine routine)
{
    if (!owner || !routine)
        return E_INVALIDARG;
    Stop(INFINITE, FALSE);

    SetLastError(0);
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake)
        return LastErrorResult();
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, routine, owner, CREATE_SUSPENDED, &id);
    if (!thread) {
        HRESULT hr = LastErrorResult();
        CloseHandle(wake);
        return hr;
    }
    {
        // The flag is set before the routine first runs, with the handles,
        // so a Stop on another thread clears it for the thread it then sees.
        std::lock_guard<std::mutex> lock(m_handles);
        m_wake = wake;
        m_thread = thread;
        m_threadId = id;
        m_running.store(TRUE, std::memory_order_release);
    }
    ResumeThread(thread);
    return S_OK;
}

void CWorkerThread::Stop(DWORD timeout, BOOL /*terminate*/)
{
    HANDLE thread;
    DWORD id;
    {
        std::lock_guard<std::mutex> lock(m_handles);
        m_running.store(FALSE, std::memory_order_release);
        thread = m_thread;
        id = m_threadId;
        if (thread && m_wake)
            SetEvent(m_wake);
    }
    if (thread && id != GetCurrentThreadId()) {
        if (WaitForSingleObject(thread, timeout) != WAIT_OBJECT_0) {
            // Late: tell it again and join; it is never killed.
            Signal();
            WaitForSingleObject(thread, INFINITE);
        }
    }
    // Only the handles of the thread this call told to end are closed: a
    // Start on another thread meanwhile may have begun a new one.
    std::lock_guard<std::mutex> lock(m_handles);
    if (thread && m_thread == thread) {
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
        if (m_wake) {
            CloseHandle(m_wake);
            m_wake = nullptr;
        }
    }
}

void CWorkerThread::RequestStop()
{
    m_running.store(FALSE, std::memory_order_release);
    Signal();
}

bool CWorkerThread::Signal()
{
    std::lock_guard<std::mutex> lock(m_handles);
    if (!m_thread || !m_wake)
        return false;
    SetEvent(m_wake);
    return true;
}
