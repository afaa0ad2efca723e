// The still-picture source filter: settings, the output type they make and
// the picture the client selects.
#include "picfount.h"

#include <cmath>
#include <cstring>
#include "framework/frame_duration.h"
#include "framework/raw_format.h"
#include "imaging/frame_format.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/gdi.h"
#include "platform/strings.h"

namespace picfount {

namespace {

// In 100-nanosecond units, 400000 is 25 frames per second.
constexpr REFERENCE_TIME kDefaultFrameDuration = 400000;
// The longest name GetCurFile hands out, without its terminator.
constexpr size_t kCurFileChars = 259;

// A media type set up by PrepareMediaType with null arguments, the blank that types are built into
// and the fallback when building fails.
AM_MEDIA_TYPE EmptyType()
{
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    return mt;
}

// The frame duration of a rate: 1e7 / rate rounded half away from zero, the
// default for a rate of 0 or less; 0 when the rate makes none (NaN, infinite,
// or a duration outside 1 .. 2^63).
REFERENCE_TIME DurationOfRate(double rate)
{
    // NaN is caught before the comparisons, which are all false for it. For a rate of 29.97 the
    // duration is round(333667.0) = 333667; a rate above 2e7 gives a duration under 1 and so 0.
    if (std::isnan(rate))
        return 0;
    if (rate <= 0)
        return kDefaultFrameDuration;
    const double d = std::round(1e7 / rate);
    if (!(d >= 1 && d < 9.2e18))
        return 0;
    return static_cast<REFERENCE_TIME>(d);
}

// The output geometry the settings and the picture make. A size taken from
// the picture is cut down to the FourCC's multiples, as frame building drops
// an odd column or row of such a picture too.
void OutputGeometry(const VG_VID_PROPS& s, const tagPicProps& picture, DWORD* fourcc, LONG* width, LONG* height)
{
    *fourcc = s.fccType ? static_cast<DWORD>(s.fccType) : picture.fccType;
    *width = s.nWidth ? s.nWidth : static_cast<LONG>(picture.nWidth);
    *height = s.nHeight ? s.nHeight : picture.nHeight;
    // A FourCC outside the raw table leaves the sizes as they are. Only sizes taken from the
    // picture are trimmed: with a widthMultiple of 2, a 721-column picture gives 720, while a
    // width set explicitly is kept.
    const int index = FindRawFormatByFourcc(*fourcc);
    if (index < 0)
        return;
    const SRawFormat& f = RawFormatTable[index];
    if (!s.nWidth)
        *width -= *width % f.widthMultiple;
    if (!s.nHeight)
        *height -= *height % f.heightMultiple;
}

bool SameGeometry(DWORD fourcc, LONG width, LONG height, const tagPicProps& p)
{
    // Heights are compared by magnitude, so top-down and bottom-up types match. An fccType of 0
    // never matches.
    const LONG h = height < 0 ? -height : height;
    const LONG ph = p.nHeight < 0 ? -p.nHeight : p.nHeight;
    return p.fccType != 0 && fourcc == p.fccType && static_cast<DWORD>(width) == p.nWidth && h == ph;
}

}  // namespace

// The size must be positive and aligned for a raw-table format, and the image must be one a frame
// can carry.
bool IsBuildableOutput(DWORD fourcc, LONG width, LONG height)
{
    if (width <= 0 || height <= 0)
        return false;
    const int index = FindRawFormatAligned(fourcc, static_cast<DWORD>(width), static_cast<DWORD>(height), 0);
    return index >= 0 && IsRawImageCarried(&RawFormatTable[index], static_cast<DWORD>(width), height);
}

CCoPicfount::CCoPicfount()
{
    // The keep-aspect mode starts as crop.
    m_vidProps.eKeepAspect = eVGKA_Crop;
}

CCoPicfount::~CCoPicfount()
{
    SysFreeString(m_bsCurFile);
}

HRESULT CCoPicfount::InternalQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSourceFilter)
        return ReturnInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IPicfount)
        return ReturnInterface(static_cast<IPicfount*>(this), ppv);
    if (riid == IID_ISupportErrorInfo)
        return ReturnInterface(static_cast<ISupportErrorInfo*>(this), ppv);
    return Base::InternalQueryInterface(riid, ppv);
}

