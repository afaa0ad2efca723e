// The still-picture source's output pin: its type, the stream
// capabilities, the allocator and the frames of the streaming thread.
#include "picfount.h"

#include <algorithm>
#include <cstring>
#include "framework/allocator_memory.h"
#include "framework/raw_format.h"
#include "imaging/frame_format.h"

namespace picfount {

namespace {

// The capability variants of every format: {height, duration, VIDEOINFOHEADER2}.
struct CapsVariant {
    // The capability variants give every supported format the same four entries, in this order.
    // Entry k of a format is kCapsVariants[k]. Only the height, the frame duration and the choice
    // between VIDEOINFOHEADER and VIDEOINFOHEADER2 differ between them.
    LONG height;
    REFERENCE_TIME duration;
    bool vih2;
};
constexpr CapsVariant kCapsVariants[CCoPicfountOut::kCapsPerFormat] = {
    {486, 333667, false}, {576, 400000, false}, {486, 333667, true}, {576, 400000, true}};
constexpr LONG kCapsWidth = 720;

}  // namespace

HRESULT CCoPicfountOut::InternalQueryInterface(REFIID riid, void** ppv)
{
    // IMediaSeeking is served by the seeking helper's own object, not by a cast of the pin.
    if (riid == IID_IMediaSeeking)
        return ReturnInterface(static_cast<IMediaSeekingImpl<CCoPicfountOut>*>(this)->GetMediaSeeking(), ppv);
    if (riid == IID_IAMStreamConfig)
        return ReturnInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    // The pin answers IMediaSeeking itself: no redirection upstream.
    return CPinBase::InternalQueryInterface(riid, ppv);
}

HRESULT CCoPicfountOut::FinalConstruct()
{
    AddTimeFormat(TIME_FORMAT_MEDIA_TIME);
    const HRESULT hr = BeginStreamThread();
    // A success code other than S_OK is turned into E_FAIL, so construction fails unless the
    // stream thread start returns exactly S_OK. Failure codes pass through unchanged.
    return hr > 0 ? E_FAIL : hr;
}

void CCoPicfountOut::FinalRelease()
{
    EndStreamThread();
}

// ---------------------------------------------------------------- media type

HRESULT CCoPicfountOut::SetMediaType(const AM_MEDIA_TYPE* pmt)
{
    CAutoLock lock(ObjectLock());
    const HRESULT hr = m_mt.SetMediaType(pmt);
    // Runs even when the copy failed, so the picture state always matches whatever m_mt now holds.
    RefreshTypeState();
    return hr;
}

void CCoPicfountOut::RefreshTypeState()
{
    LONG width = 0, height = 0, row = 0;
    // A negative index means the type is not a raw video layout this code knows. The output props
    // are then zeroed.
    const int index = GetRawVideoGeometry(&m_mt.m_mt, &width, &height, &row);
    tagPicProps props{};
    if (index >= 0)
        props = {RawFormatTable[index].subtype->Data1, static_cast<DWORD>(width), height, static_cast<DWORD>(row)};
    m_picture.SetOutputProps(props);
    // A type without a usable duration leaves the default to the stream.
    const REFERENCE_TIME d = GetAvgTimePerFrame(&m_mt.m_mt);
    // A zero or negative duration is stored as 0.
    m_rtTypeDuration.store(d > 0 ? d : 0);
}

HRESULT CCoPicfountOut::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    const HRESULT hr = OutBase::Connect(pReceivePin, pmt);
    // The lock is taken only after the base Connect returns. The refresh runs whether or not the
    // connection succeeded, so a type restored by a failed offer also updates the geometry and the
    // duration.
    CAutoLock lock(ObjectLock());
    RefreshTypeState();
    return hr;
}

HRESULT CCoPicfountOut::AcceptSampleMediaType(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    AM_MEDIA_TYPE* pmt = nullptr;
    HRESULT hr = sample->GetMediaType(&pmt);
    // A sample that carries no new type leaves hr as GetMediaType returned it, and the pin's type
    // is kept.
    if (hr == S_OK && pmt)
        hr = CheckMediaType(pmt) ? SetMediaType(pmt) : VFW_E_INVALIDMEDIATYPE;
    if (pmt)
        DestroyMediaType(pmt);
    return hr;
}

HRESULT CCoPicfountOut::CopyMediaType(AM_MEDIA_TYPE* out)
{
    CAutoLock lock(ObjectLock());
    return InitMediaTypeCopy(out, &m_mt.m_mt);
}

tagPicProps CCoPicfountOut::OutputProps()
{
    return m_picture.OutputProps();
}

// ---------------------------------------------------------------- IAMStreamConfig

const std::vector<int>& CCoPicfountOut::SupportedFormats()
{
    // The function-local static is built once, on first call, with thread-safe initialisation.
    // Each raw format is probed with a 720x576 frame whose row is 720.
    static const std::vector<int> formats = [] {
        std::vector<int> v;
        for (int i = 0; i < kRawFormatCount; ++i) {
            const tagPicProps frame = {RawFormatTable[i].subtype->Data1, 720, 576, 720};
            if (IsFrameFormatSupported(&frame, false))
                v.push_back(i);
        }
        return v;
    }();
    return formats;
}

HRESULT CCoPicfountOut::SetFormat(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CCoPicfount* owner = m_pOwner.load();
    // With no owner yet set, the call fails with E_UNEXPECTED.
    return owner ? owner->SetFormatFromPin(pmt) : E_UNEXPECTED;
}

HRESULT CCoPicfountOut::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    if (!ppmt)
        return E_POINTER;
    CAutoLock lock(ObjectLock());
    return CloneMediaTypeTo(&m_mt.m_mt, ppmt);
}

