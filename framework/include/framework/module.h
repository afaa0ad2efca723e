// The COM server module every filter shared object carries once: the module
// lock count, the object map (filter class and property page class), the
// class factory, the per-class registry scripts and the four entry points.
#pragma once

#include "framework/comobject.h"
#include "platform/com.h"
#include "platform/module.h"

// One creatable class of the module.
struct VgObjectMapEntry {
    const CLSID* pclsid;                        // null closes the map
    HRESULT (*UpdateRegistry)(BOOL bRegister);  // the class's registration
    HRESULT (*CreateInstance)(IUnknown* outer, REFIID riid, void** ppv);
};

// Instance creators for the object map.
template <class T>
struct CComCreator {  // aggregatable
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
    {
        return CComObject<T>::CreateForInterface(outer, riid, ppv);
    }
};
template <class T>
struct CComCreatorNoAggregation {
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return CComObject<T>::CreateForInterface(nullptr, riid, ppv);
    }
};

// The module object: one per shared object.
class CVgModule {
public:
    void Init(const VgObjectMapEntry* map, HMODULE instance, const GUID* libid,
              HRESULT (*registerTypeLib)(BOOL bRegister) = nullptr);
    void Term();

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    HRESULT CanUnloadNow() const { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT RegisterServer(BOOL bRegister);

    const GUID* GetTypeLibId() const { return m_libid; }
    // The shared object's path (the %MODULE% of the registry scripts).
    std::u16string GetModulePath() const;

private:
    const VgObjectMapEntry* m_map = nullptr;
    HMODULE m_hInstance = nullptr;
    const GUID* m_libid = nullptr;
    HRESULT (*m_registerTypeLib)(BOOL) = nullptr;
};

extern CVgModule g_Module;

// The registry script of a COM class: HKCR\<ProgID>, HKCR\<version-independent
// ProgID> and HKCR\CLSID\{clsid} with InprocServer32 = the module path.
struct VgComClassScript {
    const CLSID* clsid;
    const WCHAR* progId;                    // "Forkwise.CoForkwise.1"
    const WCHAR* versionIndependentProgId;  // "Forkwise.CoForkwise"
    const WCHAR* description;               // the default values ("Vantrell Smart Tee")
    const WCHAR* threadingModel;            // "Both" or "Apartment"
    bool typeLib;                           // write TypeLib = the module's type library id
    bool programmable;                      // write the empty Programmable subkey
    bool classProgIds = true;               // write ProgID and VersionIndependentProgID under CLSID\{clsid}
                                            // (the filter's script does, the page's does not)
    const GUID* appId = nullptr;            // write AppID = this id under CLSID\{clsid}
};
HRESULT RunComClassScript(const VgComClassScript& script, BOOL bRegister);

// The scripts of a filter class (free threaded, with the type library, no
// Programmable key) and of a property page class (apartment threaded,
// Programmable, no ProgIDs under its CLSID key).
constexpr VgComClassScript VgFilterClassScript(const CLSID* clsid, const WCHAR* progId,
                                               const WCHAR* versionIndependentProgId, const WCHAR* description)
{
    return {clsid, progId, versionIndependentProgId, description, u"Both", true, false};
}
constexpr VgComClassScript VgPageClassScript(const CLSID* clsid, const WCHAR* progId,
                                             const WCHAR* versionIndependentProgId, const WCHAR* description)
{
    return {clsid, progId, versionIndependentProgId, description, u"Apartment", false, true, false};
}

// The registration function of an object map entry that runs one script.
template <const VgComClassScript& Script>
HRESULT RunComClassScriptOf(BOOL bRegister)
{
    return RunComClassScript(Script, bRegister);
}

// The module's AppID script: HKCR\AppID\{appId} with the default value `name`
// and HKCR\AppID\<moduleName> with the value AppID = {appId}; unregistering
// removes both keys.
HRESULT RunAppIdScript(const GUID& appId, const WCHAR* name, const WCHAR* moduleName, BOOL bRegister);

// The module's type library registration (the type-library step of
// DllRegisterServer and DllUnregisterServer), with this module's path.
struct VgTypeLibrary;
HRESULT RunTypeLibScript(const VgTypeLibrary& lib, BOOL bRegister);
template <const VgTypeLibrary& Lib>
HRESULT RunTypeLibScriptOf(BOOL bRegister)
{
    return RunTypeLibScript(Lib, bRegister);
}

// Defines the shared object's entry points over an object map:
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer,
// and the load-time module initialisation (the process-attach step).
#define VG_IMPLEMENT_COM_SERVER(objectMap, libidPtr, registerTypeLibFn)                                                \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,           \
                                                                                void** ppv)                            \
    {                                                                                                                  \
        return g_Module.GetClassObject(clsid, riid, ppv);                                                              \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()                                        \
    {                                                                                                                  \
        return g_Module.CanUnloadNow();                                                                                \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()                                      \
    {                                                                                                                  \
        return g_Module.RegisterServer(TRUE);                                                                          \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()                                    \
    {                                                                                                                  \
        return g_Module.RegisterServer(FALSE);                                                                         \
    }                                                                                                                  \
    namespace {                                                                                                        \
    __attribute__((constructor)) void VgModuleAttach()                                                                 \
    {                                                                                                                  \
        HMODULE self = VG_THIS_MODULE();                                                                               \
        g_Module.Init(objectMap, self, libidPtr, registerTypeLibFn);                                                   \
        DisableThreadLibraryCalls(self);                                                                               \
    }                                                                                                                  \
    __attribute__((destructor)) void VgModuleDetach()                                                                  \
    {                                                                                                                  \
        g_Module.Term();                                                                                               \
    }                                                                                                                  \
    }
