// Waitable kernel objects (events, semaphores, mutexes, threads) and the
// calling thread's last error.
//
// One process-wide lock guards the state of every object. A waiting thread
// registers its own condition variable with each object it waits on; a state
// change wakes the registered waiters, which re-check under the lock. That
// makes wait-all atomic: all objects are taken in one step under the lock.
#include "platform/sync.h"
#include "kernel_resource.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Each thread has its own last error and id; an id of 0 means none has been assigned yet.
thread_local DWORD t_lastError = 0;
thread_local DWORD t_threadId = 0;
// Ids come from one counter starting at 1, so 0 never names a thread and can mark a free mutex.
std::atomic<DWORD> g_nextThreadId{1};

// Each waiting thread owns one Waiter on its stack, and only that thread ever waits on its
// condition variable.
struct Waiter {
    std::condition_variable cv;
};

struct KObject {
    enum Kind { Event, Semaphore, Mutex, Thread, Resource } kind;
    explicit KObject(Kind k) : kind(k) {}
    // Holds pointers to the Waiters of threads blocked on this object. A waiter removes itself
    // before returning, and a thread waiting on the same object twice appears twice.
    std::vector<Waiter*> waiters;
    // Event
    bool manualReset = false;
    bool signaled = false;
    // Semaphore
    LONG count = 0;
    LONG maximum = 0;
    // Mutex
    DWORD owner = 0;
    LONG recursion = 0;
    // Thread
    DWORD threadId = 0;
    DWORD exitCode = STILL_ACTIVE;
    bool finished = false;
    DWORD suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    // Used only to hold a thread created suspended until ResumeThread drops suspendCount to zero.
    std::condition_variable resumed;
    // Resource: an object of another facility (files, searches), released
    // with the last handle; tag tells the facilities' objects apart.
    std::shared_ptr<void> resource;
    int tag = 0;
};

}  // namespace

// Each handle is a separate allocation whose address is the key in the kernel's map; duplicated
// handles share one KObject.
struct VgHandle {
    std::shared_ptr<KObject> object;
};

namespace {

struct Kernel {
    std::mutex lock;
    std::unordered_map<VgHandle*, std::shared_ptr<KObject>> handles;
};

Kernel& TheKernel()
{
    static Kernel* k = new Kernel;  // outlives static destruction: threads may still run
    return *k;
}

// Looks a handle up; the kernel lock must be held.
std::shared_ptr<KObject> Find(Kernel& k, HANDLE h)
{
    // A copy of the shared_ptr is returned, so the object stays alive for the caller even if
    // another thread closes every handle to it.
    auto it = k.handles.find(h);
    return it == k.handles.end() ? nullptr : it->second;
}

std::shared_ptr<KObject> FindKind(Kernel& k, HANDLE h, KObject::Kind kind)
{
    auto o = Find(k, h);
    if (!o || o->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o;
}

HANDLE NewHandle(Kernel& k, std::shared_ptr<KObject> o)
{
    auto* h = new VgHandle{o};
    k.handles.emplace(h, std::move(o));
    return h;
}

void WakeWaiters(KObject& o)
{
    // notify_one is enough because only one thread waits on each Waiter's variable. Woken threads
    // re-check every object under the lock, so a wake that finds nothing to take just sends them
    // back to sleep.
    for (Waiter* w : o.waiters)
        w->cv.notify_one();
}

bool IsSignaled(const KObject& o, DWORD tid)
{
    switch (o.kind) {
    case KObject::Event: return o.signaled;
    case KObject::Semaphore: return o.count > 0;
    // A mutex already held by the caller counts as signaled, which makes acquisition recursive.
    case KObject::Mutex: return o.owner == 0 || o.owner == tid;
    case KObject::Thread: return o.finished;
    // Resource handles are always signaled, so waiting on one returns at once.
    case KObject::Resource: return true;
    }
    return false;
}

void Take(KObject& o, DWORD tid)
{
    switch (o.kind) {
    case KObject::Event:
        // An auto-reset event is consumed by the one waiter that takes it; a manual-reset event
        // stays set.
        if (!o.manualReset)
            o.signaled = false;
        break;
    case KObject::Semaphore: --o.count; break;
    case KObject::Mutex:
        // recursion counts acquisitions, and ReleaseMutex must be called as many times before the
        // mutex is free.
        o.owner = tid;
        ++o.recursion;
        break;
    case KObject::Thread: break;
    case KObject::Resource: break;
    }
}

}  // namespace

HANDLE VgNewResourceHandle(std::shared_ptr<void> resource, int tag)
{
    auto o = std::make_shared<KObject>(KObject::Resource);
    o->resource = std::move(resource);
    o->tag = tag;
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    return NewHandle(k, std::move(o));
}

std::shared_ptr<void> VgFindResourceHandle(HANDLE handle, int tag)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = Find(k, handle);
    if (!o || o->kind != KObject::Resource || o->tag != tag) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o->resource;
}

