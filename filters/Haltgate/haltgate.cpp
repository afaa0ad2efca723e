// The pause filter object: construction, IHaltgate and the output pin's
// position answers. The streaming side is in haltgate_stream.cpp.
#include "haltgate.h"

#include "framework/guards.h"
#include "haltgate_time.h"
#include "platform/sync.h"

namespace haltgate {

namespace {

// Events are signalled or reset only through a valid handle.
bool IsValidHandle(HANDLE* h)
{
    // A null pointer, a null handle and INVALID_HANDLE_VALUE are all rejected.
    return h && *h && *h != INVALID_HANDLE_VALUE;
}

// pb is optional: callers such as the property page pass null and read only the return value, S_OK
// when on and S_FALSE when off.
HRESULT AnswerFlag(bool on, LONG* pb)
{
    if (pb)
        *pb = on ? 1 : 0;
    return on ? S_OK : S_FALSE;
}

}  // namespace

// ---------------------------------------------------------------- output pin

HRESULT CCoHaltgateOut::GetCurrentPosition(LONGLONG* pCurrent)
{
    CCoHaltgate* f = GetFilter();
    return f ? f->GetStreamPosition(pCurrent) : E_UNEXPECTED;
}

HRESULT CCoHaltgateOut::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    // Upstream's answer comes first and its failure is returned unchanged; only on success is
    // *pCurrent replaced with the filter's stream position.
    HRESULT hr = COutputPin::GetPositions(pCurrent, pStop);
    if (FAILED(hr))
        return hr;
    return GetCurrentPosition(pCurrent);
}

// ---------------------------------------------------------------- object

CCoHaltgate::CCoHaltgate() = default;

CCoHaltgate::~CCoHaltgate()
{
    // The worker is joined first, because it may still set the resume event through SoftPlay and
    // copy the held frame.
    StopWorker();
    if (m_hResume)
        CloseHandle(m_hResume);
    m_scratch.Free();
    SetHeld(nullptr);
}

HRESULT CCoHaltgate::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IHaltgate)
        return ReturnInterface(static_cast<IHaltgate*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

HRESULT CCoHaltgate::FinalConstruct()
{
    // Manual-reset and initially signalled: WaitOutPause resets it before waiting, and SoftPlay, a
    // flush or a stop sets it.
    m_hResume = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!m_hResume)
        return E_OUTOFMEMORY;
    return CreatePinsAndMarshaler("In", "Out");
}

void CCoHaltgate::FinalRelease()
{
    StopWorker();
    ReleaseMarshaler();
    ReleasePins();
}

// ---------------------------------------------------------------- IHaltgate

HRESULT CCoHaltgate::SoftPause(int64_t rt)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_pauseLock);
        if (!m_bPaused.load()) {
            // Only on entering the pause, outside live mode, is the worker started here: after end
            // of stream, or for a negative rt; otherwise the next blanked input starts it in
            // WaitOutPause.
            start = !m_bLive.load() && (m_bEndOfStream.load() || rt < 0);
            m_bPaused.store(true);
            // The event carries rt in milliseconds: rt = 20,000,000 (2 s) gives 2000.
            if (IMediaEventSink* sink = GetEventSink())
                sink->Notify(EC_HALTGATE_PAUSE, static_cast<LONG_PTR>(RoundTime(static_cast<double>(rt) / 10000.0)),
                             m_bEndOfStream.load() ? 1 : 0);
        }
        // rt = 0 means no limit; a negative rt is stored negative until the next blanked input
        // makes it positive. A call while already paused only replaces the limit and sends no
        // event.
        m_remaining.store(rt == 0 ? kNoLimit : static_cast<double>(rt));
        m_bNegative.store(rt < 0);
    }
    // Started outside the pause lock: starting joins a worker that is still
    // ending, and that one may be waiting for the lock.
    if (start)
        StartWorker();
    return S_OK;
}

