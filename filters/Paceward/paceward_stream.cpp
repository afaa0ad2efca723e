// The rate keeper's streaming: pacing against the reference clock, the
// re-cut of PCM into 10 ms pieces with the carry between input samples, and
// the state, flush and end-of-stream hooks that release a waiting thread.
//
// The upstream streaming thread holds the pacing lock while it waits on the
// clock; re-cut pieces are paced by calls on the same thread under the same
// (reentrant) lock. State changes and flushes take no pacing lock: they end
// the pending advise under the advise lock, a leaf lock, and set the events.
// The carry is touched only by the streaming thread under the pacing lock;
// a flush or stop only marks it stale.
#include <cstdint>
#include <cstring>
#include "framework/guards.h"
#include "framework/media_type.h"
#include "framework/ref_time.h"
#include "paceward.h"
#include "paceward_audio.h"
#include "platform/sync.h"

namespace paceward {

namespace {

constexpr REFERENCE_TIME kPiece = 100000;  // 10 ms

// a - b in two's complement: clock and stream times may be anywhere in the
// 64-bit range.
REFERENCE_TIME WrapSub(REFERENCE_TIME a, REFERENCE_TIME b)
{
    return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

const WAVEFORMATEX* CCoPaceward::CutFormat() const
{
    const WAVEFORMATEX* wfx = GetWaveFormat(&InputPin()->MediaType().m_mt);
    if (!wfx || wfx->wFormatTag != 1)
        return nullptr;
    // Without a block size or byte rate the stream has no frames to count:
    // it is paced by its own times, as other data.
    if (wfx->nBlockAlign == 0 || wfx->nAvgBytesPerSec == 0 || AudioTimeToBytes(kPiece, wfx, FALSE) == 0)
        return nullptr;
    return wfx;
}

// ---------------------------------------------------------------- receive

HRESULT CCoPaceward::Receive(int, IMediaSample* sample)
{
    return ReceiveSample(sample, false);
}

HRESULT CCoPaceward::ReceiveSample(IMediaSample* sample, bool piece)
{
    if (!sample)
        return E_UNEXPECTED;
    std::unique_lock<std::recursive_mutex> pacing(m_pacingLock);
    if (!piece)
        DropStaleCarry();
    // The clock changes only while the graph is stopped: once this thread has
    // seen Running, the clock it reads stays for the run.
    IReferenceClock* clock = GetFilterState() == State_Running && m_bKeepRate.load() ? GetClock() : nullptr;
    if (clock) {
        REFERENCE_TIME start = 0, stop = 0;
        HRESULT hr = S_OK;
        if (const WAVEFORMATEX* wfx = CutFormat()) {
            // A long buffer is re-cut; so is any buffer while PCM waits in the
            // carry, which must go out first.
            if (!piece && (static_cast<uint64_t>(GetAudioSampleMilliseconds(sample, wfx, false)) * 10000 > kPiece ||
                           m_carry.Size() > 0)) {
                if (GetAudioSampleFrames(sample, wfx) == 0)
                    return S_FALSE;
                return SplitAudioSample(sample, wfx);
            }
            const DWORD frames = GetAudioSampleFrames(sample, wfx);
            if (frames == 0)
                return S_FALSE;  // not one whole frame: dropped
            LONGLONG mStart = 0, mStop = 0;
            if (sample->GetMediaTime(&mStart, &mStop) != S_OK) {
                mStart = m_position.load();
                mStop = static_cast<LONGLONG>(static_cast<uint64_t>(mStart) + frames);
                sample->SetMediaTime(&mStart, &mStop);
            }
            m_position.store(mStop);
            start = AudioFramesToTime(mStart, wfx, false);
            stop = AudioFramesToTime(mStop, wfx, false);
            sample->SetTime(&start, &stop);
        } else {
            sample->GetTime(&start, &stop);
        }
        hr = WaitForTime(clock, start);
        if (FAILED(hr))
            return hr;
    } else if (!piece && m_carry.Size() > 0) {
        // Pacing stopped while PCM waited in the carry: it goes out first.
        HRESULT hr = SendCarry();
        if (FAILED(hr))
            return hr;
    }
    if (!piece)
        pacing.unlock();
    return Deliver(sample);
}

HRESULT CCoPaceward::WaitForTime(IReferenceClock* clock, REFERENCE_TIME start)
{
    REFERENCE_TIME now = 0;
    HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME offset = m_clockOffset.load();
    if (offset == kNoOffset) {
        offset = WrapSub(now, start);
        m_clockOffset.store(offset);
    }
    now = WrapSub(now, offset);  // the clock in stream time
    const REFERENCE_TIME wait =
        RoundTime((static_cast<double>(start) - static_cast<double>(m_timeAhead.load())) / m_rateFactor.load());
    if (wait <= now)
        return S_OK;
    {
        std::lock_guard<std::mutex> lock(m_adviseLock);
        // An old signal (a flush or stop that found no waiter) must not let
        // this sample go early; one that comes from here on ends the wait.
        ResetEvent(m_hAdvise);
        if (m_bFlushing.load() || GetFilterState() != State_Running)
            return S_OK;
        DWORD_PTR cookie = 0;
        hr = clock->AdviseTime(offset, wait, reinterpret_cast<HEVENT>(m_hAdvise), &cookie);
        if (FAILED(hr))
            return hr;
        m_adviseCookie = cookie;
        clock->AddRef();
        m_pAdviseClock = clock;
    }
    WaitForSingleObject(m_hAdvise, INFINITE);
    std::lock_guard<std::mutex> lock(m_adviseLock);
    m_adviseCookie = 0;
    if (m_pAdviseClock) {
        m_pAdviseClock->Release();
        m_pAdviseClock = nullptr;
    }
    return S_OK;
}

void CCoPaceward::CancelAdvise()
{
    std::lock_guard<std::mutex> lock(m_adviseLock);
    if (m_adviseCookie && m_pAdviseClock)
        m_pAdviseClock->Unadvise(m_adviseCookie);
    m_adviseCookie = 0;
    SetEvent(m_hAdvise);
}

HRESULT CCoPaceward::Deliver(IMediaSample* sample)
{
    if (m_bFlushing.load())
        return S_FALSE;
    ComPtr<IMediaSample> out;
    HRESULT hr = OutputSampleFor(sample, &out, FailedCopy::Delivered);
    if (FAILED(hr))
        return hr;
    // Upstream hears how the delivery went, whatever became of the type.
    HRESULT typeResult = S_OK;
    hr = DeliverOutputSample(out, &typeResult);
    // Paused, the thread waits here with the sample it sent.
    if (GetFilterState() == State_Paused)
        WaitForSingleObject(m_hWake, INFINITE);
    return hr;
}

// ---------------------------------------------------------------- re-cut

void CCoPaceward::DropStaleCarry()
{
    if (m_bDropCarry.exchange(false))
        m_carry.SetSize(0);
}

HRESULT CCoPaceward::GetPieceBuffer(DWORD cb, IMediaSample** piece, BYTE** data)
{
    *piece = nullptr;
    IMemAllocator* allocator = OutputPin() ? OutputPin()->GetAllocator() : nullptr;
    IMediaSample* sample = nullptr;
    if (!allocator || FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0)) || !sample)
        return E_FAIL;
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p)) || !p) {
        sample->Release();
        return E_FAIL;
    }
    // Nothing is written into a buffer too small for the piece.
    if (sample->GetSize() < 0 || static_cast<DWORD>(sample->GetSize()) < cb) {
        sample->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    *piece = sample;
    *data = p;
    return S_OK;
}

