// Media type helpers.
#include "framework/media_type.h"

#include <cstring>
#include <limits>
#include "platform/com.h"

namespace {

// A null pointer stands for GUID_NULL.
const GUID& GuidOrNull(const GUID* g)
{
    return g ? *g : GUID_NULL;
}

// REFERENCE_TIME ticks per second, at 100 ns each.
constexpr LONGLONG kUnitsPerSecond = 10000000;

// Clamps the 128-bit result into the 64-bit range.
LONGLONG SaturateToInt64(__int128 v)
{
    if (v > std::numeric_limits<LONGLONG>::max())
        return std::numeric_limits<LONGLONG>::max();
    if (v < std::numeric_limits<LONGLONG>::min())
        return std::numeric_limits<LONGLONG>::min();
    return static_cast<LONGLONG>(v);
}

// u & -u isolates the lowest set bit, which equals u only when at most one bit is set; for 12 the
// lowest bit is 4, so 12 is rejected.
bool IsPowerOfTwoOrZero(LONG v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    return (u & (0u - u)) == u;
}

bool IsVideoFormatType(const GUID& ft)
{
    return ft == FORMAT_VideoInfo || ft == FORMAT_VideoInfo2 || ft == FORMAT_MPEGVideo || ft == FORMAT_MPEG2Video;
}

// The format block of a video type that carries AvgTimePerFrame at byte 40.
BYTE* VideoBlockWithFrameTime(const AM_MEDIA_TYPE* pmt)
{
    // Only video types with one of the four video format types and a block of at least
    // kVideoInfoBytes qualify.
    if (!pmt || pmt->majortype != MEDIATYPE_Video || !IsVideoFormatType(pmt->formattype))
        return nullptr;
    if (!pmt->pbFormat || pmt->cbFormat < kVideoInfoBytes)
        return nullptr;
    return pmt->pbFormat;
}

}  // namespace

// ---------------------------------------------------------------- record lifecycle

bool IsEqualGUID(const GUID* a, const GUID* b)
{
    // The same pointer, including two nulls, is equal; a single null is not.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return *a == *b;
}

bool IsNonNullGuid(const GUID* guid)
{
    return guid && *guid != GUID_NULL;
}

// The whole record is zeroed without freeing its contents, so it must be uninitialised or already
// emptied. It becomes fixed-size samples of 1 byte.
void PrepareMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub)
{
    if (!pmt)
        return;
    std::memset(static_cast<void*>(pmt), 0, sizeof(*pmt));
    pmt->majortype = GuidOrNull(major);
    pmt->subtype = GuidOrNull(sub);
    pmt->bFixedSizeSamples = TRUE;
    pmt->lSampleSize = 1;
}

void ResetMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub)
{
    if (!pmt)
        return;
    // The GUIDs may point into the record itself.
    const GUID m = GuidOrNull(major);
    const GUID s = GuidOrNull(sub);
    FreeMediaTypeContents(pmt);
    PrepareMediaType(pmt, &m, &s);
}

// The format block is freed and pUnk released, but the fields still point at them; callers either
// overwrite or free the record afterwards.
void FreeMediaTypeContents(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return;
    if (pmt->pbFormat)
        CoTaskMemFree(pmt->pbFormat);
    if (pmt->pUnk)
        pmt->pUnk->Release();
}

// The record itself must come from CoTaskMemAlloc, as CloneMediaType's do.
void DestroyMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return;
    FreeMediaTypeContents(pmt);
    CoTaskMemFree(pmt);
}

// A zero size gives null; a null source gives a zero-filled block.
BYTE* AllocTaskMemCopy(ULONG cb, const void* source)
{
    if (cb == 0)
        return nullptr;
    BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(cb));
    if (!p)
        return nullptr;
    if (source)
        std::memcpy(p, source, cb);
    else
        std::memset(p, 0, cb);
    return p;
}

// A null block with size 0 is a valid empty format and yields S_OK with null; a block with only
// one of the two set is E_UNEXPECTED.
HRESULT CloneFormatBlock(const AM_MEDIA_TYPE* pmt, BYTE** out)
{
    if (!pmt)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!pmt->pbFormat && pmt->cbFormat == 0)
        return S_OK;
    if (!pmt->pbFormat || pmt->cbFormat == 0)
        return E_UNEXPECTED;
    *out = AllocTaskMemCopy(pmt->cbFormat, pmt->pbFormat);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The new block is made before the old one is freed, so a failed allocation keeps the old format;
