// Variant 5's premultiply and premultiplied OVER with the 256-bit kernels
// masked and allowed: the model's bytes on rows of every length around the
// 8-pixel blocks, at every byte alignment, against guard pages.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "alpha_test_util.h"
#include "guarded.h"
#include "pix/pix_alpha.h"
#include "pix_ref_alpha.h"
#include "pix_variants.h"

namespace {

using vgtest::GuardedImage;
using vgtest::GuardSide;

// Each test in this fixture runs once for every parameter of vgtest::WideModes(), and
// vgtest::WideName names each run.
class AlphaWide : public vgtest::WideVariantTest {};

// Pixel widths on both sides of each multiple of 8, plus 100; a row holds 4 bytes a pixel. For
// example, 7, 8 and 9 give a 7-pixel rest, a single block, and a block plus one pixel.
const int kWidths[] = {1, 2, 3, 7, 8, 9, 11, 12, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40, 47, 63, 64, 65, 100};

// Row padding (so every row start alignment occurs) and guard side of case k.
int Pad(int k)
{
    // The pads cycle with k mod 8, so case 13 gets pads[5] = 12. A pad of 1, 2 or 3 starts every
    // row after the first at an odd byte offset.
    static const int pads[] = {0, 1, 2, 3, 4, 12, 20, 28};
    return pads[k % 8];
}
GuardSide Side(int k)
{
    // The side flips every 8 cases: k 0–7 gives After and 8–15 gives Before. So the 16 cases of
    // one width pair every pad with both guard sides.
    return (k / 8) % 2 ? GuardSide::Before : GuardSide::After;
}

std::vector<uint8_t> Copy(const GuardedImage& img)
{
    // The copy covers img.size() bytes from img.data(). Comparing copies therefore also catches a
    // change to any byte in that range outside the pixels.
    return {img.data(), img.data() + img.size()};
}

TEST_P(AlphaWide, PremulMatchesModel)
{
    std::mt19937 rng(401);
    int k = 0;
    for (int h : {1, 3})
        for (int w : kWidths)
            for (int c = 0; c < 16; ++c, ++k) {
                // For example, w = 3 and k = 1 give 12 + 1 = 13 bytes, so row 1 begins at offset
                // 13.
                const int step = 4 * w + Pad(k);
                GuardedImage img(4 * w, h, step, Side(k));
                img.fillRandom(rng);
                std::vector<uint8_t> want = Copy(img);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // want has the same byte layout as the image, so row y starts at y * step
                        // here as well.
                        uint8_t* p = want.data() + static_cast<ptrdiff_t>(y) * step + 4 * x;
                        // Colour bytes 0–2 become RefMul255 of themselves and alpha byte 3. The
                        // alpha byte keeps its value.
                        for (int ch = 0; ch < 3; ++ch)
                            p[ch] = static_cast<uint8_t>(vgtest::RefMul255(p[ch], p[3]));
                    }
                ASSERT_EQ(PixStsOk, PixAlphaPremul8uC4(img.data(), step, {w, h}));
                ASSERT_EQ(want, Copy(img)) << w << "x" << h << " step " << step;
            }
}

// A OVER B into a third image, and into B itself (as an overlay does).
TEST_P(AlphaWide, OverPremulMatchesModel)
{
    std::mt19937 rng(402);
    int k = 0;
    for (int h : {1, 3})
        for (int w : kWidths)
            for (int c = 0; c < 16; ++c, ++k) {
                // Each image takes a different pad offset, so the three rows start at different
                // alignments. For k = 0 the pads are 0, 3 and 20.
                const int sa = 4 * w + Pad(k), sb = 4 * w + Pad(k + 3), sd = 4 * w + Pad(k + 5);
                // B takes the opposite guard side to A (k + 8), and D takes a side four cases
                // away.
                GuardedImage a(4 * w, h, sa, Side(k)), b(4 * w, h, sb, Side(k + 8)), d(4 * w, h, sd, Side(k + 4));
                a.fillRandom(rng);
                b.fillRandom(rng);
                d.fillRandom(rng);
                // Both expectations are made before either call runs, so B's pixels are still the
                // original operand.
                std::vector<uint8_t> wantD = Copy(d), wantB = Copy(b);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* pa = a.row(y) + 4 * x;
                        const uint8_t* pb = b.row(y) + 4 * x;
                        vgtest::RefCompPixel(PixCompOverPremul, pa, pb,
                                             wantD.data() + static_cast<ptrdiff_t>(y) * sd + 4 * x);
                        vgtest::RefCompPixel(PixCompOverPremul, pa, pb,
                                             wantB.data() + static_cast<ptrdiff_t>(y) * sb + 4 * x);
                    }
                // D is written first, while B still holds its original bytes. The next call then
                // overwrites B in place.
                ASSERT_EQ(PixStsOk,
                          PixAlphaComp8uC4(a.data(), sa, b.data(), sb, d.data(), sd, {w, h}, PixCompOverPremul));
                ASSERT_EQ(wantD, Copy(d)) << w << "x" << h;
                ASSERT_EQ(PixStsOk,
                          PixAlphaComp8uC4(a.data(), sa, b.data(), sb, b.data(), sb, {w, h}, PixCompOverPremul));
                ASSERT_EQ(wantB, Copy(b)) << w << "x" << h << " in place";
            }
}

INSTANTIATE_TEST_SUITE_P(V5, AlphaWide, vgtest::WideModes(), vgtest::WideName);

}  // namespace
