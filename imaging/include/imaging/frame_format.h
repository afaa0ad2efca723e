// Frame descriptions and geometry: which formats the frame layer handles, how
// their planes lie in a buffer, where a pixel lies, how much scratch memory a
// transfer needs and which rectangles a transfer covers.
#pragma once

#include "framework/raw_format.h"
#include "platform/dshow_types.h"
#include "platform/types.h"

// The fccType values of the frame layer's formats (FourCCs, or Data1 of the
// RGB media subtypes); their facts are the rows of frame_format_info.h.
enum : DWORD {
    kFrameI420 = 0x30323449,
    kFrameYV12 = 0x32315659,
    kFrameYUY2 = 0x32595559,
    kFrameUYVY = 0x59565955,
    kFrameHDYC = 0x43594448,
    kFrameYVYU = 0x55595659,
    kFrameARGB32 = 0x773C9AC0,
    kFrameRGB32 = 0xE436EB7E,
    kFrameRGB24 = 0xE436EB7D,
    kFrameRGB555 = 0xE436EB7C,
    kFrameRGB565 = 0xE436EB7B,
    kFrameRGB8 = 0xE436EB7A,
};

// Known format, row width 0 or at least the width, even widths for YUV, and
// (unless asTarget) not RGB555 / RGB565, which are targets only.
bool IsFrameFormatSupported(const tagPicProps* frame, bool asTarget);

// The format's columns; each out-pointer may be null. False (nothing written)
// for a null frame, a row width below the width, an odd YUV width or row
// width, or a format outside the table.
bool GetFrameFormatInfo(const tagPicProps* frame, bool* isYuv, bool* isPlanar, unsigned* bitsPerPixel);

// Bytes of scratch a conversion between the two frames needs:
// max |nHeight| x ((widest nWidth / nRowWidth + 7) & ~7) x 8. E_INVALIDARG for
// a null frame, E_OUTOFMEMORY when the size does not fit an int.
int GetFrameScratchSize(const tagPicProps* a, const tagPicProps* b);

// Plane offsets and steps in (Y, U, V) order. Packed frames: one plane; the
// bottomUp flag is set (never cleared) for a bottom-up RGB frame. With
// packedAsPlanar a packed 4:2:2 frame is described as planar 4:2:2. False for
// a frame GetFrameFormatInfo refuses or whose layout does not fit an int.
bool GetFramePlaneLayout(const tagPicProps* frame, int offsets[3], int steps[3], bool* bottomUp, bool packedAsPlanar);

// Byte offset of pixel (x, y) inside each plane, y counted in memory order.
bool GetFramePixelOffsets(const tagPicProps* frame, int x, int y, int offsets[3], bool packedAsPlanar);

// Source and destination rectangles of a transfer after defaults, even
// alignment (when a YUV frame takes part), scaling or cutting to the common
// size, and clipping. 0 when there is something to transfer, S_FALSE when
// nothing lies inside both frames, E_INVALIDARG for a null frame or an empty
// given rectangle. The input rectangles may be null (whole frames).
HRESULT ComputeFrameRects(const tagPicProps* srcFrame, const tagPicProps* dstFrame, RECT* srcRect, RECT* dstRect,
                          bool scale, const RECT* srcIn, const RECT* dstIn);
