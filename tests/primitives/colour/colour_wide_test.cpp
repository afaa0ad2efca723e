// Variant 5's YUY2 / UYVY -> RGB32, I420 -> RGB32 and RGB32 -> YUY2 with the 256-bit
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
// images of every width and a few heights, rows padded and rows without gaps:
// model(src, ss, dst, ds, w, h, k) writes the expected target, run(...) the
// operation's.
template <class Model, class Run>
void CheckPacked(int srcBpp, int dstBpp, unsigned seed, Model model, Run run)
{
    std::mt19937 rng(seed);
    int k = 0;
    for (int h : {1, 2, 3})
        for (int w : WideWidths())
            for (bool padded : {true, false}) {
                if (w < 2)
                    continue;
                ++k;
                const int ss = srcBpp * w + (padded ? Pad(k) : 0), ds = dstBpp * w + (padded ? Pad(k + 1) : 0);
                GuardedImage src(srcBpp * w, h, ss, Side(k));
                src.fillRandom(rng);
                Image dst(dstBpp * w, h, ds, Side(k + 3), rng);
                model(src.data(), ss, dst.expect.data(), ds, w, h, k);
                ASSERT_EQ(PixStsOk, run(src.data(), ss, dst.data(), ds, w, h, k));
                ASSERT_TRUE(dst.Matches())
                    << w << "x" << h << " steps " << ss << "," << ds << " first difference at " << dst.FirstDiff();
            }
}

// The packed 4:2:2 layouts to RGB32: each one's model and operation.
struct PackedToRgb32 {
    const char* name;
    bool uyvy;
    void (*model)(const uint8_t*, int, uint8_t*, int, int, int, int, int);
    PixStatus (*op)(const uint8_t*, int, uint8_t*, int, PixSize, int);
};
const PackedToRgb32 kYuy2{"YUY2", false, ref::YUY2ToRGB32, PixConvertYUY2ToRGB32};
const PackedToRgb32 kUyvy{"UYVY", true, ref::UYVYToRGB32, PixConvertUYVYToRGB32};

// Random images (the alpha a function of the case number k).
void CheckPackedToRgb32(const PackedToRgb32& c, unsigned seed)
{
    CheckPacked(
        2, 4, seed,
        [&c](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int k) { c.model(s, ss, d, ds, w, h, 5, k); },
        [&c](const uint8_t* s, int ss, uint8_t* d, int ds, int w, int h, int k) {
            return c.op(s, ss, d, ds, {w, h}, k);
        });
}

TEST_P(WideColour, YUY2ToRGB32MatchesModel)
{
    CheckPackedToRgb32(kYuy2, 301);
}
TEST_P(WideColour, UYVYToRGB32MatchesModel)
{
    CheckPackedToRgb32(kUyvy, 304);
}

// Both packed 4:2:2 layouts over every (U, V) pair, each row giving the two
// lumas of a pair other functions of U, V and the row, so that every luma
// meets every U and every V on both pixels of a pair.
TEST_P(WideColour, PackedToRGB32EveryChromaPair)
{
    constexpr int pairs = 65536, w = 2 * pairs;
    std::vector<uint8_t> src(2 * w), dst(4 * w), expect(4 * w);
    for (const PackedToRgb32& c : {kYuy2, kUyvy})
        for (int r = 0; r < 8; ++r) {
            for (int i = 0; i < pairs; ++i) {
                const int u = i & 255, v = i >> 8;
                const auto y0 = static_cast<uint8_t>(u + v + 97 * r), y1 = static_cast<uint8_t>(u + 3 * v + 41 * r);
                uint8_t* p = &src[4 * i];
                p[0] = c.uyvy ? static_cast<uint8_t>(u) : y0;
                p[1] = c.uyvy ? y0 : static_cast<uint8_t>(u);
                p[2] = c.uyvy ? static_cast<uint8_t>(v) : y1;
                p[3] = c.uyvy ? y1 : static_cast<uint8_t>(v);
            }
            c.model(src.data(), 2 * w, expect.data(), 4 * w, w, 1, 5, 200);
            ASSERT_EQ(PixStsOk, c.op(src.data(), 2 * w, dst.data(), 4 * w, {w, 1}, 200));
            ASSERT_EQ(expect, dst) << c.name << " row " << r;
        }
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

}  // namespace
