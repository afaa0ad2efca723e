// Snapshots of sample properties.
#include "framework/sample_props.h"

#include <cstring>
#include "framework/media_type.h"

namespace {

// A sample call that answered neither S_OK nor the expected code ends the
// operation: with its failure, or E_FAIL for a success code.
HRESULT Unexpected(HRESULT hr)
{
    return FAILED(hr) ? hr : E_FAIL;
}

// Byte counts of AM_SAMPLE2_PROPERTIES that reach dwTypeSpecificFlags, and
// dwStreamId.
constexpr DWORD kTypeFlagsBytes = offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags) + sizeof(DWORD);
// dwStreamId lies after dwTypeSpecificFlags in the struct, so asking for these bytes also fills
// the flags, and one call serves both bits.
constexpr DWORD kStreamIdBytes = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) + sizeof(DWORD);

// Holds the IMediaSample2 interface of a sample, or null when the sample lacks it. It is
// non-copyable, so Release runs once.
class CSample2 {
public:
    explicit CSample2(IMediaSample* s)
    {
        // A failed query forces null, whatever the callee wrote.
        if (FAILED(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&m_p))))
            m_p = nullptr;
    }
    ~CSample2()
    {
        if (m_p)
            m_p->Release();
    }
    CSample2(const CSample2&) = delete;
    CSample2& operator=(const CSample2&) = delete;
    IMediaSample2* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    IMediaSample2* m_p = nullptr;
};

}  // namespace

CSampleProps::CSampleProps() = default;

// The snapshot owns pMediaType, obtained from GetMediaType, and hands it to DestroyMediaType;
// pBuffer is only borrowed from the sample.
CSampleProps::~CSampleProps()
{
    DestroyMediaType(pMediaType);
}

// Called at the start of Read, so bits and a type from an earlier sample never survive into a new
// snapshot.
void CSampleProps::Reset()
{
    present = 0;
    tStart = tStop = 0;
    tMediaStart = tMediaStop = 0;
    bSyncPoint = bPreroll = bDiscontinuity = FALSE;
    dwTypeSpecificFlags = 0;
    DestroyMediaType(pMediaType);
    pMediaType = nullptr;
    lActual = 0;
    pBuffer = nullptr;
    cbBuffer = 0;
    dwStreamId = 0;
}

