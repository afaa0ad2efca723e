// Variant 5's Gaussian and byte-tap convolution with the 256-bit kernels
// masked and allowed: the reference model's bytes at widths around the
// 32-pixel blocks and the 256-pixel chunks, at every alignment of source and
// destination, against guard pages on either side, and nothing written
// beside the destination rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "filter/filter_variants.h"
#include "pix/pix_filter.h"
#include "pix_operand.h"
#include "pix_ref_filter.h"
#include "pix_variants.h"

using namespace vgtest;

namespace {

class FilterWide : public WideVariantTest {};

// A w x h ROI of ch-byte pixels with `border` pixels all round, its plane
// `offset` bytes into its buffer (guard after) or right after the guard
// before.
struct Image {
    Image(int w, int h, int ch, int border, GuardSide side, int offset)
        : ch(ch), border(border), op({{(w + 2 * border) * ch, h + 2 * border}}, Placement{0, side, offset})
    {
    }
    uint8_t* Origin() const { return op.row(border) + border * ch; }
    int ch, border;
    PixOperand op;
};

struct Layout {
    GuardSide side;
    int srcOffset, dstOffset;
};

// Every alignment of the source and the destination rows (guard after), and
// both sides with the planes against their guards.
std::vector<Layout> Layouts()
{
    std::vector<Layout> v;
    for (int a = 0; a < 32; ++a)
        v.push_back({GuardSide::After, a, (a * 7) % 32});
    v.push_back({GuardSide::Before, 0, 0});
    return v;
}

// Widths around the blocks of 32 and the chunks of 256 pixels.
const int kWidths[] = {1,   15,  16,  31,  32,  33,  47,  48,  63,  64,  65,  95,  96,  97,  255, 256,
                       257, 258, 259, 260, 287, 288, 289, 300, 511, 512, 513, 543, 544, 545, 777, 1921};

// One filter call on random (or `fill`) samples: the model's bytes in the
// ROI and the destination's other bytes as they were.
template <class Call, class Model>
void Filter(int w, int h, int ch, int border, const Layout& at, std::mt19937& rng, int fill, Call call, Model model)
{
    Image src(w, h, ch, border, at.side, at.srcOffset), dst(w, h, ch, 0, at.side, at.dstOffset);
    if (fill < 0)
        src.op.fillRandom(rng, fill == -2);
    else
        src.op.fill(static_cast<uint8_t>(fill));
    dst.op.fillRandom(rng);
    const int rowBytes = w * ch;
    std::vector<uint8_t> want(static_cast<size_t>(rowBytes) * h);
    model(src.Origin(), src.op.step(), want.data(), rowBytes);
    ASSERT_EQ(PixStsOk, call(src.Origin(), src.op.step(), dst.Origin(), dst.op.step()));
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(dst.op.row(y), want.data() + static_cast<size_t>(y) * rowBytes, rowBytes))
            << "row " << y << " w " << w << " offsets " << at.srcOffset << "," << at.dstOffset;
}

TEST_P(FilterWide, GaussianMatchesModel)
{
    std::mt19937 rng(3801);
    for (int mask : {PixMask3x3, PixMask5x5}) {
        const int r = mask == PixMask3x3 ? 1 : 2;
        const ref::Mask model = r == 1 ? ref::Mask::Gauss3 : ref::Mask::Gauss5;
        auto call = [&](int w, int h) {
            return [mask, w, h](const uint8_t* s, int ss, uint8_t* d, int ds) {
                return PixFilterGaussian8uC1(s, ss, d, ds, {w, h}, mask);
            };
        };
        auto want = [&](int w, int h) {
            return [model, w, h](const uint8_t* s, int ss, uint8_t* d, int ds) {
                ref::FixedFilter(model, ref::Sample::U8, ref::Sample::U8, s, ss, d, ds, w, h, 1, false);
            };
        };
        for (int w : kWidths)
            for (int fill : {-1, -2, 0, 255})
                Filter(w, 3, 1, r, Layout{GuardSide::After, 0, 0}, rng, fill, call(w, 3), want(w, 3));
        for (const Layout& at : Layouts())
            for (int w : {33, 289, 545})
                Filter(w, 2, 1, r, at, rng, -1, call(w, 2), want(w, 2));
        if (HasFatalFailure())
            return;
    }
}

// The 5x5 Gaussian of four-byte pixels, every channel filtered: widths
// around the 8-pixel blocks and the 64-pixel chunks, odd heights for the
// row pairs.
TEST_P(FilterWide, Gaussian5x5C4MatchesModel)
{
    std::mt19937 rng(3803);
    auto* direct = FilterKernels(PixDispatchIndex.load()).Gauss5x5Direct8uC4;
    ASSERT_NE(direct, nullptr);
    auto call = [direct](int w, int h) {
        return [direct, w, h](const uint8_t* s, int ss, uint8_t* d, int ds) {
            direct(s, ss, d, ds, w, h);
            return PixStsOk;
        };
    };
    auto want = [](int w, int h) {
        return [w, h](const uint8_t* s, int ss, uint8_t* d, int ds) {
            ref::FixedFilter(ref::Mask::Gauss5, ref::Sample::U8, ref::Sample::U8, s, ss, d, ds, w, h, 4, false);
        };
    };
    for (int w : {1, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65, 66, 71, 72, 73, 127, 128, 129, 135, 136, 137, 481})
        for (int fill : {-1, -2, 0, 255})
            Filter(w, 1 + w % 4, 4, 2, Layout{GuardSide::After, 0, 0}, rng, fill, call(w, 1 + w % 4),
                   want(w, 1 + w % 4));
    for (const Layout& at : Layouts())
        for (int w : {9, 73, 137})
            Filter(w, 3, 4, 2, at, rng, -1, call(w, 3), want(w, 3));
}

