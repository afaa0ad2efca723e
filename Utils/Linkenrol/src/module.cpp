// libLinkenrol.so: the COM server of CoLinkenrol (AppID, class, type library)
// and the entry points that register devices without COM.
#include "framework/module.h"
#include "linkenrol_object.h"
#include "rundll_arguments.h"

using linkenrol::CCoLinkenrol;

namespace {

// The type library lists only ILinkenrol's description, the same table the object dispatches
// through.
const VgDispInterface* const kInterfaces[] = {&linkenrol::kLinkenrolDispatch};
const VgTypeLibrary kTypeLibrary = {
    &LIBID_LinkenrolLib, u"LinkenrolLib", u"Linkenrol 1.0 Type Library", 1, 0, kInterfaces, 1};

HRESULT UpdateLinkenrolRegistry(BOOL bRegister)
{
    static const VgComClassScript script = {&CLSID_CoLinkenrol,
                                            u"Linkenrol.CoLinkenrol.1",
                                            u"Linkenrol.CoLinkenrol",
                                            u"Vantrell Vireograph Registrator",
                                            u"Both",
                                            true,
                                            true,
                                            true,
                                            &APPID_Linkenrol};
    // Removal runs both scripts even when the class script fails. It reports the class failure
    // first, and otherwise the AppID result.
    if (!bRegister) {
        HRESULT hr = RunComClassScript(script, FALSE);
        HRESULT app = RunAppIdScript(APPID_Linkenrol, u"Linkenrol", u"Linkenrol.DLL", FALSE);
        return FAILED(hr) ? hr : app;
    }
    // Registration writes the AppID first and the class entry only after that succeeded, since the
    // class script refers to APPID_Linkenrol.
    HRESULT hr = RunAppIdScript(APPID_Linkenrol, u"Linkenrol", u"Linkenrol.DLL", TRUE);
    return FAILED(hr) ? hr : RunComClassScript(script, TRUE);
}

HRESULT RegisterTypeLibrary(BOOL bRegister)
{
    return RunTypeLibScript(kTypeLibrary, bRegister);
}

// The null row ends the map. The class is registered through UpdateLinkenrolRegistry and its
// instances are made through CComCreator.
const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_CoLinkenrol, &UpdateLinkenrolRegistry, &CComCreator<CCoLinkenrol>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, &LIBID_LinkenrolLib, &RegisterTypeLibrary)

#define LINKENROL_EXPORT extern "C" __attribute__((visibility("default")))

// The plain entry points: one in-process object per call, no apartment needed.
// A failure of the method is returned, any success as S_OK.

LINKENROL_EXPORT HRESULT VLRegisterSource(const char* name, int audio, const char* sink, int direct, int showPP)
{
    CComObject<CCoLinkenrol>* object = nullptr;
    HRESULT hr = linkenrol::CreateLinkenrolObject(&object);
    if (FAILED(hr))
        return hr;
    // A null text gives a null BSTR, which is how a null name reaches DeviceKeyPath and fails with
    // E_INVALIDARG. A non-null text left without a BSTR means the copy failed.
    CComBSTR bsName(name);
    CComBSTR bsSink(sink);
    if ((name && !bsName.m_str) || (sink && !bsSink.m_str))
        hr = E_OUTOFMEMORY;
    else
        hr = object->RegisterVLSource(bsName, audio, bsSink, direct, showPP);
    // Drops the one reference from CreateLinkenrolObject, which ends the object.
    object->Release();
    return FAILED(hr) ? hr : S_OK;
}

LINKENROL_EXPORT HRESULT VLUnregisterAll()
{
    CComObject<CCoLinkenrol>* object = nullptr;
    HRESULT hr = linkenrol::CreateLinkenrolObject(&object);
    if (FAILED(hr))
        return hr;
    hr = object->UnregisterAll();
    object->Release();
    return FAILED(hr) ? hr : S_OK;
}

LINKENROL_EXPORT HRESULT VLUnregisterSource(const char* name, int audio)
{
    CComObject<CCoLinkenrol>* object = nullptr;
    HRESULT hr = linkenrol::CreateLinkenrolObject(&object);
    if (FAILED(hr))
        return hr;
    CComBSTR bsName(name);
    // The same null and allocation checks as in VLRegisterSource, for the name only.
    hr = name && !bsName.m_str ? E_OUTOFMEMORY : object->UnregisterVLSource(bsName, audio);
    object->Release();
    return FAILED(hr) ? hr : S_OK;
}

// The rundll forms show nothing and report nothing.

// rundll libLinkenrol.so,RunDLL_VLRegisterSource "Virtual Device Name" AudioFlag (0/1) "Sink for connect"
//     Direct Flag(0/1) Show PP Flag(0/1)
LINKENROL_EXPORT void RunDLL_VLRegisterSource(HWND, HINSTANCE, LPSTR commandLine, int)
{
    // Both buffers hold kTextChars characters, as SplitRunDllArguments requires; it refuses any
    // command line that would not fit them.
    char name[linkenrol::kTextChars];
    char sink[linkenrol::kTextChars];
    int audio = 0, direct = 0, showPP = 0;
    // A refused command line does nothing, and the result of the registration is dropped as well.
    if (SUCCEEDED(linkenrol::SplitRunDllArguments(commandLine, name, &audio, sink, &direct, &showPP)))
        VLRegisterSource(name, audio, sink, direct, showPP);
}

LINKENROL_EXPORT void RunDLL_VLUnregisterAll(HWND, HINSTANCE, LPSTR, int)
{
    // The command line is ignored; every device of this tool in both categories is removed.
    VLUnregisterAll();
}

LINKENROL_EXPORT void RunDLL_VLUnregisterSource(HWND, HINSTANCE, LPSTR commandLine, int)
{
    char name[linkenrol::kTextChars];
    int audio = 0, direct = 0, showPP = 0;
    // A null sink drops the third field; direct and showPP are parsed but not used.
    if (SUCCEEDED(linkenrol::SplitRunDllArguments(commandLine, name, &audio, nullptr, &direct, &showPP)))
        VLUnregisterSource(name, audio);
}
