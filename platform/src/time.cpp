// Clocks and sleeping on the monotonic clock.
#include "platform/time.h"

#include <chrono>
#include <thread>

namespace {

int64_t MonotonicNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ULONGLONG GetTickCount64()
{
    // Whole milliseconds since the steady clock's epoch; the leftover nanoseconds are dropped.
    return static_cast<ULONGLONG>(MonotonicNanoseconds() / 1000000);
}
DWORD GetTickCount()
{
    // Truncated to 32 bits, so the value wraps back to zero about every 49.7 days.
    return static_cast<DWORD>(GetTickCount64());
}
DWORD timeGetTime()
{
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    // A zero wait only yields the processor to other ready threads and returns at once.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    // Counts in 100 ns units, which matches the fixed frequency of 10,000,000 per second reported
    // below.
    count->QuadPart = MonotonicNanoseconds() / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 10000000;
    return TRUE;
}
