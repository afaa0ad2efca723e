// The frame scaler: a rectangle of one frame scaled into a rectangle of
// another frame of the same format.
#pragma once

#include <cstdint>
#include "framework/raw_format.h"
#include "platform/dshow_types.h"
#include "platform/types.h"

// The scaler's own modes; any other value is handed to the resize primitive
// as its interpolation kind (1 is nearest neighbour).
typedef int32_t FrameScaleMode;
inline constexpr FrameScaleMode FrameScaleNearest = 32;
inline constexpr FrameScaleMode FrameScaleLinear = 33;
inline constexpr FrameScaleMode FrameScaleAuto = 34;
inline constexpr FrameScaleMode FrameScaleSmoothVertical = 35;

// Scales the source rectangle into the target rectangle (null: whole
// frames). scratch: null, or GetFrameScratchSize(source, target) bytes of
// work memory. sharpen 0: no sharpening. S_OK, E_INVALIDARG, E_OUTOFMEMORY.
// Until the scaler's resize routes are built every call answers E_NOTIMPL
// and writes nothing; callers keep their frame as it is.
HRESULT ScaleFrame(const BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
                   const RECT* srcRect, const RECT* dstRect, FrameScaleMode mode, void* scratch, int sharpen);
