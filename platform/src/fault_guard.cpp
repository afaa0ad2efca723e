// Guarded copies: memcpy under a recovery point that the process-wide
// SIGSEGV / SIGBUS handler jumps back to.
#include "platform/fault_guard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_THREAD__)
#define VG_FAULT_GUARD_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VG_FAULT_GUARD_TSAN 1
#endif
#endif

namespace {

// The kernel's flag for an alternate signal stack that is disarmed while a
// handler runs on it (<linux/signal.h> clashes with <signal.h>).
#ifdef SS_AUTODISARM
constexpr int kAutoDisarm = SS_AUTODISARM;
#else
constexpr int kAutoDisarm = static_cast<int>(1U << 31);
#endif

// A recovery point: where a fault jumps back to, and the thread's signal
// mask at the fault, which the handler blocks every signal over while it
// jumps (the jump out of a handler is not reentrant under the sanitizers:
// AddressSanitizer takes a lock in it).
struct Guard {
    sigjmp_buf env;
    sigset_t mask;
#ifdef VG_FAULT_GUARD_TSAN
    // ThreadSanitizer changes errno before it calls the handler.
    int savedErrno;
#endif
};

// The recovery point of the innermost guarded copy of this thread, null
// outside one. Initial-exec: the handler reads it with one load, never
// through the dynamic loader's allocating lookup, also when this library was
// loaded with dlopen and the thread never made a guarded copy.
__attribute__((tls_model("initial-exec"))) thread_local Guard* t_guard = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS};

// The dispositions the handler replaced, by index into kSignals; written
// before the handler is installed and read only by it.
struct sigaction g_previous[2];
// Set once a replaced handler installed with SA_RESETHAND has run: the
// kernel would have reset the disposition to the default before calling it.
std::atomic<bool> g_previousSpent[2];

int Slot(int sig)
{
    return sig == SIGBUS ? 1 : 0;
}

// The default action for a signal the handler does not take: for a fault,
// the default disposition is restored and the handler returns, so the
// faulting instruction runs again and the process ends as it would have
// without this handler. A SIGSEGV or SIGBUS sent by another process or
// thread is raised again (default) or dropped (ignored).
void ActAsDefault(int sig, const siginfo_t* info, bool ignored)
{
    const bool sent = info && info->si_code <= 0;
    if (sent && ignored)
        return;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (sent)
        raise(sig);
}

// Calls the handler this one replaced as the kernel would have called it:
// with its signal mask (and the signal itself unless SA_NODEFER) blocked,
// with or without the signal information, at most once with SA_RESETHAND.
void PassOn(int sig, siginfo_t* info, void* context)
{
    const int slot = Slot(sig);
    const struct sigaction& prev = g_previous[slot];
    // SIG_DFL and SIG_IGN share the handler's storage with and without
    // SA_SIGINFO.
    const bool spent = g_previousSpent[slot].load(std::memory_order_relaxed);
    if (spent || prev.sa_handler == SIG_DFL || prev.sa_handler == SIG_IGN) {
        ActAsDefault(sig, info, !spent && prev.sa_handler == SIG_IGN);
        return;
    }
    if (prev.sa_flags & SA_RESETHAND)
        g_previousSpent[slot].store(true, std::memory_order_relaxed);
    sigset_t block = prev.sa_mask;
    if (!(prev.sa_flags & SA_NODEFER))
        sigaddset(&block, sig);
    // Added to the thread's mask at the signal, which the kernel saved in the
    // context (a runtime that calls this handler from its own may block more
    // while it runs).
    sigset_t mask;
    if (context) {
        sigset_t run = static_cast<const ucontext_t*>(context)->uc_sigmask;
        sigorset(&run, &run, &block);
        pthread_sigmask(SIG_SETMASK, &run, &mask);
    } else {
        pthread_sigmask(SIG_BLOCK, &block, &mask);
    }
    if (prev.sa_flags & SA_SIGINFO)
        prev.sa_sigaction(sig, info, context);
    else
        prev.sa_handler(sig);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

void OnFault(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    Guard* const guard = t_guard;
    // A fault the kernel reports (si_code > 0) on a thread inside a guarded
    // copy: back to its recovery point, with every signal blocked until the
    // copy has put back the mask the thread had at the fault. That mask is
    // the one the kernel saved in the context (a runtime that calls this
    // handler from its own, as ThreadSanitizer does, may block more while
    // it runs). An alternate stack that was disarmed on entry would stay
    // disarmed without the return from the handler, so it is armed again.
    if (guard && info && info->si_code > 0) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        if (uc && (uc->uc_stack.ss_flags & kAutoDisarm)) {
            stack_t stack = uc->uc_stack;
            stack.ss_flags = kAutoDisarm;
            sigaltstack(&stack, nullptr);
        }
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &guard->mask);
        if (uc)
            guard->mask = uc->uc_sigmask;
        errno = savedErrno;
        siglongjmp(guard->env, 1);
    }
    PassOn(sig, info, context);
    errno = savedErrno;
}

