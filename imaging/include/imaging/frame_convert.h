// Whole-frame transfers: same-format copy with crop and flip, and conversion
// between any two formats of the frame layer.
#pragma once

#include "imaging/frame_format.h"

// Copies a rectangle between two frames of one format, flipping when exactly
// one of them is bottom-up. Rectangles may be null (whole frames).
// E_INVALIDARG for null arguments or frames the layer refuses, E_NOTIMPL for
// two formats, S_FALSE when nothing lies inside both frames, E_FAIL when a
// pixel offset is refused, E_ACCESSDENIED when a copy fails.
HRESULT CopyFrame(const BYTE* pSrc, BYTE* pDst, const tagPicProps* pSrcProps, const tagPicProps* pDstProps,
                  const RECT* pSrcRect, const RECT* pDstRect);

// Converts a rectangle of one frame into another frame. Without
// preserveSource the source buffer may be changed (in-place flip or byte
// order), so it is taken writable; with preserveSource it is only read. scratch: null, or at least
// GetFrameScratchSize(source, target) bytes. E_NOTIMPL for a pair the layer cannot convert (RGB8 beside another format,
// RGB555 / RGB565 as the source of another format), nothing written.
HRESULT ConvertFrame(BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
                     const RECT* srcRect, const RECT* dstRect, bool preserveSource, void* scratch);
