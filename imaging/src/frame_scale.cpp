// The frame scaler: routes per format over the resize, resampling,
// re-layout, convolution and mirror operations.
#include "imaging/frame_scale.h"

#include <algorithm>
#include <cstddef>

#include "frame_layout.h"
#include "framework/guards.h"
#include "framework/heap_buffer.h"
#include "imaging/frame_convert.h"
#include "imaging/resample.h"
#include "pix/pix_colour.h"
#include "pix/pix_core.h"
#include "pix/pix_filter.h"
#include "pix/pix_resize.h"

void CopyRows(const BYTE* src, BYTE* dst, PixSize size, int bytesPerPixel, int srcStep, int dstStep, bool flip)
{
    if (!src || !dst || size.width <= 0 || size.height <= 0 || bytesPerPixel <= 0)
        return;
    const size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(bytesPerPixel);
    BYTE* first = flip ? dst + static_cast<ptrdiff_t>(size.height - 1) * dstStep : dst;
    GuardedCopyRows(first, flip ? -static_cast<ptrdiff_t>(dstStep) : dstStep, src, srcStep, n, size.height);
}

namespace {

int RowWidth(const tagPicProps* f)
{
    return static_cast<int>(f->nRowWidth ? f->nRowWidth : f->nWidth);
}
int Rows(const tagPicProps* f)
{
    return f->nHeight < 0 ? -f->nHeight : f->nHeight;
}

HRESULT StatusResult(PixStatus st)
{
    if (st == PixStsOk)
        return S_OK;
    return st < 0 ? static_cast<HRESULT>(st)
                  : static_cast<HRESULT>(0x80070000u | (static_cast<unsigned>(st) & 0xFFFFu));
}

// Strength p >= 0: -1 around 60 - p over 52 - p; p < 0: 1 2 1 / 2 52+p 2 /
// 1 2 1 over 64 + p.
void SharpenKernel(int p, int32_t k[9], int* divisor)
{
    if (p >= 0) {
        std::fill(k, k + 9, -1);
        k[4] = 60 - p;
        *divisor = 52 - p;
    } else {
        const int32_t soft[9] = {1, 2, 1, 2, 52 + p, 2, 1, 2, 1};
        std::copy(soft, soft + 9, k);
        *divisor = 64 + p;
    }
}

PixStatus Resize(int ch, const uint8_t* src, PixSize srcSize, int srcStep, PixRect roi, uint8_t* dst, int dstStep,
                 PixSize dstSize, double xF, double yF, ResizeKind kind)
{
    switch (ch) {
    case 1: return PixResize8uC1(src, srcSize, srcStep, roi, dst, dstStep, dstSize, xF, yF, kind);
    case 3: return PixResize8uC3(src, srcSize, srcStep, roi, dst, dstStep, dstSize, xF, yF, kind);
    default: return PixResize8uC4(src, srcSize, srcStep, roi, dst, dstStep, dstSize, xF, yF, kind);
    }
}

PixStatus FromResult(HRESULT hr)
{
    return SUCCEEDED(hr) ? PixStsOk : static_cast<PixStatus>(hr);
}

// One call's state: the frames' planes and the rectangles' geometry.
struct Scale {
    const tagPicProps* s;
    const tagPicProps* d;
    const FrameFormatInfo* format;  // of both frames
    FrameScaleMode mode;
    int sharpen;
    int kind = 0;
    int ch = 1;
    int roiX = 0, roiY = 0, roiW = 0, roiH = 0, dstW = 0, dstH = 0;
    double xF = 1.0, yF = 1.0;
    BYTE* scratch = nullptr;
    int scratchSize = 0;
    const BYTE* srcPlane[3] = {};
    int srcStep[3] = {};
    int srcPix0 = 0;
    BYTE* dstPlane[3] = {};
    int dstStep[3] = {};
    BYTE* work = nullptr;  // the sharpen step's source
    BYTE* vert = nullptr;  // the vertical pass of the smoothing mode
    int32_t kernel[9] = {};
    int divisor = 1;

