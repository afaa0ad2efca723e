// The rate keeper: an in-place transform that releases each sample no
// earlier than the graph's reference clock allows, so a source faster than
// real time is held to the clock's pace (a little faster with a rate factor
// above 1, a little ahead by the time ahead). Uncompressed PCM is re-cut into
// 10 ms buffers first. No thread and no property page of its own: the
// waiting happens on the upstream streaming thread.
#pragma once

#include <atomic>
#include <mutex>
#include "framework/heap_buffer.h"
#include "framework/transfilter.h"
#include "paceward_iface.h"

namespace paceward {

class CCoPaceward;

class CCoPacewardIn : public CInputPin<CCoPacewardIn, CCoPaceward, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CCoPacewardIn]"; }
    // No reconnection while paused or running, not even by the same peer.
    static constexpr bool CanReconnectWhileRunning() { return false; }
};

class CCoPacewardOut : public COutputPin<CCoPacewardOut, CCoPaceward, CMTSingleEx>,
                       public CTransInPlaceAllocator<CCoPacewardOut> {
public:
    const char* GetObjectName() const override { return "[CCoPacewardOut]"; }
    // Audio keeps eight buffers downstream: the re-cut pieces take their
    // buffers while the input sample is still held.
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
};

class CCoPaceward : public CTransInPlaceFilter<CCoPaceward, CCoPacewardIn, CCoPacewardOut>, public IPaceward {
    using Base = CTransInPlaceFilter<CCoPaceward, CCoPacewardIn, CCoPacewardOut>;

public:
    // The clock offset before a first paced sample has taken one.
    static constexpr REFERENCE_TIME kNoOffset = INT64_MIN;
    static constexpr REFERENCE_TIME kDefaultTimeAhead = 400000;  // 40 ms
    static constexpr LONG kAudioBuffers = 8;

    CCoPaceward();
    ~CCoPaceward() override;
    const char* GetObjectName() const override { return "CCoPaceward"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoPaceward; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IPaceward
    HRESULT SetTimeAhead(int64_t rt) override;
    HRESULT GetTimeAhead(int64_t* p) override;
    HRESULT KeepRate(LONG keep) override;
    HRESULT IsKeepRate(LONG* pb) override;

    // ---- framework hooks
    HRESULT NotifyAllocator(int pin, IMemAllocator* allocator, BOOL bReadOnly);
    HRESULT Receive(int pin, IMediaSample* sample);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT BeginFlush(int pin);
    HRESULT EndFlush(int pin);
    HRESULT EndOfStream(int pin);

private:
    // The input's PCM format when it can be re-cut and re-stamped: wFormatTag
    // 1 with a block size, a byte rate and at least one frame in 10 ms.
    const WAVEFORMATEX* CutFormat() const;
    // The body of Receive; re-cut pieces come back here (piece = true) on
    // the same thread with the pacing lock held.
    HRESULT ReceiveSample(IMediaSample* sample, bool piece);
    // Holds the thread until the clock reaches the sample's time.
    HRESULT WaitForTime(IReferenceClock* clock, REFERENCE_TIME start);
    // Ends a pending clock advise and releases the thread that waits on it.
    void CancelAdvise();
    // Pacing lock held: cuts the PCM into 10 ms pieces, the carry first.
    HRESULT SplitAudioSample(IMediaSample* sample, const WAVEFORMATEX* wfx);
    // Pacing lock held: the carried bytes as one short piece.
    HRESULT SendCarry();
    // Pacing lock held: a buffer of the output's allocator for `cb` bytes.
    HRESULT GetPieceBuffer(DWORD cb, IMediaSample** piece, BYTE** data);
    // Pacing lock held: empties the carry when a flush or stop asked for it.
    void DropStaleCarry();
    HRESULT Deliver(IMediaSample* sample);

    std::recursive_mutex m_pacingLock;
    std::atomic<REFERENCE_TIME> m_timeAhead{kDefaultTimeAhead};
    std::mutex m_adviseLock;                    // the pending advise and its clock
    DWORD_PTR m_adviseCookie = 0;               // (advise lock)
    IReferenceClock* m_pAdviseClock = nullptr;  // (advise lock)
    HANDLE m_hAdvise = nullptr;                 // auto reset: the clock's signal
    HANDLE m_hWake = nullptr;                   // manual reset: holds the thread while paused
    std::atomic<bool> m_bFlushing{false};
    std::atomic<LONGLONG> m_position{0};    // PCM frames; written by the thread under the pacing lock
    CVirtualBuffer m_carry;                 // (pacing lock) less than one piece of PCM
    std::atomic<bool> m_bDropCarry{false};  // a flush or stop made the carry stale
    std::atomic<bool> m_bKeepRate{true};
    std::atomic<double> m_rateFactor{1.0};
    std::atomic<REFERENCE_TIME> m_clockOffset{kNoOffset};
};

}  // namespace paceward
