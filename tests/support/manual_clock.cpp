// The test clock.
#include "manual_clock.h"

#include <chrono>
#include "platform/sync.h"

namespace {
// Times add with wrap-around: a clock offset and a stream time may be anywhere
// in the 64-bit range.
REFERENCE_TIME WrapAdd(REFERENCE_TIME a, REFERENCE_TIME b)
{
    // Adding as uint64_t wraps modulo 2^64 instead of overflowing a signed value, so INT64_MAX
    // plus 1 comes back as INT64_MIN.
    return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
}  // namespace

CManualClock* CManualClock::Create(REFERENCE_TIME start)
{
    return new CManualClock(start);
}

HRESULT CManualClock::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IReferenceClock)
        return E_NOINTERFACE;
    *ppv = static_cast<IReferenceClock*>(this);
    AddRef();
    return S_OK;
}

ULONG CManualClock::AddRef()
{
    return ++m_ref;
}

ULONG CManualClock::Release()
{
    // The new count is kept in n so nothing reads the object after delete this, and the last
    // Release returns 0.
    const ULONG n = --m_ref;
    if (n == 0)
        delete this;
    return n;
}

HRESULT CManualClock::GetTime(REFERENCE_TIME* pTime)
{
    if (!pTime)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *pTime = m_now;
    return S_OK;
}

HRESULT CManualClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                 DWORD_PTR* pdwAdviseCookie)
{
    if (!pdwAdviseCookie)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    if (!hEvent)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    // A failure set by FailAdvise returns before a cookie is taken, so a refused call moves
    // neither m_nextCookie nor the advise count.
    if (FAILED(m_adviseResult))
        return m_adviseResult;
    const DWORD_PTR cookie = m_nextCookie++;
    // Period 0 marks a one-shot. Base 1000 and stream 500 give due 1500, which is signalled once
    // the clock reaches 1500.
    m_advises[cookie] = Advise{WrapAdd(baseTime, streamTime), 0, hEvent};
    ++m_adviseCount;
    *pdwAdviseCookie = cookie;
    // An advise that is already due is signalled and erased here, before the call returns.
    FireDue();
    // This wakes WaitAdvises. Only one-shot advises are counted and notified; periodic ones are
    // not.
    m_changed.notify_all();
    return S_OK;
}

HRESULT CManualClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                     DWORD_PTR* pdwAdviseCookie)
{
    if (!pdwAdviseCookie)
        return E_POINTER;
    *pdwAdviseCookie = 0;
    // A zero period would read as a one-shot in FireDue, and a negative one would never move due
    // past the clock.
    if (!hSemaphore || periodTime <= 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD_PTR cookie = m_nextCookie++;
    m_advises[cookie] = Advise{startTime, periodTime, hSemaphore};
    *pdwAdviseCookie = cookie;
    FireDue();
    return S_OK;
}

HRESULT CManualClock::Unadvise(DWORD_PTR cookie)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // S_FALSE for a cookie that is not held, which includes a one-shot that has already fired.
    return m_advises.erase(cookie) ? S_OK : S_FALSE;
}

void CManualClock::SetTime(REFERENCE_TIME t)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (t > m_now)
        m_now = t;
    FireDue();
}

void CManualClock::Advance(REFERENCE_TIME d)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Unlike SetTime, a negative d moves the clock back.
    m_now = WrapAdd(m_now, d);
    FireDue();
}

REFERENCE_TIME CManualClock::Now()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_now;
}

size_t CManualClock::Pending()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_advises.size();
}

REFERENCE_TIME CManualClock::NextDue()
{
    std::lock_guard<std::mutex> lock(m_lock);
    REFERENCE_TIME due = 0;
    bool any = false;
    // any lets the first entry set due whatever its value, so 0 comes back only with no advise or
    // an earliest due of 0.
    for (const auto& [cookie, a] : m_advises) {
        if (!any || a.due < due)
            due = a.due;
        any = true;
    }
    return due;
}

bool CManualClock::WaitAdvises(long n, int watchdogSeconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is checked under the lock, so this returns false only when the count is still
    // short of n at the watchdog.
    return m_changed.wait_for(lock, std::chrono::seconds(watchdogSeconds), [&] { return m_adviseCount >= n; });
}

long CManualClock::AdviseCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_adviseCount;
}

void CManualClock::FailAdvise(HRESULT hr)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_adviseResult = hr;
}

// Every caller holds m_lock. A periodic advise from 100 every 50, with the clock at 220, releases
// at 100, 150 and 200, then waits at 250.
void CManualClock::FireDue()
{
    for (auto it = m_advises.begin(); it != m_advises.end();) {
        Advise& a = it->second;
        if (a.due > m_now) {
            ++it;
            continue;
        }
        HANDLE h = reinterpret_cast<HANDLE>(a.handle);
        if (a.period == 0) {
            SetEvent(h);
            // erase returns the next entry, so the loop goes on without a dangling iterator.
            it = m_advises.erase(it);
            continue;
        }
        while (a.due <= m_now) {
            ReleaseSemaphore(h, 1, nullptr);
            a.due = WrapAdd(a.due, a.period);
        }
        ++it;
    }
}
