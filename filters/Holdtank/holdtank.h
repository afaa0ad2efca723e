// The ring buffer: an in-place filter that keeps the latest samples in a ring
// a client can lock and read back (as the sample, its raw buffer, or a
// top-down RGB32 picture), delivers from its output pin's own thread and
// shifts the times of what it delivers.
//
// Locks besides the framework's: the ring lock and the output queue's lock.
// The receive hook holds at most one of them at a time; a stop takes the
// filter lock, then the ring lock, then stops the delivery thread, then the
// queue lock; a flush takes the input pin lock, then the ring lock (taken and
// released at once), then the queue lock. A type change that a delivered
// sample brought is taken on whichever thread delivered the sample, on the
// output thread under the output pin's lock alone.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include "framework/heap_buffer.h"
#include "framework/policy.h"
#include "framework/proppage.h"
#include "framework/transfilter.h"
#include "holdtank_iface.h"
#include "low_buffer.h"
#include "framework/pin_output_thread.h"

namespace holdtank {

// The wide-text build, with the input requirements left as the filter
// states them (no video or audio defaults on top).
struct HoldtankFramework : FrameworkWide {
    static constexpr bool kInputRequirementDefaults = false;
};

class CCoHoldtank;

class CCoHoldtankIn : public CInputPin<CCoHoldtankIn, CCoHoldtank, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CCoHoldtankIn]"; }
    // No reconnection while paused or running, not even by the same peer.
    static constexpr bool CanReconnectWhileRunning() { return false; }
    // A notified allocator gets at least ring-size buffers.
    LONG MinimumUpstreamBuffers() const;
};

class CCoHoldtankOut : public COutputPin<CCoHoldtankOut, CCoHoldtank, CMTSingleEx>,
                       public CTransInPlaceAllocator<CCoHoldtankOut>,
                       public CPinOutputThread<CCoHoldtankOut, 0> {
public:
    const char* GetObjectName() const override { return "[CCoHoldtankOut]"; }
    // A read-only upstream allocator is never passed on: the filter copies.
    static constexpr bool ShareReadOnlyUpstream() { return false; }
    // {ring size, 1, 1, 0}: the allocator shared in place is sized for the ring.
    void GetOwnRequirements(ALLOCATOR_PROPERTIES* p) const;
    // On the output thread, after each queued sample went downstream.
    void OnSampleDelivered(IMediaSample* sample);
};

class CCoHoldtank : public CTransInPlaceFilter<CCoHoldtank, CCoHoldtankIn, CCoHoldtankOut, HoldtankFramework>,
                    public ISpecifyPropertyPagesImpl<CCoHoldtank>,
                    public IHoldtank {
    using Base = CTransInPlaceFilter<CCoHoldtank, CCoHoldtankIn, CCoHoldtankOut, HoldtankFramework>;

public:
    // The largest offset whose product in 100 ns units fits 64 bits.
    static constexpr double kMaxTimeOffset = 922337203685.0;

    CCoHoldtank();
    ~CCoHoldtank() override;
    const char* GetObjectName() const override { return "CCoHoldtank"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoHoldtank; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_HoldtankPage; }
    IBaseFilter* GetBaseFilter() { return static_cast<IBaseFilter*>(this); }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IHoldtank
    HRESULT SetBufferSize(int nSamples) override;
    HRESULT GetBufferSize(int* pnSamples) override;
    HRESULT EnableBuffering(LONG bEnable) override;
    HRESULT IsEnabledBuffering(LONG* pbEnable) override;
    HRESULT EnableRingMode(LONG bEnable) override;
    HRESULT IsEnabledRingMode(LONG* pbEnable) override;
    HRESULT LockRing(LONG bLock, int* pnRingSize) override;
    HRESULT IsLockRing(LONG* pbLock) override;
    HRESULT ResetRing() override;
    HRESULT GetRingSample(int nIndex, IMediaSample** ppSample) override;
    HRESULT GetRingSampleVB(int nIndex, int* pcbBuffer, LONG* pbBuffer) override;
    HRESULT GetRingSampleRGB32(int nIndex, int* pcbBuffer, LONG* pbBuffer) override;
    HRESULT GetBufferStat(int* pnBuffersCount, int* pnInRingBuffer, int* pnDeqBuffers, int* pnUsed) override;
    HRESULT SetTimeOffset(double dblTime) override;
    HRESULT GetTimeOffset(double* pdblTime) override;

    int RingSize() const { return m_nRingSize.load(std::memory_order_relaxed); }

    // ---- framework hooks
    HRESULT Receive(int pin, IMediaSample* sample);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT OnPinConnected(int pin);
    HRESULT EndOfStream(int pin);
    HRESULT BeginFlush(int pin);
    HRESULT NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT GetAllocatorRequirements(int pin, ALLOCATOR_PROPERTIES* pProps);
    HRESULT NotifyAllocator(int pin, IMemAllocator* pAllocator, BOOL bReadOnly);

private:
    // Ring lock held: the sample at index of the locked ring (no reference
    // added); VFW_E_WRONG_STATE while unlocked, E_INVALIDARG out of range,
    // E_UNEXPECTED for an empty entry.
    HRESULT LockedRingAt(int nIndex, IMediaSample** ppSample) const;
    // Ring lock held: releases every ring sample.
    void ClearRing();
    // The ring step of a received sample.
    void AddToRing(IMediaSample* sample);
    // Whether the upstream allocator has 4 or fewer free buffers (or cannot
    // tell), and its properties.
    bool UpstreamShort(ALLOCATOR_PROPERTIES* props);

    mutable std::mutex m_ringLock;
    std::deque<IMediaSample*> m_ring;        // (R) oldest first
    std::atomic<bool> m_bRingMode{false};    // changed under (R)
    std::atomic<bool> m_bRingLocked{false};  // changed under (R)
    CLowAddressBuffer m_rgb32;               // (R) below 2 GiB: its address is handed out as a long
    CVirtualBuffer m_scratch;                // (R)
    std::atomic<double> m_dblTimeOffset{0.0};
    std::atomic<int> m_nRingSize{16};
    std::atomic<bool> m_bBuffering{true};
};

}  // namespace holdtank
