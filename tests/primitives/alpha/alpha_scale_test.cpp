// PixAlphaScale8uC4, PixAlphaPremul8uC4 and the premultiply rows.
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
using vgtest::RefMul255;

class AlphaScale : public vgtest::VariantTest {};

TEST_P(AlphaScale, TableEntriesAreTheVariants)
{
    // The dispatch tables indexed by variant must hold that variant's own entry points.
    PixAlphaScale8uC4Fn* const scale[] = {PixAlphaScale8uC4_v0, PixAlphaScale8uC4_v1, PixAlphaScale8uC4_v2,
                                          PixAlphaScale8uC4_v3, PixAlphaScale8uC4_v4, PixAlphaScale8uC4_v5};
    PixAlphaPremul8uC4Fn* const premul[] = {PixAlphaPremul8uC4_v0, PixAlphaPremul8uC4_v1, PixAlphaPremul8uC4_v2,
                                            PixAlphaPremul8uC4_v3, PixAlphaPremul8uC4_v4, PixAlphaPremul8uC4_v5};
    EXPECT_EQ(PixAlphaScale8uC4Table[variant()], scale[variant()]);
    EXPECT_EQ(PixAlphaPremul8uC4Table[variant()], premul[variant()]);
}

// Every byte times the low byte of alpha; only the row's 4 * width bytes
// change.
TEST_P(AlphaScale, ScalesEveryByteOfEveryRow)
{
    std::mt19937 rng(11 + variant());
    // Only the low byte of alpha counts. 0x1FF acts as 255, 0x100 as 0 and 0xFFFFFF80 as 128.
    for (uint32_t alpha : {0u, 1u, 127u, 128u, 254u, 255u, 0x1FFu, 0x100u, 0xFFFFFF80u})
        for (int w : {1, 3, 4, 5, 7, 16, 17, 33, 61})
            for (int off : {0, 1, 2, 4, 12}) {
                // Five bytes of padding follow each row. bytes covers all rows, the last row's
                // padding included.
                const int h = 3, step = 4 * w + 5;
                const size_t bytes = static_cast<size_t>(step) * h;
                PixOperand img(bytes, off);
                alphatest::FillRandom(img.data(), bytes, rng);
                std::vector<uint8_t> before(img.data(), img.data() + bytes);
                ASSERT_EQ(PixAlphaScale8uC4(img.data(), step, {w, h}, alpha), PixStsOk);
                const unsigned a = alpha & 0xFF;
                for (size_t i = 0; i < bytes; ++i) {
                    // For w = 1 and step 9, offsets 0-3 are scaled and 4-8 stay.
                    const bool inRow = static_cast<int>(i % step) < 4 * w;
                    ASSERT_EQ(img.data()[i], inRow ? RefMul255(before[i], a) : before[i])
                        << "alpha " << alpha << " width " << w << " offset " << off << " byte " << i;
                }
            }
}

TEST_P(AlphaScale, ScaleEdgeValues)
{
    uint8_t px[8] = {255, 1, 0, 128, 255, 254, 2, 129};
    ASSERT_EQ(PixAlphaScale8uC4(px, 8, {2, 1}, 128), PixStsOk);
    // With alpha 128: 255→128, 1→0, 128→64, 254→127, 2→1, 129→64.
    const uint8_t want[8] = {128, 0, 0, 64, 128, 127, 1, 64};
    EXPECT_EQ(std::memcmp(px, want, 8), 0);
    // Exhaustively against the reference, against a guard page.
    vgtest::GuardedImage img(256 * 4, 1, 0, vgtest::GuardSide::After);
    for (unsigned a = 0; a < 256; ++a) {
        for (int i = 0; i < 1024; ++i)
            img.data()[i] = static_cast<uint8_t>(i / 4 + (i & 3) * 64);
        ASSERT_EQ(PixAlphaScale8uC4(img.data(), 1024, {256, 1}, a), PixStsOk);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(img.data()[i], RefMul255(static_cast<uint8_t>(i / 4 + (i & 3) * 64), a)) << "alpha " << a;
    }
}

// Colour bytes times their own alpha, alpha kept: in place, with negative
// steps, against guard pages.
TEST_P(AlphaScale, PremultipliesEveryPixel)
{
    std::mt19937 rng(21 + variant());
    for (vgtest::GuardSide side : {vgtest::GuardSide::After, vgtest::GuardSide::Before})
        for (int w : {1, 2, 3, 4, 5, 7, 16, 17, 33, 66})
            for (int pad : {0, 2, 4}) {
                const int h = 3, step = 4 * w + pad;
                vgtest::GuardedImage img(4 * w, h, step, side);
                img.fillRandom(rng);
                std::vector<uint8_t> before(img.data(), img.data() + img.size());
                // Bottom-up for odd widths.
                const bool up = (w & 1) != 0;
                uint8_t* start = up ? img.row(h - 1) : img.row(0);
                ASSERT_EQ(PixAlphaPremul8uC4(start, up ? -step : step, {w, h}), PixStsOk);
                for (size_t i = 0; i < img.size(); ++i) {
                    const size_t inRow = i % static_cast<size_t>(step);
                    uint8_t want = before[i];
                    // Colour bytes are multiplied by byte 3 of their own pixel. The index i -
                    // (inRow & 3) + 3 finds that byte; alpha and padding stay.
                    if (inRow < static_cast<size_t>(4 * w) && (inRow & 3) != 3)
                        want = static_cast<uint8_t>(RefMul255(before[i], before[i - (inRow & 3) + 3]));
                    ASSERT_EQ(img.data()[i], want) << "width " << w << " byte " << i;
                }
            }
}