// Reads each group named in mask and sets its bit in present when the sample supplies it. The
// result is S_OK when every requested bit was read, or when SPF_ALL was asked and anything was
// read. Partial success gives S_FALSE. Nothing read gives E_FAIL. An unexpected call result ends
// the read with the fields read so far kept.
HRESULT CSampleProps::Read(IMediaSample* sample, WORD mask)
{
    if (!sample || mask == 0)
        return E_INVALIDARG;
    Reset();

    if (mask & (SPF_TIME_START | SPF_TIME_STOP)) {
        const HRESULT hr = sample->GetTime(&tStart, &tStop);
        if (hr == S_OK) {
            present |= mask & (SPF_TIME_START | SPF_TIME_STOP);
            // A stop at or before the start becomes start + 1, so the interval is never empty; for
            // example, start 100 and stop 100 give stop 101. The add is done unsigned, so at the
            // largest start it wraps rather than overflowing a signed value.
            if (tStop <= tStart)
                tStop = static_cast<REFERENCE_TIME>(static_cast<uint64_t>(tStart) + 1u);
        } else if (hr == VFW_S_NO_STOP_TIME) {
            present |= mask & SPF_TIME_START;
        }
    }
    if ((mask & SPF_MEDIA_TIME) && sample->GetMediaTime(&tMediaStart, &tMediaStop) == S_OK)
        present |= SPF_MEDIA_TIME;

    // Each row pairs a mask bit with the IMediaSample query and the member it fills, so one loop
    // reads all three flags.
    struct Bool {
        WORD bit;
        HRESULT (IMediaSample::*is)();
        BOOL CSampleProps::*value;
    };
    static constexpr Bool kBools[] = {
        {SPF_SYNC_POINT, &IMediaSample::IsSyncPoint, &CSampleProps::bSyncPoint},
        {SPF_PREROLL, &IMediaSample::IsPreroll, &CSampleProps::bPreroll},
        {SPF_DISCONTINUITY, &IMediaSample::IsDiscontinuity, &CSampleProps::bDiscontinuity},
    };
    for (const Bool& b : kBools) {
        if (!(mask & b.bit))
            continue;
        const HRESULT hr = (sample->*b.is)();
        // S_FALSE means the flag is clear; any other code but S_OK aborts.
        if (hr != S_OK && hr != S_FALSE)
            return Unexpected(hr);
        present |= b.bit;
        this->*b.value = hr == S_OK ? TRUE : FALSE;
    }

    if (mask & (SPF_TYPE_FLAGS | SPF_STREAM_ID)) {
        CSample2 s2(sample);
        // A sample without IMediaSample2 gives neither bit, so the result becomes S_FALSE.
        if (s2) {
            AM_SAMPLE2_PROPERTIES props;
            std::memset(&props, 0, sizeof(props));
            const DWORD n = (mask & SPF_STREAM_ID) ? kStreamIdBytes : kTypeFlagsBytes;
            props.cbData = n;
            const HRESULT hr = s2->GetProperties(n, reinterpret_cast<BYTE*>(&props));
            if (hr != S_OK)
                return Unexpected(hr);
            // Fewer bytes reported than were asked means the wanted fields were not filled.
            if (props.cbData < n)
                return E_FAIL;
            if (mask & SPF_TYPE_FLAGS) {
                dwTypeSpecificFlags = props.dwTypeSpecificFlags;
                present |= SPF_TYPE_FLAGS;
            }
            if (mask & SPF_STREAM_ID) {
                dwStreamId = props.dwStreamId;
                present |= SPF_STREAM_ID;
            }
        }
    }

    if (mask & SPF_MEDIA_TYPE) {
        const HRESULT hr = sample->GetMediaType(&pMediaType);
        // S_OK with a null type is treated as a failure. Any other result leaves the type absent.
        if (hr == S_OK && !pMediaType)
            return E_FAIL;
        if (hr == S_OK)
            present |= SPF_MEDIA_TYPE;
        else
            pMediaType = nullptr;
    }

    if (mask & (SPF_BUFFER | SPF_DATA_LENGTH)) {
        const LONG len = sample->GetActualDataLength();
        if (mask & SPF_BUFFER) {
            if (sample->GetPointer(&pBuffer) == S_OK && pBuffer) {
                cbBuffer = sample->GetSize();
                // A zero-size buffer counts as absent.
                if (cbBuffer > 0)
                    present |= SPF_BUFFER;
                else
                    pBuffer = nullptr, cbBuffer = 0;
            } else {
                pBuffer = nullptr;
            }
        }
        if (mask & SPF_DATA_LENGTH) {
            // A length is a byte count: never negative, never beyond the buffer.
            if (len < 0 || ((present & SPF_BUFFER) && len > cbBuffer))
                return E_FAIL;
            lActual = len;
            present |= SPF_DATA_LENGTH;
        }
    }

    // For example, with mask SPF_TIME_START|SPF_SYNC_POINT and a sample without times, present
    // holds only SPF_SYNC_POINT and the result is S_FALSE.
    if (present == 0)
        return E_FAIL;
    return (mask == SPF_ALL || present == mask) ? S_OK : S_FALSE;
}

