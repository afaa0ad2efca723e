// The framework's memory allocator: IMemAllocator with the callback
// extension and IMemAllocatorEx, over a buffer set (the strategy) and a pool
// of sample objects. The concrete classes are in allocator_memory.h.
//
// States: INVALID (before construction / after destruction), NO_PROPERTIES,
// DECOMMITTED, COMMITTED_IDLE (every buffer free), COMMITTED_BUSY (some out),
// EXHAUSTED (a GetBuffer found none free), DECOMMIT_PENDING (Decommit while
// buffers were out; completes when the last one comes back).
//
// Commit takes a reference on the allocator itself that the completed
// decommit gives back, so a committed allocator lives until its buffers are
// home. GetBuffer never waits while holding the lock: it registers in the
// waiter count, leaves the lock and waits on the free-buffer semaphore; each
// returned sample and each Decommit release the semaphore by the waiter
// count. The release notification runs with no allocator lock held.
#pragma once

#include <cstring>
#include "framework/allocator_samplepool.h"
#include "framework/comobject.h"
#include "framework/media_sample_object.h"
#include "framework/media_type.h"
#include "platform/dshow.h"
#include "platform/sync.h"

enum AllocatorState {
    ALLOC_INVALID = 0,
    ALLOC_NO_PROPERTIES = 1,
    ALLOC_DECOMMITTED = 2,
    ALLOC_COMMITTED_IDLE = 3,
    ALLOC_COMMITTED_BUSY = 4,
    ALLOC_EXHAUSTED = 5,
    ALLOC_DECOMMIT_PENDING = 6,
};

// The framework's allocator extension: the media type the next handed-out
// sample carries, and the framework build its samples follow.
VG_DEFINE_IID(IMemAllocatorEx, 0x9039B6A1, 0x2744, 0x48D0, 0xA7, 0xED, 0x7A, 0x33, 0x44, 0xEF, 0x9F, 0x9A);
struct IMemAllocatorEx : IUnknown {
    virtual HRESULT SetPendingMediaType(const AM_MEDIA_TYPE* pmt) = 0;
    // TRUE: samples handed out from now on are the wide build's (a media
    // type given to IMediaSample2::SetProperties marks a type change).
    virtual HRESULT SetTypeChangeByPointer(BOOL on) = 0;

protected:
    ~IMemAllocatorEx() = default;
};

// Checks a request beyond what AdjustAllocatorProperties does: a negative
// prefix, or sizes whose sum leaves the LONG range, cannot describe buffers.
HRESULT CheckAllocatorRequest(const ALLOCATOR_PROPERTIES& request);

// The state machine, the properties, the semaphore and the callback. T is
// the concrete class; it supplies TryGetBuffer, AllocateBuffers, FreeBuffers,
// BuffersAllFree, FreeBufferCount, WakeWaiters and AddWaiter.
template <class T>
class IMemAllocatorImpl : public CComObjectRootBase, public IMemAllocatorCallbackTemp {
public:
    IMemAllocatorImpl() { m_props.cbAlign = 1; }

    HRESULT FinalConstruct()
    {
        m_hSemaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
        if (!m_hSemaphore)
            return E_OUTOFMEMORY;
        m_state = ALLOC_NO_PROPERTIES;
        return S_OK;
    }

    // The current state (for holders that want to look).
    AllocatorState GetState()
    {
        CAutoLock lock(this->ObjectLock());
        return m_state;
    }

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override
    {
        if (!pRequest || !pActual)
            return E_POINTER;
        ALLOCATOR_PROPERTIES props = *pRequest;  // before *pActual is zeroed: they may be one record
        std::memset(pActual, 0, sizeof(*pActual));
        CAutoLock lock(this->ObjectLock());
        switch (m_state) {
        case ALLOC_INVALID: return E_ABORT;
        case ALLOC_COMMITTED_IDLE:
        case ALLOC_COMMITTED_BUSY:
        case ALLOC_EXHAUSTED: return VFW_E_ALREADY_COMMITTED;
        case ALLOC_DECOMMIT_PENDING: return VFW_E_BUFFERS_OUTSTANDING;
        default: break;
        }
        HRESULT hr = CheckAllocatorRequest(props);
        if (FAILED(hr))
            return hr;
        hr = AdjustAllocatorProperties(&props);
        if (FAILED(hr))
            return hr;
        m_props = props;
        *pActual = props;
        if (m_state == ALLOC_NO_PROPERTIES)
            m_state = ALLOC_DECOMMITTED;
        return hr;
    }

    HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override
    {
        if (!pProps)
            return E_POINTER;
        CAutoLock lock(this->ObjectLock());
        if (m_state == ALLOC_INVALID)
            return E_ABORT;
        if (m_state == ALLOC_NO_PROPERTIES)
            return VFW_E_BUFFER_NOTSET;
        *pProps = m_props;
        return S_OK;
    }

    HRESULT Commit() override
    {
        CAutoLock lock(this->ObjectLock());
        switch (m_state) {
        case ALLOC_INVALID: return E_ABORT;
        case ALLOC_NO_PROPERTIES: return E_FAIL;
        case ALLOC_DECOMMITTED:
            if (!Self()->AllocateBuffers(m_props))
                return E_OUTOFMEMORY;
            this->AddRef();  // the self reference, given back by the completed decommit
            m_state = ALLOC_COMMITTED_IDLE;
            return S_OK;
        case ALLOC_DECOMMIT_PENDING:
            m_state = Self()->FreeBufferCount() > 0 ? ALLOC_COMMITTED_BUSY : ALLOC_EXHAUSTED;
            return S_OK;
        default: return S_OK;
        }
    }

    HRESULT Decommit() override
    {
        bool dropSelf = false;
        {
            CAutoLock lock(this->ObjectLock());
            switch (m_state) {
            case ALLOC_INVALID: return E_ABORT;
            case ALLOC_NO_PROPERTIES: return E_FAIL;
            case ALLOC_DECOMMITTED: return S_OK;
            default: break;
            }
            m_state = ALLOC_DECOMMIT_PENDING;
            if (Self()->BuffersAllFree()) {
                m_state = ALLOC_DECOMMITTED;
                Self()->FreeBuffers();
                dropSelf = true;
            }
            Self()->WakeWaiters();
        }
        if (dropSelf)
            this->Release();  // the caller holds its own reference
        return S_OK;
    }

    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) override
    {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = nullptr;
        for (;;) {
            {
                CAutoLock lock(this->ObjectLock());
                if (const HRESULT hr = UncommittedError(); hr != S_OK)
                    return hr;
                switch (m_state) {
                case ALLOC_COMMITTED_IDLE:
                case ALLOC_COMMITTED_BUSY: {
                    const HRESULT hr = Self()->TryGetBuffer(ppBuffer, m_props.cbBuffer);
                    if (FAILED(hr))
                        return hr;
                    if (hr == S_OK) {
                        m_state = ALLOC_COMMITTED_BUSY;
                        return S_OK;
                    }
                    if (m_state == ALLOC_COMMITTED_IDLE)
                        return E_FAIL;
                    m_state = ALLOC_EXHAUSTED;
                    [[fallthrough]];
                }
                case ALLOC_EXHAUSTED:
                    if (dwFlags & AM_GBF_NOWAIT)
                        return VFW_E_TIMEOUT;
                    Self()->AddWaiter();
                    break;
                default: break;
                }
            }
            WaitForSingleObject(m_hSemaphore, INFINITE);
        }
    }

    HRESULT ReleaseBuffer(IMediaSample* pSample) override
    {
        IMemAllocatorNotifyCallbackTemp* notify = nullptr;
        bool dropSelf = false;
        HRESULT hr;
        {
            CAutoLock lock(this->ObjectLock());
            hr = ReleaseBufferLocked(pSample, &notify, &dropSelf);
        }
        Notify(notify, dropSelf);
        return hr;
    }

    HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) override
    {
        IMemAllocatorNotifyCallbackTemp* old = nullptr;
        {
            CAutoLock lock(this->ObjectLock());
            if (pNotify == m_pNotify)
                return S_OK;
            if (pNotify)
                pNotify->AddRef();
            old = m_pNotify;
            m_pNotify = pNotify;
        }
        if (old)
            old->Release();
        return S_OK;
    }

    HRESULT GetFreeCount(LONG* plBuffersFree) override
    {
        if (!plBuffersFree)
            return E_POINTER;
        *plBuffersFree = 0;
        CAutoLock lock(this->ObjectLock());
        if (const HRESULT hr = UncommittedError(); hr != S_OK)
            return hr;
        *plBuffersFree = Self()->FreeBufferCount();
        return S_OK;
    }

