// The TGA reader. Every size read from a file is checked against what the
// file can hold before anything is allocated: a raw image must be there in
// full, a run-length encoded one cannot expand beyond 128 pixels per packet,
// and the output must fit a 32-bit image size.
#include "tga_reader.h"

#include <cstring>
#include <new>

#include "framework/raw_format.h"
#include "imaging/frame_format.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/sync.h"

namespace picfount {

namespace {

// Size of the fixed TGA header, which is read in one call before any field is interpreted.
constexpr size_t kHeaderBytes = 18;
// Size of the TGA footer. The last this-many bytes of the input are read only when at least this
// many remain after the pixel data.
constexpr size_t kFooterBytes = 26;

// Row length rounded up to a multiple of 4 bytes, computed in 64 bits. For example, width 5 at 3
// bytes gives 15 + 3 = 18, and masking with ~3 gives 16.
uint64_t RowBytes(uint32_t width, uint32_t bytesPerPixel)
{
    return (static_cast<uint64_t>(width) * bytesPerPixel + 3) & ~uint64_t{3};
}

// The loaders and Expand accept only these three output formats.
bool IsOutputFourcc(DWORD fourcc)
{
    return fourcc == kFrameARGB32 || fourcc == kFrameRGB32 || fourcc == kFrameRGB24;
}

HRESULT LoadTga(TgaImage& image, DWORD fourcc, BITMAPINFOHEADER* header, BYTE** pixels, BYTE** alphaPlane,
                bool forceAlphaPlane)
{
    // RGB24 gets 3 bytes per pixel; ARGB32 and RGB32 both get 4.
    const WORD bits = fourcc == kFrameRGB24 ? 24 : 32;
    const uint64_t rowBytes = RowBytes(image.width, bits / 8);
    const uint64_t size = rowBytes * image.height;
    const uint64_t planeSize = RowBytes(image.width, 1) * image.height;
    // The output size is capped before anything is allocated. The plane needs no check of its own:
    // a 1-byte row never pads longer than a 3- or 4-byte row, so planeSize never exceeds size.
    if (size > kMaxRawImageBytes)
        return E_FAIL;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = image.width;
    h.biHeight = image.height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = BI_RGB;
    // This narrowing relies on the cap checked just above.
    h.biSizeImage = static_cast<DWORD>(size);
    auto* out = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!out)
        return E_OUTOFMEMORY;
    BYTE* plane = nullptr;
    // A plane is made only when the caller asked for one and either the descriptor's low four bits
    // (its alpha bit count) are set or forceAlphaPlane is set. Otherwise plane stays null, and the
    // caller receives null.
    if (alphaPlane && ((image.imageDescriptor & 0x0F) || forceAlphaPlane)) {
        plane = static_cast<BYTE*>(CoTaskMemAlloc(planeSize));
        if (!plane) {
            CoTaskMemFree(out);
            return E_OUTOFMEMORY;
        }
    }
    // On failure both blocks are freed; CoTaskMemFree accepts the null plane.
    HRESULT hr = image.Expand(fourcc, out, plane);
    if (FAILED(hr)) {
        CoTaskMemFree(out);
        CoTaskMemFree(plane);
        return hr;
    }
    *header = h;
    *pixels = out;
    // The caller's outputs are written only after Expand succeeds, so a failure leaves them as
    // ResetOutputs set them.
    if (alphaPlane)
        *alphaPlane = plane;
    return S_OK;
}

// Argument errors come before pointer errors: a bad format or a null header gives E_INVALIDARG
// even when pixels is also null.
HRESULT CheckLoadArguments(DWORD fourcc, const BITMAPINFOHEADER* header, BYTE** pixels)
{
    if (!IsOutputFourcc(fourcc) || !header)
        return E_INVALIDARG;
    return pixels ? S_OK : E_POINTER;
}

// Called once the arguments pass, so every later failure leaves a zeroed header and null pointers.
// alphaPlane is optional.
void ResetOutputs(BITMAPINFOHEADER* header, BYTE** pixels, BYTE** alphaPlane)
{
    *header = BITMAPINFOHEADER{};
    *pixels = nullptr;
    if (alphaPlane)
        *alphaPlane = nullptr;
}

}  // namespace

