// Copies that report a memory fault instead of ending the process.
//
// A guarded copy runs a copy routine of this library's own under a recovery
// point: the calling thread records a jump buffer (sigsetjmp without the
// signal mask, so no system call) and the ranges being copied in its frame,
// and hands the record to the routine, which keeps it in a register. One
// process-wide SIGSEGV / SIGBUS handler, installed on the first guarded copy,
// jumps back to the record when, and only when, a fault is the copy's: the
// faulting instruction lies in the copy routine and the fault's address lies
// in the source or the target range the routine is copying (for
// VgTryCopyRows, the current row's). Every other SIGSEGV or SIGBUS goes on to
// the handler that was installed before this one (or to the default action,
// which ends the process), exactly as without it. That includes a fault in a
// signal handler that interrupted a guarded copy, also at a byte of the
// copy's ranges, and a fault after a copy was left by a jump out of such a
// handler (a timeout): crash reporters and the sanitizers' own handlers see
// every fault that is not a copy's. A recovery point is never resumed once
// its copy has been left, by a return, a fault or a jump: it is reached only
// through the routine's register, that is while its copy runs. A copy that
// succeeds costs about what memcpy costs and a few instructions; a fault
// costs its signal and two system calls for the signal mask.
//
// The handler lives in this shared library, of which a process has one copy
// that stays loaded while any deliverable uses it. Code linked into a
// deliverable (the framework is a static library inside each one) must not
// install it: the deliverable may be unloaded after DllCanUnloadNow, and a
// handler whose code went with it would be called at an address that no
// longer holds code.
//
// A fault leaves nothing behind: the routine takes no lock and holds no
// state, the thread's signal mask is the one it had, and an alternate signal
// stack disarmed on entry to the handler is armed again. The handler makes
// only async-signal-safe calls. A guarded copy may run inside a signal
// handler that interrupted another guarded copy on the same thread; each
// returns its own result.
//
// A host that installs its own SIGSEGV or SIGBUS handler after the first
// guarded copy must pass on the signals it does not handle to the handler it
// replaced, with the signal information and context it received, as crash
// reporters do; otherwise a fault in a guarded copy ends the process.
//
// A host whose handler was installed before the first guarded copy is asked
// only about faults that are not a copy's. One that maps or fills pages on
// their first touch from its handler (a lazily backed buffer) should expect a
// guarded copy that meets such a page to fail, with the target possibly
// partly written, without its handler being asked: it touches or maps the
// pages before the copy, or installs its handler after the first guarded copy
// and passes on what it does not handle.
#pragma once

#include <cstddef>

// Copies n bytes from src to dst (ranges that do not overlap). False, with
// the target possibly partly written, when a byte of either range cannot be
// accessed (an unmapped page, a target page without write access, a file
// mapping past its end) or a pointer is null with n > 0; true otherwise.
bool VgTryCopyMemory(void* dst, const void* src, size_t n);

// Copies `rows` rows of rowBytes bytes, row y from src + y * srcStep to
// dst + y * dstStep (a negative step walks upwards), under one guard: a row
// that faults is left (possibly partly written) and the next row is copied.
// Returns the number of rows that faulted: every row when a pointer is null,
// 0 when rows or rowBytes is 0.
int VgTryCopyRows(void* dst, ptrdiff_t dstStep, const void* src, ptrdiff_t srcStep, size_t rowBytes, int rows);
