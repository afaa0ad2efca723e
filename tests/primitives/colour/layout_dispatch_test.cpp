// The dispatch tables of the YUV re-layouts and of RGB to YUV: which entry
// point each variant slot runs.
#include <gtest/gtest.h>

#include <array>

#include "colour/colour_variants.h"

namespace {

template <class Fn>
void ExpectSlots(const char* name, const PixDispatchTable<Fn>& table, std::array<Fn*, PixVariantCount> want)
{
    for (int k = 0; k < PixVariantCount; ++k)
        EXPECT_EQ(want[k], table[k]) << name << " slot " << k;
}

// Every slot runs its own variant.
#define OWN(name) ExpectSlots(#name, name##Table, {name##_v0, name##_v1, name##_v2, name##_v3, name##_v4, name##_v5})
// Variant 1 serves slots 1 and 2, variant 3 slots 3 to 5.
#define SHARED(name) ExpectSlots(#name, name##Table, {name##_v0, name##_v1, name##_v1, name##_v3, name##_v3, name##_v3})

TEST(LayoutDispatch, SlotsRunTheirVariants)
{
    OWN(ConvertYUY2ToYVYU);
    SHARED(ConvertYUY2ToUYVY);
    SHARED(ConvertUYVYToYUY2);
    OWN(ConvertYUY2ToI420);
    OWN(ConvertYUY2ToYV12);
    OWN(ConvertUYVYToI420);
    ExpectSlots("ConvertYV12ToYUY2", ConvertYV12ToYUY2Table,
                {ConvertYV12ToYUY2_v0, ConvertYV12ToYUY2_v1, ConvertYV12ToYUY2_v2, ConvertYV12ToYUY2_v3,
                 ConvertYV12ToYUY2_v3, ConvertYV12ToYUY2_v3});
    SHARED(ConvertYV12ToUYVY);
    OWN(ConvertPlanar422ToYUY2);
    OWN(ConvertYUY2ToPlanar422);
    OWN(ConvertUYVYToPlanar422);
    OWN(ConvertRGB24ToYUY2);
    OWN(ConvertRGB32ToYUY2);
    OWN(ConvertRGB32ToUYVY);
    OWN(ConvertRGB24ToI420);
    OWN(ConvertRGB32ToI420);
}

#undef OWN
#undef SHARED

}  // namespace
