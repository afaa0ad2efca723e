// PixAlphaComp8uC4 and its row kernels, every variant against the reference.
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

// Runs once per variant from vgtest::AllVariants().
class AlphaComp : public vgtest::VariantTest {};

// Reference of one row of `width` pixels.
std::vector<uint8_t> RefRow(const uint8_t* a, const uint8_t* b, int width, unsigned op)
{
    // Four bytes per pixel, each pixel computed by vgtest::RefCompPixel with the same operator.
    std::vector<uint8_t> out(4 * static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        vgtest::RefCompPixel(op, a + 4 * i, b + 4 * i, out.data() + 4 * i);
    return out;
}

::testing::AssertionResult RowMatches(const uint8_t* got, const std::vector<uint8_t>& want, const uint8_t* a,
                                      const uint8_t* b)
{
    // Stops at the first differing byte and reports both source pixels it came from.
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) {
            // Rounds the byte index down to its pixel's first byte: byte 13 belongs to the pixel
            // at 12.
            const size_t px = i / 4 * 4;
            return ::testing::AssertionFailure()
                   << "byte " << i << ": got " << int{got[i]} << " want " << int{want[i]} << "; A = (" << int{a[px]}
                   << "," << int{a[px + 1]} << "," << int{a[px + 2]} << "," << int{a[px + 3]} << ") B = (" << int{b[px]}
                   << "," << int{b[px + 1]} << "," << int{b[px + 2]} << "," << int{b[px + 3]} << ")";
        }
    return ::testing::AssertionSuccess();
}

TEST_P(AlphaComp, TableEntryIsTheVariant)
{
    PixAlphaComp8uC4Fn* const fns[] = {PixAlphaComp8uC4_v0, PixAlphaComp8uC4_v1, PixAlphaComp8uC4_v2,
                                       PixAlphaComp8uC4_v3, PixAlphaComp8uC4_v4, PixAlphaComp8uC4_v5};
    // The dispatch table entry at each index must be that variant's own function.
    EXPECT_EQ(PixAlphaComp8uC4Table[variant()], fns[variant()]);
}

// Random images at many widths (vector body and tail) and alignments of A,
// B and dst, for all twelve operators.
TEST_P(AlphaComp, RandomImagesEveryOperatorAndAlignment)
{
    // Seeded per variant, so each variant sees its own images, and they repeat from run to run.
    std::mt19937 rng(1234 + variant());
    struct Offsets {
        int a, b, d;
    };
    // Start offsets of A, B and dst, mixing equal, unequal and odd ones.
    const Offsets offsets[] = {{0, 0, 0}, {4, 4, 4}, {0, 4, 8}, {2, 6, 2}, {1, 3, 5}, {12, 0, 4}, {0, 0, 2}};
    const int height = 3;
    // Operators 0 to 11; 12 is rejected, as a later test checks.
    for (unsigned op = 0; op < 12; ++op)
        for (int w : vgtest::SplitWidths())
            for (const Offsets& o : offsets) {
                // Each row has 8 spare bytes after its 4 * w pixel bytes; dst is filled with 0xA5
                // so a write into them shows.
                const int step = 4 * w + 8;
                const size_t bytes = static_cast<size_t>(step) * height;
                PixOperand a(bytes, o.a), b(bytes, o.b), d(bytes, o.d, 0xA5);
                alphatest::FillRandom(a.data(), bytes, rng);
                alphatest::FillRandom(b.data(), bytes, rng);
                ASSERT_EQ(PixAlphaComp8uC4(a.data(), step, b.data(), step, d.data(), step, {w, height}, op), PixStsOk);
                for (int y = 0; y < height; ++y) {
                    // r is the byte offset of row y in all three images, since they share the
                    // step.
                    const size_t r = static_cast<size_t>(y) * step;
                    ASSERT_TRUE(
                        RowMatches(d.data() + r, RefRow(a.data() + r, b.data() + r, w, op), a.data() + r, b.data() + r))
                        << "op " << op << " width " << w << " offsets " << o.a << "/" << o.b << "/" << o.d << " row "
                        << y;
                    for (int g = 4 * w; g < step; ++g)
                        ASSERT_EQ(d.data()[r + g], 0xA5) << "gap byte written";
                }
            }
}

