// Variant 5's one-channel 8u linear resize with its 256-bit kernels masked
// and allowed: the reference model's bytes at destination widths around the
// blocks of 8, 16 and 32 columns and past the per-image shuffle tables,
// heights 1 to 5, upscales and downscales (exactly 2:1 and 2x among them),
// ROIs inside the image, bottom-up and repeated source rows, planes, every
// alignment of source and destination, images against guard pages, and
// nothing written beside the destination rows.
#include "resize_test_util.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vgtest {
namespace {

class ResizeLinearWide : public WideVariantTest {
protected:
    std::mt19937 rng{3812};

    // One-channel 8u linear request from a source and ROI to a destination.
    static ResizeCase Case(PixSize src, PixRect roi, PixSize dst, double xf, double yf)
    {
        ResizeCase c;
        c.rq = RefResizeRequest{src, roi, dst, xf, yf};
        return c;
    }
    // Runs c on variant 5 (whose wide kernels are as the parameter says)
    // with its images placed by n: against the guard after, or at every
    // offset from the guard before, bottom-up or repeated rows now and then.
    void Check(ResizeCase c, int n)
    {
        ASSERT_EQ(PixWideKernels.load() != 0, wide());
        c.srcSide = n % 2 ? GuardSide::Before : GuardSide::After;
        c.dstSide = n % 3 ? GuardSide::Before : GuardSide::After;
        c.srcOffset = c.srcSide == GuardSide::Before ? n % 32 : 0;
        c.dstOffset = c.dstSide == GuardSide::Before ? (n * 7) % 32 : 0;
        c.dstPad = n % 5;
        c.negativeStep = n % 7 == 3;
        c.zeroStep = n % 11 == 5;
        CheckAgainstReference(PixCpuAvx, c, rng);
    }
};

// Destination widths 1 to 70, and around 96, 128, 256, 960 and the shuffle
// tables' 4096 columns.
std::vector<int> Widths()
{
    std::vector<int> w;
    for (int d = 1; d <= 70; ++d)
        w.push_back(d);
    for (int d : {95, 96, 97, 127, 128, 129, 255, 256, 257, 959, 960, 961, 4095, 4096, 4097, 4133})
        w.push_back(d);
    return w;
}

// Every width at scale factors up and down: the source width is the one the
// factor maps to the destination width (2d exactly for 2:1, d / 2 for 2x
// rounded up), the destination 1 to 5 rows from sources of 2 to 16 rows.
// At 0.494 wide rows leave some blocks beside their windows; below it (and
// 2:1 of narrow rows) the steps run the 128-bit kernel in either mode.
TEST_P(ResizeLinearWide, WidthsHeightsAndFactors)
{
    const double kFactors[] = {2.0, 0.5, 1.5, 1.0, 0.75, 0.494, 0.466, 1.0 / 3.0, 1.25};
    int n = 0;
    for (int d : Widths()) {
        for (double xf : kFactors) {
            ++n;
            const int srcW = std::max(2, static_cast<int>(std::ceil(d / xf - 1e-9)));
            const int dstH = 1 + n % 5;
            const double yf = kFactors[(n / 3) % 9];
            const int srcH = std::max(2, static_cast<int>(std::ceil(dstH / yf - 1e-9)));
            Check(Case({srcW, srcH}, {0, 0, srcW, srcH}, {d, dstH}, static_cast<double>(d) / srcW,
                       static_cast<double>(dstH) / srcH),
                  n);
            if (HasFailure())
                return;
        }
    }
}

// ROIs inside the image (the pairs after the ROI's last column and row are
// read), the benchmark's 1080p shapes in short strips, and three planes.
TEST_P(ResizeLinearWide, RegionsFramesAndPlanes)
{
    struct Geometry {
        PixSize src;
        PixRect roi;
        PixSize dst;
        double xf, yf;
    };
    const Geometry kGeometries[] = {
        {{100, 9}, {3, 2, 90, 6}, {45, 3}, 0.5, 0.5},
        {{100, 9}, {5, 1, 50, 6}, {100, 5}, 2.0, 0.8},
        {{300, 7}, {17, 0, 200, 7}, {133, 5}, 0.666, 0.75},
        {{70, 8}, {69, 7, 1, 1}, {40, 4}, 40.0, 4.0},
        {{1920, 12}, {0, 0, 1920, 12}, {960, 6}, 0.5, 0.5},
        {{960, 3}, {0, 0, 960, 3}, {1920, 5}, 2.0, 2.0},
        {{1920, 9}, {0, 0, 1920, 9}, {1280, 5}, 2.0 / 3.0, 2.0 / 3.0},
        {{1920, 8}, {0, 0, 1920, 8}, {958, 4}, 958.0 / 1920, 0.5},
    };
    int n = 0;
    for (const Geometry& g : kGeometries) {
        for (int planar = 0; planar < 2; ++planar, ++n) {
            ResizeCase c = Case(g.src, g.roi, g.dst, g.xf, g.yf);
            if (planar) {
                c.planar = true;
                c.rq.channels = 3;
            }
            Check(c, n);
            if (HasFailure())
                return;
        }
    }
}

// Tall strips whose columns past the last block of 16 are all tail columns:
// a row value one unit (1/64) off changes a destination byte only now and
// then, so enough of them that one would show.
TEST_P(ResizeLinearWide, TallStripsOfTailColumns)
{
    int n = 0;
    for (int d : {15, 47}) {
        for (double f : {0.6, 0.7, 1.3}) {
            const int srcW = static_cast<int>(std::ceil(d / f - 1e-9));
            const int srcH = static_cast<int>(std::ceil(3000 / f - 1e-9));
            Check(Case({srcW, srcH}, {0, 0, srcW, srcH}, {d, 3000}, static_cast<double>(d) / srcW, 3000.0 / srcH), n++);
        }
    }
}

// Every offset of the source and destination from a page boundary, for a
// 2:1 downscale and a 2x upscale.
TEST_P(ResizeLinearWide, EveryAlignment)
{
    for (int a = 0; a < 32; ++a) {
        for (int up = 0; up < 2; ++up) {
            ResizeCase c = up ? Case({61, 3}, {0, 0, 61, 3}, {122, 5}, 2.0, 5.0 / 3)
                              : Case({226, 6}, {0, 0, 226, 6}, {113, 3}, 0.5, 0.5);
            c.srcSide = c.dstSide = GuardSide::Before;
            c.srcOffset = a;
            c.dstOffset = (a * 7 + up) % 32;
            CheckAgainstReference(PixCpuAvx, c, rng);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(V5, ResizeLinearWide, WideModes(), WideName);

}  // namespace
}  // namespace vgtest
