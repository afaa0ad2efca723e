// The COM runtime: apartments, task memory, class lookup through the
// registry and a real shared object registered with regsvr, built-in and
// process-registered classes, and the free-threaded marshaler.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "test_server.h"
#include "watchdog.h"

namespace {

// Runs a shell command and returns its exit status, or -1 when the shell did not exit normally,
// for example when it was killed by a signal.
int RunCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Resolves the server path to an absolute one, because the server registers its absolute path and
// the test compares against it; if realpath fails, the path is used as given.
std::string ServerPath()
{
    char buf[4096];
    return realpath(VG_TEST_SERVER, buf) ? buf : VG_TEST_SERVER;
}

// RTLD_NOLOAD returns a handle only when the library is already loaded and never loads it; the
// dlclose drops the reference this check just took, so the check does not keep the library in
// memory.
bool ServerLoaded()
{
    void* h = dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Writes the default value of CLSID\{clsid}\InprocServer32 under HKEY_CLASSES_ROOT. The byte count
// includes the terminator, so a 10-character path stores (10 + 1) * 2 = 22 bytes. ERROR_SUCCESS
// becomes S_OK, and any other Win32 error its HRESULT.
HRESULT WriteInprocServer(REFCLSID clsid, const std::string& path)
{
    std::u16string key = u"CLSID\\" + VgGuidToWide(clsid) + u"\\InprocServer32";
    HKEY k = nullptr;
    LONG e = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    if (e == ERROR_SUCCESS) {
        std::u16string w = VgUtf8ToWide(path);
        e = RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                           static_cast<DWORD>((w.size() + 1) * 2));
        RegCloseKey(k);
    }
    return HRESULT_FROM_WIN32(e);
}

// Each test gets its own scoped registry, whose folder also holds files the test creates; the
// regsvr tool and the test server paths come from build definitions.
class ComTest : public ::testing::Test {
protected:
    VgScopedRegistry registry_;
    const std::string regsvr_ = VG_REGSVR;
    const std::string server_ = VG_TEST_SERVER;
};

// A repeated CoInitializeEx with the same model returns S_FALSE but still needs its own
// CoUninitialize, so two calls are made; a different model returns RPC_E_CHANGED_MODE and adds
// nothing to undo.
TEST(Apartment, RecordsTheModelPerThread)
{
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
        // Fully uninitialised: a new model may be chosen.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
        CoUninitialize();
        // A flag value the runtime does not accept is rejected before any state is recorded, so no
        // CoUninitialize follows.
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    }).join();
    // Another thread has its own record.
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
}

// Realloc keeps the first 16 bytes, freeing null does nothing, and a zero-byte request still
// returns a pointer that must be freed.
TEST(TaskMemory, AllocatesReallocatesAndFrees)
{
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<BYTE>(i);
    p = static_cast<BYTE*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 15);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
    void* z = CoTaskMemAlloc(0);
    EXPECT_NE(z, nullptr);
    CoTaskMemFree(z);
}

TEST_F(ComTest, CreatesAnObjectOfARegisteredSharedObject)
{
    // /s registers silently; a nonzero exit means registration failed.
    ASSERT_EQ(RunCommand(regsvr_ + " /s " + server_), 0);

    // The server registered its own absolute path.
    HKEY k = nullptr;
    std::u16string key = u"CLSID\\" + VgGuidToWide(CLSID_VgTestObject) + u"\\InprocServer32";
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    char16_t path[4096] = {};
    // The buffer is zero-filled and two bytes short of its size, so a full-length value still ends
    // in a terminator.
    DWORD cb = sizeof path - 2;
    ASSERT_EQ(RegQueryValueExW(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &cb), ERROR_SUCCESS);
    EXPECT_EQ(VgWideToUtf8(path), ServerPath());
    RegCloseKey(k);

    // The two objects have separate counters (1, 2 against 1), while LiveObjects counts every live
    // object of the server.
    ComPtr<ITestObject> a;
    ASSERT_EQ(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&a)), S_OK);
    ComPtr<ITestObject> b;
    ASSERT_EQ(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_ALL, &b), S_OK);
    EXPECT_EQ(a->Next(), 1);
    EXPECT_EQ(a->Next(), 2);
    EXPECT_EQ(b->Next(), 1);
    EXPECT_EQ(a->LiveObjects(), 2);
    ComPtr<IUnknown> unk;
    EXPECT_EQ(a.As(&unk), S_OK);
    ComPtr<IClassFactory> notThere;
    // As leaves the target null when the interface is not supported.
    EXPECT_EQ(a.As(&notThere), E_NOINTERFACE);
    EXPECT_FALSE(notThere);

    // The shared object stays while its objects live; then it may go.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    EXPECT_EQ(b->LiveObjects(), 2);
    unk.Reset();
    a.Reset();
    b.Reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
    // And comes back on the next request.
    ASSERT_EQ(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_INPROC_SERVER, &a), S_OK);
    // Only the newly created object is live after the reload.
    EXPECT_EQ(a->LiveObjects(), 1);
    EXPECT_TRUE(ServerLoaded());
    a.Reset();

    // Unregistration removes the class.
    ASSERT_EQ(RunCommand(regsvr_ + " /u /s " + server_), 0);
    // After /u the class is gone, so creation fails with REGDB_E_CLASSNOTREG rather than reaching
    // the server.
    EXPECT_EQ(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_INPROC_SERVER, &a), REGDB_E_CLASSNOTREG);
}