HRESULT CCoHaltgate::SoftPlay()
{
    // exchange lets only the call that ends the pause notify and wake; repeated calls return S_OK
    // at once.
    if (!m_bPaused.exchange(false))
        return S_OK;
    const bool eos = m_bEndOfStream.load();
    if (IMediaEventSink* sink = GetEventSink())
        sink->Notify(EC_HALTGATE_PLAY, 0, eos ? 1 : 0);
    IPin* peer = OutputPin() ? OutputPin()->GetConnected() : nullptr;
    if (GetFilterState() == State_Paused && peer) {
        peer->BeginFlush();
        peer->EndFlush();
    }
    // Play ends the repetition: the worker leaves after its current step.
    m_worker.RequestStop();
    if (IsValidHandle(&m_hResume))
        SetEvent(m_hResume);
    if (eos) {
        // No repeated frame may follow the end of the stream.
        if (m_workerThreadId.load() != GetCurrentThreadId())
            StopWorker();
        if (peer)
            peer->EndOfStream();
    }
    // Releasing the held frame lets the next live pause hold a fresh input, since LivePauseFrame
    // takes one only when none is held.
    if (m_bLive.load()) {
        std::lock_guard<std::mutex> held(m_heldLock);
        SetHeld(nullptr);
    }
    return S_OK;
}

HRESULT CCoHaltgate::IsSoftPause(LONG* pb)
{
    return AnswerFlag(m_bPaused.load(), pb);
}
HRESULT CCoHaltgate::IsEOS(LONG* pb)
{
    return AnswerFlag(m_bEndOfStream.load(), pb);
}
HRESULT CCoHaltgate::IsLiveMode(LONG* pb)
{
    return AnswerFlag(m_bLive.load(), pb);
}

HRESULT CCoHaltgate::SetLiveMode(LONG live)
{
    m_bLive.store(live != 0);
    return S_OK;
}

HRESULT CCoHaltgate::GetPauseDuration(int64_t* p)
{
    if (!p)
        return E_POINTER;
    std::lock_guard<std::mutex> held(m_heldLock);
    *p = RoundTime(m_pausedTime.load()) - RoundTime(m_pausedAtEos.load());
    return S_OK;
}

HRESULT CCoHaltgate::GetStreamPosition(int64_t* p)
{
    if (!p)
        return E_POINTER;
    std::lock_guard<std::mutex> held(m_heldLock);
    // Wrapping sums: positions near the ends of the range stay defined.
    const uint64_t sum = static_cast<uint64_t>(m_lastInput) + static_cast<uint64_t>(m_positionOffset) +
                         static_cast<uint64_t>(RoundTime(m_pausedAtEos.load()));
    *p = static_cast<int64_t>(sum);
    return S_OK;
}

HRESULT CCoHaltgate::SoftPauseVB(double seconds)
{
    LONGLONG rt = 0;
    if (!SecondsToTime(seconds, &rt))
        return E_INVALIDARG;
    return SoftPause(rt);
}

// The VB forms: the 100-ns answer of `get` in seconds.
HRESULT CCoHaltgate::AnswerSeconds(HRESULT (CCoHaltgate::*get)(int64_t*), double* p)
{
    if (!p)
        return E_POINTER;
    int64_t value = 0;
    // The getter's result is passed on, and *p is written even when it fails; 25,000,000 gives
    // 2.5.
    HRESULT hr = (this->*get)(&value);
    *p = static_cast<double>(value) / 1e7;
    return hr;
}

HRESULT CCoHaltgate::GetPauseDurationVB(double* p)
{
    return AnswerSeconds(&CCoHaltgate::GetPauseDuration, p);
}
HRESULT CCoHaltgate::GetStreamPositionVB(double* p)
{
    return AnswerSeconds(&CCoHaltgate::GetStreamPosition, p);
}

HRESULT CCoHaltgate::SetLivePositions(double seconds)
{
    LONGLONG t = 0;
    if (!SecondsToTime(seconds, &t))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> held(m_heldLock);
    // The offset is chosen so that, until the next input, GetStreamPosition reads the given
    // seconds plus the time paused and the time paused at end of stream: 5 s with 1 s paused reads
    // 6 s.
    m_positionOffset = TruncTime(static_cast<double>(t) - static_cast<double>(m_lastInput) + m_pausedTime.load());
    return S_OK;
}

}  // namespace haltgate
