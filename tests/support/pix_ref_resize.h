// Reference model of the resize family, written from the formulas: every
// destination pixel is computed on its own from the source, with no row
// buffers and no tables shared between pixels.
//
//   position   p_j = start + step + step + ... (j additions, in double)
//   index      k = trunc(p + 1e-7)
//   Q14 weight trunc(f * 16384 + 1e-7)
//   linear     at the image's last row or column the tap moves back one and
//              the second tap takes the whole weight; 8u rounds twice
//              ((a*w0 + b*w1 + 128) >> 8, then (u*(16384 - w) + l*w + 2^19) >> 20),
//              16u/16s round half up in Q14 at both stages, 32f computes
//              a + (b - a)*t and u*(1 - t) + l*t in double (generic set) or float
//   nearest    the pixel under the destination pixel's centre, (j + 0.5)/factor;
//              an index past the image's edge stays on the edge
#pragma once

#include <cstdint>

#include "pix/pix_resize.h"

namespace vgtest {

struct RefResizeRequest {
    PixSize srcSize;
    PixRect roi;
    PixSize dstSize;
    double xFactor;
    double yFactor;
    int pixelStep = 1; // elements per pixel: 1, 3 or 4
    int channels = 1;  // channels written: 1, 3 or 4 (3 of 4: AC4)
    ResizeElementType type = ResizeType8u;
    ResizeKind kind = ResizeKindLinear;
    int sizeMode = 1;     // 1: scale factors; 0: source distances
    double xShift = 0.0;  // added to the first position
    double yShift = 0.0;
    bool floatMath = false; // 32f linear in single precision (the SIMD sets)
    int areaOrder = 0;      // area float sums: 0 double (generic), 1 float with four-lane
                            // runs (variant 1), 2 float with blocks of eight and even/odd
                            // pairs (variants 2 to 5); see RefResizeArea
};

struct RefResizePlan {
    PixStatus status;
    ResizeKind kind; // after the lowering for small sources
    int dstWidth;
    int dstHeight;
};

// The checks every driver makes first (sizes, ROI origin, destination size,
// factors), in their order.
PixStatus RefResizeCheck(const RefResizeRequest& rq);

// The status of the request's checks (pointers are not looked at), the kind
// that runs and the size written.
RefResizePlan RefResizePlanOf(const RefResizeRequest& rq);

// Writes the planned block for a nearest or linear plan (other kinds write
// nothing). src is the image's first pixel; steps are in bytes. Only the
// channels resized are written (an AC4 pixel keeps its fourth element).
RefResizePlan RefResize(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep);

// Area averaging (kind 8 with both factors at most 1, which is where the
// 8-bit operations send it; RefResizePlanOf and RefResize hand such requests
// here). Every destination pixel is the mean of its sx by sy source block
// (sx = 1/xFactor): rows and columns cut by the block's border count with
// the part inside, a row or column whose remaining part is at most 1e-7 is
// stepped past, a destination widened to one pixel is the mean of the whole
// ROI along that axis, and columns beyond those read count as zero. Case 0
// (both reciprocals whole) sums 8u and 16u exactly; otherwise each column's
// rows and each pixel's columns are summed in the precision and order that
// areaOrder names. 8u and 16u results are trunc(sum * scale + 0.5),
// saturated. With null images only the plan is made.
bool RefAreaRoute(const RefResizeRequest& rq);
RefResizePlan RefResizeArea(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep);

} // namespace vgtest
