// Guarded copies: a copy routine of our own under a recovery point that the
// process-wide SIGSEGV / SIGBUS handler jumps back to when the routine
// faults on a byte of the ranges it copies.
#include "platform/fault_guard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#define VG_FAULT_GUARD_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VG_FAULT_GUARD_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VG_FAULT_GUARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VG_FAULT_GUARD_ASAN 1
#endif
#endif

// The sanitizers' checks of a range, as their memcpy makes them (the copy
// routine is not instrumented).
#ifdef VG_FAULT_GUARD_ASAN
extern "C" void __asan_loadN(void* p, size_t n);
extern "C" void __asan_storeN(void* p, size_t n);
#endif
#ifdef VG_FAULT_GUARD_TSAN
extern "C" void __tsan_read_range(void* p, unsigned long n);
extern "C" void __tsan_write_range(void* p, unsigned long n);
#endif

// The copy routine: VgGuardedCopyBytes(dst, src, n, wide, guard) copies n
// bytes and touches no byte outside [src, src + n) and [dst, dst + n). Its
// code runs from VgGuardedCopyBytes to VgGuardedCopyBytesEnd, and it never
// changes r8, which holds `guard`, so a fault inside it names the guarded
// copy it belongs to. A block below 32 bytes takes two moves that overlap in
// the middle. Below 2 KiB, with `wide` (the processor has AVX), it takes
// 32-byte unaligned moves, 128 bytes a turn, and the last 32 bytes, loaded
// first, are stored last. Every other block is one `rep movsb`, which the
// processor runs as fast as a vector loop (or faster) on rows and frames
// that come from memory.
asm(R"(
    .pushsection .text
    .p2align 5
    .globl VgGuardedCopyBytes
    .hidden VgGuardedCopyBytes
    .type VgGuardedCopyBytes, @function
VgGuardedCopyBytes:
    .cfi_startproc
    cmpq $32, %rdx
    jb .Lvg_copy_small
    cmpq $2048, %rdx
    jae .Lvg_copy_rep
    testl %ecx, %ecx
    jz .Lvg_copy_rep
    vmovdqu -32(%rsi,%rdx), %ymm4
    leaq -32(%rdi,%rdx), %r9
    cmpq $128, %rdx
    jb .Lvg_copy_32
    leaq -128(%rdx), %rcx
    xorl %eax, %eax
.Lvg_copy_128:
    vmovdqu (%rsi,%rax), %ymm0
    vmovdqu 32(%rsi,%rax), %ymm1
    vmovdqu 64(%rsi,%rax), %ymm2
    vmovdqu 96(%rsi,%rax), %ymm3
    vmovdqu %ymm0, (%rdi,%rax)
    vmovdqu %ymm1, 32(%rdi,%rax)
    vmovdqu %ymm2, 64(%rdi,%rax)
    vmovdqu %ymm3, 96(%rdi,%rax)
    subq $-128, %rax
    cmpq %rcx, %rax
    jbe .Lvg_copy_128
    addq %rax, %rsi
    addq %rax, %rdi
    subq %rax, %rdx
.Lvg_copy_32:
    cmpq $32, %rdx
    jbe .Lvg_copy_last32
    vmovdqu (%rsi), %ymm0
    vmovdqu %ymm0, (%rdi)
    addq $32, %rsi
    addq $32, %rdi
    subq $32, %rdx
    jmp .Lvg_copy_32
.Lvg_copy_last32:
    vmovdqu %ymm4, (%r9)
    vzeroupper
    ret
.Lvg_copy_small:
    cmpq $16, %rdx
    jb .Lvg_copy_8
    movdqu (%rsi), %xmm0
    movdqu -16(%rsi,%rdx), %xmm1
    movdqu %xmm0, (%rdi)
    movdqu %xmm1, -16(%rdi,%rdx)
    ret
.Lvg_copy_8:
    cmpq $8, %rdx
    jb .Lvg_copy_4
    movq (%rsi), %rax
    movq -8(%rsi,%rdx), %rcx
    movq %rax, (%rdi)
    movq %rcx, -8(%rdi,%rdx)
    ret
.Lvg_copy_4:
    cmpq $4, %rdx
    jb .Lvg_copy_2
    movl (%rsi), %eax
    movl -4(%rsi,%rdx), %ecx
    movl %eax, (%rdi)
    movl %ecx, -4(%rdi,%rdx)
    ret
.Lvg_copy_2:
    cmpq $2, %rdx
    jb .Lvg_copy_1
    movzwl (%rsi), %eax
    movzwl -2(%rsi,%rdx), %ecx
    movw %ax, (%rdi)
    movw %cx, -2(%rdi,%rdx)
    ret
.Lvg_copy_1:
    testq %rdx, %rdx
    jz .Lvg_copy_done
    movzbl (%rsi), %eax
    movb %al, (%rdi)
.Lvg_copy_done:
    ret
.Lvg_copy_rep:
    movq %rdx, %rcx
    rep movsb
    ret
    .cfi_endproc
    .size VgGuardedCopyBytes, .-VgGuardedCopyBytes
    .globl VgGuardedCopyBytesEnd
    .hidden VgGuardedCopyBytesEnd
VgGuardedCopyBytesEnd:
    .popsection
)");
extern "C" void VgGuardedCopyBytes(void* dst, const void* src, size_t n, int wide, const void* guard) noexcept;
extern "C" const unsigned char VgGuardedCopyBytesEnd[];