// Frees both buffers and zeroes every field. Open and LoadWith call it, so a reused or failed
// object holds nothing from an earlier read.
void TgaImage::Clear()
{
    colorMap.reset();
    pixels.reset();
    idLength = colorMapType = imageType = 0;
    colorMapFirst = colorMapLength = 0;
    colorMapEntryBits = 0;
    xOrigin = yOrigin = width = height = 0;
    pixelDepth = imageDescriptor = 0;
    colorClass = 0;
    colorMapEntryBytes = bytesPerPixel = 0;
    pixelBytes = 0;
}

// Reads exactly count bytes. A zero count is rejected, and a short read gives E_FAIL even when the
// input's Read itself succeeded.
HRESULT TgaImage::ReadBytes(CPictureInput& in, uint32_t count, void* buffer)
{
    if (count == 0)
        return E_INVALIDARG;
    if (!buffer)
        return E_POINTER;
    uint32_t got = 0;
    HRESULT hr = in.Read(buffer, count, &got);
    if (FAILED(hr))
        return hr;
    return got < count ? E_FAIL : S_OK;
}

// Moves relative to the current position. A zero distance returns S_FALSE, which callers treat as
// success; a target before the start fails without seeking.
HRESULT TgaImage::Skip(CPictureInput& in, int32_t distance)
{
    if (distance == 0)
        return S_FALSE;
    const int64_t to = static_cast<int64_t>(in.Position()) + distance;
    return to < 0 ? E_FAIL : in.SeekTo(static_cast<uint64_t>(to));
}

HRESULT TgaImage::Open(LPCWSTR path)
{
    if (!path)
        return E_INVALIDARG;
    Clear();
    // Cleared so that the code LastErrorResult reports comes from this open.
    SetLastError(0);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    CFileInput in(file);
    HRESULT hr = in.Open();
    if (SUCCEEDED(hr))
        hr = ReadTgaHeader(in);
    // The handle is closed whether or not the read succeeded; on failure, Clear drops any fields
    // and buffers already filled.
    CloseHandle(file);
    if (FAILED(hr))
        Clear();
    return hr;
}

