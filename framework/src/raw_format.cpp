// Raw video formats and frame geometry.
#include "framework/raw_format.h"

#include <cstdlib>
#include <cstring>
#include "framework/guards.h"
#include "framework/media_type.h"
#include "platform/com.h"

namespace {

// kFccRGB8 is the Data1 field of the RGB8 subtype GUID, compared like the other codes.
constexpr DWORD kFccV210 = MAKEFOURCC('v', '2', '1', '0');
constexpr DWORD kFccR210 = MAKEFOURCC('r', '2', '1', '0');
constexpr DWORD kFccY422 = MAKEFOURCC('Y', '4', '2', '2');
constexpr DWORD kFccY444 = MAKEFOURCC('Y', '4', '4', '4');
constexpr DWORD kFccYVU9 = MAKEFOURCC('Y', 'V', 'U', '9');
constexpr DWORD kFccRGB8 = MEDIASUBTYPE_RGB8.Data1;

// Takes the absolute value as a DWORD. Unsigned negation keeps LONG's minimum from overflowing, so
// -2147483648 gives 2147483648.
DWORD Magnitude(LONG v)
{
    return v < 0 ? 0u - static_cast<DWORD>(v) : static_cast<DWORD>(v);
}

// The bitmap header inside a checked VIDEOINFOHEADER/VIDEOINFOHEADER2 block.
BITMAPINFOHEADER ReadBitmapHeader(const AM_MEDIA_TYPE* pmt)
{
    // VideoInfo and MPEGVideo blocks hold the bitmap header at VIDEOINFOHEADER's offset; any other
    // format type is read at VIDEOINFOHEADER2's. memcpy needs no alignment of pbFormat.
    const bool at48 = pmt->formattype == FORMAT_VideoInfo || pmt->formattype == FORMAT_MPEGVideo;
    BITMAPINFOHEADER bmi;
    std::memcpy(&bmi,
                pmt->pbFormat + (at48 ? offsetof(VIDEOINFOHEADER, bmiHeader) : offsetof(VIDEOINFOHEADER2, bmiHeader)),
                sizeof(bmi));
    return bmi;
}

RECT ReadTargetRect(const AM_MEDIA_TYPE* pmt)
{
    RECT rc;
    // rcTarget is read at VIDEOINFOHEADER's offset for both layouts, since the two headers share
    // their first 48 bytes.
    std::memcpy(&rc, pmt->pbFormat + offsetof(VIDEOINFOHEADER, rcTarget), sizeof(rc));
    return rc;
}

// A video type with a VIDEOINFOHEADER or VIDEOINFOHEADER2 block: 1 when the
// block is long enough, 0 when it is too short, -1 for anything else.
int CheckVideoInfoBlock(const AM_MEDIA_TYPE* pmt)
{
    if (pmt->majortype != MEDIATYPE_Video || pmt->cbFormat == 0 || !pmt->pbFormat)
        return -1;
    // FORMAT_MPEGVideo blocks fall to -1 here, even though ReadBitmapHeader knows their layout.
    if (pmt->formattype == FORMAT_VideoInfo)
        return pmt->cbFormat >= kVideoInfoBytes ? 1 : 0;
    if (pmt->formattype == FORMAT_VideoInfo2)
        return pmt->cbFormat >= kVideoInfo2Bytes ? 1 : 0;
    return -1;
}

}  // namespace

// Table entries come first. Four extra codes have fixed bit counts, and anything else gives 0.
DWORD GetFourccBitCount(DWORD fourcc)
{
    if (const SRawFormat* f = FindRawFormatEntry(fourcc))
        return f->bits;
    switch (fourcc) {
    case kFccY444: return 24;
    case kFccY422: return 16;
    case kFccYVU9: return 9;
    case kFccRGB8: return 8;
    default: return 0;
    }
}

// Y422 and Y444 count as planar only when the table has no entry for them.
bool IsPlanarYuvFourcc(DWORD fourcc)
{
    if (const SRawFormat* f = FindRawFormatEntry(fourcc))
        return f->planar != 0;
    return fourcc == kFccY422 || fourcc == kFccY444;
}

