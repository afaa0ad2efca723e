// Dispatch tables and entries of the alpha family, and the per-variant
// row-kernel sets.
#include "alpha_variants.h"

#define PIX_LIST_FILE "alpha/alpha_ops.def"
#include "pix_list_define.h"

namespace {
// One brace-enclosed set per level: the list's row kernels of that level.
#define PIX_OP(...)
#define PIX_KERNEL(Name, ...) PIX_LIST_CAT(Name##_v, PIX_ALPHA_SET_LEVEL),
const AlphaRowKernels kSets[PixVariantCount] = {
#define PIX_ALPHA_SET_LEVEL 0
    {
#include "alpha/alpha_ops.def"
    },
#undef PIX_ALPHA_SET_LEVEL
#define PIX_ALPHA_SET_LEVEL 1
    {
#include "alpha/alpha_ops.def"
    },
#undef PIX_ALPHA_SET_LEVEL
#define PIX_ALPHA_SET_LEVEL 2
    {
#include "alpha/alpha_ops.def"
    },
#undef PIX_ALPHA_SET_LEVEL
#define PIX_ALPHA_SET_LEVEL 3
    {
#include "alpha/alpha_ops.def"
    },
#undef PIX_ALPHA_SET_LEVEL
#define PIX_ALPHA_SET_LEVEL 4
    {
#include "alpha/alpha_ops.def"
    },
#undef PIX_ALPHA_SET_LEVEL
#define PIX_ALPHA_SET_LEVEL 5
    {
#include "alpha/alpha_ops.def"
    },
#undef PIX_ALPHA_SET_LEVEL
};
#undef PIX_OP
#undef PIX_KERNEL
}  // namespace

const AlphaRowKernels& AlphaRowKernelSet(int variant)
{
    return kSets[variant];
}