// formattype is not touched.
HRESULT SetFormatBlock(AM_MEDIA_TYPE* pmt, ULONG cb, const void* data)
{
    if (!pmt)
        return E_POINTER;
    if (cb == 0 && data)
        return E_INVALIDARG;
    if (cb == 0) {
        if (pmt->pbFormat)
            CoTaskMemFree(pmt->pbFormat);
        pmt->cbFormat = 0;
        pmt->pbFormat = nullptr;
        return S_OK;
    }
    BYTE* copy = AllocTaskMemCopy(cb, data);
    if (!copy)
        return E_OUTOFMEMORY;
    if (pmt->pbFormat)
        CoTaskMemFree(pmt->pbFormat);
    pmt->cbFormat = cb;
    pmt->pbFormat = copy;
    return S_OK;
}

// The copy and the format GUID are taken before the reset, so data and the GUIDs may point into
// pmt itself. A zero cb leaves no format block.
HRESULT AssembleMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub, const GUID* formattype, ULONG cb,
                          const void* data)
{
    if (!pmt)
        return E_POINTER;
    BYTE* copy = nullptr;
    if (cb != 0) {
        copy = AllocTaskMemCopy(cb, data);
        if (!copy)
            return E_OUTOFMEMORY;
    }
    const GUID ft = GuidOrNull(formattype);
    ResetMediaType(pmt, major, sub);
    pmt->formattype = ft;
    pmt->cbFormat = cb;
    pmt->pbFormat = copy;
    return S_OK;
}

// Meant for uninitialised records. formattype is set only when a format block results; otherwise
// it stays GUID_NULL.
HRESULT ConstructMediaType(AM_MEDIA_TYPE* pmt, const GUID* major, const GUID* sub, const GUID* formattype, ULONG cb,
                           const void* data)
{
    if (!pmt)
        return E_POINTER;
    PrepareMediaType(pmt, major, sub);
    HRESULT hr = SetFormatBlock(pmt, cb, data);
    if (SUCCEEDED(hr) && pmt->pbFormat)
        pmt->formattype = GuidOrNull(formattype);
    return hr;
}

// The format block is cloned before pmt's contents are freed, so a failure leaves pmt unchanged.
// The field copy includes pUnk, and the AddRef gives pmt its own reference.
HRESULT AssignMediaType(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source)
{
    if (!pmt)
        return E_POINTER;
    if (!source) {
        ResetMediaType(pmt, nullptr, nullptr);
        return S_OK;
    }
    if (pmt == source)
        return S_OK;
    BYTE* block = nullptr;
    HRESULT hr = CloneFormatBlock(source, &block);
    if (FAILED(hr))
        return hr;
    FreeMediaTypeContents(pmt);
    std::memcpy(static_cast<void*>(pmt), source, sizeof(*pmt));
    pmt->pbFormat = block;
    if (pmt->pUnk)
        pmt->pUnk->AddRef();
    return S_OK;
}

// pmt ends as an empty reset record whenever the source is null or the copy fails.
HRESULT AssignMediaTypeOrReset(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source)
{
    HRESULT hr = AssignMediaType(pmt, source);
    if (pmt && (!source || FAILED(hr)))
        ResetMediaType(pmt, nullptr, nullptr);
    return hr;
}

// pmt is overwritten without freeing, so it must be uninitialised. A null source is refused by
// CloneFormatBlock before anything is written.
HRESULT InitMediaTypeCopy(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source)
{
    if (!pmt)
        return E_INVALIDARG;
    BYTE* block = nullptr;
    HRESULT hr = CloneFormatBlock(source, &block);
    if (FAILED(hr))
        return hr;
    std::memcpy(static_cast<void*>(pmt), source, sizeof(*pmt));
    pmt->pbFormat = block;
    if (pmt->pUnk)
        pmt->pUnk->AddRef();
    return S_OK;
}

// If the assignment fails, pmt stays the empty prepared record.
HRESULT ConstructMediaTypeCopy(AM_MEDIA_TYPE* pmt, const AM_MEDIA_TYPE* source)
{
    if (!pmt)
        return E_POINTER;
    PrepareMediaType(pmt, nullptr, nullptr);
    return source ? AssignMediaType(pmt, source) : S_OK;
}