// A table entry is RGB when its yuv flag is 0. Outside the table, only RGB8 counts as RGB.
bool IsRgbFourcc(DWORD fourcc)
{
    if (const SRawFormat* f = FindRawFormatEntry(fourcc))
        return f->yuv == 0;
    return fourcc == kFccRGB8;
}

int FindRawFormatByFourcc(DWORD fourcc)
{
    const SRawFormat* f = FindRawFormatEntry(fourcc);
    // The index is the entry's position in RawFormatTable, found by pointer difference.
    return f ? static_cast<int>(f - RawFormatTable) : -1;
}

// Linear search on whole subtype GUIDs, where the first match wins.
int FindRawFormat(const GUID* subtype)
{
    if (!subtype)
        return -1;
    for (int i = 0; i < kRawFormatCount; ++i)
        if (*RawFormatTable[i].subtype == *subtype)
            return i;
    return -1;
}

// rowWidth 0 means rows equal width, and 0 passes the modulo test. For an entry with multiples 2
// and 2, width 640, height 480 and rowWidth 0 pass, while width 641 gives -1.
int FindRawFormatAligned(DWORD fourcc, DWORD width, DWORD height, DWORD rowWidth)
{
    if (width == 0 || height == 0 || (rowWidth != 0 && rowWidth < width))
        return -1;
    const int index = FindRawFormatByFourcc(fourcc);
    if (index < 0)
        return -1;
    const SRawFormat& f = RawFormatTable[index];
    if (width % f.widthMultiple != 0 || rowWidth % f.widthMultiple != 0 || height % f.heightMultiple != 0)
        return -1;
    return index;
}

namespace {

// Bytes of one line (of the luma plane for planar rows), in 64 bits.
uint64_t LineBytes64(const SRawFormat& f, uint64_t width)
{
    // A planar line is width bytes, counting the luma plane only.
    if (f.planar)
        return width;
    const DWORD fourcc = f.subtype->Data1;
    // v210 rounds up to groups of 48 pixels at 128 bytes, and r210 to groups of 64 pixels at 256
    // bytes. For example, width 1920 gives 40 groups, or 5120 bytes.
    if (fourcc == kFccV210)
        return (width + 47) / 48 * 128;
    if (fourcc == kFccR210)
        return (width + 63) / 64 * 256;
    // Other packed lines round up to a multiple of 4 bytes. For example, 24 bits at width 3 is 9
    // bytes, padded to 12.
    return (f.bits * width / 8 + 3) & ~uint64_t{3};
}

uint64_t ImageBytes64(const SRawFormat& f, uint64_t width, uint64_t h)
{
    // The 64-bit product cannot wrap for DWORD widths and heights, so Carried sees the true size.
    uint64_t bytes = LineBytes64(f, width) * h;
    // Planar images add two chroma planes. For example, 640×480 with multiples 2 and 2 adds
    // 2×320×240 = 153600 bytes to 307200, for 460800 in all.
    if (f.planar)
        bytes += 2 * ((width / f.widthMultiple) * (h / f.heightMultiple));
    return bytes;
}

// A size the records can carry, or 0 for one they cannot.
DWORD Carried(uint64_t bytes)
{
    // Sizes above kMaxRawImageBytes become 0 instead of being truncated into a DWORD.
    return bytes <= kMaxRawImageBytes ? static_cast<DWORD>(bytes) : 0;
}

}  // namespace

DWORD GetRawLineBytes(const SRawFormat* format, DWORD width)
{
    return format ? Carried(LineBytes64(*format, width)) : 0;
}

DWORD GetRawImageBytes(const SRawFormat* format, DWORD width, LONG height)
{
    // The sign of height is dropped, so bottom-up and top-down images get the same size.
    return format ? Carried(ImageBytes64(*format, width, Magnitude(height))) : 0;
}

bool IsRawImageCarried(const SRawFormat* format, DWORD width, LONG height)
{
    return format && ImageBytes64(*format, width, Magnitude(height)) <= kMaxRawImageBytes;
}