// Reads the whole image, not only the header, in file order: header, skipped ID, colour map, pixel
// data (raw or decoded), then the footer. Each size is bounded by in.Remaining() before its buffer
// is allocated.
HRESULT TgaImage::ReadTgaHeader(CPictureInput& in)
{
    BYTE h[kHeaderBytes];
    HRESULT hr = ReadBytes(in, kHeaderBytes, h);
    if (FAILED(hr))
        return hr;
    idLength = h[0];
    colorMapType = h[1];
    imageType = h[2];
    // Multi-byte header fields are little-endian.
    colorMapFirst = Le16(h + 3);
    colorMapLength = Le16(h + 5);
    colorMapEntryBits = h[7];
    xOrigin = Le16(h + 8);
    yOrigin = Le16(h + 10);
    width = Le16(h + 12);
    height = Le16(h + 14);
    pixelDepth = h[16];
    imageDescriptor = h[17];

    // Types 1 to 3 are raw colour-mapped, true-colour and grey images; 9 to 11 are their
    // run-length encoded forms; any other type fails.
    switch (imageType) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11: break;
    default: return E_FAIL;
    }
    const bool mapped = imageType == 1 || imageType == 9;
    // A colour map must be present exactly when the type is colour-mapped.
    if (mapped != (colorMapType != 0))
        return E_FAIL;
    if (!width || !height || !pixelDepth || pixelDepth > 32)
        return E_FAIL;
    if (idLength) {
        hr = Skip(in, idLength);
        if (FAILED(hr))
            return hr;
    }
    if (colorMapType) {
        if (!colorMapEntryBits || !colorMapLength)
            return E_FAIL;
        // Entry bits round up to whole bytes: 15 or 16 bits give 2, 24 gives 3 and 32 gives 4.
        // More than 4 bytes fails.
        colorMapEntryBytes = (colorMapEntryBits + 7u) / 8u;
        if (colorMapEntryBytes > 4)
            return E_FAIL;
        // At most 65535 entries of 4 bytes each, so the product fits in 32 bits. It is checked
        // against what the input still holds before allocating.
        const uint32_t mapBytes = colorMapLength * colorMapEntryBytes;
        if (mapBytes > in.Remaining())
            return E_FAIL;
        colorMap.reset(new (std::nothrow) BYTE[mapBytes]);
        if (!colorMap)
            return E_OUTOFMEMORY;
        hr = ReadBytes(in, mapBytes, colorMap.get());
        if (FAILED(hr))
            return hr;
    }
    // pixelDepth is 1 to 32 at this point, so this is 1 to 4.
    bytesPerPixel = (pixelDepth + 7u) / 8u;
    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
    pixelBytes = pixelCount * bytesPerPixel;
    const bool rle = imageType >= 9;
    // What the rest of the file can describe: raw data must all be there;
    // each RLE packet of at most 128 pixels takes at least 1 + bytesPerPixel bytes.
    const uint64_t remaining = in.Remaining();
    // pixelCount is at most 65535 squared, so multiplying by 3 cannot overflow 64 bits; 3 is the
    // smallest output pixel size.
    if (pixelCount * 3 > kMaxRawImageBytes)  // no output of this many pixels fits a 32-bit image size
        return E_FAIL;
    // Example for RLE: 1000 bytes left at 3 bytes per pixel allow 1000 / 4 * 128 = 32000 pixels. A
    // header claiming more fails before the buffer is allocated.
    if (rle ? pixelCount > remaining / (1 + bytesPerPixel) * 128 : pixelBytes > remaining)
        return E_FAIL;
    pixels.reset();
    // The old buffer is released first, so two pixel buffers are never held at once.
    pixels.reset(new (std::nothrow) BYTE[pixelBytes]);
    if (!pixels)
        return E_OUTOFMEMORY;
    if (rle) {
        uint32_t consumed = 0;
        // Must run before the type is masked, because DecodeRle accepts only types 9 to 11.
        hr = DecodeRle(in, &consumed);
        if (FAILED(hr))
            return hr;
        // Turns 9, 10 and 11 into 1, 2 and 3, so the image reads afterwards as its raw
        // counterpart.
        imageType &= 3;
    } else {
        hr = ReadBytes(in, static_cast<uint32_t>(pixelBytes), pixels.get());
        if (FAILED(hr))
            return hr;
    }
    // A failed seek or read of the footer fails the whole load. With fewer bytes left, the footer
    // is not looked for.
    if (in.Remaining() >= kFooterBytes) {
        BYTE footer[kFooterBytes];
        hr = in.SeekTo(in.Size() - kFooterBytes);
        if (SUCCEEDED(hr))
            hr = ReadBytes(in, kFooterBytes, footer);
        if (FAILED(hr))
            return hr;
    }
    // Maps the type to TgaColorMapped, TgaTrueColor or TgaGrey, the values Expand dispatches on.
    colorClass = imageType & 3;
    return S_OK;
}

// Decodes packets into pixels until width * height pixels are written; consumed receives the
// number of input bytes used.
HRESULT TgaImage::DecodeRle(CPictureInput& in, uint32_t* consumed)
{
    // Needs an RLE type, 1 to 4 bytes per pixel (the value buffer below holds 4) and the buffer
    // allocated by ReadTgaHeader.
    if (imageType < 9 || imageType > 11 || bytesPerPixel < 1 || bytesPerPixel > 4 || !pixels)
        return E_FAIL;
    uint64_t remaining = static_cast<uint64_t>(width) * height;
    BYTE* out = pixels.get();
    uint32_t read = 0;
    while (remaining > 0) {
        BYTE packet;
        HRESULT hr = ReadBytes(in, 1, &packet);
        if (FAILED(hr))
            return hr;
        // The low seven bits hold the count minus one, so a packet covers 1 to 128 pixels; for
        // example, 0x83 is a run of 4.
        const uint32_t count = (packet & 0x7Fu) + 1;
        // A packet reaching past the last pixel fails, so out never passes the end of pixels.
        if (count > remaining)
            return E_FAIL;
        // With the high bit set, one pixel value follows and is repeated count times; otherwise
        // count values follow and are copied as they are.
        if (packet & 0x80) {
            BYTE value[4];
            hr = ReadBytes(in, bytesPerPixel, value);
            if (FAILED(hr))
                return hr;
            for (uint32_t i = 0; i < count; ++i, out += bytesPerPixel)
                std::memcpy(out, value, bytesPerPixel);
            read += 1 + bytesPerPixel;
        } else {
            hr = ReadBytes(in, count * bytesPerPixel, out);
            if (FAILED(hr))
                return hr;
            out += count * bytesPerPixel;
            read += 1 + count * bytesPerPixel;
        }
        remaining -= count;
    }
    if (consumed)
        *consumed = read;
    return S_OK;
}

