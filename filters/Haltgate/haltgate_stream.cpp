// The pause filter's streaming: the receive hook that blanks audio while
// paused and shifts the times of everything after a pause, the held frame
// and the worker that repeats it, and the state, flush and segment hooks.
//
// Locks, outermost first: the pause lock, then the held lock, then the
// filter lock. Neither the pause lock nor the held lock is held while a
// sample goes downstream or while the receive hook waits for the pause to
// end. The held frame is the filter's own copy once it is repeated; every
// repetition is a new buffer of the output pin's allocator, so a sample that
// went downstream is never written again.
#include <algorithm>
#include <cstring>
#include "framework/frame_duration.h"
#include "framework/guards.h"
#include "framework/media_type.h"
#include "framework/pack_format.h"
#include "framework/packet_sample.h"
#include "framework/packet_sample_guarded.h"
#include "framework/packet_sample_time.h"
#include "framework/raw_format.h"
#include "haltgate.h"
#include "haltgate_time.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "imaging/frame_scale.h"
#include "platform/com.h"
#include "platform/sync.h"
#include "platform/time.h"

namespace haltgate {

namespace {

constexpr double kDefaultRepeat = 400000.0;  // 40 ms when no duration is known

// The PCM of audio item i: its head size and where its PCM lies. False for
// a GUID item, a missing item, or a head that does not fit the item.
bool AudioItemPcm(const CPacketSample& packet, int i, DWORD* cbHead, BYTE** pcm, DWORD* cbPcm)
{
    if (packet.IsGuidItem(i))
        return false;
    BYTE* data = packet.GetItem(i);
    const DWORD cbItem = packet.GetItemSize(i);
    if (!data || i >= packet.GetItemCount() || cbItem < 4)
        return false;
    DWORD head = 0;
    std::memcpy(&head, data, 4);
    if (head > cbItem - 4)
        return false;
    if (cbHead)
        *cbHead = head;
    if (pcm)
        *pcm = data + 4 + head;
    if (cbPcm)
        *cbPcm = cbItem - 4 - head;
    return true;
}

void ZeroAudioItem(const CPacketSample& packet, int i, DWORD n)
{
    BYTE* pcm = nullptr;
    DWORD have = 0;
    if (AudioItemPcm(packet, i, nullptr, &pcm, &have))
        GuardedZero(pcm, std::min(n, have));
}

DWORD AudioStreamCount(const AM_MEDIA_TYPE* type)
{
    CPackFormat pack(type);
    return pack.Header() ? pack.Header()->nAudio : 0;
}

}  // namespace

IMemInputPin* CCoHaltgate::OutputPeer() const
{
    return OutputPin() ? OutputPin()->GetPeerMemInput() : nullptr;
}

void CCoHaltgate::SetHeld(IMediaSample* sample)
{
    if (sample)
        sample->AddRef();
    if (m_pHeld)
        m_pHeld->Release();
    m_pHeld = sample;
    m_bHeldOwn = false;
    m_heldTimes = HeldTimes();
}

void CCoHaltgate::MakeHeldOwn()
{
    if (!m_pHeld || m_bHeldOwn)
        return;
    IMediaSample* own = nullptr;
    const HRESULT hr = CopyHeldFrame(m_pHeld, m_heldTimes, &own);
    SetHeld(nullptr);
    if (FAILED(hr))
        return;
    m_pHeld = own;
    m_bHeldOwn = true;
    DeinterlaceHeldFrame(own);
}

void CCoHaltgate::StartWorker()
{
    std::lock_guard<std::mutex> lock(m_workerLock);
    m_bWorkerAlive.store(true);
    if (SUCCEEDED(m_worker.Start(this, &CCoHaltgate::PauseThreadProc)))
        m_worker.Signal();
}

void CCoHaltgate::StopWorker()
{
    // Without a worker started since the last join there is nothing to do
    // (the common case: one test per sample).
    if (!m_bWorkerAlive.load())
        return;
    std::lock_guard<std::mutex> lock(m_workerLock);
    m_worker.Stop(INFINITE, FALSE);
    m_bWorkerAlive.store(false);
}

HRESULT CCoHaltgate::CopyOfHeld(IMediaSample* held, IMediaSample** out, bool waitForFilterLock)
{
    return CopyToOutputSample(held, out, waitForFilterLock);
}

// ---------------------------------------------------------------- blanking

void CCoHaltgate::BlankSample(IMediaSample* sample, bool pack)
{
    if (pack) {
        CPacketSample packet(-1, sample);
        packet.MergeLinkedSample(true);
        if (packet.IsPacketForm())
            sample->SetActualDataLength(static_cast<LONG>(packet.GetPacketSize()));
        for (int i = 0; i < packet.GetItemCount(); ++i)
            ZeroAudioItem(packet, i, 0xFFFFFFFFu);
        return;
    }
    const WAVEFORMATEX* wfx = GetWaveFormat(&InputPin()->MediaType().m_mt);
    if (!wfx || (wfx->wFormatTag != 1 && wfx->wFormatTag != 0xFFFE))
        return;
    BYTE* data = nullptr;
    if (sample->GetPointer(&data) != S_OK || !data)
        return;
    // Only the bytes the buffer has: a length beyond it (or below 0) is not
    // trusted.
    const LONG size = sample->GetSize();
    const LONG length = std::clamp<LONG>(sample->GetActualDataLength(), 0, std::max<LONG>(size, 0));
    GuardedFill(data, 0, static_cast<size_t>(length));
}

void CCoHaltgate::SilenceHeldAudio(IMediaSample* held, double d)
{
    const AM_MEDIA_TYPE* type = &InputPin()->MediaType().m_mt;
    CPackFormat pack(type);
    const DWORD nAudio = pack.Header() ? pack.Header()->nAudio : 0;
    CPacketSample packet(-1, held);
    // Audio items follow the audio streams in order; GUID items between
    // them take no stream, so the walk covers every item.
    DWORD a = 0;
    for (int i = 0; i < packet.GetItemCount() && a < nAudio; ++i) {
        DWORD cbHead = 0;
        if (!AudioItemPcm(packet, i, &cbHead, nullptr, nullptr)) {
            if (!packet.IsGuidItem(i))
                ++a;
            continue;
        }
        const DWORD stream = a++;
        WAVEFORMATEX wfx;
        if (stream >= 16 || FAILED(pack.GetWaveFormat(stream, &wfx)) || wfx.nAvgBytesPerSec == 0)
            continue;
        const double x = d + m_audioCarry[stream];
        const DWORD n = AudioTimeToBytes(RoundTime(x), &wfx, FALSE);
        const double back = static_cast<double>(n) * 1e7 / static_cast<double>(wfx.nAvgBytesPerSec);
        m_audioCarry[stream] = x - back;
        if (n <= 0xFFFFFFFFu - 8 - cbHead)
            packet.ResizeItem(i, cbHead + n + 4);
        ZeroAudioItem(packet, i, n);
        held->SetActualDataLength(static_cast<LONG>(packet.GetPacketSize()));
    }
}

void CCoHaltgate::MatchHeldAudio(IMediaSample* held, IMediaSample* input)
{
    const DWORD nAudio = AudioStreamCount(&InputPin()->MediaType().m_mt);
    CPacketSample h(-1, held);
    CPacketSample in(-1, input);
    DWORD a = 0;
    for (int i = 0; i < h.GetItemCount() && a < nAudio; ++i) {
        if (h.IsGuidItem(i) || in.IsGuidItem(i))
            continue;
        ++a;
        DWORD headH = 0, n = 0;
        if (!AudioItemPcm(h, i, &headH, nullptr, nullptr) || !AudioItemPcm(in, i, nullptr, nullptr, &n))
            continue;
        if (n <= 0xFFFFFFFFu - 8 - headH)
            h.ResizeItem(i, headH + n + 4);
        ZeroAudioItem(h, i, n);
    }
    if (h.IsPacketForm())
        held->SetActualDataLength(static_cast<LONG>(h.GetPacketSize()));
}

// ---------------------------------------------------------------- receive

HRESULT CCoHaltgate::Receive(int, IMediaSample* sample)
{
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    ReceivedSample in;
    in.sample = sample;
    in.live = m_bLive.load();
    // The worker never runs while an upstream sample is handled.
    if (!in.live)
        StopWorker();
    const AM_MEDIA_TYPE* inType = &InputPin()->MediaType().m_mt;
    in.pack = inType->subtype == MEDIASUBTYPE_VLPK && IsPackMediaType(inType);

    const bool blanked = m_bPaused.load() && !in.live;
    if (blanked) {
        BlankSample(sample, in.pack);
        const double remaining = m_remaining.load();
        if (remaining < 0)
            m_remaining.store(-remaining);
    }

    in.times.time = sample->GetTime(&in.times.start, &in.times.stop);
    const REFERENCE_TIME segmentStop = m_segmentStop.load();
    if (segmentStop > 0 && in.times.start >= segmentStop && in.pack) {
        CPacketSample packet(-1, sample);
        packet.MergeLinkedSample(true);
        if (packet.IsPacketForm())
            sample->SetActualDataLength(static_cast<LONG>(packet.GetPacketSize()));
    }

    // The input becomes the held frame once its times are set (StampAndHold):
    // a worker started meanwhile must not copy it while it is being stamped.
    in.hold = !in.live && (!in.pack || CPacketSample(-1, sample).HasPayload());
    if (in.live) {
        std::lock_guard<std::mutex> held(m_heldLock);
        m_lastInput = TruncTime(static_cast<double>(in.times.start) - m_pausedTime.load());
    }

    // The sample to send: in a live pause a copy of the held frame, which
    // goes out with the input's own times; else the input, or in copy mode
    // its copy in a buffer of the output's allocator.
    ComPtr<IMediaSample> out;
    if (m_bPaused.load() && in.live) {
        const HRESULT hr = LivePauseFrame(sample, in.pack, &out);
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_OK;  // S_FALSE: the pause ran out and this input is dropped
    }
    const bool standIn = out != nullptr;
    in.repeat = blanked && m_bPaused.load() && !in.live;
    if (!standIn) {
        const HRESULT hr = OutputSampleFor(sample, &out, FailedCopy::Delivered);
        if (FAILED(hr))
            return hr;
    }
    StampAndHold(in, standIn ? out.Get() : sample, out);

    // A delivery failure is not passed upstream.
    DeliverOutputSample(out);
    out = nullptr;
    if (in.repeat)
        WaitOutPause();
    return S_OK;
}

HRESULT CCoHaltgate::LivePauseFrame(IMediaSample* sample, bool pack, IMediaSample** frame)
{
    *frame = nullptr;
    ComPtr<IMediaSample> held;
    bool play = false;
    {
        std::lock_guard<std::mutex> pauseLock(m_pauseLock);
        std::lock_guard<std::mutex> heldLock(m_heldLock);
        if (!m_pHeld && !IsStopped() && (!pack || CPacketSample(-1, sample).HasPayload()))
            SetHeld(sample);
        MakeHeldOwn();
        if (m_pHeld) {
            if (pack)
                MatchHeldAudio(m_pHeld, sample);
            held = m_pHeld;
        } else if (pack) {
            // No frame to stand for the stream yet: the input passes with
            // its audio blanked.
            BlankSample(sample, true);
        }
        m_mediaOffset.store(m_mediaOffset.load() + 1);
        const double d = m_frameDuration.load();
        m_pausedTime.store(m_pausedTime.load() + d);
        const double remaining = m_remaining.load();
        if (remaining != kNoLimit) {
            m_remaining.store(remaining - d);
            play = remaining - d <= 0;
        }
    }
    if (play) {
        held = nullptr;
        SoftPlay();
        return S_FALSE;
    }
    return held ? CopyOfHeld(held, frame, true) : S_OK;
}

void CCoHaltgate::StampAndHold(const ReceivedSample& in, IMediaSample* source, IMediaSample* out)
{
    // The times are written with both locks held, so the held lock alone
    // keeps them steady here; live mode keeps the pause lock as well.
    std::unique_lock<std::mutex> pauseLock(m_pauseLock, std::defer_lock);
    if (in.live)
        pauseLock.lock();
    std::lock_guard<std::mutex> held(m_heldLock);
    const double paused = m_pausedTime.load();
    const LONGLONG mediaOffset = m_mediaOffset.load();
    HeldTimes sent = in.times;
    // Nothing shifts (no pause yet, or live mode) and the sample to send is
    // the input with its own times: they go out as they came.
    const bool timed = sent.time == S_OK || sent.time == VFW_S_NO_STOP_TIME;
    if (!timed || source != in.sample || (!in.live && (paused != 0 || mediaOffset != 0))) {
        if (sent.time == S_OK) {
            if (!in.live) {
                sent.start += RoundTime(paused);
                sent.stop += RoundTime(paused);
            }
        } else {
            sent.time = VFW_S_NO_STOP_TIME;
            if (!in.live)
                sent.start = TruncTime(static_cast<double>(sent.start) + paused);
        }
        sent.media = source->GetMediaTime(&sent.mediaStart, &sent.mediaStop);
        if (sent.media == S_OK && !in.live) {
            sent.mediaStart += mediaOffset;
            sent.mediaStop += mediaOffset;
        }
        out->SetTime(&sent.start, sent.time == S_OK ? &sent.stop : nullptr);
        if (sent.media == S_OK)
            out->SetMediaTime(&sent.mediaStart, &sent.mediaStop);
    }

    // The held input keeps the times it went out with; when the pause
    // will repeat it, the filter's own copy is taken now, before it goes
    // out. A stop that came meanwhile has released the held frame under
    // the held lock after setting its state: the input is not held past it.
    if (in.live)
        return;
    if (in.pack)
        std::fill(std::begin(m_audioCarry), std::end(m_audioCarry), 0.0);
    m_lastInput = in.times.start;
    if (in.hold && !IsStopped()) {
        SetHeld(in.sample);
        m_heldTimes = sent;
        m_heldTimes.known = true;
        if (in.repeat)
            MakeHeldOwn();
    }
}

void CCoHaltgate::WaitOutPause()
{
    // The upstream thread stays here for the rest of the pause while the
    // worker repeats the held frame. SoftPlay, a flush or a stop ends it.
    ResetEvent(m_hResume);
    if (m_bPaused.load() && !m_bFlushing.load() && !IsStopped() && !m_bLive.load()) {
        StartWorker();
        WaitForSingleObject(m_hResume, INFINITE);
    }
    StopWorker();
}

// ---------------------------------------------------------------- worker

unsigned CCoHaltgate::PauseThreadProc(void* owner)
{
    auto* f = static_cast<CCoHaltgate*>(owner);
    const HRESULT co = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    f->m_workerThreadId.store(GetCurrentThreadId());
    f->m_repeatBase.store(kNoLimit);
    HANDLE wake = f->m_worker.WakeEvent();
    while (f->m_worker.IsRunning()) {
        WaitForSingleObject(wake, INFINITE);
        if (!f->m_worker.IsRunning())
            break;
        if (f->m_remaining.load() == 0.0) {
            f->SoftPlay();
            break;
        }
        f->SendHeldFrame();
        f->m_worker.Signal();
        Sleep(1);
    }
    if (SUCCEEDED(co))
        CoUninitialize();
    return 0;
}

HRESULT CCoHaltgate::SendHeldFrame()
{
    IMediaSample* held = nullptr;
    {
        std::lock_guard<std::mutex> heldLock(m_heldLock);
        MakeHeldOwn();
        held = m_pHeld;
        if (held)
            held->AddRef();
    }
    if (!held) {
        Sleep(10);
        return S_FALSE;
    }
    {
        // The held frame is the filter's own: it carries the times of the
        // latest repetition and is never delivered itself.
        std::lock_guard<std::mutex> pauseLock(m_pauseLock);
        std::lock_guard<std::mutex> heldLock(m_heldLock);
        double d = m_frameDuration.load();
        REFERENCE_TIME start = 0, stop = 0;
        const HRESULT hr = held->GetTime(&start, &stop);
        if (m_repeatBase.load() == kNoLimit)
            m_repeatBase.store(static_cast<double>(start) - m_pausedTime.load());
        if (hr == S_OK && d == 0)
            d = static_cast<double>(stop) - static_cast<double>(start);
        // A duration of nothing (or less) would repeat without end at one time.
        if (!(d > 0))
            d = kDefaultRepeat;
        const double paused = m_pausedTime.load() + d;
        m_pausedTime.store(paused);
        if (m_bEndOfStream.load() && m_bNegative.load())
            m_pausedAtEos.store(m_pausedAtEos.load() + d);
        const double t = paused + m_repeatBase.load();
        start = RoundTime(t);
        if (hr == S_OK) {
            stop = RoundTime(t + d);
            held->SetTime(&start, &stop);
        } else {
            held->SetTime(&start, nullptr);
        }
        LONGLONG ms = 0, me = 0;
        if (held->GetMediaTime(&ms, &me) == S_OK) {
            const LONGLONG m = me - ms;
            ms += m;
            me += m;
            m_mediaOffset.store(m_mediaOffset.load() + m);
            held->SetMediaTime(&ms, &me);
        }
        if (IsPackMediaType(&InputPin()->MediaType().m_mt))
            SilenceHeldAudio(held, d);
        const double remaining = m_remaining.load();
        if (remaining > 0)
            m_remaining.store(remaining > d ? remaining - d : 0.0);
    }
    IMediaSample* out = nullptr;
    // A state change may hold the filter lock while it waits for this thread.
    if (SUCCEEDED(CopyOfHeld(held, &out, false)) && out) {
        DeliverSample(OutputPeer(), out);
        out->Release();
    }
    held->Release();
    return S_OK;
}

HRESULT CCoHaltgate::DeinterlaceHeldFrame(IMediaSample* sample)
{
    if (!sample)
        return E_INVALIDARG;
    const AM_MEDIA_TYPE* inType = &InputPin()->MediaType().m_mt;
    BYTE* frame = nullptr;
    DWORD available = 0;
    tagPicProps full{};
    if (IsPackMediaType(inType)) {
        CPacketSample packet(-1, sample);
        packet.MergeLinkedSample(true);
        if (packet.IsPacketForm())
            sample->SetActualDataLength(static_cast<LONG>(packet.GetPacketSize()));
        CPackFormat format(inType);
        AM_MEDIA_TYPE video;
        PrepareMediaType(&video, nullptr, nullptr);
        if (format.GetVideoMediaType(0, &video) == S_OK) {
            const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(&video);
            if (v2 && (v2->dwInterlaceFlags & AMINTERLACE_IsInterlaced) && packet.IsPacketForm()) {
                frame = packet.GetPayload();
                BYTE* base = nullptr;
                sample->GetPointer(&base);
                // The inline frame's bytes: from the frame to the first item.
                if (frame && base && packet.GetItem(0))
                    available = static_cast<DWORD>(packet.GetItem(0) - 4 - frame);
                GetRawPicProps(&video, &full);
            }
        }
        FreeMediaTypeContents(&video);
    } else if (IsVideoMediaType(inType)) {
        const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(inType);
        if (v2 && (v2->dwInterlaceFlags & AMINTERLACE_IsInterlaced)) {
            sample->GetPointer(&frame);
            available = static_cast<DWORD>(std::max<LONG>(sample->GetSize(), 0));
            GetRawPicProps(inType, &full);
        }
    }
    if (!frame || full.fccType == 0)
        return S_OK;
    // A frame shorter than its geometry, and the 16-bit RGB layouts, stay
    // as they are.
    const DWORD image = GetPicImageSize(&full);
    if (image == 0 || image > available || full.fccType == kFrameRGB565 || full.fccType == kFrameRGB555)
        return S_OK;
    tagPicProps field = full;
    const DWORD row = full.nRowWidth ? full.nRowWidth : full.nWidth;
    field.nRowWidth = row * 2;
    field.nHeight = full.nHeight / 2;
    const int work = GetFrameScratchSize(&field, &full);
    if (work < 0 || static_cast<uint64_t>(image) + static_cast<uint64_t>(work) > 0x7FFFFFFFu)
        return S_OK;
    if (FAILED(m_scratch.SetSize(image + static_cast<DWORD>(work))))
        return S_OK;
    BYTE* scratch = m_scratch.Data();
    // Nearest neighbour doubles each line of the first field; the frame is
    // replaced only by a scaled result.
    if (ScaleFrame(frame, scratch, &field, &full, nullptr, nullptr, 1, work > 0 ? scratch + image : nullptr, 0) == S_OK)
        CopyFrame(scratch, frame, &full, &full, nullptr, nullptr);
    return S_OK;
}

// ---------------------------------------------------------------- state, flush, segments

HRESULT CCoHaltgate::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    const FILTER_STATE old = GetFilterState();
    if (old == State_Stopped && state != State_Stopped) {
        const AM_MEDIA_TYPE* inType = InputPin() ? &InputPin()->MediaType().m_mt : nullptr;
        REFERENCE_TIME d = 0;
        if (inType && IsVideoMediaType(inType))
            d = GetAvgTimePerFrame(inType);
        else if (inType && IsPackMediaType(inType))
            d = GetPackFrameDuration(inType);
        m_frameDuration.store(SnapFrameDuration(&d));
        {
            std::lock_guard<std::mutex> held(m_heldLock);
            m_pausedTime.store(0);
            m_pausedAtEos.store(0);
            m_lastInput = 0;
            m_positionOffset = 0;
        }
        m_mediaOffset.store(0);
        m_repeatBase.store(kNoLimit);
        m_bEndOfStream.store(false);
        return Base::ChangeState(state, tStart);
    }
    if (state != State_Stopped || old == State_Stopped)
        return Base::ChangeState(state, tStart);

