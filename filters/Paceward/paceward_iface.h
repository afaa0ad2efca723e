// The rate keeper's public face: its class id, type library and the
// IPaceward interface, as applications and tests see them.
#pragma once

#include "platform/unknown.h"

// {384FE12A-9416-4228-8688-F4C5CCC357E8}: the filter, "Vantrell Rate Keeper".
VG_DEFINE_GUID(CLSID_CoPaceward, 0x384FE12A, 0x9416, 0x4228, 0x86, 0x88, 0xF4, 0xC5, 0xCC, 0xC3, 0x57, 0xE8);
// {346287EC-1EF8-4C4B-BE98-6C8E3D3F6792}: PACEWARDLib.
VG_DEFINE_GUID(LIBID_PACEWARDLib, 0x346287EC, 0x1EF8, 0x4C4B, 0xBE, 0x98, 0x6C, 0x8E, 0x3D, 0x3F, 0x67, 0x92);

// Times are REFERENCE_TIME (100 ns). The time ahead releases every sample
// that much before its place on the clock; KeepRate turns pacing on and off.
VG_DEFINE_IID(IPaceward, 0x3C580367, 0x3FE1, 0x400F, 0xAD, 0xC1, 0x56, 0x83, 0x3D, 0xBD, 0xF0, 0x25);
struct IPaceward : IUnknown {
    virtual HRESULT SetTimeAhead(int64_t _rtAhead) = 0;
    virtual HRESULT GetTimeAhead(int64_t* _prtAhead) = 0;
    virtual HRESULT KeepRate(LONG _bKeep) = 0;
    virtual HRESULT IsKeepRate(LONG* _pbKeep) = 0;

protected:
    ~IPaceward() = default;
};
