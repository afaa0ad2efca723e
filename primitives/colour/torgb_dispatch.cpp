// Dispatch tables and entry points of the conversions to RGB and of the
// four-channel HLS and analog YUV conversions.
#include "pix/pix_colour.h"

// The RGB555 and RGB565 outputs use signature types ending in 16, and their entry points write
// through a uint16_t destination. The 24- and 32-bit outputs write bytes.
PIX_DISPATCH_TABLE(PixConvertI420ToRGB555, PixToRgbPlanar16Fn);
PIX_DISPATCH_TABLE(PixConvertI420ToRGB565, PixToRgbPlanar16Fn);
PIX_DISPATCH_TABLE(PixConvertI420ToRGB24, PixToRgbPlanar8Fn);
// The RGB32 conversions use the AlphaFn types, whose entry points take an extra int alpha that is
// forwarded after size. The 256-bit kernels for I420, YUY2 and UYVY to RGB32 take alpha as a byte
// and write it as each pixel's fourth byte.
PIX_DISPATCH_TABLE(PixConvertI420ToRGB32, PixToRgbPlanarAlphaFn);
PIX_DISPATCH_TABLE(PixConvertUYVYToRGB32, PixToRgbPackedAlphaFn);
PIX_DISPATCH_TABLE(PixConvertYUY2ToRGB555, PixToRgbPacked16Fn);
PIX_DISPATCH_TABLE(PixConvertYUY2ToRGB565, PixToRgbPacked16Fn);
PIX_DISPATCH_TABLE(PixConvertYUY2ToRGB24, PixToRgbPacked8Fn);
PIX_DISPATCH_TABLE(PixConvertYUY2ToRGB32, PixToRgbPackedAlphaFn);
// The four-channel HLS and analog YUV conversions reuse PixToRgbPacked8Fn, a byte-to-byte packed
// signature, even where the output is not RGB. The 256-bit RgbToHlsBlocks rewrites only the low
// three bytes of each four-byte pixel and keeps the fourth as the destination held it.
PIX_DISPATCH_TABLE(PixConvertRGBToHLS8uAC4, PixToRgbPacked8Fn);
PIX_DISPATCH_TABLE(PixConvertHLSToRGB8uAC4, PixToRgbPacked8Fn);
PIX_DISPATCH_TABLE(PixConvertRGBToYUV8uAC4, PixToRgbPacked8Fn);
PIX_DISPATCH_TABLE(PixConvertYUVToRGB8uAC4, PixToRgbPacked8Fn);

// Like every entry point here, this passes its table and arguments unchanged to PixDispatch and
// returns its status; no argument is checked in this function.
PixStatus PixConvertI420ToRGB555(const uint8_t* const pSrc[3], const int srcStep[3], uint16_t* pDst, int dstStep,
                                 PixSize size)
{
    return PixDispatch(PixConvertI420ToRGB555Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertI420ToRGB565(const uint8_t* const pSrc[3], const int srcStep[3], uint16_t* pDst, int dstStep,
                                 PixSize size)
{
    return PixDispatch(PixConvertI420ToRGB565Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertI420ToRGB24(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                                PixSize size)
{
    return PixDispatch(PixConvertI420ToRGB24Table, pSrc, srcStep, pDst, dstStep, size);
}
// The 256-bit kernel for this conversion handles two luma rows per chroma row, 32 pixels per step,
// and returns the count of pixels it covered.
PixStatus PixConvertI420ToRGB32(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                                PixSize size, int alpha)
{
    return PixDispatch(PixConvertI420ToRGB32Table, pSrc, srcStep, pDst, dstStep, size, alpha);
}
PixStatus PixConvertUYVYToRGB32(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                int alpha)
{
    return PixDispatch(PixConvertUYVYToRGB32Table, pSrc, srcStep, pDst, dstStep, size, alpha);
}
PixStatus PixConvertYUY2ToRGB555(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertYUY2ToRGB555Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToRGB565(const uint8_t* pSrc, int srcStep, uint16_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertYUY2ToRGB565Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToRGB24(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertYUY2ToRGB24Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToRGB32(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size,
                                int alpha)
{
    return PixDispatch(PixConvertYUY2ToRGB32Table, pSrc, srcStep, pDst, dstStep, size, alpha);
}
PixStatus PixConvertRGBToHLS8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertRGBToHLS8uAC4Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertHLSToRGB8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertHLSToRGB8uAC4Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertRGBToYUV8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertRGBToYUV8uAC4Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUVToRGB8uAC4(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertYUVToRGB8uAC4Table, pSrc, srcStep, pDst, dstStep, size);
}
