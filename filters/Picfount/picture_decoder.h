// The platform's picture decoder: PNG, JPEG, GIF (every frame with its
// delay) and TIFF (every page) through the well-kept libraries, and BMP,
// behind one small interface. Frames come out as bottom-up 32-bit BGRA rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "picture_fault.h"
#include "platform/types.h"

namespace picfount {

// One decoded frame: width x height pixels of B, G, R, A, rows of width x 4
// bytes, the last picture row first, in a task-memory block that the sink
// takes over. delay: the frame's display time in hundredths of a second, 0
// when the picture gives none. A failing sink result ends the decoding and
// is returned.
using DecodedFrameSink = std::function<HRESULT(BYTE* pixels, uint32_t width, uint32_t height, uint32_t delay)>;

// Decodes a file's frames (only the first when firstOnly). premultiplied:
// the colours come multiplied by their alpha, else straight. A frame that
// cannot be decoded is skipped. E_FAIL when no frame was delivered (an
// unknown format, an unreadable or missing file), E_OUTOFMEMORY. fault (when
// given) gets the first reason met for a frame or a file not read.
HRESULT DecodePictureFile(LPCWSTR path, bool premultiplied, bool firstOnly, const DecodedFrameSink& sink,
                          PictureFault* fault = nullptr);
// The same for a picture in memory.
HRESULT DecodePictureBytes(const BYTE* data, size_t size, bool premultiplied, bool firstOnly,
                           const DecodedFrameSink& sink, PictureFault* fault = nullptr);

}  // namespace picfount