protected:
    ~IMemAllocatorImpl() override
    {
        if (m_hSemaphore)
            CloseHandle(m_hSemaphore);
        if (m_pNotify)
            m_pNotify->Release();
    }

    // Teardown of the state machine (FinalRelease of the concrete class).
    void ReleaseCore()
    {
        m_state = ALLOC_INVALID;
        if (m_hSemaphore) {
            CloseHandle(m_hSemaphore);
            m_hSemaphore = nullptr;
        }
        if (m_pNotify) {
            m_pNotify->Release();
            m_pNotify = nullptr;
        }
    }

    // The bookkeeping after a buffer came back, under the lock. Hands out the
    // callback to notify (with a reference) and whether the self reference
    // is to be dropped; the caller does both once it holds no lock.
    HRESULT ReleaseBufferLocked(IMediaSample* pSample, IMemAllocatorNotifyCallbackTemp** notify, bool* dropSelf)
    {
        if (!pSample)
            return E_POINTER;
        switch (m_state) {
        case ALLOC_COMMITTED_IDLE: return S_OK;
        case ALLOC_COMMITTED_BUSY:
            if (Self()->BuffersAllFree())
                m_state = ALLOC_COMMITTED_IDLE;
            break;
        case ALLOC_EXHAUSTED: m_state = Self()->BuffersAllFree() ? ALLOC_COMMITTED_IDLE : ALLOC_COMMITTED_BUSY; break;
        case ALLOC_DECOMMIT_PENDING:
            if (Self()->BuffersAllFree()) {
                // Memory stays until the next Commit or destruction.
                m_state = ALLOC_DECOMMITTED;
                *dropSelf = true;
            }
            break;
        default: return E_ABORT;
        }
        if (m_pNotify) {
            m_pNotify->AddRef();
            *notify = m_pNotify;
        }
        return S_OK;
    }

    void Notify(IMemAllocatorNotifyCallbackTemp* notify, bool dropSelf)
    {
        if (notify) {
            notify->NotifyRelease();
            notify->Release();
        }
        if (dropSelf)
            this->Release();
    }

    HANDLE Semaphore() const { return m_hSemaphore; }
    const ALLOCATOR_PROPERTIES& Properties() const { return m_props; }

private:
    T* Self() { return static_cast<T*>(this); }

    // What GetBuffer and GetFreeCount return in a state without committed
    // buffers (under the object lock); S_OK in a committed state.
    HRESULT UncommittedError() const
    {
        switch (m_state) {
        case ALLOC_INVALID: return E_ABORT;
        case ALLOC_NO_PROPERTIES: return VFW_E_BUFFER_NOTSET;
        case ALLOC_DECOMMITTED:
        case ALLOC_DECOMMIT_PENDING: return VFW_E_NOT_COMMITTED;
        default: return S_OK;
        }
    }

    AllocatorState m_state = ALLOC_INVALID;
    ALLOCATOR_PROPERTIES m_props{};
    HANDLE m_hSemaphore = nullptr;
    IMemAllocatorNotifyCallbackTemp* m_pNotify = nullptr;
};

// The buffer set, the sample pool, the waiter count and the pending media
// type. Buffers is the strategy's buffer set, Sample the sample class.
template <class T, class Buffers, class Sample = CMediaSample>
class CMemAllocBase : public IMemAllocatorImpl<T>, public IMemAllocatorEx {
public:
    using SampleObject = CComSampleObject<T, Sample>;

    CMemAllocBase() : m_pool(sizeof(SampleObject), alignof(SampleObject))
    {
        PrepareMediaType(&m_pendingType, nullptr, nullptr);
    }
    ~CMemAllocBase() override { FreeMediaTypeContents(&m_pendingType); }