// Every combination of edge colours and edge alphas.
TEST_P(AlphaComp, EdgeValues)
{
    // EdgePixels fills matching rows of A and B; the width is their byte count over 4.
    std::vector<uint8_t> ea, eb;
    alphatest::EdgePixels(ea, eb);
    const int w = static_cast<int>(ea.size() / 4);
    for (int dOff : {0, 2, 4}) {
        PixOperand a(ea.size(), 0), b(eb.size(), 8), d(ea.size(), dOff);
        std::memcpy(a.data(), ea.data(), ea.size());
        std::memcpy(b.data(), eb.data(), eb.size());
        for (unsigned op = 0; op < 12; ++op) {
            // A single row is passed with steps of 0, which must be accepted.
            ASSERT_EQ(PixAlphaComp8uC4(a.data(), 0, b.data(), 0, d.data(), 0, {w, 1}, op), PixStsOk);
            ASSERT_TRUE(RowMatches(d.data(), RefRow(a.data(), b.data(), w, op), a.data(), b.data()))
                << "op " << op << " dst offset " << dOff;
        }
    }
}

// dst the very image of A or of B, and bottom-up images (negative steps).
TEST_P(AlphaComp, InPlaceAndNegativeSteps)
{
    std::mt19937 rng(99);
    // w = 37 gives a row of 148 bytes plus 4 spare in a step of 152.
    const int w = 37, h = 4, step = 4 * w + 4;
    const size_t bytes = static_cast<size_t>(step) * h;
    PixOperand a(bytes, 4), b(bytes, 0);
    alphatest::FillRandom(a.data(), bytes, rng);
    alphatest::FillRandom(b.data(), bytes, rng);
    for (unsigned op = 0; op < 12; ++op) {
        // The expected image is computed once from the untouched A and B, before either is
        // overwritten.
        std::vector<uint8_t> want(bytes);
        for (int y = 0; y < h; ++y) {
            const size_t r = static_cast<size_t>(y) * step;
            auto row = RefRow(a.data() + r, b.data() + r, w, op);
            std::memcpy(want.data() + r, row.data(), row.size());
        }
        // target 0 writes the result over A, target 1 over B; the copies keep a and b intact for
        // the next operator.
        for (int target = 0; target < 2; ++target) {
            PixOperand a2(bytes, 4), b2(bytes, 0);
            std::memcpy(a2.data(), a.data(), bytes);
            std::memcpy(b2.data(), b.data(), bytes);
            uint8_t* d = target == 0 ? a2.data() : b2.data();
            ASSERT_EQ(PixAlphaComp8uC4(a2.data(), step, b2.data(), step, d, step, {w, h}, op), PixStsOk);
            for (int y = 0; y < h; ++y) {
                const size_t r = static_cast<size_t>(y) * step;
                ASSERT_EQ(std::memcmp(d + r, want.data() + r, 4 * w), 0) << "op " << op << " in place " << target;
            }
        }
        // Bottom-up: start at the last row and step backwards.
        PixOperand d(bytes, 0);
        // Starting at the last row with step -step visits rows h - 1 down to 0, each at its own
        // address, so dst row y still lines up with want row y.
        const size_t last = static_cast<size_t>(h - 1) * step;
        ASSERT_EQ(PixAlphaComp8uC4(a.data() + last, -step, b.data() + last, -step, d.data() + last, -step, {w, h}, op),
                  PixStsOk);
        for (int y = 0; y < h; ++y) {
            const size_t r = static_cast<size_t>(y) * step;
            ASSERT_EQ(std::memcmp(d.data() + r, want.data() + r, 4 * w), 0) << "op " << op << " bottom-up";
        }
    }
}