DWORD GetLastError()
{
    return t_lastError;
}
void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD GetCurrentThreadId()
{
    // Threads not started through CreateThread get their id lazily, on first use.
    if (t_threadId == 0)
        t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    auto o = std::make_shared<KObject>(KObject::Event);
    o->manualReset = manualReset != FALSE;
    o->signaled = initialState != FALSE;
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    return NewHandle(k, std::move(o));
}

namespace {

BOOL SetEventState(HANDLE event, bool state)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, event, KObject::Event);
    if (!o)
        return FALSE;
    o->signaled = state;
    // Resetting never wakes anyone. Setting an auto-reset event wakes all its waiters, but the
    // first to run Take under the lock clears it and the others go back to waiting.
    if (state)
        WakeWaiters(*o);
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event)
{
    return SetEventState(event, true);
}
BOOL ResetEvent(HANDLE event)
{
    return SetEventState(event, false);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<KObject>(KObject::Semaphore);
    o->count = initialCount;
    o->maximum = maximumCount;
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    return NewHandle(k, std::move(o));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, semaphore, KObject::Semaphore);
    if (!o)
        return FALSE;
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Written as a difference so the check cannot overflow count. Example: with maximum 5 and
    // count 3, releasing 3 fails because 3 > 2, and the count stays 3.
    if (releaseCount > o->maximum - o->count) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount)
        *previousCount = o->count;
    o->count += releaseCount;
    WakeWaiters(*o);
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR)
{
    auto o = std::make_shared<KObject>(KObject::Mutex);
    if (initialOwner) {
        o->owner = GetCurrentThreadId();
        o->recursion = 1;
    }
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    return NewHandle(k, std::move(o));
}

BOOL ReleaseMutex(HANDLE mutex)
{
    DWORD tid = GetCurrentThreadId();
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, mutex, KObject::Mutex);
    if (!o)
        return FALSE;
    if (o->owner != tid) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Only the last release frees the mutex and wakes its waiters.
    if (--o->recursion == 0) {
        o->owner = 0;
        WakeWaiters(*o);
    }
    return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<KObject>(KObject::Thread);
    // The id and suspend count are set before the thread starts, so the new thread never sees them
    // unset.
    o->threadId = g_nextThreadId.fetch_add(1);
    o->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    Kernel& k = TheKernel();
    try {
        // The thread holds its own reference to the KObject, so it can record its exit even after
        // every handle is closed.
        std::thread([o, routine, parameter] {
            t_threadId = o->threadId;
            Kernel& kk = TheKernel();
            {
                std::unique_lock<std::mutex> lk(kk.lock);
                // A suspended thread blocks here, on a condition tied to the kernel lock, before
                // running the routine; a thread that is not suspended passes at once.
                o->resumed.wait(lk, [&] { return o->suspendCount == 0; });
            }
            // The routine runs without the kernel lock.
            DWORD code = routine(parameter);
            std::lock_guard<std::mutex> g(kk.lock);
            o->exitCode = code;
            // finished makes the thread signaled for waiters; until then exitCode reads
            // STILL_ACTIVE.
            o->finished = true;
            WakeWaiters(*o);
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = o->threadId;
    // The handle is registered after the thread starts, since the thread itself never needs it.
    std::lock_guard<std::mutex> g(k.lock);
    return NewHandle(k, std::move(o));
}

DWORD ResumeThread(HANDLE thread)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, thread, KObject::Thread);
    if (!o)
        return static_cast<DWORD>(-1);
    DWORD previous = o->suspendCount;
    // Returns the count before the call; a count already at zero stays zero.
    if (previous > 0 && --o->suspendCount == 0)
        o->resumed.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, thread, KObject::Thread);
    if (!o)
        return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = o->exitCode;
    return TRUE;
}

