// The stream buffer's input side: type checks, connection completion,
// allocator requirements, the receive hook that queues a copy of each
// sample (with gap duplicates), the stream events and the state changes.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include "framework/allocator_memory.h"
#include "framework/guards.h"
#include "framework/media_type.h"
#include "framework/pack_format.h"
#include "framework/packet_sample.h"
#include "framework/packet_sample_time.h"
#include "timeshelf2.h"
#include "platform/time.h"
#include "platform/vmem.h"

namespace timeshelf2 {

namespace {
// Bit 21 of the DV source control word: the 50 Hz systems.
constexpr DWORD kDv50HzBit = 1u << 21;

// Adds a 128-bit count to a 32-bit counter and clamps instead of wrapping: INT32_MAX - 1 plus 5
// gives INT32_MAX, so a huge gap cannot turn the skipped count negative.
int32_t SaturatingAdd(int32_t a, __int128 b)
{
    const __int128 sum = static_cast<__int128>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
}

// Adds through uint64_t so overflow wraps modulo 2^64 instead of being signed overflow. b is cut
// to its low 64 bits first, and INT64_MAX + 1 gives INT64_MIN.
LONGLONG WrapAdd(LONGLONG a, __int128 b)
{
    return static_cast<LONGLONG>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
}  // namespace

bool CCoHoldtank::IsBufferableMediaType(const AM_MEDIA_TYPE* pmt)
{
    // Only fixed-size samples without temporal compression qualify, and each needs a nonzero
    // sample size unless it is audio. A null type is refused.
    return pmt && pmt->bFixedSizeSamples == 1 && pmt->bTemporalCompression != 1 &&
           (pmt->lSampleSize != 0 || pmt->majortype == MEDIATYPE_Audio);
}

bool CCoHoldtank::CheckMediaType(int index, const AM_MEDIA_TYPE* pmt)
{
    if (!IsBufferableMediaType(pmt))
        return false;
    // The input's type must also suit whatever the output is already connected to, because the
    // output passes the same type on.
    if (index == 0) {
        // While the output's connection re-types the upstream one, the
        // output's peer is the one that asked for the type (or had the type
        // before): it is not asked again.
        if (m_bRetypingInput.load())
            return true;
        IPin* peer = OutputPin() ? OutputPin()->GetConnected() : nullptr;
        return !peer || peer->QueryAccept(pmt) == S_OK;
    }
    if (index != 1 || !InputPin() || !InputPin()->IsConnected())
        return false;
    tagPicProps offered{};
    const tagPicProps in = InputPin()->MediaType().m_props;
    // The type matches if it has the same four-character code and width. Heights are compared by
    // absolute value, so 480 matches -480 and needs no change upstream.
    if (GetRawPicProps(pmt, &offered) >= 0 && offered.fccType == in.fccType && offered.nWidth == in.nWidth &&
        std::labs(offered.nHeight) == std::labs(in.nHeight))
        return true;
    // Any other type means re-typing the upstream connection, which RetypeUpstream allows only
    // while stopped, so the upstream pin is asked first.
    if (!IsStopped())
        return false;
    IPin* upstream = InputPin()->GetConnected();
    return upstream && upstream->QueryAccept(pmt) == S_OK;
}

HRESULT CCoHoldtank::OnPinConnected(int index)
{
    CCoHoldtankIn* in = InputPin();
    CCoHoldtankOut* out = OutputPin();
    AM_MEDIA_TYPE copy;
    // The input's type is copied once here and freed on each return path below.
    HRESULT hr = InitMediaTypeCopy(&copy, &in->MediaType().m_mt);
    if (FAILED(hr))
        return hr;
    // When the input connects, its type passes to the output: directly if the output is
    // unconnected, or through a reconnection request if it is connected.
    if (index == 0) {
        // The output's own connection, which re-types this one, keeps the
        // output's type.
        if (m_bRetypingInput.load())
            hr = S_OK;
        else if (!out->IsConnected())
            hr = out->MediaType().SetMediaType(&copy);
        else
            hr = RequestReconnect(&copy, static_cast<IPin*>(out));
        if (hr == S_OK) {
            const AM_MEDIA_TYPE& mt = in->MediaType().m_mt;
            // Rounds the sample size up to a multiple of 512: 1000 gives 1024, and 512 stays 512.
            m_nBlockSize = static_cast<LONG>((static_cast<ULONG>(mt.lSampleSize) + 511) & ~ULONG{511});
            // The default is 400000 units (40 ms) with fromType false, so Receive looks for gaps
            // only if a branch below finds a duration.
            REFERENCE_TIME duration = 400000;
            bool fromType = false;
            if (mt.majortype == MEDIATYPE_Video) {
                duration = GetAvgTimePerFrame(&mt);
                fromType = duration > 0;
            } else if (IsPackMediaType(&mt)) {
                duration = GetPackFrameDuration(&mt);
                fromType = duration > 0;
            } else if (mt.majortype == MEDIATYPE_Interleaved && mt.subtype == MEDIASUBTYPE_dvsd &&
                       mt.formattype == FORMAT_DvInfo && mt.pbFormat && mt.cbFormat >= sizeof(DWORD)) {
                DWORD aux = 0;
                std::memcpy(&aux, mt.pbFormat, sizeof(aux));
                // The DV info's first DWORD picks 400000 (40 ms) for 50 Hz systems and 333667
                // otherwise.
                duration = (aux & kDv50HzBit) ? 400000 : 333667;
                fromType = true;
            }
            m_rtFrameDuration = duration;
            m_bDurationFromType = fromType;
        }
        FreeMediaTypeContents(&copy);
        return hr;
    }
    FreeMediaTypeContents(&copy);
    // When the output connects, a type equal to the input's needs nothing more. Any other type
    // re-types the upstream connection or fails this one.
    if (index == 1) {
        if (!IsEqualMediaType(&out->MediaType().m_mt, &in->MediaType().m_mt))
            return RetypeUpstream(&out->MediaType().m_mt);
        return S_OK;
    }
    return E_UNEXPECTED;
}

// The output connects with a type other than the input's: the upstream
// connection is made again with the output's type here and now (a graph
// defers a reconnection asked for during a connection, and its result would
// come too late to fail this one). When the upstream pin refuses, the
// upstream connection is made again with the type it had and the output's
// connection fails.
HRESULT CCoHoldtank::RetypeUpstream(const AM_MEDIA_TYPE* pmt)
{
    CCoHoldtankIn* in = InputPin();
    ComPtr<IPin> upstream(in->GetConnected());
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    AM_MEDIA_TYPE wanted, before;
    HRESULT hr = InitMediaTypeCopy(&wanted, pmt);
    if (FAILED(hr))
        return hr;
    hr = InitMediaTypeCopy(&before, &in->MediaType().m_mt);
    if (FAILED(hr)) {
        FreeMediaTypeContents(&wanted);
        return hr;
    }
    // While this is set, CheckMediaType and OnPinConnected for the input skip the output peer.
    // Once set, it is cleared below on every path.
    m_bRetypingInput = true;
    // An upstream pin that will not let go keeps the connection as it is.
    hr = upstream->Disconnect();
    if (SUCCEEDED(hr)) {
        in->Disconnect();
        hr = upstream->Connect(in, &wanted);
        // A success code other than S_OK also counts as refusal. The old type is connected again,
        // with that result ignored, and the call fails with the refusal's error or
        // VFW_E_TYPE_NOT_ACCEPTED.
        if (hr != S_OK) {
            upstream->Disconnect();
            in->Disconnect();
            upstream->Connect(in, &before);
            hr = FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    m_bRetypingInput = false;
    FreeMediaTypeContents(&before);
    FreeMediaTypeContents(&wanted);
    return hr;
}

HRESULT CCoHoldtank::GetAllocator(int, IMemAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    return CreateAllocatorOfBuild<FrameworkAnsi>(&CreateMemoryAllocatorT, ppAllocator);
}

HRESULT CCoHoldtank::GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps)
        return E_POINTER;
    // Asks for one buffer of one byte until the input has a type, then one buffer of the input's
    // sample size.
    pProps->cBuffers = 1;
    pProps->cbBuffer = 1;
    pProps->cbAlign = 1;
    pProps->cbPrefix = 0;
    const AM_MEDIA_TYPE& mt = InputPin()->MediaType().m_mt;
    if (mt.majortype != GUID_NULL)
        pProps->cbBuffer = mt.lSampleSize;
    return S_OK;
}

void CCoHoldtank::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    LONG minimum = 1;
    const AM_MEDIA_TYPE& mt = OutputPin()->MediaType().m_mt;
    if (mt.majortype != GUID_NULL)
        minimum = mt.lSampleSize;
    // The floor is the larger of the output type's sample size and the input allocator's buffer:
    // with 1000 and 4096, a request for 2048 bytes is raised to 4096.
    minimum = std::max(minimum, InputPin()->GetAllocatorProperties().cbBuffer);
    if (props->cBuffers <= 0)
        props->cBuffers = 3;
    if (props->cbBuffer < minimum)
        props->cbBuffer = minimum;
    if (props->cbAlign == 0)
        props->cbAlign = 1;
}

// ---------------------------------------------------------------- receive

void CCoHoldtank::QueueDuplicates(const CBufferEntry& newest, LONG count, REFERENCE_TIME d, bool forward,
                                  const CBufferEntry& incoming)
{
    // In forward mode (empty queue), count frames are laid out from time 0, with media times and
    // ordinals 0 to count-1. Otherwise they follow newest: if newest ends at 1000000, d is 400000
    // and count is 2, they take 1000000–1400000 and 1400000–1800000, with ordinals newest+1 and
    // newest+2.
    for (LONG i = 0; i < count; ++i) {
        CBufferEntry dup = CBufferEntry::Duplicate(forward ? -(count - i) : i + 1);
        if (forward) {
            // Only the low three presence bits carry over, from the incoming sample in forward
            // mode and from the newest entry otherwise.
            dup.props.present = incoming.props.present & 7;
            dup.props.tStart = static_cast<LONGLONG>(i) * d;
            dup.props.tStop = dup.props.tStart + d;
            dup.props.tMediaStart = i;
            dup.props.tMediaStop = i + 1;
            dup.ordinal = i;
        } else {
            dup.props.present = newest.props.present & 7;
            dup.props.tStart = WrapAdd(newest.props.tStop, static_cast<__int128>(i) * d);
            dup.props.tStop = WrapAdd(dup.props.tStart, d);
            dup.props.tMediaStart = WrapAdd(newest.props.tMediaStop, i);
            dup.props.tMediaStop = WrapAdd(dup.props.tMediaStart, 1);
            dup.ordinal = newest.ordinal + i + 1;
        }
        AddEntry(std::move(dup));
    }
}

HRESULT CCoHoldtank::Receive(int, IMediaSample* sample)
{
    // A sample that got past the pin while the filter stopped finds its
    // storage released: it is refused (the stop waits for one in flight).
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    const LONG length = sample->GetActualDataLength();
    if (length > 0)
        m_bDataSeen = true;
    // Once any sample has carried data, empty samples are dropped with S_OK. Empty samples before
    // the first data are still queued.
    if (m_bDataSeen.load() && length == 0)
        return S_OK;

    // For pack types, linked samples are merged first, and the sample's length becomes the whole
    // packet's size before the copy.
    if (IsPackMediaType(&InputPin()->MediaType().m_mt)) {
        CPacketSample packet(-1, sample);
        packet.MergeLinkedSample(true);
        sample->SetActualDataLength(static_cast<LONG>(packet.GetPacketSize()));
    }

    BYTE* storage = nullptr;
    LONG size = 0;
    HRESULT hr = ObtainStorage(sample, &storage, &size);
    // Any result but S_OK, success codes included, goes back upstream with nothing queued.
    if (hr != S_OK)
        return hr;
    CBufferEntry entry(storage, size);
    entry.geometry = InputPin()->MediaType().m_props;
    hr = entry.CopyFrom(sample);
    if (FAILED(hr)) {
        ReturnStorage(storage, size);
        return hr;
    }
    // The input's own times, for the synchronous delivery.
    CBufferEntry stamp;
    stamp.props.present = entry.props.present & (SPF_TIME_START | SPF_TIME_STOP | SPF_MEDIA_TIME);

    {
        // The lock order here is m_csStats, then m_csBuffer. ReceiveSync takes m_csStats only
        // after releasing m_csBuffer.
        CSectionGuard stats(&m_csStats);
        // Ordinals count input frames from 0 and are read before the count is raised.
        entry.ordinal = m_stats.lTotalFramesIn.load();
        ++m_stats.lTotalFramesIn;
        m_stats.llTotalBytes += entry.props.lActual;
        const DWORD now = GetTickCount();
        // 0xFFFFFFFF is the mark ChangeState leaves for "no sample yet", so only the first
        // sample's tick is kept.
        if (m_dwFirstTick.load() == 0xFFFFFFFFu)
            m_dwFirstTick = now;
        m_dwLastInTick = now;

        CSectionGuard buffer(&m_csBuffer);
        const REFERENCE_TIME d = m_rtFrameDuration.load();
        // Gaps are measured in frames of the type's own duration; without one
        // (audio, a video type without a frame rate) there are no frames to
        // miss. Entries without times (markers) give no reference.
        if (m_bDurationFromType.load() && d > 0 && entry.HasTime() &&
            (m_entries.empty() || m_entries.front().HasTime())) {
            // m_entries.front() is the newest entry. An empty queue acts as if a previous frame
            // started at -d, so a first sample at time 0 shows no gap.
            const bool empty = m_entries.empty();
            const LONGLONG prevMedia = empty ? 0 : m_entries.front().props.tMediaStart;
            const __int128 prevStart = empty ? -static_cast<__int128>(d) : m_entries.front().props.tStart;
            // Media times are renumbered as frame counts, one past the newest entry's, whatever
            // the sample carried.
            if (!empty && entry.HasMediaTime()) {
                entry.props.tMediaStart = WrapAdd(prevMedia, 1);
                entry.props.tMediaStop = WrapAdd(prevMedia, 2);
            }
            const __int128 delta = static_cast<__int128>(entry.props.tStart) - prevStart;
            // The start time is also measured against prevMedia frames of length d, and the larger
            // of the two distances is the gap.
            const __int128 alternative =
                prevMedia != 0 ? static_cast<__int128>(entry.props.tStart) - static_cast<__int128>(d) * prevMedia : 0;
            const __int128 gap = std::max(delta, alternative);
            // More than 1.5 frames counts as a gap. With d 400000, newest at 0 and this sample at
            // 1200000, the gap is 1200000 and missing is (1200000 - 200000) / 400000 = 2. On an
            // empty queue, a first sample at 1200000 gives 3 missing.
            if (gap > static_cast<__int128>(d) * 3 / 2) {
                const __int128 missing = (gap - d / 2) / d;
                m_stats.nSkippedIn = SaturatingAdd(m_stats.nSkippedIn.load(), missing);
                LONG queued = 0;
                if (m_bDuplicateIfSkipped.load() && !m_bSyncMode.load()) {
                    // One gap never queues more duplicates than the buffer holds.
                    const LONG cap = std::max(m_nMaxFrames.load(), LONG{1});
                    queued = static_cast<LONG>(std::min<__int128>(missing, cap));
                    if (empty) {
                        QueueDuplicates(entry, queued, d, true, entry);
                    } else {
                        // The newest entry is copied by value because the AddEntry calls inside
                        // QueueDuplicates change the deque.
                        const CBufferEntry newest = m_entries.front();
                        QueueDuplicates(newest, queued, d, false, entry);
                    }
                }
                // The ordinal and input count move by the duplicates actually queued; the media
                // times move by every missing frame. With newest media 5 and 2 missing, the
                // duplicates get 6 and 7 and this entry gets 8.
                entry.ordinal += queued;
                m_stats.lTotalFramesIn += queued;
                if (entry.HasMediaTime()) {
                    entry.props.tMediaStart = WrapAdd(entry.props.tMediaStart, missing);
                    entry.props.tMediaStop = WrapAdd(entry.props.tMediaStop, missing);
                }
            }
        }
        // The stamp takes the times after renumbering, and ReceiveSync writes them onto the
        // delivered sample.
        stamp.props.tStart = entry.props.tStart;
        stamp.props.tStop = entry.props.tStop;
        stamp.props.tMediaStart = entry.props.tMediaStart;
        stamp.props.tMediaStop = entry.props.tMediaStop;
        AddEntry(std::move(entry));
        RefreshQueueStatistics();
    }

    if (!m_bSyncMode.load())
        return S_OK;
    return ReceiveSync(stamp);
}

HRESULT CCoHoldtank::ReceiveSync(CBufferEntry& incoming)
{
    // While paused in sync mode, nothing is delivered; each received sample moves the play
    // position one step. With a nonzero buffer size it is held at maxFrames - 1 and a skip is
    // counted: with maxFrames 10, a position of 9 stays 9.
    if (m_bPaused.load()) {
        bool limited;
        {
            CSectionGuard settings(&m_csSettings);
            limited = m_llBufferSize != 0;
        }
        CSectionGuard buffer(&m_csBuffer);
        LONG pos = m_nPlayPos.load() + 1;
        const LONG maxFrames = m_nMaxFrames.load();
        if (limited && pos > maxFrames - 1) {
            pos = maxFrames - 1;
            ++m_stats.nSkippedOut;
        }
        m_nPlayPos = pos;
        return S_OK;
    }
    IMediaSample* out = nullptr;
    HRESULT hr = GetDeliveryBuffer(&out);
    if (FAILED(hr))
        return hr;
    PrepareOutputSample(out);
    {
        CSectionGuard buffer(&m_csBuffer);
        const LONG pos = m_nPlayPos.load();
        // The unsigned cast also rejects a negative position. A marker or an out-of-range slot
        // delivers nothing.
        if (static_cast<ULONG>(pos) < m_entries.size() && m_entries[static_cast<size_t>(pos)].HoldsData()) {
            if (FAILED(FillOutputSample(m_entries[static_cast<size_t>(pos)], out))) {
                ++m_stats.nSkippedOut;
                out->Release();
                out = nullptr;
            } else if (m_bDynamic.load()) {
                FreeDynamicSpace();
            }
        } else {
            out->Release();
            out = nullptr;
        }
    }
    if (!out)
        return S_OK;
    // The delivered sample carries the times just received, not the queued entry's own.
    incoming.props.Write(out, SPF_TIME_START | SPF_TIME_STOP | SPF_MEDIA_TIME);
    {
        CSectionGuard stats(&m_csStats);
        m_dwLastOutTick = GetTickCount();
        ++m_stats.lTotalFramesOut;
    }
    IMemInputPin* peer = OutputPin()->GetPeerMemInput();
    // The peer's result goes back upstream as this Receive's result.
    hr = peer ? peer->Receive(out) : VFW_E_NOT_CONNECTED;
    out->Release();
    return hr;
}

// ---------------------------------------------------------------- stream events

// A stream event becomes a marker in the queue, or goes downstream at once:
// in sync mode, while stopped, and (for the flushes) with an empty queue.
HRESULT CCoHoldtank::QueueOrForward(LONG marker)
{
    {
        CSectionGuard buffer(&m_csBuffer);
        // End of stream is always queued when asynchronous and running. A flush is queued only
        // while entries are waiting.
        if (!m_bSyncMode.load() && !IsStopped() && (marker == kMarkerEndOfStream || !m_entries.empty())) {
            AddEntry(CBufferEntry(nullptr, marker));
            return S_OK;
        }
    }
    IPin* peer = OutputPeer();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    if (marker == kMarkerEndOfStream)
        return peer->EndOfStream();
    // Recorded so a BeginFlush sent straight downstream still gets an EndFlush at the next state
    // change.
    m_bDownstreamFlushing = marker == kMarkerBeginFlush;
    return marker == kMarkerBeginFlush ? peer->BeginFlush() : peer->EndFlush();
}

HRESULT CCoHoldtank::EndOfStream(int)
{
    return QueueOrForward(kMarkerEndOfStream);
}
HRESULT CCoHoldtank::BeginFlush(int)
{
    return QueueOrForward(kMarkerBeginFlush);
}
HRESULT CCoHoldtank::EndFlush(int)
{
    return QueueOrForward(kMarkerEndFlush);
}

HRESULT CCoHoldtank::NewSegment(int, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    IPin* peer = OutputPeer();
    return peer ? peer->NewSegment(tStart, tStop, dRate) : VFW_E_NOT_CONNECTED;
}

// ---------------------------------------------------------------- state

HRESULT CCoHoldtank::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    const FILTER_STATE current = GetFilterState();
    // On leaving Stopped, the counters reset and the ticks get the 0xFFFFFFFF "none yet" mark
    // before limits and storage are set up.
    if (current == State_Stopped && state != State_Stopped) {
        {
            CSectionGuard stats(&m_csStats);
            m_stats.Reset();
            m_dwFirstTick = 0xFFFFFFFFu;
            m_dwLastInTick = 0xFFFFFFFFu;
            m_dwLastOutTick = 0xFFFFFFFFu;
            m_bDataSeen = false;
        }
        HRESULT hr = ComputeBufferLimits();
        if (FAILED(hr)) {
            ReleaseBuffers();
            return hr;
        }
        // Without dynamic mode, the limits must yield at least one free block, or the start fails
        // with E_UNEXPECTED.
        if (!m_bDynamic.load()) {
            bool none;
            {
                CSectionGuard freeBlocks(&m_csFreeBlocks);
                none = m_freeBlocks.Empty();
            }
            if (none) {
                ReleaseBuffers();
                return E_UNEXPECTED;
            }
        }
        {
            CSectionGuard buffer(&m_csBuffer);
            // Events kept from a previous run must not be delivered in this one.
            m_nPendingEos = 0;
            m_bPendingEndFlush = false;
        }
        // A flush passed through while stopped ends before the stream starts.
        if (m_bDownstreamFlushing.exchange(false)) {
            if (IPin* peer = OutputPeer())
                peer->EndFlush();
        }
        // The output thread runs only in asynchronous mode and starts before the base state
        // change. A failed change stops it and releases the storage again.
        if (!m_bSyncMode.load())
            StartOutputThread();
        m_bPaused = false;
        hr = Base::ChangeState(state, tStart);
        if (FAILED(hr)) {
            StopOutputThread();
            ReleaseBuffers();
        }
        return hr;
    }
    if (current != State_Stopped && state == State_Stopped) {
        // The base state changes first, so Receive refuses new samples before their storage goes
        // away.
        const HRESULT hr = Base::ChangeState(state, tStart);
        // No sample is let in any more; one already inside finishes first.
        if (InputPin()) {
            CAutoLock receive(InputPin()->ReceiveLock());
        }
        StopOutputThread();
        // A flush that went downstream always gets its end.
        if (m_bDownstreamFlushing.exchange(false)) {
            if (IPin* peer = OutputPeer())
                peer->EndFlush();
        }
        // Storage is released last, once neither the receiving thread nor the output thread can
        // touch it.
        ReleaseBuffers();
        return hr;
    }
    return Base::ChangeState(state, tStart);
}

}  // namespace timeshelf2
