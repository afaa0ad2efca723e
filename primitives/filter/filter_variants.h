// Internal to the pixel library (and its tests): the per-variant entries,
// kernels, drivers, slot tables and dispatch tables of the image-filtering
// family, from filter_ops.def, and the per-variant kernel sets.
#pragma once

#include <cstdint>

#include "pix/pix_filter.h"

// A slot of the drivers' slot tables holds one of the kernel shapes of the
// list; the driver that reads it knows which. Empty slots are null.
using FilterSlot = void (*)();
template <class Fn>
inline Fn* FilterSlotAs(FilterSlot slot)
{
    return reinterpret_cast<Fn*>(slot);
}
template <class Fn>
inline FilterSlot FilterSlotOf(Fn* fn)
{
    return reinterpret_cast<FilterSlot>(fn);
}

#define PIX_LIST_FILE "filter/filter_ops.def"
#include "pix_list_declare.h"

// Sample type of the fixed-mask drivers (source to destination samples).
enum FilterSampleType : int {
    FilterType8u = 0,     // 8u to 8u, 16-bit entries
    FilterType16s = 1,    // 16s to 16s, 32-bit entries
    FilterType32f = 2,    // 32f to 32f, float entries
    FilterType8u16s = 3,  // 8u to 16s
    FilterType8s16s = 4,  // 8s to 16s
};

// Channel code of the fixed-mask drivers.
enum FilterChannelCode : int {
    FilterCodeC1 = 1,
    FilterCodeC4 = 2,  // four channels, all filtered
    FilterCodeC3 = 3,
    FilterCodeAC4 = 4,  // four channels, the fourth kept in the destination
};

// Mask of the symmetric 5x5 driver.
enum FilterSymmetricKernel : int {
    FilterKernelLaplace = 0,
    FilterKernelGauss = 1,
};

// The generic 3x3 drivers (pixel stride p; the operations pass 1).
PixStatus Box3x3Driver_v0(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height,
                          int pixelStride);
PixStatus Gauss3x3Driver_v0(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, int width, int height,
                            int pixelStride);

// The kernel set of one SIMD variant: every PIX_SET_KERNEL and PIX_SET_TABLE
// line of the list, in its order (the kernels, the slot tables, the drivers),
// null where the variant has none.
struct FilterKernelSet {
#define PIX_LIST_FILE "filter/filter_ops.def"
#include "pix_list_members.h"
};

// The set of variant 1 .. 5.
const FilterKernelSet& FilterKernels(int variant);
