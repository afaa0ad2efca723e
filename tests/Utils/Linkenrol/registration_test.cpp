// libLinkenrol.so as a COM server: what regsvr writes and removes, creation by
// class id, its interfaces and the module's lock count.
#include <dlfcn.h>

#include "linkenrol_fixture.h"
#include "linkenrol_object.h"

namespace linkenrol_test {
namespace {

std::string Default(const std::string& path)
{
    for (const Value& v : ReadValues(path))
        if (v.name.empty())
            return v.text;
    return "<none>";
}

std::string Named(const std::string& path, const std::string& name)
{
    for (const Value& v : ReadValues(path))
        if (v.name == name)
            return v.text;
    return "<none>";
}

TEST_F(LinkenrolTest, RegsvrWritesAppIdProgIdsClassAndTypeLibrary)
{
    const std::string appId = "{31BEE4FA-B7C6-4759-92B9-FB301C2EEA4E}";
    const std::string clsid = "{26DD2973-8030-4C1E-B9C4-8D712A87D4DE}";
    const std::string libid = "{BF6E173B-76BE-42F9-95CC-0E33A9C3915C}";
    const std::string iid = "{6DF32925-2E24-477D-89D3-A308721FED53}";
    const std::string cls = "CLSID\\" + clsid;
    // realpath gives the absolute path of the library, because the server and type library entries
    // are expected to hold that path rather than the relative build path.
    char so[4096];
    ASSERT_NE(nullptr, realpath(VG_LINKENROL_SO, so));

    // Each pair holds the text read from the registry first and the expected text second, so the
    // loop below can name the failing entry by its index.
    const std::pair<std::string, std::string> expected[] = {
        {Default("AppID\\" + appId), "Linkenrol"},
        {Named("AppID\\Linkenrol.DLL", "AppID"), appId},
        {Default("Linkenrol.CoLinkenrol.1"), "Vantrell Vireograph Registrator"},
        {Default("Linkenrol.CoLinkenrol.1\\CLSID"), clsid},
        {Default("Linkenrol.CoLinkenrol"), "Vantrell Vireograph Registrator"},
        {Default("Linkenrol.CoLinkenrol\\CLSID"), clsid},
        {Default("Linkenrol.CoLinkenrol\\CurVer"), "Linkenrol.CoLinkenrol.1"},
        {Default(cls), "Vantrell Vireograph Registrator"},
        {Named(cls, "AppID"), appId},
        {Default(cls + "\\ProgID"), "Linkenrol.CoLinkenrol.1"},
        {Default(cls + "\\VersionIndependentProgID"), "Linkenrol.CoLinkenrol"},
        {Default(cls + "\\InprocServer32"), so},
        {Named(cls + "\\InprocServer32", "ThreadingModel"), "Both"},
        {Default(cls + "\\TypeLib"), libid},
        {Default("TypeLib\\" + libid + "\\1.0"), "Linkenrol 1.0 Type Library"},
        {Default("TypeLib\\" + libid + "\\1.0\\0\\linux64"), so},
        {Default("Interface\\" + iid), "ILinkenrol"},
        {Default("Interface\\" + iid + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}"},
        {Default("Interface\\" + iid + "\\TypeLib"), libid},
        {Named("Interface\\" + iid + "\\TypeLib", "Version"), "1.0"},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(expected[i].second, expected[i].first) << "entry " << i;
    // Only the existence of this key is checked, not any value in it.
    EXPECT_TRUE(KeyExists(cls + "\\Programmable"));

    ASSERT_EQ(0, Regsvr(true));
    // The snapshot was taken in SetUp before registration and includes another server's keys and
    // another maker's devices, so removal must delete its own entries and leave those untouched.
    EXPECT_EQ(system_, SnapshotRegistry());
    // Registering twice and removing once also leaves nothing behind.
    ASSERT_EQ(0, Regsvr(false));
    // A second registration must not add entries that a single removal would leave behind.
    ASSERT_EQ(0, Regsvr(false));
    ASSERT_EQ(0, Regsvr(true));
    EXPECT_EQ(system_, SnapshotRegistry());
}

TEST_F(LinkenrolTest, CreatedByClassIdAnswersItsInterfacesAndHoldsTheModule)
{
    ComPtr<IUnknown> unknown;
    // Creation by class id resolves through the entries regsvr wrote in SetUp.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoLinkenrol, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&unknown)));
    ComPtr<ILinkenrol> linkenrol;
    ComPtr<IDispatch> dispatch;
    ComPtr<IMarshal> marshal;
    EXPECT_EQ(S_OK, unknown.As(&linkenrol));
    EXPECT_EQ(S_OK, unknown.As(&dispatch));
    EXPECT_EQ(S_OK, unknown.As(&marshal));
    // ILinkenrol derives from IDispatch, so casting it must give the same pointer that
    // QueryInterface returns for IDispatch.
    EXPECT_EQ(static_cast<IDispatch*>(linkenrol.Get()), dispatch.Get());  // the dual interface
    ComPtr<IUnknown> back;
    ASSERT_EQ(S_OK, marshal.As(&back));  // the marshaler answers for the object
    EXPECT_EQ(unknown.Get(), back.Get());

    // RTLD_NOLOAD returns a handle only if the library is already loaded, here by the creation
    // above; the handle's reference is dropped by dlclose at the end.
    void* so = dlopen(VG_LINKENROL_SO, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, so);
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(so, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, canUnload);
    // Lock count example: S_FALSE while the five references are held; the comma expression then
    // releases all five, so the module reports it can unload.
    EXPECT_EQ(S_FALSE, canUnload());
    unknown = nullptr, linkenrol = nullptr, dispatch = nullptr, marshal = nullptr, back = nullptr;
    EXPECT_EQ(S_OK, canUnload());
    dlclose(so);
}

TEST(CreateLinkenrolObject, MakesAnObjectWithoutCom)
{
    EXPECT_EQ(E_POINTER, linkenrol::CreateLinkenrolObject(nullptr));
    CComObject<linkenrol::CCoLinkenrol>* object = nullptr;
    // Lock count before creation; the new object adds one, and its final Release must remove it.
    LONG locks = ModuleLockCount();
    ASSERT_EQ(S_OK, linkenrol::CreateLinkenrolObject(&object));
    EXPECT_EQ(locks + 1, ModuleLockCount());
    ComPtr<IMarshal> marshal;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    marshal = nullptr;
    // Release returns 0 only because the marshaler's reference was cleared on the line above.
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(locks, ModuleLockCount());
}

// An outer object that aggregates CoLinkenrol and exposes its ILinkenrol.
class Outer final : public IUnknown {
public:
    // Answers IUnknown with itself and passes every other interface to the inner object, which
    // delegates its own reference counting back to this one.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts; the object lives on the stack, and refs lets the test check that every
    // reference was returned.
    ULONG Release() override { return --refs; }
    IUnknown* inner = nullptr;
    // Starts at 1 for the stack owner.
    ULONG refs = 1;
};

TEST_F(LinkenrolTest, Aggregates)
{
    Outer outer;
    // The outer object is the controlling unknown, so the inner object's nondelegating IUnknown is
    // written into inner.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CoLinkenrol, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    ILinkenrol* linkenrol = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_ILinkenrol, reinterpret_cast<void**>(&linkenrol)));
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, linkenrol->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);  // inner interfaces delegate to the outer object
    IMarshal* marshal = nullptr;
    ASSERT_EQ(S_OK, linkenrol->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
    marshal->Release();
    identity->Release();
    linkenrol->Release();
    // Back to 1: every reference taken through an inner interface was counted on the outer object
    // and returned to it.
    EXPECT_EQ(1u, outer.refs);
    // The inner object is released last, after no interface obtained through it is still in use.
    outer.inner->Release();
}

}  // namespace
}  // namespace linkenrol_test
