// Same-format frame copy with crop and flip.
#include <cstddef>

#include "frame_planes.h"
#include "imaging/frame_convert.h"
#include "pix/pix_core.h"

HRESULT CopyFrame(const BYTE* pSrc, BYTE* pDst, const tagPicProps* pSrcProps, const tagPicProps* pDstProps,
                  const RECT* pSrcRect, const RECT* pDstRect)
{
    if (!pSrc || !pDst || !pSrcProps || !pDstProps)
        return E_INVALIDARG;
    if (pSrcProps->fccType != pDstProps->fccType)
        return E_NOTIMPL;

    FramePlanes src, dst;
    if (!src.Layout(pSrcProps) || !dst.Layout(pDstProps))
        return E_INVALIDARG;
    RECT rs, rd;
    const HRESULT hr = ComputeFrameRects(pSrcProps, pDstProps, &rs, &rd, false, pSrcRect, pDstRect);
    if (hr != S_OK)
        return hr;
    const PixSize size = TransferSize(rs, rd);
    if (!src.Locate(const_cast<BYTE*>(pSrc), rs, size.height) || !dst.Locate(pDst, rd, size.height))
        return E_FAIL;
    if (src.bottomUp != dst.bottomUp)
        src.ReverseRows(size.height);

    PixStatus st = PixStsOk;
    switch (pSrcProps->fccType) {
    case kFrameI420:
    case kFrameYV12: {
        const PixStatus y = PixCopy8uC1(src.p[0], src.s[0], dst.p[0], dst.s[0], size);
        // Every chroma row the rectangles reach, as far as both frames hold it.
        const PixSize chroma{size.width / 2, ChromaRowsOfTransfer(src, dst, size.height)};
        PixStatus u = PixStsOk, v = PixStsOk;
        if (chroma.height > 0) {
            u = PixCopy8uC1(src.p[1], src.s[1], dst.p[1], dst.s[1], chroma);
            v = PixCopy8uC1(src.p[2], src.s[2], dst.p[2], dst.s[2], chroma);
        }
        st = y != PixStsOk ? y : (u != PixStsOk ? u : v);
        break;
    }
    case kFrameRGB32:
    case kFrameARGB32: st = PixCopy8uC4(src.p[0], src.s[0], dst.p[0], dst.s[0], size); break;
    case kFrameRGB24: st = PixCopy8uC3(src.p[0], src.s[0], dst.p[0], dst.s[0], size); break;
    case kFrameRGB8: st = PixCopy8uC1(src.p[0], src.s[0], dst.p[0], dst.s[0], size); break;
    default:  // the packed 4:2:2 formats, RGB555, RGB565
        st = PixCopy16uC1(src.p[0], src.s[0], dst.p[0], dst.s[0], size);
        break;
    }
    return st != PixStsOk ? E_ACCESSDENIED : S_OK;
}
