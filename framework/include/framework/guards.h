// Guarded delivery and copy, and a scoped critical-section guard.
//
// DeliverSample turns a C++ exception raised inside the call into a failure
// code. GuardedCopy turns a memory fault into `false`. Callers still check
// sizes before every copy: the guard catches a bad address, not a wrong size
// within good memory.
#pragma once

#include "platform/dshow.h"
#include "platform/sync.h"

// pin->Receive(sample): its result, E_INVALIDARG for a null pin, or
// E_UNEXPECTED when the call raised an exception.
HRESULT DeliverSample(IMemInputPin* pin, IMediaSample* sample);

// Copies n bytes; false when a pointer is null (with n > 0) or a byte of
// either range cannot be accessed (unmapped, or a target without write
// access): the process goes on, and the target may be partly written.
// The copy runs under the platform's fault guard (VgTryCopyMemory), which
// takes only the faults of its own copy routine in these ranges: one that
// succeeds costs about what a memcpy costs and a few instructions, so a small
// block may be guarded as well as a frame. The ranges must not overlap.
bool GuardedCopy(void* dst, const void* src, size_t n);

// Copies `rows` rows of rowBytes bytes, row y from src + y * srcStep to
// dst + y * dstStep (a negative step walks upwards), each row guarded as
// GuardedCopy guards a range: a row that faults is skipped and the others
// are copied. All rows share one guard, set up once per call. Returns the
// number of rows that faulted (every row for a null pointer).
int GuardedCopyRows(void* dst, ptrdiff_t dstStep, const void* src, ptrdiff_t srcStep, size_t rowBytes, int rows);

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
