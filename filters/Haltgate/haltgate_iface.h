// The pause filter's public face: its class ids, type library and the
// IHaltgate interface, as applications and tests see them.
#pragma once

#include "platform/unknown.h"

// {5492A494-139D-497F-AE58-D467C2B1BFE8}: the filter, "Vantrell Pause filter".
VG_DEFINE_GUID(CLSID_CoHaltgate, 0x5492A494, 0x139D, 0x497F, 0xAE, 0x58, 0xD4, 0x67, 0xC2, 0xB1, 0xBF, 0xE8);
// {10A9CFDC-367C-48E0-8344-3FBBE32E10B2}: its property page.
VG_DEFINE_GUID(CLSID_HaltgatePage, 0x10A9CFDC, 0x367C, 0x48E0, 0x83, 0x44, 0x3F, 0xBB, 0xE3, 0x2E, 0x10, 0xB2);
// {BDABDA94-04F7-4BC4-9C86-DEF7F0D7BF81}: HALTGATELib.
VG_DEFINE_GUID(LIBID_HALTGATELib, 0xBDABDA94, 0x04F7, 0x4BC4, 0x9C, 0x86, 0xDE, 0xF7, 0xF0, 0xD7, 0xBF, 0x81);

// The graph events of a soft pause: EC_USER + 5 when it starts (parameters:
// the pause in milliseconds, the end-of-stream flag), EC_USER + 6 when it
// ends (0, the end-of-stream flag).
inline constexpr LONG EC_HALTGATE_PAUSE = 0x8005;
inline constexpr LONG EC_HALTGATE_PLAY = 0x8006;

// Times are REFERENCE_TIME (100 ns); the VB forms take and give seconds.
VG_DEFINE_IID(IHaltgate, 0xB7601CF6, 0x1989, 0x4500, 0xA7, 0x07, 0xCC, 0xC2, 0x3C, 0x38, 0xA6, 0x5E);
struct IHaltgate : IUnknown {
    virtual HRESULT SoftPause(int64_t _rtPause) = 0;
    virtual HRESULT SoftPlay() = 0;
    virtual HRESULT IsSoftPause(LONG* _pbPause) = 0;
    virtual HRESULT GetPauseDuration(int64_t* _prtPaused) = 0;
    virtual HRESULT GetStreamPosition(int64_t* _prtPos) = 0;
    virtual HRESULT IsEOS(LONG* _pbEOS) = 0;
    virtual HRESULT SoftPauseVB(double _dblPause) = 0;
    virtual HRESULT GetPauseDurationVB(double* _pdblPaused) = 0;
    virtual HRESULT GetStreamPositionVB(double* _pdblPos) = 0;
    virtual HRESULT SetLiveMode(LONG _bLive) = 0;
    virtual HRESULT IsLiveMode(LONG* _pbLive) = 0;
    virtual HRESULT SetLivePositions(double _dblPos) = 0;

protected:
    ~IHaltgate() = default;
};