// Every destination row grouping (heights 1 to 9: the rows taken four at a
// time with none to three left over) at every width up to 200 and around
// the 256-byte chunks, and at every alignment: the 3x3 and 5x5 masks on
// one-byte pixels and the 5x5 mask on four-byte pixels.
TEST_P(FilterWide, GaussianEveryRowGroupingMatchesModel)
{
    std::mt19937 rng(3804);
    auto* c4 = FilterKernels(PixDispatchIndex.load()).Gauss5x5Direct8uC4;
    ASSERT_NE(c4, nullptr);
    struct Kind {
        int mask, ch;
    };
    for (const Kind kind : {Kind{PixMask3x3, 1}, Kind{PixMask5x5, 1}, Kind{PixMask5x5, 4}}) {
        const int r = kind.mask == PixMask3x3 ? 1 : 2;
        auto run = [&](int w, int h, const Layout& at) {
            auto call = [&](const uint8_t* s, int ss, uint8_t* d, int ds) -> PixStatus {
                if (kind.ch == 1)
                    return PixFilterGaussian8uC1(s, ss, d, ds, {w, h}, kind.mask);
                c4(s, ss, d, ds, w, h);
                return PixStsOk;
            };
            auto want = [&](const uint8_t* s, int ss, uint8_t* d, int ds) {
                ref::FixedFilter(r == 1 ? ref::Mask::Gauss3 : ref::Mask::Gauss5, ref::Sample::U8, ref::Sample::U8, s,
                                 ss, d, ds, w, h, kind.ch, false);
            };
            Filter(w, h, kind.ch, r, at, rng, -1, call, want);
        };
        for (int w = 1; w <= 200; ++w)
            run(w, 1 + w % 9, Layout{GuardSide::After, w % 32, (w * 5) % 32});
        for (int w : {64, 65, 255, 256, 257, 258, 287, 288, 289, 511, 512, 513})
            for (int h = 1; h <= 9; ++h)
                run(w, h, Layout{GuardSide::After, h, 0});
        for (const Layout& at : Layouts())
            run(75, 7, at);
        if (HasFatalFailure())
            return;
    }
}

// Kernels of the byte form (taps within -128..127, magnitudes adding up to
// at most 128) with power-of-two divisors: the shifts the 16-bit rounding
// takes (1 to 14) and those it leaves to the 32-bit one.
TEST_P(FilterWide, ByteTapConvolutionMatchesModel)
{
    std::mt19937 rng(3802);
    const std::vector<std::vector<int32_t>> kernels = {{-1, -1, -1, -1, 24, -1, -1, -1, -1},
                                                       {-128, 0, 0, 0, 0, 0, 0, 0, 0},
                                                       {1, 2, 1, 2, 4, 2, 1, 2, 1},
                                                       {0, 0, 0, 0, 127, 0, 0, 0, 1},
                                                       {3, -7, 11, -13, 17, -19, 23, -29, 5}};
    for (const auto& k : kernels)
        for (int ch : {1, 4})
            for (int divisor : {2, 16, 64, 16384, 32768, 65536}) {
                auto call = [&](int w) {
                    auto* op = ch == 1 ? PixConvolve8uC1 : PixConvolve8uC4;
                    return [op, &k, divisor, w](const uint8_t* s, int ss, uint8_t* d, int ds) {
                        return op(s, ss, d, ds, {w, 2}, k.data(), 3, 3, 1, 1, divisor);
                    };
                };
                auto want = [&](int w) {
                    return [&k, ch, divisor, w](const uint8_t* s, int ss, uint8_t* d, int ds) {
                        ref::Convolve(s, ss, d, ds, w, 2, ch, k.data(), 3, 3, 1, 1, divisor, ref::Reciprocal::Single);
                    };
                };
                for (int w : {7, 8, 9, 16, 31, 32, 33, 63, 64, 65, 100, 1921})
                    for (int fill : {-1, -2, 0, 255})
                        Filter(w, 2, ch, 1, Layout{GuardSide::After, 0, 0}, rng, fill, call(w), want(w));
                if (divisor == 16)
                    for (const Layout& at : Layouts())
                        Filter(65, 2, ch, 1, at, rng, -1, call(65), want(65));
                if (HasFatalFailure())
                    return;
            }
}

INSTANTIATE_TEST_SUITE_P(V5, FilterWide, WideModes(), WideName);

}  // namespace
