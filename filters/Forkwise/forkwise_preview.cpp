// The smart tee's preview pin: its settings, its media type (derived from
// the input's and the settings), the types it offers and accepts, its
// allocator requirements, and the preparation of preview samples on the
// streaming thread for its sender.
#include "forkwise.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include "framework/raw_format.h"
#include "framework/sample_props.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "imaging/frame_scale.h"

namespace forkwise {

namespace {

// Double rate runs only for frame durations of 20 ms and more.
constexpr REFERENCE_TIME kDoubleRateMinDuration = 200000;
// Least number of preview buffers AdjustAllocatorRequirements allows.
constexpr LONG kPreviewBuffers = 6;
constexpr WORD kTimesAndFlags = 0xF7;  // times, media times, flags; no type or data
// Used when timestamps are not kept: only the data and its length reach the preview sample.
constexpr WORD kDataOnly = SPF_BUFFER | SPF_DATA_LENGTH;

// A null format counts as not PCM; this gates both audio rate scaling and audio skipping.
bool IsPcmFormat(const WAVEFORMATEX* wfx)
{
    return wfx && (wfx->wFormatTag == WAVE_FORMAT_PCM || wfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE);
}

// The margins' rectangle inside a w x h picture; the whole picture when the
// margins leave nothing (the sums in 64 bits).
RECT MarginRect(const RECT& m, int64_t w, int64_t h)
{
    // Example: w=640, h=480 with margins {10,20,30,40} gives {10,20,610,440}; a negative margin,
    // or margins that meet or cross, gives {0,0,640,480}.
    const int64_t l = m.left, t = m.top, r = w - m.right, b = h - m.bottom;
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0 || l >= r || t >= b)
        return RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    return RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(r), static_cast<LONG>(b)};
}

// Two frames whose bytes are laid out alike: one FourCC, size, row width
// and row order.
bool SameLayout(const tagPicProps& a, const tagPicProps& b)
{
    // A row width of 0 stands for nWidth, so 0 and 640 match for a 640-wide picture.
    const DWORD ra = a.nRowWidth ? a.nRowWidth : a.nWidth;
    const DWORD rb = b.nRowWidth ? b.nRowWidth : b.nWidth;
    return a.fccType == b.fccType && a.nWidth == b.nWidth && a.nHeight == b.nHeight && ra == rb;
}

// start + (stop - start) / 2 truncating toward zero, without overflow.
REFERENCE_TIME MidTime(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    // Example: start=10, stop=21 gives half=5 and returns 15; the 128-bit difference cannot
    // overflow for any pair of 64-bit times.
    const __int128 half = (static_cast<__int128>(stop) - start) / 2;
    return static_cast<REFERENCE_TIME>(start + half);
}

LONGLONG Twice(LONGLONG n, int plus)
{
    // 2n+plus in unsigned arithmetic; for n=5, plus 0, 1 and 2 give 10, 11 and 12, the bounds of
    // two consecutive double-rate media times.
    return static_cast<LONGLONG>(static_cast<uint64_t>(n) * 2u + static_cast<uint64_t>(plus));
}

void ReleaseSample(IMediaSample*& s)
{
    // Clears the pointer, so a second call on the same variable does nothing; VideoRoute relies on
    // this to release A and B on every path.
    if (s) {
        s->Release();
        s = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- settings

CPreviewSettings::CPreviewSettings()
{
    // All-zero video settings: eFWD_None, eFWKA_Default, zero rectangles and aspect values.
    std::memset(&m_video, 0, sizeof(m_video));
}

SPreviewVideoProps CPreviewSettings::VideoProps() const
{
    // The whole record is copied under the lock, so a reader never sees half of a concurrent
    // SetVideoProps.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_video;
}

void CPreviewSettings::SetVideoProps(const SPreviewVideoProps& props)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_video = props;
}

eFWDeinterlace CPreviewSettings::Deinterlace() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_video.eDeinterlace;
}

void CPreviewSettings::SetDeinterlace(eFWDeinterlace mode)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_video.eDeinterlace = mode;
}

