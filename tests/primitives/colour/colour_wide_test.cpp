// Variant 5's YUY2 -> RGB32, I420 -> RGB32 and RGB32 -> YUY2 with the 256-bit
// kernels masked and allowed: the same bytes as the model of variant 5, at
// every split point of the 32-, 16- and 8-pixel blocks and the scalar rest,
// against guard pages.
#include <gtest/gtest.h>

#include <vector>

#include "pix/pix_colour.h"
#include "pix_ref_layout.h"
#include "pix_variants.h"
#include "torgb_test_util.h"

using namespace vgtest;
using namespace vgtest::torgb;

namespace {

class WideColour : public WideVariantTest {};

// The shared split points, and widths whose rest after the 32-pixel blocks
// reaches each later stage.
const std::vector<int>& WideWidths()
{
    static const std::vector<int> w = [] {
        std::vector<int> v = Widths();
        v.insert(v.end(), {57, 88, 95, 97, 120, 127, 128, 129, 190, 191, 192, 250, 255});
        return v;
    }();
    return w;
}

TEST_P(WideColour, SwitchIsReadAtSelection)
{
    EXPECT_EQ(PixWideKernels.load(), wide() ? 1 : 0);
    PixSetCpuVariant(PixCpuCodeSse41);
    EXPECT_EQ(PixWideKernels.load(), 0);
    PixSetCpuVariant(PixCpuCodeAvx);
    EXPECT_EQ(PixWideKernels.load(), wide() ? 1 : 0);
    PixAllowWideKernels(0);
    EXPECT_EQ(PixWideKernels.load(), 0);
}

// One packed-to-packed conversion (srcBpp, dstBpp bytes a pixel) on random
// images of every width and a few heights: model(src, ss, dst, ds, w, h, k)
// writes the expected target, run(...) the operation's.
template <class Model, class Run>
void CheckPacked(int srcBpp, int dstBpp, unsigned seed, Model model, Run run)
{
    std::mt19937 rng(seed);
    int k = 0;
    for (int h : {1, 2, 3})
        for (int w : WideWidths()) {
            if (w < 2)
                continue;
            ++k;
            const int ss = srcBpp * w + Pad(k), ds = dstBpp * w + Pad(k + 1);
            GuardedImage src(srcBpp * w, h, ss, Side(k));
            src.fillRandom(rng);
            Image dst(dstBpp * w, h, ds, Side(k + 3), rng);
            model(src.data(), ss, dst.expect.data(), ds, w, h, k);
            ASSERT_EQ(PixStsOk, run(src.data(), ss, dst.data(), ds, w, h, k));
            ASSERT_TRUE(dst.Matches()) << w << "x" << h << " first difference at " << dst.FirstDiff();
        }
}

TEST_P(WideColour, YUY2ToRGB32MatchesModel)
{
    CheckPacked(
        2, 4, 301,
        [](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int k) {
            ref::YUY2ToRGB32(s, ss, d, ds, w, h, 5, k);
        },
        [](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int k) {
            return PixConvertYUY2ToRGB32(s, ss, d, ds, {w, h}, k);
        });
}

TEST_P(WideColour, I420ToRGB32MatchesModel)
{
    std::mt19937 rng(302);
    int k = 0;
    for (int h : {1, 2, 4, 5})
        for (int w : WideWidths()) {
            ++k;
            const PixOperand src = PlanarSource(w, h, w / 2, h / 2, Pad(k), Side(k), rng);
            const int ds = 4 * w + Pad(k + 1);
            Image dst(4 * w, h, ds, Side(k + 3), rng);
            const int alpha = 3 * k;
            ref::I420ToRGB32(PlanarRef(src), dst.expect.data(), ds, w, h, 5, alpha);
            const PixStatus want = ((w | h) & 1) == 0 ? PixStsOk : PixStsOddSize;
            ASSERT_EQ(want, PixConvertI420ToRGB32(src.cptrs(), src.steps(), dst.data(), ds, {w, h}, alpha));
            ASSERT_TRUE(dst.Matches()) << w << "x" << h << " first difference at " << dst.FirstDiff();
        }
}

TEST_P(WideColour, RGB32ToYUY2MatchesModel)
{
    CheckPacked(
        4, 2, 303,
        [](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int) {
            vgref::RefRgbToPacked(s, ss, d, ds, {w, h}, 4, false, true);
        },
        [](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int) {
            return PixConvertRGB32ToYUY2(s, ss, d, ds, {w, h});
        });
}

// Every 24-bit RGB value against the double-precision model (the blocks of
// eight and four, and the single pixels after them).
TEST_P(WideColour, RGBToHLSEveryRGBValue)
{
    CheckRGBToHLSEveryValue();
}

INSTANTIATE_TEST_SUITE_P(V5, WideColour, WideModes(), WideName);

} // namespace
