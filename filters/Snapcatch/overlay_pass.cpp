// The overlay passes of one frame: ask, check, extract the alpha, convert,
// blend, hand back.
#include <algorithm>
#include <cmath>
#include "imaging/alpha_plane.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "overlay_blend.h"
#include "snapcatch.h"

namespace snapcatch {

namespace {

// Blends one answer of GetOverlay into the frame; the outcome for
// ReleaseOverlay.
HRESULT BlendOneOverlay(const OverlayFrame& frame, OverlayBuffers& buffers, POINT pos, SIZE size, int stride,
                        BYTE* bits, int parity)
{
    // Overlay bits have four bytes per pixel. A positive height is a bottom-up overlay and a
    // negative one top-down.
    const LONG w = size.cx, h = size.cy;
    if (!bits || w < 1 || h == 0)
        return E_INVALIDARG;
    // Rows shorter than the width would be read past the overlay's end.
    if (stride < 0 || static_cast<int64_t>(stride) < 4 * static_cast<int64_t>(w))
        return E_INVALIDARG;
    const int64_t rows = h < 0 ? -static_cast<int64_t>(h) : h;
    // The row width in pixels is the larger of the width and the stride's pixel count: width 100
    // with stride 512 gives 128.
    const uint32_t R = std::max<uint32_t>(static_cast<uint32_t>(w), static_cast<uint32_t>(stride) / 4);
    // Both the overlay's byte count and its row count must fit the 32-bit sizes used below.
    if (rows * R * 4 > 0xFFFFFFFFll || rows > 0x7FFFFFFF)
        return E_INVALIDARG;
    // The frame must lie inside the sample's buffer.
    const DWORD frameBytes = GetPicImageSize(&frame.geometry);
    if (frameBytes == 0 || frameBytes > frame.capacity)
        return VFW_E_BUFFER_OVERFLOW;
    const int64_t frameRows = frame.geometry.nHeight < 0 ? -int64_t(frame.geometry.nHeight) : frame.geometry.nHeight;
    // An overlay lying wholly right of, below, left of or above the frame gives S_FALSE. For
    // example, x −100 with width 100 ends at 0.
    if (pos.x >= static_cast<int64_t>(frame.geometry.nWidth) || pos.y >= frameRows || int64_t(pos.x) + w <= 0 ||
        int64_t(pos.y) + rows <= 0)
        return S_FALSE;

    const DWORD fcc = frame.geometry.fccType;
    const bool rgbFrame = IsRgbFourcc(fcc);
    // For an RGB frame the plane keeps the overlay's stored row order, and the blend is told the
    // plane is bottom-up when the height is positive.
    const bool bottomUp = rgbFrame && h > 0;
    BYTE* plane = nullptr;
    // A plane that can't be sized stays null. An ARGB32 frame still blends from its own alpha; any
    // other frame then gets E_INVALIDARG from BlendOverlay.
    if (SUCCEEDED(buffers.alphaPlane.SetSize(static_cast<DWORD>(rows * R * 2)))) {
        plane = buffers.alphaPlane.Data();
        // An RGB32 frame is blended straight from the ARGB bits, whose rows
        // the plane would copy in their own order: the blend reads the alpha
        // bytes where they are.
        if (fcc == kFrameRGB32) {
            const tagPicProps S{fcc, static_cast<DWORD>(w), h, R};
            const RECT dst{pos.x, pos.y, static_cast<LONG>(pos.x + w), static_cast<LONG>(pos.y + rows)};
            return BlendOverlayOwnAlpha(bits, frame.bits, &S, &frame.geometry, &dst, parity);
        }
        const bool reverse = !rgbFrame && h > 0;  // a top-down plane from a bottom-up overlay
        // Each overlay row gives one plane row of R bytes, read from the ARGB bits at the stride.
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t from = reverse ? rows - 1 - r : r;
            ExtractAlphaPlane(plane + r * R, bits + from * stride, R);
        }
    }

