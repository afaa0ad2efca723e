// The dispatch tables: which variant serves each slot.
#include <gtest/gtest.h>

#include "core/core_variants.h"
#include "pix_variants.h"

namespace {

template <class Fn>
void expectTable(const PixDispatchTable<Fn>& table, std::array<Fn*, 6> expected, const char* name)
{
    // Compares each of the PixVariantCount slots with the listed function, so the count may not
    // exceed the 6 entries given.
    for (int k = 0; k < PixVariantCount; ++k)
        EXPECT_EQ(table[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]) << name << " slot " << k;
}

}  // namespace

// This holds only while every test that changes the index puts it back; a test leaving a variant
// set would fail this one if it ran first.
TEST(PixDispatch, IndexStartsGeneric)
{
    // Nothing in this binary changes the index outside a variant fixture,
    // which puts it back to 0.
    EXPECT_EQ(PixDispatchIndex.load(), PixCpuGeneric);
}

TEST(PixDispatch, TablesServeTheirSlots)
{
    expectTable(PixCopy8uTable, {PixCopy8u_v0, PixCopy8u_v1, PixCopy8u_v2, PixCopy8u_v3, PixCopy8u_v4, PixCopy8u_v5},
                "PixCopy8u");
    expectTable(PixCopy8uC4Table,
                {PixCopy8uC4_v0, PixCopy8uC4_v1, PixCopy8uC4_v2, PixCopy8uC4_v3, PixCopy8uC4_v4, PixCopy8uC4_v5},
                "PixCopy8uC4");
    expectTable(PixCopy8uC3Table,
                {PixCopy8uC3_v0, PixCopy8uC3_v1, PixCopy8uC3_v2, PixCopy8uC3_v3, PixCopy8uC3_v4, PixCopy8uC3_v5},
                "PixCopy8uC3");
    expectTable(PixCopy16uC1Table,
                {PixCopy16uC1_v0, PixCopy16uC1_v1, PixCopy16uC1_v2, PixCopy16uC1_v3, PixCopy16uC1_v4, PixCopy16uC1_v5},
                "PixCopy16uC1");
    expectTable(PixCopy8uC1Table,
                {PixCopy8uC1_v0, PixCopy8uC1_v1, PixCopy8uC1_v2, PixCopy8uC1_v3, PixCopy8uC1_v4, PixCopy8uC1_v5},
                "PixCopy8uC1");
    // Some slots reuse a lower variant: slot 2 is served by v1 and slot 5 by v4.
    expectTable(PixSetChannel8uC4Table,
                {PixSetChannel8uC4_v0, PixSetChannel8uC4_v1, PixSetChannel8uC4_v1, PixSetChannel8uC4_v3,
                 PixSetChannel8uC4_v4, PixSetChannel8uC4_v4},
                "PixSetChannel8uC4");
    expectTable(PixSet8uC1Table,
                {PixSet8uC1_v0, PixSet8uC1_v1, PixSet8uC1_v2, PixSet8uC1_v3, PixSet8uC1_v4, PixSet8uC1_v5},
                "PixSet8uC1");
    expectTable(PixMirror16uC1Table,
                {PixMirror16uC1_v0, PixMirror16uC1_v1, PixMirror16uC1_v2, PixMirror16uC1_v3, PixMirror16uC1_v4,
                 PixMirror16uC1_v5},
                "PixMirror16uC1");
    expectTable(
        PixMirror8uC3Table,
        {PixMirror8uC3_v0, PixMirror8uC3_v1, PixMirror8uC3_v2, PixMirror8uC3_v3, PixMirror8uC3_v4, PixMirror8uC3_v5},
        "PixMirror8uC3");
    expectTable(
        PixMirror8uC4Table,
        {PixMirror8uC4_v0, PixMirror8uC4_v1, PixMirror8uC4_v2, PixMirror8uC4_v3, PixMirror8uC4_v4, PixMirror8uC4_v5},
        "PixMirror8uC4");
    // The 16u and 8uC3 in-place mirrors serve slots 4 and 5 with v3, while the 8uC4 one has its
    // own function for each slot.
    expectTable(PixMirrorInPlace16uC1Table,
                {PixMirrorInPlace16uC1_v0, PixMirrorInPlace16uC1_v1, PixMirrorInPlace16uC1_v2, PixMirrorInPlace16uC1_v3,
                 PixMirrorInPlace16uC1_v3, PixMirrorInPlace16uC1_v3},
                "PixMirrorInPlace16uC1");
    expectTable(PixMirrorInPlace8uC3Table,
                {PixMirrorInPlace8uC3_v0, PixMirrorInPlace8uC3_v1, PixMirrorInPlace8uC3_v2, PixMirrorInPlace8uC3_v3,
                 PixMirrorInPlace8uC3_v3, PixMirrorInPlace8uC3_v3},
                "PixMirrorInPlace8uC3");
    expectTable(PixMirrorInPlace8uC4Table,
                {PixMirrorInPlace8uC4_v0, PixMirrorInPlace8uC4_v1, PixMirrorInPlace8uC4_v2, PixMirrorInPlace8uC4_v3,
                 PixMirrorInPlace8uC4_v4, PixMirrorInPlace8uC4_v5},
                "PixMirrorInPlace8uC4");
}

// The variant fixture's codes select the variant it names.
TEST(PixDispatch, FixtureCodesSelectTheirVariants)
{
    for (int v = 0; v < PixVariantCount; ++v) {
        // ScopedVariant sets the index to v while it lives. The check after the loop proves it
        // returns to 0 when the scope ends.
        vgtest::ScopedVariant scoped(v);
        EXPECT_EQ(PixDispatchIndex.load(), v);
    }
    EXPECT_EQ(PixDispatchIndex.load(), 0);
}

// The named processor codes are the codes of their classes.
TEST(PixDispatch, NamedProcessorCodes)
{
    // Codes 64 to 70 are the steps of the feature ladder that PixGetCpuCode climbs when family and
    // model name no entry.
    EXPECT_EQ(PixCpuCodeGeneric, 0);
    EXPECT_EQ(PixCpuCodeSse, 64);
    EXPECT_EQ(PixCpuCodeSse2, 65);
    EXPECT_EQ(PixCpuCodeSse3, 66);
    EXPECT_EQ(PixCpuCodeSsse3, 67);
    EXPECT_EQ(PixCpuCodeSse41, 68);
    EXPECT_EQ(PixCpuCodeSse42, 69);
    EXPECT_EQ(PixCpuCodeAvx, 70);
    // Each variant has a code that selects it in PixSetCpuVariant's table: 0 → 0, 65 → 1, 66 → 2,
    // 67 → 3, 68 → 4 and 70 → 5.
    const int want[PixVariantCount] = {0, 65, 66, 67, 68, 70};
    for (int v = 0; v < PixVariantCount; ++v)
        EXPECT_EQ(PixVariantCpuCode[v], want[v]) << v;
}
