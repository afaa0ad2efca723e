// The smart tee: one input, a capture output that passes every sample on
// (in place, or as a copy into its own buffers), and a preview output fed
// with deinterlaced, converted and thinned copies. The copies are prepared
// on the streaming thread and delivered by the preview pin's own sender
// thread, so a slow preview renderer never holds up capture.
//
// Locks besides the framework's: the preview pin's queue lock (inside the
// sender component, taken alone) and the settings lock (taken alone, around
// copies of the video properties and the audio skip pair). The preview
// type and geometry change under the preview pin's lock; the streaming
// thread takes a snapshot of them under that lock for each sample.
#pragma once

#include <atomic>
#include <mutex>
#include "forkwise_iface.h"
#include "framework/heap_buffer.h"
#include "framework/pin_output_thread.h"
#include "framework/policy.h"
#include "framework/proppage.h"
#include "framework/transfilter.h"

namespace forkwise {

class CCoForkwise;

class CCoForkwiseIn : public CInputPin<CCoForkwiseIn, CCoForkwise, CMTSingle> {
public:
    const char* GetObjectName() const override { return "[CCoForkwiseIn]"; }
};

class CCoForkwiseOut : public COutputPin<CCoForkwiseOut, CCoForkwise, CMTSingleEx>,
                       public CTransInPlaceAllocator<CCoForkwiseOut> {
public:
    const char* GetObjectName() const override { return "[CCoForkwiseOut]"; }
};

// The preview settings, read by the streaming thread while an application
// changes them: flags and numbers are atomic, the record and the audio skip
// pair are copied whole under their lock.
class CPreviewSettings {
public:
    CPreviewSettings();
    SPreviewVideoProps VideoProps() const;
    void SetVideoProps(const SPreviewVideoProps& props);
    eFWDeinterlace Deinterlace() const;
    void SetDeinterlace(eFWDeinterlace mode);
    void AudioSkip(REFERENCE_TIME* period, REFERENCE_TIME* skip) const;
    void SetAudioSkip(REFERENCE_TIME period, REFERENCE_TIME skip);

    std::atomic<bool> keepTimestamp{false};
    std::atomic<bool> dropSamples{true};
    std::atomic<double> audioRateScale{1.0};

private:
    mutable std::mutex m_lock;
    SPreviewVideoProps m_video;
    REFERENCE_TIME m_skipPeriod = 0;
    REFERENCE_TIME m_skipLength = 0;
};

class CCoForkwisePreview : public COutputPin<CCoForkwisePreview, CCoForkwise, CMTSingle>,
                           public CStdAllocator<CCoForkwisePreview>,
                           public CPinOutputThread<CCoForkwisePreview> {
public:
    CCoForkwisePreview();
    ~CCoForkwisePreview() override;
    const char* GetObjectName() const override { return "[CCoForkwisePreview]"; }

    CPreviewSettings& Settings() { return m_settings; }

    // ---- media types
    // Makes the given type (null: none), adjusted by the preview settings,
    // the pin's type; the preview geometry follows it.
    HRESULT GetPreviewMediaType(const AM_MEDIA_TYPE* pmt);
    HRESULT SetCurrentMediaType(const AM_MEDIA_TYPE* pmt) { return GetPreviewMediaType(pmt); }
    // A preview buffer carrying a type: the preview type is derived from it.
    HRESULT AcceptSampleMediaType(IMediaSample* sample);
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    // The offered list: the type itself, re-derived, then every format the
    // picture converts into.
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt);
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
    // A copy of the pin's type, and its geometry (all 0 for a type that is
    // not raw video).
    HRESULT CopyMediaType(AM_MEDIA_TYPE* out);
    tagPicProps Geometry();

    // ---- the input type copy: the input's type as of its last connection
    void SetInputTypeCopy(const AM_MEDIA_TYPE* pmt);
    HRESULT CopyInputType(AM_MEDIA_TYPE* out);

    // ---- streaming
    HRESULT StartSender();
    // The next non-video preview sample carries the preview type.
    void SetPendingType() { m_pendingType.store(true); }
    // Prepares the preview copies of an input sample (G: the input's raw
    // geometry) and queues them for the sender.
    void QueuePreviewSample(IMediaSample* sample, const tagPicProps& inputGeometry);

private:
    struct InputFacts {
        bool videoInfo2 = false;
        DWORD interlaceFlags = 0;
        REFERENCE_TIME avgTimePerFrame = 0;
    };
    InputFacts InputTypeFacts();
    HRESULT GetPreviewBuffer(IMediaSample** out);
    // The routes take the first preview buffer A and queue or release it.
    void VideoRoute(IMediaSample* sample, IMediaSample* A, const tagPicProps& G, const tagPicProps& W);
    void GeneralRoute(IMediaSample* sample, IMediaSample* A, const AM_MEDIA_TYPE* previewType);
    // Scales one field of the input (rows of the doubled row width F, the
    // source rectangle of it) into `target` in W, through the field scratch
    // when the FourCCs differ.
    HRESULT ScaleField(const BYTE* input, const tagPicProps& F, const RECT* srcRect, const tagPicProps& G,
                       const tagPicProps& W, BYTE* target);
    // A picture of the input's size in another FourCC and format type.
    static HRESULT DeriveType(AM_MEDIA_TYPE* out, const AM_MEDIA_TYPE* current, const GUID* formattype, DWORD fourcc);

