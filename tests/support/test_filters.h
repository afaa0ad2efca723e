// Test filters built on the framework: a scripted source that pushes given
// samples (payload, times, flags, in-band media types, stream events) and a
// recording sink that records what arrives and can block or fail on demand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "framework/basefilter.h"
#include "framework/inputpin.h"
#include "framework/outputpin.h"

// {6E1F3A21-4C1B-4A57-9B3E-1D2C0F7A8B01}, {6E1F3A22-...}: class ids of the test filters.
VG_DEFINE_GUID(CLSID_VgScriptedSource, 0x6E1F3A21, 0x4C1B, 0x4A57, 0x9B, 0x3E, 0x1D, 0x2C, 0x0F, 0x7A, 0x8B, 0x01);
VG_DEFINE_GUID(CLSID_VgRecordingSink, 0x6E1F3A22, 0x4C1B, 0x4A57, 0x9B, 0x3E, 0x1D, 0x2C, 0x0F, 0x7A, 0x8B, 0x01);

// An owned AM_MEDIA_TYPE.
class CTestMediaType {
public:
    CTestMediaType();
    explicit CTestMediaType(const AM_MEDIA_TYPE* pmt);
    CTestMediaType(const CTestMediaType& o);
    CTestMediaType& operator=(const CTestMediaType& o);
    ~CTestMediaType();
    AM_MEDIA_TYPE* get() { return &m_mt; }
    const AM_MEDIA_TYPE* get() const { return &m_mt; }
    bool IsSet() const { return m_mt.majortype != GUID_NULL; }

private:
    AM_MEDIA_TYPE m_mt;
};

// What a raw video type may set beside its FourCC and size: the format
// block (FORMAT_VideoInfo or FORMAT_VideoInfo2), the frame duration, the
// interlace flags (a VIDEOINFOHEADER2's only) and a row width wider than the
// picture (0: the width; a wider one puts the picture into rcSource and
// rcTarget).
struct RawVideoOptions {
    GUID format = FORMAT_VideoInfo;
    REFERENCE_TIME avg = 400000;
    DWORD interlaceFlags = 0;
    int rowWidth = 0;
};
// A raw video type of any FourCC of the raw format table, as
// InitRawVideoMediaType builds it.
CTestMediaType MakeRawVideoType(DWORD fourcc, int width, int height, const RawVideoOptions& options = {});
// A YUY2 VIDEOINFOHEADER type of the given size, and a PCM audio type.
CTestMediaType MakeVideoType(int width, int height, REFERENCE_TIME avgTimePerFrame = 400000);
CTestMediaType MakeAudioType(DWORD rate = 48000, WORD channels = 2);

// One step of a source script.
struct ScriptStep {
    enum Kind { Sample, EndOfStream, BeginFlush, EndFlush, NewSegment } kind = Sample;
    std::vector<BYTE> payload;
    bool hasTime = true;
    bool hasStop = true;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = true;
    bool preroll = false;
    bool discontinuity = false;
    CTestMediaType typeChange;  // set: the sample carries this type
    double rate = 1.0;          // NewSegment
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
};

// What the sink saw, in order.
struct RecordedEvent {
    ScriptStep::Kind kind = ScriptStep::Sample;
    std::vector<BYTE> payload;
    HRESULT timeResult = S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool preroll = false;
    bool discontinuity = false;
    CTestMediaType typeChange;  // the type the sample carried
    CTestMediaType pinType;     // the sink pin's type when the sample arrived
    double rate = 1.0;
    HRESULT mediaTimeResult = VFW_E_MEDIA_TIME_NOT_SET;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    std::chrono::steady_clock::time_point at;  // when it arrived
};

class CScriptedSource;
class CRecordingSink;

class CScriptedSourceOut : public COutputPin<CScriptedSourceOut, CScriptedSource, CMTSingleEx>,
                           public CStdAllocator<CScriptedSourceOut> {
public:
    const char* GetObjectName() const override { return "[CScriptedSourceOut]"; }
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt);
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
    // The peer's allocator, else one of its own, notified read-only when
    // the source is set so.
    HRESULT ChooseAllocator(IMemInputPin* peer);
};

