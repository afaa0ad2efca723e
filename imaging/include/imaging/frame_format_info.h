// One row of facts per format of the frame layer. Every frame operation looks
// up the rows of its frames once and reads their fields; none of them names a
// format. Bits per pixel, YUV and planar come from the format's raw format
// entry.
#pragma once

#include <cstdint>
#include <span>

#include "framework/raw_format.h"
#include "pix/pix_core.h"
#include "pix/pix_types.h"
#include "platform/types.h"

// The layout family the operations route on.
enum class FrameClass : uint8_t {
    Planar420,  // a Y plane, then two chroma planes of half width and half height
    Packed422,  // four-byte groups of two pixels: two Y, one U, one V
    Rgb,        // whole pixels of 1, 3 or 4 bytes
    Rgb16,      // 16-bit words of bit-packed R, G and B
};

// Which of the two chroma components comes first in memory: the planes of a
// planar format, the bytes of a 4:2:2 group.
enum class FrameChromaOrder : uint8_t { UV, VU };

// Where the luma bytes of a 4:2:2 group lie: [Y C Y C] or [C Y C Y].
enum class FrameByteOrder : uint8_t { LumaFirst, ChromaFirst };

// The conversions the layer has for a format.
enum class FrameConversions : uint8_t {
    Any,       // into and out of every format but the copy-only ones
    IntoOnly,  // a target of every other format; as a source only into itself
    CopyOnly,  // only into itself
};

// The colour component one byte of a solid colour carries.
enum class FrameComponent : uint8_t { Y, Cb, Cr, B, G, R, A };

// One unit of a solid colour: a pixel, a 4:2:2 group, or for a planar format
// one byte per plane (Y, U, V). Each byte names its component; 16-bit RGB
// instead packs R, G and B into one little-endian word of the given bit
// widths. size 0: the format has no solid colour.
struct FrameFillUnit {
    uint8_t size;
    FrameComponent bytes[4];
    uint8_t wordBits[3];
};

// A row pass bringing packed 4:2:2 rows into another byte order (source and
// target may be the same rows).
using FrameRowPass = void (*)(const uint8_t* src, uint8_t* dst, const PixSize* size, int bytesPerPixel, int srcStep,
                              int dstStep);
// The rows of one plane copied, and turned upside down into another buffer or
// in place (axis PixAxisHorizontal).
using FrameCopyOp = PixStatus (*)(const void* src, int srcStep, void* dst, int dstStep, PixSize size);
using FrameMirrorOp = PixStatus (*)(const void* src, int srcStep, void* dst, int dstStep, PixSize size, PixAxis axis);
using FrameMirrorInPlaceOp = PixStatus (*)(void* buf, int step, PixSize size, PixAxis axis);

// A row names what a format is; the defaults hold for most rows.
struct FrameFormatInfo {
    DWORD fourcc;           // fccType: the FourCC, or Data1 of the RGB subtype
    const SRawFormat* raw;  // bits per pixel, YUV, planar
    FrameClass cls;
    uint8_t planes = 1;  // planes in memory
    FrameChromaOrder chroma = FrameChromaOrder::UV;
    FrameByteOrder order = FrameByteOrder::LumaFirst;  // of 4:2:2 groups
    bool alpha = false;                                // the fourth byte of a pixel is opacity
    FrameConversions conversions = FrameConversions::Any;
    DWORD convertAs;                 // the format whose conversions it shares (most: itself)
    DWORD prepassAs = 0;             // the format a byte-order pre-pass converts as, or 0
    FrameRowPass prepass = nullptr;  // into prepassAs's byte order
    FrameFillUnit fill;
    FrameCopyOp copy;                // the rows of a plane, of each plane of a planar format
    FrameMirrorOp mirror = nullptr;  // null: never mirrored
    FrameMirrorInPlaceOp mirrorInPlace = nullptr;
};

// The row of a fccType, or null for a format outside the layer.
const FrameFormatInfo* FindFrameFormat(DWORD fourcc);
// Every row, in the order of the layer's format list.
std::span<const FrameFormatInfo> FrameFormatTable();
