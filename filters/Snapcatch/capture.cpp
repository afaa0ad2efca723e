// CaptureVideoFrame: the held frame (or one of its fields) as a GDI bitmap.
#include "framework/heap_buffer.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "imaging/frame_scale.h"
#include "overlay_blend.h"
#include "platform/gdi.h"
#include "snapcatch.h"

namespace snapcatch {

// phBitmap is zeroed first, so every failure leaves 0. The output pin's format is copied under the
// object lock, which is released before the held-sample lock is taken, so this method never holds
// both at once.
HRESULT CCoSnapcatch::CaptureVideoFrame(LONG* phBitmap, int nFields)
{
    if (!phBitmap)
        return E_POINTER;
    *phBitmap = 0;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    tagPicProps g;
    {
        CAutoLock lock(ObjectLock());
        CCoSnapcatchOut* out = OutputPin();
        if (!out)
            return VFW_E_WRONG_STATE;
        g = out->MediaType().m_props;
    }
    // The held sample is tested under its lock: stop and flush cannot release
    // it in between, and Receive cannot replace it while it is read.
    std::lock_guard<std::mutex> lock(m_heldLock);
    if (!m_pHeld)
        return VFW_E_WRONG_STATE;
    return CaptureHeld(m_pHeld, g, nFields, phBitmap);
}

HRESULT CCoSnapcatch::CaptureHeld(IMediaSample* held, const tagPicProps& g, int nFields, LONG* phBitmap)
{
    BYTE* bits = nullptr;
    HRESULT hr = held->GetPointer(&bits);
    if (FAILED(hr) || !bits)
        return FAILED(hr) ? hr : E_POINTER;
    // Audio, compressed video or an unusable geometry: nothing to convert.
    const DWORD frameBytes = GetPicImageSize(&g);
    // A size of 0 or a format the converter does not support is rejected before the buffer length
    // is compared.
    if (frameBytes == 0 || !IsFrameFormatSupported(&g, false))
        return E_INVALIDARG;
    // A buffer shorter than the frame is never read past its end.
    if (frameBytes > static_cast<DWORD>(std::max<LONG>(held->GetSize(), 0)))
        return VFW_E_BUFFER_OVERFLOW;

    // A negative height marks a top-down frame; only its magnitude sizes the output.
    const LONG rows = g.nHeight < 0 ? -g.nHeight : g.nHeight;
    // nFields 3 and 4 give a bitmap half the frame height. nFields 1 and 2 give full height, with
    // the chosen field's rows/2 rows scaled up vertically into it. For example, with 480 rows,
    // nFields 3 yields 240 rows and nFields 1 yields 480.
    const LONG divisor = (nFields == 3 || nFields == 4) ? 2 : 1;
    const LONG width = static_cast<LONG>(g.nWidth);
    BITMAPINFOHEADER header;
    hr = InitBitmapInfoHeader(kFrameRGB24, width, rows / divisor, &header);
    if (FAILED(hr))
        return hr;

    BYTE* source = bits;
    tagPicProps sourceProps = g;
    CHeapBuffer scaled;
    if (nFields != 0) {
        const tagPicProps field = FieldView(g);
        const tagPicProps S{g.fccType, g.nWidth, rows / divisor, g.nWidth};
        const LONG rowWidth = static_cast<LONG>(g.nRowWidth ? g.nRowWidth : g.nWidth);
        const RECT first{0, 0, width, rows / 2};
        // The second field's rectangle starts one row width across in the field view.
        const RECT second{rowWidth, 0, width + rowWidth, rows / 2};
        // nFields 1 and 3 take the first field's rectangle; 2 and 4 take the second.
        const bool firstRows = nFields == 1 || nFields == 3;
        hr = scaled.SetSize(GetPicImageSize(&S));
        if (FAILED(hr))
            return hr;
        hr = ScaleFrame(bits, scaled.Data(), &field, &S, firstRows ? &first : &second, nullptr,
                        FrameScaleSmoothVertical, nullptr, 0);
        if (FAILED(hr))
            return hr;
        source = scaled.Data();
        sourceProps = S;
    }

    const tagPicProps B{kFrameRGB24, g.nWidth, rows / divisor, g.nWidth};
    CHeapBuffer rgb;
    hr = rgb.SetSize(GetPicImageSize(&B));
    if (FAILED(hr))
        return hr;
    // Converts from the frame, or from the scaled field, into RGB24 at the bitmap's size.
    hr = ConvertFrame(source, rgb.Data(), &sourceProps, &B, nullptr, nullptr, true, nullptr);
    if (FAILED(hr))
        return hr;

    HDC dc = GetDC(nullptr);
    HBITMAP bitmap =
        CreateDIBitmap(dc, &header, CBM_INIT, rgb.Data(), reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS);
    // Read before ReleaseDC so that the code comes from CreateDIBitmap. An error of 0 maps to S_OK
    // and is then turned into E_FAIL.
    const DWORD error = GetLastError();
    ReleaseDC(nullptr, dc);
    if (!bitmap) {
        hr = HRESULT_FROM_WIN32(error);
        return FAILED(hr) ? hr : E_FAIL;
    }
    *phBitmap = HandleToLong(bitmap);
    return S_OK;
}

}  // namespace snapcatch