// Argument faults give E_INVALIDARG; an image that was never read (no size or no pixels) gives
// E_FAIL.
HRESULT TgaImage::CheckExpand(DWORD fourcc, const BYTE* dst) const
{
    if (!IsOutputFourcc(fourcc) || !dst)
        return E_INVALIDARG;
    if (!width || !height || !pixels)
        return E_FAIL;
    return S_OK;
}

HRESULT TgaImage::Expand(DWORD fourcc, BYTE* dst, BYTE* plane)
{
    HRESULT hr = CheckExpand(fourcc, dst);
    if (FAILED(hr))
        return hr;
    // Grey images and colorClass 0 (nothing read) both end in failure.
    switch (colorClass) {
    case TgaColorMapped: return ExpandColorMapped(fourcc, dst, plane);
    case TgaTrueColor: return ExpandTrueColor(fourcc, dst, plane);
    case TgaGrey: return ExpandGrey(fourcc, dst, plane);
    default: return E_FAIL;
    }
}

HRESULT TgaImage::ExpandGrey(DWORD, BYTE*, BYTE*)
{
    return E_FAIL;  // grey-scale images are not read
}

HRESULT TgaImage::ExpandColorMapped(DWORD fourcc, BYTE* dst, BYTE* plane)
{
    HRESULT hr = CheckExpand(fourcc, dst);
    if (FAILED(hr))
        return hr;
    // Indexes must be 1 or 2 bytes; other depths and a missing map fail.
    if (colorClass != TgaColorMapped || (bytesPerPixel != 1 && bytesPerPixel != 2) || !colorMap)
        return E_FAIL;
    return ExpandRows(fourcc, dst, plane, true);
}

HRESULT TgaImage::ExpandTrueColor(DWORD fourcc, BYTE* dst, BYTE* plane)
{
    HRESULT hr = CheckExpand(fourcc, dst);
    if (FAILED(hr))
        return hr;
    if (colorClass != TgaTrueColor)
        return E_FAIL;
    return ExpandRows(fourcc, dst, plane, false);
}