// Images that end at (or start right after) a guard page.
TEST_P(AlphaComp, StaysInsideItsImages)
{
    // Each image is placed against a following and then a preceding guard page, so a read or write
    // just outside it faults.
    std::mt19937 rng(5);
    for (vgtest::GuardSide side : {vgtest::GuardSide::After, vgtest::GuardSide::Before})
        for (int w : {1, 3, 4, 5, 6, 17, 33}) {
            const int h = 2, step = 4 * w + 4;
            // Each image is 4 * w bytes wide and h rows high, with a step of 4 * w + 4.
            vgtest::GuardedImage a(4 * w, h, step, side), b(4 * w, h, step, side), d(4 * w, h, step, side);
            a.fillRandom(rng);
            b.fillRandom(rng);
            for (unsigned op = 0; op < 12; ++op) {
                ASSERT_EQ(PixAlphaComp8uC4(a.data(), step, b.data(), step, d.data(), step, {w, h}, op), PixStsOk);
                for (int y = 0; y < h; ++y)
                    ASSERT_TRUE(RowMatches(d.row(y), RefRow(a.row(y), b.row(y), w, op), a.row(y), b.row(y)));
            }
        }
}

TEST_P(AlphaComp, ArgumentErrorsInOrderAndNothingWritten)
{
    uint8_t a[16] = {}, b[16] = {};
    struct Case {
        bool nullA, nullB, nullD;
        int w, h;
        unsigned op;
        PixStatus want;
    };
    // The order of checks is null pointers, then size, then operator: null B with width 0 is
    // PixStsNullPtr, width 0 with operator 12 is PixStsBadSize, and operators 12, 0x80000000 and
    // 0xFFFFFFFF are PixStsBadCompositeOp.
    const Case cases[] = {
        {true, false, false, 2, 2, 0, PixStsNullPtr},
        {false, true, false, 2, 2, 0, PixStsNullPtr},
        {false, false, true, 2, 2, 0, PixStsNullPtr},
        {false, true, false, 0, 2, 0, PixStsNullPtr},
        {false, false, true, 2, 2, 12, PixStsNullPtr},
        {false, false, false, 0, 2, 0, PixStsBadSize},
        {false, false, false, 2, 0, 0, PixStsBadSize},
        {false, false, false, -1, 2, 0, PixStsBadSize},
        {false, false, false, 2, -1, 0, PixStsBadSize},
        {false, false, false, 0, 2, 12, PixStsBadSize},
        {false, false, false, 2, 2, 12, PixStsBadCompositeOp},
        {false, false, false, 2, 2, 0xFFFFFFFFu, PixStsBadCompositeOp},
        {false, false, false, 2, 2, 0x80000000u, PixStsBadCompositeOp},
    };
    for (const Case& c : cases) {
        uint8_t d[16];
        // dst is prefilled with 0x5A so any write on a failed call shows.
        std::memset(d, 0x5A, sizeof d);
        EXPECT_EQ(PixAlphaComp8uC4(c.nullA ? nullptr : a, 8, c.nullB ? nullptr : b, 8, c.nullD ? nullptr : d, 8,
                                   {c.w, c.h}, c.op),
                  c.want)
            << "w " << c.w << " h " << c.h << " op " << c.op;
        for (uint8_t x : d)
            ASSERT_EQ(x, 0x5A);
    }
}

