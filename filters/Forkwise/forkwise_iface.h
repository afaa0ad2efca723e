// The smart tee's public face: its class ids, type library, the IForkwise
// interface and the records and enumerations it carries, as applications
// and tests see them. The interlace and aspect enumerations are the tee's
// own: other filters' enumerations of the same ideas carry other values.
#pragma once

#include "platform/dshow_types.h"
#include "platform/unknown.h"

namespace forkwise {

// {185120ED-F881-4F5E-9922-BE9873F64E92}: the filter, "Vantrell Smart Tee".
VG_DEFINE_GUID(CLSID_CoForkwise, 0x185120ED, 0xF881, 0x4F5E, 0x99, 0x22, 0xBE, 0x98, 0x73, 0xF6, 0x4E, 0x92);
// {32DD208F-5E6F-4CAD-8209-7D681BC24441}: its property page.
VG_DEFINE_GUID(CLSID_ForkwisePage, 0x32DD208F, 0x5E6F, 0x4CAD, 0x82, 0x09, 0x7D, 0x68, 0x1B, 0xC2, 0x44, 0x41);
// {F8778FED-52F6-4A40-9AE1-08CB5842EA05}: FORKWISELib.
VG_DEFINE_GUID(LIBID_FORKWISELib, 0xF8778FED, 0x52F6, 0x4A40, 0x9A, 0xE1, 0x08, 0xCB, 0x58, 0x42, 0xEA, 0x05);

enum eFWDeinterlace : int32_t {
    eFWD_None = 0,
    eFWD_OneField = 1,
    eFWD_DoubleRate = 2,
    eFWD_Progressive = 3,
};

enum eFWKeepAR : int32_t {
    eFWKA_Default = 0,
    eFWKA_None = 1,
    eFWKA_LetterBox = 2,
    eFWKA_Crop = 3,
};

// The preview's video settings, passed by pointer and copied whole.
struct SPreviewVideoProps {
    eFWDeinterlace eDeinterlace;
    eFWKeepAR eKeepAR;
    int32_t nApsectX;
    int32_t nApsectY;
    RECT rcCropInput;      // margins cut from each edge of the preview's source
    RECT rcOutputBorders;  // margins left at each edge of the preview's target
    int32_t nBorderColor;
};

}  // namespace forkwise

// "Is" methods answer S_OK for on and S_FALSE for off.
VG_DEFINE_IID(IForkwise, 0x7189F3A6, 0x00BA, 0x450A, 0x80, 0x80, 0xF2, 0x1B, 0x97, 0x6B, 0x8C, 0xA1);
struct IForkwise : IUnknown {
    using eFWDeinterlace = forkwise::eFWDeinterlace;
    using SPreviewVideoProps = forkwise::SPreviewVideoProps;

    virtual HRESULT KeepTimestamp(LONG _bKeep) = 0;
    virtual HRESULT IsKeepTimestamp() = 0;
    virtual HRESULT EnablePreview(LONG _bEnable) = 0;
    virtual HRESULT IsPreviewEnabled() = 0;
    virtual HRESULT OnlyRawVideo(LONG _bRaw) = 0;
    virtual HRESULT IsRawVideo(LONG* _pbRaw) = 0;
    virtual HRESULT DropPreviewSamples(LONG _bDrop) = 0;
    virtual HRESULT IsDropPreviewSamples(LONG* _pbDrop) = 0;
    virtual HRESULT SetPreviewDeinterlace(eFWDeinterlace _eDeinterlace) = 0;
    virtual HRESULT GetPreviewDeinterlace(eFWDeinterlace* _peDeinterlace) = 0;
    virtual HRESULT SetAudioRateScale(double _dblScale) = 0;
    virtual HRESULT GetAudioRateScale(double* _pdblScale) = 0;
    virtual HRESULT SetVideoFramesSkip(int _nSkipFrames) = 0;
    virtual HRESULT GetVideoFramesSkip(int* _pnSkipFrames) = 0;
    virtual HRESULT SetAudioSkip(int64_t _rtPeriod, int64_t _rtSkip) = 0;
    virtual HRESULT GetAudioSkip(int64_t* _prtPeriod, int64_t* _prtSkip) = 0;
    virtual HRESULT SetVideoProps(SPreviewVideoProps* _pVideoProps) = 0;
    virtual HRESULT GetVideoProps(SPreviewVideoProps* _pVideoProps) = 0;

protected:
    ~IForkwise() = default;
};
