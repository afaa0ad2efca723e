// PixAddConst8uC1 and its row kernels.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "alpha/alpha_variants.h"
#include "alpha_test_util.h"
#include "guarded.h"
#include "pix_operand.h"
#include "pix/pix_alpha.h"
#include "pix_ref_alpha.h"
#include "pix_variants.h"

namespace {

using vgtest::PixOperand;
using vgtest::RefAddConst;

// Runs once per variant from vgtest::AllVariants().
class AddConst : public vgtest::VariantTest {};

TEST_P(AddConst, TableEntryIsTheVariant)
{
    PixAddConst8uC1Fn* const fns[] = {PixAddConst8uC1_v0, PixAddConst8uC1_v1, PixAddConst8uC1_v2,
                                      PixAddConst8uC1_v3, PixAddConst8uC1_v4, PixAddConst8uC1_v5};
    // The dispatch table entry at each index must be that variant's own function.
    EXPECT_EQ(PixAddConst8uC1Table[variant()], fns[variant()]);
}

// Every scale factor range and constant, on every byte value, at the row
// lengths around each kernel's block thresholds and every start alignment;
// the bytes between rows stay as they were.
TEST_P(AddConst, EveryScaleFactorLengthAndAlignment)
{
    std::mt19937 rng(41 + variant());
    const int scales[] = {-100, -9, -8, -7, -5, -2, -1, 0, 1, 2, 3, 5, 8, 9, 10, 11, 100};
    // Only the low byte of the constant is used, so 0x100 acts as 0 and 0x1FF as 255.
    const uint32_t values[] = {0, 1, 100, 154, 255, 0x100, 0x1FF};
    const int lengths[] = {1, 15, 16, 17, 30, 31, 46, 47, 48, 63, 78, 79, 80, 150};
    for (int s : scales)
        for (uint32_t value : values)
            for (int len : lengths)
                for (int off = 0; off < 16; off += (len > 40 ? 1 : 5)) {
                    // step exceeds len by 3, leaving three gap bytes per row that must keep their
                    // values.
                    const int h = 2, step = len + 3;
                    const size_t bytes = static_cast<size_t>(step) * h;
                    PixOperand img(bytes, off);
                    alphatest::FillRandom(img.data(), bytes, rng);
                    // Forces the extremes 0 and 255 into the first row.
                    img.data()[0] = 0;
                    img.data()[len - 1] = 255;
                    const std::vector<uint8_t> before(img.data(), img.data() + bytes);
                    ASSERT_EQ(PixAddConst8uC1(img.data(), step, {len, h}, value, s), PixStsOk);
                    for (size_t i = 0; i < bytes; ++i) {
                        // A byte is inside a row when its column, i % step, is below len.
                        const bool inRow = static_cast<int>(i % step) < len;
                        ASSERT_EQ(img.data()[i], inRow ? RefAddConst(before[i], value & 0xFF, s) : before[i])
                            << "s " << s << " value " << value << " length " << len << " offset " << off << " byte "
                            << i << " x " << int{before[i]};
                    }
                }
}

// Every byte value with every constant, for each scale factor.
TEST_P(AddConst, ExhaustiveBytesAndConstants)
{
    // The image ends at a guard page.
    vgtest::GuardedImage img(256, 1, 0, vgtest::GuardSide::After);
    for (int s = -9; s <= 11; ++s)
        for (unsigned v = 0; v < 256; ++v) {
            // Refilled for each pair because the call works in place.
            for (int x = 0; x < 256; ++x)
                img.data()[x] = static_cast<uint8_t>(x);
            ASSERT_EQ(PixAddConst8uC1(img.data(), 256, {256, 1}, v, s), PixStsOk);
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(img.data()[x], RefAddConst(static_cast<unsigned>(x), v, s)) << "s " << s << " v " << v;
        }
}

TEST_P(AddConst, WorkedExamples)
{
    struct Case {
        int s;
        unsigned x, v, want;
    };
    // Expected values follow (x + v) / 2^s rounded half to even for s >= 0, and (x + v) times 2^-s
    // for s < 0, clamped to 255. At s = 1, 3, 5 and 7 give 1.5, 2.5 and 3.5, which round to 2, 2
    // and 4. At s = 9, 255 + 129 = 384 gives 0.75, so 1. At s = -7, 2 x 128 = 256 clamps to 255.
    // At s = 0, 200 + 100 = 300 clamps to 255.
    const Case cases[] = {
        {0, 200, 100, 255}, {0, 100, 154, 254}, {0, 101, 154, 255}, {1, 3, 0, 2},    {1, 5, 0, 2},     {1, 7, 0, 4},
        {2, 6, 0, 2},       {2, 10, 0, 2},      {2, 14, 0, 4},      {9, 255, 1, 0},  {9, 255, 129, 1}, {9, 255, 255, 1},
        {10, 255, 255, 0},  {-1, 130, 0, 255},  {-1, 60, 0, 120},   {-7, 1, 0, 128}, {-7, 2, 0, 255},  {-8, 0, 0, 0},
        {-8, 1, 0, 255},    {-100, 0, 0, 0},    {-100, 7, 0, 255},  {-8, 0, 1, 255},
    };
    for (const Case& c : cases) {
        uint8_t x = static_cast<uint8_t>(c.x);
        ASSERT_EQ(PixAddConst8uC1(&x, 1, {1, 1}, c.v, c.s), PixStsOk);
        EXPECT_EQ(x, c.want) << "s " << c.s << " x " << c.x << " v " << c.v;
    }
}

// Scale 0 with constant 0 (or 0x100) touches nothing: a read-only image works.
TEST_P(AddConst, ZeroConstantAtScaleZeroWritesNothing)
{
    // The page is mapped read-only, so any write to it would fault; the call must leave the image
    // alone.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    EXPECT_EQ(PixAddConst8uC1(static_cast<uint8_t*>(m), 64, {64, 64}, 0, 0), PixStsOk);
    EXPECT_EQ(PixAddConst8uC1(static_cast<uint8_t*>(m), 64, {64, 64}, 0x100, 0), PixStsOk);
    munmap(m, page);
}

TEST_P(AddConst, ArgumentErrorsWriteNothing)
{
    struct Case {
        bool null;
        int w, h, s;
        PixStatus want;
    };
    // Null is checked before size, so a null image with width 0 reports PixStsNullPtr; a zero or
    // negative width or height is PixStsBadSize at any scale.
    const Case cases[] = {{true, 0, 1, 0, PixStsNullPtr},    {true, 4, 4, 10, PixStsNullPtr},
                          {false, 0, 1, 0, PixStsBadSize},   {false, 4, -1, 0, PixStsBadSize},
                          {false, -1, 4, 10, PixStsBadSize}, {false, 4, 0, -8, PixStsBadSize}};
    for (const Case& c : cases) {
        uint8_t img[16];
        std::memset(img, 0x33, sizeof img);
        EXPECT_EQ(PixAddConst8uC1(c.null ? nullptr : img, 4, {c.w, c.h}, 7, c.s), c.want);
        for (uint8_t x : img)
            ASSERT_EQ(x, 0x33);
    }
}

// The row kernels of each variant's set, directly.
TEST_P(AddConst, RowKernelsMatchTheReference)
{
    // Each variant's own kernel set.
    const AlphaRowKernels& k = AlphaRowKernelSet(variant());
    std::mt19937 rng(51 + variant());
    for (int len = 1; len <= 150; ++len)
        for (int off : {0, 1, 7, 15}) {
            // One byte past the row holds 0xC3 as a sentinel that no kernel may change.
            PixOperand row(static_cast<size_t>(len) + 1, off, 0xC3);
            std::vector<uint8_t> s(static_cast<size_t>(len));
            alphatest::FillRandom(s.data(), s.size(), rng);
            const uint8_t v = static_cast<uint8_t>(rng());
            auto check = [&](const char* what, int scale) {
                for (int i = 0; i < len; ++i)
                    ASSERT_EQ(row.data()[i], RefAddConst(s[i], scale <= -8 ? 0 : v, scale))
                        << what << " length " << len << " offset " << off << " byte " << i;
                ASSERT_EQ(row.data()[len], 0xC3) << what << " wrote past the row";
            };
            std::memcpy(row.data(), s.data(), s.size());
            // Each kernel matches one scale: AddConstRow is 0, AddConstHalfRow is 1,
            // AddConstShrRow with shift n is n, AddConstShlRow with shift n is -n, and
            // NonzeroToMaxRow is -8.
            k.AddConstRow8uC1(v, row.data(), len);
            check("add", 0);
            std::memcpy(row.data(), s.data(), s.size());
            k.AddConstHalfRow8uC1(v, row.data(), len);
            check("half", 1);
            for (int shift = 2; shift <= 9; ++shift) {
                std::memcpy(row.data(), s.data(), s.size());
                k.AddConstShrRow8uC1(v, row.data(), len, shift);
                check("shr", shift);
            }
            for (int shift = 1; shift <= 7; ++shift) {
                std::memcpy(row.data(), s.data(), s.size());
                k.AddConstShlRow8uC1(v, row.data(), len, shift);
                check("shl", -shift);
            }
            std::memcpy(row.data(), s.data(), s.size());
            k.NonzeroToMaxRow8uC1(row.data(), len);
            check("nonzero", -8);
        }
}

// Instantiated once per variant, named by vgtest::VariantName.
INSTANTIATE_TEST_SUITE_P(AllVariants, AddConst, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
