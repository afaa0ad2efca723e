// Frame building: the current picture source converted to the output
// format, fitted into the output size, margins filled black, cached, and
// copied into every sample. A frame that could not be converted, filled or
// scaled is neither cached nor served.
#include <cmath>
#include <cstring>

#include "bmp_reader.h"
#include "framework/guards.h"
#include "framework/media_type.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_fill.h"
#include "imaging/frame_scale.h"
#include "picture_state.h"
#include "platform/com.h"
#include "platform/dshow_guids.h"

namespace picfount {

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
LONG RoundAway(double v)
{
    return static_cast<LONG>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// The row count whatever the row order; a negative nHeight marks top-down rows.
LONG Rows(const tagPicProps& p)
{
    return p.nHeight < 0 ? -p.nHeight : p.nHeight;
}

bool IsEmpty(const RECT* r)
{
    return r->left >= r->right || r->top >= r->bottom;
}

}  // namespace

// An empty rectangle stands for the whole picture. Mode 1 uses the smaller of the two scales and
// adds destination margins; mode 2 uses the larger and crops the source. Mode 0 or less only fills
// in the defaults. Source widths are weighted by p and destination widths by q, each 1 when not
// positive.
HRESULT ComputeAspectRects(const tagPicProps* src, const tagPicProps* dst, int mode, RECT* srcRect, RECT* dstRect,
                           double p, double q)
{
    if (IsEmpty(srcRect))
        *srcRect = RECT{0, 0, static_cast<LONG>(src->nWidth), Rows(*src)};
    if (IsEmpty(dstRect))
        *dstRect = RECT{0, 0, static_cast<LONG>(dst->nWidth), Rows(*dst)};
    if (mode <= 0)
        return S_OK;
    if (!(p > 0))
        p = 1.0;
    if (!(q > 0))
        q = 1.0;
    const double sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    const double dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    const double x = dw * q / (sw * p), y = dh / sh;
    double s = y;
    if (mode == 1 ? y > x : y < x)
        s = x;
    // The excess per side: positive means a destination margin, negative means source to crop. For
    // 720 x 576 into 1920 x 1080 with p = q = 1, mode 1 takes s = 1.875 and leaves 285-column
    // margins. Mode 2 takes s = 2.667 and crops 228 / 2.667 = 85.5, rounded to 86 rows, at top and
    // at bottom.
    const double ex = (dw * q - sw * p * s) / 2, ey = (dh - sh * s) / 2;
    const double kx = ex < 0 ? -ex / s : 0, mx = ex < 0 ? 0 : ex;
    const double ky = ey < 0 ? -ey / s : 0, my = ey < 0 ? 0 : ey;
    const LONG cropX = RoundAway(kx / p), cropY = RoundAway(ky), marginX = RoundAway(mx / q), marginY = RoundAway(my);
    // Both sides shrink by the same amount, so the rectangles stay centred.
    srcRect->left += cropX;
    srcRect->right -= cropX;
    srcRect->top += cropY;
    srcRect->bottom -= cropY;
    dstRect->left += marginX;
    dstRect->right -= marginX;
    dstRect->top += marginY;
    dstRect->bottom -= marginY;
    return S_OK;
}

// margins holds band widths, not coordinates. The left and right bands run between the top and
// bottom margins, and the top and bottom bands span the full width, so no pixel is painted twice.
// The first failing band's result is kept while the other bands are still painted.
HRESULT FillFrameMargins(BYTE* frame, const tagPicProps* props, DWORD colour, const RECT* margins, int alpha, int field)
{
    if (!frame || !props || !margins)
        return E_INVALIDARG;
    const LONG w = static_cast<LONG>(props->nWidth), h = Rows(*props);
    const RECT& m = *margins;
    HRESULT result = S_OK;
    auto fill = [&](LONG l, LONG t, LONG r, LONG b) {
        const RECT band{l, t, r, b};
        HRESULT hr = FillSolidColor(frame, props, colour, &band, alpha, field);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    if (m.left > 0)
        fill(0, m.top, m.left, h - m.bottom);
    if (m.right > 0)
        fill(w - m.right, m.top, w, h - m.bottom);
    if (m.top > 0)
        fill(0, 0, w, m.top);
    if (m.bottom > 0)
        fill(0, h - m.bottom, w, h);
    return result;
}

// The frame is built once under the picture lock and afterwards only copied. A failed build
// empties the cache, so the next call builds again and no partly built frame is copied.
HRESULT CPictureState::BuildFrame(BYTE* dst, const PictureFit& fit)
{
    if (!dst)
        return E_INVALIDARG;
    CSectionGuard guard(&csPicture);
    if (!bufFrame.Size()) {
        HRESULT hr = Build(fit);
        if (FAILED(hr)) {
            bufFrame.SetSize(0);
            return hr;
        }
    }
    GuardedCopy(dst, bufFrame.Data(), bufFrame.Size());
    return S_OK;
}

// The source is a loaded picture, else a built-in one, else a frame of the solid colour in the
// output format. It is converted to the output FourCC when that differs, fitted, scaled into the
// cache, and its margins are filled black.
HRESULT CPictureState::Build(const PictureFit& fit)
{
    const DWORD frameBytes = GetPicImageSize(&propsOutput);
    if (!frameBytes)
        return E_INVALIDARG;
    tagPicProps srcProps = propsPicture;
    const BYTE* src = nullptr;
    CTaskMemBuffer temporary;  // a built-in picture's pixels or the solid colour frame
    bool loaded = false;
    if (bufPicture.Size()) {
        src = bufPicture.Data();
        loaded = true;
    } else if (nBuiltinPicture != 0) {
        // A negative nBuiltinPicture chooses by output height: the SD bars under 720 rows, the HD
        // bars otherwise.
        const int id = nBuiltinPicture > 0 ? nBuiltinPicture : propsOutput.nHeight < 720 ? kBarsSD : kBarsHD;
        BITMAPINFOHEADER header{};
        BYTE* pixels = nullptr;
        LoadBitmapResource(m_module, static_cast<WORD>(id), u"CUSTOM", &header, &pixels);
        temporary.Attach(pixels, header.biSizeImage);
        AM_MEDIA_TYPE type{};
        HRESULT hr = BuildMediaTypeFromBitmapInfo(&type, FORMAT_VideoInfo, &header);
        if (FAILED(hr))
            return hr;
        tagPicProps props{};
        const int index = GetRawPicProps(&type, &props);
        FreeMediaTypeContents(&type);
        if (index < 0 || !pixels)
            return E_INVALIDARG;
        propsPicture = srcProps = props;
        src = temporary.Data();
    } else {
        propsPicture = srcProps = propsOutput;
        HRESULT hr = temporary.SetSize(frameBytes);
        if (FAILED(hr))
            return hr;
        // An ARGB32 frame of colour 0 is all zero bytes, so the fill is skipped.
        if (propsOutput.fccType == kFrameARGB32 && dwSolidColor == 0) {
            std::memset(temporary.Data(), 0, frameBytes);
        } else {
            hr = FillSolidColor(temporary.Data(), &propsOutput, dwSolidColor, nullptr, 255, -1);
            // Any result other than S_OK, a success code included, counts as failure here.
            if (hr != S_OK)
                return FAILED(hr) ? hr : E_FAIL;
        }
        src = temporary.Data();
    }

    RECT srcRect{0, 0, static_cast<LONG>(srcProps.nWidth), Rows(srcProps)};
    RECT dstRect{0, 0, static_cast<LONG>(propsOutput.nWidth), Rows(propsOutput)};

    CVirtualBuffer converted;
    if (srcProps.fccType != propsOutput.fccType) {
        const tagPicProps from = srcProps;
        // Conversion works on an even width and height: a 721 x 577 picture converts as 720 x 576,
        // dropping the odd column and row.
        const DWORD w = srcProps.nWidth & ~1u;
        const LONG h = Rows(srcProps) & ~1;
        srcProps = tagPicProps{propsOutput.fccType, w, h, w};
        srcRect.right = static_cast<LONG>(w);
        srcRect.bottom = h;
        HRESULT hr = converted.SetSize(GetPicImageSize(&srcProps));
        if (FAILED(hr))
            return hr;
        if (!converted.Size())
            return E_INVALIDARG;
        hr =
            ConvertFrame(const_cast<BYTE*>(src), converted.Data(), &from, &srcProps, &srcRect, &srcRect, true, nullptr);
        if (FAILED(hr))
            return hr;
        src = converted.Data();
    }

    bool fitting;
    switch (fit.keepAspect) {
    case PictureKeepNone: fitting = false; break;
    case PictureKeepDefault:
        // With the default setting, the picture is fitted only when both its width and its height
        // differ from the output's.
        fitting = propsPicture.nWidth != propsOutput.nWidth && Rows(propsPicture) != Rows(propsOutput);
        break;
    default: fitting = true; break;
    }
    if (fitting) {
        double f = 1.0;
        // f relates the output's own shape to the requested display aspect: for a 720 x 576 output
        // shown as 16:9, f = 1.25 / 1.778 = 0.703.
        if (fit.aspectX > 0 && fit.aspectY > 0)
            f = (static_cast<double>(propsOutput.nWidth) / Rows(propsOutput)) /
                (static_cast<double>(fit.aspectX) / fit.aspectY);
        ComputeAspectRects(&srcProps, &propsOutput, fit.keepAspect == PictureKeepCrop ? 2 : 1, &srcRect, &dstRect, 1.0,
                           f);
    }

    HRESULT hr = bufFrame.SetSize(frameBytes);
    if (FAILED(hr))
        return hr;
    hr = ScaleFrame(src, bufFrame.Data(), &srcProps, &propsOutput, &srcRect, &dstRect,
                    loaded ? 4 /* cubic */ : 1 /* nearest */, nullptr, 0);
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // ComputeAspectRects trims the destination equally on both sides, so its left and top offsets
    // are also the right and bottom margin widths. Without fitting all four are 0 and nothing is
    // painted.
    const RECT margins{dstRect.left, dstRect.top, dstRect.left, dstRect.top};
    hr = FillFrameMargins(bufFrame.Data(), &propsOutput, 0, &margins, 255, -1);
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace picfount