void CPreviewSettings::AudioSkip(REFERENCE_TIME* period, REFERENCE_TIME* skip) const
{
    // Both values are read under one lock, so the pair never mixes values from two SetAudioSkip
    // calls.
    std::lock_guard<std::mutex> lock(m_lock);
    *period = m_skipPeriod;
    *skip = m_skipLength;
}

void CPreviewSettings::SetAudioSkip(REFERENCE_TIME period, REFERENCE_TIME skip)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_skipPeriod = period;
    m_skipLength = skip;
}

// ---------------------------------------------------------------- pin

CCoForkwisePreview::CCoForkwisePreview()
{
    // Starts the input copy as an initialised empty type, so later assignment and the destructor's
    // free work even if no input type is ever set.
    PrepareMediaType(&m_inputType, nullptr, nullptr);
}

// The sender is stopped (joined) first; only then are the queue, the
// scratch buffers and the input type copy let go.
CCoForkwisePreview::~CCoForkwisePreview()
{
    StopSender();
    m_scratch.Free();
    m_fieldScratch.Free();
    FreeMediaTypeContents(&m_inputType);
}

void CCoForkwisePreview::SetInputTypeCopy(const AM_MEDIA_TYPE* pmt)
{
    CAutoLock lock(ObjectLock());
    // Under the object lock because the streaming thread reads this copy through InputTypeFacts.
    AssignMediaTypeOrReset(&m_inputType, pmt);
}

HRESULT CCoForkwisePreview::CopyInputType(AM_MEDIA_TYPE* out)
{
    CAutoLock lock(ObjectLock());
    return AssignMediaType(out, &m_inputType);
}

CCoForkwisePreview::InputFacts CCoForkwisePreview::InputTypeFacts()
{
    CAutoLock lock(ObjectLock());
    InputFacts f;
    // videoInfo2 and the interlace flags are set only for a VIDEOINFOHEADER2 input; a plain
    // VIDEOINFOHEADER leaves videoInfo2 false.
    if (const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(&m_inputType)) {
        f.videoInfo2 = true;
        f.interlaceFlags = v2->dwInterlaceFlags;
    }
    f.avgTimePerFrame = GetAvgTimePerFrame(&m_inputType);
    return f;
}

HRESULT CCoForkwisePreview::CopyMediaType(AM_MEDIA_TYPE* out)
{
    CAutoLock lock(ObjectLock());
    return AssignMediaType(out, &m_mt.m_mt);
}

tagPicProps CCoForkwisePreview::Geometry()
{
    CAutoLock lock(ObjectLock());
    return m_mt.m_props;
}

