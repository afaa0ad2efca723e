// The whole-image 16u filters of variants 1 to 5 against the reference:
// widths 1 to 17, heights 1 to 3, both signs of step, every even
// destination offset, the window touching a guard page on either side; the
// halving examples; sizes below 1; the caller's rounding mode.
#include <xmmintrin.h>

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix_ref_filter_int.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Mask;

struct Routine {
    Gauss3x3Image16uC1Fn* fn;
    Mask mask;
    int ch;
    bool ac4;
};

std::vector<Routine> Routines(const FilterKernelSet& k)
{
    return {
        {k.Gauss3x3Image16uC1, Mask::Gauss3, 1, false}, {k.Gauss3x3Image16uC3, Mask::Gauss3, 3, false},
        {k.Gauss3x3Image16uC4, Mask::Gauss3, 4, false}, {k.Gauss3x3Image16uAC4, Mask::Gauss3, 4, true},
        {k.Gauss5x5Image16uC1, Mask::Gauss5, 1, false}, {k.Gauss5x5Image16uC3, Mask::Gauss5, 3, false},
        {k.Gauss5x5Image16uC4, Mask::Gauss5, 4, false}, {k.Gauss5x5Image16uAC4, Mask::Gauss5, 4, true},
        {k.Box3x3Image16uC1, Mask::Box3, 1, false},     {k.Box3x3Image16uC3, Mask::Box3, 3, false},
        {k.Box3x3Image16uAC4, Mask::Box3, 4, true},     {k.Box5x5Image16uC1, Mask::Box5, 1, false},
        {k.Box5x5Image16uC3, Mask::Box5, 3, false},     {k.Box5x5Image16uAC4, Mask::Box5, 4, true},
    };
}

class Image16u : public ::testing::TestWithParam<int> {
protected:
    const FilterKernelSet& Set() const { return FilterKernels(GetParam()); }

    // One image; fill: -1 random, -2 0 or 65535 at random, else every byte.
    static void Check(const Routine& r, int w, int h, int turn, std::mt19937& rng, int fill)
    {
        const int rad = (r.mask == Mask::Box3 || r.mask == Mask::Gauss3) ? 1 : 2, n = r.ch * w;
        const int off = 2 * (turn % 4);
        const bool flip = (turn / 4) % 2;  // bottom-up: negative steps
        Source src(w, h, 2 * r.ch, rad, rad, rad, rad, turn);
        if (fill == -2)
            src.FillWords(rng, {0, -1});
        else if (fill < 0)
            src.FillRandom(rng);
        else
            src.Fill(static_cast<uint8_t>(fill));
        Dest dst(2 * n + off, h, 2 * (turn % 3), turn + 1, rng);
        const uint8_t* s = src.Origin() + (flip ? static_cast<ptrdiff_t>(h - 1) * src.Step() : 0);
        const int ss = flip ? -src.Step() : src.Step();
        const ptrdiff_t dOrigin = off + (flip ? static_cast<ptrdiff_t>(h - 1) * dst.Step() : 0);
        const int ds = flip ? -dst.Step() : dst.Step();
        r.fn(reinterpret_cast<const uint16_t*>(s), ss, reinterpret_cast<uint16_t*>(dst.Data() + dOrigin), ds, w, h);
        std::vector<uint8_t> want = dst.Before();
        vgtest::ref::FixedFilter16u(r.mask, reinterpret_cast<const uint16_t*>(s), ss,
                                    reinterpret_cast<uint16_t*>(want.data() + dOrigin), ds, w, h, r.ch, r.ac4);
        ASSERT_EQ(dst.Now(), want) << "mask " << static_cast<int>(r.mask) << " ch " << r.ch << " ac4 " << r.ac4 << " w "
                                   << w << " h " << h << " off " << off << " flip " << flip;
    }
};

TEST_P(Image16u, EveryRoutineAgainstReference)
{
    std::mt19937 rng(1900 + GetParam());
    int turn = 0;
    for (const Routine& r : Routines(Set()))
        for (int h = 1; h <= 3; ++h)
            for (int w = 1; w <= 17; ++w, ++turn)
                ASSERT_NO_FATAL_FAILURE(Check(r, w, h, turn, rng, turn % 5 == 0 ? -2 : -1));
}

TEST_P(Image16u, FlatImages)
{
    std::mt19937 rng(2000 + GetParam());
    int turn = 0;
    for (const Routine& r : Routines(Set()))
        for (int fill : {0x00, 0x01, 0x80, 0xFF})
            ASSERT_NO_FATAL_FAILURE(Check(r, 9, 2, turn++, rng, fill));
}

// Gauss 3x3 halves to even: a lone centre of 2, 6, 10, 14 weighs 8, 24, 40,
// 56 and gives 0, 2, 2, 4. Box 3x3 and 5x5: sums of 4 | 5 and 12 | 13.
TEST_P(Image16u, RoundingEdges)
{
    struct Case {
        Gauss3x3Image16uC1Fn* fn;
        uint16_t centre;
        uint16_t want;
    };
    const FilterKernelSet& k = Set();
    const Case cases[] = {
        {k.Gauss3x3Image16uC1, 2, 0},  {k.Gauss3x3Image16uC1, 6, 2}, {k.Gauss3x3Image16uC1, 10, 2},
        {k.Gauss3x3Image16uC1, 14, 4}, {k.Box3x3Image16uC1, 4, 0},   {k.Box3x3Image16uC1, 5, 1},
        {k.Box5x5Image16uC1, 12, 0},   {k.Box5x5Image16uC1, 13, 1},  {k.Gauss5x5Image16uC1, 2, 0},
        {k.Gauss5x5Image16uC1, 3, 1},
    };
    for (const Case& c : cases)
        for (int width : {1, 9}) {
            // 13 x 5 samples, the centre of the first output (2, 2) set.
            std::vector<uint16_t> src(13 * 5, 0), dst(9, 0xBEEF);
            src[2 * 13 + 2] = c.centre;
            c.fn(src.data() + 2 * 13 + 2, 26, dst.data(), 18, width, 1);
            EXPECT_EQ(dst[0], c.want) << "centre " << c.centre;
        }
}

// Sizes below 1 write nothing; the box routines keep the rounded mean under
// the caller's round-down mode, which they leave as it was.
TEST_P(Image16u, SizesAndRoundingMode)
{
    for (const Routine& r : Routines(Set())) {
        std::vector<uint16_t> src(64 * 8, 1000), dst(64 * 8, 7);
        for (auto [w, h] : {std::pair{0, 3}, {3, 0}, {-1, 3}, {3, -5}})
            r.fn(src.data() + 2 * 64 + 8, 128, dst.data() + 2 * 64 + 8, 128, w, h);
        EXPECT_EQ(dst, std::vector<uint16_t>(64 * 8, 7));
    }
    std::mt19937 rng(2100 + GetParam());
    const unsigned saved = _mm_getcsr();
    int turn = 0;
    for (const Routine& r : Routines(Set())) {
        _mm_setcsr((saved & ~0x6000u) | 0x2000u);
        Check(r, 11, 2, turn++, rng, -1);
        const unsigned mode = _mm_getcsr() & 0x6000u;
        _mm_setcsr(saved);
        EXPECT_EQ(mode, 0x2000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants1To5, Image16u, ::testing::Range(1, PixVariantCount), vgtest::VariantName);

}  // namespace
