// Blending an overlay (already in the frame's format, with its alpha bytes
// in a plane of their own) into a frame: whole frames or one field, by the
// frame's format.
#pragma once

#include "framework/raw_format.h"
#include "platform/dshow_types.h"

namespace snapcatch {

// Blends the source rectangle of `src` (geometry S) into the destination
// rectangle of `dst` (geometry D, same fccType), in place.
//   alpha      8-bit plane with one byte per source pixel, rows of S's row
//              width; may be null only for an ARGB32 source (which carries
//              its own alpha)
//   opacity    negative: per-pixel alpha with straight colour; 0 to 255: the
//              source weighted by the opacity (values above 255 act as 255)
//   alphaBottomUp  the plane's rows are stored bottom-up
//   parity     negative: the whole frame; 0 or 1 (and above): the first or
//              second row of each pair of stored rows only
// An ARGB32 source with an opacity in 0 to 254 is scaled by it in place.
// S_OK; E_INVALIDARG for null bits or geometries, a null alpha plane beside a
// source other than ARGB32 or a layout the frame layer refuses; E_NOTIMPL for
// two formats; E_FAIL for a refused pixel offset; S_FALSE when nothing of the
// source lies inside the frame, or ComputeFrameRects' error. Nothing is
// written unless the result is S_OK; an unknown format gives S_OK unchanged.
HRESULT BlendOverlay(BYTE* src, const BYTE* alpha, BYTE* dst, int opacity, const tagPicProps* S, const tagPicProps* D,
                     bool alphaBottomUp, const RECT* srcRect, const RECT* dstRect, int parity);

// BlendOverlay for an RGB32 source made of ARGB bits whose alpha plane would
// hold exactly their own alpha bytes (same rows, same order): the blend reads
// the alpha from the source and needs no plane. Same bytes, same results.
HRESULT BlendOverlayOwnAlpha(BYTE* src, BYTE* dst, const tagPicProps* S, const tagPicProps* D, const RECT* dstRect,
                             int parity);

// Blend modes of BlendOverlayPlane: 1 an 8-bit plane, -1 a video-range luma
// plane, -2 a 4:2:0 chroma plane (alpha rows of twice the chroma width,
// sampled in pairs), 2 packed 4:2:2 (luma first: YUY2, YVYU; else UYVY,
// HDYC), 3 RGB24, 4 RGB32 (all four bytes). Widths are bytes for 1, -1 and
// -2, pixels otherwise. Steps are signed byte counts. Other modes do nothing.
// Mode 4 with per-pixel alpha and no alpha rows takes each source pixel's own
// byte 3 as its alpha.
void BlendOverlayPlane(const BYTE* src, const BYTE* alpha, BYTE* dst, int opacity, int width, int height, int mode,
                       ptrdiff_t srcStep, ptrdiff_t alphaStep, ptrdiff_t dstStep, bool lumaFirst);

// The field view of a frame: each row is a pair of stored rows side by side
// ({f, W + R', H / 2, 2 R'} with R' the row width, or W when it is 0).
tagPicProps FieldView(const tagPicProps& frame);

}  // namespace snapcatch
