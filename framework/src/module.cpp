// The COM server module: lock count, class factory, registration.
#include "framework/module.h"

#include <atomic>
#include <string>
#include "platform/guid.h"
#include "platform/oleauto.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "registry_text.h"

namespace {
// Process-wide count of outstanding server locks, raised and lowered by ModuleLock and
// ModuleUnlock (and so by IClassFactory::LockServer) and read by ModuleLockCount; it is atomic so
// that calls from several threads do not lose updates.
std::atomic<LONG> g_moduleLocks{0};

// The standard class factory of one object map entry.
class CComClassFactory : public CComObjectRootBase, public IClassFactory {
public:
    // GetClassObject calls this right after creating the factory; CreateInstance dereferences
    // m_entry, so a factory must have its entry set before any CreateInstance call.
    void SetEntry(const VgObjectMapEntry* entry) { m_entry = entry; }
    // The IClassFactory pointer serves as the identity pointer for this object.
    IUnknown* CanonicalUnknown() { return static_cast<IClassFactory*>(this); }
    // This method answers only IClassFactory; any other IID gets E_NOINTERFACE from it.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IClassFactory)
            return ReturnInterface(static_cast<IClassFactory*>(this), ppv);
        return E_NOINTERFACE;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        // The out pointer is cleared before any later failure, so a caller never reads a stale
        // interface after an error.
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // Under COM aggregation the outer object may only ask for the inner IUnknown; for example,
        // a non-null outer with IID_IDispatch gets CLASS_E_NOAGGREGATION here, before the map
        // entry runs.
        if (outer && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        // Creation, and whether aggregation is supported at all, is left to the map entry's own
        // creator.
        return m_entry->CreateInstance(outer, riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override
    {
        // LockServer only moves the module lock count and reports S_OK in both directions.
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }

private:
    const VgObjectMapEntry* m_entry = nullptr;
};

using vgregtext::FromWin32;
using vgregtext::GuidText;

// The byte count includes the terminating null, as REG_SZ data needs; for example, a 4-character
// value is written as (4 + 1) * 2 = 10 bytes.
LONG SetString(HKEY key, const WCHAR* name, const std::u16string& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

// Creates parent\sub with a default value (null: none).
LONG WriteKey(HKEY parent, const std::u16string& sub, const WCHAR* defaultValue, HKEY* out = nullptr)
{
    HKEY key = nullptr;
    // RegCreateKeyExW opens the key if it already exists, so writing over an earlier registration
    // reuses it instead of failing.
    LONG e = RegCreateKeyExW(parent, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (e != ERROR_SUCCESS)
        return e;
    // With a null default value nothing is set, so an existing key keeps its old default value.
    if (defaultValue)
        e = SetString(key, nullptr, defaultValue);
    // The open key is handed out only when every step succeeded, and the caller must then close
    // it; on any failure it is closed here and *out is left as it was.
    if (out && e == ERROR_SUCCESS)
        *out = key;
    else
        RegCloseKey(key);
    return e;
}

LONG DeleteTree(HKEY parent, const std::u16string& sub)
{
    LONG e = RegDeleteTreeW(parent, sub.c_str());
    // A missing key counts as success, so unregistering something never registered, or
    // unregistering twice, does not fail.
    return e == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : e;
}
}  // namespace

// The single module instance; the registration scripts below read the module path and type library
// id from it.
CVgModule g_Module;

void ModuleLock()
{
    ++g_moduleLocks;
}
void ModuleUnlock()
{
    --g_moduleLocks;
}
LONG ModuleLockCount()
{
    return g_moduleLocks.load();
}

bool IsSameComObject(IUnknown* a, IUnknown* b)
{
    // Two nulls compare equal and one null never equals a live pointer; otherwise COM identity is
    // compared through the IUnknown each object returns.
    if (!a || !b)
        return a == b;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    bool same = ua == ub;
    // QueryInterface added a reference to each result; it is released once the pointers have been
    // compared.
    if (ua)
        ua->Release();
    if (ub)
        ub->Release();
    return same;
}

// Init must run before GetClassObject and RegisterServer; the map is walked until an entry whose
// pclsid is null, so it must end with such an entry.
void CVgModule::Init(const VgObjectMapEntry* map, HMODULE instance, const GUID* libid, HRESULT (*registerTypeLib)(BOOL))
{
    m_map = map;
    m_hInstance = instance;
    m_libid = libid;
    m_registerTypeLib = registerTypeLib;
}

void CVgModule::Term()
{
    // After Term, GetClassObject answers CLASS_E_CLASSNOTAVAILABLE and RegisterServer runs only
    // the type library step; the other fields keep their values.
    m_map = nullptr;
}

HRESULT CVgModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // A linear scan in which the first entry with a matching CLSID wins.
    for (const VgObjectMapEntry* e = m_map; e && e->pclsid; ++e) {
        if (*e->pclsid != clsid)
            continue;
        CComObject<CComClassFactory>* factory = nullptr;
        HRESULT hr = CComObject<CComClassFactory>::Create(nullptr, &factory);
        if (FAILED(hr))
            return hr;
        factory->SetEntry(e);
        // The factory's creation reference is dropped after QueryInterface, so what survives is
        // the reference handed to the caller.
        hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CVgModule::RegisterServer(BOOL bRegister)
{
    HRESULT hr = S_OK;
    // Entries without UpdateRegistry are skipped; the first failing entry stops the walk, leaving
    // later entries and the type library untouched.
    for (const VgObjectMapEntry* e = m_map; e && e->pclsid; ++e) {
        if (!e->UpdateRegistry)
            continue;
        hr = e->UpdateRegistry(bRegister);
        if (FAILED(hr))
            return hr;
    }
    // The type library step runs after all classes, and its result becomes the return value.
    if (m_registerTypeLib)
        hr = m_registerTypeLib(bRegister);
    return hr;
}

std::u16string CVgModule::GetModulePath() const
{
    WCHAR path[4096];
    DWORD n = GetModuleFileNameW(m_hInstance, path, 4096);
    // GetModuleFileNameW returns the full buffer size when the path was cut short, so n == 4096 is
    // treated as failure; callers turn the empty result into E_FAIL.
    if (n == 0 || n >= 4096)
        return std::u16string();
    return std::u16string(path, n);
}

HRESULT RunComClassScript(const VgComClassScript& s, BOOL bRegister)
{
    if (!s.clsid)
        return E_INVALIDARG;
    std::u16string clsidText = GuidText(*s.clsid);
    std::u16string clsidKey = u"CLSID\\" + clsidText;
    LONG e = ERROR_SUCCESS;
    // Unregistering removes the versioned ProgID tree, then the version-independent one, then the
    // CLSID tree; the first failure stops the sequence.
    if (!bRegister) {
        if (s.progId && (e = DeleteTree(HKEY_CLASSES_ROOT, s.progId)) != ERROR_SUCCESS)
            return FromWin32(e);
        if (s.versionIndependentProgId &&
            (e = DeleteTree(HKEY_CLASSES_ROOT, s.versionIndependentProgId)) != ERROR_SUCCESS)
            return FromWin32(e);
        return FromWin32(DeleteTree(HKEY_CLASSES_ROOT, clsidKey));
    }

    // The path is needed for InprocServer32, so without it nothing at all is written.
    std::u16string path = g_Module.GetModulePath();
    if (path.empty())
        return E_FAIL;
    // The ProgID key takes the description as its default value and a CLSID subkey holding the
    // class GUID text; for example, "A.B.1" gets HKCR\A.B.1\CLSID set to that GUID text.
    if (s.progId) {
        if ((e = WriteKey(HKEY_CLASSES_ROOT, s.progId, s.description)) != ERROR_SUCCESS ||
            (e = WriteKey(HKEY_CLASSES_ROOT, std::u16string(s.progId) + u"\\CLSID", clsidText.c_str())) !=
                ERROR_SUCCESS)
            return FromWin32(e);
    }
    if (s.versionIndependentProgId) {
        std::u16string vi = s.versionIndependentProgId;
        if ((e = WriteKey(HKEY_CLASSES_ROOT, vi, s.description)) != ERROR_SUCCESS ||
            (e = WriteKey(HKEY_CLASSES_ROOT, vi + u"\\CLSID", clsidText.c_str())) != ERROR_SUCCESS)
            return FromWin32(e);
        // CurVer ties the version-independent ProgID to the versioned one and is written only when
        // both are given.
        if (s.progId && (e = WriteKey(HKEY_CLASSES_ROOT, vi + u"\\CurVer", s.progId)) != ERROR_SUCCESS)
            return FromWin32(e);
    }
    // The class key is removed and written anew; HKCR\CLSID itself stays.
    if ((e = DeleteTree(HKEY_CLASSES_ROOT, clsidKey)) != ERROR_SUCCESS)
        return FromWin32(e);
    // From here on, cls is open and is closed at the end on every path.
    HKEY cls = nullptr;
    if ((e = WriteKey(HKEY_CLASSES_ROOT, clsidKey, s.description, &cls)) != ERROR_SUCCESS)
        return FromWin32(e);
    HKEY inproc = nullptr;
    // The ProgID subkeys under the class key are written only when classProgIds is set.
    if (s.progId && s.classProgIds)
        e = WriteKey(cls, u"ProgID", s.progId);
    // Each later step runs only if everything before it succeeded, so e carries the first error
    // out to the return.
    if (e == ERROR_SUCCESS && s.versionIndependentProgId && s.classProgIds)
        e = WriteKey(cls, u"VersionIndependentProgID", s.versionIndependentProgId);
    if (e == ERROR_SUCCESS && s.programmable)
        e = WriteKey(cls, u"Programmable", nullptr);
    if (e == ERROR_SUCCESS && s.appId)
        e = SetString(cls, u"AppID", GuidText(*s.appId));
    // The TypeLib subkey needs both the script flag and a library id passed to Init.
    if (e == ERROR_SUCCESS && s.typeLib && g_Module.GetTypeLibId())
        e = WriteKey(cls, u"TypeLib", GuidText(*g_Module.GetTypeLibId()).c_str());
    if (e == ERROR_SUCCESS)
        e = WriteKey(cls, u"InprocServer32", path.c_str(), &inproc);
    if (e == ERROR_SUCCESS && s.threadingModel)
        e = SetString(inproc, u"ThreadingModel", s.threadingModel);
    // inproc stays null when InprocServer32 was never written, and then there is nothing to close.
    if (inproc)
        RegCloseKey(inproc);
    RegCloseKey(cls);
    return FromWin32(e);
}

HRESULT RunAppIdScript(const GUID& appId, const WCHAR* name, const WCHAR* moduleName, BOOL bRegister)
{
    if (!name || !moduleName)
        return E_INVALIDARG;
    // Two keys are kept: AppID\{guid} with the name as its default value, and AppID\<moduleName>
    // whose AppID value points back at that GUID.
    std::u16string idKey = u"AppID\\" + GuidText(appId);
    std::u16string moduleKey = std::u16string(u"AppID\\") + moduleName;
    LONG e = ERROR_SUCCESS;
    if (!bRegister) {
        // If deleting the GUID key fails, the module-name key is left in place.
        if ((e = DeleteTree(HKEY_CLASSES_ROOT, idKey)) != ERROR_SUCCESS)
            return FromWin32(e);
        return FromWin32(DeleteTree(HKEY_CLASSES_ROOT, moduleKey));
    }
    if ((e = WriteKey(HKEY_CLASSES_ROOT, idKey, name)) != ERROR_SUCCESS)
        return FromWin32(e);
    HKEY key = nullptr;
    if ((e = WriteKey(HKEY_CLASSES_ROOT, moduleKey, nullptr, &key)) != ERROR_SUCCESS)
        return FromWin32(e);
    e = SetString(key, u"AppID", GuidText(appId));
    RegCloseKey(key);
    return FromWin32(e);
}

HRESULT RunTypeLibScript(const VgTypeLibrary& lib, BOOL bRegister)
{
    if (!bRegister) {
        const HRESULT hr = VgUnRegisterTypeLib(lib);
        // The TypeLib key goes with the last library under it, so that
        // unregistering leaves the registry as registering found it.
        HKEY root = nullptr;
        // The key is removed only when it has neither subkeys nor values; a failed query or open
        // leaves it. The delete's own result is ignored, and the unregistration result is
        // returned.
        if (SUCCEEDED(hr) && RegOpenKeyExW(HKEY_CLASSES_ROOT, u"TypeLib", 0, KEY_READ, &root) == ERROR_SUCCESS) {
            DWORD subKeys = 0, values = 0;
            const LONG q = RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(root);
            if (q == ERROR_SUCCESS && subKeys == 0 && values == 0)
                DeleteTree(HKEY_CLASSES_ROOT, u"TypeLib");
        }
        return hr;
    }
    const std::u16string path = g_Module.GetModulePath();
    // Registration points the library at this module's own file.
    return path.empty() ? E_FAIL : VgRegisterTypeLib(lib, path.c_str());
}