// The marshaler comes first, then the pin, which learns its owner before ApplyOutputProps gives it
// its first type; any failing step fails construction.
HRESULT CCoPicfount::FinalConstruct()
{
    HRESULT hr = CreateMarshaler();
    if (FAILED(hr))
        return hr;
    hr = CreateOutputPin(u"Video Out");
    if (FAILED(hr))
        return hr;
    m_pOutPin->SetOwner(this);
    return ApplyOutputProps();
}

// The pin's link back to the filter is cleared before the pin is released.
void CCoPicfount::FinalRelease()
{
    if (m_pOutPin)
        m_pOutPin->SetOwner(nullptr);
    ReleaseOutputPin();
    ReleaseMarshaler();
}

// ---------------------------------------------------------------- settings

VG_VID_PROPS CCoPicfount::Settings()
{
    // Returns a copy, so callers work on a snapshot that later setting changes leave untouched.
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_vidProps;
}

PictureFit CCoPicfount::Fit()
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    PictureFit fit;
    fit.keepAspect = m_vidProps.eKeepAspect;
    fit.aspectX = m_vidProps.nAspectX;
    fit.aspectY = m_vidProps.nAspectY;
    return fit;
}

// A slideshow needs at least two names, so fewer gives false. Frames cycle through the list, and a
// negative frame is moved into range: frame -1 of three names gives -1 % 3 = -1, plus 3 = 2, the
// last name. A null entry gives an empty name.
bool CCoPicfount::SlideName(LONGLONG frame, std::u16string* name)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    const LONGLONG n = static_cast<LONGLONG>(m_names.Count());
    if (n < 2)
        return false;
    LONGLONG i = frame % n;
    if (i < 0)
        i += n;
    const LPCWSTR text = m_names[static_cast<size_t>(i)];
    *name = text ? text : u"";
    return true;
}

