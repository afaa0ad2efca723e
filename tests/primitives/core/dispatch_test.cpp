// The dispatch tables: which variant serves each slot.
#include <gtest/gtest.h>

#include "core/core_variants.h"
#include "pix_variants.h"

namespace {

template <class Fn>
void expectTable(const PixDispatchTable<Fn>& table, std::array<Fn*, 6> expected, const char* name)
{
    for (int k = 0; k < PixVariantCount; ++k)
        EXPECT_EQ(table[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]) << name << " slot " << k;
}

}  // namespace

TEST(PixDispatch, IndexStartsGeneric)
{
    // Nothing in this binary changes the index outside a variant fixture,
    // which puts it back to 0.
    EXPECT_EQ(PixDispatchIndex.load(), PixCpuGeneric);
}

TEST(PixDispatch, TablesServeTheirSlots)
{
    expectTable(Copy8uTable, {Copy8u_v0, Copy8u_v1, Copy8u_v2, Copy8u_v3, Copy8u_v4, Copy8u_v5}, "Copy8u");
    expectTable(Copy8uC4Table, {Copy8uC4_v0, Copy8uC4_v1, Copy8uC4_v2, Copy8uC4_v3, Copy8uC4_v4, Copy8uC4_v5},
                "Copy8uC4");
    expectTable(Copy8uC3Table, {Copy8uC3_v0, Copy8uC3_v1, Copy8uC3_v2, Copy8uC3_v3, Copy8uC3_v4, Copy8uC3_v5},
                "Copy8uC3");
    expectTable(Copy16uC1Table, {Copy16uC1_v0, Copy16uC1_v1, Copy16uC1_v2, Copy16uC1_v3, Copy16uC1_v4, Copy16uC1_v5},
                "Copy16uC1");
    expectTable(Copy8uC1Table, {Copy8uC1_v0, Copy8uC1_v1, Copy8uC1_v2, Copy8uC1_v3, Copy8uC1_v4, Copy8uC1_v5},
                "Copy8uC1");
    expectTable(SetChannel8uC4Table,
                {SetChannel8uC4_v0, SetChannel8uC4_v1, SetChannel8uC4_v1, SetChannel8uC4_v3, SetChannel8uC4_v4,
                 SetChannel8uC4_v4},
                "SetChannel8uC4");
    expectTable(Set8uC1Table, {Set8uC1_v0, Set8uC1_v1, Set8uC1_v2, Set8uC1_v3, Set8uC1_v4, Set8uC1_v5}, "Set8uC1");
    expectTable(Mirror16uC1Table,
                {Mirror16uC1_v0, Mirror16uC1_v1, Mirror16uC1_v2, Mirror16uC1_v3, Mirror16uC1_v4, Mirror16uC1_v5},
                "Mirror16uC1");
    expectTable(Mirror8uC3Table,
                {Mirror8uC3_v0, Mirror8uC3_v1, Mirror8uC3_v2, Mirror8uC3_v3, Mirror8uC3_v4, Mirror8uC3_v5},
                "Mirror8uC3");
    expectTable(Mirror8uC4Table,
                {Mirror8uC4_v0, Mirror8uC4_v1, Mirror8uC4_v2, Mirror8uC4_v3, Mirror8uC4_v4, Mirror8uC4_v5},
                "Mirror8uC4");
    expectTable(MirrorInPlace16uC1Table,
                {MirrorInPlace16uC1_v0, MirrorInPlace16uC1_v1, MirrorInPlace16uC1_v2, MirrorInPlace16uC1_v3,
                 MirrorInPlace16uC1_v3, MirrorInPlace16uC1_v3},
                "MirrorInPlace16uC1");
    expectTable(MirrorInPlace8uC3Table,
                {MirrorInPlace8uC3_v0, MirrorInPlace8uC3_v1, MirrorInPlace8uC3_v2, MirrorInPlace8uC3_v3,
                 MirrorInPlace8uC3_v3, MirrorInPlace8uC3_v3},
                "MirrorInPlace8uC3");
    expectTable(MirrorInPlace8uC4Table,
                {MirrorInPlace8uC4_v0, MirrorInPlace8uC4_v1, MirrorInPlace8uC4_v2, MirrorInPlace8uC4_v3,
                 MirrorInPlace8uC4_v4, MirrorInPlace8uC4_v5},
                "MirrorInPlace8uC4");
}

// The variant fixture's codes select the variant it names.
TEST(PixDispatch, FixtureCodesSelectTheirVariants)
{
    for (int v = 0; v < PixVariantCount; ++v) {
        vgtest::ScopedVariant scoped(v);
        EXPECT_EQ(PixDispatchIndex.load(), v);
    }
    EXPECT_EQ(PixDispatchIndex.load(), 0);
}

// The named processor codes are the codes of their classes.
TEST(PixDispatch, NamedProcessorCodes)
{
    EXPECT_EQ(PixCpuCodeGeneric, 0);
    EXPECT_EQ(PixCpuCodeSse, 64);
    EXPECT_EQ(PixCpuCodeSse2, 65);
    EXPECT_EQ(PixCpuCodeSse3, 66);
    EXPECT_EQ(PixCpuCodeSsse3, 67);
    EXPECT_EQ(PixCpuCodeSse41, 68);
    EXPECT_EQ(PixCpuCodeSse42, 69);
    EXPECT_EQ(PixCpuCodeAvx, 70);
    const int want[PixVariantCount] = {0, 65, 66, 67, 68, 70};
    for (int v = 0; v < PixVariantCount; ++v)
        EXPECT_EQ(PixVariantCpuCode[v], want[v]) << v;
}
