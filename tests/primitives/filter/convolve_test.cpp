// PixConvolve8uC1/C3/C4 on every variant against the reference model.
#include <climits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix/pix_filter.h"
#include "pix_ref_filter.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Reciprocal;

PixConvolve8uC1Fn* const kOps[3] = {PixConvolve8uC1, PixConvolve8uC3, PixConvolve8uC4};
constexpr int kChannels[3] = {1, 3, 4};

class Convolve : public vgtest::VariantTest {
protected:
    Reciprocal Precision() const { return variant() == 0 ? Reciprocal::Double : Reciprocal::Single; }

    struct Call {
        int layout;  // 0 C1, 1 C3, 2 C4
        int w, h;
        std::vector<int32_t> k;
        int kW, kH, ax, ay, divisor;
        int side;
        int pad = 3;
        int extra = 0;  // border beyond the window's reach: the ROI inside a larger image
    };

    // Runs one call on guarded images whose border is exactly the window's
    // reach, and compares every byte of the destination (the canaries
    // included) with the reference.
    void Check(const Call& c, std::mt19937& rng, uint8_t fill = 0, bool random = true)
    {
        const int ch = kChannels[c.layout];
        const int left = c.kW - 1 - c.ax, right = c.ax, top = c.kH - 1 - c.ay, bottom = c.ay;
        ASSERT_TRUE(left >= 0 && right >= 0 && top >= 0 && bottom >= 0);
        const int e = c.extra;
        Source src(c.w, c.h, ch, left + e, right + e, top + e, bottom + e, c.side);
        if (random)
            src.FillRandom(rng);
        else
            src.Fill(fill);
        Dest dst(ch * c.w, c.h, c.pad, c.side + 1, rng);
        std::vector<uint8_t> want(static_cast<size_t>(ch) * c.w * c.h);
        vgtest::ref::Convolve(src.Origin(), src.Step(), want.data(), ch * c.w, c.w, c.h, ch, c.k.data(), c.kW, c.kH,
                              c.ax, c.ay, c.divisor, Precision());
        ASSERT_EQ(kOps[c.layout](src.Origin(), src.Step(), dst.Data(), dst.Step(), {c.w, c.h}, c.k.data(), c.kW, c.kH,
                                 c.ax, c.ay, c.divisor),
                  PixStsOk);
        ASSERT_EQ(dst.Now(), dst.With(want.data(), ch * c.w))
            << "ch " << ch << " w " << c.w << " h " << c.h << " kernel " << c.kW << "x" << c.kH << " anchor " << c.ax
            << "," << c.ay << " divisor " << c.divisor;
    }
};

std::vector<int32_t> RandomKernel(int n, int lo, int hi, std::mt19937& rng)
{
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<int32_t> k(n);
    for (auto& v : k)
        v = d(rng);
    return k;
}

// Widths 1 to 40, heights 1 to 5, kernels 1 to 10 wide and 1 to 4 high,
// anchors centred and at either corner, divisors of every form.
TEST_P(Convolve, EverySplitAgainstReference)
{
    std::mt19937 rng(1000 + variant());
    const int divisors[] = {1, 4, 16, 7, 14, -3, 52, 100};
    int turn = 0;
    for (int layout = 0; layout < 3; ++layout)
        for (int w = 1; w <= 40; ++w)
            for (int kW = 1; kW <= 10; ++kW, ++turn) {
                Call c{layout, w, 1 + (w * 3 + kW) % 5, {}, kW, 1 + (w + kW) % 4, 0, 0, divisors[turn % 8], turn};
                const int anchor = turn % 3;
                c.ax = anchor == 0 ? (kW - 1) / 2 : anchor == 1 ? 0 : kW - 1;
                c.ay = anchor == 0 ? (c.kH - 1) / 2 : anchor == 1 ? 0 : c.kH - 1;
                c.k = RandomKernel(kW * c.kH, -40, 60, rng);
                c.extra = turn % 4 == 0 ? 2 : 0;
                Check(c, rng);
            }
}

TEST_P(Convolve, FullHdRows)
{
    std::mt19937 rng(2000 + variant());
    for (int layout = 0; layout < 3; ++layout)
        for (int kW : {3, 5, 7}) {
            Call c{layout, 1920, 2, RandomKernel(kW * 3, -20, 40, rng), kW, 3, kW / 2, 1, layout == 1 ? 9 : 32, layout};
            Check(c, rng);
        }
}

// Coefficients at and beyond the packed range: 32766 and -32767 run the row
// kernels, 32767 and -32768 the scalar code; the bytes are the same.
TEST_P(Convolve, CoefficientLimits)
{
    std::mt19937 rng(3000 + variant());
    for (int32_t extreme : {32766, 32767, -32767, -32768})
        for (int layout = 0; layout < 3; ++layout)
            for (int w : {3, 4, 5, 15, 16, 17, 40})
                for (int divisor : {1, 65536, 99999, -7}) {
                    std::vector<int32_t> k = RandomKernel(9, -3, 3, rng);
                    k[w % 9] = extreme;
                    Check({layout, w, 2, k, 3, 3, 1, 1, divisor, w}, rng);
                }
}

// Small taps at the edges of the byte form: magnitudes adding up to 128
// (one tap of -128 or +128 among them) and to 129, over 255s and at random.
TEST_P(Convolve, ByteTapLimits)
{
    std::mt19937 rng(3500 + variant());
    const std::vector<std::vector<int32_t>> kernels = {
        {128, 0, 0, 0, 0, 0, 0, 0, 0},  {-128, 0, 0, 0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 127, 0, 0, 0, 1},
        {0, 0, 0, 0, 127, 0, 0, 0, -2}, {-1, -1, -1, -1, 124, -1, -1, -1, -1}, {16, 16, 16, 16, 16, 16, 16, 16, 1}};
    for (const auto& k : kernels)
        for (int layout = 0; layout < 3; ++layout)
            for (int divisor : {1, 16, 127, -128, 3}) {
                Call c{layout, 35, 2, k, 3, 3, 1, 1, divisor, layout};
                Check(c, rng, 255, false);
                Check(c, rng);
            }
}

