// The BMP reader. The pixel block is allocated only after the input was
// found to hold it: bfSize is a claim of the file, its real size a fact.
#include "bmp_reader.h"

#include <cstring>

#include "framework/raw_format.h"
#include "imaging/frame_format.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "platform/sync.h"

namespace picfount {

namespace {

// The 14-byte file header and the 40-byte info header lie back to back, so pixels can start no
// earlier than byte 54 (kPixelsAt).
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelsAt = kFileHeaderBytes + kInfoHeaderBytes;

// Decodes each field from little-endian bytes at its fixed offset, so the result does not depend
// on the host's struct packing or byte order.
BITMAPFILEHEADER ParseFileHeader(const BYTE* p)
{
    BITMAPFILEHEADER f{};
    f.bfType = Le16(p);
    f.bfSize = Le32(p + 2);
    f.bfReserved1 = Le16(p + 6);
    f.bfReserved2 = Le16(p + 8);
    f.bfOffBits = Le32(p + 10);
    return f;
}

// Width, height and resolutions are signed, so their 32-bit patterns are cast to LONG; this keeps
// a negative height, which marks top-down rows.
BITMAPINFOHEADER ParseInfoHeader(const BYTE* p)
{
    BITMAPINFOHEADER h{};
    h.biSize = Le32(p);
    h.biWidth = static_cast<LONG>(Le32(p + 4));
    h.biHeight = static_cast<LONG>(Le32(p + 8));
    h.biPlanes = Le16(p + 12);
    h.biBitCount = Le16(p + 14);
    h.biCompression = Le32(p + 16);
    h.biSizeImage = Le32(p + 20);
    h.biXPelsPerMeter = static_cast<LONG>(Le32(p + 24));
    h.biYPelsPerMeter = static_cast<LONG>(Le32(p + 28));
    h.biClrUsed = Le32(p + 32);
    h.biClrImportant = Le32(p + 36);
    return h;
}

// A short read counts as a failure: a Read that succeeds with fewer than count bytes gives E_FAIL,
// so callers never parse a partly filled buffer.
HRESULT ReadExactly(CPictureInput& in, void* buffer, uint32_t count)
{
    uint32_t got = 0;
    HRESULT hr = in.Read(buffer, count, &got);
    if (FAILED(hr))
        return hr;
    return got < count ? E_FAIL : S_OK;
}

}  // namespace

// For BI_RGB and BI_BITFIELDS the bit count picks the frame FourCC (32, 24 or 16 bits). Any other
// compression value is looked up as a FourCC itself. A header passes only with a format of the raw
// table, one plane, no palette counts, and dimensions that are multiples of the format's.
bool IsValidBitmapInfo(BITMAPINFOHEADER* header)
{
    if (!header || header->biSize != kInfoHeaderBytes)
        return false;
    DWORD fourcc = header->biCompression;
    if (fourcc == BI_RGB || fourcc == BI_BITFIELDS) {
        switch (header->biBitCount) {
        case 32: fourcc = kFrameRGB32; break;
        case 24: fourcc = kFrameRGB24; break;
        case 16: fourcc = kFrameRGB565; break;
        default: return false;
        }
    }
    const int index = FindRawFormatByFourcc(fourcc);
    if (index < 0)
        return false;
    if (header->biPlanes != 1)
        return false;
    // A negative width is no image (a negative height is a top-down one).
    if (header->biWidth <= 0 || header->biHeight == 0 || header->biClrImportant || header->biClrUsed)
        return false;
    const SRawFormat& format = RawFormatTable[index];
    // The height's magnitude is taken in 64 bits before the multiple check, because negating the
    // most negative 32-bit value would overflow.
    const int64_t rows = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
    if (header->biWidth % format.widthMultiple || rows % format.heightMultiple)
        return false;
    // The image size comes from the format and not from the file, so a stored biSizeImage of 0
    // also ends up as the computed size.
    DWORD size = 0;
    if (FAILED(GetRawImageSizeByFourcc(fourcc, header->biWidth, header->biHeight, &size)) || size == 0)
        return false;
    if (header->biSizeImage != size)
        header->biSizeImage = size;
    return true;
}

// Both outputs are cleared first, so after any failure the caller sees a null block and a zero
// header. The file header is checked before the info header is read. The pixel block is allocated
// only once offset plus image size fits both the size the header claims and the input's real size.
HRESULT ReadBmpImage(CPictureInput& in, BITMAPINFOHEADER* header, BYTE** pixels)
{
    if (!header)
        return E_INVALIDARG;
    if (!pixels)
        return E_POINTER;
    *header = BITMAPINFOHEADER{};
    *pixels = nullptr;
    BYTE raw[kPixelsAt];
    HRESULT hr = ReadExactly(in, raw, kFileHeaderBytes);
    if (FAILED(hr))
        return hr;
    const BITMAPFILEHEADER file = ParseFileHeader(raw);
    // The type field must hold the BMP signature, and the pixel offset must lie past both headers
    // and inside the claimed file size.
    if (file.bfType != 0x4D42 || file.bfOffBits < kPixelsAt || file.bfOffBits >= file.bfSize)
        return E_FAIL;
    hr = ReadExactly(in, raw + kFileHeaderBytes, kInfoHeaderBytes);
    if (FAILED(hr))
        return hr;
    BITMAPINFOHEADER info = ParseInfoHeader(raw + kFileHeaderBytes);
    if (!IsValidBitmapInfo(&info))
        return E_FAIL;
    // Summed in 64 bits, so an offset near 4 GB plus a large image cannot wrap into a small end
    // that passes the checks.
    const uint64_t end = static_cast<uint64_t>(file.bfOffBits) + info.biSizeImage;
    // The claimed size and the real one must both hold the pixels.
    if (file.bfSize < end || in.Size() < end)
        return E_FAIL;
    // After its first 54 bytes the input already stands at kPixelsAt, so only a larger offset
    // needs a seek. The position is compared afterwards, so a seek that reports success but stops
    // elsewhere is refused.
    if (file.bfOffBits > kPixelsAt) {
        hr = in.SeekTo(file.bfOffBits);
        if (FAILED(hr))
            return hr;
        if (in.Position() != file.bfOffBits)
            return E_FAIL;
    }
    // The block is task memory for the caller to free with CoTaskMemFree; it is freed here if the
    // read comes up short.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(info.biSizeImage));
    if (!block)
        return E_OUTOFMEMORY;
    hr = ReadExactly(in, block, info.biSizeImage);
    if (FAILED(hr)) {
        CoTaskMemFree(block);
        return hr;
    }
    *header = info;
    *pixels = block;
    return S_OK;
}

// Opens the file for reading with no sharing, runs ReadBmpImage over it and closes the handle. If
// closing fails after a successful read, the pixels are freed and the outputs cleared, so the
// caller never gets a failure together with a block to free.
HRESULT LoadBmpFile(LPCWSTR path, BITMAPINFOHEADER* header, BYTE** pixels)
{
    if (!path || !header)
        return E_INVALIDARG;
    if (!pixels)
        return E_POINTER;
    *header = BITMAPINFOHEADER{};
    *pixels = nullptr;
    // Clearing the last error first makes LastErrorResult report the failing call's code rather
    // than a stale one.
    SetLastError(0);
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    CFileInput in(file);
    HRESULT hr = in.Open();
    if (SUCCEEDED(hr))
        hr = ReadBmpImage(in, header, pixels);
    SetLastError(0);
    if (!CloseHandle(file) && SUCCEEDED(hr)) {
        hr = LastErrorResult();
        CoTaskMemFree(*pixels);
        *pixels = nullptr;
        *header = BITMAPINFOHEADER{};
    }
    return hr;
}

// Each of FindResourceW, SizeofResource and LoadResource runs only when the step before gave
// something, so a missing resource or a size of 0 ends with a null handle and the last-error
// result. A null module stands for the program's own module.
HRESULT LoadBitmapResource(HMODULE module, WORD id, LPCWSTR type, BITMAPINFOHEADER* header, BYTE** pixels)
{
    if (!header)
        return E_INVALIDARG;
    if (!pixels)
        return E_POINTER;
    *header = BITMAPINFOHEADER{};
    *pixels = nullptr;
    SetLastError(0);
    if (!module)
        module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    const DWORD size = found ? SizeofResource(module, found) : 0;
    HGLOBAL loaded = size ? LoadResource(module, found) : nullptr;
    if (!loaded)
        return LastErrorResult();
    const void* data = LockResource(loaded);
    // Data shorter than both headers cannot hold a BMP, so it is refused before parsing.
    if (size < kPixelsAt || !data)
        return E_FAIL;
    CMemoryInput in(data, size);
    return ReadBmpImage(in, header, pixels);
}

}  // namespace picfount
