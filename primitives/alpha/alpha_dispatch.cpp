// Dispatch tables and entries of the alpha family, and the per-variant
// row-kernel sets.
#include "alpha_variants.h"

#define PIX_LIST_FILE "alpha/alpha_ops.def"
#include "pix_list_define.h"

namespace {
template <int L>
constexpr AlphaRowKernels RowKernelsOf()
{
    return {
#define PIX_LIST_FILE "alpha/alpha_ops.def"
#define PIX_LIST_LEVEL L
#include "pix_list_set.h"
    };
}

constexpr AlphaRowKernels kSets[PixVariantCount] = {RowKernelsOf<0>(), RowKernelsOf<1>(), RowKernelsOf<2>(),
                                                    RowKernelsOf<3>(), RowKernelsOf<4>(), RowKernelsOf<5>()};
}  // namespace

const AlphaRowKernels& AlphaRowKernelSet(int variant)
{
    return kSets[variant];
}
