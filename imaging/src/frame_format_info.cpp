// The format rows of the frame layer.
#include "imaging/frame_format_info.h"

#include "imaging/frame_format.h"
#include "imaging/frame_rows.h"

namespace {

// RGB8, a palette format the raw table does not list: one byte a pixel.
constexpr SRawFormat kRawRGB8 = {&MEDIASUBTYPE_RGB8, 8, 1, 1, {0, 0, 0}, {1, 1, 1}, 0, 0};

constexpr const SRawFormat* Raw(DWORD fourcc)
{
    return fourcc == kFrameRGB8 ? &kRawRGB8 : FindRawFormatEntry(fourcc);
}

using C = FrameComponent;
using enum FrameClass;
using enum FrameChromaOrder;
using enum FrameByteOrder;
using enum FrameConversions;

constexpr FrameFillUnit kFillPlanar = {3, {C::Y, C::Cb, C::Cr}, {}};
constexpr FrameFillUnit kFillBGRA = {4, {C::B, C::G, C::R, C::A}, {}};

constexpr FrameFormatInfo kRows[] = {
    {.fourcc = kFrameI420,
     .raw = Raw(kFrameI420),
     .cls = Planar420,
     .planes = 3,
     .convertAs = kFrameI420,
     .fill = kFillPlanar,
     .copy = PixCopy8uC1},
    {.fourcc = kFrameYV12,
     .raw = Raw(kFrameYV12),
     .cls = Planar420,
     .planes = 3,
     .chroma = VU,
     .convertAs = kFrameI420,
     .fill = kFillPlanar,
     .copy = PixCopy8uC1},
    {.fourcc = kFrameYUY2,
     .raw = Raw(kFrameYUY2),
     .cls = Packed422,
     .convertAs = kFrameYUY2,
     .fill = {4, {C::Y, C::Cb, C::Y, C::Cr}, {}},
     .copy = PixCopy16uC1},
    {.fourcc = kFrameUYVY,
     .raw = Raw(kFrameUYVY),
     .cls = Packed422,
     .order = ChromaFirst,
     .convertAs = kFrameUYVY,
     .prepassAs = kFrameYUY2,
     .prepass = SwapLumaChromaRows,
     .fill = {4, {C::Cb, C::Y, C::Cr, C::Y}, {}},
     .copy = PixCopy16uC1},
    {.fourcc = kFrameHDYC,
     .raw = Raw(kFrameHDYC),
     .cls = Packed422,
     .order = ChromaFirst,
     .convertAs = kFrameUYVY,
     .prepassAs = kFrameYUY2,
     .prepass = SwapLumaChromaRows,
     .fill = {4, {C::Cb, C::Y, C::Cr, C::Y}, {}},
     .copy = PixCopy16uC1},
    {.fourcc = kFrameYVYU,
     .raw = Raw(kFrameYVYU),
     .cls = Packed422,
     .chroma = VU,
     .convertAs = kFrameYVYU,
     .prepassAs = kFrameYUY2,
     .prepass = SwapChromaRows,
     .fill = {4, {C::Y, C::Cr, C::Y, C::Cb}, {}},
     .copy = PixCopy16uC1},
    {.fourcc = kFrameARGB32,
     .raw = Raw(kFrameARGB32),
     .cls = Rgb,
     .alpha = true,
     .convertAs = kFrameRGB32,
     .fill = kFillBGRA,
     .copy = PixCopy8uC4,
     .mirror = PixMirror8uC4,
     .mirrorInPlace = PixMirrorInPlace8uC4},
    {.fourcc = kFrameRGB32,
     .raw = Raw(kFrameRGB32),
     .cls = Rgb,
     .convertAs = kFrameRGB32,
     .fill = kFillBGRA,
     .copy = PixCopy8uC4,
     .mirror = PixMirror8uC4,
     .mirrorInPlace = PixMirrorInPlace8uC4},
    {.fourcc = kFrameRGB24,
     .raw = Raw(kFrameRGB24),
     .cls = Rgb,
     .convertAs = kFrameRGB24,
     .fill = {3, {C::B, C::G, C::R}, {}},
     .copy = PixCopy8uC3,
     .mirror = PixMirror8uC3,
     .mirrorInPlace = PixMirrorInPlace8uC3},
    {.fourcc = kFrameRGB555,
     .raw = Raw(kFrameRGB555),
     .cls = Rgb16,
     .conversions = IntoOnly,
     .convertAs = kFrameRGB555,
     .fill = {2, {}, {5, 5, 5}},
     .copy = PixCopy16uC1,
     .mirror = PixMirror16uC1,
     .mirrorInPlace = PixMirrorInPlace16uC1},
    {.fourcc = kFrameRGB565,
     .raw = Raw(kFrameRGB565),
     .cls = Rgb16,
     .conversions = IntoOnly,
     .convertAs = kFrameRGB565,
     .fill = {2, {}, {5, 6, 5}},
     .copy = PixCopy16uC1,
     .mirror = PixMirror16uC1,
     .mirrorInPlace = PixMirrorInPlace16uC1},
    // A palette format: no solid colour, converted into nothing but itself,
    // never mirrored (a copy between orientations reads its rows backwards).
    {.fourcc = kFrameRGB8,
     .raw = Raw(kFrameRGB8),
     .cls = Rgb,
     .conversions = CopyOnly,
     .convertAs = kFrameRGB8,
     .fill = {},
     .copy = PixCopy8uC1},
};

// A row without a raw entry stops the build too: reading through a null
// pointer is no constant expression. (Comparing an address with null is none
// either in the sanitizer builds, so the rows are not tested against it.)
constexpr bool RowsReferToTheirRawEntries()
{
    for (const FrameFormatInfo& f : kRows)
        if (f.raw->subtype->Data1 != f.fourcc)
            return false;
    return true;
}
static_assert(RowsReferToTheirRawEntries(), "every row refers to the raw entry of its own FourCC");

}  // namespace

const FrameFormatInfo* FindFrameFormat(DWORD fourcc)
{
    for (const FrameFormatInfo& f : kRows)
        if (f.fourcc == fourcc)
            return &f;
    return nullptr;
}

std::span<const FrameFormatInfo> FrameFormatTable()
{
    return kRows;
}
