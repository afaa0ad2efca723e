// Reference models of the frame scaler and of the separable resampler,
// written from their routes and formulas over the primitives' reference
// models: every weight computed where it is used, plain loops, no shared
// tables.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow_types.h"
#include "platform/types.h"
#include "framework/raw_format.h"

namespace vgtest {

// Kernel value of kind (0 box, 64 bilinear, 65 Blackman, 66 Hamming, 67
// Gaussian) with radius r at distance x.
double RefResampleWeight(int kind, double r, double x);
// The kind's radius after the radius mode; negative for an unknown kind.
double RefResampleRadius(int kind, int radiusMode, int radiusParam);

// One pass's taps for target position i: first source index, fixed-point
// weights (Q8 vertically as unsigned 16-bit, Q7 horizontally as bytes) in
// tap order. False for a position with no usable weight (the vertical pass).
struct RefTaps {
    int first = 0;
    std::vector<int> weight;
};
bool RefVerticalTaps(int kind, double radius, int srcSize, int dstSize, int i, RefTaps* taps);
bool RefHorizontalTaps(int kind, double radius, int srcSize, int dstSize, int j, RefTaps* taps);

// The whole resample of a byte image: the vertical pass first (into an
// intermediate of the source width), then the horizontal one; equal sizes
// copy. E_POINTER, E_INVALIDARG, E_FAIL as the resampler.
HRESULT RefResampleImage(const uint8_t* src, uint8_t* dst, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                         int srcStep, int dstStep, int kind, int radiusMode = 0, int radiusParam = 0);

// The frame scaler on processor variant `variant` (the primitives' per-variant
// rounding). Same arguments and results as ScaleFrame without the scratch.
HRESULT RefScaleFrame(const BYTE* src, BYTE* dst, const tagPicProps* srcProps, const tagPicProps* dstProps,
                      const RECT* srcRect, const RECT* dstRect, int mode, int sharpen, int variant);

}  // namespace vgtest