// The worked examples of the operators.
TEST_P(AlphaComp, WorkedExamples)
{
    struct Case {
        unsigned op;
        uint8_t a[4], b[4], want[4];
    };
    // For OVER with a clear A: 255 x 128 / 255 = 128 and 128 x 128 / 255 = 64.25, kept as 64.
    // Premultiplied PLUS adds and clamps: 200 + 100 = 300 becomes 255.
    const Case cases[] = {
        // Straight OVER with an opaque A copies A; with a clear A it premultiplies B.
        {PixCompOver, {10, 200, 255, 255}, {1, 2, 3, 40}, {10, 200, 255, 255}},
        {PixCompOver, {10, 200, 255, 0}, {255, 128, 0, 128}, {128, 64, 0, 128}},
        // Straight XOR of a clear A with an opaque B is B.
        {PixCompXor, {9, 9, 9, 0}, {30, 60, 90, 255}, {30, 60, 90, 255}},
        // ATOP keeps B's alpha.
        {PixCompAtop, {200, 100, 50, 1}, {7, 7, 7, 1}, {0, 0, 0, 1}},
        {PixCompAtopPremul, {200, 100, 50, 1}, {7, 7, 7, 1}, {6, 6, 6, 1}},
        // Premultiplied PLUS saturates; straight PLUS of opaque white.
        {PixCompPlusPremul, {200, 200, 200, 200}, {100, 100, 100, 100}, {255, 255, 255, 255}},
        {PixCompPlus, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        // Not validly premultiplied: colour 250 over alpha 100, B colour 255.
        {PixCompOverPremul, {250, 250, 250, 100}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        // Division rounds down: m(255, 1) = 1, m(254, 1) = 0.
        {PixCompIn, {255, 254, 1, 255}, {0, 0, 0, 1}, {1, 0, 0, 1}},
        {PixCompIn, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        uint8_t d[4];
        ASSERT_EQ(PixAlphaComp8uC4(c.a, 4, c.b, 4, d, 4, {1, 1}, c.op), PixStsOk);
        EXPECT_EQ(std::vector<uint8_t>(d, d + 4), std::vector<uint8_t>(c.want, c.want + 4)) << "op " << c.op;
    }
}

// Straight OVER, ATOP and XOR never exceed 255, without saturation.
TEST_P(AlphaComp, StraightSumsStayInRange)
{
    // Operators 0, 3 and 4 are OVER, ATOP and XOR. The colour channels are white, and each alpha
    // steps by 5 from 0 to 255, giving 52 values and 2704 pairs per operator.
    for (unsigned op : {0u, 3u, 4u})
        for (int aA = 0; aA < 256; aA += 5)
            for (int aB = 0; aB < 256; aB += 5) {
                const uint8_t a[4] = {255, 255, 255, static_cast<uint8_t>(aA)};
                const uint8_t b[4] = {255, 255, 255, static_cast<uint8_t>(aB)};
                uint8_t d[4], want[4];
                vgtest::RefCompPixel(op, a, b, want);
                ASSERT_EQ(PixAlphaComp8uC4(a, 4, b, 4, d, 4, {1, 1}, op), PixStsOk);
                ASSERT_EQ(std::memcmp(d, want, 4), 0);
            }
}

// The row kernels' own view of the premultiplied flag: the generic kernels
// take any non-zero value, the SIMD kernels only 1.
TEST_P(AlphaComp, RowKernelPremultipliedFlag)
{
    const AlphaRowKernels& k = AlphaRowKernelSet(variant());
    // The six kernels in operator order 0 to 5; operator op + 6 is the premultiplied form of op,
    // as the reference call below uses.
    AlphaCompRowOver8uC4Fn* rows[6] = {k.AlphaCompRowOver8uC4, k.AlphaCompRowIn8uC4,  k.AlphaCompRowOut8uC4,
                                       k.AlphaCompRowAtop8uC4, k.AlphaCompRowXor8uC4, k.AlphaCompRowPlus8uC4};
    std::mt19937 rng(7);
    const int w = 9;
    std::vector<uint8_t> a(4 * w), b(4 * w), d(4 * w);
    alphatest::FillRandom(a.data(), a.size(), rng);
    alphatest::FillRandom(b.data(), b.size(), rng);
    for (unsigned op = 0; op < 6; ++op)
        for (int flag : {0, 1, 2, -1}) {
            rows[op](a.data(), b.data(), d.data(), w, flag);
            const bool premultiplied = variant() == 0 ? flag != 0 : flag == 1;
            ASSERT_TRUE(
                RowMatches(d.data(), RefRow(a.data(), b.data(), w, op + (premultiplied ? 6 : 0)), a.data(), b.data()))
                << "op " << op << " flag " << flag;
        }
}

// Instantiated once per variant, named by vgtest::VariantName.
INSTANTIATE_TEST_SUITE_P(AllVariants, AlphaComp, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
