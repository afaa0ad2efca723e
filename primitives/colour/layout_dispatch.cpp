// Dispatch tables and public entry points of the YUV re-layouts and the
// conversions from RGB to YUV.
#include "pix/pix_colour.h"

// Operations whose variant-1 entry also serves variant 2, and whose variant-3
// entry serves variants 4 and 5.
#define PIX_LAYOUT_TABLE_SHARED(name, fn)                                                                    \
    const PixDispatchTable<fn> name##Table = {name##_v0, name##_v1, name##_v1, name##_v3, name##_v3, name##_v3}

// PIX_DISPATCH_TABLE is given only the operation's name and its kernel signature type here and in
// each line like it. The table it yields is used by name (operation name + Table) in that
// operation's entry point below.
PIX_DISPATCH_TABLE(PixConvertYUY2ToYVYU, PixLayoutPackedFn);
// Only the _v0, _v1 and _v3 kernels of this operation are named. A _v2, _v4 or _v5 kernel added
// later would go unused until the table moves to PIX_DISPATCH_TABLE or to an explicit list like
// YV12ToYUY2's below.
PIX_LAYOUT_TABLE_SHARED(PixConvertYUY2ToUYVY, PixLayoutPackedFn);
PIX_LAYOUT_TABLE_SHARED(PixConvertUYVYToYUY2, PixLayoutPackedFn);
// Planar outputs use PixLayoutToPlanarFn. Its entry points take three destination pointers and
// three steps, one per plane, against a single packed source pointer and step.
PIX_DISPATCH_TABLE(PixConvertYUY2ToI420, PixLayoutToPlanarFn);
PIX_DISPATCH_TABLE(PixConvertYUY2ToYV12, PixLayoutToPlanarFn);
PIX_DISPATCH_TABLE(PixConvertUYVYToI420, PixLayoutToPlanarFn);
// Variants 1 and 2 have streaming kernels of their own; variant 3 serves 4
// and 5.
const PixDispatchTable<PixLayoutFromPlanarFn> PixConvertYV12ToYUY2Table = {
    PixConvertYV12ToYUY2_v0, PixConvertYV12ToYUY2_v1, PixConvertYV12ToYUY2_v2,
    PixConvertYV12ToYUY2_v3, PixConvertYV12ToYUY2_v3, PixConvertYV12ToYUY2_v3};
// Unlike YV12ToYUY2 just above, this operation has no variant-2 kernel of its own, so it keeps the
// shared six-slot layout.
PIX_LAYOUT_TABLE_SHARED(PixConvertYV12ToUYVY, PixLayoutFromPlanarFn);
PIX_DISPATCH_TABLE(PixConvertPlanar422ToYUY2, PixLayoutFromPlanarFn);
PIX_DISPATCH_TABLE(PixConvertYUY2ToPlanar422, PixLayoutToPlanarFn);
PIX_DISPATCH_TABLE(PixConvertUYVYToPlanar422, PixLayoutToPlanarFn);
// Conversions from RGB to packed YUV use PixLayoutPackedFn, the same signature as the packed
// re-layouts: one source pointer and step, one destination pointer and step, and a size.
PIX_DISPATCH_TABLE(PixConvertRGB24ToYUY2, PixLayoutPackedFn);
PIX_DISPATCH_TABLE(PixConvertRGB32ToYUY2, PixLayoutPackedFn);
PIX_DISPATCH_TABLE(PixConvertRGB32ToUYVY, PixLayoutPackedFn);
// RGB24 and RGB32 sources differ only in the table chosen; their entry points share one
// planar-output signature.
PIX_DISPATCH_TABLE(PixConvertRGB24ToI420, PixLayoutToPlanarFn);
PIX_DISPATCH_TABLE(PixConvertRGB32ToI420, PixLayoutToPlanarFn);

#undef PIX_LAYOUT_TABLE_SHARED

// Each entry point passes its table and all of its arguments, unchanged and in order, to
// PixDispatch and returns PixDispatch's status. No pointer, step or size is checked in these
// functions.
PixStatus PixConvertYUY2ToYVYU(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertYUY2ToYVYUTable, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToUYVY(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertYUY2ToUYVYTable, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertUYVYToYUY2(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertUYVYToYUY2Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToI420(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                               PixSize size)
{
    return PixDispatch(PixConvertYUY2ToI420Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToYV12(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                               PixSize size)
{
    return PixDispatch(PixConvertYUY2ToYV12Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertUYVYToI420(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                               PixSize size)
{
    return PixDispatch(PixConvertUYVYToI420Table, pSrc, srcStep, pDst, dstStep, size);
}
// The planar source comes as three plane pointers with three steps, against one packed destination
// pointer and step.
PixStatus PixConvertYV12ToYUY2(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                               PixSize size)
{
    return PixDispatch(PixConvertYV12ToYUY2Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYV12ToUYVY(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst, int dstStep,
                               PixSize size)
{
    return PixDispatch(PixConvertYV12ToUYVYTable, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertPlanar422ToYUY2(const uint8_t* const pSrc[3], const int srcStep[3], uint8_t* pDst,
                                    int dstStep, PixSize size)
{
    return PixDispatch(PixConvertPlanar422ToYUY2Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertYUY2ToPlanar422(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3],
                                    const int dstStep[3], PixSize size)
{
    return PixDispatch(PixConvertYUY2ToPlanar422Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertUYVYToPlanar422(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3],
                                    const int dstStep[3], PixSize size)
{
    return PixDispatch(PixConvertUYVYToPlanar422Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertRGB24ToYUY2(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertRGB24ToYUY2Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertRGB32ToYUY2(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertRGB32ToYUY2Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertRGB32ToUYVY(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, PixSize size)
{
    return PixDispatch(PixConvertRGB32ToUYVYTable, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertRGB24ToI420(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                PixSize size)
{
    return PixDispatch(PixConvertRGB24ToI420Table, pSrc, srcStep, pDst, dstStep, size);
}
PixStatus PixConvertRGB32ToI420(const uint8_t* pSrc, int srcStep, uint8_t* const pDst[3], const int dstStep[3],
                                PixSize size)
{
    return PixDispatch(PixConvertRGB32ToI420Table, pSrc, srcStep, pDst, dstStep, size);
}
