// Reference models of the integer derivative masks and of the whole-image
// 16u filters, written from the masks: the weighted window sum in exact
// integers (no flipping), then the limit or the rounded division each names.
#pragma once

#include "pix_ref_filter.h"

namespace vgtest::ref {

// x masks left minus right (Scharr x right minus left), y masks lower minus
// upper; the 5x5 ones are the products of 5-tap rows and columns.
enum class Deriv {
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

// The weight of pixel (x + i, y + j) of the mask, i and j in -r..r; r of
// the mask (1 or 2).
int DerivWeight(Deriv mask, int i, int j);
int DerivRadius(Deriv mask);

// dst = the weighted sum over the window, limited to 0..255 (8u results) or
// -32768..32767 (16s results); samples 8u, 8s or 16s; ch channels, the
// fourth of each pixel left alone when keepFourth.
void DerivFilter(Deriv mask, Sample source, Sample result, const void* src, int srcStep, void* dst, int dstStep,
                 int width, int height, int ch, bool keepFourth);

// The 16u whole-image filters (Box3, Box5, Gauss3, Gauss5): the weighted
// sum divided to nearest (Gauss 3x3 halves to even; the odd divisors have no
// halves).
void FixedFilter16u(Mask mask, const uint16_t* src, int srcStep, uint16_t* dst, int dstStep, int width, int height,
                    int ch, bool keepFourth);

}  // namespace vgtest::ref
