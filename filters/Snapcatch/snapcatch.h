// The sample grabber: an in-place filter that hands every sample to its
// Automation event sinks and to a data callback, blends the overlays of an
// overlay callback into passing video (field by field when interlaced) and
// keeps the last delivered frame for CaptureVideoFrame.
#pragma once

#include <atomic>
#include <mutex>
#include "event_proxy.h"
#include "framework/heap_buffer.h"
#include "framework/transfilter.h"
#include "snapcatch_iface.h"

namespace snapcatch {

class CCoSnapcatch;

class CCoSnapcatchIn : public CInputPin<CCoSnapcatchIn, CCoSnapcatch, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CCoSnapcatchIn]"; }
};

class CCoSnapcatchOut : public COutputPin<CCoSnapcatchOut, CCoSnapcatch, CMTSingleEx>,
                        public CTransInPlaceAllocator<CCoSnapcatchOut> {
public:
    const char* GetObjectName() const override { return "[CCoSnapcatchOut]"; }
    // The grabber's two allocator differences: downstream gets at least two
    // buffers, and a read-only upstream allocator is never passed through.
    static void GetOwnRequirements(ALLOCATOR_PROPERTIES* p)
    {
        p->cBuffers = 2;
        p->cbBuffer = 1;
        p->cbAlign = 1;
        p->cbPrefix = 0;
    }
    static constexpr bool ShareReadOnlyUpstream() { return false; }
};

// The overlay state of the streaming thread: three buffers that only grow.
struct OverlayBuffers {
    CVirtualBuffer alphaPlane;
    CVirtualBuffer scratch;
    CVirtualBuffer converted;
};

// What the overlay passes of one frame need from Receive.
struct OverlayFrame {
    BYTE* bits;
    DWORD capacity;  // bytes the buffer holds
    tagPicProps geometry;
    int interlace;  // 0 progressive, +1 field 1 first, -1 field 2 first
    REFERENCE_TIME duration;
    REFERENCE_TIME start;
    LONGLONG mediaStart;
    REFERENCE_TIME segmentStart;
    double segmentRate;
};

// Asks the callback for the overlays of one frame (one pass, or one per field)
// and blends each into the frame; every outcome goes to ReleaseOverlay.
void RunOverlayPasses(IGrabberOverlayCallback* callback, const OverlayFrame& frame, OverlayBuffers& buffers);

class CCoSnapcatch : public CTransInPlaceFilter<CCoSnapcatch, CCoSnapcatchIn, CCoSnapcatchOut>,
                     public ISnapcatch,
                     public IConnectionPointContainer {
    using Base = CTransInPlaceFilter<CCoSnapcatch, CCoSnapcatchIn, CCoSnapcatchOut>;

public:
    CCoSnapcatch();
    ~CCoSnapcatch() override;
    const char* GetObjectName() const override { return "CCoSnapcatch"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoSnapcatch; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- ISnapcatch
    HRESULT SetCallback(IUnknown* _pCallback) override;
    HRESULT ResetCallback() override;
    HRESULT GetVideoProps(tagPicProps* _pPicProps) override;
    HRESULT CaptureVideoFrame(LONG* _phBitmap, int _nFields) override;
    HRESULT GetAudioProps(int* _pnChannels, int* _pnSampleRate, int* _pnBits) override;
    HRESULT GetLastFrameTime(int64_t* _prtTime, int* _pnMediaTime) override;

    // ---- IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // ---- framework hooks
    HRESULT Receive(int pin, IMediaSample* sample);
    HRESULT NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT BeginFlush(int pin);
    HRESULT EndFlush(int pin);
    HRESULT GetAllocatorRequirements(int pin, ALLOCATOR_PROPERTIES* props);
    HRESULT NotifyAllocator(int pin, IMemAllocator* allocator, BOOL readOnly);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT OnJoinFilterGraph(bool joining);
    HRESULT OnPinConnected(int pin);

private:
    void SetHeld(IMediaSample* sample);
    HRESULT CaptureHeld(IMediaSample* held, const tagPicProps& g, int fields, LONG* phBitmap);

    CProxyIGrabberEvents_VB m_events;
    HANDLE m_hDone = nullptr;
    std::mutex m_callbackLock;
    IGrabberSampleCallback* m_pSampleCallback = nullptr;    // callback lock
    IGrabberOverlayCallback* m_pOverlayCallback = nullptr;  // callback lock
    // Written by NewSegment and read by Receive, both on the streaming
    // thread; atomic for the other threads that join and leave.
    std::atomic<REFERENCE_TIME> m_segmentStart{0};
    std::atomic<double> m_segmentRate{1.0};
    std::mutex m_heldLock;
    IMediaSample* m_pHeld = nullptr;  // held lock
    OverlayBuffers m_overlay;         // streaming thread
    std::mutex m_timeLock;
    REFERENCE_TIME m_lastFrameTime = 0;  // time lock
    LONGLONG m_lastMediaTime = -1;       // time lock
};

}  // namespace snapcatch
