// Guarded delivery and copy, and a scoped critical-section guard.
//
// The guards turn a C++ exception raised inside the guarded call into a
// failure code. Memory safety never rests on them: callers check sizes
// before every copy.
#pragma once

#include "platform/dshow.h"
#include "platform/sync.h"

// pin->Receive(sample): its result, E_INVALIDARG for a null pin, or
// E_UNEXPECTED when the call raised an exception.
HRESULT DeliverSample(IMemInputPin* pin, IMediaSample* sample);

// Copies n bytes; false when a pointer is null (with n > 0) or the copy raised.
bool GuardedCopy(void* dst, const void* src, size_t n);

// Enters the section on construction and leaves it on scope exit.
class CSectionGuard {
public:
    explicit CSectionGuard(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CSectionGuard() { LeaveCriticalSection(m_cs); }
    CSectionGuard(const CSectionGuard&) = delete;
    CSectionGuard& operator=(const CSectionGuard&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};