class CScriptedSource : public CBaseFilter<CScriptedSource> {
public:
    CScriptedSource();
    ~CScriptedSource() override;
    const char* GetObjectName() const override { return "CScriptedSource"; }
    static const CLSID& GetObjectCLSID() { return CLSID_VgScriptedSource; }
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- set-up (while stopped)
    void SetMediaTypes(std::vector<CTestMediaType> types) { m_types = std::move(types); }
    // Whether the output takes only these types as they are (as a device of
    // fixed formats does), not every type of their major type and subtype.
    void SetExactTypesOnly(bool on) { m_exactTypesOnly = on; }
    void SetScript(std::vector<ScriptStep> script) { m_script = std::move(script); }
    void SetBufferSize(LONG cbBuffer, LONG cBuffers = 2)
    {
        m_cbBuffer = cbBuffer;
        m_cBuffers = cBuffers;
    }
    // Whether the allocator is notified to the peer read-only.
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool ReadOnly() const { return m_readOnly; }
    // Whether the source always delivers from an allocator of its own, never
    // the peer's (as a device with buffers of its own does).
    void SetOwnAllocatorOnly(bool on) { m_ownAllocatorOnly = on; }
    bool OwnAllocatorOnly() const { return m_ownAllocatorOnly; }
    // Streaming from a thread while paused or running: the script is pushed
    // `repeat` times (0: until stopped).
    void SetStreaming(bool on, int repeat = 1)
    {
        m_streaming = on;
        m_repeat = repeat;
    }

    // Pushes the script on the calling thread; the results of each step.
    std::vector<HRESULT> PushAll();
    HRESULT PushStep(const ScriptStep& step);
    // Samples the streaming thread delivered with S_OK.
    long Delivered() const { return m_delivered.load(); }
    // Wait until the streaming thread has delivered n samples or ended.
    bool WaitDelivered(long n);

    // The IMediaSeeking the output pin answers for (redirected to this
    // object; none by default). Not reference counted.
    void SetSeeking(IMediaSeeking* seeking) { m_pSeeking = seeking; }
    HRESULT QueryPeerInterface(int, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IMediaSeeking || !m_pSeeking)
            return E_NOINTERFACE;
        return m_pSeeking->QueryInterface(riid, ppv);
    }

    CScriptedSourceOut* OutputPin() const { return m_pOut; }
    IPin* Output() const { return m_pOut; }
    const std::vector<CTestMediaType>& Types() const { return m_types; }
    LONG BufferSize() const { return m_cbBuffer; }
    LONG BufferCount() const { return m_cBuffers; }

    // ---- hooks
    HRESULT GetPin(int index, IPin** ppPin);
    bool CheckMediaType(int index, const AM_MEDIA_TYPE* pmt);
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT OnJoinFilterGraph(bool joining);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT OnQualityNotify(int, IBaseFilter*, Quality) { return S_OK; }
    HRESULT TryUpstreamTypes(int, IPin*) { return VFW_E_NO_ACCEPTABLE_TYPES; }

private:
    void StreamingLoop();
    void StopStreaming();

    CScriptedSourceOut* m_pOut = nullptr;
    IMediaSeeking* m_pSeeking = nullptr;
    std::vector<CTestMediaType> m_types;
    std::vector<ScriptStep> m_script;
    LONG m_cbBuffer = 4096;
    LONG m_cBuffers = 2;
    bool m_readOnly = false;
    bool m_ownAllocatorOnly = false;
    bool m_exactTypesOnly = false;
    bool m_streaming = false;
    int m_repeat = 1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_delivered{0};
    std::atomic<bool> m_threadDone{true};
    std::mutex m_progressLock;
    std::condition_variable m_progress;
};

class CRecordingSinkIn : public CInputPin<CRecordingSinkIn, CRecordingSink, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CRecordingSinkIn]"; }
};

class CRecordingSink : public CBaseFilter<CRecordingSink> {
public:
    CRecordingSink();
    ~CRecordingSink() override;
    const char* GetObjectName() const override { return "CRecordingSink"; }
    static const CLSID& GetObjectCLSID() { return CLSID_VgRecordingSink; }
    HRESULT FinalConstruct();

