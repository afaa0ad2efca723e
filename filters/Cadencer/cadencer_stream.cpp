// The converter's streaming path: every input sample is mapped onto the
// output's slots. A slot the sample overlaps gets the sample itself,
// re-timed; a slot before it (a gap) gets a copy of the nearer of the held
// and the current frame in a fresh output buffer; a sample that overlaps no
// slot is dropped.
#include <cstring>
#include "cadencer.h"
#include "framework/frame_duration.h"
#include "framework/ref_time.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "imaging/frame_scale.h"

namespace cadencer {

namespace {

// The bytes a sample holds: its actual length, within its buffer.
LONG SampleBytes(IMediaSample* sample)
{
    LONG actual = sample->GetActualDataLength();
    LONG size = sample->GetSize();
    return actual < size ? actual : size;
}

}  // namespace

HRESULT CCoFrameRate::Receive(int, IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    CCoFrameRateIn* in = InputPin();
    CCoFrameRateOut* out = OutputPin();
    if (!in || !out)
        return E_UNEXPECTED;
    std::lock_guard<std::recursive_mutex> lock(m_streamLock);
    ApplyPendingReset();

    // An empty sample carries no frame: it is dropped, before the data
    // starts as after it (the upstream sample is never given a length it
    // does not have).
    if (sample->GetActualDataLength() <= 0)
        return S_OK;
    m_dataStarted = true;

    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hrTime = sample->GetTime(&start, &stop);
    const REFERENCE_TIME absStart = start;
    if (m_n == 0)
        m_baseTime = start;
    start -= m_baseTime;
    stop -= m_baseTime;

    if (FAILED(hrTime)) {
        // Untimed: passed on as it is, consuming one slot number.
        ++m_n;
        m_lastStart = m_lastMappedStart = start;
        HRESULT hr = DeliverOutput(sample, false);
        return FAILED(hr) ? hr : S_OK;
    }

    // Measuring: from the sample's own duration, else from the distance
    // between two timed starts. Only a positive duration is kept; until one
    // is found every sample passes through and the next one measures again.
    if (m_inDuration.load() == 0) {
        REFERENCE_TIME d = 0;
        if (hrTime == S_OK && stop != start + 1 && stop > start)
            d = stop - start;
        else if (m_havePrevious)
            d = absStart - m_previousStart;
        if (d > 0)
            m_inDuration.store(SnapFrameDuration(&d));
    }
    m_havePrevious = true;
    m_previousStart = absStart;

    const double measured = m_inDuration.load();
    const double outDuration = OutDuration();
    if (measured <= 0 || outDuration <= 0) {
        HRESULT hr = DeliverOutput(sample, false);
        return FAILED(hr) ? hr : S_OK;
    }

    // Rate mapping around the origin of the current override.
    const double override = m_overrideDuration.load();
    const double effIn = override > 0 ? override : measured;
    const double f = effIn / measured;
    m_lastStart = start;
    start = RoundTime(static_cast<double>(start - m_originIn) * f) + m_originOut;
    stop = RoundTime(static_cast<double>(stop - m_originIn) * f) + m_originOut;
    // Where the held frame ends on the mapped time line.
    const LONGLONG heldEnd = m_lastMappedStart + RoundTime(effIn);

    bool delivered = false;
    for (;;) {
        const LONGLONG s = RoundTime(static_cast<double>(m_n) * outDuration);
        const LONGLONG e = RoundTime(static_cast<double>(m_n + 1) * outDuration);
        if (stop <= s)
            break;
        const LONG word = m_duplicate.load();
        if (start < e) {
            HRESULT hr;
            if (!delivered) {
                REFERENCE_TIME ts = s + m_baseTime, te = e + m_baseTime;
                sample->SetTime(&ts, &te);
                LONGLONG ms = m_mediaBase + m_n, me = m_mediaBase + m_n + 1;
                sample->SetMediaTime(&ms, &me);
                hr = DeliverOutput(sample, false);
                delivered = true;
            } else {
                // A repeat of the sample in a following slot it still
                // overlaps: a copy, the sample itself has gone downstream.
                hr = DeliverGapFrame(sample, false, true, s, e);
            }
            if (FAILED(hr))
                return hr;
            ++m_n;
            if (!(word & 4))
                break;
            continue;
        }
        // A gap: the held frame is nearer when the midpoint between its end
        // and this frame's start lies after the slot's midpoint.
        const bool preferHeld = (heldEnd - s) > (e - start);
        if (word == 0) {
            ++m_n;
            continue;
        }
        IMediaSample* source = sample;
        {
            std::lock_guard<std::mutex> held(m_heldLock);
            if (preferHeld && m_pHeld)
                source = m_pHeld;
            source->AddRef();
        }
        HRESULT hr = DeliverGapFrame(source, preferHeld, false, s, e);
        source->Release();
        if (FAILED(hr))
            return hr;
        ++m_n;
    }
    m_lastMappedStart = start;
    SetHeld(sample);
    return S_OK;
}

HRESULT CCoFrameRate::DeliverGapFrame(IMediaSample* source, bool preferHeld, bool wholeFrame, LONGLONG s, LONGLONG e)
{
    CCoFrameRateOut* out = OutputPin();
    IMemAllocator* allocator = out->GetAllocator();
    if (!allocator)
        return S_FALSE;
    BYTE* sourceData = nullptr;
    source->GetPointer(&sourceData);
    CSampleProps props;
    IMediaSample* buffer = nullptr;
    const DWORD flags = (m_duplicate.load() & 2) ? AM_GBF_NOWAIT : 0;
    ReturnBuffer(kKeptGap);
    HRESULT hr = props.GetBuffer(allocator, &buffer, flags);
    if (FAILED(hr) || !buffer || props.pBuffer == sourceData) {
        // No buffer for this slot (busy, decommitted, or the source's own):
        // the slot stays empty.
        if (buffer)
            buffer->Release();
        return S_FALSE;
    }
    {
        CAutoLock lock(ObjectLock());
        out->AcceptSampleMediaType(buffer);
    }
    hr = FillGapBuffer(source, buffer, preferHeld, wholeFrame);
    if (hr != S_OK) {
        // A frame that could not be built is not delivered.
        buffer->Release();
        return S_FALSE;
    }
    buffer->SetSyncPoint(TRUE);
    buffer->SetActualDataLength(static_cast<LONG>(GetPicImageSize(&out->MediaType().m_props)));
    REFERENCE_TIME ts = s + m_baseTime, te = e + m_baseTime;
    buffer->SetTime(&ts, &te);
    LONGLONG ms = m_mediaBase + m_n, me = m_mediaBase + m_n + 1;
    buffer->SetMediaTime(&ms, &me);
    hr = DeliverOutput(buffer, true);
    if (SUCCEEDED(hr))
        KeepBuffer(kKeptGap, allocator, buffer);
    buffer->Release();
    return hr;
}

// A greedy allocator keeps the memory of only the buffer returned last. In
// place the output's allocator also serves upstream, and per gap the
// upstream frame and the gap buffer would come back together; in copy mode
// the gap buffer and the copy come back back to back on the sender thread.
// Either way one of them would lose its memory and be faulted in again for
// the next frame. Keeping the last buffer of each kind until the next one
// of that kind is asked for makes every buffer come back just before it is
// asked for again, so all of them stay warm. Only an allocator of at least
// 4 buffers is kept from: the held frame (in place) and the gap buffer, or
// in copy mode the gap buffer and the copy, take two, and the queue still
// has two.
void CCoFrameRate::KeepBuffer(KeptBuffer kind, IMemAllocator* allocator, IMediaSample* buffer)
{
    ALLOCATOR_PROPERTIES props;
    std::memset(&props, 0, sizeof(props));
    if (FAILED(allocator->GetProperties(&props)) || props.cBuffers < 4)
        return;
    std::lock_guard<std::mutex> lock(m_heldLock);
    if (IsStopped() || m_flushing.load() || m_pKept[kind])
        return;
    buffer->AddRef();
    m_pKept[kind] = buffer;
}

void CCoFrameRate::ReturnBuffer(KeptBuffer kind)
{
    IMediaSample* kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_heldLock);
        kept = m_pKept[kind];
        m_pKept[kind] = nullptr;
    }
    if (kept)
        kept->Release();
}

