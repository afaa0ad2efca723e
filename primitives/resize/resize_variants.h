// Internal to the pixel library (and its tests): the resize family's
// per-variant entries and drivers, the kernel table they pick from, and the
// records they build for the kernels.
#pragma once

#include <cstdint>

#include "pix/pix_resize.h"

// Column weights of a linear resize of 8u, 16u or 16s data: Q14 weights of
// the source column at the offset (w0) and of the one after it (w1), w0 + w1 =
// 16384.
struct ResizeLinearWeightPair {
    int16_t w0;
    int16_t w1;
};

// Weights of a four-tap resize: taps -1, 0, +1, +2 of one destination column
// or row. Arrays of them start on 16-byte boundaries.
struct ResizeTap4Weights {
    float w[4];
};

// Weights of a six-tap (Lanczos-3) resize: taps -2 .. +3 of one destination
// column or row, records back to back (24 bytes). In a table that starts on a
// 16-byte boundary, record j starts on one exactly when j is even.
struct ResizeTap6Weights {
    float w[6];
};

// The Lanczos-3 kernel L(x) = 3 sin(pi x) sin(pi x / 3) / (pi x)^2, L(0) = 1,
// sampled at x = k/100 for k = 0 .. 300, plus entry 301 = 0. Computed once
// from the formula in double and rounded to float; entries 100, 200, 300 and
// 301 are exactly 0.
extern const float* const ResizeLanczos3Table;
inline constexpr int ResizeLanczos3TableSize = 302;

// Six normalised Lanczos-3 weights per fraction t (the position of the
// destination sample after tap 0). _v0 works in double and rounds each weight
// once; _v5 (every SIMD variant) works in single precision and reads the
// table it is given. Both write nothing for a count below 1.
void ResizeLanczosWeights_v0(const float* fractions, int count, ResizeTap6Weights* weights);
void ResizeLanczosWeights_v5(const float* fractions, int count, ResizeTap6Weights* weights, const float* table);

// Internal entries of the family, from resize_ops.def. ResizeDriver takes
// one resize request with every option the drivers know. pSrc and pDst point
// at the first pixel of the image, or, with `planar`, at arrays of plane
// pointers (three planes, four when channels is 4) resized one by one with
// the common steps. Steps are in bytes. sizeMode 1: the factors are scale
// factors (destination pixels per source pixel); sizeMode 0: they are source
// distances between neighbouring destination pixels. The shifts move the
// first source position; callers keep them inside the image.
#define PIX_LIST_FILE "resize/resize_ops.def"
#include "pix_list_declare.h"

// ---- Kernel table ----

inline constexpr int ResizeKernelSlots = 48;

// Family bases within a set (slot = base + element type).
enum : int {
    ResizeSlotNearestC3 = 0,
    ResizeSlotNearestC1 = 4,
    ResizeSlotNearestC4 = 8,
    ResizeSlotLinearC3C4 = 12,
    ResizeSlotLinearC1 = 16,
    ResizeSlotCubicC3C4 = 20,
    ResizeSlotCubicC1 = 23,
    ResizeSlotTap4C3C4 = 26,
    ResizeSlotTap4C1 = 30,
    ResizeSlotLanczosC3C4 = 34,
    ResizeSlotLanczosC1 = 37,
    ResizeSlotTap6C3C4 = 40,
    ResizeSlotTap6C1 = 44,
};

// Steps and offsets in elements; pSrc is the element at the ROI origin.
typedef void ResizeNearestKernelFn(const void* pSrc, void* pDst, int dstStep, int dstWidth, int dstHeight,
                                   const int32_t* rowOffsets, const int32_t* colOffsets, int pixelStep);
typedef void ResizeLinearKernelFn(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                  const int32_t* rowOffsets, const int32_t* colOffsets, const void* rowWeights,
                                  const void* colWeights, void* buffer0, void* buffer1, int pixelStep, int channels);

// Cubic: row and column fractions (one float per destination row and
// column), four float row buffers.
typedef void ResizeCubicKernelFn(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                 const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowFractions,
                                 const float* colFractions, float* buffer0, float* buffer1, float* buffer2,
                                 float* buffer3, int pixelStep, int channels);
// Four-tap: caller-made weight records, four float row buffers. Every tap row
// and column must lie inside the source.
typedef void ResizeTap4KernelFn(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets,
                                const ResizeTap4Weights* rowWeights, const ResizeTap4Weights* colWeights,
                                float* buffer0, float* buffer1, float* buffer2, float* buffer3, int pixelStep,
                                int channels);
// Lanczos-3: six float row buffers; taps beyond the image's edges read the
// edge (roiX, roiY: image columns and rows before the ROI; srcColsRight,
// srcRowsBelow: columns and rows from the ROI origin to the image's end).
typedef void ResizeLanczosKernelFn(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                   const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const ResizeTap6Weights* rowWeights, const ResizeTap6Weights* colWeights,
                                   float* buffer0, float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                   float* buffer5, int roiX, int roiY, int srcColsRight, int srcRowsBelow,
                                   int upscaleRows, int pixelStep, int channels);
// Six-tap: caller-made weight records, no edge handling.
typedef void ResizeTap6KernelFn(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets,
                                const ResizeTap6Weights* rowWeights, const ResizeTap6Weights* colWeights,
                                float* buffer0, float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                float* buffer5, int pixelStep, int channels);

// A slot holds the entry point of its family's argument list (the other
// members null); the caller reads the member of the family it looked up.
struct ResizeKernelEntry {
    ResizeNearestKernelFn* nearest = nullptr;
    ResizeLinearKernelFn* linear = nullptr;
    ResizeCubicKernelFn* cubic = nullptr;
    ResizeTap4KernelFn* tap4 = nullptr;
    ResizeLanczosKernelFn* lanczos = nullptr;
    ResizeTap6KernelFn* tap6 = nullptr;
};

// The five kernel sets: S0 serves variants 5 and 4, S1 variant 0, S2 variant
// 3, S3 variant 2, S4 variant 1. Empty slots are null.
extern const ResizeKernelEntry ResizeKernelSet_S0[ResizeKernelSlots];
extern const ResizeKernelEntry ResizeKernelSet_S1[ResizeKernelSlots];
extern const ResizeKernelEntry ResizeKernelSet_S2[ResizeKernelSlots];
extern const ResizeKernelEntry ResizeKernelSet_S3[ResizeKernelSlots];
extern const ResizeKernelEntry ResizeKernelSet_S4[ResizeKernelSlots];
extern const ResizeKernelEntry* const ResizeKernelTable[5];
// The set each variant's driver runs: ResizeKernelTable[ResizeKernelSetOfVariant[v]].
inline constexpr int ResizeKernelSetOfVariant[PixVariantCount] = {1, 4, 3, 2, 0, 0};
