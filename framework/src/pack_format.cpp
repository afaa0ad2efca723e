// The packet format block.
#include "framework/pack_format.h"

#include <cstring>
#include "framework/media_type.h"

namespace {

// Size of the fixed header, whose first four DWORDs (cbTotal, nVideo, nAudio, cbVideo) Parse reads
// at offsets 0, 4, 8 and 12.
constexpr DWORD kHeaderBytes = sizeof(SPackHeader);
// Each audio record is 18 bytes, the same count ReadWave copies for one WAVEFORMATEX.
constexpr DWORD kAudioRecordBytes = 18;

// The block used when there are no streams: cbTotal 16, nothing else.
alignas(SPackHeader) const BYTE kDefaultBlock[40] = {16};

DWORD ReadDword(const BYTE* p, size_t offset)
{
    DWORD v;
    // memcpy reads values at any alignment, because offsets inside the block are not guaranteed to
    // be aligned.
    std::memcpy(&v, p + offset, sizeof(v));
    return v;
}

GUID ReadGuid(const BYTE* p, size_t offset)
{
    GUID g;
    std::memcpy(&g, p + offset, sizeof(g));
    return g;
}

WAVEFORMATEX ReadWave(const BYTE* p, size_t offset)
{
    WAVEFORMATEX w;
    std::memcpy(&w, p + offset, sizeof(w));
    return w;
}

}  // namespace

bool IsPackMediaType(const AM_MEDIA_TYPE* pmt)
{
    // A packet format is recognized by the VLPK subtype under either the Interleaved or the Stream
    // major type.
    return pmt && (pmt->majortype == MEDIATYPE_Interleaved || pmt->majortype == MEDIATYPE_Stream) &&
           pmt->subtype == MEDIASUBTYPE_VLPK;
}

CPackFormat::CPackFormat(const AM_MEDIA_TYPE* pmt)
{
    // The object starts on the default block, so m_header is valid even when pmt is not a packet
    // type or parsing fails; the result of Parse is not checked here.
    UseDefault();
    if (IsPackMediaType(pmt))
        Parse(pmt->pbFormat, pmt->cbFormat);
}

void CPackFormat::UseDefault()
{
    m_copy.Free();
    // m_header points into a static block, so no owned copy is needed.
    m_header = reinterpret_cast<const SPackHeader*>(kDefaultBlock);
}

// Expected layout: the header, then nVideo variable-length entries filling cbVideo bytes, then
// nAudio 18-byte audio records. For example, with nAudio 2 and cbVideo 100, cb must be
// kHeaderBytes + 100 + 36.
HRESULT CPackFormat::Parse(const BYTE* block, DWORD cb)
{
    // Every error return below leaves the object on the default block.
    UseDefault();
    if (!block || cb < kHeaderBytes)
        return E_INVALIDARG;
    const DWORD cbTotal = ReadDword(block, 0);
    const DWORD nVideo = ReadDword(block, 4);
    const DWORD nAudio = ReadDword(block, 8);
    const DWORD cbVideo = ReadDword(block, 12);
    if (cbTotal != cb)
        return E_INVALIDARG;
    // 64-bit sums: a wrapped total must not pass for the block size.
    if (uint64_t{kAudioRecordBytes} * nAudio + cbVideo + kHeaderBytes != cb)
        return E_INVALIDARG;
    // A quick check that the average entry size is at least one fixed entry part; the walk below
    // checks each entry exactly.
    if (nVideo != 0 && cbVideo / nVideo < PackEntry::kSize)
        return E_INVALIDARG;
    // The block is copied so that m_header stays valid after the caller's media type is freed.
    if (FAILED(m_copy.SetSize(cb)))
        return E_OUTOFMEMORY;
    std::memcpy(m_copy.Data(), block, cb);
    const BYTE* copy = m_copy.Data();

    const size_t audioStart = size_t{kHeaderBytes} + cbVideo;
    for (DWORD i = 0; i < nAudio; ++i) {
        const WAVEFORMATEX wfx = ReadWave(copy, audioStart + size_t{i} * kAudioRecordBytes);
        HRESULT hr = ValidateWaveFormat(&wfx);
        if (FAILED(hr)) {
            UseDefault();
            return hr;
        }
    }

    const size_t end = audioStart;
    size_t pos = kHeaderBytes;
    for (DWORD i = 0; i < nVideo; ++i) {
        // Each entry's fixed part must lie within the video area that ends where the audio records
        // start.
        if (pos + PackEntry::kSize >= end) {
            UseDefault();
            return E_INVALIDARG;
        }
        const DWORD cbFormat = ReadDword(copy, pos + PackEntry::kFormatBytes);
        // Written as a subtraction so it cannot overflow; the previous check guarantees that pos +
        // kSize is below end.
        if (cbFormat > end - (pos + PackEntry::kSize)) {
            UseDefault();
            return E_INVALIDARG;
        }
        // ReadEntry reads through Block(), so the header must point at the copy before the entry
        // is read; a failed check then moves back to the default block.
        m_header = reinterpret_cast<const SPackHeader*>(copy);
        const AM_MEDIA_TYPE entry = ReadEntry(static_cast<DWORD>(pos));
        HRESULT hr = ValidateVideoMediaType(&entry, FALSE);
        if (FAILED(hr)) {
            UseDefault();
            return hr;
        }
        pos += PackEntry::kSize + cbFormat;
    }
    m_header = reinterpret_cast<const SPackHeader*>(copy);
    return S_OK;
}

