// Threads and synchronisation objects: events, semaphores, mutexes, threads
// (all waitable HANDLEs), critical sections and interlocked operations.
// A thread ends by returning from its routine: there is no way to kill one.
#pragma once

#include <mutex>
#include "platform/types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

// Object names are accepted and ignored: every object is private to its
// creator's process. Failures return null with GetLastError set.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Signals when initial <= maximum, 0 <= initial and 0 < maximum.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES security, LONG initialCount, LONG maximumCount, LPCWSTR name);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
// A recursive mutex owned by a thread (a wait takes it).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the caller does not own it.
BOOL ReleaseMutex(HANDLE mutex);

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
// The thread runs routine(parameter); its handle signals when it returned.
// CREATE_SUSPENDED holds it until ResumeThread. stackSize is ignored.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
// Returns the previous suspend count (1 for a suspended thread, which then
// starts; 0 for a running one), or (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, else the routine's result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Small process-unique numbers, never 0.
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);

// Thread priorities are kept with the thread object (new threads start at
// THREAD_PRIORITY_NORMAL); the scheduler is not asked to change anything.
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a thread.
BOOL SetThreadPriority(HANDLE thread, int priority);
// THREAD_PRIORITY_ERROR_RETURN for a handle that is not a thread.
int GetThreadPriority(HANDLE thread);

// Closes the handle; the object lives on while other handles or waits use it
// (a thread runs on when its handle is closed).
BOOL CloseHandle(HANDLE object);
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
// Process handles are not modelled: pass null for both processes.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);

// WAIT_OBJECT_0 when signalled (an auto-reset event, a semaphore count or a
// mutex is taken), WAIT_TIMEOUT after `milliseconds` (INFINITE: never),
// WAIT_FAILED with GetLastError set for a bad handle.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// waitAll FALSE: WAIT_OBJECT_0 + i for the lowest signalled i (only that one
// is taken). waitAll TRUE: WAIT_OBJECT_0 once all are signalled together, and
// all are taken at once. count must be 1..MAXIMUM_WAIT_OBJECTS; with waitAll
// a handle may not appear twice (ERROR_INVALID_PARAMETER).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// A recursive lock. Initialise before use and delete after, as the original
// requires; the object must not be copied or moved while in use.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;
inline void InitializeCriticalSection(LPCRITICAL_SECTION)
{
}
inline BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION, DWORD)
{
    return TRUE;
}
inline void DeleteCriticalSection(LPCRITICAL_SECTION)
{
}
inline void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->mutex.lock();
}
inline BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    return cs->mutex.try_lock() ? TRUE : FALSE;
}
inline void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->mutex.unlock();
}

// Interlocked operations (sequentially consistent); they return the new value,
// except Exchange/CompareExchange/ExchangeAdd, which return the old one.
inline LONG InterlockedIncrement(LONG volatile* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* p, LONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* p, LONGLONG v)
{
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v)
{
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