// The settings are checked against the picture now on the pin. The output FourCC and size they
// make must be buildable, and the rate must be a number, not negative, with a duration; 0 stands
// for the default rate. They are stored only when every check passes.
HRESULT CCoPicfount::StoreSettings(const VG_VID_PROPS& props)
{
    // A setting that can make no frame is refused here rather than leaving
    // the pin without a type.
    const tagPicProps picture = m_pOutPin ? m_pOutPin->PictureProps() : tagPicProps{};
    DWORD fourcc = 0;
    LONG width = 0, height = 0;
    OutputGeometry(props, picture, &fourcc, &width, &height);
    const double rate = props.dblRate;
    if (!IsBuildableOutput(fourcc, width, height) || std::isnan(rate) || rate < 0 || DurationOfRate(rate) == 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_vidProps = props;
    return S_OK;
}

HRESULT CCoPicfount::SetOutputFormat(BSTR _bsFourcc, int _nWidth, int _nHeight)
{
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    VG_VID_PROPS props = Settings();
    // A null or empty name stores 0, which makes OutputGeometry use the picture's FourCC; a width
    // or height of 0 likewise takes the picture's.
    props.fccType = static_cast<eVGFCC>(_bsFourcc && _bsFourcc[0] ? ParseFourccName(_bsFourcc) : 0);
    props.nWidth = _nWidth;
    props.nHeight = _nHeight;
    HRESULT hr = StoreSettings(props);
    // The output type is rebuilt only once the settings were stored.
    return FAILED(hr) ? hr : ApplyOutputProps();
}

HRESULT CCoPicfount::GetOutputFormat(BSTR* _pbsFourcc, int* _pnWidth, int* _pnHeight)
{
    const VG_VID_PROPS props = Settings();
    if (_pbsFourcc) {
        // FourccToName needs 16 characters. A FourCC of 0 gives an empty string, and the caller
        // frees the returned BSTR.
        WCHAR name[16];
        *_pbsFourcc = SysAllocString(props.fccType ? FourccToName(static_cast<uint32_t>(props.fccType), name) : u"");
        if (!*_pbsFourcc)
            return E_OUTOFMEMORY;
    }
    if (_pnWidth)
        *_pnWidth = props.nWidth;
    if (_pnHeight)
        *_pnHeight = props.nHeight;
    return S_OK;
}

HRESULT CCoPicfount::SetFrameRate(double _dblFrameRate)
{
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // The stored settings are copied, one field is changed, and StoreSettings checks the whole
    // set.
    VG_VID_PROPS props = Settings();
    props.dblRate = _dblFrameRate;
    HRESULT hr = StoreSettings(props);
    return FAILED(hr) ? hr : ApplyOutputProps();
}

HRESULT CCoPicfount::GetFrameRate(double* _pdblFrameRate)
{
    if (!_pdblFrameRate)
        return E_POINTER;
    *_pdblFrameRate = Settings().dblRate;
    return S_OK;
}

HRESULT CCoPicfount::SetOutputProps(VG_VID_PROPS* _pVidProps)
{
    if (!_pVidProps)
        return E_POINTER;
    // All settings are checked together and then applied at once.
    HRESULT hr = StoreSettings(*_pVidProps);
    return FAILED(hr) ? hr : ApplyOutputProps();
}

HRESULT CCoPicfount::GetOutputProps(VG_VID_PROPS* _pVidProps)
{
    if (!_pVidProps)
        return E_POINTER;
    *_pVidProps = Settings();
    return S_OK;
}

// ---------------------------------------------------------------- pictures

HRESULT CCoPicfount::SetPicture(BSTR _bsFileName)
{
    // A failure carries the fault's text as error information for IPicfount.
    PictureFault fault;
    const HRESULT hr = ChoosePicture(_bsFileName, &fault);
    return FAILED(hr) ? ReportFault(hr, IID_IPicfount, fault) : hr;
}

HRESULT CCoPicfount::ReportFault(HRESULT hr, REFIID iid, const PictureFault& fault)
{
    // The fault text is UTF-8 and is converted to wide characters for the error object.
    return VgReportError(hr, iid, VgUtf8ToWide(fault.Text()).c_str());
}

HRESULT CCoPicfount::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Error information is offered for the two interfaces whose methods report faults.
    return riid == IID_IPicfount || riid == IID_IFileSourceFilter ? S_OK : S_FALSE;
}

// The name is expanded into the picture list under the settings lock. The first picture is then
// selected outside that lock, with alpha asked for when the output is ARGB32. The slideshow's stop
// frame is set under the pin's stream lock, and finally the stored file name is replaced and the
// output type rebuilt. The stored name changes only after selection succeeded.
HRESULT CCoPicfount::ChoosePicture(BSTR _bsFileName, PictureFault* fault)
{
    CCoPicfountOut* pin = m_pOutPin;
    if (!pin)
        return E_UNEXPECTED;
    size_t count = 0, previous = 0;
    std::u16string first;
    {
        // The streaming thread copies a name under this lock: the list is
        // never emptied under it.
        std::lock_guard<std::mutex> lock(m_settingsLock);
        previous = m_names.Count();
        m_names.Clear();
        HRESULT error = S_OK;
        if (!ExpandPictureList(_bsFileName, m_names, &error))
            return FAILED(error) ? error : E_INVALIDARG;
        count = m_names.Count();
        first = m_names[0] ? m_names[0] : u"";
    }
    CPictureState& picture = pin->Picture();
    HRESULT hr = picture.SelectPicture(first.c_str(), Settings().fccType == eVGFCC_ARGB32, fault);
    if (FAILED(hr))
        return hr;
    {
        CSectionGuard stream(&pin->StreamLock());
        // With several pictures the stream stops after one frame per picture, so 5 names give stop
        // frame 5. Going back to a single picture restores the default stop frame only when a
        // slideshow had been set before.
        if (count > 1)
            pin->m_llStopFrame = static_cast<LONGLONG>(count);
        else if (previous > 1)
            pin->m_llStopFrame = CCoPicfountOut::kDefaultStopFrame;  // the slideshow's end goes with it
    }
    picture.ClassifyPictureAlpha();
    // A null file name is allowed and stored as null; only a failed copy of a real name is an
    // error.
    BSTR copy = SysAllocString(_bsFileName);
    if (_bsFileName && !copy)
        return E_OUTOFMEMORY;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        SysFreeString(m_bsCurFile);
        m_bsCurFile = copy;
    }
    return ApplyOutputProps();
}

