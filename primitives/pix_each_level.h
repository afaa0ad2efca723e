// Declares the namespace-level kernels of one kernel header for every
// level (pixk_L0 .. pixk_L5; a kernel a level does not build stays unused), for tests that call a level's kernels
// directly:
//   #define PIX_LEVEL_HEADER "core/kernels/rowmem.h"
//   #include "pix_each_level.h"
// The header must hold declarations only and no include guard; it sees
// PIX_LEVEL and PIX_KNS of each level in turn. Included by tests, never by
// the library; no include guard on purpose.
#ifdef PIX_LEVEL
#error "pix_each_level.h is for code outside the per-level kernel sources"
#endif

#define PIX_LEVEL 0
#include "pix/pix_kernel.h"
#include PIX_LEVEL_HEADER
#undef PIX_LEVEL
#define PIX_LEVEL 1
#include PIX_LEVEL_HEADER
#undef PIX_LEVEL
#define PIX_LEVEL 2
#include PIX_LEVEL_HEADER
#undef PIX_LEVEL
#define PIX_LEVEL 3
#include PIX_LEVEL_HEADER
#undef PIX_LEVEL
#define PIX_LEVEL 4
#include PIX_LEVEL_HEADER
#undef PIX_LEVEL
#define PIX_LEVEL 5
#include PIX_LEVEL_HEADER
#undef PIX_LEVEL
#undef PIX_LEVEL_HEADER