bool CPackFormat::HasStreams() const
{
    // The default block has zero counts, so a failed or missing parse reports no streams.
    return m_header->nVideo != 0 || m_header->nAudio != 0;
}

AM_MEDIA_TYPE CPackFormat::ReadEntry(DWORD pos) const
{
    const BYTE* p = Block() + pos;
    AM_MEDIA_TYPE mt;
    std::memset(static_cast<void*>(&mt), 0, sizeof(mt));
    mt.majortype = ReadGuid(p, PackEntry::kMajorType);
    mt.subtype = ReadGuid(p, PackEntry::kSubtype);
    mt.bFixedSizeSamples = static_cast<BOOL>(ReadDword(p, PackEntry::kFixedSizeSamples));
    mt.bTemporalCompression = static_cast<BOOL>(ReadDword(p, PackEntry::kTemporalCompression));
    mt.lSampleSize = ReadDword(p, PackEntry::kSampleSize);
    mt.formattype = ReadGuid(p, PackEntry::kFormatType);
    mt.pUnk = nullptr;
    mt.cbFormat = ReadDword(p, PackEntry::kFormatBytes);
    mt.pbFormat = mt.cbFormat ? const_cast<BYTE*>(p + PackEntry::kSize) : nullptr;
    return mt;
}

HRESULT CPackFormat::GetVideoMediaType(DWORD i, AM_MEDIA_TYPE* out) const
{
    if (!HasStreams())
        return E_UNEXPECTED;
    if (i >= m_header->nVideo)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    // Entries were checked by Parse: walking them stays inside the block.
    DWORD pos = kHeaderBytes;
    // Skips i entries by adding each fixed part and its format size; for example, with i = 2 and
    // formats of 88 and 112 bytes, pos = kHeaderBytes + 2 * kSize + 200.
    for (DWORD k = 0; k < i; ++k)
        pos += PackEntry::kSize + ReadDword(Block(), pos + PackEntry::kFormatBytes);
    const AM_MEDIA_TYPE entry = ReadEntry(pos);
    AssignMediaTypeOrReset(out, &entry);
    return S_OK;
}

HRESULT CPackFormat::GetAudioMediaType(DWORD i, AM_MEDIA_TYPE* out) const
{
    if (!HasStreams())
        return E_UNEXPECTED;
    if (i >= m_header->nAudio)
        return E_INVALIDARG;
    // The audio records start right after the video area; for example, record 1 starts at
    // kHeaderBytes + cbVideo + 18.
    const WAVEFORMATEX wfx =
        ReadWave(Block(), size_t{kHeaderBytes} + m_header->cbVideo + size_t{i} * kAudioRecordBytes);
    return InitAudioMediaType(out, wfx.nSamplesPerSec, wfx.nChannels, wfx.wBitsPerSample, 0xFFFFFFFFu);
}

HRESULT CPackFormat::GetWaveFormat(DWORD i, WAVEFORMATEX* out) const
{
    // Unlike the other getters, this one checks the out pointer first.
    if (!out)
        return E_POINTER;
    if (!HasStreams())
        return E_UNEXPECTED;
    if (i >= m_header->nAudio)
        return E_INVALIDARG;
    *out = ReadWave(Block(), size_t{kHeaderBytes} + m_header->cbVideo + size_t{i} * kAudioRecordBytes);
    return S_OK;
}
