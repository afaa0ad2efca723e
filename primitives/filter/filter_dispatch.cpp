// Dispatch tables and entries of the image-filtering family, and the
// per-variant kernel sets.
#include "filter_variants.h"

#define PIX_LIST_FILE "filter/filter_ops.def"
#include "pix_list_define.h"

namespace {
#define PIX_OP(...)
#define PIX_KERNEL(...)
#define PIX_FILTER_SET_KERNEL(Name, ...) PIX_LIST_CAT(Name##_v, PIX_FILTER_SET_LEVEL),
const FilterKernelSet kSets[PixVariantCount - 1] = {
#define PIX_FILTER_SET_LEVEL 1
    {
#include "filter/filter_ops.def"
        BoxFilterSlots_v1, GaussFilterSlots_v1, Box3x3Driver_v1, Box5x5Driver_v1, Gauss3x3Driver_v1,
        Symmetric5x5Driver_v1, nullptr},
#undef PIX_FILTER_SET_LEVEL
#define PIX_FILTER_SET_LEVEL 2
    {
#include "filter/filter_ops.def"
        BoxFilterSlots_v2, GaussFilterSlots_v2, Box3x3Driver_v2, Box5x5Driver_v2, Gauss3x3Driver_v2,
        Symmetric5x5Driver_v2, nullptr},
#undef PIX_FILTER_SET_LEVEL
#define PIX_FILTER_SET_LEVEL 3
    {
#include "filter/filter_ops.def"
        BoxFilterSlots_v3, GaussFilterSlots_v3, Box3x3Driver_v3, Box5x5Driver_v3, Gauss3x3Driver_v3,
        Symmetric5x5Driver_v3, nullptr},
#undef PIX_FILTER_SET_LEVEL
#define PIX_FILTER_SET_LEVEL 4
    {
#include "filter/filter_ops.def"
        BoxFilterSlots_v4, nullptr, Box3x3Driver_v4, Box5x5Driver_v4, nullptr, nullptr, GaussDirect8uC1_v4},
#undef PIX_FILTER_SET_LEVEL
#define PIX_FILTER_SET_LEVEL 5
    {
#include "filter/filter_ops.def"
        BoxFilterSlots_v5, nullptr, Box3x3Driver_v5, Box5x5Driver_v5, nullptr, nullptr, GaussDirect8uC1_v5},
#undef PIX_FILTER_SET_LEVEL
};
#undef PIX_FILTER_SET_KERNEL
#undef PIX_OP
#undef PIX_KERNEL
}  // namespace

const FilterKernelSet& FilterKernels(int variant)
{
    return kSets[variant - 1];
}
