// One queued entry of the stream buffer: the filter's own copy of a sample's
// data with the sample's properties and media type, a stream event marker,
// or a duplicate that repeats another entry's data with times of its own.
#pragma once

#include "framework/raw_format.h"
#include "framework/sample_props.h"
#include "platform/dshow.h"

namespace timeshelf2 {

// Marker codes kept in the size field of a marker entry.
inline constexpr LONG kMarkerEndOfStream = 0x20534F45;  // 'EOS '
inline constexpr LONG kMarkerBeginFlush = 0x534C4642;   // 'BFLS'
inline constexpr LONG kMarkerEndFlush = 0x534C4645;     // 'EFLS'

class CBufferEntry {
public:
    // A data entry over storage of `size` bytes (null storage: a marker, whose
    // code is `size`).
    CBufferEntry(BYTE* storage = nullptr, LONG size = 0);
    // A duplicate that repeats the entry `offset` places further on.
    static CBufferEntry Duplicate(LONG offset);

    CBufferEntry(const CBufferEntry& other);
    CBufferEntry(CBufferEntry&& other) noexcept;
    CBufferEntry& operator=(const CBufferEntry& other);
    CBufferEntry& operator=(CBufferEntry&& other) noexcept;
    ~CBufferEntry();

    // Fills the entry from the sample: its properties, its media type and a
    // copy of its data into the entry's storage. A sample whose data cannot
    // be copied is refused: E_POINTER without a buffer, VFW_E_BUFFER_OVERFLOW
    // when its length passes its own buffer or the entry's storage.
    HRESULT CopyFrom(IMediaSample* sample);

    bool HoldsData() const { return data != nullptr; }
    bool IsMarker() const { return !data && !duplicate; }
    bool IsMarker(LONG code) const { return IsMarker() && size == code; }
    bool HasMediaType() const { return mt.majortype != GUID_NULL; }
    bool HasTime() const { return (props.present & SPF_TIME_START) != 0; }
    bool HasMediaTime() const { return (props.present & SPF_MEDIA_TIME) != 0; }

    BYTE* data = nullptr;
    LONG size = 0;
    CSampleProps props;
    AM_MEDIA_TYPE mt;
    LONG ordinal = -1;
    DWORD duplicate = 0;
    LONG sourceOffset = 0;
    // The input geometry the data was taken in.
    tagPicProps geometry{};
    // A marker whose event went downstream (or was accounted for).
    bool handled = false;

private:
    void CopyPropsFrom(const CBufferEntry& other);
    void Clear();
};

}  // namespace timeshelf2