    CPreviewSettings m_settings;
    AM_MEDIA_TYPE m_inputType;         // (pin lock)
    CVirtualBuffer m_scratch;          // (streaming thread)
    CVirtualBuffer m_fieldScratch;     // (streaming thread)
    REFERENCE_TIME m_audioBudget = 0;  // (streaming thread)
    std::atomic<bool> m_pendingType{false};
    std::atomic<bool> m_dataSeen{false};
};

class CCoForkwise : public CTransInPlaceFilter<CCoForkwise, CCoForkwiseIn, CCoForkwiseOut, FrameworkAnsi>,
                    public ISpecifyPropertyPagesImpl<CCoForkwise>,
                    public IForkwise {
    using Base = CTransInPlaceFilter<CCoForkwise, CCoForkwiseIn, CCoForkwiseOut, FrameworkAnsi>;

public:
    CCoForkwise();
    ~CCoForkwise() override;
    const char* GetObjectName() const override { return "CCoForkwise"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoForkwise; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_ForkwisePage; }
    IBaseFilter* GetBaseFilter() { return static_cast<IBaseFilter*>(this); }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IForkwise
    HRESULT KeepTimestamp(LONG _bKeep) override;
    HRESULT IsKeepTimestamp() override;
    HRESULT EnablePreview(LONG _bEnable) override;
    HRESULT IsPreviewEnabled() override;
    HRESULT OnlyRawVideo(LONG _bRaw) override;
    HRESULT IsRawVideo(LONG* _pbRaw) override;
    HRESULT DropPreviewSamples(LONG _bDrop) override;
    HRESULT IsDropPreviewSamples(LONG* _pbDrop) override;
    HRESULT SetPreviewDeinterlace(eFWDeinterlace _eDeinterlace) override;
    HRESULT GetPreviewDeinterlace(eFWDeinterlace* _peDeinterlace) override;
    HRESULT SetAudioRateScale(double _dblScale) override;
    HRESULT GetAudioRateScale(double* _pdblScale) override;
    HRESULT SetVideoFramesSkip(int _nSkipFrames) override;
    HRESULT GetVideoFramesSkip(int* _pnSkipFrames) override;
    HRESULT SetAudioSkip(int64_t _rtPeriod, int64_t _rtSkip) override;
    HRESULT GetAudioSkip(int64_t* _prtPeriod, int64_t* _prtSkip) override;
    HRESULT SetVideoProps(SPreviewVideoProps* _pVideoProps) override;
    HRESULT GetVideoProps(SPreviewVideoProps* _pVideoProps) override;

    // ---- framework hooks
    void ReleasePins();
    HRESULT GetPin(int index, IPin** ppPin);
    HRESULT OnJoinFilterGraph(bool joining);
    HRESULT QueryPeerInterface(int index, REFIID riid, void** ppv);
    bool CheckMediaType(int index, const AM_MEDIA_TYPE* pmt);
    HRESULT OnPinConnected(int index);
    void OnPinDisconnected(int index);
    bool CanStream() const;
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME tStart);
    HRESULT Receive(int pin, IMediaSample* sample);
    HRESULT EndOfStream(int pin);
    HRESULT BeginFlush(int pin);
    HRESULT EndFlush(int pin);
    HRESULT NewSegment(int pin, REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Whether the frame-skip rule admits sample number `counter` to the
    // preview (n: VideoFramesSkip); defined for every int pair.
    static bool AdmitsFrame(int32_t counter, int32_t n);

private:
    HRESULT CreatePreviewPin(int index, const WCHAR* name);
    bool PreviewCheckMediaType(const AM_MEDIA_TYPE* pmt);
    HRESULT CaptureStep(const AM_MEDIA_TYPE* T);
    void PreviewStep(const AM_MEDIA_TYPE* T);
    // The preview's allocator renegotiated with its peer after a type change
    // while running.
    void RenegotiatePreviewAllocator();
    // Re-typing of the preview while stopped: `store` runs, the preview type
    // is derived again from the input and the preview reconnected; S_OK.
    template <class Store>
    HRESULT Retype(bool inputQualifies, Store store, bool reconnectAfterStateCheck = false);
    bool InputIsRawVideo();
    bool InputIsAudio();

    CCoForkwisePreview* m_pPreview = nullptr;
    std::atomic<bool> m_bEnablePreview{true};
    std::atomic<int32_t> m_nFrameCounter{0};
    std::atomic<bool> m_bOnlyRawVideo{true};
    std::atomic<int32_t> m_nVideoFramesSkip{0};
};

}  // namespace forkwise