// The handle arrives as a LONG and is widened through intptr_t. The pixels are fetched with their
// header and a media type is built from the header. A 32-bit bitmap is relabelled ARGB32 when any
// alpha byte is nonzero. The pin's picture state then takes pixels and type, and the output type
// is rebuilt.
HRESULT CCoPicfount::SetPictureHandle(LONG _hBitmap)
{
    CCoPicfountOut* pin = m_pOutPin;
    if (_hBitmap == 0)
        return E_INVALIDARG;
    if (!pin)
        return E_UNEXPECTED;
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof(header));
    BYTE* pixels = nullptr;
    HRESULT hr = GetBitmapBits(reinterpret_cast<HBITMAP>(static_cast<intptr_t>(_hBitmap)), &header, &pixels);
    if (FAILED(hr)) {
        CoTaskMemFree(pixels);
        return hr;
    }
    AM_MEDIA_TYPE mt = EmptyType();
    hr = BuildMediaTypeFromBitmapInfo(&mt, FORMAT_VideoInfo, &header);
    if (FAILED(hr)) {
        CoTaskMemFree(pixels);
        return hr;
    }
    // Any alpha byte that is not 0 labels the bitmap ARGB32.
    if (header.biBitCount == 32) {
        // The pixel count is width times row count, and the loop also stops at the biSizeImage
        // bytes the header gives, so the scan stays within that size.
        const uint64_t count = static_cast<uint64_t>(header.biWidth < 0 ? 0 : header.biWidth) *
                               static_cast<uint64_t>(header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
        const uint64_t bytes = header.biSizeImage;
        for (uint64_t i = 0; i < count && i * 4 + 3 < bytes; ++i) {
            if (pixels[i * 4 + 3] != 0) {
                mt.subtype = MEDIASUBTYPE_ARGB32;
                break;
            }
        }
    }
    // The picture lock is left before the type is put into effect: the pin
    // takes it after its own lock.
    hr = pin->Picture().TakePicture(pixels, header.biSizeImage, &mt);
    // The media type's contents are freed whether or not TakePicture succeeded.
    FreeMediaTypeContents(&mt);
    if (FAILED(hr))
        return hr;
    return ApplyOutputProps();
}

// ChoosePicture takes a BSTR, so the name is copied into one and freed afterwards, since
// ChoosePicture keeps a copy of its own. A null name passes as null, and the media type argument
// is ignored.
HRESULT CCoPicfount::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    BSTR copy = SysAllocString(pszFileName);
    if (pszFileName && !copy)
        return E_OUTOFMEMORY;
    PictureFault fault;
    const HRESULT hr = ChoosePicture(copy, &fault);
    SysFreeString(copy);
    return FAILED(hr) ? ReportFault(hr, IID_IFileSourceFilter, fault) : hr;
}

HRESULT CCoPicfount::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    // The caller owns this buffer of 260 characters. A longer name is cut at 259 characters, and a
    // null current file gives an empty string. The pointer is stored before the null check, so on
    // E_OUTOFMEMORY the caller gets null.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((kCurFileChars + 1) * sizeof(WCHAR)));
    *ppszFileName = text;
    if (!text)
        return E_OUTOFMEMORY;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        for (; m_bsCurFile && n < kCurFileChars && m_bsCurFile[n]; ++n)
            text[n] = m_bsCurFile[n];
    }
    text[n] = 0;
    // The caller gets the output type rather than storage left as it was.
    if (pmt) {
        HRESULT hr = m_pOutPin ? m_pOutPin->CopyMediaType(pmt) : E_UNEXPECTED;
        if (FAILED(hr)) {
            PrepareMediaType(pmt, nullptr, nullptr);
            pmt->lSampleSize = 0;
        }
    }
    // S_OK even when the type could not be copied; pmt then holds the empty type with a sample
    // size of 0.
    return S_OK;
}