    IUnknown* CanonicalUnknown() { return Unknown(); }
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IMemAllocator || riid == IID_IMemAllocatorCallbackTemp)
            return this->ReturnInterface(static_cast<IMemAllocatorCallbackTemp*>(this), ppv);
        if (riid == IID_IMemAllocatorEx)
            return this->ReturnInterface(static_cast<IMemAllocatorEx*>(this), ppv);
        return E_NOINTERFACE;
    }

    HRESULT SetPendingMediaType(const AM_MEDIA_TYPE* pmt) override
    {
        CAutoLock lock(this->ObjectLock());
        return AssignMediaType(&m_pendingType, pmt);
    }

    HRESULT SetTypeChangeByPointer(BOOL on) override
    {
        CAutoLock lock(this->ObjectLock());
        m_bTypeChangeByPointer = on != FALSE;
        return S_OK;
    }

    void FinalRelease()
    {
        CAutoLock lock(this->ObjectLock());
        this->ReleaseCore();
        m_pool.FreeAll();
        m_buffers.Free();
    }

    // The return sequence of a sample's last Release, under the lock for its
    // whole length: the buffer goes back and the bookkeeping runs, the object
    // is destroyed, its storage returns to the pool and waiters wake. The
    // release notification and the reference drops follow with no lock held.
    void ReturnSampleObject(SampleObject* s)
    {
        Unknown()->AddRef();
        IMemAllocatorNotifyCallbackTemp* notify = nullptr;
        bool dropSelf = false;
        {
            CAutoLock lock(this->ObjectLock());
            BYTE* p = nullptr;
            if (s->GetPointer(&p) == S_OK)
                m_buffers.Give(p);
            this->ReleaseBufferLocked(s, &notify, &dropSelf);
            s->Destroy();
            m_pool.Push(s);
            WakeWaiters();
        }
        this->Notify(notify, dropSelf);
        Unknown()->Release();
    }

    // Buffer set and pool, as the core uses them (all under the lock).
    HRESULT TryGetBuffer(IMediaSample** out, LONG cbBuffer)
    {
        BYTE* address = nullptr;
        HRESULT hr = m_buffers.Take(&address);
        if (hr != S_OK)
            return hr;
        void* storage = m_pool.Pop();
        if (!storage) {
            m_buffers.Give(address);
            return E_OUTOFMEMORY;
        }
        hr = SampleObject::Attach(storage, static_cast<T*>(this), address, cbBuffer, out);
        if (FAILED(hr)) {
            m_pool.Push(storage);
            m_buffers.Give(address);
            return hr;
        }
        std::launder(static_cast<SampleObject*>(storage))->SetTypeChangeByPointer(m_bTypeChangeByPointer);
        if (IsMediaTypeSet(&m_pendingType)) {
            (*out)->SetMediaType(&m_pendingType);
            ResetMediaType(&m_pendingType, nullptr, nullptr);
        }
        return S_OK;
    }
    // The buffers first: their geometry check refuses impossible requests
    // before the pool asks for memory in proportion to the count.
    bool AllocateBuffers(const ALLOCATOR_PROPERTIES& p)
    {
        if (!m_buffers.Allocate(p.cBuffers, p.cbBuffer, p.cbAlign, p.cbPrefix))
            return false;
        if (!m_pool.Allocate(p.cBuffers)) {
            m_buffers.Free();
            return false;
        }
        return true;
    }
    void FreeBuffers()
    {
        m_pool.FreeAll();
        m_buffers.Free();
    }
    bool BuffersAllFree() const { return m_buffers.FreeCount() == m_buffers.Count(); }
    LONG FreeBufferCount() const { return m_buffers.FreeCount(); }
    void AddWaiter() { ++m_nWaiters; }
    void WakeWaiters()
    {
        if (m_nWaiters > 0) {
            ReleaseSemaphore(this->Semaphore(), m_nWaiters, nullptr);
            m_nWaiters = 0;
        }
    }

    // For holders and tests that look inside.
    LONG WaiterCount()
    {
        CAutoLock lock(this->ObjectLock());
        return m_nWaiters;
    }
    const Buffers& BufferSet() const { return m_buffers; }
    const CSamplePool& Pool() const { return m_pool; }

protected:
    IMemAllocatorCallbackTemp* Unknown() { return this; }

    Buffers m_buffers;
    CSamplePool m_pool;
    LONG m_nWaiters = 0;
    AM_MEDIA_TYPE m_pendingType;
    bool m_bTypeChangeByPointer = false;
};
