// The fault guard: a fault inside a guarded copy comes back as `false` with
// the thread as it was; every other fault reaches the handler that was there
// before, as the kernel would have delivered it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "guarded.h"
#include "platform/fault_guard.h"
#include "sanitizers.h"

namespace {

// A read of one byte outside any guard.
uint8_t Touch(const uint8_t* p)
{
    return *static_cast<const volatile uint8_t*>(p);
}

TEST(FaultGuard, SourcePastTheEndOfAFileMapping)
{
    // A page of a mapping whose file is empty: reading it raises SIGBUS.
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const size_t page = vgtest::PageHole::bytes();
    void* map = mmap(nullptr, page, PROT_READ, MAP_SHARED, fileno(file), 0);
    ASSERT_NE(map, MAP_FAILED);
    uint8_t to[16] = {};
    EXPECT_FALSE(VgTryCopyMemory(to, map, sizeof to));
    EXPECT_EQ(VgTryCopyRows(to, 8, map, 8, 8, 2), 2);
    munmap(map, page);
    fclose(file);
}

// Every length up to 300 bytes and across the copy's block sizes, each range
// flush against an inaccessible page on one side and then on the other: the
// copy reads and writes exactly its ranges.
TEST(FaultGuard, CopiesExactlyItsRanges)
{
    std::vector<size_t> lengths(300);
    std::iota(lengths.begin(), lengths.end(), size_t{1});
    lengths.insert(lengths.end(), {2047, 2048, 2049, 65543});
    for (vgtest::GuardSide side : {vgtest::GuardSide::After, vgtest::GuardSide::Before})
        for (size_t n : lengths) {
            vgtest::GuardedBuffer from(n, side), to(n, side);
            for (size_t i = 0; i < n; ++i)
                from.data()[i] = static_cast<uint8_t>(i * 7 + n);
            ASSERT_TRUE(VgTryCopyMemory(to.data(), from.data(), n)) << n;
            ASSERT_EQ(std::memcmp(to.data(), from.data(), n), 0) << n;
        }
}

// An address outside both halves of the address space faults without an
// address of its own; the copy reports it as it reports an unmapped page.
TEST(FaultGuard, AnAddressTheProcessorCannotForm)
{
#ifdef VG_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reports the range before the copy, as it does before memcpy";
#endif
    uint8_t block[16] = {};
    void* wild = reinterpret_cast<void*>(uintptr_t{1} << 63);
    EXPECT_FALSE(VgTryCopyMemory(block, wild, sizeof block));
    EXPECT_FALSE(VgTryCopyMemory(wild, block, sizeof block));
    EXPECT_EQ(VgTryCopyRows(block, 8, wild, 8, 8, 2), 2);
}

// After a fault the thread's signal mask and errno are the ones it had, so a
// second fault is caught as the first was.
TEST(FaultGuard, AFaultLeavesTheThreadAsItWas)
{
    vgtest::PageHole hole(PROT_NONE);
    sigset_t blocked, before, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    uint8_t to[32] = {};
    errno = 1234;
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(VgTryCopyMemory(to, hole.page(1), sizeof to)) << "fault " << i;
    EXPECT_EQ(errno, 1234);
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &blocked, &after), 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGUSR2})
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << strsignal(sig);
}

// A thread whose alternate signal stack is disarmed while a handler runs on
// it (SS_AUTODISARM) has it armed again after a fault.
TEST(FaultGuard, AnAutoDisarmedSignalStackIsArmedAgain)
{
    std::thread([] {
        std::vector<uint8_t> stackMemory(256 * 1024);
        stack_t stack = {}, old = {}, now = {};
        stack.ss_sp = stackMemory.data();
        stack.ss_size = stackMemory.size();
        stack.ss_flags = static_cast<int>(1U << 31);  // SS_AUTODISARM
        ASSERT_EQ(sigaltstack(&stack, &old), 0);
        vgtest::PageHole hole(PROT_NONE);
        uint8_t to[8] = {};
        EXPECT_FALSE(VgTryCopyMemory(to, hole.page(1), sizeof to));
        ASSERT_EQ(sigaltstack(nullptr, &now), 0);
        EXPECT_EQ(now.ss_sp, stack.ss_sp);
        EXPECT_EQ(now.ss_size, stack.ss_size);
        EXPECT_FALSE(now.ss_flags & SS_DISABLE);
        // Leave the thread without a stack that is freed with it.
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }).join();
}