// Works on a copy of pmt, adjusts it for the current settings and stores it as the pin's type; pmt
// itself is never changed and the result is that of m_mt.SetMediaType.
HRESULT CCoForkwisePreview::GetPreviewMediaType(const AM_MEDIA_TYPE* pmt)
{
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    HRESULT hr = AssignMediaType(&mt, pmt);
    if (FAILED(hr)) {
        FreeMediaTypeContents(&mt);
        return hr;
    }
    if (IsVideoMediaType(&mt)) {
        tagPicProps g{};
        // Unreadable raw geometry leaves fccType 0, which skips the rectangle step below.
        if (GetRawPicProps(&mt, &g) < 0)
            g = tagPicProps{};
        const SPreviewVideoProps v = m_settings.VideoProps();
        if (v.eDeinterlace != eFWD_None) {
            if (VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(&mt))
                v2->dwInterlaceFlags = 0;
            // Any deinterlace mode clears the interlace flags; double rate also halves the input's
            // frame duration, e.g. 400000 becomes 200000 because each frame yields two pictures.
            if (v.eDeinterlace == eFWD_DoubleRate)
                SetAvgTimePerFrame(&mt, InputTypeFacts().avgTimePerFrame / 2);
        }
        // The rectangles tell the downstream pin which part of the picture
        // to show and where; the picture itself is not cut.
        RECT* src = nullptr;
        RECT* dst = nullptr;
        if (VIDEOINFOHEADER* v1 = GetVideoInfoHeader(&mt)) {
            src = &v1->rcSource;
            dst = &v1->rcTarget;
        } else if (VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(&mt)) {
            src = &v2->rcSource;
            dst = &v2->rcTarget;
        }
        if (src && g.fccType) {
            // The height's absolute value is used, since top-down pictures carry a negative
            // height; e.g. a 720x576 picture with crop margins {8,0,8,0} gets rcSource
            // {8,0,712,576}.
            const int64_t w = g.nWidth, h = std::llabs(static_cast<long long>(g.nHeight));
            *src = MarginRect(v.rcCropInput, w, h);
            *dst = MarginRect(v.rcOutputBorders, w, h);
        }
    } else if (IsAudioMediaType(&mt)) {
        // The scale applies to the input's rate once: a type already scaled
        // (the pin's own, offered back by a connection) stays as it is.
        const double scale = m_settings.audioRateScale.load();
        const WAVEFORMATEX* wfx = GetWaveFormat(&mt);
        bool fromInput = false;
        {
            CAutoLock lock(ObjectLock());
            fromInput = IsEqualMediaType(&mt, &m_inputType);
        }
        if (scale != 1.0 && IsPcmFormat(wfx) && fromInput) {
            // Example: scale 0.5 on 44100 Hz gives 22050 Hz; a rate under 1, or a byte rate past
            // 32 bits, leaves the type unscaled, as does a failed InitAudioMediaType.
            const double rate = std::round(scale * static_cast<double>(wfx->nSamplesPerSec));
            const double bytes = rate * wfx->nBlockAlign;
            AM_MEDIA_TYPE scaled;
            PrepareMediaType(&scaled, nullptr, nullptr);
            if (rate >= 1.0 && bytes <= 4294967295.0 &&
                SUCCEEDED(InitAudioMediaType(&scaled, static_cast<DWORD>(rate), wfx->nChannels, wfx->wBitsPerSample,
                                             0xFFFFFFFFu)))
                AssignMediaTypeOrReset(&mt, &scaled);
            FreeMediaTypeContents(&scaled);
        }
    }
    {
        CAutoLock lock(ObjectLock());
        // Stored under the object lock because Geometry, CopyMediaType and the streaming path read
        // m_mt.
        hr = m_mt.SetMediaType(&mt);
    }
    FreeMediaTypeContents(&mt);
    return hr;
}

HRESULT CCoForkwisePreview::AcceptSampleMediaType(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    AM_MEDIA_TYPE* pmt = nullptr;
    HRESULT hr = sample->GetMediaType(&pmt);
    // A sample without a new type returns GetMediaType's result unchanged; a type the pin rejects
    // gives VFW_E_INVALIDMEDIATYPE and leaves the preview type as it was.
    if (hr == S_OK && pmt)
        hr = CheckMediaType(pmt) ? GetPreviewMediaType(pmt) : VFW_E_INVALIDMEDIATYPE;
    if (pmt)
        DestroyMediaType(pmt);
    return hr;
}

HRESULT CCoForkwisePreview::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    CAutoLock lock(ObjectLock());
    return EnumOwnMediaTypes(ppEnum);
}

HRESULT CCoForkwisePreview::DeriveType(AM_MEDIA_TYPE* out, const AM_MEDIA_TYPE* current, const GUID* formattype,
                                       DWORD fourcc)
{
    // The derived type is built in a temporary that is freed on every path; out gets a copy only
    // on success.
    AM_MEDIA_TYPE mt;
    PrepareMediaType(&mt, nullptr, nullptr);
    HRESULT hr = DeriveVideoMediaType(&mt, current, formattype, fourcc, 0xFFFFFFFFu, 0, 0);
    if (SUCCEEDED(hr))
        hr = InitMediaTypeCopy(out, &mt);
    FreeMediaTypeContents(&mt);
    return hr;
}

