// The section timer and the processor clock query.
#include "framework/section_timer.h"

#include <atomic>
#include <x86intrin.h>
#include "platform/registry.h"
#include "platform/time.h"

namespace {

// Cached for the whole process. Zero means not yet known, so each constructor queries again until
// a nonzero value is stored. Racing constructors may both query, and the last store wins.
std::atomic<DWORD> g_clockMHz{0};

ULONGLONG ReadStamp()
{
    return __rdtsc();
}

}  // namespace

CSectionTimer::CSectionTimer(const char* name) : m_name(name ? name : "")
{
    Reset();
    if (g_clockMHz.load(std::memory_order_relaxed) == 0) {
        DWORD mhz = 0;
        GetCpuClockMHz(&mhz, FALSE);
        g_clockMHz.store(mhz, std::memory_order_relaxed);
    }
}

void CSectionTimer::Start()
{
    const ULONGLONG stamp = ReadStamp();
    m_start = stamp;
    // m_first is the stamp of the first Start after a Reset.
    if (m_count == 0)
        m_first = stamp;
}

// Adds the stamps elapsed since the last Start to the total. Dividing stamps by ClockMHz gives
// microseconds.
ULONGLONG CSectionTimer::Stop()
{
    const ULONGLONG stamp = ReadStamp();
    m_last = stamp;
    const ULONGLONG elapsed = stamp - m_start;
    m_ticks += elapsed;
    ++m_count;
    return elapsed;
}

void CSectionTimer::Reset()
{
    m_ticks = 0;
    m_start = 0;
    m_first = 0;
    m_last = 0;
    m_count = 0;
}

DWORD CSectionTimer::ClockMHz()
{
    return g_clockMHz.load(std::memory_order_relaxed);
}

// Unless measure is set, the registry value is used. Otherwise the stamp counter is counted over a
// short sleep against the performance counter, with timeGetTime milliseconds as a fallback. For
// example, 30,000,000 stamps over 100,000 counts of a 10 MHz counter give 30e6 × 1e7 / 1e5 / 1e6 =
// 3000 MHz.
bool GetCpuClockMHz(DWORD* mhz, BOOL measure)
{
    if (!mhz)
        return false;
    *mhz = 0;
    if (!measure) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ,
                          &key) == ERROR_SUCCESS) {
            DWORD type = 0, value = 0, cb = sizeof(value);
            const LONG rc = RegQueryValueExW(key, u"~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb);
            RegCloseKey(key);
            if (rc == ERROR_SUCCESS && type == REG_DWORD && cb == sizeof(value) && value != 0) {
                *mhz = value;
                return true;
            }
        }
    }

    LONGLONG frequency = 0, difference = 0;
    ULONGLONG t0 = 0, t1 = 0;
    LARGE_INTEGER f, c0, c1;
    if (QueryPerformanceFrequency(&f) && f.QuadPart > 0 && QueryPerformanceCounter(&c0)) {
        t0 = ReadStamp();
        Sleep(10);
        QueryPerformanceCounter(&c1);
        t1 = ReadStamp();
        if (c1.QuadPart != c0.QuadPart) {
            frequency = f.QuadPart;
            difference = c1.QuadPart - c0.QuadPart;
        }
    }
    if (difference == 0) {
        const DWORD m0 = timeGetTime();
        t0 = ReadStamp();
        Sleep(40);
        const DWORD m1 = timeGetTime();
        t1 = ReadStamp();
        frequency = 1000;
        difference = static_cast<LONG>(m1 - m0);
    }
    if (difference <= 0)
        return false;
    const long double value = static_cast<long double>(t1 - t0) * frequency / difference / 1000000.0L;
    *mhz = static_cast<DWORD>(value);
    return true;
}
