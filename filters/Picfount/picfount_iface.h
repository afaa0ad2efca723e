// The still-picture source's public face: its class ids, type library, the
// output settings record and the IPicfount interface, as applications and
// tests see them.
#pragma once

#include "platform/oleauto.h"
#include "platform/unknown.h"

// {B3EB09E4-1CED-4457-BEF6-09B663C78F4B}: the filter, "Vantrell Still Source".
VG_DEFINE_GUID(CLSID_CoPicfount, 0xB3EB09E4, 0x1CED, 0x4457, 0xBE, 0xF6, 0x09, 0xB6, 0x63, 0xC7, 0x8F, 0x4B);
// {A83C1F43-66E8-4D54-A174-F4320B25E859}: its property page.
VG_DEFINE_GUID(CLSID_PicfountPage, 0xA83C1F43, 0x66E8, 0x4D54, 0xA1, 0x74, 0xF4, 0x32, 0x0B, 0x25, 0xE8, 0x59);
// {62DDB4CA-FE77-475E-9947-8BAE69330271}: PICFOUNTLib.
VG_DEFINE_GUID(LIBID_PICFOUNTLib, 0x62DDB4CA, 0xFE77, 0x475E, 0x99, 0x47, 0x8B, 0xAE, 0x69, 0x33, 0x02, 0x71);

// Output FourCCs (the Data1 of the media subtype); 0 takes the picture's.
enum eVGFCC : int32_t {
    eVGFCC_Default = 0,
    eVGFCC_YV12 = 0x32315659,
    eVGFCC_I420 = 0x30323449,
    eVGFCC_YUY2 = 0x32595559,
    eVGFCC_UYVY = 0x59565955,
    eVGFCC_YVYU = 0x55595659,
    eVGFCC_HDYC = 0x43594448,
    eVGFCC_RGB24 = static_cast<int32_t>(0xE436EB7D),
    eVGFCC_RGB32 = static_cast<int32_t>(0xE436EB7E),
    eVGFCC_ARGB32 = 0x773C9AC0,
    eVGFCC_v210 = 0x30313276,
    eVGFCC_r210 = 0x30313272,
    eVGFCC_NoVideo = -1,
};

enum eVGInterlace : int32_t {
    eVGI_Default = 0,
    eVGI_Field1First = 1,
    eVGI_Field2First = 2,
    eVGI_Progressive = 3,
};

// How a picture of another shape is fitted into the frame.
enum eVGKeepAspect : int32_t {
    eVGKA_Default = 0,
    eVGKA_None = 1,
    eVGKA_LetterBox = 2,
    eVGKA_Crop = 3,
};

// The client's output settings; 0 in a size or the FourCC takes the
// picture's value, a rate of 0 or less means 25 frames per second.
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
static_assert(sizeof(VG_VID_PROPS) == 32);

VG_DEFINE_IID(IPicfount, 0xB6888FF0, 0x5BB8, 0x4391, 0xB4, 0x4D, 0xDD, 0x4A, 0x53, 0x01, 0xC8, 0x8B);
struct IPicfount : IUnknown {
    virtual HRESULT SetOutputFormat(BSTR _bsFourcc, int _nWidth, int _nHeight) = 0;
    virtual HRESULT GetOutputFormat(BSTR* _pbsFourcc, int* _pnWidth, int* _pnHeight) = 0;
    virtual HRESULT SetFrameRate(double _dblFrameRate) = 0;
    virtual HRESULT GetFrameRate(double* _pdblFrameRate) = 0;
    // A picture file, several joined by '|', a directory or wildcard, a
    // colour ("red", "transparent" ...) or built-in bars ("bars", "barsHD" ...).
    virtual HRESULT SetPicture(BSTR _bsFileName) = 0;
    // A GDI bitmap handle passed as a 32-bit integer.
    virtual HRESULT SetPictureHandle(LONG _hBitmap) = 0;
    virtual HRESULT SetOutputProps(VG_VID_PROPS* _pVidProps) = 0;
    virtual HRESULT GetOutputProps(VG_VID_PROPS* _pVidProps) = 0;

protected:
    ~IPicfount() = default;
};