HRESULT CCoPaceward::SplitAudioSample(IMediaSample* sample, const WAVEFORMATEX* wfx)
{
    BYTE* source = nullptr;
    HRESULT hr = sample->GetPointer(&source);
    if (FAILED(hr))
        return hr;
    // Only the bytes the buffer has: a length beyond it is not trusted.
    const LONG size = sample->GetSize();
    LONG length = sample->GetActualDataLength();
    if (length > size)
        length = size;
    DWORD remaining = length > 0 && source ? static_cast<DWORD>(length) : 0;
    LONGLONG mStart = 0, mStop = 0;
    const bool hasMediaTimes = sample->GetMediaTime(&mStart, &mStop) == S_OK;
    const DWORD chunk = AudioTimeToBytes(kPiece, wfx, FALSE);
    const LONGLONG pieceFrames = AudioTimeToSamples(kPiece, wfx, FALSE);

    while (static_cast<uint64_t>(m_carry.Size()) + remaining >= chunk) {
        IMediaSample* piece = nullptr;
        BYTE* data = nullptr;
        hr = GetPieceBuffer(chunk, &piece, &data);
        if (FAILED(hr))
            return hr;
        const DWORD carried = m_carry.Size();
        if (carried) {
            // The carried frames come first.
            mStart -= carried / wfx->nBlockAlign;
            std::memcpy(data, m_carry.Data(), carried);
            m_carry.SetSize(0);
        }
        std::memcpy(data + carried, source, chunk - carried);
        source += chunk - carried;
        remaining -= chunk - carried;
        piece->SetActualDataLength(static_cast<LONG>(chunk));
        if (hasMediaTimes) {
            mStop = mStart + pieceFrames;
            piece->SetMediaTime(&mStart, &mStop);
            mStart = mStop;
        }
        hr = ReceiveSample(piece, true);
        piece->Release();
        if (hr != S_OK)
            return hr;
    }
    // What a flush cut short is not kept for the stream after it.
    if (m_bFlushing.load()) {
        m_carry.SetSize(0);
        return S_FALSE;
    }
    if (remaining > 0) {
        const DWORD at = m_carry.Size();
        hr = m_carry.Grow(at + remaining);
        if (FAILED(hr))
            return hr;
        std::memcpy(m_carry.Data() + at, source, remaining);
    }
    return S_OK;
}

