// Raw (uncompressed) video formats: the format table, the frame geometry
// record, line and image sizes, geometry of video media types, building and
// deriving video media types, and image copy between row widths.
#pragma once

#include "platform/dshow.h"

// One raw format. Component offsets and steps give the byte offset of Y, U,
// V (YUV rows) or R, G, B (RGB rows) inside a pixel group and the bytes from
// one pixel's component to the next pixel's.
struct SRawFormat {
    const GUID* subtype;
    uint16_t bits;           // bits per pixel (planar rows: averaged over all planes)
    uint8_t widthMultiple;   // widths must be multiples of it
    uint8_t heightMultiple;  // heights must be multiples of it
    uint8_t offset[3];
    uint8_t step[3];
    uint8_t planar;  // 1 for the planar 4:2:0 layouts
    uint8_t yuv;     // 1 for YUV layouts, 0 for RGB
};

inline constexpr int kRawFormatCount = 14;
// Indexed by the raw format index; -1 elsewhere means "not a raw format".
// The table is the one source of these facts: the FourCC queries below and
// the frame layer's format rows read it.
inline constexpr SRawFormat RawFormatTable[kRawFormatCount] = {
    {&MEDIASUBTYPE_YUY2, 16, 2, 1, {0, 1, 3}, {2, 4, 4}, 0, 1},
    {&MEDIASUBTYPE_UYVY, 16, 2, 1, {1, 0, 2}, {2, 4, 4}, 0, 1},
    {&MEDIASUBTYPE_YV12, 12, 2, 2, {0, 0, 0}, {1, 1, 1}, 1, 1},
    {&MEDIASUBTYPE_YVYU, 16, 2, 1, {0, 3, 1}, {2, 4, 4}, 0, 1},
    {&MEDIASUBTYPE_I420, 12, 2, 2, {0, 0, 0}, {1, 1, 1}, 1, 1},
    {&MEDIASUBTYPE_IYU2, 24, 1, 1, {2, 1, 0}, {3, 3, 3}, 0, 1},
    {&MEDIASUBTYPE_RGB32, 32, 1, 1, {2, 1, 0}, {4, 4, 4}, 0, 0},
    {&MEDIASUBTYPE_ARGB32, 32, 1, 1, {2, 1, 0}, {4, 4, 4}, 0, 0},
    {&MEDIASUBTYPE_RGB24, 24, 1, 1, {2, 1, 0}, {3, 3, 3}, 0, 0},
    {&MEDIASUBTYPE_RGB565, 16, 1, 1, {1, 0, 0}, {2, 2, 2}, 0, 0},
    {&MEDIASUBTYPE_RGB555, 16, 1, 1, {1, 0, 0}, {2, 2, 2}, 0, 0},
    {&MEDIASUBTYPE_HDYC, 16, 2, 1, {1, 0, 2}, {2, 4, 4}, 0, 1},
    {&MEDIASUBTYPE_v210, 20, 2, 1, {1, 0, 2}, {2, 4, 4}, 0, 1},
    {&MEDIASUBTYPE_r210, 32, 1, 1, {0, 1, 2}, {4, 4, 4}, 0, 0},
};

// The table's entry of a FourCC (Data1 of its subtype), or null; usable in
// constant expressions.
constexpr const SRawFormat* FindRawFormatEntry(DWORD fourcc)
{
    for (const SRawFormat& f : RawFormatTable)
        if (f.subtype->Data1 == fourcc)
            return &f;
    return nullptr;
}

// Frame geometry.
struct tagPicProps {
    DWORD fccType;    // FourCC, or Data1 of the RGB subtype
    DWORD nWidth;     // visible width in pixels
    LONG nHeight;     // lines; RGB: positive = bottom-up
    DWORD nRowWidth;  // row length in pixels (biWidth)
};
typedef tagPicProps PicProps;

// Facts of the table's formats and of a few beyond it (Y422, Y444, YVU9 and
// the palette RGB8).
DWORD GetFourccBitCount(DWORD fourcc);
bool IsPlanarYuvFourcc(DWORD fourcc);
bool IsRgbFourcc(DWORD fourcc);

int FindRawFormatByFourcc(DWORD fourcc);
int FindRawFormat(const GUID* subtype);
// rowWidth 0 = width.
int FindRawFormatAligned(DWORD fourcc, DWORD width, DWORD height, DWORD rowWidth);

// Every size is computed in 64 bits. A frame is valid only while its byte
// count fits every 32-bit field that carries it (biSizeImage, lSampleSize,
// the allocator's signed cbBuffer, the frame layer's int offsets): the sizes
// below are 0, and the calls that build or copy a frame fail, beyond it.
inline constexpr uint64_t kMaxRawImageBytes = 0x7FFFFFFF;
bool IsRawImageCarried(const SRawFormat* format, DWORD width, LONG height);

DWORD GetRawLineBytes(const SRawFormat* format, DWORD width);
DWORD GetRawImageBytes(const SRawFormat* format, DWORD width, LONG height);
HRESULT GetRawImageSizeByFourcc(DWORD fourcc, LONG width, LONG height, DWORD* size);
DWORD GetPicImageSize(const tagPicProps* props);

// Geometry of a VIDEOINFOHEADER or VIDEOINFOHEADER2 video type; -1 (as the
// HRESULT) for a block too short for its format type.
HRESULT GetPicProps(const AM_MEDIA_TYPE* pmt, tagPicProps* props);
// Raw format index of a raw video type, or -1; outputs may be null.
int GetRawVideoGeometry(const AM_MEDIA_TYPE* pmt, LONG* width, LONG* height, LONG* rowWidth);
// True for a raw video type whose frame is too large to be carried (see
// kMaxRawImageBytes): no pin takes it.
bool IsRawVideoTooLarge(const AM_MEDIA_TYPE* pmt);
// E_POINTER (as the value) for a null props; else GetRawVideoGeometry's index.
int GetRawPicProps(const AM_MEDIA_TYPE* pmt, tagPicProps* props);
// S_OK for a YUV raw type, S_FALSE for an RGB one, else the failure.
HRESULT ValidateRawVideoMediaType(const AM_MEDIA_TYPE* pmt, BOOL bVideoInfo2Only);
HRESULT GetBitmapInfo(const AM_MEDIA_TYPE* pmt, DWORD* fourcc, LONG* biWidth, LONG* biHeight, DWORD* biSizeImage);
HRESULT InitBitmapInfoHeader(DWORD fourcc, LONG width, LONG height, BITMAPINFOHEADER* bmi);
HRESULT InitRawVideoMediaType(AM_MEDIA_TYPE* pmt, DWORD fourcc, const GUID* formattype, DWORD width, LONG height,
                              DWORD rowWidth);
// fourcc 0 keeps the source's; interlaceFlags 0xFFFFFFFF keeps them; aspect
// 0, 0 derives them; a null formattype picks the other of the two layouts.
HRESULT DeriveVideoMediaType(AM_MEDIA_TYPE* pmtOut, const AM_MEDIA_TYPE* pmtIn, const GUID* formattype, DWORD fourcc,
                             DWORD interlaceFlags, DWORD aspectX, DWORD aspectY);
LONGLONG GcdInt64(LONGLONG a, LONGLONG b);
// Row widths 0 = width. The buffers must hold the images they describe.
HRESULT CopyRawImage(BYTE* dst, const BYTE* src, int index, DWORD width, LONG height, DWORD dstRowWidth,
                     DWORD srcRowWidth);