HRESULT CCoPicfountOut::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    if (!piCount || !piSize)
        return E_POINTER;
    *piCount = static_cast<int>(SupportedFormats().size()) * kCapsPerFormat;
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT CCoPicfountOut::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    if (!ppmt || !pSCC)
        return E_POINTER;
    const std::vector<int>& formats = SupportedFormats();
    // An index past the last capability is answered with S_FALSE, not an error.
    if (iIndex < 0 || iIndex >= static_cast<int>(formats.size()) * kCapsPerFormat)
        return S_FALSE;
    // For example, iIndex 5 selects formats[1] with variant 1, which is a 576-line VIDEOINFOHEADER
    // type.
    const SRawFormat& format = RawFormatTable[formats[static_cast<size_t>(iIndex / kCapsPerFormat)]];
    const CapsVariant& v = kCapsVariants[iIndex % kCapsPerFormat];
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    HRESULT hr = InitRawVideoMediaType(&mt, format.subtype->Data1, v.vih2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo,
                                       kCapsWidth, v.height, kCapsWidth);
    if (FAILED(hr))
        return hr;
    SetAvgTimePerFrame(&mt, v.duration);
    if (VIDEOINFOHEADER* vih = GetVideoInfoHeader(&mt); vih && v.height == 576)
        vih->dwBitRate = static_cast<DWORD>(format.bits * kCapsWidth * 576 / 8 * 25);

    VIDEO_STREAM_CONFIG_CAPS caps;
    std::memset(&caps, 0, sizeof(caps));
    caps.guid = mt.formattype;
    caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = SIZE{kCapsWidth, v.height};
    caps.CropGranularityX = caps.CropGranularityY = 2;
    caps.CropAlignX = caps.CropAlignY = 1;
    caps.MinOutputSize = SIZE{128, 96};
    caps.MaxOutputSize = SIZE{2048, 2048};
    caps.OutputGranularityX = caps.OutputGranularityY = 2;
    caps.MinFrameInterval = 166667;
    caps.MaxFrameInterval = 10000000;
    caps.MinBitsPerSecond = 16384;
    caps.MaxBitsPerSecond = 1006632960;

    *ppmt = CloneMediaType(&mt);
    FreeMediaTypeContents(&mt);
    // When the clone fails, the caps buffer is left unwritten.
    if (!*ppmt)
        return E_OUTOFMEMORY;
    std::memcpy(pSCC, &caps, sizeof(caps));
    return S_OK;
}

// ---------------------------------------------------------------- allocator

void CCoPicfountOut::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    ClampAllocatorProperties(props);
    DWORD imageSize = 0;
    GetBitmapInfo(&m_mt.m_mt, nullptr, nullptr, nullptr, &imageSize);
    const tagPicProps output = OutputProps();
    // Each candidate is capped at 0x7FFFFFFF so that it fits a LONG. The buffer then grows to the
    // largest of its current size, the header's image size, the type's sample size and the
    // picture's output frame size.
    const LONG sizes[] = {static_cast<LONG>(std::min<DWORD>(imageSize, 0x7FFFFFFF)),
                          static_cast<LONG>(std::min<ULONG>(m_mt.m_mt.lSampleSize, 0x7FFFFFFF)),
                          static_cast<LONG>(std::min<DWORD>(GetPicImageSize(&output), 0x7FFFFFFF))};
    for (LONG size : sizes)
        props->cbBuffer = std::max(props->cbBuffer, size);
    // At least two buffers and an alignment of at least one.
    props->cBuffers = std::max<LONG>(props->cBuffers, 2);
    props->cbAlign = std::max<LONG>(props->cbAlign, 1);
}

HRESULT CCoPicfountOut::CreateOwnAllocator(IMemAllocator** pp)
{
    return CreateGreedAllocator(pp);
}

// ---------------------------------------------------------------- streaming

bool CCoPicfountOut::IsStreamStopped()
{
    CCoPicfount* f = GetFilter();
    // A pin whose filter is not in a graph counts as stopped.
    return !f || f->IsStopped();
}

HRESULT CCoPicfountOut::FillFrame(LONGLONG frame, BYTE* buffer, LONG cbBuffer, LONG* actual)
{
    CCoPicfount* owner = m_pOwner.load();
    if (!owner)
        return VFW_E_WRONG_STATE;
    // A slideshow shows its names in turn, one per frame.
    std::u16string name;
    if (owner->SlideName(frame, &name))
        m_picture.SelectPicture(name.c_str(), owner->Settings().fccType == eVGFCC_ARGB32);
    return BuildFrame(buffer, cbBuffer, actual);
}

HRESULT CCoPicfountOut::BuildFrame(BYTE* dst, LONG cb, LONG* actual)
{
    if (!dst || !actual)
        return E_INVALIDARG;
    CCoPicfount* owner = m_pOwner.load();
    // The fit is fetched before the picture lock is taken. With no owner, a default-constructed
    // fit is used.
    const PictureFit fit = owner ? owner->Fit() : PictureFit{};
    CSectionGuard picture(m_picture.Lock());
    // A buffer that cannot take the whole frame (a sample of a smaller
    // allocator after a type change) is not written.
    const tagPicProps output = m_picture.OutputProps();
    const DWORD size = GetPicImageSize(&output);
    // A zero frame size, which comes from the zeroed props of a non-video type, is rejected the
    // same way as a buffer that is too small.
    if (size == 0 || cb < 0 || static_cast<DWORD>(cb) < size)
        return VFW_E_BUFFER_OVERFLOW;
    const HRESULT hr = m_picture.BuildFrame(dst, fit);
    if (FAILED(hr))
        return hr;
    *actual = static_cast<LONG>(size);
    return S_OK;
}

}  // namespace picfount