// Sums that wrap past the 32-bit limits give the same bytes on every path:
// a 20x20 kernel of 32766 over 255s, and one just past the packed range.
TEST_P(Convolve, SumsNearThe32BitLimits)
{
    std::mt19937 rng(4000 + variant());
    for (int32_t coefficient : {32766, 32767, -32767, 262144, INT_MAX / 100})
        for (int layout = 0; layout < 3; ++layout)
            for (int w : {4, 15, 16, 21})
                for (int divisor : {1, -1, 2, 1024, 3, INT_MIN, INT_MAX}) {
                    Call c{layout, w, 2, std::vector<int32_t>(400, coefficient), 20, 20, 10, 10, divisor, w};
                    Check(c, rng, 255, false);
                    Check(c, rng);
                }
}

// The frame scaler's sharpen and soften step: the image copied, then the
// interior filtered with the strength's 3x3 kernel, anchor (1, 1).
TEST_P(Convolve, ScalerSharpenAndSoftenEveryStrength)
{
    std::mt19937 rng(5000 + variant());
    for (int strength = -50; strength <= 50; ++strength) {
        if (strength == 0)
            continue;
        Call c{strength & 1 ? 0 : (strength % 4 == 0 ? 2 : 1),
               19 + (strength + 50) % 23,
               3,
               std::vector<int32_t>(9),
               3,
               3,
               1,
               1,
               0,
               strength + 50};
        vgtest::ref::ScalerKernel(strength, c.k.data(), &c.divisor);
        for (int layout = 0; layout < 3; ++layout) {
            c.layout = layout;
            Check(c, rng);
        }
    }
}

TEST_P(Convolve, NoWorkMemoryStillFilters)
{
    std::mt19937 rng(6000 + variant());
    filtertest::FailingAllocator failing;
    for (int layout = 0; layout < 3; ++layout)
        Check({layout, 33, 3, RandomKernel(15, -9, 9, rng), 5, 3, 2, 1, 14, layout}, rng);
}

// Every check in its order, 64-bit step arithmetic, nothing written.
TEST_P(Convolve, ChecksInOrderWriteNothing)
{
    const int32_t k[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<uint8_t> src(4096, 9), dst(4096, 0x5A);
    struct Case {
        const uint8_t* s;
        int srcStep;
        uint8_t* d;
        int dstStep;
        PixSize size;
        const int32_t* k;
        int kW, kH, divisor;
        PixStatus want[3];  // C1, C3, C4
    };
    uint8_t* D = dst.data() + 100;
    const uint8_t* S = src.data() + 100;
    const Case cases[] = {
        {nullptr, 64, D, 64, {0, 1}, k, 3, 3, 1, {-8, -8, -8}},
        {S, 64, nullptr, 64, {4, 1}, k, 3, 3, 1, {-8, -8, -8}},
        {S, 64, D, 64, {4, 1}, nullptr, 3, 3, 0, {-8, -8, -8}},
        {S, 64, D, 64, {0, 1}, k, 3, 3, 1, {-6, -6, -6}},
        {S, 64, D, 64, {4, 0}, k, 3, 3, 0, {-6, -6, -6}},
        {S, 64, D, 64, {4, 1}, k, 0, 3, 1, {-6, -6, -6}},
        {S, 64, D, 64, {4, 1}, k, 3, -1, 1, {-6, -6, -6}},
        {S, 1, D, 1, {4, 1}, k, 3, 3, 0, {-51, -51, -51}},
        {S, 6, D, 4, {4, 1}, k, 3, 3, 1, {0, -14, -14}},
        {S, 5, D, 4, {4, 1}, k, 3, 3, 1, {-14, -14, -14}},
        {S, 6, D, 3, {4, 1}, k, 3, 3, 1, {-14, -14, -14}},
        {S, 18, D, 12, {4, 1}, k, 3, 3, 1, {0, 0, -14}},
        {S, 24, D, 16, {4, 1}, k, 3, 3, 1, {0, 0, 0}},
        {S, -64, D, 64, {4, 1}, k, 3, 3, 1, {-14, -14, -14}},
        {S, INT_MAX, D, INT_MAX, {INT_MAX / 2, 1}, k, 3, 3, 1, {0, -14, -14}},
        {S, INT_MAX, D, INT_MAX, {4, 1}, k, INT_MAX, 1, 1, {-14, -14, -14}},
    };
    for (const Case& c : cases)
        for (int layout = 0; layout < 3; ++layout) {
            if (c.want[layout] == PixStsOk)
                continue;
            EXPECT_EQ(kOps[layout](c.s, c.srcStep, c.d, c.dstStep, c.size, c.k, c.kW, c.kH, 1, 1, c.divisor),
                      c.want[layout])
                << "layout " << layout << " steps " << c.srcStep << "/" << c.dstStep;
            EXPECT_EQ(dst, std::vector<uint8_t>(4096, 0x5A));
        }
}

// Steps exactly ch x (width + kW - 1) and ch x width are accepted.
TEST_P(Convolve, TightStepsAccepted)
{
    std::mt19937 rng(7000 + variant());
    for (int layout = 0; layout < 3; ++layout)
        Check({layout, 17, 3, RandomKernel(9, -5, 9, rng), 3, 3, 1, 1, 5, layout, 0}, rng);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, Convolve, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
