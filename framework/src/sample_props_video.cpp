// A sample property snapshot that re-strides raw video.
#include "framework/sample_props_video.h"

#include <climits>
#include <cstdint>
#include "framework/raw_format.h"

namespace {

// The picture's dimensions are multiples of the format's, a line's bits fit
// 32 bits and its image can be carried, so the image sizes
// recorded below are the bytes CopyRawImage touches.
bool IsCopyableGeometry(const SRawFormat& f, LONG w, LONG h)
{
    if (w % f.widthMultiple != 0 || h % f.heightMultiple != 0)
        return false;
    const uint64_t width = static_cast<DWORD>(w);
    if (uint64_t{f.bits} * width > UINT32_MAX || width + 63 > UINT32_MAX)
        return false;
    return IsRawImageCarried(&f, static_cast<DWORD>(w), h);
}

}  // namespace

HRESULT CVideoSampleProps::SetGeometry(const AM_MEDIA_TYPE* pmt, BOOL bSource)
{
    if (!pmt)
        return E_INVALIDARG;
    DWORD fcc = 0;
    LONG w = 0, h = 0;
    HRESULT hr = GetBitmapInfo(pmt, &fcc, &w, &h, nullptr);
    if (FAILED(hr))
        return hr;
    if (w <= 0 || h == 0 || h == INT_MIN)
        return VFW_E_INVALIDMEDIATYPE;
    const int index = FindRawFormatByFourcc(fcc);
    if (index < 0)
        return VFW_E_INVALIDSUBTYPE;
    h = h < 0 ? -h : h;
    // Odd sizes of a subsampled layout, or sizes that wrap, would let the
    // copy run past the image sizes the buffers are checked against.
    if (!IsCopyableGeometry(RawFormatTable[index], w, h))
        return VFW_E_INVALIDMEDIATYPE;
    const LONG otherRow = bSource ? dstRowWidth : srcRowWidth;
    if (fourcc != 0 && otherRow != 0 && (fcc != fourcc || h != height))
        return E_FAIL;
    DWORD bytes = 0;
    hr = GetRawImageSizeByFourcc(fcc, w, h, &bytes);
    if (FAILED(hr))
        return hr;
    if (fourcc == 0) {
        fourcc = fcc;
        rawIndex = index;
        height = h;
    }
    if (bSource) {
        srcRowWidth = w;
        srcImageBytes = bytes;
    } else {
        dstRowWidth = w;
        dstImageBytes = bytes;
    }
    return S_OK;
}

HRESULT CVideoSampleProps::WriteData(IMediaSample* target, const BYTE* data, LONG length, WORD mask)
{
    if (!target)
        return E_INVALIDARG;
    if (!(mask & SPF_BUFFER))
        return S_OK;
    if (!data)
        return E_INVALIDARG;
    if (fourcc == 0 || height == 0 || srcRowWidth == 0 || dstRowWidth == 0)
        return E_FAIL;
    BYTE* dst = nullptr;
    const HRESULT hr = target->GetPointer(&dst);
    if (hr != S_OK || !dst)
        return FAILED(hr) ? hr : E_FAIL;
    // Both pictures must lie inside their buffers: the source in the bytes
    // the snapshot knows of, the target in its sample.
    const LONG srcBytes = (data == pBuffer && (present & SPF_BUFFER)) ? cbBuffer : length;
    if (srcBytes < 0 || static_cast<DWORD>(srcBytes) < srcImageBytes)
        return E_FAIL;
    const LONG dstSize = target->GetSize();
    if (dstSize < 0 || static_cast<DWORD>(dstSize) < dstImageBytes)
        return E_FAIL;
    return CopyRawImage(dst, data, rawIndex, static_cast<DWORD>(srcRowWidth), height, static_cast<DWORD>(dstRowWidth),
                        static_cast<DWORD>(srcRowWidth));
}
