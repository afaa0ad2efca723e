// The frame rate converter: an in-place transform that delivers video at a
// fixed output frame duration. Input frames that fall between output slots
// are dropped; empty slots get a copy of the nearer input frame (or, for
// interlaced video, its nearer field stretched to full height).
#pragma once

#include <atomic>
#include <mutex>
#include "cadencer_iface.h"
#include "framework/heap_buffer.h"
#include "framework/pin_output_thread.h"
#include "framework/pinselection.h"
#include "framework/proppage.h"
#include "framework/transfilter.h"
#include "prop_tree.h"

namespace cadencer {

class CCoFrameRate;

// The code of a format name ("YUY2", "RGB32" ...; no case), 0 for null or
// an unknown name.
DWORD FourccFromName(const WCHAR* name);
// A video type (audio for codes up to 0xFFFF) of the code's subtype, with
// no format block.
void BuildVideoMediaType(DWORD code, AM_MEDIA_TYPE* pmt);
// The product and file version of a module file: {product MS, product LS,
// file MS, file LS}.
HRESULT GetFileVersionNumbers(const WCHAR* path, DWORD out[4]);

// A type without a frame duration takes the one of the nearest filter
// upstream whose input knows it, looked for through at most this many
// filters that do not.
inline constexpr int kMaxUpstreamHops = 32;

// The converter's framework build: the narrow one, with the input's
// allocator requirements raised to the framework's defaults.
struct FrameworkCadencer : FrameworkAnsi {
    static constexpr bool kInputRequirementDefaults = true;
};

class CCoFrameRateIn : public CInputPin<CCoFrameRateIn, CCoFrameRate, CMTSingleEx> {
    using Base = CInputPin<CCoFrameRateIn, CCoFrameRate, CMTSingleEx>;

public:
    CCoFrameRateIn() { ResetMediaType(); }
    const char* GetObjectName() const override { return "[CCoFrameRateIn]"; }

    // Video with no subtype and no format: what the pin holds unconnected.
    void ResetMediaType();
    // Item 0: a type of the "input-fcc" property's FourCC while the pin has
    // no subtype, else a copy of the current type.
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt);
    // While paused or running the upstream pin may reconnect with a new type.
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    // Holds the allocator, asking it for at least 4 buffers (a refusal is
    // ignored), then the filter's allocator matching.
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
};

// The output's queue and sender thread run while the filter does; the
// converter itself delivers on the streaming thread.
class CCoFrameRateOut : public COutputPin<CCoFrameRateOut, CCoFrameRate, CMTSingleEx>,
                        public CTransInPlaceAllocator<CCoFrameRateOut>,
                        public CPinOutputThread<CCoFrameRateOut> {
public:
    const char* GetObjectName() const override { return "[CCoFrameRateOut]"; }
    // The offered types: the upstream pin's video types with the output's
    // frame duration.
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt);
    void BuildMediaTypes(IPin* upstream, REFERENCE_TIME avgTimePerFrame);

private:
    CMediaTypeArray m_types;  // pin lock
};

class CCoFrameRate : public CTransInPlaceFilter<CCoFrameRate, CCoFrameRateIn, CCoFrameRateOut, FrameworkCadencer>,
                     public ISpecifyPropertyPagesImpl<CCoFrameRate>,
                     public IFrameRate {
    using Base = CTransInPlaceFilter<CCoFrameRate, CCoFrameRateIn, CCoFrameRateOut, FrameworkCadencer>;

public:
    CCoFrameRate();
    ~CCoFrameRate() override;
    const char* GetObjectName() const override { return "CCoFrameRate"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoFrameRate; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_FrameRatePage; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IFrameRate
    HRESULT SetOutputRate(int64_t rt) override;
    HRESULT GetOutputRate(int64_t* p) override;
    HRESULT SetInterlacing(eFR_Interlace mode) override;
    HRESULT GetInterlacing(eFR_Interlace* p) override;
    HRESULT DuplicateFrames(LONG word) override;
    HRESULT IsDuplicateFrames(LONG* p) override;
    HRESULT OverrideInputRate(int64_t rt) override;
    HRESULT GetInputRate(int64_t* pNative, int64_t* pOverride) override;
    HRESULT SetProps(BSTR name, BSTR value) override;
    HRESULT GetProps(BSTR name, BSTR* pValue) override;

    // ---- framework hooks
    bool CheckMediaType(int pin, const AM_MEDIA_TYPE* pmt);
    HRESULT OnPinConnected(int pin);
    void OnPinDisconnected(int pin);
    HRESULT GetAllocator(int pin, IMemAllocator** ppAllocator);
    HRESULT NotifyAllocator(int pin, IMemAllocator* pAllocator, BOOL bReadOnly);
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT NewSegment(int pin, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    HRESULT BeginFlush(int pin);
    HRESULT EndFlush(int pin);
    HRESULT Receive(int pin, IMediaSample* sample);

    // The FourCC the "input-fcc" property names (0: none or unknown).
    DWORD RequiredFourcc();

private:
    double OutDuration() const;  // output duration, else the measured input one
    HRESULT DeliverOutput(IMediaSample* sample, bool isFill);
    // A new output buffer for slot n holding a frame built from `source`.
    HRESULT DeliverGapFrame(IMediaSample* source, bool preferHeld, bool wholeFrame, LONGLONG s, LONGLONG e);
    HRESULT FillGapBuffer(IMediaSample* source, IMediaSample* buffer, bool preferHeld, bool wholeFrame);
    void SetHeld(IMediaSample* sample);  // held lock taken inside; null also drops the last gap buffer
    // The buffer of the last gap frame (in copy mode, of the last copy too),
    // kept out of the allocator until the next one of its kind is asked for
    // (held lock taken inside).
    enum KeptBuffer { kKeptGap, kKeptCopy, kKeptCount };
    void KeepBuffer(KeptBuffer kind, IMemAllocator* allocator, IMediaSample* buffer);
    void ReturnBuffer(KeptBuffer kind);
    void ReturnKeptBuffers();
    void ResetStreamState();   // streaming lock held
    void ApplyPendingReset();  // streaming lock held: the reset of a start

    // Settings, read by the streaming thread at every sample.
    std::atomic<double> m_outDuration{400000.0};
    std::atomic<double> m_inDuration{-1.0};
    std::atomic<double> m_overrideDuration{0.0};
    std::atomic<LONG> m_duplicate{2};
    std::atomic<int32_t> m_interlace{eFRI_Auto};

    // Stream state (streaming lock).
    std::recursive_mutex m_streamLock;
    LONGLONG m_n = 0;
    LONGLONG m_mediaBase = 0;
    LONGLONG m_baseTime = 0;
    LONGLONG m_lastStart = 0;
    LONGLONG m_lastMappedStart = 0;
    LONGLONG m_originIn = 0;
    LONGLONG m_originOut = 0;
    bool m_dataStarted = false;
    bool m_havePrevious = false;   // a timed sample seen since measuring began
    LONGLONG m_previousStart = 0;  // its absolute start
    CVirtualBuffer m_scratch;
    std::atomic<bool> m_flushing{false};
    std::atomic<bool> m_resetPending{false};  // set when the filter leaves Stopped

    std::mutex m_heldLock;
    IMediaSample* m_pHeld = nullptr;         // held lock
    IMediaSample* m_pKept[kKeptCount] = {};  // held lock

    std::mutex m_treeLock;
    CPropNode m_props;  // tree lock
};

}  // namespace cadencer