    // The scaled plane 0 (in the work area) copied over the target, then its
    // interior filtered from the work area into the target.
    void SharpenStep()
    {
        int off[3];
        FramePixelOffsets(*format, d, 1, 1, off, true);
        CopyRows(work, dstPlane[0], {dstW, dstH}, ch, dstStep[0], dstStep[0], false);
        const PixSize inner{dstW - 2, dstH - 2};
        if (inner.width < 1 || inner.height < 1)
            return;
        const uint8_t* from = work + off[0];
        uint8_t* to = dstPlane[0] + off[0];
        const int st = dstStep[0];
        if (ch == 1)
            PixConvolve8uC1(from, st, to, st, inner, kernel, 3, 3, 1, 1, divisor);
        else if (ch == 3)
            PixConvolve8uC3(from, st, to, st, inner, kernel, 3, 3, 1, 1, divisor);
        else
            PixConvolve8uC4(from, st, to, st, inner, kernel, 3, 3, 1, 1, divisor);
    }

    // Plane 0 from `src` (at the rectangle's origin for the resampler, at
    // the image's first pixel with the region roiX/roiY for the resize) of
    // `srcSize` into the target plane 0 (or the work area before a sharpen).
    PixStatus Plane0(const uint8_t* image, const uint8_t* origin, PixSize srcSize, int step, void* resampleScratch)
    {
        uint8_t* out = sharpen ? work : dstPlane[0];
        PixStatus st;
        if (mode == FrameScaleSmoothVertical) {
            SResampleParams p;
            p.Init(sharpen ? ResampleKernelBilinear : ResampleKernelGaussian, 0);
            st = FromResult(ResampleImage(origin, vert, roiW * ch, roiH, roiW * ch, dstH, step, step, p, vert));
            if (st != PixStsOk)
                return st;
            // The vertical pass holds the rectangle only: its width is roiW.
            st = Resize(ch, vert, {roiW, dstH}, step, {0, 0, roiW, dstH}, out, dstStep[0], {dstW, dstH}, xF, 1.0,
                        ResizeKindCubic);
        } else if (mode >= 64 && ch == 1) {
            SResampleParams p;
            p.Init(mode, 0);
            st = FromResult(ResampleImage(origin, out, roiW, roiH, dstW, dstH, step, dstStep[0], p, resampleScratch));
        } else {
            st = Resize(ch, image, srcSize, step, {roiX, roiY, roiW, roiH}, out, dstStep[0], {dstW, dstH}, xF, yF,
                        mode >= 64 ? ResizeKindCubic : kind);
        }
        if (st == PixStsOk && sharpen)
            SharpenStep();
        return st;
    }

    // Chroma planes 1 and 2 by the linear (or nearest) resize.
    PixStatus Chroma(PixSize srcSize, PixRect roi, PixSize dstSize)
    {
        const ResizeKind k = std::min(kind, 2);
        for (int i = 1; i < 3; ++i) {
            const PixStatus st =
                PixResize8uC1(srcPlane[i], srcSize, srcStep[i], roi, dstPlane[i], dstStep[i], dstSize, xF, yF, k);
            if (st != PixStsOk)
                return st;
        }
        return PixStsOk;
    }

