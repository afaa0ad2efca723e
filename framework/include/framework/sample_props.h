// Snapshots of sample properties: the chosen properties of one sample, with
// a presence mask, written to another sample (or a part of them, by mask).
// Works with any IMediaSample; IMediaSample2 is used where the sample has it.
#pragma once

#include "platform/dshow.h"

// Presence bits of a snapshot; a mask of 0xFFFF asks for everything.
enum SamplePropFlags : WORD {
    SPF_TIME_START = 0x1,
    SPF_TIME_STOP = 0x2,
    SPF_MEDIA_TIME = 0x4,
    SPF_SYNC_POINT = 0x10,
    SPF_PREROLL = 0x20,
    SPF_DISCONTINUITY = 0x40,
    SPF_TYPE_FLAGS = 0x80,
    SPF_MEDIA_TYPE = 0x100,
    SPF_BUFFER = 0x1000,
    SPF_DATA_LENGTH = 0x2000,
    SPF_STREAM_ID = 0x8000,
};
inline constexpr WORD SPF_ALL = 0xFFFF;

class CSampleProps {
public:
    CSampleProps();
    virtual ~CSampleProps();
    CSampleProps(const CSampleProps&) = delete;
    CSampleProps& operator=(const CSampleProps&) = delete;

    // Nothing present, every value 0, the held media type destroyed.
    void Reset();
    // Snapshot of the masked properties of `sample`. S_OK when everything
    // asked for was read (always for 0xFFFF), S_FALSE when only a part,
    // E_FAIL when nothing; the failure of a sample call ends it early.
    HRESULT Read(IMediaSample* sample, WORD mask);
    // Applies the properties both present and masked to `target`.
    HRESULT Write(IMediaSample* target, WORD mask);
    // The data part of Write: the actual length (SPF_DATA_LENGTH) and the
    // bytes themselves (SPF_BUFFER, which needs SPF_DATA_LENGTH).
    virtual HRESULT WriteData(IMediaSample* target, const BYTE* data, LONG length, WORD mask);
    // Read of `source`, then Write of what was read to `target`.
    HRESULT CopySample(IMediaSample* target, IMediaSample* source, WORD mask);
    // A new sample from `allocator` (the caller owns it) and a snapshot of its
    // buffer, media type and type flags.
    HRESULT GetBuffer(IMemAllocator* allocator, IMediaSample** out, DWORD flags);

    WORD present = 0;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    LONGLONG tMediaStart = 0;
    LONGLONG tMediaStop = 0;
    BOOL bSyncPoint = FALSE;
    BOOL bPreroll = FALSE;
    BOOL bDiscontinuity = FALSE;
    DWORD dwTypeSpecificFlags = 0;
    AM_MEDIA_TYPE* pMediaType = nullptr;  // owned
    LONG lActual = 0;
    BYTE* pBuffer = nullptr;  // the source sample's; valid while it is held
    LONG cbBuffer = 0;
    DWORD dwStreamId = 0;
};
