// The pause filter: an in-place transform that can soft-pause a running
// stream. While paused the graph keeps running: downstream receives silent
// audio and the last frame again and again, and once it plays again every
// later sample is shifted by the time spent paused.
#pragma once

#include <atomic>
#include <mutex>
#include "framework/heap_buffer.h"
#include "framework/proppage.h"
#include "framework/transfilter.h"
#include "framework/worker_thread.h"
#include "haltgate_iface.h"
#include "held_frame.h"

namespace haltgate {

class CCoHaltgate;

class CCoHaltgateIn : public CInputPin<CCoHaltgateIn, CCoHaltgate, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CCoHaltgateIn]"; }
    // No reconnection while paused or running, not even by the same peer.
    static constexpr bool CanReconnectWhileRunning() { return false; }
    // The held frame keeps one upstream buffer: upstream gets at least four.
    static constexpr LONG MinimumUpstreamBuffers() { return 4; }
};

class CCoHaltgateOut : public COutputPin<CCoHaltgateOut, CCoHaltgate, CMTSingleEx>,
                       public CTransInPlaceAllocator<CCoHaltgateOut> {
public:
    const char* GetObjectName() const override { return "[CCoHaltgateOut]"; }
    // The stream position of the filter (IHaltgate::GetStreamPosition).
    HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
    // Upstream's answer with the current position replaced by the filter's.
    HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
};

class CCoHaltgate : public CTransInPlaceFilter<CCoHaltgate, CCoHaltgateIn, CCoHaltgateOut>,
                    public ISpecifyPropertyPagesImpl<CCoHaltgate>,
                    public IHaltgate {
    using Base = CTransInPlaceFilter<CCoHaltgate, CCoHaltgateIn, CCoHaltgateOut>;

public:
    // The no-limit value of the remaining pause and the unset repeat base.
    static constexpr double kNoLimit = -9223372036854775808.0;

    CCoHaltgate();
    ~CCoHaltgate() override;
    const char* GetObjectName() const override { return "CCoHaltgate"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoHaltgate; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_HaltgatePage; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IHaltgate
    HRESULT SoftPause(int64_t rt) override;
    HRESULT SoftPlay() override;
    HRESULT IsSoftPause(LONG* pb) override;
    HRESULT GetPauseDuration(int64_t* p) override;
    HRESULT GetStreamPosition(int64_t* p) override;
    HRESULT IsEOS(LONG* pb) override;
    HRESULT SoftPauseVB(double seconds) override;
    HRESULT GetPauseDurationVB(double* p) override;
    HRESULT GetStreamPositionVB(double* p) override;
    HRESULT SetLiveMode(LONG live) override;
    HRESULT IsLiveMode(LONG* pb) override;
    HRESULT SetLivePositions(double seconds) override;

    // ---- framework hooks
    HRESULT Receive(int pin, IMediaSample* sample);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT BeginFlush(int pin);
    HRESULT EndFlush(int pin);
    HRESULT NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT EndOfStream(int pin);

private:
    // One input sample as Receive sees it.
    struct ReceivedSample {
        IMediaSample* sample = nullptr;
        HeldTimes times;      // its times as received (GetTime)
        bool live = false;    // live mode
        bool pack = false;    // a packet (VLPK) stream
        bool hold = false;    // normal mode, and a frame to hold
        bool repeat = false;  // the pause repeats it once it has gone out
    };

    HRESULT AnswerSeconds(HRESULT (CCoHaltgate::*get)(int64_t*), double* p);
    static unsigned PauseThreadProc(void* owner);
    HRESULT SendHeldFrame();
    HRESULT DeinterlaceHeldFrame(IMediaSample* sample);

    // Held lock held: the held frame becomes the filter's own copy (once
    // deinterlaced); one that cannot be copied is dropped.
    void MakeHeldOwn();
    // Held lock held: replaces the held frame (null releases it).
    void SetHeld(IMediaSample* sample);
    // Starts the worker that repeats the held frame; StopWorker tells it to
    // end and joins it. The two are serialised, and neither is called with
    // the pause or the held lock held (the worker takes them).
    void StartWorker();
    void StopWorker();
    // Zeroes the PCM of a paused input sample.
    void BlankSample(IMediaSample* sample, bool pack);
    // Gives the held packet's audio items `n` bytes of silence each, n from
    // the duration d per stream (d < 0: the input's PCM lengths, see live mode).
    void SilenceHeldAudio(IMediaSample* held, double d);
    void MatchHeldAudio(IMediaSample* held, IMediaSample* input);
    // A copy of the held frame in a new output buffer (null when there is none).
    HRESULT CopyOfHeld(IMediaSample* held, IMediaSample** out, bool waitForFilterLock);
    // Live pause, for an input sample: the held frame (the input when there
    // is none yet) stands for it; *frame gets a copy of it, null without a
    // held frame. S_FALSE: the pause has run out, the filter plays again
    // and the input is dropped.
    HRESULT LivePauseFrame(IMediaSample* sample, bool pack, IMediaSample** frame);
    // The times of the sample to send (`out`, with the media times of
    // `source`: the input, or the held frame's copy) and, in normal mode,
    // the input as the held frame; under the held lock, in live mode the
    // pause lock as well.
    void StampAndHold(const ReceivedSample& in, IMediaSample* source, IMediaSample* out);
    // Holds the upstream thread while the worker repeats the held frame,
    // until the pause ends.
    void WaitOutPause();
    IMemInputPin* OutputPeer() const;

    std::mutex m_heldLock;
    IMediaSample* m_pHeld = nullptr;  // (H)
    bool m_bHeldOwn = false;          // (H) the held frame is the filter's own copy
    HeldTimes m_heldTimes;            // (H) the times the held input went out with
    CVirtualBuffer m_scratch;         // (H) deinterlacing work memory

    std::atomic<bool> m_bLive{false};
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bEndOfStream{false};
    std::atomic<bool> m_bNegative{false};
    std::atomic<bool> m_bFlushing{false};
    HANDLE m_hResume = nullptr;
    std::atomic<double> m_remaining{kNoLimit};
    std::atomic<LONGLONG> m_mediaOffset{0};
    std::atomic<double> m_repeatBase{kNoLimit};
    std::atomic<double> m_pausedTime{0};
    std::atomic<double> m_pausedAtEos{0};
    std::atomic<double> m_frameDuration{0};
    double m_audioCarry[16] = {};         // pause lock
    REFERENCE_TIME m_positionOffset = 0;  // (H)
    std::atomic<REFERENCE_TIME> m_segmentStop{0};
    REFERENCE_TIME m_lastInput = 0;  // (H)
    CWorkerThread m_worker;
    std::mutex m_workerLock;                  // Start and Stop of the worker
    std::atomic<bool> m_bWorkerAlive{false};  // started and not yet joined
    std::atomic<DWORD> m_workerThreadId{0};
    std::mutex m_pauseLock;
};

}  // namespace haltgate
