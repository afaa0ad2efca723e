// Internal to the pixel library (and its tests): the per-variant entries,
// dispatch tables and row kernels of the alpha family, from alpha_ops.def.
// The row kernels check nothing: callers pass valid rows. _v0 is the generic
// reference the SIMD copies match byte for byte.
#pragma once

#include <cstdint>

#include "pix/pix_alpha.h"

#define PIX_LIST_FILE "alpha/alpha_ops.def"
#include "pix_list_declare.h"

// The row-kernel set of one variant: every PIX_SET_KERNEL line of the list,
// in its order (premultiply, alpha scale, per-pixel-alpha compositing,
// constant-alpha RGBA compositing, the single-plane kernels, then the
// add-constant rows).
struct AlphaRowKernels {
#define PIX_LIST_FILE "alpha/alpha_ops.def"
#include "pix_list_members.h"
};

// The set of variant 0 .. 5.
const AlphaRowKernels& AlphaRowKernelSet(int variant);