TEST_P(AlphaScale, PremultiplyWorkedExamples)
{
    uint8_t px[12] = {200, 100, 50, 128, 200, 100, 50, 0, 200, 100, 50, 255};
    ASSERT_EQ(PixAlphaPremul8uC4(px, 12, {3, 1}), PixStsOk);
    // Alpha 128 halves 200/100/50, alpha 0 zeroes the colours, and alpha 255 leaves them.
    const uint8_t want[12] = {100, 50, 25, 128, 0, 0, 0, 0, 200, 100, 50, 255};
    EXPECT_EQ(std::memcmp(px, want, 12), 0);
}

TEST_P(AlphaScale, ArgumentErrorsWriteNothing)
{
    struct Case {
        bool null;
        int w, h;
        PixStatus want;
    };
    // Null is reported even when the width is 0, so the pointer is checked ahead of the size. Any
    // zero or negative width or height gives PixStsBadSize.
    const Case cases[] = {{true, 0, 1, PixStsNullPtr},   {true, 2, 2, PixStsNullPtr},   {false, 0, 1, PixStsBadSize},
                          {false, 1, -1, PixStsBadSize}, {false, -3, 2, PixStsBadSize}, {false, 2, 0, PixStsBadSize}};
    for (const Case& c : cases) {
        uint8_t img[32];
        std::memset(img, 0x77, sizeof img);
        EXPECT_EQ(PixAlphaScale8uC4(c.null ? nullptr : img, 16, {c.w, c.h}, 3), c.want);
        EXPECT_EQ(PixAlphaPremul8uC4(c.null ? nullptr : img, 16, {c.w, c.h}), c.want);
        // On every error both functions leave all 32 bytes as 0x77.
        for (uint8_t x : img)
            ASSERT_EQ(x, 0x77);
    }
}

// The three row kernels of each variant's set, at every alignment of source
// and destination, separate and in place.
TEST_P(AlphaScale, RowKernelsMatchTheReference)
{
    const AlphaRowKernels& k = AlphaRowKernelSet(variant());
    std::mt19937 rng(31 + variant());
    for (int w : {1, 3, 4, 5, 16, 17, 33})
        for (int sOff : {0, 4, 5})
            for (int dOff : {0, 2, 4, 8, -1}) {
                const size_t bytes = 4 * static_cast<size_t>(w);
                // dst is one pixel longer, with 0xEE after the row. A dOff of -1 means in place,
                // and dst then goes unused.
                PixOperand src(bytes, sOff), dst(bytes + 4, dOff < 0 ? sOff : dOff, 0xEE);
                alphatest::FillRandom(src.data(), bytes, rng);
                const std::vector<uint8_t> s(src.data(), src.data() + bytes);
                // dOff -1: in place.
                uint8_t* d = dOff < 0 ? src.data() : dst.data();
                const uint8_t alpha = static_cast<uint8_t>(rng());

                // The scale row takes a byte count; the two premultiply rows below take a pixel
                // count w.
                k.AlphaScaleRow8uC4(s.data(), d, alpha, static_cast<int>(bytes));
                for (size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(d[i], RefMul255(s[i], alpha));

                // Restores the source, which the previous in-place run overwrote.
                std::memcpy(src.data(), s.data(), bytes);
                // In place, d is both source and destination. Otherwise the kernel reads the
                // snapshot s.
                k.PremultiplyRow8uAC4(dOff < 0 ? d : s.data(), d, w);
                for (size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(d[i], (i & 3) == 3 ? s[i] : RefMul255(s[i], s[i | 3])) << "premultiply " << i;

                std::memcpy(src.data(), s.data(), bytes);
                k.PremultiplyConstRow8uC4(dOff < 0 ? d : s.data(), d, alpha, w);
                for (size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(d[i], (i & 3) == 3 ? alpha : RefMul255(s[i], alpha)) << "const premultiply " << i;
                if (dOff >= 0) {
                    for (int g = 0; g < 4; ++g)
                        ASSERT_EQ(d[bytes + g], 0xEE) << "past the row";
                }
                // Leaves src as it started for the next alignment.
                std::memcpy(src.data(), s.data(), bytes);
            }
}

TEST_P(AlphaScale, ConstPremultiplyWithOpaqueAlphaCopiesColour)
{
    const AlphaRowKernels& k = AlphaRowKernelSet(variant());
    // Five pixels with mixed alphas. With a constant alpha of 255, each colour should copy through
    // and each alpha byte become 255.
    std::vector<uint8_t> s = {1, 2, 3, 0, 250, 251, 252, 17, 9, 8, 7, 200, 0, 255, 128, 255, 5, 6, 7, 8};
    std::vector<uint8_t> d(s.size());
    k.PremultiplyConstRow8uC4(s.data(), d.data(), 255, 5);
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(d[i], (i & 3) == 3 ? 255 : s[i]);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, AlphaScale, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
