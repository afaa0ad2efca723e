// COM runtime: task memory, apartments, class objects and CoCreateInstance.
#pragma once

#include <atomic>
#include <utility>
#include "platform/unknown.h"

struct IStream;

VG_DEFINE_IID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
VG_DEFINE_IID(IMarshal, 0x00000003, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
typedef IClassFactory* LPCLASSFACTORY;

struct IMarshal : IUnknown {
    virtual HRESULT GetUnmarshalClass(REFIID riid, void* pv, DWORD destContext, void* pvDestContext, DWORD mshlflags,
                                      CLSID* pCid) = 0;
    virtual HRESULT GetMarshalSizeMax(REFIID riid, void* pv, DWORD destContext, void* pvDestContext, DWORD mshlflags,
                                      DWORD* pSize) = 0;
    virtual HRESULT MarshalInterface(IStream* stm, REFIID riid, void* pv, DWORD destContext, void* pvDestContext,
                                     DWORD mshlflags) = 0;
    virtual HRESULT UnmarshalInterface(IStream* stm, REFIID riid, void** ppv) = 0;
    virtual HRESULT ReleaseMarshalData(IStream* stm) = 0;
    virtual HRESULT DisconnectObject(DWORD reserved) = 0;

protected:
    ~IMarshal() = default;
};

// Task memory: the allocator that crosses interface boundaries (media type
// format blocks, strings returned to callers). Free and Realloc accept null.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// Apartments. The model is recorded per thread: S_OK the first time, S_FALSE
// for each further call with the same model, RPC_E_CHANGED_MODE (and no
// count) with a different one. Each successful call wants one CoUninitialize.
enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = 0x3,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};

enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
};

// Class lookup order: classes registered in this process (CoRegisterClassObject,
// then the platform's built-in classes), then the registry:
// HKCR\CLSID\{clsid}\InprocServer32 (default value = path of the shared
// object), which is dlopen'ed once and kept loaded; its exported
// DllGetClassObject hands out the class object. Only in-process servers
// exist: a context without CLSCTX_INPROC_SERVER gives REGDB_E_CLASSNOTREG.
// Errors: REGDB_E_CLASSNOTREG (no such class), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)
// (the shared object does not load), CO_E_ERRORINDLL (no DllGetClassObject),
// or what the class object returns. *ppv is null after any failure.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID reserved, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid, LPVOID* ppv);
template <class T>
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, T** pp)
{
    return CoCreateInstance(clsid, outer, clsctx, VG_UUIDOF(T), reinterpret_cast<void**>(pp));
}

// Registers a class object for this process; the cookie revokes it.
HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD clsctx, DWORD flags, LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// Unloads the shared objects loaded by CoGetClassObject whose DllCanUnloadNow
// answers S_OK.
void CoFreeUnusedLibraries();

// The free-threaded marshaler: an inner object (aggregated by `outer`, which
// must not be null) whose non-delegating IUnknown is returned in *marshaler;
// it answers IMarshal, delegating its IUnknown calls to `outer`. Nothing is
// marshalled out of this process, so its marshalling methods give E_NOTIMPL.
HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN outer, LPUNKNOWN* marshaler);

// Entry points a COM server shared object exports with C linkage.
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*LPFNCANUNLOADNOW)();
typedef HRESULT (*LPFNREGISTERSERVER)();

// Built-in classes of the platform itself (the filter graph, the filter
// mapper, the system clock ...): a creator function per class id, found by
// CoCreateInstance before the registry. Register at load time with a
// namespace-scope `static VgBuiltinClass reg(CLSID_X, &CreateX);`.
// The creator handles aggregation itself (CLASS_E_NOAGGREGATION when it
// does not aggregate and outer is not null).
typedef HRESULT (*VgCreateFn)(IUnknown* outer, REFIID riid, void** ppv);
void VgRegisterBuiltinClass(REFCLSID clsid, VgCreateFn create);
struct VgBuiltinClass {
    VgBuiltinClass(REFCLSID clsid, VgCreateFn create) { VgRegisterBuiltinClass(clsid, create); }
};

// Reference counting for an object implementing the interfaces Is...: the
// object is born with initialRefs references (none by default) and deletes
// itself when the last one goes. The derived class supplies QueryInterface.
template <class... Is>
class VgRefCounted : public Is... {
public:
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        ULONG n = --m_ref;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    explicit VgRefCounted(ULONG initialRefs = 0) : m_ref(initialRefs) {}
    virtual ~VgRefCounted() = default;

private:
    std::atomic<ULONG> m_ref;
};

// Creator (a VgCreateFn) for a built-in class T that does not aggregate: a new
// T answering riid in *ppv, or nothing when T does not implement riid.
template <class T>
HRESULT VgCreateInstanceOf(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* object = new T();
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// A small owning interface pointer.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p)
    {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held first.
    T** operator&()
    {
        Reset();
        return &p_;
    }
    T** ReleaseAndGetAddressOf()
    {
        Reset();
        return &p_;
    }
    T* const* GetAddressOf() const { return &p_; }
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    // Takes over a reference without adding one; Detach gives it back.
    void Attach(T* p)
    {
        Reset();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
    // A new reference to the same object for the caller.
    HRESULT CopyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = p_;
        if (p_)
            p_->AddRef();
        return S_OK;
    }
    // p.As(&q) with q a ComPtr<Q> (its operator& releases it first) or a Q*.
    template <class Q>
    HRESULT As(Q** out) const
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(VG_UUIDOF(Q), reinterpret_cast<void**>(out));
    }

private:
    T* p_ = nullptr;
};