HRESULT CCoPaceward::SendCarry()
{
    const DWORD carried = m_carry.Size();
    if (carried == 0)
        return S_OK;
    IMediaSample* piece = nullptr;
    BYTE* data = nullptr;
    HRESULT hr = GetPieceBuffer(carried, &piece, &data);
    if (FAILED(hr))
        return hr;
    std::memcpy(data, m_carry.Data(), carried);
    m_carry.SetSize(0);
    piece->SetActualDataLength(static_cast<LONG>(carried));
    hr = ReceiveSample(piece, true);
    piece->Release();
    return hr;
}

// ---------------------------------------------------------------- state, flush, end of stream

HRESULT CCoPaceward::ChangeState(FILTER_STATE state, REFERENCE_TIME tStart)
{
    const FILTER_STATE old = GetFilterState();
    // A thread that sees Paused finds the wake event already reset.
    if (state == State_Paused)
        ResetEvent(m_hWake);
    const HRESULT hr = Base::ChangeState(state, tStart);
    if (state == State_Running) {
        m_position.store(0);
        m_clockOffset.store(kNoOffset);
    }
    switch (GetFilterState()) {
    case State_Paused:
        // A new run starts without the PCM of the last one.
        if (old == State_Stopped)
            m_bDropCarry.store(true);
        break;
    case State_Stopped:
        m_bDropCarry.store(true);
        CancelAdvise();
        SetEvent(m_hWake);
        break;
    case State_Running: SetEvent(m_hWake); break;
    }
    return hr;
}

HRESULT CCoPaceward::BeginFlush(int pin)
{
    m_bFlushing.store(true);
    m_bDropCarry.store(true);
    const FILTER_STATE state = GetFilterState();
    if (state == State_Paused)
        SetEvent(m_hWake);
    else if (state == State_Running)
        CancelAdvise();
    return Base::BeginFlush(pin);
}

HRESULT CCoPaceward::EndFlush(int pin)
{
    const HRESULT hr = Base::EndFlush(pin);
    m_bFlushing.store(false);
    if (GetFilterState() == State_Paused)
        ResetEvent(m_hWake);
    return hr;
}

HRESULT CCoPaceward::EndOfStream(int pin)
{
    {
        // The last PCM of the stream goes out before its end.
        std::lock_guard<std::recursive_mutex> pacing(m_pacingLock);
        DropStaleCarry();
        if (!m_bFlushing.load() && !IsStopped())
            SendCarry();
        m_carry.SetSize(0);
    }
    return Base::EndOfStream(pin);
}

}  // namespace paceward
