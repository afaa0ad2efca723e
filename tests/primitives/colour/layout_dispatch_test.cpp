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
    OWN(PixConvertYUY2ToYVYU);
    SHARED(PixConvertYUY2ToUYVY);
    SHARED(PixConvertUYVYToYUY2);
    OWN(PixConvertYUY2ToI420);
    OWN(PixConvertYUY2ToYV12);
    OWN(PixConvertUYVYToI420);
    ExpectSlots("PixConvertYV12ToYUY2", PixConvertYV12ToYUY2Table,
                {PixConvertYV12ToYUY2_v0, PixConvertYV12ToYUY2_v1, PixConvertYV12ToYUY2_v2, PixConvertYV12ToYUY2_v3,
                 PixConvertYV12ToYUY2_v3, PixConvertYV12ToYUY2_v3});
    SHARED(PixConvertYV12ToUYVY);
    OWN(PixConvertPlanar422ToYUY2);
    OWN(PixConvertYUY2ToPlanar422);
    OWN(PixConvertUYVYToPlanar422);
    OWN(PixConvertRGB24ToYUY2);
    OWN(PixConvertRGB32ToYUY2);
    OWN(PixConvertRGB32ToUYVY);
    OWN(PixConvertRGB24ToI420);
    OWN(PixConvertRGB32ToI420);
}

#undef OWN
#undef SHARED

}  // namespace
