// Variant 5's linear resize of four-channel 8u pixels with the 256-bit
// kernels masked and allowed, against the reference model: destination widths
// 1 to 40 and around the eight-pixel steps beyond, heights 1 to 5 and some
// taller, downscales (2:1 among them), upscales and equal sizes on either
// axis, ROI offsets, bottom-up sources, every alignment of the source, padded
// destination rows, images against guard pages on either side.
#include "resize_test_util.h"

#include <algorithm>
#include <cmath>

namespace vgtest {
namespace {

class ResizeLinearC4Wide : public WideVariantTest {};

// Source pixels per destination pixel along an axis.
constexpr double kRatios[] = {2.0, 1.5, 0.5, 0.75, 1.0, 2.7, 1.0 / 3.0};
constexpr int kRatioCount = sizeof(kRatios) / sizeof(kRatios[0]);

// Runs every width against every ratio across, with the heights and the
// ratio down taken in turn.
void Sweep(const std::vector<int>& widths, const std::vector<int>& heights)
{
    std::mt19937 rng(38);
    int n = 0;
    for (int dw : widths)
        for (double rx : kRatios)
            for (int dh : heights) {
                const double ry = kRatios[(n + dh) % kRatioCount];
                const int rw = std::max(2, static_cast<int>(std::lround(dw * rx)));
                const int rh = std::max(2, static_cast<int>(std::lround(dh * ry)));
                const int roiX = n % 3, roiY = n % 2;
                ResizeCase c;
                c.rq.pixelStep = 4;
                c.rq.channels = 4;
                c.rq.kind = ResizeKindLinear;
                c.rq.srcSize = {rw + roiX + n % 2, rh + roiY};
                c.rq.roi = {roiX, roiY, rw, rh};
                c.rq.dstSize = {dw, dh};
                c.rq.xFactor = static_cast<double>(dw) / rw;
                c.rq.yFactor = static_cast<double>(dh) / rh;
                c.negativeStep = n % 4 == 1;
                c.dstPad = n % 4;
                c.srcOffset = n % 32;
                c.srcSide = n / 4 % 2 ? GuardSide::Before : GuardSide::After;
                c.dstSide = n / 8 % 2 ? GuardSide::Before : GuardSide::After;
                c.viaPublicEntry = n % 5 == 0;
                ++n;
                CheckAgainstReference(5, c, rng);
                if (::testing::Test::HasFailure())
                    return;
            }
}

TEST_P(ResizeLinearC4Wide, WidthsAndShortImages)
{
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w)
        widths.push_back(w);
    for (int w : {47, 48, 49, 63, 64, 65, 127, 128, 129, 961})
        widths.push_back(w);
    Sweep(widths, {1, 2, 3, 4, 5});
}

// Taller images: rows interpolated on the way and kept for the next
// destination row, or not, in every order the ratios give.
TEST_P(ResizeLinearC4Wide, TallImages)
{
    Sweep({8, 9, 15, 33}, {6, 7, 9, 16, 23, 40});
}

// Rows longer than the per-image plan of back-to-back sample pairs (4096
// destination pixels).
TEST_P(ResizeLinearC4Wide, LongRows)
{
    Sweep({4095, 4103}, {2, 3});
}

INSTANTIATE_TEST_SUITE_P(V5, ResizeLinearC4Wide, WideModes(), WideName);

}  // namespace
}  // namespace vgtest