// One pass over the pixels. A value is read only within its own bytes:
// bytes a depth does not store count as 0, and a colour-map index past the
// map gives a value of zero bytes.
HRESULT TgaImage::ExpandRows(DWORD fourcc, BYTE* dst, BYTE* plane, bool mapped)
{
    const uint32_t outBytes = fourcc == kFrameRGB24 ? 3 : 4;
    const uint64_t outStride = RowBytes(width, outBytes);
    const uint64_t planeStride = RowBytes(width, 1);
    const uint32_t depth = mapped ? colorMapEntryBits : pixelDepth;
    const uint32_t valueBytes = mapped ? colorMapEntryBytes : bytesPerPixel;
    // Descriptor bit 0x20 marks rows stored top first. Output row r then takes stored row height -
    // 1 - r; otherwise it takes stored row r, so the output is bottom-up either way.
    const bool topFirst = (imageDescriptor & 0x20) != 0;
    // Only an image with alpha bits fills the plane from its pixels; a plane forced for an image
    // without them is all 255.
    const bool planeFromPixels = plane && (imageDescriptor & 0x0F) != 0;
    static const BYTE kZero[4] = {};
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t stored = topFirst ? height - 1 - r : r;
        const BYTE* src = pixels.get() + static_cast<uint64_t>(stored) * width * bytesPerPixel;
        BYTE* out = dst + r * outStride;
        BYTE* alphaRow = plane ? plane + r * planeStride : nullptr;
        // Row padding is written too: no byte of the blocks is left as allocated.
        std::memset(out + static_cast<uint64_t>(width) * outBytes, 0,
                    outStride - static_cast<uint64_t>(width) * outBytes);
        if (plane) {
            std::memset(alphaRow + width, 0, planeStride - width);
            if (!planeFromPixels)
                std::memset(alphaRow, 255, width);
        }
        for (uint32_t x = 0; x < width; ++x, src += bytesPerPixel, out += outBytes) {
            const BYTE* v = src;
            if (mapped) {
                const uint32_t index = bytesPerPixel == 2 ? Le16(src) : src[0];
                // An index at or past colorMapLength reads the four zero bytes of kZero instead of
                // the map.
                v = index < colorMapLength ? colorMap.get() + index * colorMapEntryBytes : kZero;
            }
            BYTE b, g, rr, a, planeAlpha;
            // 15- and 16-bit values hold 5 bits each of blue, green and red from the low end, with
            // the top bit as alpha. For example, 0x7FFF gives b = g = r = 0xF8 and alpha 0.
            if (depth == 15 || depth == 16) {
                const uint32_t w = v[0] | (valueBytes > 1 ? v[1] << 8 : 0);
                b = static_cast<BYTE>((w * 8) & 0xFF);
                g = static_cast<BYTE>((w >> 2) & 0xF8);
                rr = static_cast<BYTE>((w >> 7) & 0xF8);
                a = planeAlpha = (w & 0x8000) ? 255 : 0;
            } else {
                b = v[0];
                g = valueBytes > 1 ? v[1] : 0;
                rr = valueBytes > 2 ? v[2] : 0;
                const BYTE byte3 = valueBytes > 3 ? v[3] : 0;
                // 24-bit values are opaque; other depths use a fourth byte if they have one, else
                // 0. The plane value stays 255 unless the depth is 32.
                a = depth == 24 ? 255 : byte3;
                planeAlpha = depth == 32 ? byte3 : 255;
            }
            out[0] = b;
            out[1] = g;
            out[2] = rr;
            if (outBytes == 4)
                out[3] = fourcc == kFrameRGB32 ? 0 : a;
            if (planeFromPixels)
                alphaRow[x] = planeAlpha;
        }
    }
    return S_OK;
}

namespace {

// The steps both loaders share around reading the image.
template <class ReadImage>
HRESULT LoadWith(ReadImage read, DWORD fourcc, BITMAPINFOHEADER* header, BYTE** pixels, BYTE** alphaPlane,
                 bool forceAlphaPlane)
{
    // Argument checks and the output reset come before reading, so a reader failure still leaves
    // the outputs zeroed.
    HRESULT hr = CheckLoadArguments(fourcc, header, pixels);
    if (FAILED(hr))
        return hr;
    ResetOutputs(header, pixels, alphaPlane);
    TgaImage image;
    hr = read(image);
    if (SUCCEEDED(hr))
        hr = LoadTga(image, fourcc, header, pixels, alphaPlane, forceAlphaPlane);
    // Drops the image's own buffers; the caller's outputs are separate CoTaskMemAlloc blocks.
    image.Clear();
    return hr;
}

}  // namespace

HRESULT LoadTgaFile(LPCWSTR path, DWORD fourcc, BITMAPINFOHEADER* header, BYTE** pixels, BYTE** alphaPlane,
                    bool forceAlphaPlane)
{
    // A null path returns here, before the outputs are reset.
    if (!path)
        return E_INVALIDARG;
    return LoadWith([&](TgaImage& image) { return image.Open(path); }, fourcc, header, pixels, alphaPlane,
                    forceAlphaPlane);
}

HRESULT LoadTgaBytes(const void* data, size_t size, DWORD fourcc, BITMAPINFOHEADER* header, BYTE** pixels,
                     BYTE** alphaPlane, bool forceAlphaPlane)
{
    // Null data is accepted only with a size of 0.
    if (!data && size)
        return E_INVALIDARG;
    CMemoryInput in(data, size);
    return LoadWith([&](TgaImage& image) { return image.ReadTgaHeader(in); }, fourcc, header, pixels, alphaPlane,
                    forceAlphaPlane);
}

}  // namespace picfount