// Faulting and good copies on several threads at once.
TEST(FaultGuard, ThreadsFaultIndependently)
{
    vgtest::PageHole hole(PROT_NONE);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::vector<uint8_t> from(256, static_cast<uint8_t>(t + 1));
            for (int i = 0; i < 500; ++i) {
                std::vector<uint8_t> to(256);
                const bool good = (i + t) % 2 == 0;
                const bool copied = VgTryCopyMemory(to.data(), good ? from.data() : hole.page(1), to.size());
                if (copied != good || (good && to != from))
                    wrong.fetch_add(1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

std::atomic<int> g_innerCopies{0};
std::atomic<int> g_innerFaults{0};
const uint8_t* g_innerSource = nullptr;

void CopyInAHandler(int)
{
    uint8_t to[16];
    g_innerCopies.fetch_add(1);
    if (!VgTryCopyMemory(to, g_innerSource, sizeof to))
        g_innerFaults.fetch_add(1);
}

// A signal handler that interrupts a guarded copy makes a guarded copy of
// its own that faults; the interrupted copy then runs into a hole too and
// reports its fault instead of ending the process.
TEST(FaultGuard, ACopyInAHandlerLeavesTheInterruptedCopyGuarded)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs a sent signal's handler from its own deferred delivery, which a jump out "
                    "of a fault handler nested in it does not survive";
#endif
    vgtest::PageHole hole(PROT_NONE);
    g_innerSource = hole.page(1);
    g_innerCopies = 0;
    g_innerFaults = 0;
    struct sigaction act = {}, old = {};
    act.sa_handler = CopyInAHandler;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);

    // The outer copies read 8 MiB and then run into the guard page behind.
    const size_t bytes = 8 << 20;
    vgtest::GuardedBuffer from(bytes);
    std::vector<uint8_t> to(bytes + 4096);
    // At least this many copies, and on until handlers have copied too.
    constexpr int kCopies = 40;
    std::atomic<int> copies{0};
    std::atomic<int> outerFaults{0};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    // Signals reach the worker only inside its loop: not while the thread is
    // still being set up (a sanitizer's runtime does not know its stack yet)
    // and not while it ends (it blocks the signal first).
    std::thread worker([&] {
        started = true;
        for (int i = 0; i < kCopies || g_innerCopies.load() < 10; ++i) {
            copies.fetch_add(1);
            if (!VgTryCopyMemory(to.data(), from.data(), to.size()))
                outerFaults.fetch_add(1);
        }
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        done = true;
    });
    while (!started)
        std::this_thread::yield();
    while (!done) {
        pthread_kill(worker.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(outerFaults.load(), copies.load());
    EXPECT_GE(g_innerCopies.load(), 10);
    EXPECT_EQ(g_innerFaults.load(), g_innerCopies.load());
}

// How the handler in place before the guard's was set, and how the process
// must end after a fault outside any guard.
enum class Before { SigInfo, SigInfoNoDefer, Plain, ResetHand, Default, Ignore, IgnoreSent };

struct ChainCase {
    const char* what;
    Before before;
    int exitCode;  // 0: killed by SIGSEGV
};

constexpr int kWrong = 1;
const uint8_t* g_faultAt = nullptr;

// SA_SIGINFO: it gets the fault's address, with its mask blocked and, without
// SA_NODEFER, SIGSEGV too.
void SigInfoHandler(int sig, siginfo_t* info, void*)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const bool fault = sig == SIGSEGV && info->si_addr == g_faultAt && info->si_code == SEGV_ACCERR;
    const bool masked = sigismember(&mask, SIGUSR2) == 1;
    _exit(fault && masked ? (sigismember(&mask, SIGSEGV) ? 42 : 43) : kWrong);
}

void PlainHandler(int sig)
{
    _exit(sig == SIGSEGV ? 44 : kWrong);
}

// One-shot: opens the page and returns, so the access goes on.
void ResetHandHandler(int)
{
    mprotect(const_cast<uint8_t*>(g_faultAt), vgtest::PageHole::bytes(), PROT_READ);
}

// In a fresh process: sets the case's handler, makes a guarded copy that
// faults (which installs the guard's handler above it), then faults outside
// a guard. Returns only when that did not end the process.
void FaultAfter(Before before)
{
    vgtest::PageHole hole(PROT_NONE);
    g_faultAt = hole.page(1);
    struct sigaction act = {};
    sigemptyset(&act.sa_mask);
    sigaddset(&act.sa_mask, SIGUSR2);
    switch (before) {
    case Before::SigInfo:
    case Before::SigInfoNoDefer:
        act.sa_sigaction = SigInfoHandler;
        act.sa_flags = SA_SIGINFO | (before == Before::SigInfoNoDefer ? SA_NODEFER : 0);
        break;
    case Before::Plain: act.sa_handler = PlainHandler; break;
    case Before::ResetHand:
        act.sa_handler = ResetHandHandler;
        act.sa_flags = SA_RESETHAND;
        break;
    case Before::Default: act.sa_handler = SIG_DFL; break;
    case Before::Ignore:
    case Before::IgnoreSent: act.sa_handler = SIG_IGN; break;
    }
    if (sigaction(SIGSEGV, &act, nullptr) != 0)
        _exit(kWrong);
    uint8_t to[8];
    if (VgTryCopyMemory(to, hole.page(1), sizeof to))
        _exit(kWrong);
    // A SIGSEGV sent to the process is not a fault: ignored, it is dropped.
    if (before == Before::IgnoreSent)
        _exit(kill(getpid(), SIGSEGV) == 0 ? 45 : kWrong);
    Touch(hole.page(1));
    if (before == Before::ResetHand) {
        // The handler ran once; the next fault meets the default action.
        mprotect(hole.page(1), vgtest::PageHole::bytes(), PROT_NONE);
        Touch(hole.page(1));
    }
}

class FaultGuardChainDeathTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(FaultGuardChainDeathTest, AFaultOutsideAGuardReachesTheHandlerBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChainCase& c = GetParam();
    if (c.exitCode)
        EXPECT_EXIT(FaultAfter(c.before), ::testing::ExitedWithCode(c.exitCode), "") << c.what;
    else
        EXPECT_EXIT(FaultAfter(c.before), ::testing::KilledBySignal(SIGSEGV), "") << c.what;
}

const ChainCase kChainCases[] = {
    {"SigInfo", Before::SigInfo, 42},       {"SigInfoNoDefer", Before::SigInfoNoDefer, 43},
    {"Plain", Before::Plain, 44},           {"ResetHand", Before::ResetHand, 0},
    {"Default", Before::Default, 0},        {"Ignore", Before::Ignore, 0},
    {"IgnoreSent", Before::IgnoreSent, 45},
};

INSTANTIATE_TEST_SUITE_P(Handlers, FaultGuardChainDeathTest, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& i) { return std::string(i.param.what); });

// What a host's signal handler does when it interrupts a guarded copy.
enum class Host {
    ReadsNull,       // reads the null page
    ReadsTheSource,  // closes the source's last page and reads it
    JumpsOut,        // leaves the copy by siglongjmp; the thread reads null after
};

struct HostCase {
    const char* what;
    Host host;
};

// Exit codes of a child that did not die by the fault.
constexpr int kCopyFailed = 2;  // a copy of two valid blocks reported a fault
constexpr int kHung = 3;        // no signal met a copy, or the child never died

const uint8_t* volatile g_null = nullptr;
Host g_host;
volatile sig_atomic_t g_copying = 0;
std::atomic<bool> g_stopSending{false};
sigjmp_buf g_leftTheCopy;
const uint8_t* g_sourceEnd = nullptr;

// A read of the null page that only the processor reports.
__attribute__((no_sanitize("null"))) uint8_t ReadNull()
{
    return *static_cast<const volatile uint8_t*>(g_null);
}

void OnHostSignal(int)
{
    if (!g_copying)
        return;
    g_copying = 0;
    switch (g_host) {
    case Host::ReadsNull: ReadNull(); break;
    case Host::ReadsTheSource: {
        const size_t page = vgtest::PageHole::bytes();
        uint8_t* last = const_cast<uint8_t*>(g_sourceEnd) - page;
        mprotect(last, page, PROT_NONE);
        Touch(last);
        break;
    }
    case Host::JumpsOut: siglongjmp(g_leftTheCopy, 1);
    }
}

// In a fresh process: the thread copies valid blocks under the guard, on an
// alternate signal stack, while another thread sends it SIGUSR1 every 100
// microseconds. The first signal that meets a copy does the case's fault
// (for JumpsOut, the thread faults after the jump), which must end the
// process. The sending thread also bounds the child's life.
void HostSignalDuringACopy(Host host)
{
    g_host = host;
    static std::vector<uint8_t> stackMemory(256 * 1024);
    stack_t stack = {};
    stack.ss_sp = stackMemory.data();
    stack.ss_size = stackMemory.size();
    struct sigaction act = {};
    act.sa_handler = OnHostSignal;
    act.sa_flags = SA_ONSTACK;
    sigemptyset(&act.sa_mask);
    if (sigaltstack(&stack, nullptr) != 0 || sigaction(SIGUSR1, &act, nullptr) != 0)
        _exit(kWrong);
    const size_t bytes = 4 << 20;
    vgtest::GuardedBuffer from(bytes);
    g_sourceEnd = from.data() + bytes;
    std::vector<uint8_t> to(bytes);
    const pthread_t copier = pthread_self();
    std::thread([copier] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (!g_stopSending)
                pthread_kill(copier, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        _exit(kHung);
    }).detach();
    if (sigsetjmp(g_leftTheCopy, 1) == 0) {
        for (;;) {
            g_copying = 1;
            const bool copied = VgTryCopyMemory(to.data(), from.data(), bytes);
            g_copying = 0;
            if (!copied)
                _exit(kCopyFailed);
        }
    }
    g_stopSending = true;
    ReadNull();
    _exit(kWrong);
}

class FaultGuardHostDeathTest : public ::testing::TestWithParam<HostCase> {};

// A fault that is not the copy's (not at a byte of its ranges, or not by its
// copying) ends the process, also when it happens inside a signal handler
// that interrupted the copy or after a copy was left by a jump.
TEST_P(FaultGuardHostDeathTest, AFaultThatIsNotTheCopysEndsTheProcess)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer delivers a sent signal at its own points, not inside the copy";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const HostCase& c = GetParam();
#ifdef VG_TEST_ASAN
    EXPECT_DEATH(HostSignalDuringACopy(c.host), "AddressSanitizer: SEGV on unknown address") << c.what;
#else
    EXPECT_EXIT(HostSignalDuringACopy(c.host), ::testing::KilledBySignal(SIGSEGV), "") << c.what;
#endif
}

const HostCase kHostCases[] = {
    {"ReadsNull", Host::ReadsNull},
    {"ReadsTheSource", Host::ReadsTheSource},
    {"JumpsOut", Host::JumpsOut},
};

INSTANTIATE_TEST_SUITE_P(Handlers, FaultGuardHostDeathTest, ::testing::ValuesIn(kHostCases),
                         [](const ::testing::TestParamInfo<HostCase>& i) { return std::string(i.param.what); });

}  // namespace
