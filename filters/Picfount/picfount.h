// The still-picture source: a source filter with one video output that turns
// a picture, a list of pictures, a bitmap handle, a built-in test picture or
// a solid colour into an endless (or counted) stream of frames in the
// FourCC, size, rate, interlace mode and aspect the client chooses.
//
// Locks, in the order they nest: the filter lock, then the pin lock; the
// pin's stream lock (positions), then the pin lock, then the picture lock.
// The filter's settings lock guards the names and the output settings and
// is never held while another lock is taken.
#pragma once

#include <atomic>
#include <string>
#include <vector>
#include "picture_load.h"
#include "framework/media_type.h"
#include "framework/outputpin.h"
#include "framework/proppage.h"
#include "framework/seeking.h"
#include "framework/source_stream.h"
#include "framework/sourcefilter.h"
#include "fourcc_name.h"
#include "picfount_iface.h"
#include "platform/errorinfo.h"
#include "picture_state.h"

namespace picfount {

class CCoPicfount;

// The framework build of this filter: the narrow build's behaviours with
// names kept wide (the friendly name is read with the wide registry call).
struct PicfountPolicy : FrameworkAnsi {
    static constexpr bool kWideNames = true;
};

// {71F96467-78F3-11D0-A18C-00A0C9118956}: the platform's video stream
// format page, which works through IAMStreamConfig.
VG_DEFINE_GUID(CLSID_VideoStreamConfigPropertyPage, 0x71F96467, 0x78F3, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11,
               0x89, 0x56);

class CCoPicfountOut : public COutputPin<CCoPicfountOut, CCoPicfount, CMTSingle>,
                       public CStdAllocator<CCoPicfountOut>,
                       public CSourceStream<CCoPicfountOut>,
                       public IMediaSeekingImpl<CCoPicfountOut>,
                       public ISpecifyPropertyPagesImpl<CCoPicfountOut>,
                       public IAMStreamConfig {
    using OutBase = COutputPin<CCoPicfountOut, CCoPicfount, CMTSingle>;

public:
    // The formats offered: every raw format the frame layer takes as a
    // source, four capabilities each.
    static constexpr int kCapsPerFormat = 4;

    const char* GetObjectName() const override { return "[CCoPicfountOut]"; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_VideoStreamConfigPropertyPage; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // The filter whose settings the pin builds frames from; set by the
    // filter for the pin's whole life with it (the framework's filter
    // pointer is set only while the filter is in a graph).
    void SetOwner(CCoPicfount* owner) { m_pOwner.store(owner); }

    // ---- media type
    // Makes pmt the pin's type: the cached frame is dropped and the output
    // geometry and frame duration follow the type.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pmt);
    HRESULT SetCurrentMediaType(const AM_MEDIA_TYPE* pmt) { return SetMediaType(pmt); }
    HRESULT AcceptSampleMediaType(IMediaSample* sample);
    // A copy of the pin's type (pin lock).
    HRESULT CopyMediaType(AM_MEDIA_TYPE* out);
    tagPicProps OutputProps();

    // ---- IPin: the type restored by a failed offer is the type in effect
    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;

    // ---- IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
    HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override;
    HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

    // ---- allocator
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
    static HRESULT CreateOwnAllocator(IMemAllocator** pp);

    // ---- streaming hooks
    bool IsStreamStopped();
    REFERENCE_TIME TypeFrameDuration() const { return m_rtTypeDuration.load(); }
    HRESULT FillFrame(LONGLONG frame, BYTE* buffer, LONG cbBuffer, LONG* actual);

    // ---- picture state
    CPictureState& Picture() { return m_picture; }
    tagPicProps PictureProps() { return m_picture.PictureProps(); }
    // Copies the current output frame (built first when none is cached)
    // into a sample buffer of cb bytes; the frame must fit.
    HRESULT BuildFrame(BYTE* dst, LONG cb, LONG* actual);

    // The raw formats offered, in format-table order.
    static const std::vector<int>& SupportedFormats();

private:
    void RefreshTypeState();

    std::atomic<CCoPicfount*> m_pOwner{nullptr};
    std::atomic<REFERENCE_TIME> m_rtTypeDuration{0};
    CPictureState m_picture;
};

class CCoPicfount : public CSourceFilter<CCoPicfount, CCoPicfountOut, PicfountPolicy>,
                    public IFileSourceFilter,
                    public IPicfount,
                    public ISupportErrorInfo {
    using Base = CSourceFilter<CCoPicfount, CCoPicfountOut, PicfountPolicy>;

public:
    CCoPicfount();
    ~CCoPicfount() override;
    const char* GetObjectName() const override { return "CCoPicfount"; }
    static const CLSID& GetObjectCLSID() { return CLSID_CoPicfount; }

    HRESULT InternalQueryInterface(REFIID riid, void** ppv);
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IPicfount
    HRESULT SetOutputFormat(BSTR _bsFourcc, int _nWidth, int _nHeight) override;
    HRESULT GetOutputFormat(BSTR* _pbsFourcc, int* _pnWidth, int* _pnHeight) override;
    HRESULT SetFrameRate(double _dblFrameRate) override;
    HRESULT GetFrameRate(double* _pdblFrameRate) override;
    HRESULT SetPicture(BSTR _bsFileName) override;
    HRESULT SetPictureHandle(LONG _hBitmap) override;
    HRESULT SetOutputProps(VG_VID_PROPS* _pVidProps) override;
    HRESULT GetOutputProps(VG_VID_PROPS* _pVidProps) override;

    // ---- IFileSourceFilter
    HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // ---- ISupportErrorInfo: a picture that SetPicture or Load cannot read
    // comes with an error object that says why.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- filter hooks
    bool CheckMediaType(int pin, const AM_MEDIA_TYPE* pmt);

    // ---- for the pin
    // Re-derives the output type from the settings and puts it into effect.
    HRESULT ApplyOutputProps();
    HRESULT BuildOutputMediaType(AM_MEDIA_TYPE* pmt, const tagPicProps& picture);
    HRESULT OutputPropsFromMediaType(const AM_MEDIA_TYPE* pmt, VG_VID_PROPS* props);
    // The output type a client set through IAMStreamConfig.
    HRESULT SetFormatFromPin(const AM_MEDIA_TYPE* pmt);
    VG_VID_PROPS Settings();
    // How frames fit the picture into the output (from the settings).
    PictureFit Fit();
    // The slideshow's name for a frame: false when no slideshow runs.
    bool SlideName(LONGLONG frame, std::u16string* name);

private:
    // SetPicture's work; fault gets why a picture file was not read.
    HRESULT ChoosePicture(BSTR name, PictureFault* fault);
    // The thread's error object for a failure: the fault's words, or none.
    static HRESULT ReportFault(HRESULT hr, REFIID iid, const PictureFault& fault);
    // Stores new settings when they can make a frame (E_INVALIDARG else).
    HRESULT StoreSettings(const VG_VID_PROPS& props);
    // Puts the type into effect: set on an unconnected pin, asked for by
    // reconnection while stopped, kept for later while paused or running.
    HRESULT PutTypeIntoEffect(const AM_MEDIA_TYPE* pmt);

    std::mutex m_settingsLock;
    VG_VID_PROPS m_vidProps{};   // settings lock
    CPictureNames m_names;       // settings lock
    BSTR m_bsCurFile = nullptr;  // settings lock
    tagPicProps m_configured{};  // settings lock: the type the settings last built
};

// Checks that a type made of these settings can carry a frame.
bool IsBuildableOutput(DWORD fourcc, LONG width, LONG height);

}  // namespace picfount
