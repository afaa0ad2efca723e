// Frame descriptions and geometry.
#include "imaging/frame_format.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "frame_layout.h"

namespace {

int64_t RowPixels(const tagPicProps* frame)
{
    return frame->nRowWidth ? frame->nRowWidth : frame->nWidth;
}

int64_t Rows(const tagPicProps* frame)
{
    // The value is widened before it is negated, so the most negative height still gives a
    // positive row count.
    return frame->nHeight < 0 ? -static_cast<int64_t>(frame->nHeight) : frame->nHeight;
}

int64_t PackedRowStep(int64_t s, unsigned bits)
{
    // Bytes in a row of s pixels at this bit depth, rounded up to a multiple of 4: s = 5 at 24
    // bits gives 15 bytes, then (15 + 3) & ~3 = 16.
    return ((s * bits) / 8 + 3) & ~static_cast<int64_t>(3);
}

// A layout that fits an int is exactly a frame the raw format helpers carry.
static_assert(kMaxRawImageBytes == INT_MAX);

bool FitsInt(int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

// round() of the clipping steps: half away from zero, then toward zero; NaN
// and values outside the int range give INT_MIN, as the processor's
// conversion does.
LONG RoundAway(double v)
{
    // Examples: 2.5 gives 3, -2.5 gives -3, 2.49 gives 2.
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    // Written as a negated range test so that NaN, for which every comparison is false, also lands
    // on INT_MIN.
    if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX)))
        return INT_MIN;
    return static_cast<LONG>(r);
}

// The rectangle arithmetic runs on 64-bit edges, so that no given
// rectangle (edges anywhere in the LONG range) can overflow a sum.
struct Rect64 {
    // Right and bottom are exclusive edges, as the emptiness tests in Outside and
    // ComputeFrameRects assume (right <= left is empty).
    int64_t left, top, right, bottom;
};