HRESULT GetRawImageSizeByFourcc(DWORD fourcc, LONG width, LONG height, DWORD* size)
{
    // *size is zeroed first, so it reads 0 after every later failure.
    if (!size)
        return E_POINTER;
    *size = 0;
    const int index = FindRawFormatByFourcc(fourcc);
    if (index < 0 || !IsRawImageCarried(&RawFormatTable[index], static_cast<DWORD>(width), height))
        return E_INVALIDARG;
    *size = GetRawImageBytes(&RawFormatTable[index], static_cast<DWORD>(width), height);
    return S_OK;
}

// Uses nRowWidth when it is set, otherwise nWidth. Planar sizes here are bits×h×w/8, with no
// separate chroma term or line padding. An unknown fourcc has 0 bits and gives 0.
DWORD GetPicImageSize(const tagPicProps* props)
{
    if (!props)
        return 0;
    const uint64_t w = props->nRowWidth ? props->nRowWidth : props->nWidth;
    const uint64_t h = Magnitude(props->nHeight);
    if (props->fccType == kFccV210)
        return Carried((w + 47) / 48 * h * 128);
    if (props->fccType == kFccR210)
        return Carried((w + 63) / 64 * h * 256);
    const uint64_t bits = GetFourccBitCount(props->fccType);
    if (IsPlanarYuvFourcc(props->fccType))
        return Carried(bits * h * w / 8);
    // Packed lines are padded to 4 bytes. For example, 24 bits at width 3 and height 2 gives 2×12
    // = 24.
    return Carried(h * ((bits * w / 8 + 3) & ~uint64_t{3}));
}

// props is zeroed first, so each early return leaves it empty. A block shorter than its header
// gives -1, which is distinct from VFW_E_INVALID_MEDIA_TYPE for types of other kinds.
HRESULT GetPicProps(const AM_MEDIA_TYPE* pmt, tagPicProps* props)
{
    if (!props || !pmt)
        return E_POINTER;
    std::memset(props, 0, sizeof(*props));
    const int block = CheckVideoInfoBlock(pmt);
    if (block < 0)
        return VFW_E_INVALID_MEDIA_TYPE;
    if (block == 0)
        return -1;
    const RECT rc = ReadTargetRect(pmt);
    const BITMAPINFOHEADER bmi = ReadBitmapHeader(pmt);
    if (bmi.biWidth == 0 || bmi.biHeight == 0)
        return VFW_E_INVALID_MEDIA_TYPE;
    // Width comes from rcTarget and falls back to biWidth for an empty rectangle. The subtraction
    // is in DWORD, so with a positive biWidth a reversed rectangle wraps to a large value that the
    // next test rejects.
    DWORD width = static_cast<DWORD>(rc.right) - static_cast<DWORD>(rc.left);
    if (width == 0)
        width = static_cast<DWORD>(bmi.biWidth);
    if (width > static_cast<DWORD>(bmi.biWidth))
        return VFW_E_INVALID_MEDIA_TYPE;
    props->fccType = pmt->subtype.Data1;
    props->nWidth = width;
    // nHeight keeps biHeight's sign, and nRowWidth is the full row width from biWidth.
    props->nHeight = bmi.biHeight;
    props->nRowWidth = static_cast<DWORD>(bmi.biWidth);
    return S_OK;
}

// Returns the table index and writes the visible width, height and row width to the non-null
// outputs. Any rejection returns -1 before an output is written.
int GetRawVideoGeometry(const AM_MEDIA_TYPE* pmt, LONG* width, LONG* height, LONG* rowWidth)
{
    if (!pmt || CheckVideoInfoBlock(pmt) != 1)
        return -1;
    const RECT rc = ReadTargetRect(pmt);
    const BITMAPINFOHEADER bmi = ReadBitmapHeader(pmt);
    const int64_t row = bmi.biWidth;
    int64_t h = bmi.biHeight;
    // Negative row widths and reversed rectangles describe no image.
    if (row <= 0 || h == 0)
        return -1;
    // Equal left and right mean the whole row is visible. For example, rcTarget 0..1280 in a row
    // of 1920 gives visible 1280.
    const int64_t visible = rc.left == rc.right ? row : int64_t{rc.right} - rc.left;
    if (visible <= 0 || visible > row)
        return -1;
    const int index = FindRawFormat(&pmt->subtype);
    if (index < 0)
        return -1;
    const SRawFormat& f = RawFormatTable[index];
    // YUV heights are taken as magnitudes, while RGB heights keep their sign.
    if (f.yuv && h < 0)
        h = -h;
    // h came from a LONG, so only the negation of INT32_MIN can exceed INT32_MAX.
    if (h > INT32_MAX)
        return -1;
    if (visible % f.widthMultiple != 0 || row % f.widthMultiple != 0 || h % f.heightMultiple != 0)
        return -1;
    // The size check uses the row width, because the buffer holds whole rows.
    if (!IsRawImageCarried(&f, static_cast<DWORD>(row), static_cast<LONG>(h)))
        return -1;
    if (width)
        *width = static_cast<LONG>(visible);
    if (height)
        *height = static_cast<LONG>(h);
    if (rowWidth)
        *rowWidth = static_cast<LONG>(row);
    return index;
}