    SetState(State_Stopped, 0);
    // Decommitting first wakes a worker that waits for an output buffer.
    if (OutputPin())
        OutputPin()->CommitAllocator(false);
    StopWorker();
    {
        std::lock_guard<std::mutex> held(m_heldLock);
        SetHeld(nullptr);
    }
    SetEvent(m_hResume);
    m_bPaused.store(false);
    m_bEndOfStream.store(false);
    return S_OK;
}

HRESULT CCoHaltgate::BeginFlush(int pin)
{
    m_bEndOfStream.store(false);
    m_bFlushing.store(true);
    {
        std::lock_guard<std::mutex> held(m_heldLock);
        SetHeld(nullptr);
    }
    SetEvent(m_hResume);
    return Base::BeginFlush(pin);
}

HRESULT CCoHaltgate::EndFlush(int pin)
{
    m_bFlushing.store(false);
    return Base::EndFlush(pin);
}

HRESULT CCoHaltgate::NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    {
        std::lock_guard<std::mutex> pauseLock(m_pauseLock);
        std::lock_guard<std::mutex> held(m_heldLock);
        m_pausedTime.store(0);
        m_pausedAtEos.store(0);
        m_positionOffset = start;
    }
    m_segmentStop.store(stop);
    m_bEndOfStream.store(false);
    if (!m_bPaused.load())
        StopWorker();
    return Base::NewSegment(pin, start, stop, rate);
}

HRESULT CCoHaltgate::EndOfStream(int pin)
{
    m_bEndOfStream.store(true);
    return Base::EndOfStream(pin);
}

}  // namespace haltgate
