// The format block of the maker's multi-stream packet media type ('VLPK').
//
// Block layout (little-endian, offsets from the block start): SPackHeader
// {cbTotal, nVideo, nAudio, cbVideo}; at 16 the video area of cbVideo bytes
// holding nVideo entries, each a 72-byte media type image in the 32-bit
// layout followed by its cbFormat format bytes; then nAudio 18-byte
// WAVEFORMATEX records. The block is read by explicit offsets only.
#pragma once

#include "framework/heap_buffer.h"
#include "platform/dshow.h"

struct SPackHeader {
    DWORD cbTotal;
    DWORD nVideo;
    DWORD nAudio;
    DWORD cbVideo;
};
static_assert(sizeof(SPackHeader) == 16);

// Byte offsets of the 32-bit media type image of a video entry.
namespace PackEntry {
inline constexpr DWORD kMajorType = 0;
inline constexpr DWORD kSubtype = 16;
inline constexpr DWORD kFixedSizeSamples = 32;
inline constexpr DWORD kTemporalCompression = 36;
inline constexpr DWORD kSampleSize = 40;
inline constexpr DWORD kFormatType = 44;
inline constexpr DWORD kUnk = 60;
inline constexpr DWORD kFormatBytes = 64;  // cbFormat
inline constexpr DWORD kFormatPointer = 68;
inline constexpr DWORD kSize = 72;  // the format bytes follow here
}  // namespace PackEntry

// Major type 'iavs' or MEDIATYPE_Stream with the 'VLPK' subtype.
bool IsPackMediaType(const AM_MEDIA_TYPE* pmt);

class CPackFormat {
public:
    // Parses the block of a packet type; anything else (and a block that
    // fails the checks) gives no streams.
    explicit CPackFormat(const AM_MEDIA_TYPE* pmt = nullptr);
    CPackFormat(const CPackFormat&) = delete;
    CPackFormat& operator=(const CPackFormat&) = delete;

    // Validates and keeps a private copy of the block. S_OK, E_INVALIDARG,
    // the failure of a format check, or E_OUTOFMEMORY; a failure leaves no
    // streams.
    HRESULT Parse(const BYTE* block, DWORD cb);
    bool HasStreams() const;
    // Deep copy of video entry i (the format bytes copied, no pUnk) into an
    // initialised record.
    HRESULT GetVideoMediaType(DWORD i, AM_MEDIA_TYPE* out) const;
    // A PCM (or extensible) type rebuilt from audio record i.
    HRESULT GetAudioMediaType(DWORD i, AM_MEDIA_TYPE* out) const;
    // The 18 bytes of audio record i.
    HRESULT GetWaveFormat(DWORD i, WAVEFORMATEX* out) const;

    const SPackHeader* Header() const { return m_header; }

private:
    void UseDefault();
    const BYTE* Block() const { return reinterpret_cast<const BYTE*>(m_header); }
    // The media type image at byte offset pos of the block, its format
    // bytes pointed at in place.
    AM_MEDIA_TYPE ReadEntry(DWORD pos) const;

    CHeapBuffer m_copy;
    const SPackHeader* m_header;
};
