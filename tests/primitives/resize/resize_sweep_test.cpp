// Every variant, element type, layout and kind against the reference model:
// destination widths 1 to 40 and the shared split points, heights 1 to 3, sources down to one pixel, the
// usual factors, ROIs at and near the image's edges, bottom-up and zero
// source steps, unaligned destination rows, images against guard pages.
#include "resize_test_util.h"

#include <cmath>
#include <tuple>

namespace vgtest {
namespace {

using Layout = ResizeLayout;
constexpr const ResizeLayout (&kLayouts)[6] = kResizeLayouts;
constexpr double kFactors[] = {2.0, 1.5, 1.0, 0.75, 0.5, 1.0 / 3.0, 0.7};
constexpr ResizeKind kKinds[] = {ResizeKindNearest, ResizeKindLinear, ResizeKindCubic, ResizeKindLanczos};

// A source, its ROI, the destination size and the factors.
struct Geometry {
    PixSize src;
    PixRect roi;
    PixSize dst;
    double xf, yf;
};

class ResizeSweep : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    int variant() const { return std::get<0>(GetParam()); }
    ResizeElementType type() const { return std::get<1>(GetParam()); }
    std::mt19937 rng{1234};

    ResizeCase Base(const Layout& l, ResizeKind kind) const
    {
        ResizeCase c;
        c.rq.pixelStep = l.pixelStep;
        c.rq.channels = l.channels;
        c.rq.type = type();
        c.rq.kind = kind;
        c.planar = l.planar;
        return c;
    }
    // Every layout, kind and geometry with top-down, bottom-up and repeated
    // (step 0) source rows, destination rows padded by 1 to 3 elements,
    // images against their guard pages on alternating sides.
    template <size_t K, size_t G>
    void Geometries(const ResizeKind (&kinds)[K], const Geometry (&geometries)[G])
    {
        int n = 0;
        for (const Layout& l : kLayouts) {
            for (ResizeKind kind : kinds) {
                for (const Geometry& g : geometries) {
                    for (int steps = 0; steps < 3; ++steps, ++n) {
                        ResizeCase c = Base(l, kind);
                        c.rq.srcSize = g.src;
                        c.rq.roi = g.roi;
                        c.rq.dstSize = g.dst;
                        c.rq.xFactor = g.xf;
                        c.rq.yFactor = g.yf;
                        c.negativeStep = steps == 1;
                        c.zeroStep = steps == 2;
                        c.dstPad = 1 + n % 3;
                        c.srcSide = n % 2 ? GuardSide::Before : GuardSide::After;
                        c.dstSide = n % 2 ? GuardSide::After : GuardSide::Before;
                        c.viaPublicEntry = PublicReaches(c) && n % 2 == 1;
                        CheckAgainstReference(variant(), c, rng);
                        if (::testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
    // The public 8-bit entries take the plain interleaved layouts.
    bool PublicReaches(const ResizeCase& c) const
    {
        return type() == ResizeType8u && !c.planar && c.rq.pixelStep == c.rq.channels;
    }
};

// Destination widths 1 to 40, then the shared split points beyond.
std::vector<int> DestinationWidths()
{
    std::vector<int> w;
    for (int d = 1; d <= 40; ++d)
        w.push_back(d);
    for (int d : SplitWidths())
        if (d > 40)
            w.push_back(d);
    return w;
}

TEST_P(ResizeSweep, WidthsHeightsAndFactors)
{
    const std::vector<int> widths = DestinationWidths();
    int n = 0;
    for (const Layout& l : kLayouts) {
        for (ResizeKind kind : kKinds) {
            for (int fi = 0; fi < 7; ++fi) {
                const double xf = kFactors[fi];
                for (int d : widths) {
                    ++n;
                    ResizeCase c = Base(l, kind);
                    const int srcW = static_cast<int>(std::ceil(d / xf - 1e-9));
                    const int srcH = 1 + (d + fi) % 3;
                    const double yf = kFactors[(fi + d) % 7];
                    c.rq.srcSize = {srcW, srcH};
                    c.rq.roi = {0, 0, srcW, srcH};
                    c.rq.dstSize = {d, 3};
                    c.rq.xFactor = xf;
                    c.rq.yFactor = yf;
                    c.srcSide = n % 2 ? GuardSide::Before : GuardSide::After;
                    c.dstSide = n % 3 ? GuardSide::After : GuardSide::Before;
                    c.dstPad = n % 4;
                    c.viaPublicEntry = PublicReaches(c) && n % 2 == 0;
                    CheckAgainstReference(variant(), c, rng);
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

TEST_P(ResizeSweep, RegionsStepsAndClipping)
{
    const Geometry kGeometries[] = {
        {{9, 7}, {0, 0, 9, 7}, {40, 40}, 2.0, 1.5},      // whole image
        {{9, 7}, {1, 1, 8, 6}, {40, 40}, 0.7, 0.75},     // origin at 1
        {{9, 7}, {2, 1, 3, 2}, {40, 40}, 1.5, 2.0},      // inside: the taps after the ROI are read
        {{9, 7}, {8, 6, 1, 1}, {40, 40}, 2.0, 2.0},      // only the last row and column
        {{9, 7}, {8, 0, 1, 7}, {40, 40}, 3.0, 0.5},      // the last column
        {{9, 7}, {3, 2, 100, 100}, {40, 40}, 1.0, 1.0},  // past the image: clipped
        {{9, 7}, {0, 0, 9, 7}, {5, 2}, 2.0, 2.0},        // destination smaller than the scaled ROI
        {{2, 2}, {0, 0, 2, 2}, {40, 40}, 1.0 / 3.0, 0.5},
        {{3, 1}, {0, 0, 3, 1}, {40, 40}, 2.0, 3.0},    // one row: nearest
        {{1, 3}, {0, 0, 1, 3}, {40, 40}, 5.0, 1.0},    // one column: nearest
        {{3, 3}, {1, 1, 2, 2}, {40, 40}, 0.25, 0.25},  // half a pixel: one column and row
        {{40, 5}, {0, 0, 40, 5}, {60, 5}, 1.5, 1.0},
    };
    Geometries(kKinds, kGeometries);
}

// Linear rows past the row passes' per-image shuffle tables (more than 4096
// one-channel columns, 2048 four-channel pixels), and steps whose blocks
// change between fitting a 16-byte window and not, at the image's edges.
TEST_P(ResizeSweep, LinearWideRowsAndWindowSpans)
{
    const ResizeKind kLinear[] = {ResizeKindLinear};
    const Geometry kGeometries[] = {
        {{8300, 3}, {0, 0, 8300, 3}, {4150, 2}, 0.5, 0.5},
        {{2100, 3}, {0, 0, 2100, 3}, {4200, 4}, 2.0, 1.5},
        {{300, 4}, {0, 0, 300, 4}, {140, 2}, 0.466, 0.5},
        {{64, 3}, {5, 0, 59, 3}, {31, 2}, 0.53, 0.7},
    };
    Geometries(kLinear, kGeometries);
}

// The drivers' source-distance mode and the position shifts, which the 8-bit
// operations do not use.
TEST_P(ResizeSweep, SourceDistanceModeAndShifts)
{
    const double kSteps[] = {0.5, 1.0 / 3.0, 1.25, 2.0, 0.7};
    int n = 0;
    for (const Layout& l : kLayouts) {
        for (ResizeKind kind : kKinds) {
            for (double s : kSteps) {
                for (int shift = 0; shift < 3; ++shift, ++n) {
                    ResizeCase c = Base(l, kind);
                    c.rq.srcSize = {11, 6};
                    c.rq.roi = {1, 1, 9, 4};
                    c.rq.dstSize = {40, 40};
                    c.rq.xFactor = s;
                    c.rq.yFactor = kSteps[n % 5];
                    c.rq.sizeMode = 0;
                    c.rq.xShift = 0.25 * shift;
                    c.rq.yShift = 0.125 * shift;
                    CheckAgainstReference(variant(), c, rng);
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

// Cubic and Lanczos-3 at the image's edges: ROIs at image columns and rows
// 0, 1 and 2 and ending 1, 2, 3 or more before the image's end, sources of 4,
// 7 and 8 pixels (7 runs cubic, 3 linear), ring advances of 0 to 7 rows,
// one-pixel destinations and widths 1 to 9 around the four-wide split,
// bottom-up and repeated source rows.
TEST_P(ResizeSweep, CubicAndLanczosAtTheEdges)
{
    const Geometry kGeometries[] = {
        {{12, 12}, {0, 0, 12, 12}, {12, 12}, 1.0, 1.0},          // identity: one row per destination row
        {{12, 12}, {0, 0, 12, 12}, {30, 30}, 2.5, 2.0},          // upscale: repeated tap rows
        {{12, 14}, {0, 0, 12, 14}, {9, 9}, 0.5, 0.5},            // advances of 2
        {{13, 21}, {0, 0, 13, 21}, {9, 9}, 1.0 / 3.0, 1.0 / 3},  // 3
        {{16, 35}, {0, 0, 16, 35}, {9, 9}, 0.2, 0.2},            // 5
        {{16, 50}, {0, 0, 16, 50}, {9, 9}, 0.25, 1.0 / 7},       // 7
        {{12, 12}, {1, 1, 11, 11}, {20, 20}, 1.5, 1.5},          // ROI at column and row 1
        {{12, 12}, {2, 2, 10, 10}, {20, 20}, 1.5, 0.7},          // at 2: taps left and above are real
        {{12, 12}, {11, 11, 1, 1}, {5, 5}, 3.0, 3.0},            // R = 1, one row below
        {{12, 12}, {10, 10, 2, 2}, {5, 5}, 2.0, 2.0},            // R = 2
        {{12, 12}, {9, 9, 3, 3}, {7, 7}, 2.0, 2.0},              // R = 3
        {{12, 12}, {3, 3, 4, 4}, {9, 9}, 2.0, 2.0},              // inside: taps past the ROI are read
        {{12, 12}, {0, 0, 12, 12}, {1, 1}, 0.05, 0.05},          // one pixel
        {{8, 8}, {0, 0, 8, 8}, {9, 1}, 1.0, 0.1},                // widths around the four-wide split
        {{8, 8}, {0, 0, 8, 8}, {5, 3}, 1.0, 0.3},
        {{8, 8}, {0, 0, 8, 8}, {6, 8}, 0.8, 1.0},
        {{8, 8}, {0, 0, 8, 8}, {7, 8}, 0.9, 1.0},
        {{4, 4}, {0, 0, 4, 4}, {11, 10}, 2.7, 2.5},  // cubic on the smallest source
        {{4, 9}, {1, 2, 3, 7}, {7, 13}, 2.0, 1.9},
        {{7, 12}, {0, 0, 7, 12}, {10, 10}, 1.4, 0.8},  // Lanczos runs cubic
        {{3, 12}, {0, 0, 3, 12}, {5, 10}, 1.4, 0.8},   // and linear
    };
    const ResizeKind kTapKinds[] = {ResizeKindCubic, ResizeKindLanczos};
    Geometries(kTapKinds, kGeometries);
}

std::string SweepName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    static const char* const kTypes[] = {"8u", "16u", "32f", "16s"};
    std::string name = "v";
    name += std::to_string(std::get<0>(info.param));
    name += "_";
    name += kTypes[std::get<1>(info.param)];
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeSweep, ::testing::Combine(AllVariants(), ::testing::Range(0, 4)),
                         SweepName);

}  // namespace
}  // namespace vgtest

namespace vgtest {
namespace {

// Random requests, sizes and regions included that fail a check: the status
// and every destination byte as the reference gives them. Then wild factors
// and shifts that the reference does not model: nothing is read or written
// outside the guarded images, whatever the request.
class ResizeRandom : public VariantTest {};

TEST_P(ResizeRandom, RequestsMatchTheReference)
{
    std::mt19937 rng(2024 + variant());
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double kWildFactors[] = {1e-9, 0.01, 0.3, 1.0, 7.0, 1e9};
    for (int n = 0; n < 600; ++n) {
        const Layout& l = kLayouts[pick(0, 5)];
        ResizeCase c;
        c.rq.pixelStep = l.pixelStep;
        c.rq.channels = l.channels;
        c.planar = l.planar;
        c.rq.type = pick(0, 3);
        c.rq.kind = pick(0, 1) ? ResizeKindLinear : ResizeKindNearest;
        c.rq.srcSize = {pick(1, 12), pick(1, 9)};
        c.rq.roi = {pick(-1, 12), pick(-1, 9), pick(0, 14), pick(0, 10)};
        c.rq.dstSize = {pick(0, 30), pick(0, 12)};
        c.rq.xFactor = kFactors[pick(0, 6)] * pick(1, 3);
        c.rq.yFactor = kFactors[pick(0, 6)] / pick(1, 3);
        c.rq.sizeMode = pick(0, 3) ? 1 : 0;
        c.negativeStep = pick(0, 3) == 0;
        c.dstPad = pick(0, 3);
        c.srcSide = pick(0, 1) ? GuardSide::Before : GuardSide::After;
        c.dstSide = pick(0, 1) ? GuardSide::Before : GuardSide::After;
        if (c.rq.dstSize.width < 1 || c.rq.dstSize.height < 1)
            continue;  // destination sizes below 1 are in the check table
        CheckAgainstReference(variant(), c, rng);
        if (HasFailure())
            return;

        // Wild: huge and tiny factors, shifts far off the image.
        ResizeCase w = c;
        w.rq.xFactor = kWildFactors[pick(0, 5)];
        w.rq.yFactor = kWildFactors[pick(0, 5)];
        w.rq.xShift = pick(-40, 40) * 0.37;
        w.rq.yShift = pick(-40, 40) * 0.41;
        const int es = ResizeElementSize(w.rq.type), ps = w.planar ? 1 : w.rq.pixelStep;
        const int planes = w.planar ? (w.rq.channels == 4 ? 4 : 3) : 1;
        std::vector<std::unique_ptr<PixOperand>> src, dst;
        std::vector<const void*> sp;
        std::vector<void*> dp;
        Placement at;
        at.flip = w.negativeStep;
        for (int p = 0; p < planes; ++p) {
            src.push_back(Image(w.rq.srcSize.width * ps * es, w.rq.srcSize.height, at));
            dst.push_back(Image(std::max(w.rq.dstSize.width, 1) * ps * es, std::max(w.rq.dstSize.height, 1)));
            FillElements(*src.back(), w.rq.type, rng);
            sp.push_back(src.back()->data());
            dp.push_back(dst.back()->data());
        }
        kResizeDrivers[variant()](w.planar ? static_cast<const void*>(sp.data()) : sp[0], w.rq.srcSize, src[0]->step(),
                                  w.rq.roi, w.planar ? static_cast<void*>(dp.data()) : dp[0], dst[0]->step(),
                                  w.rq.dstSize, w.rq.xFactor, w.rq.yFactor, w.rq.xShift, w.rq.yShift, w.rq.pixelStep,
                                  w.rq.channels, w.rq.type, w.planar, w.rq.kind, w.rq.sizeMode);
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ResizeRandom, AllVariants(), VariantName);

}  // namespace
}  // namespace vgtest
