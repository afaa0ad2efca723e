// One kernel set of the resize table, compiled at the level whose passes it
// runs: level 0 builds S1 (generic), level 1 S4, level 2 S3, level 3 S2 and
// level 4 S0 (which serves variants 4 and 5).
#include "pix/pix_kernel.h"

#include "resize_cubic.h"
#include "resize_linear.h"
#include "resize_nearest.h"
#include "resize_tap4.h"
#include "resize_tap6.h"

#if PIX_LEVEL == 0
// Each level's build gives the table below a different name, so the builds at levels 0 to 4 define
// five differently named arrays rather than one.
#define RESIZE_SET ResizeKernelSet_S1
#elif PIX_LEVEL == 1
#define RESIZE_SET ResizeKernelSet_S4
#elif PIX_LEVEL == 2
#define RESIZE_SET ResizeKernelSet_S3
#elif PIX_LEVEL == 3
#define RESIZE_SET ResizeKernelSet_S2
#elif PIX_LEVEL == 4
// Level 4 is the highest level accepted; any other PIX_LEVEL stops the build at the #error below
// instead of leaving RESIZE_SET undefined.
#define RESIZE_SET ResizeKernelSet_S0
#else
#error "the resize kernel sets are built at levels 0 to 4"
#endif

namespace {
using namespace PIX_KNS;

// Elements of 1, 2 and 4 bytes: 16u and 16s share the 2-byte kernels.
#define RESIZE_NEAREST(Layout)                                                                                         \
    {.nearest = ResizeKernelNearest##Layout<uint8_t>}, {.nearest = ResizeKernelNearest##Layout<uint16_t>},             \
        {.nearest = ResizeKernelNearest##Layout<uint32_t>},                                                            \
    {                                                                                                                  \
        .nearest = ResizeKernelNearest##Layout<uint16_t>                                                               \
    }
// The order is 8u, 16u, 32f, 16s, as in the nearest group, but 16s gets its own Linear16s kernel
// here instead of reusing the 16u one. C1 picks the one-channel form when true.
#define RESIZE_LINEAR(C1)                                                                                              \
    {.linear = ResizeKernelLinear<Linear8u, C1>}, {.linear = ResizeKernelLinear<Linear16u, C1>},                       \
        {.linear = ResizeKernelLinear<Linear32f, C1>},                                                                 \
    {                                                                                                                  \
        .linear = ResizeKernelLinear<Linear16s, C1>                                                                    \
    }

// Cubic and Lanczos-3 have no 16s kernel (their slot 3 stays empty: the
// drivers refuse 16s for them).
#define RESIZE_CUBIC(C1)                                                                                               \
    {.cubic = ResizeKernelCubic<uint8_t, C1>}, {.cubic = ResizeKernelCubic<uint16_t, C1>},                             \
    {                                                                                                                  \
        .cubic = ResizeKernelCubic<float, C1>                                                                          \
    }
// The element types are 8u, 16u and float, in that order, as in the cubic group, with C1 picking
// the one-channel form.
#define RESIZE_LANCZOS(C1)                                                                                             \
    {.lanczos = ResizeKernelLanczos<uint8_t, C1>}, {.lanczos = ResizeKernelLanczos<uint16_t, C1>},                     \
    {                                                                                                                  \
        .lanczos = ResizeKernelLanczos<float, C1>                                                                      \
    }
// The n is pasted into both the union member and the kernel name, so RESIZE_TAP(4, ...) and
// RESIZE_TAP(6, ...) fill the tap4 and tap6 members. The fourth entry instantiates int16_t rather
// than reusing the uint16_t kernel.
#define RESIZE_TAP(n, C1)                                                                                              \
    {.tap##n = ResizeKernelTap##n<uint8_t, C1>}, {.tap##n = ResizeKernelTap##n<uint16_t, C1>},                         \
        {.tap##n = ResizeKernelTap##n<float, C1>},                                                                     \
    {                                                                                                                  \
        .tap##n = ResizeKernelTap##n<int16_t, C1>                                                                      \
    }

}  // namespace

// The six-tap one-channel group begins four slots before the end. Its four entries therefore close
// the table, and adding a slot after it fails to compile until this list is extended.
static_assert(ResizeSlotTap6C1 + 4 == ResizeKernelSlots);

// The entries are positional, filling the slots in sequence. The macro order must therefore match
// the slot order, with each pair listing the multi-channel form (false) before the one-channel
// form (true). Slots the list does not reach are value-initialized.
const ResizeKernelEntry RESIZE_SET[ResizeKernelSlots] = {
    RESIZE_NEAREST(C3),   RESIZE_NEAREST(C1),   RESIZE_NEAREST(C4),   RESIZE_LINEAR(false), RESIZE_LINEAR(true),
    RESIZE_CUBIC(false),  RESIZE_CUBIC(true),   RESIZE_TAP(4, false), RESIZE_TAP(4, true),  RESIZE_LANCZOS(false),
    RESIZE_LANCZOS(true), RESIZE_TAP(6, false), RESIZE_TAP(6, true),
};
