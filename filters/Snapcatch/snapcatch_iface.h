// The sample grabber's public face: its class id, type library, the
// ISnapcatch control interface, the ISnapcatchEvents event interface and the
// two callback interfaces an application hands to SetCallback.
#pragma once

#include "framework/raw_format.h"
#include "platform/oleauto.h"

// {498275FC-4B15-4D07-9BF5-B9B464CEA339}: the filter, "Vantrell Sample Grabber".
VG_DEFINE_GUID(CLSID_CoSnapcatch, 0x498275FC, 0x4B15, 0x4D07, 0x9B, 0xF5, 0xB9, 0xB4, 0x64, 0xCE, 0xA3, 0x39);
// {0634C7D8-3059-4D80-B4BF-25AC1E93C586}: SNAPCATCHLib.
VG_DEFINE_GUID(LIBID_SNAPCATCHLib, 0x0634C7D8, 0x3059, 0x4D80, 0xB4, 0xBF, 0x25, 0xAC, 0x1E, 0x93, 0xC5, 0x86);

// The events of a grabber, fired through IDispatch::Invoke on the thread of
// the first client that connected. OnSampleData (DISPID 1):
//   HRESULT OnSampleData([in] double dblTime, [in] long lMediaTime,
//                        [in] int nFlags, [in] long cbSampleData,
//                        [in] long pbSampleData);
// dblTime is the sample's start in seconds, lMediaTime the low 32 bits of its
// media start, nFlags its SamplePropFlags, cbSampleData its data length.
// pbSampleData is always 0: a 32-bit long cannot hold a buffer address in a
// 64-bit process. Clients that want the data read it through
// IGrabberSampleCallback::OnSample.
VG_DEFINE_IID(ISnapcatchEvents, 0x02E7B215, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
struct ISnapcatchEvents : IDispatch {
protected:
    ~ISnapcatchEvents() = default;
};
#define DIID_ISnapcatchEvents IID_ISnapcatchEvents
inline constexpr DISPID DISPID_OnSampleData = 1;

// Called on the streaming thread for every sample: times with the segment
// start added, the sample's media times and presence mask (SamplePropFlags),
// and the sample itself (not referenced for the callee). The result is not
// used.
VG_DEFINE_IID(IGrabberSampleCallback, 0x02E7B204, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
struct IGrabberSampleCallback : IUnknown {
    virtual HRESULT OnSample(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, LONGLONG llMediaStart, LONGLONG llMediaStop,
                             DWORD dwFlags, IMediaSample* pSample) = 0;

protected:
    ~IGrabberSampleCallback() = default;
};

// Asked for the overlays of each video frame (once per field of interlaced
// video) on the streaming thread. GetOverlay's in/out arguments keep what the
// previous call left: position in frame pixels, size (cy > 0: rows stored
// bottom-up, cy < 0: top-down), stride in bytes and the ARGB32 bits (straight
// alpha in byte 3). index comes in as 0, 1, 2 ... within a field; set it
// negative to be asked for another overlay of the same field. Every answer is
// handed back through ReleaseOverlay with its outcome: S_OK blended, S_FALSE
// wholly outside the frame, or the failure.
VG_DEFINE_IID(IGrabberOverlayCallback, 0x02E7B203, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
struct IGrabberOverlayCallback : IUnknown {
    virtual HRESULT GetOverlay(REFERENCE_TIME rtTime, LONGLONG llMediaTime, POINT* pPos, SIZE* pSize, int* pnStride,
                               BYTE** ppBits, int* pnIndex) = 0;
    virtual HRESULT ReleaseOverlay(BYTE* pBits, HRESULT hrOutcome) = 0;

protected:
    ~IGrabberOverlayCallback() = default;
};

VG_DEFINE_IID(ISnapcatch, 0x02E7B205, 0x5E8B, 0x492D, 0xBF, 0x23, 0xE9, 0x87, 0x7F, 0x8C, 0xF6, 0xF2);
struct ISnapcatch : IUnknown {
    virtual HRESULT SetCallback(IUnknown* _pCallback) = 0;
    virtual HRESULT ResetCallback() = 0;
    virtual HRESULT GetVideoProps(tagPicProps* _pPicProps) = 0;
    // The last delivered frame as a GDI bitmap handle (the caller deletes
    // it): _nFields 0 the whole frame, 1 / 2 the first / second row of each
    // pair of stored rows stretched to the frame's height, 3 / 4 the same at
    // half height; other values act as 2.
    virtual HRESULT CaptureVideoFrame(LONG* _phBitmap, int _nFields) = 0;
    virtual HRESULT GetAudioProps(int* _pnChannels, int* _pnSampleRate, int* _pnBits) = 0;
    virtual HRESULT GetLastFrameTime(int64_t* _prtTime, int* _pnMediaTime) = 0;

protected:
    ~ISnapcatch() = default;
};
