// The stream buffer filter: a two-pin transform filter that copies every
// input sample into a queue of its own and plays the queue out on its output
// from an output thread (or, in synchronous mode, from the upstream thread),
// with a play position the application moves at run time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include "block_store.h"
#include "buffer_entry.h"
#include "framework/proppage.h"
#include "framework/transfilter.h"
#include "framework/worker_thread.h"
#include "timeshelf2_iface.h"

namespace timeshelf2 {

class CCoHoldtank;

class CCoHoldtankIn : public CInputPin<CCoHoldtankIn, CCoHoldtank, CMTSingle> {
    using Base = CInputPin<CCoHoldtankIn, CCoHoldtank, CMTSingle>;

public:
    const char* GetObjectName() const override { return "[CCoHoldtankIn]"; }
    // A live connection is never re-made while the filter streams.
    static constexpr bool CanReconnectWhileRunning() { return false; }
    // IPin, IQualityControl and IMemInputPin only.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
};

class CCoHoldtankOut : public COutputPin<CCoHoldtankOut, CCoHoldtank, CMTSingle>,
                       public CStdAllocator<CCoHoldtankOut, 0> {
public:
    const char* GetObjectName() const override { return "[CCoHoldtankOut]"; }
    // The pin's own current type only, never the upstream pin's.
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
};

class CCoHoldtank : public CTransFilter<CCoHoldtank, CCoHoldtankIn, CCoHoldtankOut, FrameworkAnsi>,
                    public ISpecifyPropertyPagesImpl<CCoHoldtank>,
                    public ITimeshelf {
    using Base = CTransFilter<CCoHoldtank, CCoHoldtankIn, CCoHoldtankOut, FrameworkAnsi>;

public:
    CCoHoldtank();
    ~CCoHoldtank() override;

    const char* GetObjectName() const override { return "CCoHoldtank"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoHoldtank; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_HoldtankPage; }
    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- ITimeshelf
    HRESULT SetBufferSize(eTHTimeFormat eFormat, LONGLONG llValue) override;
    HRESULT GetBufferSize(eTHTimeFormat eFormat, LONGLONG* pllValue) override;
    HRESULT GetBufferPos(eTHTimeFormat eFormat, LONGLONG* pllCur, LONGLONG* pllBuffered) override;
    HRESULT SetBufferPos(eTHTimeFormat eFormat, LONGLONG llValue) override;
    HRESULT SetSyncMode(LONG bSyncMode) override;
    HRESULT IsSyncMode(LONG* pbSyncMode) override;
    HRESULT GetStatistics(TSHF_STATISTICS* pStat) override;
    HRESULT PausePlaying() override;
    HRESULT ContinuePlaying() override;
    HRESULT IsPaused() override;
    HRESULT Flush() override;
    HRESULT SetOutputThreadPriority(int nPriority, int nSleep) override;
    HRESULT DuplicateIfSkipped(LONG bDuplicate) override;
    HRESULT IsDuplicateIfSkipped(LONG* pbDuplicate) override;
    HRESULT SetMinFramesNumber(int nMinCount) override;
    HRESULT GetMinFramesNumber(int* pnMinCount) override;
    HRESULT UseDynamicBuffer(LONG bDynamic) override;
    HRESULT IsDynamicBuffer(LONG* pbDynamic) override;

    // ---- framework hooks
    bool CheckMediaType(int index, const AM_MEDIA_TYPE* pmt);
    HRESULT OnPinConnected(int index);
    HRESULT TryUpstreamTypes(int, IPin*) { return VFW_E_NO_ACCEPTABLE_TYPES; }
    HRESULT GetAllocator(int index, IMemAllocator** ppAllocator);
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return S_OK; }
    HRESULT GetAllocatorRequirements(int index, ALLOCATOR_PROPERTIES* pProps);
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
    HRESULT Receive(int index, IMediaSample* sample);
    HRESULT EndOfStream(int index);
    HRESULT BeginFlush(int index);
    HRESULT EndFlush(int index);
    HRESULT NewSegment(int index, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);

    static bool IsBufferableMediaType(const AM_MEDIA_TYPE* pmt);

    // ---- unit conversion
    LONG ValueToFrames(eTHTimeFormat unit, LONGLONG value) const;
    LONGLONG FramesToValue(eTHTimeFormat unit, LONG frames) const;

    // Bytes of sample storage the filter holds committed: the block store's
    // region and the dynamic copies.
    ULONGLONG CommittedBytes() const;
    // Block pointers the free-block list holds.
    size_t ListedFreeBlocks();
    // The output thread's handle while it runs (null otherwise).
    HANDLE OutputThreadHandle();

private:
    // ---- connections
    HRESULT RetypeUpstream(const AM_MEDIA_TYPE* pmt);

