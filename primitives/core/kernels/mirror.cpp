// Image mirror of one level.
#include "pix/pix_kernel.h"

#include <cstring>

#include "pix/pix_core.h"
#if PIX_LEVEL >= 1
#include "rowmem.h"
#endif

namespace PIX_KNS {
namespace {

// Null pointer, then sizes, then the axis, then the mirrored dimension.
inline PixStatus checkMirror(const void* a, const void* b, PixSize size, PixAxis axis)
{
    if (!a || !b)
        return PixStsNullPtr;
    if (size.width <= 0 || size.height <= 0)
        return PixStsBadSize;
    if (axis != PixAxisHorizontal && axis != PixAxisVertical && axis != PixAxisBoth)
        return PixStsBadAxis;
    if (axis != PixAxisVertical && size.height < 2)
        return PixStsBadSize;
    if (axis != PixAxisHorizontal && size.width < 2)
        return PixStsBadSize;
    return PixStsOk;
}

inline const uint8_t* rowAt(const void* base, int step, int y)
{
    return static_cast<const uint8_t*>(base) + static_cast<ptrdiff_t>(y) * step;
}
inline uint8_t* rowAt(void* base, int step, int y)
{
    return static_cast<uint8_t*>(base) + static_cast<ptrdiff_t>(y) * step;
}

template <int Bpp>
inline void swapPixel(uint8_t* a, uint8_t* b)
{
    uint8_t t[Bpp];
    std::memcpy(t, a, Bpp);
    std::memcpy(a, b, Bpp);
    std::memcpy(b, t, Bpp);
}

// Pixel by pixel.
template <int Bpp>
void mirrorGeneric(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    const int w = size.width, h = size.height;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = rowAt(src, srcStep, y);
        uint8_t* d = rowAt(dst, dstStep, axis == PixAxisVertical ? y : h - 1 - y);
        if (axis == PixAxisHorizontal) {
            for (int x = 0; x < w; ++x)
                std::memcpy(d + x * Bpp, s + x * Bpp, Bpp);
        } else {
            for (int x = 0; x < w; ++x)
                std::memcpy(d + (w - 1 - x) * Bpp, s + x * Bpp, Bpp);
        }
    }
}

template <int Bpp>
void reverseRowGeneric(uint8_t* row, int w)
{
    for (int x = 0; x < w / 2; ++x)
        swapPixel<Bpp>(row + x * Bpp, row + (w - 1 - x) * Bpp);
}

template <int Bpp>
void mirrorInPlaceGeneric(void* buf, int step, PixSize size, PixAxis axis)
{
    const int w = size.width, h = size.height;
    if (axis == PixAxisVertical) {
        for (int y = 0; y < h; ++y)
            reverseRowGeneric<Bpp>(rowAt(buf, step, y), w);
        return;
    }
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* a = rowAt(buf, step, y);
        uint8_t* b = rowAt(buf, step, h - 1 - y);
        if (axis == PixAxisHorizontal) {
            for (int x = 0; x < w; ++x)
                swapPixel<Bpp>(a + x * Bpp, b + x * Bpp);
        } else {
            for (int x = 0; x < w; ++x)
                swapPixel<Bpp>(a + x * Bpp, b + (w - 1 - x) * Bpp);
        }
    }
    if (axis == PixAxisBoth && (h & 1))
        reverseRowGeneric<Bpp>(rowAt(buf, step, h / 2), w);
}

template <int Bpp>
PixStatus mirror(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    const PixStatus st = checkMirror(src, dst, size, axis);
    if (st != PixStsOk)
        return st;
    mirrorGeneric<Bpp>(src, srcStep, dst, dstStep, size, axis);
    return PixStsOk;
}

template <int Bpp>
PixStatus mirrorInPlace(void* buf, int step, PixSize size, PixAxis axis)
{
    const PixStatus st = checkMirror(buf, buf, size, axis);
    if (st != PixStsOk)
        return st;
    mirrorInPlaceGeneric<Bpp>(buf, step, size, axis);
    return PixStsOk;
}

} // namespace
} // namespace PIX_KNS

PixStatus PIX_VFN(PixMirror16uC1)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirror<2>(src, srcStep, dst, dstStep, size, axis);
}

PixStatus PIX_VFN(PixMirror8uC3)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirror<3>(src, srcStep, dst, dstStep, size, axis);
}

PixStatus PIX_VFN(PixMirror8uC4)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirror<4>(src, srcStep, dst, dstStep, size, axis);
}

#if PIX_LEVEL <= 3
PixStatus PIX_VFN(PixMirrorInPlace16uC1)(void* buf, int step, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirrorInPlace<2>(buf, step, size, axis);
}

PixStatus PIX_VFN(PixMirrorInPlace8uC3)(void* buf, int step, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirrorInPlace<3>(buf, step, size, axis);
}
#endif

PixStatus PIX_VFN(PixMirrorInPlace8uC4)(void* buf, int step, PixSize size, PixAxis axis)
{
    return PIX_KNS::mirrorInPlace<4>(buf, step, size, axis);
}
