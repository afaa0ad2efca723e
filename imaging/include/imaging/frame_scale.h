// The frame scaler: a rectangle of one frame scaled into a rectangle of
// another frame of the same format, with an optional 3x3 sharpen or soften.
#pragma once

#include <cstdint>
#include "framework/raw_format.h"
#include "pix/pix_types.h"
#include "platform/dshow_types.h"
#include "platform/types.h"

// The scaler's own modes; 64 to 67 resample with the kernel of that
// ResampleKernelKind; any other value is handed to the resize primitive as
// its interpolation kind (1 is nearest neighbour).
typedef int32_t FrameScaleMode;
inline constexpr FrameScaleMode FrameScaleNearest = 32;
inline constexpr FrameScaleMode FrameScaleLinear = 33;
inline constexpr FrameScaleMode FrameScaleAuto = 34;
inline constexpr FrameScaleMode FrameScaleSmoothVertical = 35;

// Scales the source rectangle into the target rectangle (null: whole
// frames). scratch: null, or GetFrameScratchSize(source, target) bytes of
// work memory. sharpen: -50..50 (clamped), 0 none. Equal sizes without
// sharpen copy (CopyFrame). S_OK; E_INVALIDARG for null arguments, two
// formats or a format without a plane layout; ComputeFrameRects' result for a
// bad or empty rectangle (nothing written); E_NOTIMPL for RGB565 / RGB555
// with a size change or a sharpen (nothing written); E_OUTOFMEMORY when the
// scaler's own scratch cannot be had (nothing written); -6 (the resize's
// size error) for I420 / YV12 when a frame or rectangle is one row high, as
// its chroma has no row (nothing written); a failing primitive's status
// (negative as it is, positive as 0x80070000 | status).
HRESULT ScaleFrame(const BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
                   const RECT* srcRect, const RECT* dstRect, FrameScaleMode mode, void* scratch, int sharpen);

// Copies size.height rows of size.width x bytesPerPixel bytes; with flip the
// first source row goes to the last target row. A row whose copy faults (a
// page of either row that cannot be accessed) is skipped and the others are
// copied; a null source or target, or a width or pixel size below 1, copies
// nothing.
void CopyRows(const BYTE* src, BYTE* dst, PixSize size, int bytesPerPixel, int srcStep, int dstStep, bool flip);
