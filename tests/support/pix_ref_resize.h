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
//   cubic      taps k - 1 .. k + 2 kept inside the image (k + 1 at the first
//              index, k - 1 at the second-last, k - 2 with t = 2 at the last);
//              generic set in double, SIMD sets with their four-wide form
//              (1/3 as 0x3EAAAAAA, + 0x3F000002) on the leading multiple of
//              four of a one-channel row or column and the scalar form (/3,
//              + the double 0.5000001) on the rest
//   Lanczos-3  taps k - 2 .. k + 3 with the six weights of t, rows and
//              columns beyond the image read its edge (folded weights summed
//              first); generic set in double, SIMD sets in float with the
//              one-channel interior summed in order A or B by the column's
//              record alignment (even index: A), the edge columns in their
//              own groupings
#pragma once

#include <array>
#include <cstdint>

#include "pix/pix_resize.h"

namespace vgtest {

struct RefResizeRequest {
    PixSize srcSize;
    PixRect roi;
    PixSize dstSize;
    double xFactor;
    double yFactor;
    int pixelStep = 1;  // elements per pixel: 1, 3 or 4
    int channels = 1;   // channels written: 1, 3 or 4 (3 of 4: AC4)
    ResizeElementType type = ResizeType8u;
    ResizeKind kind = ResizeKindLinear;
    int sizeMode = 1;     // 1: scale factors; 0: source distances
    double xShift = 0.0;  // added to the first position
    double yShift = 0.0;
    bool floatMath = false;  // the SIMD sets' arithmetic (single precision), not the generic set's
    int areaOrder = 0;       // area float sums: 0 double (generic), 1 float with four-lane
                             // runs (variant 1), 2 float with blocks of eight and even/odd
                             // pairs (variants 2 to 5); see RefResizeArea
};

struct RefResizePlan {
    PixStatus status;
    ResizeKind kind;  // after the lowering for small sources
    int dstWidth;
    int dstHeight;
};

// The checks every driver makes first (sizes, ROI origin, destination size,
// factors), in their order.
PixStatus RefResizeCheck(const RefResizeRequest& rq);

// The status of the request's checks (pointers are not looked at), the kind
// that runs and the size written.
RefResizePlan RefResizePlanOf(const RefResizeRequest& rq);

// Writes the planned block. src is the image's first pixel; steps are in bytes. Only the
// channels resized are written (an AC4 pixel keeps its fourth element).
RefResizePlan RefResize(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep);

// The six Lanczos-3 weights of fraction t: the generic builder's (double,
// strict (-3, 3) test) or the SIMD sets' (single precision, distances held at
// 3, sum L0 + L1 + L3 + L2 + L4 + L5).
std::array<float, 6> RefLanczosWeights(float t, bool simd);
// Entry i (0 .. 301) of the Lanczos-3 table, from the formula.
float RefLanczos3Table(int i);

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

}  // namespace vgtest

namespace vgtest {

// Packed 4:2:2 resize (PixResizeYUV422): the operation's checks in their
// order, then per destination byte its source position (long double sums
// when floatMath is false, the generic variant; double otherwise), taps
// held inside the image, and the value: nearest and linear exact; cubic in
// long double with float coefficients (generic), or for the SIMD variants
// the four-lane form on the leading even number of pairs (at least two) and
// the single-pair form on the rest; area from the row and pair schedules
// (shared items with at most 1e-7 left stepped past, a widened destination
// the mean of the ROI, rows beyond the ROI and pairs beyond those read
// skipped), in double (generic) or float, exact when both reciprocals are
// whole. Uses rq's srcSize, roi, dstSize, factors, kind and floatMath.
RefResizePlan RefResizeYUV422(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep);

}  // namespace vgtest