    PixStatus Packed422(const BYTE* srcData, BYTE* dstData, int srcPlaneOff[3], int dstPlaneOff[3], int dstPix[3])
    {
        const bool uyvy = format->order == FrameByteOrder::ChromaFirst;
        const int64_t a64 = 2 * std::max(int64_t{RowWidth(s)} * Rows(s), int64_t{RowWidth(d)} * Rows(d));
        const ptrdiff_t a = static_cast<ptrdiff_t>(a64);
        uint8_t* planes[3];
        for (int i = 0; i < 3; ++i) {
            planes[i] = scratch + srcPlaneOff[i];
            srcPlane[i] = planes[i];
            dstPlane[i] = scratch + a + dstPlaneOff[i] + dstPix[i];
        }
        const uint8_t* from = srcData + srcPix0;
        const int packedStep = 2 * RowWidth(s);
        PixStatus st = uyvy ? PixConvertUYVYToPlanar422(from, packedStep, planes, srcStep, {roiW, roiH})
                            : PixConvertYUY2ToPlanar422(from, packedStep, planes, srcStep, {roiW, roiH});
        if (st != PixStsOk)
            return st;
        roiX = roiY = 0;
        work = scratch + 2 * a;
        vert = work;
        if (mode == FrameScaleSmoothVertical)
            work = vert + static_cast<ptrdiff_t>(dstH) * srcStep[0];
        // The planar source holds the rectangle only: it is a roiW x roiH image.
        if ((st = Plane0(planes[0], planes[0], {roiW, roiH}, srcStep[0], nullptr)) != PixStsOk)
            return st;
        if ((st = Chroma({roiW / 2, roiH}, {0, 0, roiW / 2, roiH}, {dstW / 2, dstH})) != PixStsOk)
            return st;

        int off[3];
        FramePixelOffsets(*format, d, dstLeft, dstTop, off, false);
        const int w2 = 2 * (dstW / 2);
        const int packedDst = 2 * RowWidth(d);
        const uint8_t* const from3[3] = {dstPlane[0], dstPlane[1], dstPlane[2]};
        if (!uyvy)
            return PixConvertPlanar422ToYUY2(from3, dstStep, dstData + off[0], packedDst, {w2, dstH});
        uint8_t* tmp = scratch + 2 * a;
        st = PixConvertPlanar422ToYUY2(from3, dstStep, tmp, packedDst, {w2, dstH});
        if (st != PixStsOk)
            return st;
        return PixConvertYUY2ToUYVY(tmp, packedDst, dstData + off[0], packedDst, {w2, dstH});
    }

    int dstLeft = 0, dstTop = 0;
};

}  // namespace

