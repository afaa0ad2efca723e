// The system reference clock.
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include "platform/com.h"
#include "platform/sync.h"

namespace {
// Converts steady-clock nanoseconds to 100-nanosecond units, so 1,500 ns since the steady clock's
// epoch gives 15. The epoch is the steady clock's own and is not wall time.
REFERENCE_TIME Now()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

// A reference clock that hands out monotonic timestamps. One worker thread signals events or
// semaphores when their times come; it starts on the first advise and stops in the destructor.
class CSystemClock final : public VgRefCounted<IReferenceClock> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
            *ppv = static_cast<IReferenceClock*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT GetTime(REFERENCE_TIME* pTime) override
    {
        if (!pTime)
            return E_POINTER;
        // Reading m_last under the mutex means no caller, on any thread, ever receives a time
        // earlier than one already handed out.
        std::lock_guard<std::mutex> lock(m_mutex);
        REFERENCE_TIME t = Now();
        if (t < m_last)
            t = m_last;
        m_last = t;
        *pTime = t;
        return S_OK;
    }

    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                       DWORD_PTR* pdwAdviseCookie) override
    {
        if (!pdwAdviseCookie)
            return E_POINTER;
        *pdwAdviseCookie = 0;
        if (!hEvent)
            return E_INVALIDARG;
        // The due time is absolute on the Now() scale. For example, base 10,000,000 plus stream
        // 5,000,000 fires once Now() reaches 15,000,000.
        REFERENCE_TIME due = baseTime + streamTime;
        if (due <= 0 || streamTime < 0)
            return E_INVALIDARG;
        // A period of 0 is what marks the entry as one-shot for Serve and Fire.
        return Add(due, 0, hEvent, pdwAdviseCookie);
    }

    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                           DWORD_PTR* pdwAdviseCookie) override
    {
        if (!pdwAdviseCookie)
            return E_POINTER;
        *pdwAdviseCookie = 0;
        // The period must be positive because Serve divides by it to skip missed ticks.
        if (!hSemaphore || startTime <= 0 || periodTime <= 0)
            return E_INVALIDARG;
        return Add(startTime, periodTime, hSemaphore, pdwAdviseCookie);
    }

    // An unknown cookie, or a one-shot that has already fired and been erased, gives S_FALSE. The
    // notify lets the worker recompute its next deadline without the removed entry.
    HRESULT Unadvise(DWORD_PTR cookie) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_advises.find(cookie);
        if (it == m_advises.end())
            return S_FALSE;
        m_advises.erase(it);
        m_wake.notify_all();
        return S_OK;
    }

private:
    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0: one-shot event
        DWORD_PTR handle;
    };

    // m_quit is set under the lock so Serve sees it when it wakes. The join makes the worker
    // finish before the members it uses are destroyed.
    ~CSystemClock()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    HRESULT Add(REFERENCE_TIME due, REFERENCE_TIME period, DWORD_PTR handle, DWORD_PTR* cookie)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The counter is pre-incremented from 0, so the first cookie is 1 and 0 never names an
        // advise.
        DWORD_PTR id = ++m_nextCookie;
        m_advises[id] = Advise{due, period, handle};
        *cookie = id;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Serve(); });
        // Wakes the worker so that a new, earlier deadline can cut its current wait short.
        m_wake.notify_all();
        return S_OK;
    }

    // A one-shot entry sets its event; a periodic entry releases one semaphore count per tick.
    static void Fire(const Advise& a)
    {
        HANDLE h = reinterpret_cast<HANDLE>(a.handle);
        if (a.period == 0)
            SetEvent(h);
        else
            ReleaseSemaphore(h, 1, nullptr);
    }

    // Runs on the worker thread, holding the mutex except while waiting. Each pass fires every due
    // entry and finds the earliest remaining deadline.
    void Serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            REFERENCE_TIME now = Now();
            REFERENCE_TIME next = INT64_MAX;
            for (auto it = m_advises.begin(); it != m_advises.end();) {
                Advise& a = it->second;
                if (a.due <= now) {
                    Fire(a);
                    if (a.period == 0) {
                        it = m_advises.erase(it);
                        continue;
                    }
                    // Moves due to the first tick after now and drops any missed ticks. For
                    // example, due 100, period 30 and now 175 add (75/30+1)*30 = 90, so due
                    // becomes 190 and only one count is released.
                    a.due += ((now - a.due) / a.period + 1) * a.period;
                }
                if (a.due < next)
                    next = a.due;
                ++it;
            }
            // With nothing pending, the worker sleeps until notified. Otherwise it waits for the
            // gap, converted back to nanoseconds; a spurious wakeup just repeats the scan.
            if (next == INT64_MAX)
                m_wake.wait(lock);
            else
                m_wake.wait_for(lock, std::chrono::nanoseconds((next - now) * 100));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<DWORD_PTR, Advise> m_advises;
    DWORD_PTR m_nextCookie = 0;
    REFERENCE_TIME m_last = 0;
    bool m_quit = false;
    std::thread m_thread;
};

VgBuiltinClass g_clockClass(CLSID_SystemClock, &VgCreateInstanceOf<CSystemClock>);
}  // namespace

HRESULT VgCreateSystemClock(IReferenceClock** clock)
{
    // Creates the clock directly, without aggregation, and returns it as IReferenceClock.
    return VgCreateInstanceOf<CSystemClock>(nullptr, IID_IReferenceClock, reinterpret_cast<void**>(clock));
}
