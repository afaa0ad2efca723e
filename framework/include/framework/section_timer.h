// The section timer: sums processor time-stamp ticks over measured sections,
// and the processor clock query that converts them.
#pragma once

#include "platform/types.h"

class CSectionTimer {
public:
    // Keeps the name (empty for null); fills the process-wide clock value the
    // first time a timer is made.
    explicit CSectionTimer(const char* name = nullptr);

    void Start();
    // The ticks of the section that ends now.
    ULONGLONG Stop();
    // Ticks, stamps and count to 0; the name stays.
    void Reset();

    const char* Name() const { return m_name; }
    ULONGLONG Ticks() const { return m_ticks; }
    ULONGLONG StartStamp() const { return m_start; }
    ULONGLONG FirstStamp() const { return m_first; }
    ULONGLONG LastStamp() const { return m_last; }
    int Count() const { return m_count; }

    // The process-wide processor clock in MHz; 0 before the first timer.
    static DWORD ClockMHz();

private:
    const char* m_name;
    ULONGLONG m_ticks = 0;
    ULONGLONG m_start = 0;
    ULONGLONG m_first = 0;
    ULONGLONG m_last = 0;
    int m_count = 0;
};

// The processor clock in MHz: the registry value "~MHz" under
// HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0 unless
// measure is set, else measured against the performance counter (10 ms) or
// the multimedia timer (40 ms). False for a null out or a failed measure.
bool GetCpuClockMHz(DWORD* mhz, BOOL measure);
