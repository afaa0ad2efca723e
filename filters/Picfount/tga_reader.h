// The Truevision TGA reader: colour-mapped and true-colour images, raw or
// run-length encoded, into bottom-up RGB24, RGB32 or ARGB32 rows and an
// optional alpha plane.
#pragma once

#include <cstdint>
#include <memory>

#include "picture_input.h"
#include "platform/dshow_types.h"

namespace picfount {

enum TgaColorClass { TgaColorMapped = 1, TgaTrueColor = 2, TgaGrey = 3 };

class TgaImage {
public:
    TgaImage() = default;
    ~TgaImage() { Clear(); }
    TgaImage(const TgaImage&) = delete;
    TgaImage& operator=(const TgaImage&) = delete;

    // Opens the file (shared for reading) and reads it; the image is cleared
    // on failure. The file is closed before returning.
    HRESULT Open(LPCWSTR path);
    // Header, image ID, colour map, image data and footer from the input.
    HRESULT ReadTgaHeader(CPictureInput& in);
    // Bottom-up rows of the output format (ARGB32, RGB32 or RGB24; rows
    // padded to 4 bytes) into dst, and the alpha plane when plane is given.
    HRESULT Expand(DWORD outputFourcc, BYTE* dst, BYTE* plane);
    void Clear();

    // Header fields.
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntryBits = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t imageDescriptor = 0;
    // Derived.
    int colorClass = 0;
    uint32_t colorMapEntryBytes = 0;
    uint32_t bytesPerPixel = 0;
    uint64_t pixelBytes = 0;
    std::unique_ptr<BYTE[]> colorMap;
    std::unique_ptr<BYTE[]> pixels;

private:
    HRESULT DecodeRle(CPictureInput& in, uint32_t* consumed);
    HRESULT ExpandColorMapped(DWORD fourcc, BYTE* dst, BYTE* plane);
    HRESULT ExpandTrueColor(DWORD fourcc, BYTE* dst, BYTE* plane);
    HRESULT ExpandGrey(DWORD fourcc, BYTE* dst, BYTE* plane);
    HRESULT CheckExpand(DWORD fourcc, const BYTE* dst) const;
    HRESULT ExpandRows(DWORD fourcc, BYTE* dst, BYTE* plane, bool mapped);
    static HRESULT ReadBytes(CPictureInput& in, uint32_t count, void* buffer);
    static HRESULT Skip(CPictureInput& in, int32_t distance);
};

// Reads a TGA file into a BITMAPINFOHEADER and task-memory blocks owned by
// the caller: pixels of the output format (the Data1 of MEDIASUBTYPE_ARGB32,
// RGB32 or RGB24) and, when alphaPlane is given and the image has alpha bits
// or forceAlphaPlane is set, an alpha plane (rows of width bytes padded to
// 4). Nothing stays allocated on a failure.
HRESULT LoadTgaFile(LPCWSTR path, DWORD outputFourcc, BITMAPINFOHEADER* header, BYTE** pixels, BYTE** alphaPlane,
                    bool forceAlphaPlane);
// The same from bytes in memory.
HRESULT LoadTgaBytes(const void* data, size_t size, DWORD outputFourcc, BITMAPINFOHEADER* header, BYTE** pixels,
                     BYTE** alphaPlane, bool forceAlphaPlane);

}  // namespace picfount
