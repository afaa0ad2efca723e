// BlendOverlay and its row dispatcher.
#include "overlay_blend.h"

#include <algorithm>
#include <cstdlib>
#include "imaging/frame_format.h"
#include "overlay_rows.h"
#include "pix/pix_alpha.h"

namespace snapcatch {

namespace {

// The row width in pixels that steps and field offsets use: the stated row width, or the width
// when that is 0 (width 640 with row width 0 gives 640).
DWORD RowWidth(const tagPicProps& p)
{
    return p.nRowWidth ? p.nRowWidth : p.nWidth;
}
// The stored row count whatever the row order; the sign of the height only tells the order.
LONG Rows(const tagPicProps& p)
{
    return p.nHeight < 0 ? -p.nHeight : p.nHeight;
}

// Blends one 4:2:0 chroma row. Each chroma byte covers two alpha bytes and takes their mean,
// rounded down (alpha 10 and 21 give 15). Per-pixel alpha mixes the raw bytes. With an opacity,
// both terms are measured from the neutral 128, so weights that sum below 255 pull towards grey
// rather than towards black.
void ChromaRow(BYTE* d, const BYTE* s, const BYTE* alpha, int count, int opacity)
{
    for (int j = 0; j < count; ++j) {
        const int a = (alpha[2 * j] + alpha[2 * j + 1]) >> 1;
        if (opacity < 0) {
            d[j] = static_cast<BYTE>((s[j] * a + d[j] * (255 - a) + 255) >> 8);
        } else {
            // Kept within 0..255: an opacity above the alpha would otherwise
            // wrap bright chroma round to dark.
            const int v = (((s[j] - 128) * opacity + (d[j] - 128) * (255 - a) + 255) >> 8) + 128;
            // Worked: s 255, d 255, opacity 255, a 0 gives (127·255 + 127·255 + 255) >> 8 = 254,
            // plus 128 is 382, which is clamped to 255.
            d[j] = static_cast<BYTE>(std::clamp(v, 0, 255));
        }
    }
}

// RGB24 row: one alpha byte serves all three colour bytes of its pixel. The source weight is that
// alpha, or the opacity when one is given, while the destination keeps 255 − alpha. With opacity
// 200, alpha 0 and both bytes at 255, the sum is (51000 + 65025 + 255) >> 8 = 454, which the clamp
// brings to 255.
void Rgb24Row(BYTE* d, const BYTE* s, const BYTE* alpha, int count, int opacity)
{
    for (int j = 0; j < count; ++j) {
        const int a = alpha[j];
        const int weight = opacity < 0 ? a : opacity;
        for (int b = 0; b < 3; ++b) {
            const int v = (s[3 * j + b] * weight + d[3 * j + b] * (255 - a) + 255) >> 8;
            d[3 * j + b] = static_cast<BYTE>(std::clamp(v, 0, 255));
        }
    }
}

}  // namespace

// The height is halved toward zero, so an odd frame's last row belongs to neither field. The extra
// row width in the width leaves room for rectangles that Blend shifts right by one row width.
// Example: width 720, height 480 and row width 768 give width 1488, height 240 and row width 1536.
tagPicProps FieldView(const tagPicProps& f)
{
    const DWORD r = RowWidth(f);
    return tagPicProps{f.fccType, f.nWidth + r, f.nHeight / 2, 2 * r};
}

void BlendOverlayPlane(const BYTE* src, const BYTE* alpha, BYTE* dst, int opacity, int width, int height, int mode,
                       ptrdiff_t srcStep, ptrdiff_t alphaStep, ptrdiff_t dstStep, bool lumaFirst)
{
    // Opacities above 255 act as 255. Negative ones stay negative and select the per-pixel alpha
    // kernels.
    const int k = std::min(opacity, 255);
    // The alpha pointer moves only when there is one, because mode 4 may run without alpha rows.
    // Any step may be negative for rows walked backwards.
    for (int y = 0; y < height; ++y, src += srcStep, alpha = alpha ? alpha + alphaStep : nullptr, dst += dstStep) {
        switch (mode) {
        case 1:
            if (k < 0)
                BlendRowWithAlpha8u(dst, src, alpha, width);
            else
                BlendRowWithOpacity8u(dst, src, alpha, width, k);
            break;
        // Video-range luma: per-pixel alpha uses the plain 8-bit kernel, and an opacity uses the
        // kernel that works above the black level 16.
        case -1:
            if (k < 0)
                BlendRowWithAlpha8u(dst, src, alpha, width);
            else
                BlendLumaRowWithOpacity8u(dst, src, alpha, width, k);
            break;
        // Each chroma byte reads two alpha bytes, so the alpha rows are twice the chroma width.
        case -2: ChromaRow(dst, src, alpha, width, k); break;
        case 2:
            // Which byte of each pixel gets the pixel's own alpha and which gets the pair's mean
            // depends on whether luma comes first.
            if (lumaFirst)
                k < 0 ? BlendRowWithAlphaYUY2(dst, src, alpha, width)
                      : BlendRowWithOpacityYUY2(dst, src, alpha, width, k);
            else
                k < 0 ? BlendRowWithAlphaUYVY(dst, src, alpha, width)
                      : BlendRowWithOpacityUYVY(dst, src, alpha, width, k);
            break;
        case 3: Rgb24Row(dst, src, alpha, width, k); break;
        // Per-pixel blending without alpha rows takes byte 3 of each source pixel as its alpha.
        case 4:
            if (k < 0 && !alpha)
                BlendRowWithOwnAlpha8uC4(dst, src, width);
            else if (k < 0)
                BlendRowWithAlpha8uC4(dst, src, alpha, width);
            else
                BlendRowWithOpacity8uC4(dst, src, alpha, width, k);
            break;
        // An unknown mode returns before any row is touched.
        default: return;
        }
    }
}

namespace {

// BlendOverlay after its alpha check: a null alpha plane beside an RGB32
// source means the source's own alpha bytes.
HRESULT Blend(BYTE* src, const BYTE* alpha, BYTE* dst, int opacity, const tagPicProps* S, const tagPicProps* D,
              bool alphaBottomUp, const RECT* srcRect, const RECT* dstRect, int parity)
{
    // These are checked again because BlendOverlayOwnAlpha reaches this point with only the
    // source's format checked.
    if (!src || !dst || !S || !D)
        return E_INVALIDARG;
    // Source and destination must share one format, because nothing is converted here.
    if (S->fccType != D->fccType)
        return E_NOTIMPL;

    // Field path: both frames are seen through FieldView. The rectangles are clipped in
    // whole-frame rows and then halved, and the chosen row of each pair is reached by moving right
    // one row width in the field view.
    if (parity >= 0) {
        const tagPicProps fieldS = FieldView(*S), fieldD = FieldView(*D);
        RECT sr, dr;
        HRESULT hr = ComputeFrameRects(S, D, &sr, &dr, false, srcRect, dstRect);
        if (hr != S_OK)
            return hr;
        // Frame rows become field rows, rounded down: rows 3 to 10 become field rows 1 to 5.
        sr.top /= 2, sr.bottom /= 2, dr.top /= 2, dr.bottom /= 2;
        const LONG rS = static_cast<LONG>(RowWidth(*S)), rD = static_cast<LONG>(RowWidth(*D));
        // When an RGB source and destination store their rows in opposite orders, only one side
        // moves to the second row of each pair. The source moves for parity 1 and above, the
        // destination for parity 0.
        const bool ordersDiffer = IsRgbFourcc(S->fccType) && ((S->nHeight >= 0) != (D->nHeight >= 0));
        if (ordersDiffer) {
            if (parity >= 1)
                sr.left += rS, sr.right += rS;
            else
                dr.left += rD, dr.right += rD;
        } else if (parity >= 1) {
            sr.left += rS, sr.right += rS;
            dr.left += rD, dr.right += rD;
        }
        // A field of a single row pair has no rows left.
        if (sr.top >= sr.bottom || dr.top >= dr.bottom)
            return S_FALSE;
        // Parity −1 makes the recursion clip the halved rectangles again, this time against the
        // field geometries.
        return Blend(src, alpha, dst, opacity, &fieldS, &fieldD, alphaBottomUp, &sr, &dr, -1);
    }

    // The byte offset, row step and row order of up to three planes, for each frame.
    int offS[3], stepS[3], offD[3], stepD[3];
    bool buS = false, buD = false;
    if (!GetFramePlaneLayout(S, offS, stepS, &buS, false) || !GetFramePlaneLayout(D, offD, stepD, &buD, false))
        return E_INVALIDARG;
    RECT sr, dr;
    // Any result but S_OK returns before a pixel is written, including S_FALSE when nothing
    // overlaps.
    HRESULT hr = ComputeFrameRects(S, D, &sr, &dr, false, srcRect, dstRect);
    if (hr != S_OK)
        return hr;
    int w = sr.right - sr.left, h = sr.bottom - sr.top;
    // The first stored row of the rectangle. In a bottom-up frame of 480 rows, rows 10 to 50 start
    // at stored row 430.
    const LONG rowS = buS ? Rows(*S) - sr.bottom : sr.top;
    const LONG rowD = buD ? Rows(*D) - dr.bottom : dr.top;
    int pixS[3], pixD[3];
    if (!GetFramePixelOffsets(S, sr.left, rowS, pixS, false) || !GetFramePixelOffsets(D, dr.left, rowD, pixD, false))
        return E_FAIL;
    // The alpha plane has its own row order and rows of S's row width, so its first row is found
    // the same way.
    const LONG rowA = alphaBottomUp ? Rows(*S) - sr.bottom : sr.top;
    ptrdiff_t alphaStep = static_cast<ptrdiff_t>(RowWidth(*S));
    const BYTE* a = alpha ? alpha + sr.left + rowA * alphaStep : nullptr;

    BYTE* planeS[3];
    BYTE* planeD[3];
    ptrdiff_t sStep[3], dStep[3];
    for (int i = 0; i < 3; ++i) {
        planeS[i] = src + offS[i] + pixS[i];
        planeD[i] = dst + offD[i] + pixD[i];
        sStep[i] = stepS[i];
        dStep[i] = stepD[i];
    }
    // When the row orders differ, the destination is walked from its last row with a negated step
    // so that image rows line up.
    if (buS != buD) {
        planeD[0] += (h - 1) * dStep[0];
        dStep[0] = -dStep[0];
    }
    // Likewise, the alpha rows are walked backwards when their order differs from the source's.
    if (a && alphaBottomUp != buS) {
        a += (h - 1) * alphaStep;
        alphaStep = -alphaStep;
    }

    switch (S->fccType) {
    case kFrameI420:
    case kFrameYV12:
        // Luma is blended at full size. The chroma planes then use half the width and height,
        // rounded down, and a doubled alpha step, so each chroma row reads the first alpha row of
        // its pair.
        BlendOverlayPlane(planeS[0], a, planeD[0], opacity, w, h, -1, sStep[0], alphaStep, dStep[0], true);
        w >>= 1, h >>= 1, alphaStep *= 2;
        for (int i = 1; i < 3; ++i)
            BlendOverlayPlane(planeS[i], a, planeD[i], opacity, w, h, -2, sStep[i], alphaStep, dStep[i], true);
        break;
    case kFrameYUY2:
    case kFrameYVYU:
        BlendOverlayPlane(planeS[0], a, planeD[0], opacity, w, h, 2, sStep[0], alphaStep, dStep[0], true);
        break;
    case kFrameUYVY:
    case kFrameHDYC:
        BlendOverlayPlane(planeS[0], a, planeD[0], opacity, w, h, 2, sStep[0], alphaStep, dStep[0], false);
        break;
    case kFrameRGB24:
        BlendOverlayPlane(planeS[0], a, planeD[0], opacity, w, h, 3, sStep[0], alphaStep, dStep[0], true);
        break;
    case kFrameRGB32:
        BlendOverlayPlane(planeS[0], a, planeD[0], opacity, w, h, 4, sStep[0], alphaStep, dStep[0], true);
        break;
    // ARGB32 uses no alpha plane. A partial opacity first scales the source's alpha bytes in
    // place. The source is then composited over the destination, and each destination row is
    // unpremultiplied afterwards.
    case kFrameARGB32: {
        const PixSize size{w, h};
        const int sst = static_cast<int>(sStep[0]), dst0 = static_cast<int>(dStep[0]);
        if (opacity >= 0 && opacity != 255)
            PixAlphaScale8uC4(planeS[0], sst, size, static_cast<uint32_t>(std::min(opacity, 255)));
        // A bottom-up destination walked backwards has its first row last in
        // memory: the compositing takes the rows from that start and step.
        PixAlphaComp8uC4(planeS[0], sst, planeD[0], dst0, planeD[0], dst0, size,
                         opacity < 0 ? PixCompOver : PixCompOverPremul);
        for (int y = 0; y < h; ++y) {
            BYTE* row = planeD[0] + y * dStep[0];
            UnpremultiplyRow8uC4(row, row, w);
        }
        break;
    }
    // Other formats fall through and report S_OK with the frame unchanged.
    default: break;
    }
    return S_OK;
}

}  // namespace

HRESULT BlendOverlay(BYTE* src, const BYTE* alpha, BYTE* dst, int opacity, const tagPicProps* S, const tagPicProps* D,
                     bool alphaBottomUp, const RECT* srcRect, const RECT* dstRect, int parity)
{
    // Only an ARGB32 source may come without an alpha plane.
    if (!src || !dst || !S || !D || (!alpha && S->fccType != kFrameARGB32))
        return E_INVALIDARG;
    return Blend(src, alpha, dst, opacity, S, D, alphaBottomUp, srcRect, dstRect, parity);
}

HRESULT BlendOverlayOwnAlpha(BYTE* src, BYTE* dst, const tagPicProps* S, const tagPicProps* D, const RECT* dstRect,
                             int parity)
{
    if (!S || S->fccType != kFrameRGB32)
        return E_INVALIDARG;
    // Opacity −1 and a null plane send an RGB32 source to the own-alpha kernel; no source
    // rectangle is given.
    return Blend(src, nullptr, dst, -1, S, D, S->nHeight > 0, nullptr, dstRect, parity);
}

}  // namespace snapcatch
