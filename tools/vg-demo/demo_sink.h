// The demo's own renderer: a sink filter with one input pin "In" that takes
// any video, hands every sample to a callback and tells when the end of the
// stream arrived. It renders as fast as samples come (no clock).
#pragma once

#include <atomic>
#include <functional>
#include "framework/basefilter.h"
#include "framework/inputpin.h"
#include "platform/sync.h"

class CDemoSink;

class CDemoSinkIn : public CInputPin<CDemoSinkIn, CDemoSink, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CDemoSinkIn]"; }
};

class CDemoSink : public CBaseFilter<CDemoSink> {
public:
    // Called on the streaming thread for every sample; a failure is handed
    // back upstream.
    using FrameHandler = std::function<HRESULT(IMediaSample*)>;

    ~CDemoSink() override;
    const char* GetObjectName() const override { return "CDemoSink"; }
    static const CLSID& GetObjectCLSID() { return GUID_NULL; }
    HRESULT FinalConstruct();

    void SetFrameHandler(FrameHandler handler) { m_onFrame = std::move(handler); }
    long Frames() const { return m_frames.load(); }
    // Whether the end of the stream arrived within `ms` milliseconds.
    bool WaitEndOfStream(DWORD ms) { return WaitForSingleObject(m_eos, ms) == WAIT_OBJECT_0; }
    IPin* InputPin() const { return m_pin; }

    // ---- framework hooks
    HRESULT GetPin(int index, IPin** ppPin);
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt);
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT OnJoinFilterGraph(bool joining);
    HRESULT OnQualityNotify(int, IBaseFilter*, Quality) { return S_OK; }
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME start);
    HRESULT Receive(int, IMediaSample* sample);
    HRESULT EndOfStream(int);
    HRESULT BeginFlush(int) { return S_OK; }
    HRESULT EndFlush(int) { return S_OK; }
    HRESULT NewSegment(int, REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return S_OK; }
    HRESULT GetAllocator(int, IMemAllocator**) { return VFW_E_NO_ALLOCATOR; }
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

private:
    CDemoSinkIn* m_pin = nullptr;
    HANDLE m_eos = nullptr;
    FrameHandler m_onFrame;
    std::atomic<long> m_frames{0};
};

// A new sink with one reference.
HRESULT CreateDemoSink(CDemoSink** out);