void CCoFrameRate::ReturnKeptBuffers()
{
    for (int k = 0; k < kKeptCount; ++k)
        ReturnBuffer(static_cast<KeptBuffer>(k));
}

HRESULT CCoFrameRate::FillGapBuffer(IMediaSample* source, IMediaSample* buffer, bool preferHeld, bool wholeFrame)
{
    const tagPicProps inProps = InputPin()->MediaType().m_props;
    const DWORD flags = InputPin()->MediaType().m_dwInterlaceFlags;
    const tagPicProps outProps = OutputPin()->MediaType().m_props;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    if (FAILED(source->GetPointer(&src)) || FAILED(buffer->GetPointer(&dst)) || !src || !dst)
        return E_POINTER;
    // Neither frame may be read or written past its sample.
    const DWORD inBytes = GetPicImageSize(&inProps);
    const DWORD outBytes = GetPicImageSize(&outProps);
    if (inBytes == 0 || outBytes == 0 || static_cast<DWORD>(SampleBytes(source)) < inBytes ||
        static_cast<DWORD>(buffer->GetSize()) < outBytes)
        return E_INVALIDARG;

    const int32_t mode = m_interlace.load();
    if (wholeFrame || mode == eFRI_Progressive || (mode == eFRI_Auto && !(flags & AMINTERLACE_IsInterlaced)))
        return CopyFrame(src, dst, &inProps, &outProps, nullptr, nullptr);

    bool firstLine0 = mode == eFRI_InterlacedTopFirst ? true : (flags & AMINTERLACE_Field1First) != 0;
    // The field that comes first in time is taken from the later frame, the
    // second one from the earlier (held) frame.
    if (preferHeld)
        firstLine0 = !firstLine0;
    tagPicProps field = inProps;
    field.nHeight = inProps.nHeight / 2;
    field.nWidth = inProps.nWidth + inProps.nRowWidth;
    field.nRowWidth = 2 * inProps.nRowWidth;
    RECT rect;
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<LONG>(inProps.nWidth);
    rect.bottom = (inProps.nHeight < 0 ? -inProps.nHeight : inProps.nHeight) / 2;
    if (!firstLine0) {
        rect.left = static_cast<LONG>(inProps.nRowWidth);
        rect.right = static_cast<LONG>(inProps.nWidth + inProps.nRowWidth);
    }
    void* scratch = nullptr;
    const int scratchBytes = GetFrameScratchSize(&field, &outProps);
    if (scratchBytes > 0) {
        if (FAILED(m_scratch.SetSize(static_cast<DWORD>(scratchBytes))))
            return E_OUTOFMEMORY;
        scratch = m_scratch.Data();
    }
    return ScaleFrame(src, dst, &field, &outProps, &rect, nullptr, FrameScaleLinear, scratch, 0);
}

