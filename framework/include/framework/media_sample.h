// The media sample that the framework's allocators hand out: an
// IMediaSample2 over one allocator buffer with times, media times, flags,
// stream id and an optional media type.
#pragma once

#include <cstddef>
#include "framework/comobject.h"
#include "platform/dshow.h"

// The interface face of a framework sample: IMediaSample2 (and through it
// IMediaSample and IUnknown) on one interface pointer.
struct IMediaSample2Wrapper : IMediaSample2 {
protected:
    ~IMediaSample2Wrapper() = default;
};

// The private flag of dwFlags: the media times are valid. It never leaves
// the object.
inline constexpr DWORD AM_SAMPLE_MEDIATIMEVALID_PRIVATE = 0x20;
// The flags IMediaSample2::SetProperties accepts.
inline constexpr DWORD AM_SAMPLE_SETTABLE_FLAGS = 0x1DF;

// How many bytes of an AM_SAMPLE2_PROPERTIES record cover each field: a
// caller's byte count supplies a field only when it reaches the field's end.
// The record is our own 64-bit layout (pointers are 8 bytes, so pMediaType
// starts at 40 after the padding behind dwStreamId).
namespace sample2 {
template <class M>
constexpr DWORD End(size_t offset)
{
    return static_cast<DWORD>(offset + sizeof(M));
}
inline constexpr DWORD kTypeSpecificFlags = End<DWORD>(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags));
inline constexpr DWORD kSampleFlags = End<DWORD>(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags));
inline constexpr DWORD kActual = End<LONG>(offsetof(AM_SAMPLE2_PROPERTIES, lActual));
inline constexpr DWORD kStart = End<REFERENCE_TIME>(offsetof(AM_SAMPLE2_PROPERTIES, tStart));
inline constexpr DWORD kStop = End<REFERENCE_TIME>(offsetof(AM_SAMPLE2_PROPERTIES, tStop));
inline constexpr DWORD kStreamId = End<DWORD>(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId));
inline constexpr DWORD kMediaType = End<AM_MEDIA_TYPE*>(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType));
inline constexpr DWORD kBuffer = End<BYTE*>(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer));
inline constexpr DWORD kBufferSize = End<LONG>(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer));
inline constexpr DWORD kRecord = static_cast<DWORD>(sizeof(AM_SAMPLE2_PROPERTIES));
static_assert(kTypeSpecificFlags == 8 && kSampleFlags == 12 && kActual == 16 && kStart == 24 && kStop == 32 &&
                  kStreamId == 36 && kMediaType == 48 && kBuffer == 56 && kBufferSize == 60 && kRecord == 64,
              "the 64-bit AM_SAMPLE2_PROPERTIES layout");
}  // namespace sample2

class CMediaSample : public CComObjectRootBase, public IMediaSample2Wrapper {
public:
    CMediaSample();
    ~CMediaSample() override;
    const char* GetObjectName() const override { return "CMediaSample"; }

    // Clears everything but the media type.
    void Clear();

    // IMediaSample
    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
    HRESULT SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL b) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL b) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG lLen) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL b) override;
    HRESULT GetMediaTime(LONGLONG* pStart, LONGLONG* pStop) override;
    HRESULT SetMediaTime(LONGLONG* pStart, LONGLONG* pStop) override;
    // IMediaSample2
    HRESULT GetProperties(DWORD cb, BYTE* pb) override;
    HRESULT SetProperties(DWORD cb, const BYTE* pb) override;

    DWORD Flags() const { return m_dwFlags; }

    // The wide framework build's samples: a media type given to
    // SetProperties marks a type change by itself, whether or not the caller
    // set AM_SAMPLE_TYPECHANGED.
    void SetTypeChangeByPointer(bool on) { m_bTypeChangeByPointer = on; }

protected:
    // Sets the buffer when the sample is handed out.
    void SetBuffer(BYTE* pBuffer, LONG cbBuffer)
    {
        m_pBuffer = pBuffer;
        m_cbBuffer = cbBuffer;
    }
    HRESULT QuerySampleInterface(REFIID riid, void** ppv);

private:
    void SetFlag(DWORD flag, BOOL on) { m_dwFlags = on ? (m_dwFlags | flag) : (m_dwFlags & ~flag); }
    void DropMediaType();

    BYTE* m_pBuffer = nullptr;
    LONG m_cbBuffer = 0;
    LONG m_lActual = 0;
    DWORD m_dwFlags = 0;
    DWORD m_dwTypeSpecificFlags = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    LONGLONG m_tMediaStart = 0;
    LONGLONG m_tMediaStop = 0;
    DWORD m_dwStreamId = 0;
    bool m_bTypeChangeByPointer = false;
};
