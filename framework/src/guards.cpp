// Guarded delivery and copy.
#include "framework/guards.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VG_GUARDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VG_GUARDS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VG_GUARDS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VG_GUARDS_TSAN 1
#endif
#endif
#ifdef VG_GUARDS_ASAN
#include <sanitizer/asan_interface.h>
#endif
#ifdef VG_GUARDS_TSAN
extern "C" void __tsan_read_range(void* addr, unsigned long size);
#endif

HRESULT DeliverSample(IMemInputPin* pin, IMediaSample* sample)
{
    if (!pin)
        return E_INVALIDARG;
    try {
        return pin->Receive(sample);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

namespace {

// Set once process_vm_readv is refused (a sandbox's system call filter):
// every later copy goes through the pipe.
std::atomic<bool> g_crossCopyRefused{false};

// process_vm_readv from this process into itself: the kernel reads the
// source and writes the target, and answers EFAULT instead of faulting when
// either side cannot be accessed. Returns the bytes copied before it stopped.
size_t CrossCopy(BYTE* dst, const BYTE* src, size_t n)
{
    size_t done = 0;
    while (done < n && !g_crossCopyRefused.load(std::memory_order_relaxed)) {
        iovec local{dst + done, n - done};
        iovec remote{const_cast<BYTE*>(src + done), n - done};
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EPERM || errno == ENOSYS))
            g_crossCopyRefused.store(true, std::memory_order_relaxed);
        break;
    }
    return done;
}

// A non-blocking pipe of the calling thread, opened on first use and closed
// when the thread ends (or after a fault left bytes in it).
class ThreadPipe {
public:
    ~ThreadPipe() { Close(); }
    bool Open()
    {
        if (m_fd[0] >= 0)
            return true;
        if (pipe2(m_fd, O_CLOEXEC | O_NONBLOCK) == 0)
            return true;
        m_fd[0] = m_fd[1] = -1;
        return false;
    }
    void Close()
    {
        for (int& fd : m_fd) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    int ReadEnd() const { return m_fd[0]; }
    int WriteEnd() const { return m_fd[1]; }

private:
    int m_fd[2] = {-1, -1};
};

thread_local ThreadPipe t_pipe;

// The copy through the thread's pipe: write() reads the source and read()
// fills the target, both with the kernel's own access checks (EFAULT for a
// bad address). It serves memory the kernel cannot pin for process_vm_readv
// (device mappings) and processes where that call is refused. False on a
// fault, or when no pipe can be had: then nothing is copied unguarded.
bool PipeCopy(BYTE* dst, const BYTE* src, size_t n)
{
    constexpr size_t kChunk = 64 * 1024;
    if (n > 0 && !t_pipe.Open())
        return false;
    while (n > 0) {
        const ssize_t in = write(t_pipe.WriteEnd(), src, std::min(n, kChunk));
        if (in < 0 && errno == EINTR)
            continue;
        if (in <= 0)
            return false;  // the pipe holds nothing of a write that faulted
        for (size_t left = static_cast<size_t>(in); left > 0;) {
            const ssize_t out = read(t_pipe.ReadEnd(), dst, left);
            if (out < 0 && errno == EINTR)
                continue;
            if (out <= 0) {
                t_pipe.Close();  // with the bytes the target could not take
                return false;
            }
            dst += out;
            left -= static_cast<size_t>(out);
        }
        src += in;
        n -= static_cast<size_t>(in);
    }
    return true;
}

// The kernel's copy is invisible to the sanitizers' instrumentation: a copy
// that succeeded is shown to them as the plain copy would have been.
void ShowToSanitizers([[maybe_unused]] void* dst, [[maybe_unused]] const void* src, [[maybe_unused]] size_t n)
{
#ifdef VG_GUARDS_ASAN
    // Readable memory that the program does not own (a heap redzone, a freed
    // block) is reported by the instrumented copy.
    if (__asan_region_is_poisoned(const_cast<void*>(src), n) || __asan_region_is_poisoned(dst, n))
        std::memcpy(dst, src, n);
#endif
#ifdef VG_GUARDS_TSAN
    __tsan_read_range(const_cast<void*>(src), n);
#endif
}

}  // namespace

bool GuardedCopy(void* dst, const void* src, size_t n)
{
    if (n == 0)
        return true;
    // No object is larger than PTRDIFF_MAX bytes.
    if (!dst || !src || n > static_cast<size_t>(PTRDIFF_MAX))
        return false;
    auto* d = static_cast<BYTE*>(dst);
    const auto* s = static_cast<const BYTE*>(src);
    const size_t done = CrossCopy(d, s, n);
    if (done < n && !PipeCopy(d + done, s + done, n - done))
        return false;
    ShowToSanitizers(dst, src, n);
    return true;
}