HRESULT ScaleFrame(const BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
                   const RECT* srcRect, const RECT* dstRect, FrameScaleMode mode, void* scratch, int sharpen)
{
    if (!src || !dst || !srcProps || !dstProps || srcProps->fccType != dstProps->fccType)
        return E_INVALIDARG;
    const FrameFormatInfo* format = FindFrameFormat(srcProps->fccType);
    int sOff[3] = {}, dOff[3] = {};
    Scale c{srcProps, dstProps, format, mode, std::clamp(sharpen, -50, 50)};
    bool srcUp = false, dstUp = false;
    if (!format || !AcceptsFrame(*format, srcProps) || !AcceptsFrame(*format, dstProps) ||
        !FramePlaneLayout(*format, srcProps, sOff, c.srcStep, &srcUp, true) ||
        !FramePlaneLayout(*format, dstProps, dOff, c.dstStep, &dstUp, true))
        return E_INVALIDARG;

    RECT rs, rd;
    const HRESULT rects = ComputeFrameRects(srcProps, dstProps, &rs, &rd, true, srcRect, dstRect);
    if (rects != S_OK)
        return rects;
    c.roiW = rs.right - rs.left;
    c.roiH = rs.bottom - rs.top;
    c.dstW = rd.right - rd.left;
    c.dstH = rd.bottom - rd.top;
    c.xF = static_cast<double>(c.dstW) / c.roiW;
    c.yF = static_cast<double>(c.dstH) / c.roiH;
    if (c.xF == 1.0 && c.yF == 1.0 && c.sharpen == 0)
        return CopyFrame(src, dst, srcProps, dstProps, srcRect, dstRect);

    // 16-bit RGB has no scaling route: refuse rather than leave the target
    // unwritten.
    if (format->cls == FrameClass::Rgb16)
        return E_NOTIMPL;

    switch (mode) {
    case FrameScaleNearest: c.kind = ResizeKindNearest; break;
    case FrameScaleLinear: c.kind = ResizeKindLinear; break;
    case FrameScaleAuto: c.kind = c.xF <= 1.0 && c.yF <= 1.0 ? ResizeKindArea : ResizeKindCubic; break;
    default: c.kind = mode; break;
    }

    // The route: packed 4:2:2 through planar 4:2:2; planar 4:2:0 as its luma
    // and two chroma planes; RGB as one plane of its whole-byte pixels.
    const bool packed422 = format->cls == FrameClass::Packed422;
    const bool planar = format->cls == FrameClass::Planar420;
    CVirtualBuffer own;
    c.scratchSize = GetFrameScratchSize(srcProps, dstProps);
    // No scratch can be sized for frames this large, the caller's included.
    c.scratch = c.scratchSize > 0 ? static_cast<BYTE*>(scratch) : nullptr;
    if (packed422 || mode == FrameScaleSmoothVertical || c.sharpen != 0) {
        if (c.scratchSize <= 0)
            return E_OUTOFMEMORY;
        if (!c.scratch) {
            if (FAILED(own.SetSize(static_cast<DWORD>(c.scratchSize))))
                return E_OUTOFMEMORY;
            c.scratch = own.Data();
        }
    }
    if (c.sharpen)
        SharpenKernel(c.sharpen, c.kernel, &c.divisor);

    c.roiX = rs.left;
    c.roiY = srcUp ? Rows(srcProps) - rs.bottom : rs.top;
    c.dstLeft = rd.left;
    c.dstTop = rd.top;
    const int dstY = dstUp ? Rows(dstProps) - rd.bottom : rd.top;
    int sPix[3] = {}, dPix[3] = {};
    if (!FramePixelOffsets(*format, srcProps, c.roiX, c.roiY, sPix, false) ||
        !FramePixelOffsets(*format, dstProps, rd.left, dstY, dPix, true))
        return E_FAIL;
    c.srcPix0 = sPix[0];
    if (c.scratch && c.scratchSize > 0) {
        c.vert = c.scratch;
        c.work = c.scratch + c.scratchSize / 2;
    }

    // 4:2:0 chroma is scaled over the halved geometry. A frame or rectangle
    // of one row holds no chroma row there: the call fails as the chroma
    // resize would, before the luma is written.
    const PixSize srcSize{static_cast<int>(srcProps->nWidth), Rows(srcProps)};
    const PixSize chromaSrc{srcSize.width >> 1, srcSize.height >> 1};
    const PixRect chromaRoi{c.roiX >> 1, c.roiY >> 1, c.roiW >> 1, c.roiH >> 1};
    const PixSize chromaDst{c.dstW >> 1, c.dstH >> 1};
    if (planar && std::min({chromaSrc.width, chromaSrc.height, chromaRoi.width, chromaRoi.height, chromaDst.width,
                            chromaDst.height}) < 1)
        return StatusResult(PixStsBadSize);

    PixStatus st = PixStsOk;
    if (packed422) {
        st = c.Packed422(src, dst, sOff, dOff, dPix);
    } else {
        for (int i = 0; i < 3; ++i) {
            c.srcPlane[i] = src + sOff[i];
            c.dstPlane[i] = dst + dOff[i] + dPix[i];
        }
        c.ch = planar ? 1 : static_cast<int>(format->raw->bits / 8);
        st = c.Plane0(c.srcPlane[0], c.srcPlane[0] + c.srcPix0, srcSize, c.srcStep[0], c.scratch);
        if (st == PixStsOk && planar) {
            c.kind = std::min(c.kind, 2);
            st = c.Chroma(chromaSrc, chromaRoi, chromaDst);
        }
    }

    // Exactly one bottom-up frame: the scaled picture is turned over.
    // A format without a mirror operation is left as it is.
    if (st == PixStsOk && srcUp != dstUp && c.dstH > 1 && format->mirrorInPlace)
        st = format->mirrorInPlace(c.dstPlane[0], c.dstStep[0], {c.dstW, c.dstH}, PixAxisHorizontal);
    return StatusResult(st);
}