// Both the record and its format block come from task memory and go back through DestroyMediaType.
// A failed copy frees the record.
AM_MEDIA_TYPE* CloneMediaType(const AM_MEDIA_TYPE* source)
{
    if (!source)
        return nullptr;
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt)
        return nullptr;
    if (FAILED(InitMediaTypeCopy(pmt, source))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

// Every failure, including a null source, reports E_FAIL.
HRESULT CloneMediaTypeTo(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE** out)
{
    if (!out)
        return E_POINTER;
    *out = CloneMediaType(source);
    return *out ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------- queries

bool IsMediaTypeSet(const AM_MEDIA_TYPE* pmt)
{
    return pmt && pmt->majortype != GUID_NULL;
}
bool IsVideoMediaType(const AM_MEDIA_TYPE* pmt)
{
    return pmt && pmt->majortype == MEDIATYPE_Video;
}
bool IsAudioMediaType(const AM_MEDIA_TYPE* pmt)
{
    return pmt && pmt->majortype == MEDIATYPE_Audio;
}

// Data2 to Data4 must match exactly. Different Data1 values can still match when IsFourCCGuid
// accepts a: each of the four bytes must be printable ASCII, and letters compare without case, so
// 'abcd' equals 'ABCD'.
bool IsEqualSubtype(const GUID* a, const GUID* b)
{
    if (!a || !b)
        return a == b;
    if (a->Data2 != b->Data2 || a->Data3 != b->Data3 || std::memcmp(a->Data4, b->Data4, 8) != 0)
        return false;
    if (a->Data1 == b->Data1)
        return true;
    if (!IsFourCCGuid(*a))
        return false;
    for (int i = 0; i < 4; ++i) {
        const unsigned ca = (a->Data1 >> (8 * i)) & 0xFF;
        const unsigned cb = (b->Data1 >> (8 * i)) & 0xFF;
        if (ca < 0x20 || ca > 0x7E || cb < 0x20 || cb > 0x7E)
            return false;
        const bool letter = (ca >= 'A' && ca <= 'Z') || (ca >= 'a' && ca <= 'z');
        // OR-ing 0x20 lowercases ASCII letters; the only bytes that map to a lowercase letter are
        // letters, so a letter in a matches only the same letter in either case.
        if (letter ? (ca | 0x20) != (cb | 0x20) : ca != cb)
            return false;
    }
    return true;
}

// Two nulls are unequal here, unlike IsEqualGUID. Formats match by size, then by bytes; with a
// nonzero size, a null block equals only another null block.
bool IsEqualMediaType(const AM_MEDIA_TYPE* a, const AM_MEDIA_TYPE* b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    if (a->majortype != b->majortype || a->formattype != b->formattype)
        return false;
    if (!IsEqualSubtype(&a->subtype, &b->subtype))
        return false;
    if (a->cbFormat != b->cbFormat)
        return false;
    if (a->cbFormat == 0)
        return true;
    if (!a->pbFormat || !b->pbFormat)
        return a->pbFormat == b->pbFormat;
    return std::memcmp(a->pbFormat, b->pbFormat, a->cbFormat) == 0;
}

// Stream majors need a subtype and a real format block. Analog, line-21 and VBI need only a
// subtype. Text-like majors must have no subtype. Any other major passes.
bool IsCompleteMediaType(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->majortype == GUID_NULL)
        return false;
    const GUID& major = pmt->majortype;
    if (major == MEDIATYPE_Video || major == MEDIATYPE_Audio || major == MEDIATYPE_Interleaved ||
        major == MEDIATYPE_MPEG2_PES) {
        return pmt->subtype != GUID_NULL && pmt->formattype != GUID_NULL && pmt->formattype != FORMAT_None &&
               pmt->cbFormat != 0 && pmt->pbFormat != nullptr;
    }
    if (major == MEDIATYPE_AnalogVideo || major == MEDIATYPE_AUXLine21Data || major == MEDIATYPE_VBI)
        return pmt->subtype != GUID_NULL;
    if (major == MEDIATYPE_Text || major == MEDIATYPE_Midi || major == MEDIATYPE_ScriptCommand ||
        major == MEDIATYPE_Timecode || major == MEDIATYPE_LMRT)
        return pmt->subtype == GUID_NULL;
    return true;
}

// The returned pointer aims into pmt's own format block and is null when the block is too short.
VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat || pmt->cbFormat < kVideoInfoBytes)
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat);
}

