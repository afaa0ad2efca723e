// Runs pixel-library tests once per processor variant.
#pragma once

#include <gtest/gtest.h>

#include "pix/pix_types.h"

namespace vgtest {

// Forces variant v for the lifetime of the object, then returns to generic.
class ScopedVariant {
public:
    explicit ScopedVariant(int v) { PixSetCpuVariant(PixVariantCpuCode[v]); }
    ~ScopedVariant() { PixSetCpuVariant(PixCpuCodeGeneric); }
};

// A fixture parameterised by variant: TEST_P(MyTest, X) { ... } with
// INSTANTIATE_TEST_SUITE_P(AllVariants, MyTest, vgtest::AllVariants(), vgtest::VariantName);
class VariantTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { PixSetCpuVariant(PixVariantCpuCode[GetParam()]); }
    void TearDown() override { PixSetCpuVariant(PixCpuCodeGeneric); }
    int variant() const { return GetParam(); }
};

inline auto AllVariants()
{
    return ::testing::Range(0, PixVariantCount);
}
inline std::string VariantName(const ::testing::TestParamInfo<int>& info)
{
    // Appended rather than "v" + ..., which trips a false -Wrestrict in g++ 12.
    std::string name = "v";
    name += std::to_string(info.param);
    return name;
}

}  // namespace vgtest

namespace vgtest {

// Variant 5 with its 256-bit kernels masked (parameter 0) or allowed
// (parameter 1: they run where the processor has AVX2):
// INSTANTIATE_TEST_SUITE_P(V5, MyTest, vgtest::WideModes(), vgtest::WideName);
class WideVariantTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        PixAllowWideKernels(GetParam());
        PixSetCpuVariant(PixCpuCodeAvx);
    }
    void TearDown() override
    {
        PixSetCpuVariant(PixCpuCodeGeneric);
        PixAllowWideKernels(1);
    }
    bool wide() const { return GetParam() != 0 && PixCpuHasAvx2(); }
};

inline auto WideModes()
{
    return ::testing::Values(0, 1);
}
inline std::string WideName(const ::testing::TestParamInfo<int>& info)
{
    return info.param ? "v5_wide" : "v5_128";
}

}  // namespace vgtest