// Writes only the fields that are both present and asked for. Sample2 properties go first, then
// times, flags and type, and the data goes last. A mask that matches none of the present fields
// gives S_FALSE, or E_FAIL when nothing is present.
HRESULT CSampleProps::Write(IMediaSample* target, WORD mask)
{
    if (!target)
        return E_INVALIDARG;
    const WORD m = present & mask;
    if (m == 0)
        return present ? S_FALSE : E_FAIL;

    HRESULT hr;
    if (m & (SPF_TYPE_FLAGS | SPF_STREAM_ID)) {
        CSample2 s2(target);
        if (!s2)
            return E_NOINTERFACE;
        const DWORD n = (m & SPF_STREAM_ID) ? kStreamIdBytes : kTypeFlagsBytes;
        AM_SAMPLE2_PROPERTIES props;
        std::memset(&props, 0, sizeof(props));
        props.cbData = n;
        // The target's current properties are read first, so fields outside m keep their values.
        if ((hr = s2->GetProperties(n, reinterpret_cast<BYTE*>(&props))) != S_OK)
            return Unexpected(hr);
        // Reset because GetProperties may have changed it.
        props.cbData = n;
        if (m & SPF_TYPE_FLAGS)
            props.dwTypeSpecificFlags = dwTypeSpecificFlags;
        if (m & SPF_STREAM_ID)
            props.dwStreamId = dwStreamId;
        if ((hr = s2->SetProperties(n, reinterpret_cast<const BYTE*>(&props))) != S_OK)
            return Unexpected(hr);
    }
    if (m & SPF_TIME_START) {
        // The stop time is passed only when it was read; otherwise it is null.
        if ((hr = target->SetTime(&tStart, (m & SPF_TIME_STOP) ? &tStop : nullptr)) != S_OK)
            return Unexpected(hr);
    }
    if (m & SPF_MEDIA_TIME) {
        if ((hr = target->SetMediaTime(&tMediaStart, &tMediaStop)) != S_OK)
            return Unexpected(hr);
    }
    if ((m & SPF_SYNC_POINT) && (hr = target->SetSyncPoint(bSyncPoint)) != S_OK)
        return Unexpected(hr);
    if ((m & SPF_PREROLL) && (hr = target->SetPreroll(bPreroll)) != S_OK)
        return Unexpected(hr);
    if ((m & SPF_DISCONTINUITY) && (hr = target->SetDiscontinuity(bDiscontinuity)) != S_OK)
        return Unexpected(hr);
    if ((m & SPF_MEDIA_TYPE) && (hr = target->SetMediaType(pMediaType)) != S_OK)
        return Unexpected(hr);
    if (m & (SPF_BUFFER | SPF_DATA_LENGTH))
        return WriteData(target, pBuffer, lActual, m);
    return S_OK;
}

// Copying the buffer requires data and the length bit. A zero length drops the copy and only sets
// the actual length to 0. The target must hold at least length bytes. memmove tolerates
// overlapping source and target.
HRESULT CSampleProps::WriteData(IMediaSample* target, const BYTE* data, LONG length, WORD mask)
{
    WORD m = mask & (SPF_BUFFER | SPF_DATA_LENGTH);
    if (!target)
        return E_INVALIDARG;
    if ((m & SPF_BUFFER) && (!data || !(m & SPF_DATA_LENGTH)))
        return E_INVALIDARG;
    if ((m & SPF_DATA_LENGTH) && length == 0)
        m &= ~SPF_BUFFER;
    if (m == 0)
        return S_OK;
    if (length < 0)
        return E_INVALIDARG;
    BYTE* dst = nullptr;
    if (length != 0) {
        if (target->GetPointer(&dst) != S_OK || !dst || target->GetSize() < length)
            return E_FAIL;
    }
    const HRESULT hr = target->SetActualDataLength(length);
    if (hr != S_OK)
        return Unexpected(hr);
    if (m & SPF_BUFFER)
        std::memmove(dst, data, static_cast<size_t>(length));
    return S_OK;
}

// The first failure wins. Otherwise a partial result from either step is returned: r S_OK and w
// S_FALSE give S_FALSE, and r S_FALSE gives S_FALSE.
HRESULT CSampleProps::CopySample(IMediaSample* target, IMediaSample* source, WORD mask)
{
    const HRESULT r = Read(source, mask);
    if (FAILED(r))
        return r;
    const HRESULT w = Write(target, present & mask);
    if (FAILED(w))
        return w;
    return (r == S_OK && w != S_OK) ? w : r;
}

// Asks the allocator for a sample with no times. On any result but S_OK, a returned sample is
// released and out is nulled. Then the buffer, type and type flags of the new sample are
// snapshotted. Read's result is ignored, so S_FALSE just means none of them could be read.
HRESULT CSampleProps::GetBuffer(IMemAllocator* allocator, IMediaSample** out, DWORD flags)
{
    if (!allocator)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const HRESULT hr = allocator->GetBuffer(out, nullptr, nullptr, flags);
    if (hr != S_OK) {
        if (*out) {
            (*out)->Release();
            *out = nullptr;
        }
        return Unexpected(hr);
    }
    Read(*out, SPF_BUFFER | SPF_MEDIA_TYPE | SPF_TYPE_FLAGS);
    return present ? S_OK : S_FALSE;
}
