// Variant 5's 16-bit mirror with the 256-bit kernels masked and allowed: the
// model's bytes at the split points of the 32-, 16-, 8- and 4-pixel blocks,
// with plain and with streamed stores (rows on 32- and on 16-byte
// boundaries), against guard pages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "guarded.h"
#include "pix/pix_core.h"
#include "pix_ref_core.h"
#include "pix_variants.h"

using namespace vgtest;

namespace {

class MirrorWide : public WideVariantTest {};

void Check(int w, int h, int axis, GuardSide side, std::mt19937& rng)
{
    const int rb = 2 * w;
    GuardedImage src(rb, h, rb, side), dst(rb, h, rb, side);
    src.fillRandom(rng);
    std::vector<uint8_t> expect(static_cast<size_t>(rb) * h);
    ref::mirror(src.data(), rb, expect.data(), rb, w, h, 2, axis);
    ASSERT_EQ(PixStsOk, PixMirror16uC1(src.data(), rb, dst.data(), rb, {w, h}, static_cast<PixAxis>(axis)));
    ASSERT_EQ(0, std::memcmp(dst.data(), expect.data(), expect.size())) << w << "x" << h << " axis " << axis;
}

TEST_P(MirrorWide, Mirror16uC1MatchesModel)
{
    std::mt19937 rng(501);
    for (GuardSide side : {GuardSide::After, GuardSide::Before})
        for (int axis : {1, 2}) {
            for (int w : {2, 31, 32, 33, 36, 44, 47, 48, 63, 64, 65, 95, 96, 97, 127, 128, 129, 150})
                Check(w, 3, axis, side, rng);
            // Large enough to stream: rows on 32-byte, then on 16-byte boundaries.
            Check(1040, 600, axis, side, rng);
            Check(1032, 600, axis, side, rng);
            if (HasFatalFailure())
                return;
        }
}

INSTANTIATE_TEST_SUITE_P(V5, MirrorWide, WideModes(), WideName);

} // namespace