// The list: the type itself and the type re-derived (for a type that is not
// I420, RGB24 or ARGB32), then the picture in every table format the
// converter takes as a source (not RGB24 or I420), each as VIDEOINFOHEADER
// and as VIDEOINFOHEADER2; an HDYC picture is offered as UYVY first. Every
// position names a different type.
HRESULT CCoForkwisePreview::GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
{
    if (!ppmt)
        return E_POINTER;
    *ppmt = nullptr;
    if (index < 0)
        return S_FALSE;
    AM_MEDIA_TYPE cur;
    PrepareMediaType(&cur, nullptr, nullptr);
    // With no pin type set, the IsMediaTypeSet test below makes every index answer S_FALSE.
    CopyMediaType(&cur);
    HRESULT hr = S_FALSE;
    const bool own =
        !(cur.subtype == MEDIASUBTYPE_I420 || cur.subtype == MEDIASUBTYPE_RGB24 || cur.subtype == MEDIASUBTYPE_ARGB32);
    AM_MEDIA_TYPE found;
    PrepareMediaType(&found, nullptr, nullptr);
    bool have = false;
    tagPicProps g{};
    if (!::IsMediaTypeSet(&cur)) {
        // nothing offered
    } else if (own && index == 0) {
        hr = InitMediaTypeCopy(&found, &cur);
        have = SUCCEEDED(hr);
    } else if (!IsVideoMediaType(&cur) || GetRawPicProps(&cur, &g) < 0 || !g.fccType) {
        hr = S_FALSE;
    } else if (own && index == 1) {
        hr = DeriveType(&found, &cur, &cur.formattype, 0);
        have = SUCCEEDED(hr);
    } else {
        // Example for a YUY2 pin type: index 0 is the type itself, 1 the re-derived type, 2 and 3
        // the first accepted table format as VIDEOINFOHEADER and VIDEOINFOHEADER2; for an I420
        // type the table starts at index 0.
        int k = own ? index - 2 : index;
        auto pick = [&](DWORD fourcc) {
            // Each format takes two positions: with k=3 the first format only subtracts 2, and the
            // second returns its VIDEOINFOHEADER2 form at k=1.
            if (k < 2) {
                hr = DeriveType(&found, &cur, k == 0 ? &FORMAT_VideoInfo : &FORMAT_VideoInfo2, fourcc);
                have = SUCCEEDED(hr);
                return true;
            }
            k -= 2;
            return false;
        };
        bool done = g.fccType == MEDIASUBTYPE_HDYC.Data1 && pick(MEDIASUBTYPE_UYVY.Data1);
        for (int i = 0; !done && i < kRawFormatCount; ++i) {
            const DWORD fourcc = RawFormatTable[i].subtype->Data1;
            tagPicProps t = g;
            t.fccType = fourcc;
            // RGB24, I420 and formats IsFrameFormatSupported rejects use no positions, so
            // numbering stays consecutive.
            if (fourcc == MEDIASUBTYPE_RGB24.Data1 || fourcc == MEDIASUBTYPE_I420.Data1 ||
                !IsFrameFormatSupported(&t, false))
                continue;
            done = pick(fourcc);
        }
    }
    FreeMediaTypeContents(&cur);
    if (have)
        hr = CloneMediaTypeTo(&found, ppmt);
    FreeMediaTypeContents(&found);
    // Past the end gives S_FALSE; a failure while deriving is returned as is.
    return have ? hr : (FAILED(hr) ? hr : S_FALSE);
}

void CCoForkwisePreview::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    const ULONG sampleSize = m_mt.m_mt.lSampleSize;
    // Requests are only raised: the buffer grows to the largest of the sample size (capped at
    // 0x7FFFFFFF), the preview picture size and the input allocator's buffer size.
    if (static_cast<ULONG>(props->cbBuffer) < sampleSize)
        props->cbBuffer = static_cast<LONG>(sampleSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : sampleSize);
    // Every buffer holds a whole preview picture.
    const DWORD image = GetPicImageSize(&m_mt.m_props);
    // A picture size beyond the LONG range is skipped rather than cast negative.
    if (image <= 0x7FFFFFFFu && props->cbBuffer < static_cast<LONG>(image))
        props->cbBuffer = static_cast<LONG>(image);
    if (CCoForkwise* f = GetFilter()) {
        const LONG input = f->InputPin()->GetAllocatorProperties().cbBuffer;
        if (props->cbBuffer < input)
            props->cbBuffer = input;
    }
    if (props->cBuffers < kPreviewBuffers)
        props->cBuffers = kPreviewBuffers;
}

