// The alpha plane against a per-pixel model, with source and plane against
// guard pages on both sides, for counts around the eight-pixel step.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "guarded.h"
#include "imaging/alpha_plane.h"

namespace {

using vgtest::GuardedBuffer;
using vgtest::GuardSide;

class AlphaPlaneTest : public ::testing::TestWithParam<GuardSide> {};

TEST_P(AlphaPlaneTest, TakesByteThreeOfEveryPixel)
{
    std::mt19937 rng(25);
    for (uint32_t count : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 63u, 64u, 65u, 1001u}) {
        GuardedBuffer src(count * 4, GetParam());
        GuardedBuffer dst(count, GetParam());
        for (size_t i = 0; i < src.size(); ++i)
            src.data()[i] = static_cast<uint8_t>(rng());
        ExtractAlphaPlane(dst.data(), src.data(), count);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(dst.data()[i], src.data()[4 * i + 3]) << "count " << count << " pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Guards, AlphaPlaneTest, ::testing::Values(GuardSide::After, GuardSide::Before));

TEST(AlphaPlane, CountZeroWritesNothing)
{
    std::vector<uint8_t> plane{0x5A};
    const uint8_t pixel[4] = {1, 2, 3, 4};
    ExtractAlphaPlane(plane.data(), pixel, 0);
    EXPECT_EQ(plane[0], 0x5A);
}

}  // namespace
