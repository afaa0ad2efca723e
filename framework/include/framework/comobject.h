// COM object plumbing of the framework: the module lock count, the object
// root (reference count, object lock, outer unknown) and the CComObject
// wrapper that supplies IUnknown for a class and its interfaces.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include "platform/unknown.h"

// The module's lock count: every live filter, pin, enumerator and allocator
// and every IClassFactory::LockServer(TRUE) holds one.
void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();

// Holds one module lock for the lifetime of its owner.
class CModuleLockHolder {
public:
    CModuleLockHolder() { ModuleLock(); }
    ~CModuleLockHolder() { ModuleUnlock(); }
    CModuleLockHolder(const CModuleLockHolder&) = delete;
    CModuleLockHolder& operator=(const CModuleLockHolder&) = delete;
};

// A recursive critical section with the platform's enter/leave vocabulary.
class CObjectLock {
public:
    void Lock() { m_cs.lock(); }
    void Unlock() { m_cs.unlock(); }
    void lock() { m_cs.lock(); }
    void unlock() { m_cs.unlock(); }
    bool try_lock() { return m_cs.try_lock(); }

private:
    std::recursive_mutex m_cs;
};

using CAutoLock = std::lock_guard<CObjectLock>;

// Base of every framework COM class: reference count, object lock and, for
// aggregatable classes, the outer unknown.
class CComObjectRootBase {
public:
    CComObjectRootBase() = default;
    CComObjectRootBase(const CComObjectRootBase&) = delete;
    CComObjectRootBase& operator=(const CComObjectRootBase&) = delete;

    // The object's fixed name; the first virtual operation of each class.
    virtual const char* GetObjectName() const { return ""; }
    virtual ~CComObjectRootBase() = default;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    void Lock() { m_objectLock.Lock(); }
    void Unlock() { m_objectLock.Unlock(); }
    CObjectLock& ObjectLock() { return m_objectLock; }
    ULONG RefCount() const { return m_cRef.load(); }

    // Returns p through ppv with a reference (taken through p's own AddRef,
    // which reaches the object's or the outer object's count).
    template <class I>
    static HRESULT ReturnInterface(I* p, void** ppv)
    {
        *ppv = p;
        p->AddRef();
        return S_OK;
    }

protected:
    std::atomic<ULONG> m_cRef{0};
    IUnknown* m_pOuterUnknown = nullptr;
    CObjectLock m_objectLock;

    template <class T>
    friend class CComObject;
};

// The COM object for class T. T supplies
//   IUnknown* CanonicalUnknown();                      (its identity)
//   HRESULT InternalQueryInterface(REFIID, void**);    (every other interface)
// and may supply FinalConstruct/FinalRelease. With an outer unknown the object
// is aggregated: its interfaces delegate to the outer object and the outer
// object holds the inner IUnknown.
template <class T>
class CComObject final : public T {
public:
    template <class... A>
    explicit CComObject(A&&... args) : T(std::forward<A>(args)...)
    {
    }
    ~CComObject() override
    {
        this->m_cRef.store(1);
        this->FinalRelease();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (this->m_pOuterUnknown)
            return this->m_pOuterUnknown->QueryInterface(riid, ppv);
        return InnerQueryInterface(riid, ppv);
    }
    ULONG AddRef() override
    {
        if (this->m_pOuterUnknown)
            return this->m_pOuterUnknown->AddRef();
        return ++this->m_cRef;
    }
    ULONG Release() override
    {
        if (this->m_pOuterUnknown)
            return this->m_pOuterUnknown->Release();
        return InnerRelease();
    }

    // Creates the object with one reference held by *pp. FinalConstruct runs
    // under a temporary reference; a failure destroys the object.
    static HRESULT Create(IUnknown* outer, CComObject** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject();
        if (!p)
            return E_OUTOFMEMORY;
        p->m_pOuterUnknown = outer;
        p->m_cRef.store(1);
        HRESULT hr = p->FinalConstruct();
        if (FAILED(hr)) {
            p->m_pOuterUnknown = nullptr;
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

    static HRESULT CreateInstance(IUnknown* outer, CComObject** pp) { return Create(outer, pp); }

    // The instance creator of a class factory: the requested interface of a
    // new object (the inner IUnknown when aggregated).
    static HRESULT CreateForInterface(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        CComObject* p = nullptr;
        HRESULT hr = Create(outer, &p);
        if (FAILED(hr))
            return hr;
        hr = p->m_inner.QueryInterface(riid, ppv);
        p->m_inner.Release();
        return hr;
    }

private:
    HRESULT InnerQueryInterface(REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown)
            return T::ReturnInterface(this->CanonicalUnknown(), ppv);
        return this->InternalQueryInterface(riid, ppv);
    }
    ULONG InnerRelease()
    {
        ULONG n = --this->m_cRef;
        if (n == 0)
            delete this;
        return n;
    }

    struct Inner final : IUnknown {
        explicit Inner(CComObject* o) : owner(o) {}
        virtual ~Inner() = default;
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            CComObject* o = owner;
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (o->m_pOuterUnknown && riid == IID_IUnknown) {
                *ppv = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            return o->InnerQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return ++owner->m_cRef; }
        ULONG Release() override { return owner->InnerRelease(); }
        CComObject* owner;
    };
    Inner m_inner{this};
};

// Whether two interface pointers belong to one COM object: both null are the
// same, one null is not, else their IUnknown pointers are compared.
bool IsSameComObject(IUnknown* a, IUnknown* b);
