// The COM runtime: task memory, apartments, class lookup (process, built-in,
// registry + dlopen) and the free-threaded marshaler.
#include "platform/com.h"

#include <dlfcn.h>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/strings.h"

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    // A zero-byte request is rounded up to one byte, so a successful call always returns a
    // distinct non-null block.
    return std::malloc(cb ? cb : 1);
}
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    // Rounding 0 up to 1 keeps the result a live block instead of leaving the zero-size case to
    // realloc.
    return std::realloc(pv, cb ? cb : 1);
}
void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

// ---- Apartments -------------------------------------------------------------

namespace {

// Per-thread state: the number of initialisations not yet undone, and the model chosen by the
// first one.
struct Apartment {
    unsigned count = 0;
    DWORD model = 0;
};
thread_local Apartment t_apartment;

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coinit)
{
    constexpr DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
    if (coinit & ~known)
        return E_INVALIDARG;
    // Only the apartment-threaded bit decides the model. For example, COINIT_APARTMENTTHREADED |
    // COINIT_DISABLE_OLE1DDE matches a plain COINIT_APARTMENTTHREADED call.
    DWORD model = coinit & COINIT_APARTMENTTHREADED;
    Apartment& a = t_apartment;
    // The first call returns S_OK. A later call with the same model nests and returns S_FALSE; a
    // different model fails without changing the count.
    if (a.count == 0) {
        a.model = model;
        a.count = 1;
        return S_OK;
    }
    if (a.model != model)
        return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // Extra calls past the count are ignored, so the count never wraps below zero.
    if (t_apartment.count > 0)
        --t_apartment.count;
}

// ---- Class objects ----------------------------------------------------------

namespace {

struct Library {
    void* handle = nullptr;
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
    int busy = 0;  // calls into DllGetClassObject under way
};

// Process-wide state, all guarded by lock: built-in creators keyed by class id, objects from
// CoRegisterClassObject keyed by cookie, and loaded libraries keyed by path.
struct Runtime {
    std::mutex lock;
    std::map<GUID, VgCreateFn> builtins;
    struct Registered {
        GUID clsid;
        IUnknown* object;
    };
    std::map<DWORD, Registered> registered;
    DWORD nextCookie = 1;
    std::map<std::string, Library> libraries;
};

Runtime& TheRuntime()
{
    // The runtime is never deleted, so it also stays usable while other static objects are being
    // destroyed.
    static Runtime* r = new Runtime;  // built-in classes register during static initialisation
    return *r;
}

// A class factory over a creator function.
class BuiltinFactory final : public VgRefCounted<IClassFactory> {
public:
    // Born with the creator's reference.
    explicit BuiltinFactory(VgCreateFn create) : VgRefCounted(1), create_(create) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // With an outer object, only IUnknown may be requested; any other interface fails before
        // the creator runs.
        if (outer && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        return create_(outer, riid, ppv);
    }
    // No-op; it always succeeds.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    VgCreateFn create_;
};

// The InprocServer32 path registered for the class, or empty.
std::string InprocServerPath(REFCLSID clsid)
{
    std::u16string key = u"CLSID\\" + VgGuidToWide(clsid) + u"\\InprocServer32";
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD cb = 0;
    std::string path;
    // The first query reads only the type and the byte size, and the value is read only if it is a
    // string type.
    if (RegQueryValueExW(k, nullptr, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // cb counts bytes. Allocating cb/2 units plus one extra zero keeps the text terminated
        // even if the stored value lacks its own terminator.
        std::vector<char16_t> text(cb / sizeof(char16_t) + 1, 0);
        if (RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &cb) == ERROR_SUCCESS)
            path = VgWideToUtf8(text.data());
    }
    RegCloseKey(k);
    return path;
}

// Loads the class's registered library once per path and asks its DllGetClassObject for the
// object.
HRESULT FromLibrary(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    std::string path = InprocServerPath(clsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    Runtime& r = TheRuntime();
    LPFNGETCLASSOBJECT get = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.libraries.find(path);
        if (it == r.libraries.end()) {
            // Only a regular file is loaded: opening a FIFO or a device can
            // block for ever. A name without a folder is the loader's to find.
            if (path.find('/') != std::string::npos) {
                const VgFileKind kind = VgFileKindOf(path);
                if (kind != VgFileKind::Regular && kind != VgFileKind::Missing)
                    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
            }
            // RTLD_NOW resolves every symbol at load time, so unresolved ones fail here rather
            // than mid-call. RTLD_LOCAL keeps the library's symbols out of global lookup.
            void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h)
                return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
            Library lib;
            lib.handle = h;
            lib.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(h, "DllGetClassObject"));
            lib.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(h, "DllCanUnloadNow"));
            // A library without DllGetClassObject is closed and not cached, so each later request
            // tries the load again.
            if (!lib.getClassObject) {
                dlclose(h);
                return CO_E_ERRORINDLL;
            }
            it = r.libraries.emplace(path, lib).first;
        }
        // busy is raised under the lock so CoFreeUnusedLibraries cannot dlclose the library while
        // get runs below.
        ++it->second.busy;
        get = it->second.getClassObject;
    }
    // Called without the runtime lock, so the library can call back into these functions, which
    // take that lock, without deadlocking.
    HRESULT hr = get(clsid, riid, ppv);
    std::lock_guard<std::mutex> g(r.lock);
    // The entry still exists here because CoFreeUnusedLibraries skips any library whose busy count
    // is nonzero.
    --r.libraries[path].busy;
    return hr;
}

}  // namespace

