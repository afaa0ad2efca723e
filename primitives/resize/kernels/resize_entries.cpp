// The per-variant entries of the resize family: the general driver of this
// level, which runs the level's kernel set (levels 4 and 5 share S0), and the
// 8-bit operations, which hand every request to it with pixel step and
// channels equal to their channel count; area averaging with both factors at
// most 1 (a NaN factor is not) goes to the area driver instead.
#include "pix/pix_kernel.h"

#include "resize_driver.h"

PixStatus PIX_VFN(ResizeDriver)(const void* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi, void* pDst, int dstStep,
                                PixSize dstSize, double xFactor, double yFactor, double xShift, double yShift,
                                int pixelStep, int channels, ResizeElementType elementType, int planar, ResizeKind kind,
                                int sizeMode)
{
    return PIX_KNS::driver::Run(ResizeKernelTable[ResizeKernelSetOfVariant[PIX_LEVEL]], pSrc, srcSize, srcStep, srcRoi,
                                pDst, dstStep, dstSize, xFactor, yFactor, xShift, yShift, pixelStep, channels,
                                elementType, planar, kind, sizeMode);
}

#define RESIZE_8U_OPERATION(ch)                                                                                        \
    PixStatus PIX_VFN(PixResize8uC##ch)(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi,             \
                                        uint8_t* pDst, int dstStep, PixSize dstSize, double xFactor, double yFactor,   \
                                        ResizeKind kind)                                                               \
    {                                                                                                                  \
        if (kind == ResizeKindArea && xFactor <= 1.0 && yFactor <= 1.0)                                                \
            return PIX_VFN(ResizeAreaDriver)(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstSize, xFactor, yFactor, \
                                             ch, ch, ResizeType8u, 0);                                                 \
        return PIX_VFN(ResizeDriver)(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstSize, xFactor, yFactor, 0.0,    \
                                     0.0, ch, ch, ResizeType8u, 0, kind, 1);                                           \
    }
RESIZE_8U_OPERATION(1)
RESIZE_8U_OPERATION(3)
RESIZE_8U_OPERATION(4)