    const tagPicProps S{fcc, static_cast<DWORD>(w), h, R};
    BYTE* source = bits;
    // Other frame formats need the ARGB overlay converted into the frame's format, with the same
    // width, height and row width, through a scratch buffer. ARGB32 and RGB32 frames use the bits
    // as they are.
    if (fcc != kFrameARGB32 && fcc != kFrameRGB32) {
        const tagPicProps argb{kFrameARGB32, static_cast<DWORD>(w), h, R};
        const int scratch = GetFrameScratchSize(&argb, &S);
        const DWORD image = GetPicImageSize(&S);
        if (scratch <= 0 || image == 0)
            return E_INVALIDARG;
        HRESULT hr = buffers.scratch.SetSize(static_cast<DWORD>(scratch));
        if (SUCCEEDED(hr))
            hr = buffers.converted.SetSize(image);
        if (FAILED(hr))
            return hr;
        hr = ConvertFrame(bits, buffers.converted.Data(), &argb, &S, nullptr, nullptr, true, buffers.scratch.Data());
        if (FAILED(hr))
            return hr;
        source = buffers.converted.Data();
    }
    // The rectangle covers the whole overlay at its position; clipping to the frame is left to the
    // blend.
    const RECT dst{pos.x, pos.y, static_cast<LONG>(pos.x + w), static_cast<LONG>(pos.y + rows)};
    return BlendOverlay(source, plane, frame.bits, -1, &S, &frame.geometry, bottomUp, nullptr, &dst, parity);
}

}  // namespace

void RunOverlayPasses(IGrabberOverlayCallback* callback, const OverlayFrame& frame, OverlayBuffers& buffers)
{
    // An interlaced frame gets one pass per field, and each pass asks for overlays at its own
    // time.
    const int passes = frame.interlace != 0 ? 2 : 1;
    POINT pos{0, 0};
    SIZE size{0, 0};
    int stride = 0;
    BYTE* bits = nullptr;
    const bool rgbFrame = IsRgbFourcc(frame.geometry.fccType);
    for (int pass = 0; pass < passes; ++pass) {
        // The second pass is half a frame later, and the halving is integer division done before
        // the conversion. With start 1000000, rate 1, segment start 0 and duration 400000, the
        // passes ask at 1000000 and 1200000.
        const double offset = static_cast<double>((pass * frame.duration) / 2);
        const auto when = static_cast<REFERENCE_TIME>(std::trunc(static_cast<double>(frame.start) * frame.segmentRate +
                                                                 static_cast<double>(frame.segmentStart) + offset));
        // A positive interlace puts field 1 in the first pass, and a negative one puts it in the
        // second.
        const int field1Pass = frame.interlace > 0 ? 0 : 1;
        for (int k = 0;; ++k) {
            int index = k;
            // pos, size, stride and bits keep their last values between calls and passes; only the
            // index is set to k again.
            const HRESULT got = callback->GetOverlay(when, frame.mediaStart, &pos, &size, &stride, &bits, &index);
            HRESULT outcome = E_INVALIDARG;
            if (got == S_OK) {
                // A bottom-up RGB overlay (positive height) swaps which stored row of each pair a
                // field maps to. With interlace 1, pass 0 then gives parity 1.
                const int f = rgbFrame && size.cy > 0 ? 1 : 0;
                const int parity = frame.interlace == 0 ? -1 : (pass == field1Pass ? f : 1 - f);
                outcome = BlendOneOverlay(frame, buffers, pos, size, stride, bits, parity);
            }
            // Every GetOverlay is answered with ReleaseOverlay and an outcome, whether or not it
            // succeeded. When nothing was got, the outcome is E_INVALIDARG.
            callback->ReleaseOverlay(bits, outcome);
            // The callback keeps this pass asking by leaving index negative; an index of 0 or
            // above ends it.
            if (index >= 0)
                break;
        }
    }
}

}  // namespace snapcatch
