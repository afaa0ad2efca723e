// Linkenrol: registers and removes virtual audio and video capture devices.
// The Automation class CoLinkenrol with its dual interface ILinkenrol, and
// the entry points libLinkenrol.so exports beside the COM server's four.
#pragma once

#include "platform/dshow_types.h"
#include "platform/oleauto.h"

// {BF6E173B-76BE-42F9-95CC-0E33A9C3915C}
VG_DEFINE_GUID(LIBID_LinkenrolLib, 0xBF6E173B, 0x76BE, 0x42F9, 0x95, 0xCC, 0x0E, 0x33, 0xA9, 0xC3, 0x91, 0x5C);
// {26DD2973-8030-4C1E-B9C4-8D712A87D4DE}
VG_DEFINE_GUID(CLSID_CoLinkenrol, 0x26DD2973, 0x8030, 0x4C1E, 0xB9, 0xC4, 0x8D, 0x71, 0x2A, 0x87, 0xD4, 0xDE);
// {31BEE4FA-B7C6-4759-92B9-FB301C2EEA4E}
VG_DEFINE_GUID(APPID_Linkenrol, 0x31BEE4FA, 0xB7C6, 0x4759, 0x92, 0xB9, 0xFB, 0x30, 0x1C, 0x2E, 0xEA, 0x4E);
// {6DF32925-2E24-477D-89D3-A308721FED53}
VG_DEFINE_IID(ILinkenrol, 0x6DF32925, 0x2E24, 0x477D, 0x89, 0xD3, 0xA3, 0x08, 0x72, 0x1F, 0xED, 0x53);

// The class ids the device entries point at: the virtual source filter.
// {1CDE103D-926F-4D40-916D-193384E38535}
VG_DEFINE_GUID(CLSID_VirtualAudioSource, 0x1CDE103D, 0x926F, 0x4D40, 0x91, 0x6D, 0x19, 0x33, 0x84, 0xE3, 0x85, 0x35);
// {1CDE103E-926F-4D40-916D-193384E38535}
VG_DEFINE_GUID(CLSID_VirtualVideoSource, 0x1CDE103E, 0x926F, 0x4D40, 0x91, 0x6D, 0x19, 0x33, 0x84, 0xE3, 0x85, 0x35);

// DISPIDs of ILinkenrol.
enum : DISPID {
    DISPID_RegisterVLSource = 1,
    DISPID_UnregisterVLSource = 2,
    DISPID_UnregisterAll = 3,
};

struct ILinkenrol : IDispatch {
    // Creates or updates CLSID\{category}\Instance\{name} under
    // HKEY_CLASSES_ROOT, the audio or the video input device category.
    virtual HRESULT RegisterVLSource(BSTR _bsFilterName, LONG _bAudio, BSTR _bsSinkToConnect, LONG _bDirectConnect,
                                     LONG _bShowPropPage) = 0;
    virtual HRESULT UnregisterVLSource(BSTR _bsFilterName, LONG _bAudio) = 0;
    // Removes every device with a REG_DWORD "VLDirect" from both categories.
    virtual HRESULT UnregisterAll() = 0;

protected:
    ~ILinkenrol() = default;
};

// The exported entry points (C linkage), as looked up with dlsym.
typedef HRESULT (*LPFNVLREGISTERSOURCE)(const char* name, int audio, const char* sink, int direct, int showPP);
typedef HRESULT (*LPFNVLUNREGISTERALL)();
typedef HRESULT (*LPFNVLUNREGISTERSOURCE)(const char* name, int audio);
// RunDLL_VLRegisterSource, RunDLL_VLUnregisterAll, RunDLL_VLUnregisterSource:
// the form the rundll tool calls.
typedef void (*LPFNRUNDLLENTRY)(HWND window, HINSTANCE module, LPSTR commandLine, int show);
