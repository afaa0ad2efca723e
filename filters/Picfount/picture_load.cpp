// Picture loading: the own readers for .tga and .bmp names, the platform
// decoder for every other file and as their fallback, and bitmap handles.
#include "picture_load.h"

#include <cstring>
#include <new>

#include "bmp_reader.h"
#include "framework/media_type.h"
#include "imaging/alpha_plane.h"
#include "imaging/frame_format.h"
#include "picture_decoder.h"
#include "picture_input.h"
#include "tga_reader.h"
#include "pix/pix_alpha.h"
#include "platform/com.h"
#include "platform/dshow_guids.h"
#include "platform/strings.h"

namespace picfount {

namespace {

constexpr REFERENCE_TIME kDelayUnit = 100000;     // a hundredth of a second
constexpr REFERENCE_TIME kNoDelayFrame = 400000;  // counted for a frame without delay

// Owns a picture of the own readers or of a bitmap handle: pixels is task memory freed on
// destruction unless StoreOwnPicture took it, so every early return of LoadPictureFrames releases
// it.
struct OwnPicture {
    BITMAPINFOHEADER header{};
    BYTE* pixels = nullptr;
    ~OwnPicture() { CoTaskMemFree(pixels); }
    void Free()
    {
        CoTaskMemFree(pixels);
        pixels = nullptr;
    }
};

// Reads the fourth byte of each 4-byte pixel; the one caller only passes 32-bit pictures.
bool AllAlphaZero(const BYTE* pixels, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        if (pixels[i * 4 + 3])
            return false;
    return true;
}

// Stores a picture of the own readers or of a bitmap handle as one frame.
HRESULT StoreOwnPicture(OwnPicture& picture, bool argbOutput, bool unpremultiply, CPictureFrames& frames)
{
    const BITMAPINFOHEADER& h = picture.header;
    // count is in pixels; the height's sign only marks the row order, so its absolute value is
    // used.
    const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const uint64_t count = rows * static_cast<uint64_t>(h.biWidth);
    // 32-bit pictures are taken as premultiplied and divided back for an
    // ARGB32 output; one whose alpha bytes are all 0 carries no alpha and
    // stays as it is (dividing would make it black).
    if (argbOutput && unpremultiply && h.biBitCount == 32 && !AllAlphaZero(picture.pixels, count))
        UnpremultiplyAlpha(picture.pixels, picture.pixels, static_cast<uint32_t>(count));
    // When no entry can be added the pixels stay with picture and its destructor frees them.
    PictureFrame* f = frames.Append();
    if (!f)
        return E_OUTOFMEMORY;
    // Every depth other than 24 is labelled ARGB32; the height keeps biHeight with its sign.
    f->props = tagPicProps{h.biBitCount == 24 ? kFrameRGB24 : kFrameARGB32, static_cast<DWORD>(h.biWidth), h.biHeight,
                           static_cast<DWORD>(h.biWidth)};
    f->pData = picture.pixels;
    f->cbData = f->cbAlloc = h.biSizeImage;
    // Clearing the pointer hands the block to the frame list, whose Clear frees it.
    picture.pixels = nullptr;
    return S_OK;
}

// Why the TGA reader refused a file: grey-scale pixels it does not read,
// or a header or data it cannot make sense of.
void DescribeTgaRefusal(LPCWSTR name, PictureFault* fault)
{
    if (!fault)
        return;
    TgaImage image;
    // The file is opened again only to read its colour class.
    if (SUCCEEDED(image.Open(name)) && image.colorClass == TgaGrey)
        ReportPictureFault(fault, PictureFault::kUnsupported, "TGA", "grey-scale pixels");
    else
        ReportPictureFault(fault, PictureFault::kDamaged, "TGA", "its header or pixel data cannot be read");
}

bool ExtensionIs(LPCWSTR name, LPCWSTR ext)
{
    return lstrcmpiW(FindFileExtension(name), ext) == 0;
}

HRESULT DecodeWithPlatform(LPCWSTR name, bool argbOutput, bool firstOnly, CPictureFrames& frames, PictureFault* fault)
{
    REFERENCE_TIME total = 0;
    // DecodePictureFile gets !argbOutput and calls the lambda once per frame, handing over the
    // frame's pixels.
    HRESULT hr = DecodePictureFile(
        name, !argbOutput, firstOnly,
        [&](BYTE* pixels, uint32_t width, uint32_t height, uint32_t delay) -> HRESULT {
            PictureFrame* f = frames.Append();
            if (!f) {
                // Nothing else holds the pixels once the entry cannot be added, so they are freed
                // here.
                CoTaskMemFree(pixels);
                return E_OUTOFMEMORY;
            }
            f->props = tagPicProps{kFrameARGB32, width, static_cast<LONG>(height), width};
            f->pData = pixels;
            f->cbData = f->cbAlloc = width * height * 4;
            f->rtDuration = static_cast<REFERENCE_TIME>(delay) * kDelayUnit;
            f->rtStart = total;
            // A zero delay keeps duration 0 but moves the next start by 40 ms: delays 5, 0, 10
            // give durations 500000, 0, 1000000 and starts 0, 500000, 900000.
            total += f->rtDuration ? f->rtDuration : kNoDelayFrame;
            return S_OK;
        },
        fault);
    // Out of memory is passed on; any other failure counts as success when a frame is stored, and
    // as E_FAIL when none is.
    if (hr == E_OUTOFMEMORY)
        return hr;
    return frames.Count() ? S_OK : E_FAIL;
}

}  // namespace

PictureFrame* CPictureFrames::Append()
{
    try {
        // emplace_back value-initialises the entry; the returned pointer holds only until the next
        // Append, as the vector may reallocate.
        m_frames.emplace_back();
    } catch (...) {
        return nullptr;
    }
    return &m_frames.back();
}

void CPictureFrames::Clear()
{
    // Entries whose pData was cleared, as LoadPicture does for the first one, free nothing.
    for (PictureFrame& f : m_frames)
        CoTaskMemFree(f.pData);
    m_frames.clear();
}

HRESULT LoadPictureFrames(LPCWSTR name, HBITMAP bitmap, bool argbOutput, CPictureFrames& frames, bool firstOnly,
                          PictureFault* fault)
{
    OwnPicture own;
    if (bitmap) {
        // Other depths and failures end in E_FAIL; any block GetBitmapBits allocated is freed with
        // own.
        if (SUCCEEDED(GetBitmapBits(bitmap, &own.header, &own.pixels)) && own.header.biBitCount == 32)
            return StoreOwnPicture(own, argbOutput, true, frames);
        // No decoder of this platform reads bitmap handles.
        return E_FAIL;
    }
    // The extension test ignores case, so "A.TGA" takes this path too.
    if (ExtensionIs(name, u".tga")) {
        if (SUCCEEDED(LoadTgaFile(name, kFrameARGB32, &own.header, &own.pixels, nullptr, false))) {
            // The TGA reader gives straight alpha; for an output other than ARGB32 it is
            // premultiplied here, and StoreOwnPicture is told not to divide it back.
            if (!argbOutput)
                PixAlphaPremul8uC4(own.pixels, 4 * own.header.biWidth,
                                   PixSize{own.header.biWidth, own.header.biHeight});
            return StoreOwnPicture(own, argbOutput, false, frames);
        }
        // The platform's fault is kept in a local record so it can be replaced by the TGA reader's
        // description.
        PictureFault decoded;
        const HRESULT hr = DecodeWithPlatform(name, argbOutput, firstOnly, frames, &decoded);
        // A file no decoder knows by its signature is the TGA reader's to describe.
        if (FAILED(hr) && decoded.kind == PictureFault::kUnknown)
            DescribeTgaRefusal(name, fault);
        else if (FAILED(hr) && fault)
            *fault = decoded;
        // A TGA name never reaches the decode at the end; on success fault is left untouched.
        return hr;
    }
    if (ExtensionIs(name, u".bmp")) {
        if (SUCCEEDED(LoadBmpFile(name, &own.header, &own.pixels))) {
            // Only uncompressed 24- and 32-bit BMPs are kept; other BMPs are freed, and they and
            // any file the BMP reader rejects go to the platform decoder.
            if ((own.header.biBitCount == 32 || own.header.biBitCount == 24) && own.header.biCompression == BI_RGB)
                return StoreOwnPicture(own, argbOutput, true, frames);
            own.Free();
        }
    }
    return DecodeWithPlatform(name, argbOutput, firstOnly, frames, fault);
}

HRESULT LoadPicture(LPCWSTR name, HBITMAP bitmap, bool argbOutput, CTaskMemBuffer& picture, tagPicProps& props,
                    PictureFault* fault)
{
    CPictureFrames frames;
    HRESULT hr = LoadPictureFrames(name, bitmap, argbOutput, frames, true, fault);
    if (FAILED(hr))
        return hr;
    // Success means at least one frame is stored; frames past the first are freed with frames.
    PictureFrame& first = frames[0];
    // The first frame's block moves into picture, and its pointer is cleared so frames does not
    // free it a second time.
    picture.Attach(first.pData, first.cbData);
    first.pData = nullptr;
    props = first.props;
    return S_OK;
}

HRESULT GetBitmapBits(HBITMAP bitmap, BITMAPINFOHEADER* header, BYTE** pixels)
{
    if (!bitmap)
        return E_INVALIDARG;
    if (!header && !pixels)
        return E_POINTER;
    SetLastError(0);
    // The screen DC, released on every path below.
    HDC dc = GetDC(nullptr);
    if (!dc)
        return LastErrorResult();
    // Leaves room for a 256-entry colour table, which GetDIBits may write after the header.
    struct {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[256];
    } info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    // With null bits GetDIBits only fills in the header from the bitmap.
    if (!GetDIBits(dc, bitmap, 0, 0, nullptr, bmi, DIB_RGB_COLORS)) {
        HRESULT hr = LastErrorResult();
        ReleaseDC(nullptr, dc);
        return hr;
    }
    BITMAPINFOHEADER& h = info.bmiHeader;
    // The second GetDIBits call uses this same header, so with BI_RGB it is asked for plain rows
    // without colour masks.
    if (h.biBitCount == 24 || h.biBitCount == 32)
        h.biCompression = BI_RGB;
    if (pixels) {
        // The block holds what the fetch writes, whatever biSizeImage says.
        const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
        // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, and
        // at 32 bits also 12.
        const uint64_t stride = (static_cast<uint64_t>(h.biWidth < 0 ? 0 : h.biWidth) * h.biBitCount + 31) / 32 * 4;
        const uint64_t need = stride * rows;
        // Empty or negative sizes and blocks over kMaxRawImageBytes fail before any allocation.
        if (h.biWidth <= 0 || rows == 0 || need > kMaxRawImageBytes) {
            ReleaseDC(nullptr, dc);
            return E_FAIL;
        }
        if (h.biSizeImage < need)
            h.biSizeImage = static_cast<DWORD>(need);
    }
    if (header)
        *header = h;
    if (pixels) {
        *pixels = static_cast<BYTE*>(CoTaskMemAlloc(h.biSizeImage));
        if (!*pixels) {
            ReleaseDC(nullptr, dc);
            return E_OUTOFMEMORY;
        }
        const UINT lines = static_cast<UINT>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
        SetLastError(0);
        if (!GetDIBits(dc, bitmap, 0, lines, *pixels, bmi, DIB_RGB_COLORS)) {
            HRESULT hr = LastErrorResult();
            ReleaseDC(nullptr, dc);
            return hr;
        }
    }
    ReleaseDC(nullptr, dc);
    return S_OK;
}

HRESULT BuildMediaTypeFromBitmapInfo(AM_MEDIA_TYPE* type, const GUID& formatType, const BITMAPINFOHEADER* header)
{
    const bool info2 = formatType == FORMAT_VideoInfo2;
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || (!info2 && formatType != FORMAT_VideoInfo))
        return E_INVALIDARG;
    GUID subtype;
    // BI_RGB is mapped by depth, run-length and bit-field compressions have no subtype, and any
    // other biCompression is put into the FourCC subtype GUID form.
    switch (header->biCompression) {
    case BI_RGB:
        switch (header->biBitCount) {
        case 32: subtype = MEDIASUBTYPE_RGB32; break;
        case 24: subtype = MEDIASUBTYPE_RGB24; break;
        case 16: subtype = MEDIASUBTYPE_RGB565; break;
        default: return E_INVALIDARG;
        }
        break;
    case 1:  // BI_RLE8
    case 2:  // BI_RLE4
    case BI_BITFIELDS: return E_INVALIDARG;
    default:
        subtype = GUID{header->biCompression, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
        break;
    }
    // The block takes biSize bytes of header; past the 40 bytes this record
    // holds they are left zero.
    const ULONG prefix = info2 ? 72 : 48;
    const ULONG cb = prefix + header->biSize;
    BYTE* block = AllocTaskMemCopy(cb, nullptr);
    if (!block)
        return E_OUTOFMEMORY;
    // Only the 40-byte record is copied, at the offset of bmiHeader.
    std::memcpy(block + prefix, header, sizeof(BITMAPINFOHEADER));
    HRESULT hr = AssembleMediaType(type, &MEDIATYPE_Video, &subtype, &formatType, cb, block);
    CoTaskMemFree(block);
    if (FAILED(hr))
        return hr;
    type->lSampleSize = header->biSizeImage;
    return S_OK;
}

}  // namespace picfount