// True only for a raw video type with a long-enough block whose full image exceeds
// kMaxRawImageBytes. Anything unrecognised gives false.
bool IsRawVideoTooLarge(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt || CheckVideoInfoBlock(pmt) != 1)
        return false;
    const int index = FindRawFormat(&pmt->subtype);
    if (index < 0)
        return false;
    const BITMAPINFOHEADER bmi = ReadBitmapHeader(pmt);
    return !IsRawImageCarried(&RawFormatTable[index], static_cast<DWORD>(bmi.biWidth), bmi.biHeight);
}

// Works like GetRawVideoGeometry but records the result in props. props is left unchanged on
// rejection, and fccType comes from the table's subtype.
int GetRawPicProps(const AM_MEDIA_TYPE* pmt, tagPicProps* props)
{
    if (!props)
        return E_POINTER;
    LONG width = 0, height = 0, row = 0;
    const int index = GetRawVideoGeometry(pmt, &width, &height, &row);
    if (index < 0)
        return -1;
    props->fccType = RawFormatTable[index].subtype->Data1;
    props->nWidth = static_cast<DWORD>(width);
    props->nHeight = height;
    props->nRowWidth = static_cast<DWORD>(row);
    return index;
}

// After the generic check, S_OK marks a YUV table format and S_FALSE an RGB one. Subtypes outside
// the table give VFW_E_INVALIDSUBTYPE.
HRESULT ValidateRawVideoMediaType(const AM_MEDIA_TYPE* pmt, BOOL bVideoInfo2Only)
{
    HRESULT hr = ValidateVideoMediaType(pmt, bVideoInfo2Only);
    if (FAILED(hr))
        return hr;
    const int index = FindRawFormat(&pmt->subtype);
    if (index < 0)
        return VFW_E_INVALIDSUBTYPE;
    return RawFormatTable[index].yuv ? S_OK : S_FALSE;
}

HRESULT GetBitmapInfo(const AM_MEDIA_TYPE* pmt, DWORD* fourcc, LONG* biWidth, LONG* biHeight, DWORD* biSizeImage)
{
    // Outputs are zeroed before validation so they read 0 on failure. Null outputs are skipped.
    if (fourcc)
        *fourcc = 0;
    if (biWidth)
        *biWidth = 0;
    if (biHeight)
        *biHeight = 0;
    if (biSizeImage)
        *biSizeImage = 0;
    HRESULT hr = ValidateVideoMediaType(pmt, FALSE);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER bmi = ReadBitmapHeader(pmt);
    if (fourcc)
        *fourcc = pmt->subtype.Data1;
    if (biWidth)
        *biWidth = bmi.biWidth;
    if (biHeight)
        *biHeight = bmi.biHeight;
    if (biSizeImage)
        *biSizeImage = bmi.biSizeImage;
    return S_OK;
}

// biCompression is BI_RGB for RGB entries and the fourcc itself for YUV ones. An image too large
// to carry is refused before bmi is written.
HRESULT InitBitmapInfoHeader(DWORD fourcc, LONG width, LONG height, BITMAPINFOHEADER* bmi)
{
    if (!bmi)
        return E_POINTER;
    const int index = FindRawFormatByFourcc(fourcc);
    if (index < 0)
        return E_INVALIDARG;
    const SRawFormat& f = RawFormatTable[index];
    if (!IsRawImageCarried(&f, static_cast<DWORD>(width), height))
        return E_INVALIDARG;
    std::memset(bmi, 0, sizeof(*bmi));
    bmi->biSize = sizeof(BITMAPINFOHEADER);
    bmi->biWidth = width;
    bmi->biHeight = height;
    bmi->biPlanes = 1;
    bmi->biBitCount = f.bits;
    bmi->biCompression = f.yuv ? fourcc : BI_RGB;
    bmi->biSizeImage = GetRawImageBytes(&f, static_cast<DWORD>(width), height);
    return S_OK;
}

