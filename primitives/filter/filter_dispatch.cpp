// Dispatch tables and entries of the image-filtering family, and the
// per-variant kernel sets.
#include "filter_variants.h"

#define PIX_LIST_FILE "filter/filter_ops.def"
#include "pix_list_define.h"

namespace {
template <int L>
constexpr FilterKernelSet KernelsOf()
{
    return {
#define PIX_LIST_FILE "filter/filter_ops.def"
#define PIX_LIST_LEVEL L
#include "pix_list_set.h"
    };
}

constexpr FilterKernelSet kSets[PixVariantCount - 1] = {KernelsOf<1>(), KernelsOf<2>(), KernelsOf<3>(), KernelsOf<4>(),
                                                        KernelsOf<5>()};
}  // namespace

const FilterKernelSet& FilterKernels(int variant)
{
    return kSets[variant - 1];
}
