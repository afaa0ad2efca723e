// Reference models of the single-precision fixed masks, written from the
// masks: every output adds its terms in the grouping the kernels' formulas
// give (column values first, then the row, or the rows first for the 5x5
// row-first masks), so every variant must match it bit for bit.
#pragma once

namespace vgtest::ref {

enum class Mask32f {
    Box3,
    Gauss3,
    HighPass3,
    Sharpen3,
    Box5,
    HighPass5,
    Laplace5,
    Gauss5,
    // 3x3 derivatives (x: left minus right, Scharr x right minus left; y:
    // lower minus upper) and the 5x5 row-first derivatives.
    PrewittX,
    SobelX,
    PrewittY,
    SobelY,
    ScharrX,
    ScharrY,
    SecondX,
    SecondY,
    Deriv5X,
    Deriv5Y,
    Second5X,
    Second5Y,
};

// Filters width x height pixels of ch floats (4 for C4 and AC4; the fourth
// of every destination pixel kept when keepFourth); the source addressed at
// pixel (0, 0) with its border around. Box5 carries its column sums down
// from the window of row 0 as the box 5x5 driver does (slideBox5), or adds
// them afresh for every row.
void FixedFilter32f(Mask32f mask, const float* src, int srcStep, float* dst, int dstStep, int width, int height, int ch,
                    bool keepFourth, bool slideBox5 = true);

}  // namespace vgtest::ref
