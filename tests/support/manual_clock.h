// A reference clock whose time the test sets: nothing in a test that uses it
// waits for real time. One-shot advises set their event once the time
// reaches base + stream; periodic advises release their semaphore once per
// period passed. Set it as the graph's clock through IMediaFilter.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include "platform/dshow.h"

class CManualClock final : public IReferenceClock {
public:
    // A new clock at `start` with one reference.
    static CManualClock* Create(REFERENCE_TIME start = 0);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTime(REFERENCE_TIME* pTime) override;
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                       DWORD_PTR* pdwAdviseCookie) override;
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                           DWORD_PTR* pdwAdviseCookie) override;
    HRESULT Unadvise(DWORD_PTR dwAdviseCookie) override;

    // Moves the clock to t (never back) and fires every advise now due.
    void SetTime(REFERENCE_TIME t);
    void Advance(REFERENCE_TIME d);
    REFERENCE_TIME Now();
    // Advises still waiting, and the due time of the earliest (0 when none).
    size_t Pending();
    REFERENCE_TIME NextDue();
    // Waits until at least n one-shot advises have been made in all (false
    // after the watchdog's seconds: the test has gone wrong, not slow).
    bool WaitAdvises(long n, int watchdogSeconds = 30);
    long AdviseCount();
    // AdviseTime fails with hr from now on (S_OK: advises again).
    void FailAdvise(HRESULT hr);

private:
    explicit CManualClock(REFERENCE_TIME start) : m_now(start) {}
    ~CManualClock() = default;
    void FireDue();

    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0: one-shot
        DWORD_PTR handle;
    };
    std::atomic<ULONG> m_ref{1};
    std::mutex m_lock;
    std::condition_variable m_changed;
    REFERENCE_TIME m_now;
    std::map<DWORD_PTR, Advise> m_advises;
    DWORD_PTR m_nextCookie = 1;
    long m_adviseCount = 0;
    HRESULT m_adviseResult = S_OK;
};
