// Media type helpers: lifecycle of AM_MEDIA_TYPE records and their format
// blocks, comparison, format access and checks, audio time conversion and
// allocator property normalisation.
//
// Ownership: pbFormat is task memory owned by the record that points to it
// (cbFormat and pbFormat are both zero or both set); pUnk is a counted
// reference. A record handed out by pointer (CloneMediaType) is itself task
// memory freed by DestroyMediaType; an embedded record is emptied with
// FreeMediaTypeContents or ResetMediaType. The helpers keep no state and take
// no locks.
#pragma once

#include "platform/dshow.h"

// Minimum sizes of the format blocks read by the helpers.
inline constexpr ULONG kVideoInfoBytes = 88;        // VIDEOINFOHEADER
inline constexpr ULONG kVideoInfo2Bytes = 112;      // VIDEOINFOHEADER2
inline constexpr ULONG kMpeg1VideoInfoBytes = 104;  // MPEG1VIDEOINFO
inline constexpr ULONG kMpeg2VideoInfoBytes = 136;  // MPEG2VIDEOINFO
inline constexpr ULONG kWaveFormatBytes = 18;       // WAVEFORMATEX fixed part
inline constexpr ULONG kWaveFormatExtensibleBytes = 40;

// ---------------------------------------------------------------- record lifecycle

// Null-safe GUID comparison: equal pointers are equal, a null pointer equals nothing else.
bool IsEqualGUID(const GUID* a, const GUID* b);
bool IsNonNullGuid(const GUID* guid);

// All fields zero, then the GUIDs (null = GUID_NULL), bFixedSizeSamples TRUE,
// lSampleSize 1. Frees nothing.
void PrepareMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub);
// Frees the block and pUnk, then PrepareMediaType. Null pmt: nothing.
void ResetMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub);
// Frees the block and releases pUnk; the fields are left as they are.
void FreeMediaTypeContents(AM_MEDIA_TYPE* pmt);
// Contents and the task-memory record itself (null allowed).
void DestroyMediaType(AM_MEDIA_TYPE* pmt);

// Null for cb 0 or on allocation failure; else cb bytes of task memory from
// source, or zero-filled when source is null.
BYTE* AllocTaskMemCopy(ULONG cb, const void* source);
HRESULT CloneFormatBlock(const AM_MEDIA_TYPE* pmt, BYTE** out);
HRESULT SetFormatBlock(AM_MEDIA_TYPE* pmt, ULONG cb, const void* data);
HRESULT AssembleMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub, const GUID* formattype, ULONG cb,
                          const void* data);
HRESULT ConstructMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub, const GUID* formattype, ULONG cb,
                           const void* data);
// Deep copy; the block is copied before the target is touched, so a failure
// leaves the target unchanged. A null source empties the target.
HRESULT AssignMediaType(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source);
// As AssignMediaType, but any failure (and a null source) leaves the empty type.
HRESULT AssignMediaTypeOrReset(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source);
// Deep copy into raw storage (not freed first).
HRESULT InitMediaTypeCopy(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source);
HRESULT ConstructMediaTypeCopy(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source);
AM_MEDIA_TYPE* CloneMediaType(const AM_MEDIA_TYPE* source);
HRESULT CloneMediaTypeTo(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE** out);

// ---------------------------------------------------------------- queries

bool IsMediaTypeSet(const AM_MEDIA_TYPE* pmt);
bool IsVideoMediaType(const AM_MEDIA_TYPE* pmt);
bool IsAudioMediaType(const AM_MEDIA_TYPE* pmt);
// FourCC subtypes compare case-insensitively over printable characters.
bool IsEqualSubtype(const GUID* a, const GUID* b);
bool IsEqualMediaType(const AM_MEDIA_TYPE* a, const AM_MEDIA_TYPE* b);
bool IsCompleteMediaType(const AM_MEDIA_TYPE* pmt);

// The format block as the record its format type names, or null when the
// format type differs or the block is shorter than the record.
VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE* pmt);
VIDEOINFOHEADER2* GetVideoInfoHeader2(const AM_MEDIA_TYPE* pmt);
WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE* pmt);
REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* pmt);
HRESULT SetAvgTimePerFrame(AM_MEDIA_TYPE* pmt, REFERENCE_TIME avgTimePerFrame);

// ---------------------------------------------------------------- validation and construction

HRESULT ValidateVideoMediaType(const AM_MEDIA_TYPE* pmt, BOOL bVideoInfo2Only);
HRESULT ValidateWaveFormat(const WAVEFORMATEX* pwfx);
// dwChannelMask 0xFFFFFFFF selects the lowest nChannels bits.
HRESULT InitAudioMediaType(AM_MEDIA_TYPE* pmt, DWORD nSamplesPerSec, WORD nChannels, WORD wBitsPerSample,
                           DWORD dwChannelMask);

// ---------------------------------------------------------------- audio time (100 ns units)

LONGLONG AudioTimeToSamples(REFERENCE_TIME t, const WAVEFORMATEX* pwfx, BOOL bRoundUp);
// 0 when the byte count does not fit 32 bits (above 0xFFFFFFFF or negative).
DWORD AudioTimeToBytes(REFERENCE_TIME t, const WAVEFORMATEX* pwfx, BOOL bRoundUp);
REFERENCE_TIME AudioBytesToTime(DWORD bytes, const WAVEFORMATEX* pwfx, BOOL bRoundUp);

// ---------------------------------------------------------------- allocator properties

ALLOCATOR_PROPERTIES* ClampAllocatorProperties(ALLOCATOR_PROPERTIES* props);
ALLOCATOR_PROPERTIES* MergeAllocatorProperties(ALLOCATOR_PROPERTIES* props, const ALLOCATOR_PROPERTIES* other);
HRESULT AdjustAllocatorProperties(ALLOCATOR_PROPERTIES* props);
HRESULT VerifyAllocatorProperties(const ALLOCATOR_PROPERTIES* requested, const ALLOCATOR_PROPERTIES* actual);
