// The filters the demo drives, as their type libraries describe them: class
// ids and the settings interfaces it calls.
#pragma once

#include "framework/raw_format.h"
#include "platform/dshow.h"
#include "platform/oleauto.h"

// ---- Picfount, the still-picture source
VG_DEFINE_GUID(CLSID_CoPicfount, 0xB3EB09E4, 0x1CED, 0x4457, 0xBE, 0xF6, 0x09, 0xB6, 0x63, 0xC7, 0x8F, 0x4B);

// The underlying type is fixed at int32_t so the field takes 4 bytes in VG_VID_PROPS. The literal
// is cast because it exceeds INT32_MAX and would not otherwise fit that type.
enum eVGFCC : int32_t {
    eVGFCC_Default = 0,
    eVGFCC_RGB32 = static_cast<int32_t>(0xE436EB7E),
};
// These enums are also fixed at 4 bytes because they are fields of VG_VID_PROPS.
enum eVGInterlace : int32_t { eVGI_Default = 0, eVGI_Field1First = 1, eVGI_Field2First = 2, eVGI_Progressive = 3 };
enum eVGKeepAspect : int32_t { eVGKA_Default = 0, eVGKA_None = 1, eVGKA_LetterBox = 2, eVGKA_Crop = 3 };

// SetOutputProps and GetOutputProps pass this struct by pointer, so its field order and widths are
// a binary layout both sides share. With natural alignment, the two 16-bit aspect fields share one
// 4-byte slot, dblRate sits at offset 24, and the struct is 32 bytes. Reordering or resizing a
// member changes that layout.
struct VG_VID_PROPS {
    int32_t nWidth;
    int32_t nHeight;
    eVGFCC fccType;
    eVGInterlace eInterlace;
    int16_t nAspectX;
    int16_t nAspectY;
    eVGKeepAspect eKeepAspect;
    double dblRate;
};

VG_DEFINE_IID(IPicfount, 0xB6888FF0, 0x5BB8, 0x4391, 0xB4, 0x4D, 0xDD, 0x4A, 0x53, 0x01, 0xC8, 0x8B);
// The methods are declared in vtable order, so inserting or reordering an entry would make callers
// reach the wrong method. The protected destructor stops deletion through the interface, leaving
// lifetime to Release; the same holds for every interface below.
struct IPicfount : IUnknown {
    // The demo passes "RGB32" with 320x240 here before it connects the graph.
    virtual HRESULT SetOutputFormat(BSTR _bsFourcc, int _nWidth, int _nHeight) = 0;
    virtual HRESULT GetOutputFormat(BSTR* _pbsFourcc, int* _pnWidth, int* _pnHeight) = 0;
    virtual HRESULT SetFrameRate(double _dblFrameRate) = 0;
    virtual HRESULT GetFrameRate(double* _pdblFrameRate) = 0;
    virtual HRESULT SetPicture(BSTR _bsFileName) = 0;
    virtual HRESULT SetPictureHandle(LONG _hBitmap) = 0;
    virtual HRESULT SetOutputProps(VG_VID_PROPS* _pVidProps) = 0;
    virtual HRESULT GetOutputProps(VG_VID_PROPS* _pVidProps) = 0;

protected:
    ~IPicfount() = default;
};

// ---- Cadencer, the frame rate converter
VG_DEFINE_GUID(CLSID_CoFrameRate, 0x554324C5, 0x0A7A, 0x451A, 0x81, 0x80, 0x0C, 0xBA, 0x24, 0x1A, 0x92, 0x9A);

enum eFR_Interlace : int32_t {
    eFRI_Auto = 0,
    eFRI_Progressive = 1,
    eFRI_InterlacedTopFirst = 2,
    eFRI_InterlacedBottomFirst = 3,
};