// ---------------------------------------------------------------- streaming

HRESULT CCoForkwisePreview::StartSender()
{
    // Reset so the first empty sample of a new run is previewed again.
    m_dataSeen.store(false);
    HRESULT hr = CPinOutputThread::StartSender();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CCoForkwisePreview::GetPreviewBuffer(IMediaSample** out)
{
    *out = nullptr;
    IMemAllocator* allocator = GetAllocator();
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    // With dropping on, AM_GBF_NOWAIT makes GetBuffer fail at once when no buffer is free, so the
    // preview sample is lost instead of stalling the streaming thread.
    const DWORD flags = m_settings.dropSamples.load() ? AM_GBF_NOWAIT : 0;
    HRESULT hr = allocator->GetBuffer(out, nullptr, nullptr, flags);
    // Success without a sample, or S_FALSE, counts as failure (E_FAIL).
    if (hr != S_OK || !*out) {
        if (*out)
            ReleaseSample(*out);
        return FAILED(hr) ? hr : E_FAIL;
    }
    // A type carried by the buffer updates the preview type; its result is ignored.
    AcceptSampleMediaType(*out);
    return S_OK;
}

void CCoForkwisePreview::QueuePreviewSample(IMediaSample* sample, const tagPicProps& inputGeometry)
{
    // Runs on the streaming thread; nothing is done unless the pin is connected and the sender is
    // running.
    if (!IsConnected() || !IsThreadRunning() || !sample)
        return;
    IMediaSample* A = nullptr;
    if (FAILED(GetPreviewBuffer(&A)))
        return;
    // After the buffer's own type, if it brought one.
    AM_MEDIA_TYPE previewType;
    PrepareMediaType(&previewType, nullptr, nullptr);
    tagPicProps W;
    {
        CAutoLock lock(ObjectLock());
        AssignMediaType(&previewType, &m_mt.m_mt);
        W = m_mt.m_props;
    }
    // Pixel work needs both layouts to be raw formats the imaging code supports; otherwise the
    // bytes are copied as they are.
    if (IsFrameFormatSupported(&W, false) && IsFrameFormatSupported(&inputGeometry, false))
        VideoRoute(sample, A, inputGeometry, W);
    else
        GeneralRoute(sample, A, &previewType);
    FreeMediaTypeContents(&previewType);
}

HRESULT CCoForkwisePreview::ScaleField(const BYTE* input, const tagPicProps& F, const RECT* srcRect,
                                       const tagPicProps& G, const tagPicProps& W, BYTE* target)
{
    tagPicProps V = W;
    // When the preview FourCC differs from the input's, the field is first scaled at preview size
    // in the input's FourCC into m_fieldScratch, then converted into target.
    const bool viaScratch = W.fccType != G.fccType;
    BYTE* dst = target;
    if (viaScratch) {
        V.fccType = G.fccType;
        const DWORD n = GetPicImageSize(&V);
        if (!n || FAILED(m_fieldScratch.SetSize(n)))
            return E_OUTOFMEMORY;
        dst = m_fieldScratch.Data();
    }
    // A negative scratch size, like a failed resize, ends with E_OUTOFMEMORY; both scratch buffers
    // are members, so only one thread may scale at a time.
    int scratch = GetFrameScratchSize(&F, &V);
    if (scratch < 0 || FAILED(m_scratch.SetSize(static_cast<DWORD>(scratch))))
        return E_OUTOFMEMORY;
    HRESULT hr = ScaleFrame(input, dst, &F, &V, srcRect, nullptr, FrameScaleLinear, m_scratch.Data(), 0);
    if (FAILED(hr) || !viaScratch)
        return hr;
    scratch = GetFrameScratchSize(&V, &W);
    if (scratch < 0 || FAILED(m_scratch.SetSize(static_cast<DWORD>(scratch))))
        return E_OUTOFMEMORY;
    return ConvertFrame(m_fieldScratch.Data(), target, &V, &W, nullptr, nullptr, true, m_scratch.Data());
}

void CCoForkwisePreview::VideoRoute(IMediaSample* sample, IMediaSample* A, const tagPicProps& G, const tagPicProps& W)
{
    const InputFacts facts = InputTypeFacts();
    // A VIDEOINFOHEADER2 input without IsInterlaced gets no deinterlacing, and double rate needs
    // 20 ms frames: 25 fps (400000) keeps it, 60 fps (166666) falls back to none.
    int m = m_settings.Deinterlace();
    if (facts.videoInfo2 && !(facts.interlaceFlags & AMINTERLACE_IsInterlaced))
        m = eFWD_None;
    if (facts.avgTimePerFrame < kDoubleRateMinDuration && m == eFWD_DoubleRate)
        m = eFWD_None;
    IMediaSample* B = nullptr;
    // If no second buffer is obtained B stays null and only the first field is sent.
    if (m == eFWD_DoubleRate)
        GetPreviewBuffer(&B);

    CSampleProps in;
    in.Read(sample, SPF_ALL);
    const LONG L = in.lActual;
    if (L > 0)
        m_dataSeen.store(true);
    const DWORD outBytes = GetPicImageSize(&W);
    const DWORD inBytes = GetPicImageSize(&G);
    // An empty sample after data is not previewed; an empty one before any
    // data shows what its buffer holds. Either way the input picture must
    // lie inside what the sample holds, and each preview picture inside its
    // buffer: no pixel work otherwise.
    const LONG held = L > 0 ? L : in.cbBuffer;
    BYTE* a = nullptr;
    bool ok = !(L <= 0 && m_dataSeen.load()) && in.pBuffer && inBytes && held >= 0 &&
              static_cast<DWORD>(held) >= inBytes && outBytes && SUCCEEDED(A->GetPointer(&a)) && a &&
              static_cast<DWORD>(A->GetSize()) >= outBytes;
    HRESULT hr = S_OK;
    // One Field and Double Rate work on fields; None and Progressive convert or copy the whole
    // frame.
    if (ok && m != eFWD_None && m != eFWD_Progressive) {
        // The even lines: every other row of the input.
        const DWORD rowWidth = G.nRowWidth ? G.nRowWidth : G.nWidth;
        // Doubling the row width and halving the height makes row i of F input row 2i; e.g.
        // 720x576 becomes 720 wide, 1440 per row, 288 rows.
        tagPicProps F = G;
        F.nRowWidth = rowWidth * 2;
        F.nHeight = G.nHeight / 2;
        hr = ScaleField(in.pBuffer, F, nullptr, G, W, a);
        if (SUCCEEDED(hr) && m == eFWD_DoubleRate && B) {
            // The odd lines: the second half of each doubled row. A buffer
            // that cannot take the picture is not sent half-written.
            BYTE* b = nullptr;
            if (FAILED(B->GetPointer(&b)) || !b || static_cast<DWORD>(B->GetSize()) < outBytes) {
                ReleaseSample(B);
            } else {
                tagPicProps F2 = F;
                // Widening F2 to rowWidth+width lets the rectangle
                // {rowWidth,0,rowWidth+width,height/2} pick the second half of each doubled row,
                // input row 2i+1; for 720x576 that is {720,0,1440,288}.
                F2.nWidth = G.nWidth + rowWidth;
                const RECT odd = {static_cast<LONG>(rowWidth), 0, static_cast<LONG>(rowWidth + G.nWidth),
                                  static_cast<LONG>(std::llabs(static_cast<long long>(G.nHeight)) / 2)};
                hr = ScaleField(in.pBuffer, F2, &odd, G, W, b);
                // When field 2 comes first, the odd-line picture is swapped into A so it is queued
                // first.
                if (facts.videoInfo2 && (facts.interlaceFlags & AMINTERLACE_IsInterlaced) &&
                    !(facts.interlaceFlags & AMINTERLACE_Field1First))
                    std::swap(A, B);
            }
        }
    } else if (ok && SameLayout(G, W)) {
        // A preview in the input's own layout is a plain copy of the picture.
        std::memcpy(a, in.pBuffer, outBytes);
    } else if (ok) {
        const int scratch = GetFrameScratchSize(&G, &W);
        if (scratch < 0 || FAILED(m_scratch.SetSize(static_cast<DWORD>(scratch))))
            hr = E_OUTOFMEMORY;
        else
            hr = ConvertFrame(in.pBuffer, a, &G, &W, nullptr, nullptr, true, m_scratch.Data());
    }
    if (!ok || FAILED(hr)) {
        ReleaseSample(A);
        ReleaseSample(B);
        return;
    }
    A->SetActualDataLength(static_cast<LONG>(outBytes));
    if (B)
        B->SetActualDataLength(static_cast<LONG>(outBytes));
    // Without kept timestamps no times are written, so the preview samples carry none of the
    // input's.
    if (m_settings.keepTimestamp.load()) {
        in.Write(A, kTimesAndFlags);
        if (m == eFWD_DoubleRate) {
            if (B)
                in.Write(B, kTimesAndFlags);
            LONGLONG ms = 0, me = 0;
            if (A->GetMediaTime(&ms, &me) == S_OK) {
                // Only the media start is used: media times 5..6 become 10..11 for A and 11..12
                // for B, since the stream now holds twice as many pictures.
                LONGLONG s = Twice(ms, 0), e = Twice(ms, 1);
                A->SetMediaTime(&s, &e);
                if (B) {
                    s = Twice(ms, 1);
                    e = Twice(ms, 2);
                    B->SetMediaTime(&s, &e);
                }
            }
            REFERENCE_TIME ts = 0, te = 0;
            if (A->GetTime(&ts, &te) == S_OK) {
                // Example: times 0..400000 give A 0..200000 and B 200000..400000.
                REFERENCE_TIME mid = MidTime(ts, te);
                A->SetTime(&ts, &mid);
                if (B)
                    B->SetTime(&mid, &te);
            }
        }
    }
    QueueSample(A);
    if (B)
        QueueSample(B);
    ReleaseSample(A);
    ReleaseSample(B);
}

void CCoForkwisePreview::GeneralRoute(IMediaSample* sample, IMediaSample* A, const AM_MEDIA_TYPE* previewType)
{
    CSampleProps in;
    in.Read(sample, SPF_ALL);
    int64_t L = in.lActual;
    const WAVEFORMATEX* wfx = IsAudioMediaType(previewType) ? GetWaveFormat(previewType) : nullptr;
    REFERENCE_TIME period = 0, skip = 0;
    m_settings.AudioSkip(&period, &skip);
    // A skip needs PCM and positive period and skip; m_audioBudget is the time left in the current
    // period and gains one period when spent.
    if (IsPcmFormat(wfx) && period > 0 && skip > 0) {
        if (m_audioBudget <= 0)
            m_audioBudget += period;
        const REFERENCE_TIME T = AudioBytesToTime(static_cast<DWORD>(L > 0 ? L : 0), wfx, FALSE);
        // Example in ms, period 1000, skip 10, samples of 300: after three samples 100 remains, so
        // the fourth loses its last 10 ms of bytes and the budget falls to -200; the next sample
        // refills it to 800.
        if (T > m_audioBudget) {
            // The cut takes the end of the sample.
            L -= AudioTimeToBytes(skip, wfx, FALSE);
            if (L <= 0) {
                ReleaseSample(A);
                return;
            }
        }
        m_audioBudget -= T;
    }
    // An empty sample is passed on only while no data has been seen since the sender started.
    if (L > 0)
        m_dataSeen.store(true);
    else if (m_dataSeen.load()) {
        ReleaseSample(A);
        return;
    }
    in.lActual = static_cast<LONG>(L);
    // A gets the possibly shortened length; without kept timestamps only data and length are
    // written.
    if (FAILED(in.Write(A, m_settings.keepTimestamp.load() ? SPF_ALL : kDataOnly))) {
        ReleaseSample(A);
        return;
    }
    // exchange reads and clears the flag together, so the preview type is attached to one sample
    // each time the flag is raised.
    if (m_pendingType.exchange(false))
        A->SetMediaType(const_cast<AM_MEDIA_TYPE*>(previewType));
    QueueSample(A);
    ReleaseSample(A);
}

}  // namespace forkwise
