// Clocks and sleeping. All clocks are monotonic and start at an arbitrary
// point; they never go back.
#pragma once

#include "platform/types.h"

// Milliseconds; wraps after about 49.7 days as on the original.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// The multimedia timer: milliseconds, same clock as GetTickCount.
DWORD timeGetTime();
#define TIMERR_NOERROR 0
// Timer resolution requests: accepted, nothing to do here.
inline UINT timeBeginPeriod(UINT)
{
    return TIMERR_NOERROR;
}
inline UINT timeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}
// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
// 10 MHz counter (100 ns ticks, the unit of REFERENCE_TIME). TRUE; FALSE for null.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
