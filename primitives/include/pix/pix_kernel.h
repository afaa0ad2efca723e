// Included first by every per-level kernel source (see cmake/PixKernels.cmake).
// PIX_LEVEL is the variant level the translation unit is compiled for.
#pragma once

#ifndef PIX_LEVEL
#error "kernel sources are compiled through pix_add_kernels()"
#endif

#include "pix/pix_types.h"

#if PIX_LEVEL >= 1
#include <emmintrin.h>
#endif
#if PIX_LEVEL >= 2
#include <pmmintrin.h>
#endif
#if PIX_LEVEL >= 3
#include <tmmintrin.h>
#endif
#if PIX_LEVEL >= 4
#include <smmintrin.h>
#endif

#define PIX_CAT2(a, b) a##b
#define PIX_CAT(a, b) PIX_CAT2(a, b)

// Name_v<level>: the per-variant entry point of an operation.
#define PIX_VFN(name) PIX_CAT(PIX_CAT(name, _v), PIX_LEVEL)
// The namespace every other symbol of a kernel source lives in.
#define PIX_KNS PIX_CAT(pixk_L, PIX_LEVEL)