TEST_F(ComTest, ClassObjectAndFactoryErrors)
{
    ASSERT_EQ(RunCommand(regsvr_ + " /s " + server_), 0);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_VgTestObject, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&factory)), S_OK);
    // The server does not aggregate.
    struct Outer : IUnknown {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } outer;
    // A non-null sentinel shows that a failed creation writes null to the output.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_VgTestObject, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    // Only in-process servers exist.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    // A null output pointer gives E_POINTER.
    EXPECT_EQ(CoCreateInstance(CLSID_VgTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
    // The factory reference is released before the class is unregistered.
    factory.Reset();
    ASSERT_EQ(RunCommand(regsvr_ + " /u /s " + server_), 0);
}

TEST_F(ComTest, ResolutionFailures)
{
    // {11111111-2222-3333-4444-555555555555}
    const GUID unknownClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    // A registered path to a file that does not exist maps to ERROR_MOD_NOT_FOUND.
    ASSERT_EQ(WriteInprocServer(unknownClass, registry_.folder() + "/missing.so"), S_OK);
    EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));

    // A shared object without DllGetClassObject: the platform library itself.
    char path[4096];
    // The platform library's own file is found through the address of one of its functions; it
    // loads but exports no DllGetClassObject, which gives CO_E_ERRORINDLL.
    ASSERT_GT(GetModuleFileNameA(VgModuleFromAddress(reinterpret_cast<const void*>(&CoTaskMemAlloc)), path, 4096), 0u);
    ASSERT_EQ(WriteInprocServer(unknownClass, path), S_OK);
    EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_ERRORINDLL);
    EXPECT_EQ(p, nullptr);
}

// A server path naming a FIFO is not loaded (opening it would wait for a
// writer for ever): the class cannot be created.
TEST_F(ComTest, AServerThatIsAFifoIsNotLoaded)
{
    // The watchdog bounds the test if opening the FIFO were to block.
    Watchdog watchdog(std::chrono::seconds(60));
    // {11111111-2222-3333-4444-555555555556}
    const GUID fifoClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};
    const std::string fifo = registry_.folder() + "/server.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(WriteInprocServer(fifoClass, fifo), S_OK);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(fifoClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(p, nullptr);
}

TEST_F(ComTest, RegsvrReportsFailures)
{
    // regsvr must exit nonzero for a missing file, for a library without the registration entry
    // point, and when given no file at all.
    EXPECT_NE(RunCommand(regsvr_ + " /s " + registry_.folder() + "/missing.so"), 0);
    // A library without the entry point.
    char path[4096];
    ASSERT_GT(GetModuleFileNameA(VgModuleFromAddress(reinterpret_cast<const void*>(&CoTaskMemAlloc)), path, 4096), 0u);
    EXPECT_NE(RunCommand(regsvr_ + " /s " + path), 0);
    EXPECT_NE(RunCommand(regsvr_ + " 2>/dev/null"), 0);
    // A registry that cannot be written makes DllRegisterServer fail.
    std::string bad = registry_.folder() + "/bad.db";
    // A file of 4096 'x' bytes is set as the registry only for this regsvr command, through
    // VIREOGRAPH_REGISTRY.
    std::string garbage(4096, 'x');
    FILE* f = fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(garbage.data(), 1, garbage.size(), f);
    fclose(f);
    EXPECT_NE(RunCommand("VIREOGRAPH_REGISTRY=" + bad + " " + regsvr_ + " " + server_ + " 2>/dev/null"), 0);
}

// Built-in classes and classes registered by the process come before the registry.
std::atomic<int> g_builtinCreated{0};

// Starts with one reference owned by whoever created it, answers only IID_IUnknown, and deletes
// itself when the count reaches 0.
class Simple final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG n = --refs;
        if (n == 0)
            delete this;
        return n;
    }
    std::atomic<ULONG> refs{1};
};

// QueryInterface adds a reference and Release then drops the creator's, so on success the caller
// holds the only one (1 → 2 → 1); on failure the count goes 1 → 0 and the object is deleted.
HRESULT CreateSimple(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ++g_builtinCreated;
    auto* s = new Simple;
    HRESULT hr = s->QueryInterface(riid, ppv);
    s->Release();
    return hr;
}

