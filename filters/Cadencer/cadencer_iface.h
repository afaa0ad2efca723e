// The frame rate converter's public face: its class ids, type library and
// the IFrameRate interface, as applications and tests see them.
#pragma once

#include "platform/oleauto.h"
#include "platform/unknown.h"

// {554324C5-0A7A-451A-8180-0CBA241A929A}: the filter, "Vantrell Frame Rate Converter".
VG_DEFINE_GUID(CLSID_CoFrameRate, 0x554324C5, 0x0A7A, 0x451A, 0x81, 0x80, 0x0C, 0xBA, 0x24, 0x1A, 0x92, 0x9A);
// {A8DDC5BB-3C31-4E20-A40C-11EBE4B82233}: its property page.
VG_DEFINE_GUID(CLSID_FrameRatePage, 0xA8DDC5BB, 0x3C31, 0x4E20, 0xA4, 0x0C, 0x11, 0xEB, 0xE4, 0xB8, 0x22, 0x33);
// {82B9B4D0-9FFF-438F-A8BF-09194B2EEB78}: CADENCEMENDLib.
VG_DEFINE_GUID(LIBID_CADENCEMENDLib, 0x82B9B4D0, 0x9FFF, 0x438F, 0xA8, 0xBF, 0x09, 0x19, 0x4B, 0x2E, 0xEB, 0x78);

// How gap frames are built: Auto follows the input's interlace flags.
enum eFR_Interlace : int32_t {
    eFRI_Auto = 0,
    eFRI_Progressive = 1,
    eFRI_InterlacedTopFirst = 2,
    eFRI_InterlacedBottomFirst = 3,
};

// Rates are frame durations in 100 ns units.
VG_DEFINE_IID(IFrameRate, 0x30F0D350, 0xEEF1, 0x4457, 0x84, 0x39, 0xE6, 0x7E, 0xBD, 0xD4, 0x62, 0x1D);
struct IFrameRate : IUnknown {
    virtual HRESULT SetOutputRate(int64_t _rtRate) = 0;
    virtual HRESULT GetOutputRate(int64_t* _prtRate) = 0;
    virtual HRESULT SetInterlacing(eFR_Interlace _eInterlace) = 0;
    virtual HRESULT GetInterlacing(eFR_Interlace* _peInterlace) = 0;
    virtual HRESULT DuplicateFrames(LONG _bDuplicate) = 0;
    virtual HRESULT IsDuplicateFrames(LONG* _pbDuplicate) = 0;
    virtual HRESULT OverrideInputRate(int64_t _rtRate) = 0;
    virtual HRESULT GetInputRate(int64_t* _prtNativeRate, int64_t* _prtOverrideRate) = 0;
    virtual HRESULT SetProps(BSTR _bsPropName, BSTR _bsPropValue) = 0;
    virtual HRESULT GetProps(BSTR _bsPropName, BSTR* _pbsPropValue) = 0;

protected:
    ~IFrameRate() = default;
};
