// GDI in memory: device-independent bitmap records, bitmap handles, solid
// brushes, the screen's device context (with its background mode),
// CreateDIBitmap and GetDIBits.
//
// The screen is a 32-bit device: a bitmap made by CreateDIBitmap keeps one
// 32-bit BGRX pixel per picture pixel (the fourth byte is the source's alpha
// byte for 32-bit sources and 0 otherwise), and GetDIBits reports it as a
// 32-bit BI_RGB bitmap. Handles are small process-unique numbers (never 0,
// never above 0x7FFFFFFF), so a handle survives the trip through a 32-bit
// `long` (HandleToLong / LongToHandle).
#pragma once

#include "platform/dshow_types.h"

typedef struct HGDIOBJ__* HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef struct HDC__* HDC;

struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
typedef tagRGBQUAD RGBQUAD;

struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef tagBITMAPINFO BITMAPINFO;
typedef BITMAPINFO* LPBITMAPINFO;

// The 14-byte header of a BMP file, before its BITMAPINFOHEADER.
#pragma pack(push, 2)
struct tagBITMAPFILEHEADER {
    WORD bfType;  // 0x4D42, the letters BM
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
typedef tagBITMAPFILEHEADER BITMAPFILEHEADER;
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

// What GetObject tells of a bitmap.
struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
typedef tagBITMAP BITMAP;

#define CBM_INIT 0x04u
#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u

// A handle as the 32-bit integer it travels in, and back.
inline LONG HandleToLong(const void* h)
{
    return static_cast<LONG>(reinterpret_cast<intptr_t>(h));
}
template <class H = HANDLE>
inline H LongToHandle(LONG value)
{
    return reinterpret_cast<H>(static_cast<intptr_t>(value));
}

// The screen's device context (a window is not needed; `window` is ignored);
// ReleaseDC gives 1 for it and 0 for anything else.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// A bitmap of header's biWidth x |biHeight| pixels for the screen context
// `dc` (null is accepted as the screen). With CBM_INIT in `init` the pixels
// are taken from `bits`, laid out as `info` describes: BI_RGB with 1, 4 or 8
// bits per pixel through info's colour table (DIB_RGB_COLORS), 16 (5-5-5),
// 24 or 32 bits; rows padded to 4 bytes, bottom-up for a positive biHeight.
// Without CBM_INIT the pixels are black. Null with GetLastError
// ERROR_INVALID_PARAMETER for a missing header, a width or height of 0 or
// beyond 32767, an unknown dc, or (with CBM_INIT) missing bits or info, an
// unsupported format or DIB_PAL_COLORS; ERROR_NOT_ENOUGH_MEMORY when no
// memory is left; ERROR_INVALID_HANDLE when no handle is left.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);

// With `bits` null: fills info->bmiHeader (biSize must be at least 40) with the
// bitmap's format (32 bits, BI_RGB, positive height, biSizeImage) and returns
// its height. With `bits`: converts scan lines start .. start + lines - 1
// (counted from the bottom for a positive info biHeight, from the top for a
// negative one) into `bits` as info describes (BI_RGB, 24 or 32 bits, rows
// padded to 4 bytes, the width and row order of info) and returns the number
// of lines written (lines beyond the bitmap's height are left alone). Returns
// 0 with GetLastError ERROR_INVALID_HANDLE for an unknown bitmap or dc, and
// ERROR_INVALID_PARAMETER for a null info, a short biSize, an unsupported
// target format or a width other than the bitmap's.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);

// Fills a BITMAP (bmBits null) for a bitmap handle and returns the bytes
// written; with `out` null returns the size needed; 0 for an unknown handle or
// a size below sizeof(BITMAP).
int GetObjectW(HGDIOBJ object, int size, LPVOID out);
#define GetObject GetObjectW

// Frees a bitmap or a brush; FALSE for an unknown handle (also one already
// deleted).
BOOL DeleteObject(HGDIOBJ object);

// Solid brushes: a colour under a handle of the same table as the bitmaps.
// GetObject of a brush fills a LOGBRUSH.
typedef DWORD COLORREF;
typedef struct HBRUSH__* HBRUSH;
struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
typedef tagLOGBRUSH LOGBRUSH;
#define BS_SOLID 0u
// Null with GetLastError ERROR_INVALID_HANDLE when no handle is left.
HBRUSH CreateSolidBrush(COLORREF color);
inline BOOL DeleteObject(HBRUSH brush)
{
    return DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}
inline int GetObjectW(HBRUSH brush, int size, LPVOID out)
{
    return GetObjectW(reinterpret_cast<HGDIOBJ>(brush), size, out);
}

// The background mode of a device context (the screen's starts OPAQUE):
// SetBkMode gives the previous mode, 0 for an unknown dc or mode.
#define TRANSPARENT 1
#define OPAQUE 2
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