HRESULT CCoFrameRate::DeliverOutput(IMediaSample* sample, bool isFill)
{
    CCoFrameRateOut* out = OutputPin();
    IMediaSample* outgoing = nullptr;
    bool carriesType = false;
    if (IsCopyMode() && !isFill) {
        // The copy's buffer comes from the output's allocator as well. A
        // copy that did not take is not delivered: its failure goes back
        // upstream.
        ReturnBuffer(kKeptCopy);
        HRESULT hr = CopyToOutputSampleChecked(sample, &outgoing);
        if (FAILED(hr))
            return hr;
    } else {
        outgoing = sample;
        outgoing->AddRef();
        AM_MEDIA_TYPE* pmt = nullptr;
        carriesType = sample->GetMediaType(&pmt) == S_OK;
        if (pmt)
            DestroyMediaType(pmt);
    }
    HRESULT hr = out->Deliver(outgoing);
    const bool copied = outgoing != sample;
    if (copied && SUCCEEDED(hr))
        if (IMemAllocator* allocator = out->GetAllocator())
            KeepBuffer(kKeptCopy, allocator, outgoing);
    if (carriesType) {
        CAutoLock lock(ObjectLock());
        IPin* peer = out->GetConnected();
        AM_MEDIA_TYPE mt;
        PrepareMediaType(&mt, nullptr, nullptr);
        hr = peer ? peer->ConnectionMediaType(&mt) : VFW_E_NOT_CONNECTED;
        if (SUCCEEDED(hr)) {
            out->MediaType().SetMediaType(&mt);
            if (!IsCopyMode())
                InputPin()->MediaType().SetMediaType(&mt);
        }
        FreeMediaTypeContents(&mt);
    }
    outgoing->Release();
    return hr;
}

}  // namespace cadencer