// rowWidth 0 means rows exactly width wide. When rows are wider than the picture, both rectangles
// mark width×|height|; otherwise they stay empty. biWidth carries the row width.
HRESULT InitRawVideoMediaType(AM_MEDIA_TYPE* pmt, DWORD fourcc, const GUID* formattype, DWORD width, LONG height,
                              DWORD rowWidth)
{
    if (!pmt)
        return E_POINTER;
    const bool vih2 = formattype && *formattype == FORMAT_VideoInfo2;
    if (!formattype || (!vih2 && *formattype != FORMAT_VideoInfo))
        return E_INVALIDARG;
    const int index = FindRawFormatAligned(fourcc, width, static_cast<DWORD>(height), rowWidth);
    if (index < 0)
        return E_INVALIDARG;
    if (rowWidth == 0)
        rowWidth = width;

    VIDEOINFOHEADER2 block;  // a VIDEOINFOHEADER is built in its first 88 bytes
    std::memset(&block, 0, sizeof(block));
    RECT rc = {0, 0, 0, 0};
    if (width != rowWidth)
        rc = {0, 0, static_cast<LONG>(width), static_cast<LONG>(Magnitude(height))};
    BITMAPINFOHEADER bmi;
    HRESULT hr = InitBitmapInfoHeader(fourcc, static_cast<LONG>(rowWidth), height, &bmi);
    if (FAILED(hr))
        return hr;
    ULONG cb;
    if (vih2) {
        block.rcSource = rc;
        block.rcTarget = rc;
        // VIDEOINFOHEADER2 blocks get a fixed 4:3 picture aspect ratio here, which DeriveFromCopy
        // may overwrite.
        block.dwPictAspectRatioX = 4;
        block.dwPictAspectRatioY = 3;
        block.bmiHeader = bmi;
        cb = kVideoInfo2Bytes;
    } else {
        // The shared fields and bmiHeader are written through a VIDEOINFOHEADER view of the same
        // zeroed buffer, and cb limits the copy to that header's length.
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(&block);
        vih->rcSource = rc;
        vih->rcTarget = rc;
        vih->bmiHeader = bmi;
        cb = kVideoInfoBytes;
    }
    hr = AssembleMediaType(pmt, &MEDIATYPE_Video, RawFormatTable[index].subtype, formattype, cb, &block);
    if (SUCCEEDED(hr)) {
        // lSampleSize is the bitmap's biSizeImage and is set only after AssembleMediaType
        // succeeds.
        pmt->lSampleSize = bmi.biSizeImage;
        pmt->bFixedSizeSamples = TRUE;
        pmt->bTemporalCompression = FALSE;
    }
    return hr;
}

// Runs Euclid on magnitudes in unsigned 64 bits so LLONG_MIN cannot overflow. gcd(0, 0) gives 1 so
// the result can always divide; for example, gcd(1920, 1080) = 120.
LONGLONG GcdInt64(LONGLONG a, LONGLONG b)
{
    uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    if (x == 0 && y == 0)
        return 1;
    while (y != 0) {
        const uint64_t r = x % y;
        x = y;
        y = r;
    }
    return static_cast<LONGLONG>(x);
}