DWORD GetThreadId(HANDLE thread)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, thread, KObject::Thread);
    return o ? o->threadId : 0;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, thread, KObject::Thread);
    if (!o)
        return FALSE;
    // The priority is only recorded and reported back by GetThreadPriority.
    o->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    Kernel& k = TheKernel();
    std::lock_guard<std::mutex> g(k.lock);
    auto o = FindKind(k, thread, KObject::Thread);
    return o ? o->priority : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL CloseHandle(HANDLE object)
{
    Kernel& k = TheKernel();
    std::shared_ptr<KObject> last;  // released after the lock
    std::lock_guard<std::mutex> g(k.lock);
    auto it = k.handles.find(object);
    if (it == k.handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // `last` keeps a reference, so deleting the VgHandle below, which drops its own reference,
    // never destroys the object while the lock is held.
    last = std::move(it->second);
    k.handles.erase(it);
    delete object;
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options)
{
    // Only null process handles are accepted, and a null target is rejected.
    if (sourceProcess || targetProcess || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        Kernel& k = TheKernel();
        std::lock_guard<std::mutex> g(k.lock);
        auto o = Find(k, source);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        *target = NewHandle(k, std::move(o));
    }
    // The source is closed after the block has released the lock, since CloseHandle takes the same
    // non-recursive mutex.
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(source);
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so wake-ups and retries do not extend the timeout; with INFINITE
    // it is never consulted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const DWORD tid = GetCurrentThreadId();
    Kernel& k = TheKernel();
    std::unique_lock<std::mutex> lk(k.lock);
    std::vector<std::shared_ptr<KObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto o = Find(k, handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Wait-all rejects the same object listed twice, even through different handles, because
        // the shared_ptrs are compared.
        if (waitAll && std::find(objects.begin(), objects.end(), o) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(o));
    }
    // self lives in this stack frame, so it must leave every object's waiters list before any
    // return that follows registration.
    Waiter self;
    bool registered = false;
    auto unregister = [&] {
        if (!registered)
            return;
        // Erases one entry per listed object, so an object listed twice in a wait-any loses both
        // of its entries.
        for (auto& o : objects)
            o->waiters.erase(std::find(o->waiters.begin(), o->waiters.end(), &self));
    };
    for (;;) {
        if (waitAll) {
            // Wait-all takes nothing until every object is signaled, then takes them all under the
            // lock in one step.
            if (std::all_of(objects.begin(), objects.end(), [&](auto& o) { return IsSignaled(*o, tid); })) {
                for (auto& o : objects)
                    Take(*o, tid);
                unregister();
                return WAIT_OBJECT_0;
            }
        } else {
            // Wait-any takes the lowest-index signaled object and returns that index.
            for (DWORD i = 0; i < count; ++i) {
                if (IsSignaled(*objects[i], tid)) {
                    Take(*objects[i], tid);
                    unregister();
                    return WAIT_OBJECT_0 + i;
                }
            }
        }
        // States are checked before the deadline, so a zero timeout still succeeds on an object
        // that is already signaled, without ever registering.
        if (milliseconds != INFINITE && Clock::now() >= deadline) {
            unregister();
            return WAIT_TIMEOUT;
        }
        // Registration happens once, after the first check fails, so a wait that succeeds at once
        // never touches the waiter lists.
        if (!registered) {
            for (auto& o : objects)
                o->waiters.push_back(&self);
            registered = true;
        }
        // Either wait releases the lock while asleep; after a timeout the loop checks the states
        // once more before returning WAIT_TIMEOUT.
        if (milliseconds == INFINITE)
            self.cv.wait(lk);
        else
            self.cv.wait_until(lk, deadline);
    }
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}