    // ---- queue and sizing
    HRESULT ComputeBufferLimits();
    void AddEntry(CBufferEntry&& entry);
    bool FreeDynamicSpace();
    void ReleaseBuffers();
    HRESULT ObtainStorage(IMediaSample* sample, BYTE** storage, LONG* size);
    void ReturnStorage(BYTE* storage, LONG size);
    void RemoveOldestEntry();
    void RemoveAllEntries();
    // An entry that leaves the queue (or is passed over) before it was
    // played: the stream events it carries are kept for the output thread.
    void NoteUnplayed(CBufferEntry& entry);
    void QueueDuplicates(const CBufferEntry& newest, LONG count, REFERENCE_TIME duration, bool forward,
                         const CBufferEntry& incoming);
    void RefreshQueueStatistics();

    // ---- output
    static unsigned OutputThreadEntry(void* owner);
    unsigned OutputThreadProc();
    void PlayNext();
    void DeliverPendingEvents();
    HRESULT GetDeliveryBuffer(IMediaSample** out);
    HRESULT PrepareOutputSample(IMediaSample* sample);
    HRESULT SetOutputMediaType(const AM_MEDIA_TYPE* pmt);
    HRESULT FillOutputSample(const CBufferEntry& source, IMediaSample* sample);
    HRESULT ReceiveSync(CBufferEntry& incoming);
    // Sleeps, but returns at once (false) when the output is being stopped.
    bool IdleUnlessStopping(DWORD milliseconds);
    void StartOutputThread();
    void StopOutputThread();
    void CallPeer(LONG marker);
    HRESULT QueueOrForward(LONG marker);
    // The setters that need the Stopped state.
    HRESULT SetWhileStopped(std::atomic<bool>& flag, LONG value);

    // ---- settings
    std::atomic<bool> m_bSyncMode{false};
    CRITICAL_SECTION m_csSettings;
    LONGLONG m_llBufferSize = 1000;
    eTHTimeFormat m_eBufferUnit = eTHTF_Frames;
    LONGLONG m_llStartPos = 0;
    eTHTimeFormat m_eStartUnit = eTHTF_Frames;
    std::atomic<bool> m_bPaused{false};

    CBlockStore m_blocks;
    CRITICAL_SECTION m_csFreeBlocks;
    CFreeBlocks m_freeBlocks;
    std::atomic<bool> m_bDynamic{false};
    std::atomic<bool> m_bDataSeen{false};

    // ---- statistics (what the streaming sides keep)
    CRITICAL_SECTION m_csStats;
    struct Counters {
        std::atomic<LONGLONG> rtFirstSample{0};
        std::atomic<LONGLONG> rtLastSample{0};
        std::atomic<LONG> lFramesBuffered{0};
        std::atomic<LONG> lTotalFramesIn{0};
        std::atomic<LONG> lTotalFramesOut{0};
        std::atomic<int32_t> nSkippedIn{0};
        std::atomic<int32_t> nSkippedOut{0};
        std::atomic<LONGLONG> llTotalBytes{0};
        void Reset();
    } m_stats;
    std::atomic<DWORD> m_dwFirstTick{0};
    std::atomic<DWORD> m_dwLastInTick{0};
    std::atomic<DWORD> m_dwLastOutTick{0};

    // ---- the queue
    CRITICAL_SECTION m_csBuffer;
    std::deque<CBufferEntry> m_entries;
    std::atomic<LONG> m_nPlayPos{0};
    std::atomic<LONG> m_nBlockSize{0};
    std::atomic<LONG> m_nMaxFrames{0};
    std::atomic<REFERENCE_TIME> m_rtFrameDuration{0};
    // Gaps are looked for only when the frame duration came from the type.
    std::atomic<bool> m_bDurationFromType{false};
    // Set while the output's connection re-types the upstream connection.
    std::atomic<bool> m_bRetypingInput{false};
    REFERENCE_TIME m_rtPlayingOffset = 0;
    bool m_bAdvancing = false;
    std::atomic<ULONGLONG> m_dynamicBytes{0};

    // ---- the output thread
    CWorkerThread m_thread;
    std::mutex m_threadLock;  // start, stop and the priority call
    std::atomic<int> m_nPriority{0};
    std::atomic<int> m_nOutputSleep{0};
    std::atomic<bool> m_bDuplicateIfSkipped{true};
    std::atomic<int> m_nMinFrames{0};
    // Stream events of entries that left the queue unplayed, delivered by
    // the output thread; whether a flush went downstream without its end.
    LONG m_nPendingEos = 0;
    bool m_bPendingEndFlush = false;
    std::atomic<bool> m_bDownstreamFlushing{false};
    std::mutex m_idleLock;
    std::condition_variable m_idleWake;
    bool m_bStopping = false;
};

}  // namespace timeshelf2
