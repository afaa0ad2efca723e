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
    ResizeSlotLanczosC3C4 = 34,
    ResizeSlotLanczosC1 = 37,
};

// Steps and offsets in elements; pSrc is the element at the ROI origin.
typedef void ResizeNearestKernelFn(const void* pSrc, void* pDst, int dstStep, int dstWidth, int dstHeight,
                                   const int32_t* rowOffsets, const int32_t* colOffsets, int pixelStep);
typedef void ResizeLinearKernelFn(const void* pSrc, void* pDst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const void* rowWeights, const void* colWeights, void* buffer0, void* buffer1,
                                  int pixelStep, int channels);

// A slot holds the entry point of its family's argument list (the other
// members null); the caller reads the member of the family it looked up.
struct ResizeKernelEntry {
    ResizeNearestKernelFn* nearest = nullptr;
    ResizeLinearKernelFn* linear = nullptr;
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