// ---------------------------------------------------------------- the output type

HRESULT CCoPicfount::ApplyOutputProps()
{
    // The type is built from the settings and the pin's picture. If building fails, the reset
    // empty type is put into effect instead.
    CCoPicfountOut* pin = m_pOutPin;
    if (!pin)
        return E_UNEXPECTED;
    AM_MEDIA_TYPE mt = EmptyType();
    // A failed build leaves the empty type.
    if (FAILED(BuildOutputMediaType(&mt, pin->PictureProps())))
        ResetMediaType(&mt, nullptr, nullptr);
    const HRESULT hr = PutTypeIntoEffect(&mt);
    FreeMediaTypeContents(&mt);
    return hr;
}

HRESULT CCoPicfount::PutTypeIntoEffect(const AM_MEDIA_TYPE* pmt)
{
    CCoPicfountOut* pin = m_pOutPin;
    LONG width = 0, height = 0;
    // index is below 0 when the type is not a raw video format the table knows, and m_configured
    // is then cleared.
    const int index = GetRawVideoGeometry(pmt, &width, &height, nullptr);
    {
        // The pin's check takes this type when the graph reconnects with it.
        std::lock_guard<std::mutex> lock(m_settingsLock);
        m_configured = index < 0 ? tagPicProps{}
                                 : tagPicProps{RawFormatTable[index].subtype->Data1, static_cast<DWORD>(width), height,
                                               static_cast<DWORD>(width)};
    }
    // An unconnected pin simply takes the type, and a connected one is reconnected with it only
    // while stopped. While running, the type is recorded but the connection stays as it is.
    if (!pin->IsConnected()) {
        pin->SetMediaType(pmt);
        return S_OK;
    }
    if (IsStopped())
        return RequestReconnect(pmt, pin);
    return S_OK;
}

// The FourCC and size come from OutputGeometry. VIDEOINFOHEADER2 is used when an interlace mode
// other than default or progressive, or an aspect ratio, is set, since only that format carries
// them. The duration comes from the rate, or the default for a rate of 0, and is snapped by
// SnapFrameDuration.
HRESULT CCoPicfount::BuildOutputMediaType(AM_MEDIA_TYPE* pmt, const tagPicProps& picture)
{
    if (!pmt)
        return E_POINTER;
    const VG_VID_PROPS s = Settings();
    DWORD fourcc = 0;
    LONG signedWidth = 0, height = 0;
    OutputGeometry(s, picture, &fourcc, &signedWidth, &height);
    const DWORD width = static_cast<DWORD>(signedWidth);
    const bool aspect = s.nAspectX != 0 && s.nAspectY != 0;
    const bool vih2 = (s.eInterlace != eVGI_Default && s.eInterlace != eVGI_Progressive) || aspect;
    HRESULT hr =
        InitRawVideoMediaType(pmt, fourcc, vih2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo, width, height, width);
    if (FAILED(hr))
        return hr;
    if (pmt->pbFormat) {
        REFERENCE_TIME avg = s.dblRate > 0 ? DurationOfRate(s.dblRate) : kDefaultFrameDuration;
        SnapFrameDuration(&avg);
        SetAvgTimePerFrame(pmt, avg);
    }
    VIDEOINFOHEADER2* v2 = vih2 ? GetVideoInfoHeader2(pmt) : nullptr;
    if (!v2)
        return S_OK;
    // Both flag words have bit 0 set and only the Field1First word has bit 2, which is how
    // OutputPropsFromMediaType tells the two apart.
    if (s.eInterlace == eVGI_Field1First)
        v2->dwInterlaceFlags = 0xA5;
    else if (s.eInterlace == eVGI_Field2First)
        v2->dwInterlaceFlags = 0xA1;
    if (aspect) {
        v2->dwPictAspectRatioX = static_cast<DWORD>(static_cast<LONG>(s.nAspectX));
        v2->dwPictAspectRatioY = static_cast<DWORD>(static_cast<LONG>(s.nAspectY));
    } else {
        // Without a set aspect, the frame's own shape is reduced by the greatest common divisor:
        // 720 x 576 gives 5:4 and 1920 x 1080 gives 16:9.
        const LONGLONG h = height < 0 ? -static_cast<LONGLONG>(height) : height;
        const LONGLONG g = GcdInt64(width, h);
        v2->dwPictAspectRatioX = static_cast<DWORD>(width / g);
        v2->dwPictAspectRatioY = static_cast<DWORD>(h / g);
    }
    return S_OK;
}