namespace {

// The kernel's flag for an alternate signal stack that is disarmed while a
// handler runs on it (<linux/signal.h> clashes with <signal.h>).
#ifdef SS_AUTODISARM
constexpr int kAutoDisarm = SS_AUTODISARM;
#else
constexpr int kAutoDisarm = static_cast<int>(1U << 31);
#endif

// A guarded copy's record: the ranges the copy routine is copying, where a
// fault there jumps back to, and the thread's signal mask at the fault,
// which the handler blocks every signal over while it jumps (the jump out
// of a handler is not reentrant under the sanitizers: AddressSanitizer
// takes a lock in it). It lives in the guarded copy's frame and reaches the
// handler only through the copy routine's r8, so only while the copy runs.
struct Guard {
    sigjmp_buf env;
    sigset_t mask;
    uintptr_t src;
    uintptr_t dst;
    size_t n;
#ifdef VG_FAULT_GUARD_TSAN
    // ThreadSanitizer changes errno before it calls the handler.
    int savedErrno;
#endif
};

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

// Where every user address lies with the smallest address space (4-level
// paging): below it, every address can be formed.
constexpr uintptr_t kLowerHalf = uintptr_t{1} << 47;

bool LeavesTheLowerHalf(uintptr_t p, size_t n)
{
    return p >= kLowerHalf || n > kLowerHalf - p;
}

// Whether a fault is a guarded copy's, and which one's: the faulting
// instruction lies in the copy routine, whose r8 then holds the record of
// the copy that called it (live, since that copy is still in the call), and
// the fault's address lies in the ranges being copied. A general-protection
// fault (an address outside both halves of the address space, which the
// processor cannot form) comes without an address: it is the copy's when a
// range leaves the lower half.
Guard* FaultingCopy(const siginfo_t* info, const void* context)
{
    if (!info || info->si_code <= 0 || !context)
        return nullptr;
    const auto* uc = static_cast<const ucontext_t*>(context);
    const auto begin = reinterpret_cast<uintptr_t>(&VgGuardedCopyBytes);
    const auto end = reinterpret_cast<uintptr_t>(VgGuardedCopyBytesEnd);
    const auto pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    if (pc - begin >= end - begin)
        return nullptr;
    auto* guard = reinterpret_cast<Guard*>(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_R8]));
    if (info->si_code == SI_KERNEL)
        return LeavesTheLowerHalf(guard->src, guard->n) || LeavesTheLowerHalf(guard->dst, guard->n) ? guard : nullptr;
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    return at - guard->src < guard->n || at - guard->dst < guard->n ? guard : nullptr;
}

void OnFault(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // A guarded copy's fault: back to its recovery point, with every signal
    // blocked until the copy has put back the mask the thread had at the
    // fault. That mask is the one the kernel saved in the context (a runtime
    // that calls this handler from its own, as ThreadSanitizer does, may
    // block more while it runs). An alternate stack that was disarmed on
    // entry would stay disarmed without the return from the handler, so it
    // is armed again.
    if (Guard* const guard = FaultingCopy(info, context)) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        if (uc->uc_stack.ss_flags & kAutoDisarm) {
            stack_t stack = uc->uc_stack;
            stack.ss_flags = kAutoDisarm;
            sigaltstack(&stack, nullptr);
        }
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &guard->mask);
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

// Whether the copy routine may use 32-byte moves: the processor has AVX and
// the system saves its registers.
const bool g_wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

// Copies one range under `guard`, which records it for the handler.
void Copy(Guard* guard, unsigned char* dst, const unsigned char* src, size_t n)
{
#ifdef VG_FAULT_GUARD_ASAN
    __asan_loadN(const_cast<unsigned char*>(src), n);
    __asan_storeN(dst, n);
#endif
#ifdef VG_FAULT_GUARD_TSAN
    __tsan_read_range(const_cast<unsigned char*>(src), n);
    __tsan_write_range(dst, n);
    guard->savedErrno = errno;
#endif
    guard->src = reinterpret_cast<uintptr_t>(src);
    guard->dst = reinterpret_cast<uintptr_t>(dst);
    guard->n = n;
    VgGuardedCopyBytes(dst, src, n, g_wide, guard);
}

// Back at the recovery point after a fault: the thread's signal mask is put
// back (errno is kept across the call).
void Recover(Guard* guard)
{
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
    if (sigsetjmp(guard.env, 0) != 0) {
        Recover(&guard);
        return false;
    }
    Copy(&guard, static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), n);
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
    // The row being copied and the faults so far live in memory across the
    // jump back.
    volatile int current = 0;
    volatile int faults = 0;
    if (sigsetjmp(guard.env, 0) != 0) {
        Recover(&guard);
        faults = faults + 1;
        current = current + 1;
    }
    for (int y = current; y < rows; ++y) {
        current = y;
        Copy(&guard, d + static_cast<ptrdiff_t>(y) * dstStep, s + static_cast<ptrdiff_t>(y) * srcStep, rowBytes);
    }
    return faults;
}