namespace {

// Rectangles, rates and frame time shared by both video headers (bytes 0..47).
struct VideoHeaderHead {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
};
// Fixes the 48-byte size that the head copy in DeriveFromCopy relies on.
static_assert(sizeof(VideoHeaderHead) == 48);

// A VIDEOINFOHEADER2 result keeps the source's rectangles, frame time, interlace flags and aspect
// ratio, then applies the caller's overrides. A VIDEOINFOHEADER result takes the source's first 48
// bytes.
HRESULT DeriveFromCopy(AM_MEDIA_TYPE* pmtOut, const AM_MEDIA_TYPE* src, const GUID* formattype, DWORD fourcc,
                       DWORD interlaceFlags, DWORD aspectX, DWORD aspectY)
{
    tagPicProps props;
    // Only the short-block result -1 stops here. Other failures leave props zeroed, which
    // InitRawVideoMediaType rejects for width 0.
    if (GetPicProps(src, &props) == -1)
        return VFW_E_INVALID_MEDIA_TYPE;
    if (fourcc == 0)
        fourcc = props.fccType;
    // Only RGB outputs keep a negative height; the others use its magnitude.
    if (!IsRgbFourcc(fourcc) && props.nHeight < 0)
        props.nHeight = static_cast<LONG>(Magnitude(props.nHeight));

    const VIDEOINFOHEADER* vihIn = GetVideoInfoHeader(src);
    const VIDEOINFOHEADER2* vih2In = GetVideoInfoHeader2(src);
    // A null format type asks for the other layout than the source's.
    const bool toVih2 = formattype ? *formattype == FORMAT_VideoInfo2 : src->formattype == FORMAT_VideoInfo;

    if (toVih2) {
        HRESULT hr =
            InitRawVideoMediaType(pmtOut, fourcc, &FORMAT_VideoInfo2, props.nWidth, props.nHeight, props.nRowWidth);
        if (FAILED(hr))
            return hr;
        auto* out = reinterpret_cast<VIDEOINFOHEADER2*>(pmtOut->pbFormat);
        if (vih2In) {
            out->AvgTimePerFrame = vih2In->AvgTimePerFrame;
            out->rcSource = vih2In->rcSource;
            out->rcTarget = vih2In->rcTarget;
            out->dwInterlaceFlags = vih2In->dwInterlaceFlags;
            out->dwPictAspectRatioX = vih2In->dwPictAspectRatioX;
            out->dwPictAspectRatioY = vih2In->dwPictAspectRatioY;
        } else if (vihIn) {
            out->AvgTimePerFrame = vihIn->AvgTimePerFrame;
            out->rcSource = vihIn->rcSource;
            out->rcTarget = vihIn->rcTarget;
            // The picture size reduced by its GCD is used as the aspect ratio, so 1920×1080 gives
            // 16:9.
            const LONGLONG h = Magnitude(props.nHeight);
            const LONGLONG g = GcdInt64(props.nWidth, h);
            out->dwPictAspectRatioX = static_cast<DWORD>(props.nWidth / g);
            out->dwPictAspectRatioY = static_cast<DWORD>(h / g);
        }
        // 0xFFFFFFFF keeps the interlace flags as derived, and an aspect override needs both parts
        // non-zero.
        if (interlaceFlags != 0xFFFFFFFFu)
            out->dwInterlaceFlags = interlaceFlags;
        if (aspectX != 0 && aspectY != 0) {
            out->dwPictAspectRatioX = aspectX;
            out->dwPictAspectRatioY = aspectY;
        }
        return S_OK;
    }

    // Reached only for a VIDEOINFOHEADER result, whose leading 48 bytes must come from one of the
    // source headers.
    if (!vihIn && !vih2In)
        return E_UNEXPECTED;
    HRESULT hr = InitRawVideoMediaType(pmtOut, fourcc, &FORMAT_VideoInfo, props.nWidth, props.nHeight, props.nRowWidth);
    // Without a fallback the target still holds the caller's content, which
    // must not be taken (and written) as the derived type.
    if (FAILED(hr) && !vih2In)
        return E_INVALIDARG;
    if (FAILED(hr)) {
        // Not a raw format: re-wrap the source's picture description as a
        // VIDEOINFOHEADER (the bitmap header and anything after it kept).
        const ULONG cb = src->cbFormat - (kVideoInfo2Bytes - kVideoInfoBytes);
        // The leading 48 bytes are not filled here; the source's shared head is copied over
        // pmtOut's block once it is checked complete.
        BYTE* block = AllocTaskMemCopy(cb, nullptr);
        if (block) {
            std::memcpy(block + sizeof(VideoHeaderHead), src->pbFormat + offsetof(VIDEOINFOHEADER2, bmiHeader),
                        src->cbFormat - offsetof(VIDEOINFOHEADER2, bmiHeader));
            hr = AssembleMediaType(pmtOut, &src->majortype, &src->subtype, &FORMAT_VideoInfo, cb, block);
            CoTaskMemFree(block);
        } else {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            ResetMediaType(pmtOut, nullptr, nullptr);
    }
    if (!IsCompleteMediaType(pmtOut))
        return E_INVALIDARG;
    VideoHeaderHead head;
    // Whichever header the source has, its rectangles, rates and frame time replace those of the
    // new block.
    std::memcpy(&head, vihIn ? static_cast<const void*>(vihIn) : static_cast<const void*>(vih2In), sizeof(head));
    std::memcpy(pmtOut->pbFormat, &head, sizeof(head));
    return S_OK;
}

}  // namespace

HRESULT DeriveVideoMediaType(AM_MEDIA_TYPE* pmtOut, const AM_MEDIA_TYPE* pmtIn, const GUID* formattype, DWORD fourcc,
                             DWORD interlaceFlags, DWORD aspectX, DWORD aspectY)
{
    if (!pmtOut)
        return E_POINTER;
    // A null or invalid source gives VFW_E_INVALID_MEDIA_TYPE, whatever code the validation
    // returned.
    if (!pmtIn || FAILED(ValidateVideoMediaType(pmtIn, FALSE)))
        return VFW_E_INVALID_MEDIA_TYPE;
    // Work on a copy: the target may be the source.
    AM_MEDIA_TYPE src;
    HRESULT hr = InitMediaTypeCopy(&src, pmtIn);
    if (FAILED(hr))
        return hr;
    hr = DeriveFromCopy(pmtOut, &src, formattype, fourcc, interlaceFlags, aspectX, aspectY);
    FreeMediaTypeContents(&src);
    return hr;
}

// index is a table position, and row widths of 0 mean rows of exactly width pixels. Both strides
// are checked against kMaxRawImageBytes before any byte moves.
HRESULT CopyRawImage(BYTE* dst, const BYTE* src, int index, DWORD width, LONG height, DWORD dstRowWidth,
                     DWORD srcRowWidth)
{
    if (!dst || !src || index < 0 || index >= kRawFormatCount || width == 0 || height == 0)
        return E_INVALIDARG;
    if (dstRowWidth == 0)
        dstRowWidth = width;
    if (srcRowWidth == 0)
        srcRowWidth = width;
    if (dstRowWidth < width || srcRowWidth < width)
        return E_INVALIDARG;
    const SRawFormat* f = &RawFormatTable[index];
    if (!IsRawImageCarried(f, srcRowWidth, height) || !IsRawImageCarried(f, dstRowWidth, height))
        return E_INVALIDARG;
    const size_t h = Magnitude(height);
    const size_t d = GetRawLineBytes(f, srcRowWidth);
    const size_t e = GetRawLineBytes(f, dstRowWidth);
    const size_t visible = GetRawLineBytes(f, width);

    // Equal strides with at most 32 bytes of padding per line are copied as one block, padding
    // included. Planar images add h/2 lines for chroma, so stride 1920 at height 1080 copies
    // 1920×1620 bytes.
    if (d == e && d <= visible + 32) {
        const size_t bytes = f->planar ? d * (h + h / 2) : d * h;
        return GuardedCopy(dst, src, bytes) ? S_OK : E_UNEXPECTED;
    }
    const int rows = static_cast<int>(h);
    const ptrdiff_t from = static_cast<ptrdiff_t>(d), to = static_cast<ptrdiff_t>(e);
    // Otherwise each line copies only its visible bytes between the two strides.
    if (GuardedCopyRows(dst, to, src, from, visible, rows) != 0)
        return E_UNEXPECTED;
    // Two chroma planes of h / 2 lines each: for an odd height that is one
    // line fewer than h, as the one-block copy and the image size count it.
    if (f->planar && GuardedCopyRows(dst + e * h, to / 2, src + d * h, from / 2, visible / 2, 2 * (rows / 2)) != 0)
        return E_UNEXPECTED;
    return S_OK;
}