VIDEOINFOHEADER2* GetVideoInfoHeader2(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->formattype != FORMAT_VideoInfo2 || !pmt->pbFormat || pmt->cbFormat < kVideoInfo2Bytes)
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER2*>(pmt->pbFormat);
}

WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || pmt->formattype != FORMAT_WaveFormatEx || !pmt->pbFormat || pmt->cbFormat < kWaveFormatBytes)
        return nullptr;
    return reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat);
}

REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* pmt)
{
    const BYTE* block = VideoBlockWithFrameTime(pmt);
    if (!block)
        return 0;
    REFERENCE_TIME t;
    // memcpy reads the field without assuming the block is aligned for a 64-bit load.
    std::memcpy(&t, block + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof(t));
    return t;
}

HRESULT SetAvgTimePerFrame(AM_MEDIA_TYPE* pmt, REFERENCE_TIME avgTimePerFrame)
{
    if (!pmt)
        return E_POINTER;
    BYTE* block = VideoBlockWithFrameTime(pmt);
    if (!block)
        return VFW_E_INVALIDMEDIATYPE;
    std::memcpy(block + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &avgTimePerFrame, sizeof(avgTimePerFrame));
    return S_OK;
}

// ---------------------------------------------------------------- validation and construction

HRESULT ValidateVideoMediaType(const AM_MEDIA_TYPE* pmt, BOOL bVideoInfo2Only)
{
    // VideoInfo2 and MPEG-2 are always accepted. bVideoInfo2Only rules out VideoInfo and MPEG-1,
    // and each format has its own minimum block size.
    if (!pmt)
        return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Video)
        return VFW_E_INVALIDMEDIATYPE;
    if (pmt->subtype == GUID_NULL)
        return VFW_E_INVALIDSUBTYPE;
    if (pmt->cbFormat == 0 || !pmt->pbFormat)
        return VFW_E_INVALIDMEDIATYPE;
    ULONG minimum;
    if (pmt->formattype == FORMAT_VideoInfo2)
        minimum = kVideoInfo2Bytes;
    else if (pmt->formattype == FORMAT_MPEG2Video)
        minimum = kMpeg2VideoInfoBytes;
    else if (bVideoInfo2Only)
        return VFW_E_INVALIDMEDIATYPE;
    else if (pmt->formattype == FORMAT_VideoInfo)
        minimum = kVideoInfoBytes;
    else if (pmt->formattype == FORMAT_MPEGVideo)
        minimum = kMpeg1VideoInfoBytes;
    else
        return VFW_E_INVALIDMEDIATYPE;
    return pmt->cbFormat < minimum ? VFW_E_INVALIDMEDIATYPE : S_OK;
}

// Worked example: 2 channels at 16 bits and 44100 Hz need a block align of at least 4; with block
// align 4 the byte rate must be exactly 176400.
HRESULT ValidateWaveFormat(const WAVEFORMATEX* pwfx)
{
    if (!pwfx)
        return E_POINTER;
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM && pwfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        return VFW_E_INVALIDMEDIATYPE;
    if (pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0 || pwfx->nAvgBytesPerSec == 0 || pwfx->nBlockAlign == 0 ||
        pwfx->wBitsPerSample == 0)
        return VFW_E_INVALIDMEDIATYPE;
    // Integer division can give 0, e.g. 1 channel at 4 bits, so then any nonzero block align
    // passes.
    const uint32_t minimumAlign = uint32_t{pwfx->nChannels} * pwfx->wBitsPerSample / 8;
    if (pwfx->nBlockAlign < minimumAlign)
        return VFW_E_INVALIDMEDIATYPE;
    if (uint64_t{pwfx->nAvgBytesPerSec} != uint64_t{pwfx->nSamplesPerSec} * pwfx->nBlockAlign)
        return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
}