// Reverses BuildOutputMediaType. It reads the FourCC and size from the type, the rate as 1e7 over
// the duration (400000 gives 25), the interlace mode from the flags, and the aspect reduced by the
// GCD and clamped to 16 bits, so 32:18 becomes 16:9. Fields it does not set, such as eKeepAspect,
// keep the values props had.
HRESULT CCoPicfount::OutputPropsFromMediaType(const AM_MEDIA_TYPE* pmt, VG_VID_PROPS* props)
{
    if (!pmt || !props)
        return E_INVALIDARG;
    LONG width = 0, height = 0;
    const int index = GetRawVideoGeometry(pmt, &width, &height, nullptr);
    if (index < 0)
        return VFW_E_INVALID_MEDIA_TYPE;
    props->fccType = static_cast<eVGFCC>(RawFormatTable[index].subtype->Data1);
    props->nWidth = width;
    props->nHeight = height;
    const REFERENCE_TIME avg = GetAvgTimePerFrame(pmt);
    // A type without a usable duration leaves the default rate.
    props->dblRate = avg > 0 ? 1e7 / static_cast<double>(avg) : 0.0;
    if (pmt->formattype == FORMAT_VideoInfo2) {
        const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(pmt);
        if (!v2)
            return E_UNEXPECTED;
        const DWORD flags = v2->dwInterlaceFlags;
        props->eInterlace = !(flags & 0x1) ? eVGI_Progressive : (flags & 0x4) ? eVGI_Field1First : eVGI_Field2First;
        const LONGLONG g = GcdInt64(v2->dwPictAspectRatioX, v2->dwPictAspectRatioY);
        auto clamp16 = [](LONGLONG v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
        props->nAspectX = clamp16(static_cast<LONGLONG>(v2->dwPictAspectRatioX) / g);
        props->nAspectY = clamp16(static_cast<LONGLONG>(v2->dwPictAspectRatioY) / g);
    } else {
        props->eInterlace = eVGI_Progressive;
        props->nAspectX = 0;
        props->nAspectY = 0;
    }
    return S_OK;
}

// Only while stopped. The type must be a raw format the frame code supports. The settings are then
// taken from the type without StoreSettings' checks, and the same type is put into effect.
HRESULT CCoPicfount::SetFormatFromPin(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    LONG width = 0, height = 0, row = 0;
    const int index = GetRawVideoGeometry(pmt, &width, &height, &row);
    if (index < 0)
        return VFW_E_INVALIDMEDIATYPE;
    const tagPicProps frame = {RawFormatTable[index].subtype->Data1, static_cast<DWORD>(width), height,
                               static_cast<DWORD>(row)};
    if (!IsFrameFormatSupported(&frame, false))
        return VFW_E_INVALIDMEDIATYPE;
    VG_VID_PROPS props = Settings();
    OutputPropsFromMediaType(pmt, &props);
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        m_vidProps = props;
    }
    return PutTypeIntoEffect(pmt);
}

// A type passes when its FourCC and size match the pin's current output or the last type put into
// effect (m_configured). This lets a reconnection requested by PutTypeIntoEffect pass before the
// pin's output changes. Only the second comparison needs the settings lock.
bool CCoPicfount::CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
{
    LONG width = 0, height = 0;
    const int index = GetRawVideoGeometry(pmt, &width, &height, nullptr);
    if (index < 0 || !m_pOutPin)
        return false;
    const DWORD fourcc = RawFormatTable[index].subtype->Data1;
    if (SameGeometry(fourcc, width, height, m_pOutPin->OutputProps()))
        return true;
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return SameGeometry(fourcc, width, height, m_configured);
}

}  // namespace picfount
