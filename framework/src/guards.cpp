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

// process_vm_readv from this process into itself over `count` pairs of
// ranges of equal lengths: the kernel reads the sources and writes the
// targets, and stops with EFAULT instead of faulting where either side
// cannot be accessed. Returns the bytes copied before it stopped (0 once the
// call is refused).
size_t ReadOwn(iovec* local, iovec* remote, unsigned long count)
{
    while (!g_crossCopyRefused.load(std::memory_order_relaxed)) {
        const ssize_t got = process_vm_readv(getpid(), local, count, remote, count, 0);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno == EINTR)
            continue;
        if (errno == EPERM || errno == ENOSYS)
            g_crossCopyRefused.store(true, std::memory_order_relaxed);
        break;
    }
    return 0;
}

// One range through ReadOwn; the bytes copied before it stopped.
size_t CrossCopy(BYTE* dst, const BYTE* src, size_t n)
{
    size_t done = 0;
    while (done < n) {
        iovec local{dst + done, n - done};
        iovec remote{const_cast<BYTE*>(src + done), n - done};
        const size_t got = ReadOwn(&local, &remote, 1);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A non-blocking pipe of the calling thread, opened on first use and closed
// when the thread ends (or after a fault left bytes in it). A child process
// opens its own: a pipe shared with the parent would mix their bytes.
class ThreadPipe {
public:
    ~ThreadPipe() { Close(); }
    bool Open()
    {
        const pid_t self = getpid();
        if (m_fd[0] >= 0 && m_owner == self)
            return true;
        Close();
        if (pipe2(m_fd, O_CLOEXEC | O_NONBLOCK) == 0) {
            m_owner = self;
            return true;
        }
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
    pid_t m_owner = 0;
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

int GuardedCopyRows(void* dst, ptrdiff_t dstStep, const void* src, ptrdiff_t srcStep, size_t rowBytes, int rows)
{
    if (rows <= 0 || rowBytes == 0)
        return 0;
    if (!dst || !src || rowBytes > static_cast<size_t>(PTRDIFF_MAX))
        return rows;
    auto* d = static_cast<BYTE*>(dst);
    const auto* s = static_cast<const BYTE*>(src);
    auto dstRow = [&](int y) { return d + static_cast<ptrdiff_t>(y) * dstStep; };
    auto srcRow = [&](int y) { return s + static_cast<ptrdiff_t>(y) * srcStep; };
    // Up to kBatch rows, and no more than 1 GiB unless one row is larger, per
    // system call.
    constexpr int kBatch = 256;
    const size_t perCall = std::clamp<size_t>((size_t{1} << 30) / rowBytes, 1, kBatch);
    int faults = 0;
    for (int y = 0; y < rows;) {
        const int count = static_cast<int>(std::min(perCall, static_cast<size_t>(rows - y)));
        iovec local[kBatch], remote[kBatch];
        for (int i = 0; i < count; ++i) {
            local[i] = {dstRow(y + i), rowBytes};
            remote[i] = {const_cast<BYTE*>(srcRow(y + i)), rowBytes};
        }
        const size_t got = ReadOwn(local, remote, static_cast<unsigned long>(count));
        const int whole = static_cast<int>(got / rowBytes);
        for (int i = 0; i < whole; ++i)
            ShowToSanitizers(dstRow(y + i), srcRow(y + i), rowBytes);
        y += whole;
        if (whole == count)
            continue;
        // Row y stopped part way or did not start: the single-range copy
        // decides it (through the pipe where the kernel could not pin the
        // source, or where the call is refused).
        const size_t part = got % rowBytes;
        if (!GuardedCopy(dstRow(y) + part, srcRow(y) + part, rowBytes - part))
            ++faults;
        ++y;
    }
    return faults;
}
