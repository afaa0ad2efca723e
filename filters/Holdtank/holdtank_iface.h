// The ring buffer's public face: its class ids, type library and the
// IHoldtank interface, as applications and tests see them. The class ids
// live in the deliverable's namespace: the stream buffer (Timeshelf2) names
// its own classes alike.
#pragma once

#include "platform/dshow.h"

namespace holdtank {

// {575DAD2E-B706-419A-AB61-82B945D004CC}: the filter, "Vantrell Ring Buffer Filter".
VG_DEFINE_GUID(CLSID_CoHoldtank, 0x575DAD2E, 0xB706, 0x419A, 0xAB, 0x61, 0x82, 0xB9, 0x45, 0xD0, 0x04, 0xCC);
// {7135A58F-44B2-43CC-88EB-26DC0BDE61D0}: its property page.
VG_DEFINE_GUID(CLSID_HoldtankPage, 0x7135A58F, 0x44B2, 0x43CC, 0x88, 0xEB, 0x26, 0xDC, 0x0B, 0xDE, 0x61, 0xD0);
// {1CBC65B8-CCF2-4D74-B609-18DCC97AE363}: HOLDTANKLib.
VG_DEFINE_GUID(LIBID_HOLDTANKLib, 0x1CBC65B8, 0xCCF2, 0x4D74, 0xB6, 0x09, 0x18, 0xDC, 0xC9, 0x7A, 0xE3, 0x63);

}  // namespace holdtank

// The getters named Is... take an optional out pointer and answer S_OK when
// the setting is on, S_FALSE when it is off.
VG_DEFINE_IID(IHoldtank, 0x67A97566, 0x2073, 0x48B7, 0x95, 0x9E, 0x5F, 0x2A, 0xB3, 0xAD, 0xF9, 0x69);
struct IHoldtank : IUnknown {
    virtual HRESULT SetBufferSize(int _nSamples) = 0;
    virtual HRESULT GetBufferSize(int* _pnSamples) = 0;
    virtual HRESULT EnableBuffering(LONG _bEnable) = 0;
    virtual HRESULT IsEnabledBuffering(LONG* _pbEnable) = 0;
    virtual HRESULT EnableRingMode(LONG _bEnable) = 0;
    virtual HRESULT IsEnabledRingMode(LONG* _pbEnable) = 0;
    virtual HRESULT LockRing(LONG _bLock, int* _pnRingSize) = 0;
    virtual HRESULT IsLockRing(LONG* _pbLock) = 0;
    virtual HRESULT ResetRing() = 0;
    virtual HRESULT GetRingSample(int _nIndex, IMediaSample** _ppSample) = 0;
    // The two methods below hand out an address as the 32-bit `long` the
    // type library declares: the value is the address itself, so it is given
    // only for a buffer that lies wholly below 2 GiB. For any other buffer
    // the method fails with DISP_E_OVERFLOW and leaves both outputs
    // untouched.
    //
    // The sample's data length and address. A ring sample lives in a buffer
    // of the allocator upstream chose, which in a 64-bit process lies beyond
    // that range, so this call gives DISP_E_OVERFLOW there: read the sample
    // through GetRingSample. An address it gives stays valid only while the
    // ring stays locked and is not reset.
    virtual HRESULT GetRingSampleVB(int _nIndex, int* _pcbBuffer, LONG* _pbBuffer) = 0;
    // The sample as a top-down RGB32 picture in the filter's own buffer: its
    // size and address. That buffer is placed below 2 GiB (in a low region of
    // about 1 GiB that the process shares; E_OUTOFMEMORY when it has no room),
    // so its address always fits. The address stays valid until the next
    // call.
    virtual HRESULT GetRingSampleRGB32(int _nIndex, int* _pcbBuffer, LONG* _pbBuffer) = 0;
    virtual HRESULT GetBufferStat(int* _pnBuffersCount, int* _pnInRingBuffer, int* _pnDeqBuffers, int* _pnUsed) = 0;
    virtual HRESULT SetTimeOffset(double _dblTime) = 0;
    virtual HRESULT GetTimeOffset(double* _pdblTime) = 0;

protected:
    ~IHoldtank() = default;
};
