// The stream buffer's settings interface: ITimeshelf with its unit
// enumeration and statistics record, and the identifiers of the Timeshelf2
// library (type library, filter class, page class).
#pragma once

#include <cstddef>
#include "platform/unknown.h"

// Units of sizes and positions.
enum eTHTimeFormat : int32_t {
    // Entries count as frames, so a size or position given in entries is a frame count.
    eTHTF_Frames = 0,  // queue entries
    eTHTF_Time = 1,    // REFERENCE_TIME, 100 ns units
    eTHTF_Bytes = 2,   // bytes
};

// The counters and sizes that GetStatistics reports, in one record whose byte layout the asserts
// below fix.
struct TSHF_STATISTICS {
    LONG lCurrentPos;
    LONGLONG rtCurrentTime;
    LONGLONG rtFirstSample;
    LONGLONG rtLastSample;
    LONG lFramesBuffered;
    LONG lMaxFrames;
    LONGLONG llBytesBuffered;
    LONGLONG llMaxBytes;
    LONGLONG llTimeBuffered;
    LONGLONG llMaxTime;
    LONG lDataRate;
    double dblFrameRateIn;
    double dblFrameRateOut;
    LONG lTotalFramesIn;
    LONG lTotalFramesOut;
    int32_t nSkippedIn;
    int32_t nSkippedOut;
    LONGLONG llTotalBytes;
    LONGLONG rtTotalTimeIn;
    LONGLONG rtTotalTimeOut;
};
// Each LONGLONG is 8-aligned, so the 4-byte lCurrentPos at 0 is padded to 8. The three LONGLONG
// times then end at 32, where lFramesBuffered begins. Reordering or retyping any field moves these
// offsets and fails the build.
static_assert(sizeof(TSHF_STATISTICS) == 136);
static_assert(offsetof(TSHF_STATISTICS, lFramesBuffered) == 32);
static_assert(offsetof(TSHF_STATISTICS, lDataRate) == 72);
static_assert(offsetof(TSHF_STATISTICS, lTotalFramesIn) == 96);
static_assert(offsetof(TSHF_STATISTICS, llTotalBytes) == 112);

// {5689AFCE-7B19-4B63-B2A5-60F4A906F234}
VG_DEFINE_GUID(LIBID_TIMESHELF2Lib, 0x5689AFCE, 0x7B19, 0x4B63, 0xB2, 0xA5, 0x60, 0xF4, 0xA9, 0x06, 0xF2, 0x34);
// {43AE22D4-AFA3-4743-9E9C-D5C9BC69C0ED}
VG_DEFINE_GUID(CLSID_CoHoldtank, 0x43AE22D4, 0xAFA3, 0x4743, 0x9E, 0x9C, 0xD5, 0xC9, 0xBC, 0x69, 0xC0, 0xED);
// {9FFF58B2-7EEE-40C4-9E2C-11AE6CF99A53}
VG_DEFINE_GUID(CLSID_HoldtankPage, 0x9FFF58B2, 0x7EEE, 0x40C4, 0x9E, 0x2C, 0x11, 0xAE, 0x6C, 0xF9, 0x9A, 0x53);

// {C2681E50-48B2-4C59-BBAA-BAED906027D4}
VG_DEFINE_IID(ITimeshelf, 0xC2681E50, 0x48B2, 0x4C59, 0xBB, 0xAA, 0xBA, 0xED, 0x90, 0x60, 0x27, 0xD4);
// Every size and position call names its unit as an eTHTimeFormat, so the same setting can be
// given in entries, 100 ns time or bytes. Values come back through out-pointers.
struct ITimeshelf : IUnknown {
    virtual HRESULT SetBufferSize(eTHTimeFormat _eFormat, LONGLONG _llValue) = 0;
    virtual HRESULT GetBufferSize(eTHTimeFormat _eFormat, LONGLONG* _pllValue) = 0;
    // Reports two values in the chosen unit in one call: the current position and the amount
    // buffered.
    virtual HRESULT GetBufferPos(eTHTimeFormat _eFormat, LONGLONG* _pllCur, LONGLONG* _pllBuffered) = 0;
    virtual HRESULT SetBufferPos(eTHTimeFormat _eFormat, LONGLONG _llValue) = 0;
    virtual HRESULT SetSyncMode(LONG _bSyncMode) = 0;
    virtual HRESULT IsSyncMode(LONG* _pbSyncMode) = 0;
    virtual HRESULT GetStatistics(TSHF_STATISTICS* _pStat) = 0;
    virtual HRESULT PausePlaying() = 0;
    virtual HRESULT ContinuePlaying() = 0;
    virtual HRESULT IsPaused() = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetOutputThreadPriority(int _nPriority, int _nSleep) = 0;
    virtual HRESULT DuplicateIfSkipped(LONG _bDuplicate) = 0;
    virtual HRESULT IsDuplicateIfSkipped(LONG* _pbDuplicate) = 0;
    virtual HRESULT SetMinFramesNumber(int _nMinCount) = 0;
    virtual HRESULT GetMinFramesNumber(int* _pnMinCount) = 0;
    virtual HRESULT UseDynamicBuffer(LONG _bDynamic) = 0;
    virtual HRESULT IsDynamicBuffer(LONG* _pbDynamic) = 0;

protected:
    // The destructor is protected and non-virtual, so an ITimeshelf pointer cannot be deleted
    // directly and the object's lifetime goes through IUnknown reference counting.
    ~ITimeshelf() = default;
};