// {22222222-0000-0000-0000-000000000001}
const GUID CLSID_TestBuiltin = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
// A namespace-scope object, so it is constructed before any test runs and the built-in class
// exists without any registry entry.
VgBuiltinClass g_registerBuiltin(CLSID_TestBuiltin, &CreateSimple);

TEST_F(ComTest, BuiltinClassesNeedNoRegistry)
{
    ComPtr<IUnknown> u;
    int before = g_builtinCreated;
    ASSERT_EQ(CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&u)), S_OK);
    EXPECT_EQ(g_builtinCreated, before + 1);
    ComPtr<IClassFactory> f;
    // The built-in class creates the object, but Simple does not answer IClassFactory, so the
    // result is E_NOINTERFACE.
    EXPECT_EQ(CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_INPROC_SERVER, &f), E_NOINTERFACE);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestBuiltin, u.Get(), CLSCTX_INPROC_SERVER, IID_IClassFactory, &p),
              CLASS_E_NOAGGREGATION);
}

// The factory lives on the stack and never deletes itself, so its count can be read directly:
// registering adds a reference (2) and revoking removes it (1).
TEST_F(ComTest, ProcessRegisteredClassObjects)
{
    // {22222222-0000-0000-0000-000000000002}
    const GUID clsid = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
    class Factory final : public IClassFactory {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (riid == IID_IUnknown || riid == IID_IClassFactory) {
                *ppv = static_cast<IClassFactory*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
        {
            return CreateSimple(outer, riid, ppv);
        }
        HRESULT LockServer(BOOL) override { return S_OK; }
        ULONG refs = 1;
    } factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_EQ(factory.refs, 2u);
    ComPtr<IUnknown> u;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, &u), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1u);
    // A cookie that has already been revoked is invalid.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, &u), REGDB_E_CLASSNOTREG);
}

// An object that aggregates the free-threaded marshaler.
class Aggregating final : public IUnknown {
public:
    Aggregating() { EXPECT_EQ(CoCreateFreeThreadedMarshaler(this, &inner), S_OK); }
    ~Aggregating() { inner->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        if (riid == IID_IMarshal)
            return inner->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        ULONG n = --refs;
        if (n == 0)
            delete this;
        return n;
    }
    std::atomic<ULONG> refs{1};
    IUnknown* inner = nullptr;
};

// The IMarshal reference counts on the outer object, raising it to 2, and its QueryInterface for
// IUnknown returns the outer object.
TEST(FreeThreadedMarshaler, AnswersIMarshalForItsOuterObject)
{
    auto* outer = new Aggregating;
    IMarshal* marshal = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    // IMarshal's IUnknown is the outer object's.
    EXPECT_EQ(outer->refs, 2u);
    IUnknown* back = nullptr;
    ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, static_cast<IUnknown*>(outer));
    back->Release();
    CLSID cls{};
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, nullptr, 0, nullptr, 0, &cls), E_NOTIMPL);
    EXPECT_EQ(marshal->DisconnectObject(0), S_OK);
    marshal->Release();
    // Releasing the IMarshal brings the outer count back to 1.
    EXPECT_EQ(outer->refs, 1u);
    // The inner unknown is its own object.
    IUnknown* self = nullptr;
    // The inner unknown answers IUnknown with itself, not with the outer object.
    ASSERT_EQ(outer->inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
    EXPECT_EQ(self, outer->inner);
    self->Release();
    void* none = nullptr;
    EXPECT_EQ(outer->inner->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    outer->Release();

    // A non-null sentinel shows that a rejected call clears the output.
    IUnknown* m = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, &m), E_INVALIDARG);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(CoCreateFreeThreadedMarshaler(outer, nullptr), E_INVALIDARG);
}

// Counts: constructing a takes 2, the copy makes 3, the move keeps 3 and empties b, CopyTo makes
// 4, out's Release brings it back to 3, and clearing c leaves 2. The end of the scope leaves 1,
// which Attach takes over without adding a reference.
TEST(ComPtrTest, CountsReferences)
{
    auto* s = new Simple;
    {
        ComPtr<Simple> a(s);
        EXPECT_EQ(s->refs, 2u);
        ComPtr<Simple> b = a;
        EXPECT_EQ(s->refs, 3u);
        ComPtr<Simple> c = std::move(b);
        EXPECT_EQ(s->refs, 3u);
        EXPECT_FALSE(b);
        Simple* out = nullptr;
        EXPECT_EQ(c.CopyTo(&out), S_OK);
        EXPECT_EQ(s->refs, 4u);
        out->Release();
        c = nullptr;
        EXPECT_EQ(s->refs, 2u);
    }
    EXPECT_EQ(s->refs, 1u);
    ComPtr<Simple> owner;
    owner.Attach(s);
    EXPECT_EQ(s->refs, 1u);
}

}  // namespace