VG_DEFINE_IID(IFrameRate, 0x30F0D350, 0xEEF1, 0x4457, 0x84, 0x39, 0xE6, 0x7E, 0xBD, 0xD4, 0x62, 0x1D);
// Rates are frame durations in 100 ns units: the demo passes llround(1e7 / rate), which is 400000
// for 25 frames/s.
struct IFrameRate : IUnknown {
    virtual HRESULT SetOutputRate(int64_t _rtRate) = 0;
    virtual HRESULT GetOutputRate(int64_t* _prtRate) = 0;
    virtual HRESULT SetInterlacing(eFR_Interlace _eInterlace) = 0;
    virtual HRESULT GetInterlacing(eFR_Interlace* _peInterlace) = 0;
    // Flags here are LONG values rather than bool, a width fixed by the interface.
    virtual HRESULT DuplicateFrames(LONG _bDuplicate) = 0;
    virtual HRESULT IsDuplicateFrames(LONG* _pbDuplicate) = 0;
    virtual HRESULT OverrideInputRate(int64_t _rtRate) = 0;
    virtual HRESULT GetInputRate(int64_t* _prtNativeRate, int64_t* _prtOverrideRate) = 0;
    virtual HRESULT SetProps(BSTR _bsPropName, BSTR _bsPropValue) = 0;
    virtual HRESULT GetProps(BSTR _bsPropName, BSTR* _pbsPropValue) = 0;

protected:
    ~IFrameRate() = default;
};

// ---- Forkwise, the smart tee
VG_DEFINE_GUID(CLSID_CoForkwise, 0x185120ED, 0xF881, 0x4F5E, 0x99, 0x22, 0xBE, 0x98, 0x73, 0xF6, 0x4E, 0x92);

enum eFWDeinterlace : int32_t { eFWD_None = 0, eFWD_OneField = 1, eFWD_DoubleRate = 2, eFWD_Progressive = 3 };
enum eFWKeepAR : int32_t { eFWKA_Default = 0, eFWKA_None = 1, eFWKA_LetterBox = 2, eFWKA_Crop = 3 };

// SetVideoProps and GetVideoProps pass this struct by pointer, so the members, spelled as
// declared, must keep their order and widths.
struct SPreviewVideoProps {
    eFWDeinterlace eDeinterlace;
    eFWKeepAR eKeepAR;
    int32_t nApsectX;
    int32_t nApsectY;
    RECT rcCropInput;
    RECT rcOutputBorders;
    int32_t nBorderColor;
};

VG_DEFINE_IID(IForkwise, 0x7189F3A6, 0x00BA, 0x450A, 0x80, 0x80, 0xF2, 0x1B, 0x97, 0x6B, 0x8C, 0xA1);
struct IForkwise : IUnknown {
    // IsKeepTimestamp and IsPreviewEnabled take no out parameter, so their answer can only come
    // back in the HRESULT.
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

// ---- Snapcatch, the grabber with overlay
VG_DEFINE_GUID(CLSID_CoSnapcatch, 0x498275FC, 0x4B15, 0x4D07, 0x9B, 0xF5, 0xB9, 0xB4, 0x64, 0xCE, 0xA3, 0x39);

VG_DEFINE_IID(IGrabberSampleCallback, 0x02E7B204, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
// SetCallback takes a plain IUnknown, so one object can offer this interface, the overlay one, or
// both.
struct IGrabberSampleCallback : IUnknown {
    virtual HRESULT OnSample(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, LONGLONG llMediaStart,
                             LONGLONG llMediaStop, DWORD dwFlags, IMediaSample* pSample) = 0;

protected:
    ~IGrabberSampleCallback() = default;
};

VG_DEFINE_IID(IGrabberOverlayCallback, 0x02E7B203, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
// The demo's CLogoOverlay is handed to ISnapcatch::SetCallback as this interface.
struct IGrabberOverlayCallback : IUnknown {
    virtual HRESULT GetOverlay(REFERENCE_TIME rtTime, LONGLONG llMediaTime, POINT* pPos, SIZE* pSize, int* pnStride,
                               BYTE** ppBits, int* pnIndex) = 0;
    virtual HRESULT ReleaseOverlay(BYTE* pBits, HRESULT hrResult) = 0;

protected:
    ~IGrabberOverlayCallback() = default;
};

VG_DEFINE_IID(ISnapcatch, 0x02E7B205, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
// CaptureVideoFrame returns a bitmap handle as a LONG; the demo converts it with LongToHandle and
// deletes it with DeleteObject after saving.
struct ISnapcatch : IUnknown {
    virtual HRESULT SetCallback(IUnknown* _pCallback) = 0;
    virtual HRESULT ResetCallback() = 0;
    virtual HRESULT GetVideoProps(tagPicProps* _pPicProps) = 0;
    virtual HRESULT CaptureVideoFrame(LONG* _phBitmap, int _nFields) = 0;
    virtual HRESULT GetAudioProps(int* _pnChannels, int* _pnSampleRate, int* _pnBits) = 0;
    virtual HRESULT GetLastFrameTime(int64_t* _prtTime, int* _pnMediaTime) = 0;

protected:
    ~ISnapcatch() = default;
};
