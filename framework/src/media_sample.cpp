// The media sample that the framework's allocators hand out.
#include "framework/media_sample.h"

#include <cstring>
#include "framework/media_type.h"

namespace {

// start + 1 without signed overflow at the top of the range.
REFERENCE_TIME NextTick(REFERENCE_TIME t)
{
    return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(t) + 1u);
}

}  // namespace

// Clear does not touch m_pMediaType, so the held type starts from its member initialiser.
CMediaSample::CMediaSample()
{
    Clear();
}

CMediaSample::~CMediaSample()
{
    DropMediaType();
}

void CMediaSample::Clear()
{
    m_pBuffer = nullptr;
    m_cbBuffer = 0;
    m_lActual = 0;
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_tStart = m_tStop = 0;
    m_tMediaStart = m_tMediaStop = 0;
    m_dwStreamId = 0;
}

// The pointer is nulled, so a second call does nothing.
void CMediaSample::DropMediaType()
{
    if (m_pMediaType) {
        DestroyMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

HRESULT CMediaSample::QuerySampleInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // All three interface IDs yield the same IMediaSample2 pointer, with one reference added for
    // the caller.
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
        IMediaSample2* p = this;
        *ppv = p;
        p->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    // With no buffer, null is still written out and E_FAIL returned.
    return m_pBuffer ? S_OK : E_FAIL;
}

LONG CMediaSample::GetSize()
{
    return m_cbBuffer;
}

// A valid stop wins. With only a start, stop is reported as start + 1 (start 1000 gives 1001)
// along with VFW_S_NO_STOP_TIME.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop)
{
    if (!pStart || !pStop)
        return E_INVALIDARG;
    if (m_dwFlags & AM_SAMPLE_STOPVALID) {
        *pStart = m_tStart;
        *pStop = m_tStop;
        return S_OK;
    }
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_tStart;
    *pStop = NextTick(m_tStart);
    return VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop)
{
    if (!pStart) {
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        m_tStart = m_tStop = 0;
        return S_OK;
    }
    // A stop earlier than the start is rejected before any field changes.
    if (pStop && *pStop < *pStart)
        return E_INVALIDARG;
    if (pStop) {
        m_dwFlags |= AM_SAMPLE_STOPVALID;
        m_tStop = *pStop;
    } else {
        m_dwFlags &= ~AM_SAMPLE_STOPVALID;
        m_tStop = 0;
    }
    m_tStart = *pStart;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint()
{
    return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}
HRESULT CMediaSample::IsPreroll()
{
    return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}
HRESULT CMediaSample::IsDiscontinuity()
{
    return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(BOOL b)
{
    SetFlag(AM_SAMPLE_SPLICEPOINT, b);
    return S_OK;
}

HRESULT CMediaSample::SetPreroll(BOOL b)
{
    SetFlag(AM_SAMPLE_PREROLL, b);
    return S_OK;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL b)
{
    SetFlag(AM_SAMPLE_DATADISCONTINUITY, b);
    return S_OK;
}

LONG CMediaSample::GetActualDataLength()
{
    return m_lActual;
}

// Overflow is checked first, so a length beyond the buffer reports VFW_E_BUFFER_OVERFLOW.
HRESULT CMediaSample::SetActualDataLength(LONG lLen)
{
    if (lLen > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    // A negative length is no length: every consumer uses it as a byte count.
    if (lLen < 0)
        return E_INVALIDARG;
    m_lActual = lLen;
    return S_OK;
}

// The caller receives its own clone, which is released with DestroyMediaType. S_FALSE means no
// type change is flagged.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED))
        return S_FALSE;
    *ppMediaType = CloneMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    // The copy is made before the held type goes, so a caller may pass the
    // sample's own type (as GetProperties hands it out).
    AM_MEDIA_TYPE* copy = pMediaType ? CloneMediaType(pMediaType) : nullptr;
    // Dropping happens before the clone is checked, so a failed clone leaves the sample with no
    // type and the flag cleared.
    DropMediaType();
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    if (!pMediaType)
        return S_OK;
    if (!copy)
        return E_OUTOFMEMORY;
    m_pMediaType = copy;
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

// When no media time is set, both outputs are zeroed.
HRESULT CMediaSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pStop)
{
    if (!pStart || !pStop)
        return E_INVALIDARG;
    if (m_dwFlags & AM_SAMPLE_MEDIATIMEVALID_PRIVATE) {
        *pStart = m_tMediaStart;
        *pStop = m_tMediaStop;
        return S_OK;
    }
    *pStart = *pStop = 0;
    return VFW_E_MEDIA_TIME_NOT_SET;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pStart, LONGLONG* pStop)
{
    if (!pStart) {
        m_dwFlags &= ~AM_SAMPLE_MEDIATIMEVALID_PRIVATE;
        m_tMediaStart = m_tMediaStop = 0;
        return S_OK;
    }
    // Unlike SetTime, a media time needs both ends.
    if (!pStop || *pStart > *pStop)
        return E_INVALIDARG;
    m_tMediaStart = *pStart;
    m_tMediaStop = *pStop;
    m_dwFlags |= AM_SAMPLE_MEDIATIMEVALID_PRIVATE;
    return S_OK;
}

// A zeroed record is filled and only its first min(cb, kRecord) bytes are copied out, with cbData
// giving that count. pMediaType points at the sample's own held type, not a copy.
HRESULT CMediaSample::GetProperties(DWORD cb, BYTE* pb)
{
    if (cb == 0)
        return S_OK;
    if (!pb)
        return E_POINTER;
    const DWORD n = cb < sample2::kRecord ? cb : sample2::kRecord;
    AM_SAMPLE2_PROPERTIES props;
    std::memset(&props, 0, sizeof(props));
    props.cbData = n;
    props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    // The private media-time flag never leaves the sample.
    props.dwSampleFlags = m_dwFlags & ~AM_SAMPLE_MEDIATIMEVALID_PRIVATE;
    props.lActual = m_lActual;
    props.tStart = m_tStart;
    props.tStop = m_tStop;
    props.dwStreamId = m_dwStreamId;
    props.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    std::memcpy(pb, &props, n);
    return S_OK;
}

// The record's first DWORD gives its length, and min(cb, cbData) bytes are used. Each sample2
// constant is the byte count the record must reach for that field to be read.
HRESULT CMediaSample::SetProperties(DWORD cb, const BYTE* pb)
{
    using namespace sample2;
    if (cb < kTypeSpecificFlags)
        return S_OK;
    if (!pb)
        return E_POINTER;
    DWORD cbData = 0;
    std::memcpy(&cbData, pb, sizeof(cbData));
    const DWORD n = cb < cbData ? cb : cbData;
    if (n > kRecord)
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES p;
    std::memset(&p, 0, sizeof(p));
    // The copy lands in a zeroed record, so fields the caller did not supply read as zero.
    std::memcpy(&p, pb, n);

    // Every check comes before the first change.
    DWORD flags = n >= kSampleFlags ? p.dwSampleFlags : m_dwFlags & ~AM_SAMPLE_MEDIATIMEVALID_PRIVATE;
    // Supplied flags must lie within the settable set. Marking a start valid without supplying a
    // stop needs a stop already valid on the sample.
    if (n >= kSampleFlags) {
        if (flags & ~AM_SAMPLE_SETTABLE_FLAGS)
            return E_INVALIDARG;
        if (n < kStop && (flags & AM_SAMPLE_TIMEVALID) && !(m_dwFlags & AM_SAMPLE_STOPVALID))
            return E_INVALIDARG;
    }
    // The length becomes the sample's byte count: it must lie in the buffer,
    // as SetActualDataLength demands.
    if (n >= kActual && (p.lActual < 0 || p.lActual > m_cbBuffer))
        return E_INVALIDARG;
    // The buffer pointer and size may only repeat the sample's own values, or be null and 0.
    if (n >= kBuffer && p.pbBuffer && p.pbBuffer != m_pBuffer)
        return E_INVALIDARG;
    // A buffer size smaller than the length is rejected even when the size is 0.
    if (n >= kBufferSize && ((p.cbBuffer != 0 && p.cbBuffer != m_cbBuffer) || p.cbBuffer < p.lActual))
        return E_INVALIDARG;

    // With m_bTypeChangeByPointer set, a non-null type pointer alone marks the type as changed.
    if (m_bTypeChangeByPointer && n >= kMediaType && p.pMediaType)
        flags |= AM_SAMPLE_TYPECHANGED;

    AM_MEDIA_TYPE* newType = nullptr;
    bool dropType = false;
    // A record too short to carry a type keeps the changed flag only if a type is already held.
    if (n < kMediaType) {
        if ((flags & AM_SAMPLE_TYPECHANGED) && !m_pMediaType)
            flags &= ~AM_SAMPLE_TYPECHANGED;
    } else if (flags & AM_SAMPLE_TYPECHANGED) {
        // The changed flag with a null type pointer is refused.
        if (!p.pMediaType)
            return E_POINTER;
        newType = CloneMediaType(p.pMediaType);
        if (!newType)
            return E_OUTOFMEMORY;
    } else {
        // A record that carries the type field without the changed flag drops the held type.
        dropType = true;
    }

    // All checks and the clone are done by here, so every error return above leaves the sample
    // unchanged.
    if (dropType)
        DropMediaType();
    if (n >= kTypeSpecificFlags)
        m_dwTypeSpecificFlags = p.dwTypeSpecificFlags;
    // The private media-time flag keeps its current value.
    if (n >= kSampleFlags)
        m_dwFlags = flags | (m_dwFlags & AM_SAMPLE_MEDIATIMEVALID_PRIVATE);
    if (n >= kActual)
        m_lActual = p.lActual;
    if (n >= kStart)
        m_tStart = p.tStart;
    if (n >= kStop)
        m_tStop = p.tStop;
    if (n >= kStreamId)
        m_dwStreamId = p.dwStreamId;
    // The new type is installed last, replacing any held one.
    if (newType) {
        DropMediaType();
        m_pMediaType = newType;
    }
    return S_OK;
}