Rect64 Widen(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

LONG Narrow(int64_t v)
{
    // Clamps to the int range before the cast, so an edge that clipping pushed past it ends at
    // INT_MIN or INT_MAX instead of wrapping.
    return static_cast<LONG>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

// Left down to even, right up to even; a right edge that rounding would move
// past its frame's width is rounded down instead, so that a transfer beside
// an RGB frame of odd width stays inside that frame.
void AlignEven(Rect64& r, const tagPicProps* frame)
{
    // Clearing bit 0 rounds toward negative infinity: 3 becomes 2 and -3 becomes -4.
    r.left &= ~static_cast<int64_t>(1);
    const int64_t up = (r.right + 1) & ~static_cast<int64_t>(1);
    // Width 5: a right edge of 5 would round up to 6, so it becomes 4; a right edge of 3 becomes
    // 4; an edge already past the frame, such as 7, still rounds up to 8.
    r.right = (up > frame->nWidth && r.right <= frame->nWidth) ? (r.right & ~static_cast<int64_t>(1)) : up;
}

bool Outside(const Rect64& r, const tagPicProps* frame)
{
    // True when the rectangle is empty or shares no pixel with the frame, rows counted by the
    // height's magnitude.
    return r.right < 0 || r.left >= frame->nWidth || r.bottom < 0 || r.top >= Rows(frame) || r.right <= r.left ||
           r.bottom <= r.top;
}

// The layout of three planes one after the other: luma of s x h bytes, then
// two chroma planes of luma / chromaDivisor bytes with half the luma step, V
// before U when vFirst. False when the planes do not fit an int.
bool ThreePlanes(int64_t s, int64_t h, int64_t chromaDivisor, bool vFirst, int64_t off[3], int64_t step[3])
{
    // Example s = 640, h = 480, divisor 4: luma 307200, chroma 76800, so U and V start at 307200
    // and 384000 (swapped when vFirst), each with step 320; off[0] is left as the caller set it.
    const int64_t luma = s * h, chroma = luma / chromaDivisor;
    off[1] = vFirst ? luma + chroma : luma;
    off[2] = vFirst ? luma : luma + chroma;
    step[0] = s;
    step[1] = step[2] = s / 2;
    // Only the total of all three planes is checked; every offset lies below it, so each fits too.
    return FitsInt(luma + 2 * chroma);
}

}  // namespace

bool AcceptsFrame(const FrameFormatInfo& format, const tagPicProps* frame)
{
    // A nonzero row width narrower than the image is refused; zero means rows of nWidth pixels.
    if (frame->nRowWidth != 0 && frame->nRowWidth < frame->nWidth)
        return false;
    // YUV formats also need an even width and row width, so halving a row for chroma in
    // ThreePlanes and FramePixelOffsets drops no column.
    return !format.raw->yuv || !((frame->nWidth & 1) || (frame->nRowWidth & 1));
}

const FrameFormatInfo* AcceptedFrameFormat(const tagPicProps* frame)
{
    if (!frame)
        return nullptr;
    // Null when the FourCC has no table row or the frame's dimensions fail AcceptsFrame.
    const FrameFormatInfo* f = FindFrameFormat(frame->fccType);
    return f && AcceptsFrame(*f, frame) ? f : nullptr;
}

bool GetFrameFormatInfo(const tagPicProps* frame, bool* isYuv, bool* isPlanar, unsigned* bitsPerPixel)
{
    const FrameFormatInfo* f = AcceptedFrameFormat(frame);
    if (!f)
        return false;
    // Each out pointer is optional; a null one is skipped.
    if (isYuv)
        *isYuv = f->raw->yuv != 0;
    if (isPlanar)
        *isPlanar = f->raw->planar != 0;
    if (bitsPerPixel)
        *bitsPerPixel = f->raw->bits;
    return true;
}

bool IsFrameFormatSupported(const tagPicProps* frame, bool asTarget)
{
    const FrameFormatInfo* f = AcceptedFrameFormat(frame);
    // Formats marked IntoOnly are reported as supported only when asked about as a target.
    return f && (asTarget || f->conversions != FrameConversions::IntoOnly);
}

int GetFrameScratchSize(const tagPicProps* a, const tagPicProps* b)
{
    // Errors come back as negative ints, so callers tell a size from a failure by its sign.
    if (!a || !b)
        return E_INVALIDARG;
    // The widest of the four widths, rounded up to a multiple of 8, times the taller frame's rows,
    // times 8 bytes: widths 100, 0, 203, 0 with heights 100 and -150 give 208 x 150 x 8 = 249600.
    DWORD w = a->nWidth;
    for (DWORD v : {a->nRowWidth, b->nWidth, b->nRowWidth})
        if (v > w)
            w = v;
    const int64_t width = (static_cast<int64_t>(w) + 7) & ~static_cast<int64_t>(7);
    const int64_t h = Rows(a) > Rows(b) ? Rows(a) : Rows(b);
    const int64_t size = h * width * 8;
    return size > INT_MAX ? E_OUTOFMEMORY : static_cast<int>(size);
}

bool FramePlaneLayout(const FrameFormatInfo& format, const tagPicProps* frame, int offsets[3], int steps[3],
                      bool* bottomUp, bool packedAsPlanar)
{
    const int64_t s = RowPixels(frame), h = Rows(frame);
    if (h > INT_MAX)
        return false;
    const bool vFirst = format.chroma == FrameChromaOrder::VU;
    int64_t off[3] = {0, 0, 0}, step[3] = {0, 0, 0};
    int planes = 3;
    // Three layouts: 4:2:0 with each chroma plane a quarter of luma; packed 4:2:2 described as
    // planar when packedAsPlanar is set, each chroma plane half of luma; otherwise one interleaved
    // plane.
    if (format.cls == FrameClass::Planar420) {
        if (!ThreePlanes(s, h, 4, vFirst, off, step))
            return false;
    } else if (packedAsPlanar && format.cls == FrameClass::Packed422) {
        if (!ThreePlanes(s, h, 2, vFirst, off, step))
            return false;
    } else {
        planes = 1;
        step[0] = PackedRowStep(s, format.raw->bits);
        if (!FitsInt(step[0] * h))
            return false;
        // bottomUp is only ever set here, never cleared, so the caller's initial value stands for
        // YUV, planar and top-down frames.
        if (!format.raw->yuv && frame->nHeight > 0 && bottomUp)
            *bottomUp = true;
    }
    // A one-plane layout writes only entry 0; entries 1 and 2 of the caller's arrays keep what
    // they held.
    for (int i = 0; i < planes; ++i) {
        offsets[i] = static_cast<int>(off[i]);
        steps[i] = static_cast<int>(step[i]);
    }
    return true;
}

bool GetFramePlaneLayout(const tagPicProps* frame, int offsets[3], int steps[3], bool* bottomUp, bool packedAsPlanar)
{
    const FrameFormatInfo* f = AcceptedFrameFormat(frame);
    return f && FramePlaneLayout(*f, frame, offsets, steps, bottomUp, packedAsPlanar);
}

bool FramePixelOffsets(const FrameFormatInfo& format, const tagPicProps* frame, int x, int y, int offsets[3],
                       bool packedAsPlanar)
{
    const int64_t s = RowPixels(frame);
    const unsigned bits = format.raw->bits;
    int64_t o[3] = {0, 0, 0};
    // Offsets count from each plane's own start: 4:2:0 with s = 640, x = 10, y = 5 gives luma 3210
    // and chroma 2 x 320 + 5 = 645.
    if (format.cls == FrameClass::Planar420) {
        o[0] = static_cast<int64_t>(y) * s + x;
        o[1] = o[2] = static_cast<int64_t>(y / 2) * (s / 2) + x / 2;
    } else if (packedAsPlanar && format.cls == FrameClass::Packed422) {
        o[0] = static_cast<int64_t>(y) * s + x;
        // 4:2:2 keeps one chroma row per luma row at half its width, and s is even, so the halved
        // luma offset is the chroma offset.
        o[1] = o[2] = o[0] / 2;
    } else {
        // Packed rows use the padded step: RGB24 with s = 641 has step 1924, so x = 2, y = 1 lands
        // at 1924 + 6 = 1930.
        o[0] = static_cast<int64_t>(y) * PackedRowStep(s, bits) + (static_cast<int64_t>(x) * bits) / 8;
    }
    // Entries 1 and 2 are written even for one-plane formats, where they stay zero.
    for (int i = 0; i < 3; ++i) {
        if (!FitsInt(o[i]))
            return false;
        offsets[i] = static_cast<int>(o[i]);
    }
    return true;
}

bool GetFramePixelOffsets(const tagPicProps* frame, int x, int y, int offsets[3], bool packedAsPlanar)
{
    const FrameFormatInfo* f = AcceptedFrameFormat(frame);
    return f && FramePixelOffsets(*f, frame, x, y, offsets, packedAsPlanar);
}

HRESULT ComputeFrameRects(const tagPicProps* srcFrame, const tagPicProps* dstFrame, RECT* srcRect, RECT* dstRect,
                          bool scale, const RECT* srcIn, const RECT* dstIn)
{
    if (!srcFrame || !dstFrame || !srcRect || !dstRect)
        return E_INVALIDARG;
    Rect64 s, d;
    // A null rectangle means the whole frame; a given one must be non-empty, else E_INVALIDARG.
    if (srcIn) {
        s = Widen(*srcIn);
        if (s.left >= s.right || s.top >= s.bottom)
            return E_INVALIDARG;
    } else {
        s = {0, 0, srcFrame->nWidth, Rows(srcFrame)};
    }
    if (dstIn) {
        d = Widen(*dstIn);
        if (d.left >= d.right || d.top >= d.bottom)
            return E_INVALIDARG;
    } else {
        d = {0, 0, dstFrame->nWidth, Rows(dstFrame)};
    }

    // Columns are aligned to even edges unless both frames are RGB.
    const bool even = !IsRgbFourcc(srcFrame->fccType) || !IsRgbFourcc(dstFrame->fccType);
    const int64_t one = 1;
    if (even) {
        s.left &= ~one;
        s.right = (s.right + 1) & ~one;
        d.left &= ~one;
        d.right = (d.right + 1) & ~one;
    }

    double fx = 1.0, fy = 1.0;
    // With scaling each axis keeps its own factor; without it both rectangles are cut from their
    // top-left to the smaller width and height, so the factors stay 1.
    if (scale) {
        fx = static_cast<double>(d.right - d.left) / static_cast<double>(s.right - s.left);
        fy = static_cast<double>(d.bottom - d.top) / static_cast<double>(s.bottom - s.top);
    } else {
        const int64_t w = (s.right - s.left) < (d.right - d.left) ? s.right - s.left : d.right - d.left;
        const int64_t h = (s.bottom - s.top) < (d.bottom - d.top) ? s.bottom - s.top : d.bottom - d.top;
        s.right = s.left + w;
        d.right = d.left + w;
        s.bottom = s.top + h;
        d.bottom = d.top + h;
    }

    const int64_t sw = srcFrame->nWidth, dw = dstFrame->nWidth;
    const int64_t sh = Rows(srcFrame), dh = Rows(dstFrame);
    // An edge clipped on one side moves the matching edge of the other by the scaled overshoot:
    // with fx = 2 and s.left = -10, d.left rises by 20 and s.left becomes 0. Source edges go
    // first, so a destination clip sees the source already trimmed.
    if (s.top < 0) {
        d.top -= RoundAway(static_cast<double>(s.top) * fy);
        s.top = 0;
    }
    if (d.top < 0) {
        s.top -= RoundAway(static_cast<double>(d.top) / fy);
        d.top = 0;
    }
    if (s.left < 0) {
        d.left -= RoundAway(static_cast<double>(s.left) * fx);
        s.left = 0;
    }
    if (d.left < 0) {
        s.left -= RoundAway(static_cast<double>(d.left) / fx);
        d.left = 0;
    }
    if (s.right > sw) {
        d.right -= RoundAway(static_cast<double>(s.right - sw) * fx);
        s.right = sw;
    }
    if (d.right > dw) {
        s.right -= RoundAway(static_cast<double>(d.right - dw) / fx);
        d.right = dw;
    }
    if (s.bottom > sh) {
        d.bottom -= RoundAway(static_cast<double>(s.bottom - sh) * fy);
        s.bottom = sh;
    }
    if (d.bottom > dh) {
        s.bottom -= RoundAway(static_cast<double>(d.bottom - dh) / fy);
        d.bottom = dh;
    }

    // Clipping by rounded amounts can leave odd edges, so alignment runs again; without scaling
    // the widths are then made equal once more, as the two frames may round differently.
    if (even) {
        AlignEven(s, srcFrame);
        AlignEven(d, dstFrame);
        if (!scale) {
            const int64_t w = (s.right - s.left) < (d.right - d.left) ? s.right - s.left : d.right - d.left;
            s.right = s.left + w;
            d.right = d.left + w;
        }
    }

    *srcRect = {Narrow(s.left), Narrow(s.top), Narrow(s.right), Narrow(s.bottom)};
    *dstRect = {Narrow(d.left), Narrow(d.top), Narrow(d.right), Narrow(d.bottom)};
    // Both rectangles are written even when S_FALSE reports that either one ended empty or outside
    // its frame.
    return (Outside(s, srcFrame) || Outside(d, dstFrame)) ? S_FALSE : S_OK;
}
