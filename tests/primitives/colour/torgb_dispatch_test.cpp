// The dispatch tables of the conversions to RGB and of the four-channel
// conversions: slot k holds the variant-k entry point of its own operation.
#include <gtest/gtest.h>

#include "colour/colour_variants.h"

namespace {

// Compares every slot of the table with the pointer given for that variant. EXPECT_EQ lets the
// remaining slots still be checked after a mismatch, and the message names the operation and the
// slot.
template <class Fn>
void ExpectSlots(const char* name, const PixDispatchTable<Fn>& table, Fn* v0, Fn* v1, Fn* v2, Fn* v3, Fn* v4, Fn* v5)
{
    Fn* const want[PixVariantCount] = {v0, v1, v2, v3, v4, v5};
    for (int k = 0; k < PixVariantCount; ++k)
        EXPECT_EQ(want[k], table[k]) << name << " slot " << k;
}

// Token pasting derives the table name (suffix Table) and the six entry points (suffixes _v0 to
// _v5) from the one operation name; #name supplies the label for failure messages.
#define EXPECT_TORGB_SLOTS(name)                                                                                       \
    ExpectSlots(#name, name##Table, name##_v0, name##_v1, name##_v2, name##_v3, name##_v4, name##_v5)

TEST(TorgbDispatch, EverySlotRunsItsOwnVariant)
{
    EXPECT_TORGB_SLOTS(PixConvertI420ToRGB555);
    EXPECT_TORGB_SLOTS(PixConvertI420ToRGB565);
    EXPECT_TORGB_SLOTS(PixConvertI420ToRGB24);
    EXPECT_TORGB_SLOTS(PixConvertI420ToRGB32);
    EXPECT_TORGB_SLOTS(PixConvertUYVYToRGB32);
    EXPECT_TORGB_SLOTS(PixConvertYUY2ToRGB555);
    EXPECT_TORGB_SLOTS(PixConvertYUY2ToRGB565);
    EXPECT_TORGB_SLOTS(PixConvertYUY2ToRGB24);
    EXPECT_TORGB_SLOTS(PixConvertYUY2ToRGB32);
    // These four-channel HLS and YUV conversions are checked with the same slot layout as the
    // conversions to RGB above.
    EXPECT_TORGB_SLOTS(PixConvertRGBToHLS8uAC4);
    EXPECT_TORGB_SLOTS(PixConvertHLSToRGB8uAC4);
    EXPECT_TORGB_SLOTS(PixConvertRGBToYUV8uAC4);
    EXPECT_TORGB_SLOTS(PixConvertYUVToRGB8uAC4);
}

}  // namespace
