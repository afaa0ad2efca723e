// Same-format frame copy with crop and flip.
#include <cstddef>

#include "frame_planes.h"
#include "imaging/frame_convert.h"

HRESULT CopyFrame(const BYTE* pSrc, BYTE* pDst, const tagPicProps* pSrcProps, const tagPicProps* pDstProps,
                  const RECT* pSrcRect, const RECT* pDstRect)
{
    // Null pointers are rejected before anything else, and frames of different fccType are refused
    // with E_NOTIMPL: only same-format copies are made here.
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
    // When exactly one frame is bottom-up, the source rows are taken in reverse order so the copy
    // comes out the same way up as the target.
    if (src.bottomUp != dst.bottomUp)
        src.ReverseRows(size.height);

    const PixStatus st = CopyPlanes(src, dst, size);
    // Any status other than PixStsOk, warnings included, is reported as E_ACCESSDENIED.
    return st != PixStsOk ? E_ACCESSDENIED : S_OK;
}