// Up to 2 channels at 8 or 16 bits give plain PCM; anything else gives an extensible record with
// the sample size rounded up to whole bytes. For example, 6 channels at 20 bits give a 24-bit
// container, block align 18, valid bits 20 and default mask 0x3F. lSampleSize becomes the block
// align.
HRESULT InitAudioMediaType(AM_MEDIA_TYPE* pmt, DWORD nSamplesPerSec, WORD nChannels, WORD wBitsPerSample,
                           DWORD dwChannelMask)
{
    if (!pmt)
        return E_POINTER;
    if (nSamplesPerSec == 0 || nChannels == 0 || nChannels > 32)
        return E_INVALIDARG;

    WAVEFORMATEXTENSIBLE wfx;
    std::memset(&wfx, 0, sizeof(wfx));
    ULONG cb;
    if (nChannels <= 2 && wBitsPerSample <= 16) {
        if (wBitsPerSample != 8 && wBitsPerSample != 16)
            return E_INVALIDARG;
        wfx.Format.wFormatTag = WAVE_FORMAT_PCM;
        wfx.Format.nChannels = nChannels;
        wfx.Format.nSamplesPerSec = nSamplesPerSec;
        wfx.Format.nBlockAlign = static_cast<WORD>(wBitsPerSample * nChannels / 8);
        wfx.Format.nAvgBytesPerSec = nSamplesPerSec * wfx.Format.nBlockAlign;
        wfx.Format.wBitsPerSample = wBitsPerSample;
        wfx.Format.cbSize = 0;
        cb = kWaveFormatBytes;
    } else {
        if (wBitsPerSample < 4)
            return E_INVALIDARG;
        // Rounds the bit count up to a multiple of 8: 20 becomes 24.
        const uint32_t container = (uint32_t{wBitsPerSample} + 7) / 8 * 8;
        const uint32_t blockAlign = nChannels * container / 8;
        // The record's WORD fields must hold the container size and block.
        if (container > 0xFFFF || blockAlign > 0xFFFF)
            return E_INVALIDARG;
        wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wfx.Format.nChannels = nChannels;
        wfx.Format.nSamplesPerSec = nSamplesPerSec;
        wfx.Format.wBitsPerSample = static_cast<WORD>(container);
        wfx.Format.nBlockAlign = static_cast<WORD>(blockAlign);
        wfx.Format.nAvgBytesPerSec = nSamplesPerSec * blockAlign;
        wfx.Format.cbSize = kWaveFormatExtensibleBytes - kWaveFormatBytes;
        wfx.Samples.wValidBitsPerSample = wBitsPerSample;
        // 0xFFFFFFFF asks for the default mask of the lowest nChannels bits; 32 channels are
        // handled apart because shifting 1u by 32 is undefined.
        if (dwChannelMask == 0xFFFFFFFFu)
            dwChannelMask = nChannels == 32 ? 0xFFFFFFFFu : (1u << nChannels) - 1u;
        wfx.dwChannelMask = dwChannelMask;
        wfx.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        cb = kWaveFormatExtensibleBytes;
    }
    HRESULT hr = AssembleMediaType(pmt, &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, cb, &wfx);
    if (SUCCEEDED(hr))
        pmt->lSampleSize = wfx.Format.nBlockAlign;
    return hr;
}

// ---------------------------------------------------------------- audio time

LONGLONG AudioTimeToSamples(REFERENCE_TIME t, const WAVEFORMATEX* pwfx, BOOL bRoundUp)
{
    // Whole seconds and the remainder are scaled separately, and rounding applies only to the
    // remainder. For example, t = 15000000 at 44100 Hz gives 1 * 44100 + 22050 = 66150. Division
    // truncates toward zero, so negative times round toward zero.
    if (!pwfx || pwfx->nSamplesPerSec == 0)
        return 0;
    const LONGLONG rate = pwfx->nSamplesPerSec;
    const LONGLONG q = t / kUnitsPerSecond;
    const LONGLONG r = t % kUnitsPerSecond;
    // r * rate stays below 2^56; q * rate may not fit for extreme times.
    const LONGLONG part = (r * rate + (bRoundUp ? kUnitsPerSecond - 1 : 0)) / kUnitsPerSecond;
    return SaturateToInt64(static_cast<__int128>(q) * rate + part);
}

DWORD AudioTimeToBytes(REFERENCE_TIME t, const WAVEFORMATEX* pwfx, BOOL bRoundUp)
{
    const LONGLONG s = AudioTimeToSamples(t, pwfx, bRoundUp);
    // This also covers a null format, so pwfx is dereferenced only when it is set.
    if (s == 0)
        return 0;
    const __int128 bytes = static_cast<__int128>(s) * pwfx->nBlockAlign;
    if (bytes < 0 || bytes > 0xFFFFFFFF)
        return 0;
    return static_cast<DWORD>(bytes);
}