    // ---- behaviour
    // Types the input accepts (empty: every type with a major type).
    void SetAcceptedTypes(std::vector<CTestMediaType> types) { m_accepted = std::move(types); }
    // Requirements the input reports (none: E_NOTIMPL).
    void SetRequirements(const ALLOCATOR_PROPERTIES& props)
    {
        m_requirements = props;
        m_hasRequirements = true;
    }
    // Whether GetAllocator offers an allocator of its own.
    void SetOffersAllocator(bool on) { m_offersAllocator = on; }
    // The allocator GetAllocator offers (null: a new memory allocator).
    void SetOfferedAllocator(IMemAllocator* allocator) { m_offered = allocator; }
    // What NotifyAllocator answers (S_OK: every allocator is taken).
    void SetNotifyResult(HRESULT hr) { m_notifyResult = hr; }
    // What a new connection type answers while paused or running (S_OK:
    // the sink takes it).
    void SetRetypeResult(HRESULT hr) { m_retypeResult = hr; }
    // The class id GetClassID reports (a renderer's, say).
    void SetClassID(const CLSID& clsid) { m_classId = clsid; }
    HRESULT GetClassID(CLSID* pClsid) override
    {
        if (!pClsid)
            return E_INVALIDARG;
        *pClsid = m_classId;
        return S_OK;
    }
    // Receive answers hr from the nth sample on (0-based; -1: never).
    void FailFrom(long nth, HRESULT hr)
    {
        m_failFrom = nth;
        m_failResult = hr;
    }
    // Keeps a reference to every sample it receives (released by Clear or
    // ReleaseKept), so a test can see that nothing wrote to a sample after
    // it was delivered.
    void SetKeepSamples(bool on) { m_keep = on; }
    std::vector<IMediaSample*> KeptSamples();
    void ReleaseKept();
    // While blocking, Receive waits until Unblock or Stop.
    void SetBlocking(bool on);
    void Unblock() { SetBlocking(false); }
    // Waits until a Receive is waiting in the blocked state.
    bool WaitBlocked();

    // ---- what arrived
    std::vector<RecordedEvent> Events();
    long SampleCount() const { return m_samples.load(); }
    bool WaitSamples(long n);
    // Waits until at least n events (samples and stream events) arrived.
    bool WaitEvents(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    IMemAllocator* NotifiedAllocator() const { return m_pIn->GetHeldAllocator(); }
    CRecordingSinkIn* InputPinObject() const { return m_pIn; }
    IPin* Input() const { return m_pIn; }
    void Clear();

    // ---- hooks
    HRESULT GetPin(int index, IPin** ppPin);
    bool CheckMediaType(int index, const AM_MEDIA_TYPE* pmt);
    HRESULT OnPinConnected(int) { return IsStopped() ? S_OK : m_retypeResult; }
    void OnPinDisconnected(int) {}
    HRESULT OnJoinFilterGraph(bool joining);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT Receive(int index, IMediaSample* sample);
    HRESULT EndOfStream(int);
    HRESULT BeginFlush(int);
    HRESULT EndFlush(int);
    HRESULT NewSegment(int, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return m_notifyResult; }
    HRESULT GetAllocator(int, IMemAllocator** pp);
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES* props);

private:
    void Record(RecordedEvent e);

    CRecordingSinkIn* m_pIn = nullptr;
    std::vector<CTestMediaType> m_accepted;
    ALLOCATOR_PROPERTIES m_requirements{};
    bool m_hasRequirements = false;
    bool m_offersAllocator = true;
    ComPtr<IMemAllocator> m_offered;
    HRESULT m_notifyResult = S_OK;
    HRESULT m_retypeResult = S_OK;
    CLSID m_classId = CLSID_VgRecordingSink;
    std::atomic<long> m_failFrom{-1};
    HRESULT m_failResult = E_FAIL;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<RecordedEvent> m_events;
    std::atomic<long> m_samples{0};
    bool m_blocking = false;
    bool m_blocked = false;
    bool m_stopping = false;
    std::atomic<bool> m_keep{false};
    std::vector<IMediaSample*> m_kept;
};

// Creates the test filters as COM objects with one reference.
HRESULT CreateScriptedSource(CScriptedSource** out);
HRESULT CreateRecordingSink(CRecordingSink** out);