// Set once the handler is in place.
std::atomic<bool> g_installed{false};

// Installs the handler on the first guarded copy. No lock and no one-time
// initialisation: a signal handler that makes a guarded copy may interrupt
// the install on its own thread and installs as well. Each install reads
// the disposition in place and keeps it as the replaced one unless it is
// already ours, so two installs at once keep the same replaced handler.
void InstallOnce()
{
    if (g_installed.load(std::memory_order_acquire))
        return;
    for (int sig : kSignals) {
        struct sigaction now = {};
        sigaction(sig, nullptr, &now);
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnFault)
            continue;
        // The replaced disposition is stored before ours is set: a fault on
        // another thread in between then finds it in place.
        g_previous[Slot(sig)] = now;
        struct sigaction ours = {};
        ours.sa_sigaction = OnFault;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&ours.sa_mask);
        sigaction(sig, &ours, nullptr);
    }
    g_installed.store(true, std::memory_order_release);
}

// Entering and leaving a guard: the compiler keeps the copy between the two
// stores to the recovery point.
void Enter(Guard* guard)
{
#ifdef VG_FAULT_GUARD_TSAN
    guard->savedErrno = errno;
#endif
    t_guard = guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Leave(Guard* outer)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = outer;
}

// Back at the recovery point after a fault: the guard is left and the
// thread's signal mask put back (errno is kept across the call).
void Recover(Guard* guard, Guard* outer)
{
    Leave(outer);
#ifdef VG_FAULT_GUARD_TSAN
    const int savedErrno = guard->savedErrno;
#else
    const int savedErrno = errno;
#endif
    pthread_sigmask(SIG_SETMASK, &guard->mask, nullptr);
    errno = savedErrno;
}

}  // namespace

bool VgTryCopyMemory(void* dst, const void* src, size_t n)
{
    if (n == 0)
        return true;
    // No object is larger than PTRDIFF_MAX bytes.
    if (!dst || !src || n > static_cast<size_t>(PTRDIFF_MAX))
        return false;
    InstallOnce();
    Guard guard;
    Guard* const outer = t_guard;
    if (sigsetjmp(guard.env, 0) != 0) {
        Recover(&guard, outer);
        return false;
    }
    Enter(&guard);
    std::memcpy(dst, src, n);
    Leave(outer);
    return true;
}

int VgTryCopyRows(void* dst, ptrdiff_t dstStep, const void* src, ptrdiff_t srcStep, size_t rowBytes, int rows)
{
    if (rows <= 0 || rowBytes == 0)
        return 0;
    if (!dst || !src || rowBytes > static_cast<size_t>(PTRDIFF_MAX))
        return rows;
    InstallOnce();
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    Guard guard;
    Guard* const outer = t_guard;
    // The row being copied and the faults so far live in memory across the
    // jump back.
    volatile int current = 0;
    volatile int faults = 0;
    if (sigsetjmp(guard.env, 0) != 0) {
        Recover(&guard, outer);
        faults = faults + 1;
        current = current + 1;
    }
    Enter(&guard);
    for (int y = current; y < rows; ++y) {
        current = y;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(d + static_cast<ptrdiff_t>(y) * dstStep, s + static_cast<ptrdiff_t>(y) * srcStep, rowBytes);
    }
    Leave(outer);
    return faults;
}