REFERENCE_TIME AudioBytesToTime(DWORD bytes, const WAVEFORMATEX* pwfx, BOOL bRoundUp)
{
    if (!pwfx || pwfx->nAvgBytesPerSec == 0)
        return 0;
    const uint64_t avg = pwfx->nAvgBytesPerSec;
    // bytes * 10^7 stays below 2^56, so this cannot wrap; 176400 bytes at 176400 per second give
    // 10000000.
    const uint64_t n = uint64_t{bytes} * kUnitsPerSecond + (bRoundUp ? avg - 1 : 0);
    return static_cast<REFERENCE_TIME>(n / avg);
}

// ---------------------------------------------------------------- allocator properties

ALLOCATOR_PROPERTIES* ClampAllocatorProperties(ALLOCATOR_PROPERTIES* props)
{
    // Non-positive counts and sizes become 1, and only a zero alignment becomes 1; negative
    // alignments and the prefix are left as they are.
    if (!props)
        return props;
    if (props->cBuffers <= 0)
        props->cBuffers = 1;
    if (props->cbBuffer <= 0)
        props->cbBuffer = 1;
    if (props->cbAlign == 0)
        props->cbAlign = 1;
    return props;
}

// Each field becomes the larger of the two.
ALLOCATOR_PROPERTIES* MergeAllocatorProperties(ALLOCATOR_PROPERTIES* props, const ALLOCATOR_PROPERTIES* other)
{
    if (!props || !other)
        return props;
    if (other->cBuffers > props->cBuffers)
        props->cBuffers = other->cBuffers;
    if (other->cbBuffer > props->cbBuffer)
        props->cbBuffer = other->cbBuffer;
    if (other->cbAlign > props->cbAlign)
        props->cbAlign = other->cbAlign;
    if (other->cbPrefix > props->cbPrefix)
        props->cbPrefix = other->cbPrefix;
    return props;
}

// The alignment is checked before the sizes, so a bad alignment is reported even when the sizes
// are unset.
HRESULT AdjustAllocatorProperties(ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    // A negative alignment is never usable, whatever its bit pattern.
    if (props->cbAlign < 0)
        return VFW_E_BADALIGN;
    if (!IsPowerOfTwoOrZero(props->cbAlign)) {
        // Above 2^30 the doubling below would pass LONG's range before reaching the alignment; 12
        // rounds up to 16.
        if (props->cbAlign > (1 << 30))
            return VFW_E_BADALIGN;
        LONG p = 1;
        while (p < props->cbAlign)
            p <<= 1;
        props->cbAlign = p;
    }
    if (props->cBuffers <= 0 || props->cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    // A zero alignment passes the power-of-two test and becomes 1 before it is used as a divisor.
    if (props->cbAlign == 0)
        props->cbAlign = 1;
    const int64_t align = props->cbAlign;
    const int64_t prefix = props->cbPrefix;
    // cbBuffer grows so that prefix plus buffer is a multiple of the alignment. For example, align
    // 16, prefix 8 and cbBuffer 100 give 16 * (107 / 16 + 1) - 8 = 104, and 8 + 104 = 112.
    const int64_t buffer = align * ((prefix + props->cbBuffer - 1) / align + 1) - prefix;
    // A size beyond 32 bits could never be allocated.
    if (buffer > std::numeric_limits<LONG>::max())
        return E_OUTOFMEMORY;
    props->cbBuffer = static_cast<LONG>(buffer);
    return S_OK;
}

HRESULT VerifyAllocatorProperties(const ALLOCATOR_PROPERTIES* requested, const ALLOCATOR_PROPERTIES* actual)
{
    if (!requested || !actual)
        return E_POINTER;
    // Each actual field must be at least the requested one, and the actual alignment must be zero
    // or a power of two.
    if (actual->cBuffers >= requested->cBuffers && actual->cbBuffer >= requested->cbBuffer &&
        actual->cbAlign >= requested->cbAlign && IsPowerOfTwoOrZero(actual->cbAlign) &&
        actual->cbPrefix >= requested->cbPrefix)
        return S_OK;
    return E_FAIL;
}
