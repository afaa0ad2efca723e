// Copies that report a memory fault instead of ending the process.
//
// A guarded copy is a plain memcpy with a recovery point: the calling thread
// records a jump buffer (sigsetjmp without the signal mask, so no system
// call) in a thread-local slot for the length of the copy. One process-wide
// SIGSEGV / SIGBUS handler, installed on the first guarded copy, jumps back
// there when the kernel reports a fault on a thread inside a guarded copy;
// every other signal of those two goes on to the handler that was installed
// before it (or to the default action), so crash reporters and the
// sanitizers' own handlers still see every fault outside a guard. A copy
// that succeeds costs the memcpy and a few instructions; a fault costs its
// signal and two system calls for the signal mask.
//
// The handler lives in this shared library, of which a process has one copy
// that stays loaded while any deliverable uses it. Code linked into a
// deliverable (the framework is a static library inside each one) must not
// install it: the deliverable may be unloaded after DllCanUnloadNow, and a
// handler whose code went with it would be called at an address that no
// longer holds code.
//
// A fault leaves nothing behind: memcpy takes no lock and holds no state,
// the thread's signal mask is the one it had, and an alternate signal stack
// disarmed on entry to the handler is armed again. The handler makes only
// async-signal-safe calls. A guarded copy may run inside a signal handler
// that interrupted another guarded copy on the same thread; each returns its
// own result.
//
// A host that installs its own SIGSEGV or SIGBUS handler after the first
// guarded copy must pass on the signals it does not handle to the handler it
// replaced, as crash reporters do; otherwise a fault in a guarded copy ends
// the process.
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
