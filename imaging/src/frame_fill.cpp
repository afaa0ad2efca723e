// Solid colour fills. Opaque fills store whole pixels or macropixels; blended
// fills mix eight bytes at a time against a repeating pattern.
#include "imaging/frame_fill.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "frame_layout.h"

namespace {

BYTE Limit(double v)
{
    // Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3, then clamps to 0..255.
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return static_cast<BYTE>(r < 0 ? 0 : r > 255 ? 255 : r);
}

BYTE Limit(int v)
{
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Arithmetic shift of a possibly negative sum (floors).
int Floor15(int v)
{
    // For a negative sum, -32769 gives -((32769 + 32767) >> 15) = -2, which is floor(-32769 /
    // 32768).
    return v >= 0 ? v >> 15 : -((-v + 32767) >> 15);
}

BYTE BlendByte(uint32_t x, uint32_t wx, uint32_t y, uint32_t wy)
{
    // With weights 255 - alpha and alpha the result stays within 0..255; for example x = 0, y =
    // 255, weights 127 and 128 give (32640 + 255) >> 8 = 128. The clamp only matters when the
    // weights add up to more than 255.
    uint64_t v = (static_cast<uint64_t>(x) * wx + static_cast<uint64_t>(y) * wy + 255) >> 8;
    return static_cast<BYTE>(v > 255 ? 255 : v);
}

// Each of the rows gets the unit copied count times, and the next row starts step bytes further
// on.
void FillRows(BYTE* row, int step, int rows, int count, const BYTE* unit, int unitBytes)
{
    for (int y = 0; y < rows; ++y, row += step) {
        BYTE* p = row;
        for (int i = 0; i < count; ++i, p += unitBytes)
            std::memcpy(p, unit, static_cast<size_t>(unitBytes));
    }
}

// The existing bytes are weighted 255 - alpha and the pattern alpha, so an alpha of 0 leaves every
// byte unchanged.
void BlendRows(BYTE* row, int step, int rows, uint32_t bytes, const BYTE pattern[8], int alpha)
{
    for (int y = 0; y < rows; ++y, row += step)
        BlendPatternRow(row, pattern, bytes, static_cast<uint32_t>(255 - alpha), static_cast<uint32_t>(alpha));
}

// The bytes of one fill unit of the colour in the format; their number, 0
// for a format without a solid colour (nothing written).
int PackUnit(const FrameFormatInfo& format, DWORD colour, BYTE* out)
{
    const FrameFillUnit& unit = format.fill;
    // Colour layout: R is the low byte, then G, then B, with A in the top byte.
    const BYTE r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF, a = colour >> 24;
    if (unit.wordBits[0] != 0) {
        const int rb = unit.wordBits[0], gb = unit.wordBits[1], bb = unit.wordBits[2];
        // 16-bit formats keep the top bits of each channel, with R highest, stored low byte first.
        // With bits 5-6-5, r = 255, g = 0, b = 255 gives 0xF81F, written as 0x1F, 0xF8.
        const unsigned v = (r >> (8 - rb)) << (gb + bb) | (g >> (8 - gb)) << bb | (b >> (8 - bb));
        out[0] = static_cast<BYTE>(v), out[1] = static_cast<BYTE>(v >> 8);
        return 2;
    }
    const DWORD yuv = RgbToYuvBT601(colour, true);
    // Indexed by FrameComponent.
    const BYTE value[] = {
        static_cast<BYTE>(yuv), static_cast<BYTE>(yuv >> 8), static_cast<BYTE>(yuv >> 16), b, g, r, a};
    for (int i = 0; i < unit.size; ++i)
        out[i] = value[static_cast<int>(unit.bytes[i])];
    return unit.size;
}

}  // namespace

DWORD RgbToYuvBT601(DWORD colour, bool floatingPoint)
{
    // The integer coefficients are the floating ones times 32768 (0.257 becomes 8421). Because
    // they are floored, not rounded, the two paths can differ by one.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    BYTE y, cb, cr;
    if (floatingPoint) {
        y = Limit(0.257 * r + 0.504 * g + 0.098 * b + 16.0);
        cb = Limit(-0.148 * r - 0.291 * g + 0.439 * b + 128.0);
        cr = Limit(0.439 * r - 0.368 * g - 0.071 * b + 128.0);
    } else {
        y = Limit(Floor15(8421 * r + 16515 * g + 3211 * b) + 16);
        cb = Limit(Floor15(-4850 * r - 9535 * g + 14385 * b) + 128);
        cr = Limit(Floor15(14385 * r - 12059 * g - 2327 * b) + 128);
    }
    // Y is the low byte, then Cb, then Cr.
    return static_cast<DWORD>(y) | static_cast<DWORD>(cb) << 8 | static_cast<DWORD>(cr) << 16;
}

// Returns false, leaving count untouched, for a null output, an unknown fourcc or a format with no
// solid colour. Count is optional.
bool PackSolidColor(DWORD fourcc, DWORD colour, BYTE* out, int* count)
{
    if (!out)
        return false;
    const FrameFormatInfo* format = FindFrameFormat(fourcc);
    const int n = format ? PackUnit(*format, colour, out) : 0;
    if (n == 0)
        return false;
    if (count)
        *count = n;
    return true;
}

void BlendPatternRow(BYTE* dst, const BYTE pattern[8], uint32_t count, uint32_t weightDst, uint32_t weightPattern)
{
    uint32_t i = 0;
    // The pattern index restarts at 0 for every 8-byte group and for the tail, so the pattern
    // stays aligned to the start of dst.
    for (; count - i >= 8; i += 8)
        for (int k = 0; k < 8; ++k)
            dst[i + k] = BlendByte(dst[i + k], weightDst, pattern[k], weightPattern);
    for (int k = 0; i < count; ++i, ++k)
        dst[i] = BlendByte(dst[i], weightDst, pattern[k], weightPattern);
}

void BlendBytesRow(BYTE* dst, const BYTE* a, const BYTE* b, uint32_t count, uint32_t weightA, uint32_t weightB)
{
    // Each weight is capped separately, so their sum can reach 510; BlendByte then clamps the
    // result.
    weightA = weightA > 255 ? 255 : weightA;
    weightB = weightB > 255 ? 255 : weightB;
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = BlendByte(a[i], weightA, b[i], weightB);
}

HRESULT FillSolidColor(BYTE* frame, const tagPicProps* props, DWORD colour, const RECT* rect, int alpha, int field)
{
    // Alpha is clamped before validation. Only 255 overwrites the pixels, and any other value
    // blends.
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    if (!frame || !props)
        return E_INVALIDARG;
    RECT s, d;
    // Example: rect rows 10..20 become view rows 5..10. For field 1 the columns move right by one
    // row width, onto the second row of each pair. Rows 4..5 become 2..2, which is empty, so
    // S_FALSE is returned.
    if (field >= 0) {
        // The field view: each pair of rows is one row of twice the length,
        // the second field starting one row width in.
        const DWORD rowWidth = props->nRowWidth ? props->nRowWidth : props->nWidth;
        tagPicProps view = *props;
        view.nWidth = props->nWidth + rowWidth;
        view.nHeight = props->nHeight / 2;
        view.nRowWidth = rowWidth + rowWidth;
        HRESULT hr = ComputeFrameRects(props, props, &s, &d, false, rect, rect);
        if (hr != S_OK)
            return hr;
        d.top /= 2;
        d.bottom /= 2;
        if (field >= 1) {
            d.left += static_cast<LONG>(rowWidth);
            d.right += static_cast<LONG>(rowWidth);
        }
        if (d.top >= d.bottom)
            return S_FALSE;
        return FillSolidColor(frame, &view, colour, &d, alpha, -1);
    }

    const FrameFormatInfo* format = AcceptedFrameFormat(props);
    int planeOffsets[3] = {}, steps[3] = {};
    bool bottomUp = false;
    if (!format || !FramePlaneLayout(*format, props, planeOffsets, steps, &bottomUp, false))
        return E_INVALIDARG;
    HRESULT hr = ComputeFrameRects(props, props, &s, &d, false, rect, rect);
    if (hr != S_OK)
        return hr;
    // An empty rectangle writes nothing and reports S_FALSE.
    const int w = d.right - d.left, h = d.bottom - d.top;
    if (w <= 0 || h <= 0)
        return S_FALSE;
    const LONG rows = props->nHeight < 0 ? -props->nHeight : props->nHeight;
    // Bottom-up frames count rows from the bottom: with 100 rows, a rect of rows 10..20 starts at
    // row 80.
    const int y = bottomUp ? rows - d.bottom : d.top;
    int offsets[3] = {};
    if (!FramePixelOffsets(*format, props, d.left, y, offsets, false))
        return E_FAIL;
    BYTE packed[4] = {};
    const int count = PackUnit(*format, colour, packed);
    if (count == 0)
        return E_UNEXPECTED;
    BYTE* planes[3];
    for (int i = 0; i < 3; ++i)
        planes[i] = frame + planeOffsets[i] + offsets[i];
    const bool opaque = alpha == 255;
    BYTE pattern[8];

    switch (format->cls) {
    case FrameClass::Planar420: {
        // Chroma planes cover half the width and height, rounded down: w = 5, h = 3 give 2 by 1.
        // Plane p is filled with byte p of the unit.
        const int cw = w >> 1, ch = h >> 1;
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? cw : w, ph = p ? ch : h;
            if (opaque) {
                FillRows(planes[p], steps[p], ph, pw, &packed[p], 1);
            } else {
                std::memset(pattern, packed[p], sizeof pattern);
                BlendRows(planes[p], steps[p], ph, static_cast<uint32_t>(p ? cw : w & ~1), pattern, alpha);
            }
        }
        break;
    }
    case FrameClass::Rgb16:  // the 16-bit pixel, never blended
        FillRows(planes[0], steps[0], h, w, packed, count);
        break;
    default: {
        // Whole units (pixels, or 4:2:2 groups of two). A unit that repeats
        // within 8 bytes is blended against that pattern; another (3 bytes)
        // against a prepared row of the units.
        const int units = format->cls == FrameClass::Packed422 ? w / 2 : w;
        // Units of 1, 2 or 4 bytes repeat exactly within 8 bytes; a 4-byte unit makes a pattern of
        // two copies.
        if (8 % count == 0) {
            if (opaque) {
                FillRows(planes[0], steps[0], h, units, packed, count);
            } else {
                for (int k = 0; k < 8; ++k)
                    pattern[k] = packed[k % count];
                BlendRows(planes[0], steps[0], h, static_cast<uint32_t>(units) * count, pattern, alpha);
            }
            break;
        }
        const size_t bytes = static_cast<size_t>(units) * count;
        // If the allocation fails, E_OUTOFMEMORY is returned before any row is written.
        std::unique_ptr<BYTE[]> prepared(new (std::nothrow) BYTE[bytes]);
        if (!prepared)
            return E_OUTOFMEMORY;
        for (int x = 0; x < units; ++x)
            std::memcpy(&prepared[static_cast<size_t>(x) * count], packed, count);
        BYTE* row = planes[0];
        for (int r = 0; r < h; ++r, row += steps[0]) {
            if (opaque)
                std::memcpy(row, prepared.get(), bytes);
            else
                BlendBytesRow(row, row, prepared.get(), static_cast<uint32_t>(bytes),
                              static_cast<uint32_t>(255 - alpha), static_cast<uint32_t>(alpha));
        }
        break;
    }
    }
    return S_OK;
}