void VgRegisterBuiltinClass(REFCLSID clsid, VgCreateFn create)
{
    Runtime& r = TheRuntime();
    std::lock_guard<std::mutex> g(r.lock);
    // A later registration for the same class id replaces the earlier creator.
    r.builtins[clsid] = create;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD, DWORD, LPDWORD cookie)
{
    if (!classObject || !cookie)
        return E_INVALIDARG;
    Runtime& r = TheRuntime();
    std::lock_guard<std::mutex> g(r.lock);
    // The runtime keeps its own reference until CoRevokeClassObject. The context and flag
    // arguments are ignored.
    classObject->AddRef();
    *cookie = r.nextCookie++;
    r.registered[*cookie] = {clsid, classObject};
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* object = nullptr;
    {
        Runtime& r = TheRuntime();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.registered.find(cookie);
        if (it == r.registered.end())
            return E_INVALIDARG;
        object = it->second.object;
        r.registered.erase(it);
    }
    // The reference is released after the lock is dropped, so the object's destructor may call
    // back into the runtime.
    object->Release();
    return S_OK;
}

// Lookup order: registered objects first (the lowest matching cookie wins), then built-in
// creators, then the registry library. Only in-process requests are served.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!(clsctx & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    IUnknown* object = nullptr;
    VgCreateFn create = nullptr;
    {
        Runtime& r = TheRuntime();
        std::lock_guard<std::mutex> g(r.lock);
        for (auto& [cookie, reg] : r.registered) {
            if (reg.clsid == clsid) {
                object = reg.object;
                object->AddRef();
                break;
            }
        }
        if (!object) {
            auto it = r.builtins.find(clsid);
            if (it != r.builtins.end())
                create = it->second;
        }
    }
    if (create)
        object = new BuiltinFactory(create);
    if (object) {
        HRESULT hr = object->QueryInterface(riid, ppv);
        // Drops the reference taken for the lookup, so the caller's QueryInterface reference is
        // the one that remains.
        object->Release();
        return hr;
    }
    HRESULT hr = FromLibrary(clsid, riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

// Closes each library that has no call in flight and whose DllCanUnloadNow returns S_OK. A library
// without that export stays loaded.
void CoFreeUnusedLibraries()
{
    Runtime& r = TheRuntime();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto it = r.libraries.begin(); it != r.libraries.end();) {
        Library& lib = it->second;
        if (lib.busy == 0 && lib.canUnloadNow && lib.canUnloadNow() == S_OK) {
            dlclose(lib.handle);
            it = r.libraries.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Free-threaded marshaler --------------------------------------------------

namespace {

// Used by aggregation: its QueryInterface is non-delegating, while the IMarshal it hands out
// forwards every IUnknown call to the outer object.
class FreeThreadedMarshaler final : public VgRefCounted<IUnknown> {
public:
    // Born with the creator's reference.
    explicit FreeThreadedMarshaler(IUnknown* outer) : VgRefCounted(1), marshal_(outer) {}

    // The non-delegating unknown the aggregating object holds.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IID_IMarshal) {
            *ppv = static_cast<IMarshal*>(&marshal_);
            // This AddRef goes to the outer object, so an IMarshal reference keeps the outer alive
            // rather than the marshaler.
            marshal_.AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    // IMarshal: its IUnknown is the outer object's.
    class Marshal final : public IMarshal {
    public:
        explicit Marshal(IUnknown* outer) : outer_(outer) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
        ULONG AddRef() override { return outer_->AddRef(); }
        ULONG Release() override { return outer_->Release(); }
        // All marshalling calls return E_NOTIMPL; only DisconnectObject succeeds, and it does
        // nothing.
        HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID*) override { return E_NOTIMPL; }
        HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
        HRESULT MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
        HRESULT UnmarshalInterface(IStream*, REFIID, void**) override { return E_NOTIMPL; }
        HRESULT ReleaseMarshalData(IStream*) override { return E_NOTIMPL; }
        HRESULT DisconnectObject(DWORD) override { return S_OK; }

    private:
        IUnknown* outer_;
    };

    Marshal marshal_;
};

}  // namespace

HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN outer, LPUNKNOWN* marshaler)
{
    if (!marshaler)
        return E_INVALIDARG;
    *marshaler = nullptr;
    if (!outer)
        return E_INVALIDARG;
    *marshaler = new FreeThreadedMarshaler(outer);
    return S_OK;
}
