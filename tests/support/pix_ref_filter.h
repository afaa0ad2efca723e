// Reference models of the image-filtering family, written from the masks and
// the division rules: plain loops over the window of every output sample,
// exact integer arithmetic, the rounding each rule names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vgtest::ref {

// ---- Convolution ----

// Precision of the reciprocal of a divisor that is neither 1 nor a positive
// power of two: single (variants 1 to 5) or double (the generic variant).
enum class Reciprocal { Single, Double };

// The output byte of a convolution sum S (wrapped to 32 bits) for a divisor.
uint8_t ConvolveOutput(int32_t s, int divisor, Reciprocal precision);

// dst(x, y, n) = output of sum over j < kH, i < kW of
// K[j * kW + i] * src(x + ax - i, y + ay - j, n); ch channels alike.
void Convolve(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height, int ch,
              const int32_t* K, int kW, int kH, int ax, int ay, int divisor, Reciprocal precision);

// The frame scaler's 3x3 sharpen (strength > 0) or soften (< 0) kernel and
// its divisor, for a strength in -50..50 other than 0.
void ScalerKernel(int strength, int32_t kernel[9], int* divisor);

// ---- Fixed masks ----

enum class Mask { Box3, Box5, Gauss3, Gauss5, Laplace5, HighPass3, Sharpen3, HighPass5 };
// Samples: 8u, 16s, 8s; results 8u or 16s as the kind says.
enum class Sample { U8, S16, S8 };

// One output sample of `mask` over a 5x5 window of samples (row-major, the
// centre at index 12; a 3x3 mask reads the inner nine) with the division and
// saturation of the mask for results of type `result`.
int32_t FixedOutput(Mask mask, Sample result, const int32_t* window5x5);

// Filters an image: for every destination pixel of width x height and every
// channel c < ch, except the fourth when `keepFourth`, the mask's result over
// the source window around (x, y). Source and destination samples of the
// given types; steps in bytes; the source addressed at pixel (0, 0).
void FixedFilter(Mask mask, Sample source, Sample result, const void* src, int srcStep, void* dst, int dstStep,
                 int width, int height, int ch, bool keepFourth);

}  // namespace vgtest::ref
