// Dispatch entries of the 8-bit resize operations. Variant i of every
// operation hands the request to the general driver of variant i with pixel
// step and channels equal to the operation's channel count.
#include "pix/pix_resize.h"

#include "resize_driver.h"

#define RESIZE_8U_VARIANT(ch, v)                                                                                  \
    PixStatus PixResize8uC##ch##_v##v(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi,          \
                                      uint8_t* pDst, int dstStep, PixSize dstSize, double xFactor, double yFactor, \
                                      ResizeKind kind)                                                            \
    {                                                                                                             \
        return ResizeDriver_v##v(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstSize, xFactor, yFactor, 0.0,  \
                                 0.0, ch, ch, ResizeType8u, 0, kind, 1);                                          \
    }
#define RESIZE_8U_OPERATION(ch)                                                                                   \
    RESIZE_8U_VARIANT(ch, 0)                                                                                      \
    RESIZE_8U_VARIANT(ch, 1)                                                                                      \
    RESIZE_8U_VARIANT(ch, 2)                                                                                      \
    RESIZE_8U_VARIANT(ch, 3)                                                                                      \
    RESIZE_8U_VARIANT(ch, 4)                                                                                      \
    RESIZE_8U_VARIANT(ch, 5)                                                                                      \
    PIX_DISPATCH_TABLE(PixResize8uC##ch, PixResize8uFn);                                                          \
    PixStatus PixResize8uC##ch(const uint8_t* pSrc, PixSize srcSize, int srcStep, PixRect srcRoi, uint8_t* pDst,  \
                               int dstStep, PixSize dstSize, double xFactor, double yFactor, ResizeKind kind)     \
    {                                                                                                             \
        return PixDispatch(PixResize8uC##ch##Table, pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstSize,       \
                           xFactor, yFactor, kind);                                                               \
    }

RESIZE_8U_OPERATION(1)
RESIZE_8U_OPERATION(3)
RESIZE_8U_OPERATION(4)
