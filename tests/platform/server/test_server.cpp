// A minimal in-process server: one class (not aggregatable), its factory and
// the four entry points. Registration writes its own path.
#include "test_server.h"

#include <atomic>
#include <string>
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

// Implements a small in-process COM server: DllGetClassObject hands out the one static Factory,
// whose CreateInstance builds TestObject instances, and DllCanUnloadNow reports whether any object
// or server lock is still outstanding. g_objects counts live TestObject instances, adjusted by the
// constructor and destructor, and g_locks counts LockServer calls; both are atomic so that changes
// from several threads are not lost. DllRegisterServer writes the class key with this module's own
// path under InprocServer32, and DllUnregisterServer deletes the whole key again.
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};

class TestObject final : public ITestObject {
public:
    TestObject() { ++g_objects; }
    ~TestObject() { --g_objects; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // Both IIDs return the same ITestObject pointer, so IUnknown identity holds across
        // queries.
        if (riid == IID_IUnknown || riid == IID_ITestObject) {
            *ppv = static_cast<ITestObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The object deletes itself when the count reaches zero, and the destructor lowers
        // g_objects.
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    // calls_ starts at 0, so the first call returns 1.
    LONG Next() override { return ++calls_; }
    LONG LiveObjects() override { return g_objects; }

private:
    // Starts at 1 for the creator's reference, which CreateInstance drops once QueryInterface has
    // added the caller's.
    std::atomic<ULONG> refs_{1};
    LONG calls_ = 0;
};

class Factory final : public IClassFactory {
public:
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
    // The returned values are fixed and nothing is deleted, because the only Factory is the static
    // g_factory, which lives as long as the module; factory references therefore never hold off
    // DllCanUnloadNow.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* o = new TestObject;
        HRESULT hr = o->QueryInterface(riid, ppv);
        // On success the count goes 1 → 2 → 1 and the caller holds the only reference. On a
        // rejected IID it goes 1 → 0, the object is deleted and g_objects returns to its earlier
        // value.
        o->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

Factory g_factory;

std::u16string ClassKey()
{
    return u"CLSID\\" + VgGuidToWide(CLSID_VgTestObject);
}

LONG SetString(HKEY key, LPCWSTR name, const std::u16string& text)
{
    // The byte count includes the terminator; for example, u"Both" gives (4 + 1) * 2 = 10 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_VgTestObject)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    char16_t path[4096];
    DWORD n = GetModuleFileNameW(VG_THIS_MODULE(), path, 4096);
    // A result of 4096 means the path was truncated, so it is refused rather than registered
    // incomplete.
    if (n == 0 || n >= 4096)
        return E_FAIL;
    HKEY cls = nullptr;
    LONG e = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &cls, nullptr);
    if (e != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(e);
    HKEY server = nullptr;
    // e keeps the first error; each later step runs only while it is still ERROR_SUCCESS, and the
    // keys opened so far are closed either way.
    e = SetString(cls, nullptr, u"Vireograph test object");
    if (e == ERROR_SUCCESS)
        e = RegCreateKeyExW(cls, u"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    if (e == ERROR_SUCCESS) {
        e = SetString(server, nullptr, path);
        if (e == ERROR_SUCCESS)
            e = SetString(server, u"ThreadingModel", u"Both");
        RegCloseKey(server);
    }
    RegCloseKey(cls);
    // HRESULT_FROM_WIN32(ERROR_SUCCESS) is S_OK, so a run with no error reports success.
    return HRESULT_FROM_WIN32(e);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    LONG e = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
    // A missing key counts as success, so unregistering twice still returns S_OK.
    return e == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(e);
}
