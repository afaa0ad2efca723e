// Queued entries of the stream buffer.
#include "buffer_entry.h"

#include <cstring>
#include <utility>
#include "framework/guards.h"
#include "framework/media_type.h"
#include "platform/com.h"

namespace timeshelf2 {

// mt starts prepared and empty, so HasMediaType is false until a type is set.
CBufferEntry::CBufferEntry(BYTE* storage, LONG bytes) : data(storage), size(bytes)
{
    PrepareMediaType(&mt, nullptr, nullptr);
}

// A duplicate holds no data, but its duplicate flag keeps IsMarker false.
CBufferEntry CBufferEntry::Duplicate(LONG offset)
{
    CBufferEntry e;
    e.duplicate = 1;
    e.sourceOffset = offset;
    return e;
}

// Delegating to the default constructor first prepares mt, so the assignment's Clear frees a
// valid, empty type.
CBufferEntry::CBufferEntry(const CBufferEntry& other) : CBufferEntry()
{
    *this = other;
}

CBufferEntry::CBufferEntry(CBufferEntry&& other) noexcept : CBufferEntry()
{
    *this = std::move(other);
}

CBufferEntry::~CBufferEntry()
{
    Clear();
}

// Only the properties and media type are released; the data storage is not freed here.
void CBufferEntry::Clear()
{
    props.Reset();
    FreeMediaTypeContents(&mt);
    PrepareMediaType(&mt, nullptr, nullptr);
}

// Every field but props.pMediaType and mt is copied; the data pointer is shared rather than
// duplicated, and each assignment deals with the two media types its own way.
void CBufferEntry::CopyPropsFrom(const CBufferEntry& o)
{
    props.present = o.props.present;
    props.tStart = o.props.tStart;
    props.tStop = o.props.tStop;
    props.tMediaStart = o.props.tMediaStart;
    props.tMediaStop = o.props.tMediaStop;
    props.bSyncPoint = o.props.bSyncPoint;
    props.bPreroll = o.props.bPreroll;
    props.bDiscontinuity = o.props.bDiscontinuity;
    props.dwTypeSpecificFlags = o.props.dwTypeSpecificFlags;
    props.lActual = o.props.lActual;
    props.pBuffer = o.props.pBuffer;
    props.cbBuffer = o.props.cbBuffer;
    props.dwStreamId = o.props.dwStreamId;
    data = o.data;
    size = o.size;
    ordinal = o.ordinal;
    duplicate = o.duplicate;
    sourceOffset = o.sourceOffset;
    geometry = o.geometry;
    handled = o.handled;
}

CBufferEntry& CBufferEntry::operator=(const CBufferEntry& o)
{
    if (this == &o)
        return *this;
    Clear();
    CopyPropsFrom(o);
    // The copy gets its own clone; if cloning fails, the SPF_MEDIA_TYPE bit is cleared so the
    // properties do not claim a type they lack.
    if (o.props.pMediaType) {
        props.pMediaType = CloneMediaType(o.props.pMediaType);
        if (!props.pMediaType)
            props.present &= static_cast<WORD>(~SPF_MEDIA_TYPE);
    }
    // If the assignment fails, mt ends up empty rather than partly filled.
    if (FAILED(AssignMediaType(&mt, &o.mt)))
        PrepareMediaType(&mt, nullptr, nullptr);
    return *this;
}

CBufferEntry& CBufferEntry::operator=(CBufferEntry&& o) noexcept
{
    if (this == &o)
        return *this;
    Clear();
    CopyPropsFrom(o);
    // Ownership moves: the source's pointer is nulled and its mt re-prepared after the shallow
    // copy, so each format block has one owner and is freed once.
    props.pMediaType = o.props.pMediaType;
    o.props.pMediaType = nullptr;
    mt = o.mt;
    PrepareMediaType(&o.mt, nullptr, nullptr);
    return *this;
}

HRESULT CBufferEntry::CopyFrom(IMediaSample* sample)
{
    if (!sample)
        return E_INVALIDARG;
    // Markers and duplicates have no storage and cannot be filled.
    if (!data || size == 0)
        return E_UNEXPECTED;
    // What cannot be copied is refused before anything is read: a queued
    // entry must never point into a buffer the filter does not hold.
    BYTE* buffer = nullptr;
    if (sample->GetPointer(&buffer) != S_OK || !buffer)
        return E_POINTER;
    const LONG capacity = sample->GetSize();
    const LONG actual = sample->GetActualDataLength();
    // A negative actual length, or one past the sample's own buffer, is refused before the
    // properties are read.
    if (actual < 0 || actual > capacity)
        return VFW_E_BUFFER_OVERFLOW;

    HRESULT hr = props.Read(sample, SPF_ALL);
    if (FAILED(hr))
        return hr;
    // The sample's media type moves into mt: the struct is copied, its outer allocation freed with
    // CoTaskMemFree, and its contents now belong to mt; the SPF_MEDIA_TYPE bit is then cleared.
    FreeMediaTypeContents(&mt);
    PrepareMediaType(&mt, nullptr, nullptr);
    if (props.pMediaType) {
        mt = *props.pMediaType;
        CoTaskMemFree(props.pMediaType);
        props.pMediaType = nullptr;
    }
    props.present &= static_cast<WORD>(~SPF_MEDIA_TYPE);
    if (!props.pBuffer || props.cbBuffer < props.lActual)
        return E_POINTER;

    // A zero actual length copies the whole buffer: lActual 0 with cbBuffer 4096 copies 4096
    // bytes, as long as size is at least 4096.
    LONG length = props.lActual == 0 ? props.cbBuffer : props.lActual;
    if (length > size)
        return VFW_E_BUFFER_OVERFLOW;
    if (!GuardedCopy(data, props.pBuffer, static_cast<size_t>(length)))
        return E_UNEXPECTED;
    props.lActual = length;
    // From here the properties point at the entry's own storage and no longer at the upstream
    // buffer.
    props.pBuffer = data;
    props.cbBuffer = size;
    return S_OK;
}

}  // namespace timeshelf2
