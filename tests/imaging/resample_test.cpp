// The resampling kernels, the kernel holder, the two passes and
// ResampleImage against the reference resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "frame_ref_scale.h"
#include "guarded.h"
#include "imaging/resample.h"

namespace {

// Builds parameters through Init and then sets radiusParam afterwards, so every call fixes the
// radius parameter explicitly, 0 unless one is given.
SResampleParams Params(int kind, int radiusMode = 0, int radiusParam = 0)
{
    SResampleParams p;
    p.Init(kind, radiusMode);
    p.radiusParam = radiusParam;
    return p;
}

TEST(Resample, KernelShapes)
{
    const CFilters::CBoxFilter box(0.5);
    EXPECT_EQ(box.Weight(0.5), 1.0);
    EXPECT_EQ(box.Weight(0.51), 0.0);
    const CFilters::CBilinearFilter lin(1.0);
    // The bilinear weight falls off as 1 - |x| at radius 1, so -0.25 gives 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(lin.Weight(-0.25), 0.75);
    EXPECT_EQ(lin.Weight(1.5), 0.0);
    const CFilters::CHammingFilter ham(1.0);
    EXPECT_DOUBLE_EQ(ham.Weight(0.0), 1.0);
    EXPECT_EQ(ham.Weight(1.01), 0.0);
    const CFilters::CGaussianFilter gauss(1.0);
    EXPECT_DOUBLE_EQ(gauss.Weight(0.0), 1.0 / (std::sqrt(2 * 3.14159265358979323846) * 0.44));
    // The Blackman window peaks a tenth of the radius left of 0.
    const CFilters::CBlackmanFilter black(1.3);
    EXPECT_DOUBLE_EQ(black.Weight(-0.13), 1.0);
    EXPECT_EQ(black.Weight(1.31), 0.0);
    // For each kind at radius mode 0, the kernel chosen through Select must match the reference
    // resampler's weight at each sample point and report the same radius.
    for (double x : {-1.2, -0.5, 0.0, 0.3, 0.9})
        for (int kind : {0, 64, 65, 66, 67}) {
            const double r = vgtest::RefResampleRadius(kind, 0, 0);
            CResampleKernel k;
            ASSERT_EQ(k.Select(Params(kind)), S_OK);
            EXPECT_DOUBLE_EQ(k.Weight(x), vgtest::RefResampleWeight(kind, r, x)) << kind << " " << x;
            EXPECT_DOUBLE_EQ(k.GetRadius(), r);
        }
}

// Select returns S_OK when it builds a kernel and S_FALSE when the same kind, radius mode and
// radius parameter are already selected.
TEST(Resample, SelectKeepsAndRebuilds)
{
    CResampleKernel k;
    // With no kernel selected, Weight answers 1.0 even far outside any radius.
    EXPECT_EQ(k.Weight(5.0), 1.0);  // no kernel yet
    EXPECT_EQ(k.Select(Params(67, 1)), S_OK);
    EXPECT_DOUBLE_EQ(k.GetRadius(), 0.66);
    EXPECT_EQ(k.Select(Params(67, 1)), S_FALSE);
    EXPECT_EQ(k.Select(Params(67, 2)), S_OK);
    EXPECT_DOUBLE_EQ(k.GetRadius(), 1.5);
    // Under mode 3 the radius comes from radiusParam, so changing only the parameter from 128 to
    // 512 counts as a change and rebuilds, giving 2.0 instead of 0.5.
    EXPECT_EQ(k.Select(Params(64, 3, 128)), S_OK);
    EXPECT_DOUBLE_EQ(k.GetRadius(), 0.5);
    EXPECT_EQ(k.Select(Params(64, 3, 128)), S_FALSE);
    EXPECT_EQ(k.Select(Params(64, 3, 512)), S_OK);
    EXPECT_DOUBLE_EQ(k.GetRadius(), 2.0);
    EXPECT_EQ(k.Select(Params(64, 7)), S_OK);  // another mode: the base radius
    EXPECT_DOUBLE_EQ(k.GetRadius(), 1.0);
    // A rejected kind leaves no kernel behind: Weight(5.0) is back to the 1.0 it gave before any
    // Select, not the value of the kernel selected just before.
    EXPECT_EQ(k.Select(Params(1)), E_INVALIDARG);
    EXPECT_EQ(k.Weight(5.0), 1.0);
}

// Run before a successful Prepare is E_UNEXPECTED, and a failed Prepare leaves the pass
// unprepared. The vertical pass reports an unchanged repeat Prepare as S_FALSE, while the
// horizontal pass answers S_OK both times.
TEST(Resample, PassesAndImageResults)
{
    uint8_t a[64] = {}, b[64] = {};
    CVertResampler v;
    CHorzResampler h;
    EXPECT_EQ(v.Run(a, b, 8, 8, 8), E_UNEXPECTED);
    EXPECT_EQ(h.Run(a, b, 1, 8, 8), E_UNEXPECTED);
    EXPECT_EQ(v.Prepare(4, 8, Params(64)), S_OK);
    EXPECT_EQ(v.Prepare(4, 8, Params(64)), S_FALSE);
    EXPECT_EQ(v.Prepare(4, 8, Params(3)), E_INVALIDARG);
    EXPECT_EQ(v.Run(a, b, 8, 8, 8), E_UNEXPECTED);
    EXPECT_EQ(h.Prepare(4, 8, Params(64)), S_OK);
    EXPECT_EQ(h.Prepare(4, 8, Params(64)), S_OK);
    // A zero radius leaves rows between the source rows without weight.
    EXPECT_EQ(v.Prepare(3, 7, Params(0, 3, 0)), E_FAIL);
    EXPECT_EQ(ResampleImage(a, b, 8, 3, 8, 7, 8, 8, Params(0, 3, 0), nullptr), E_FAIL);

    // The pointers are checked before the sizes: all-zero sizes still give E_POINTER when a buffer
    // is null.
    EXPECT_EQ(ResampleImage(nullptr, b, 0, 0, 0, 0, 8, 8, Params(64), nullptr), E_POINTER);
    EXPECT_EQ(ResampleImage(a, nullptr, 0, 0, 0, 0, 8, 8, Params(64), nullptr), E_POINTER);
    // Both widths zero leaves neither side a width to take, so the sizes are invalid.
    EXPECT_EQ(ResampleImage(a, b, 0, 4, 0, 4, 8, 8, Params(64), nullptr), E_INVALIDARG);
    EXPECT_EQ(ResampleImage(a, b, 4, -1, 4, 2, 8, 8, Params(64), nullptr), E_INVALIDARG);
    // Kind 99 is rejected once the sizes differ and a kernel is needed.
    EXPECT_EQ(ResampleImage(a, b, 4, 2, 6, 3, 8, 8, Params(99), nullptr), E_INVALIDARG);
    // Equal sizes (a zero size takes the other side's): a row copy, for any kind.
    for (int i = 0; i < 64; ++i)
        a[i] = static_cast<uint8_t>(i * 3);
    // The destination is cleared so the columns and rows the copy must not touch show up as 0.
    std::memset(b, 0, sizeof b);
    // Width 5 comes from the source and height 3 from the destination, so 5 bytes of each of 3
    // rows are copied; kind 99 is accepted because no kernel is used.
    EXPECT_EQ(ResampleImage(a, b, 5, 0, 0, 3, 8, 8, Params(99), nullptr), S_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(b[y * 8 + x], x < 5 ? a[y * 8 + x] : 0);
}

// Resize(13, true, 9) gives 13 bytes set to 9. Growing to 16 keeps the same Data pointer, and Free
// drops the size to 0, after which GetAt refuses every index.
TEST(Resample, BufferRoundsToEight)
{
    CResampleBuffer buf;
    EXPECT_EQ(buf.Resize(13, true, 9), S_OK);
    EXPECT_EQ(buf.Size(), 13);
    BYTE* first = buf.Data();
    EXPECT_EQ(*buf.GetAt(12), 9);
    // GetAt checks the index against Size, so one past the last byte gives null.
    EXPECT_EQ(buf.GetAt(13), nullptr);
    EXPECT_EQ(buf.SetSize(16), S_OK);  // still within the block
    EXPECT_EQ(buf.Data(), first);
    buf.Free();
    EXPECT_EQ(buf.Size(), 0);
    EXPECT_EQ(buf.GetAt(0), nullptr);
}

// One resampling job: source width and height, then destination width and height.
struct ResampleCase {
    int sw, sh, dw, dh;
};

// Every kind and radius mode, both passes alone and together, every byte of
// a row (widths that are no multiple of 8 or 4), images against guard pages.
TEST(Resample, MatchesTheReference)
{
    // The cases cover enlarging, shrinking, changing only one axis, both directions on one axis,
    // and equal sizes.
    const ResampleCase cases[] = {
        {13, 9, 13, 20},  {40, 30, 9, 7}, {10, 10, 37, 10}, {200, 3, 50, 3}, {7, 100, 7, 200},
        {7, 200, 7, 100}, {21, 5, 6, 17}, {3, 2, 2, 3},     {64, 64, 5, 5},  {9, 9, 9, 9},
    };
    // A fixed seed makes every run see the same random pixels, so a failure can be repeated.
    std::mt19937 rng(4);
    for (const ResampleCase& c : cases)
        for (int kind : {0, 64, 65, 66, 67})
            for (int mode : {0, 1, 2, 3})
                for (bool scratch : {false, true}) {
                    // Steps wider than the rows (3 and 1 spare bytes) make the code use the step
                    // rather than the width; the spare bytes of the destination must come out as
                    // the reference leaves them.
                    const int sstep = c.sw + 3, dstep = c.dw + 1;
                    vgtest::GuardedImage src(c.sw, c.sh, sstep), got(c.dw, c.dh, dstep, vgtest::GuardSide::Before);
                    src.fillRandom(rng);
                    got.fillRandom(rng);
                    // The expected image starts as a copy of the destination's random bytes, so
                    // bytes neither resampler writes compare equal.
                    std::vector<uint8_t> want(got.data(), got.data() + got.size());
                    // Scratch for the intermediate image, passed in half of the runs; with nullptr
                    // ResampleImage has to provide its own.
                    std::vector<uint8_t> mid(static_cast<size_t>(c.dh) * sstep * 2);
                    const HRESULT hw = vgtest::RefResampleImage(src.data(), want.data(), c.sw, c.sh, c.dw, c.dh, sstep,
                                                                dstep, kind, mode, 300);
                    const HRESULT hg = ResampleImage(src.data(), got.data(), c.sw, c.sh, c.dw, c.dh, sstep, dstep,
                                                     Params(kind, mode, 300), scratch ? mid.data() : nullptr);
                    // The result codes must agree first, since on failure the bytes are compared
                    // as whatever each resampler left.
                    ASSERT_EQ(hg, hw) << kind << "/" << mode << " " << c.sw << "x" << c.sh << "->" << c.dw << "x"
                                      << c.dh;
                    ASSERT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0)
                        << kind << "/" << mode << " " << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh;
                }
}

// Enlarging 100 rows to 200 with the Gaussian blends at most 3 rows; rows at
// the end use only the rows that exist, renormalised (a flat image stays flat).
TEST(Resample, FlatImagesStayFlat)
{
    for (int kind : {0, 64, 66, 67}) {
        // A flat source of 77 enlarged from 100 to 200 rows; every output byte must stay within 1
        // of 77, allowing for rounding.
        std::vector<uint8_t> src(16 * 100, 77), dst(16 * 200, 0);
        ASSERT_EQ(ResampleImage(src.data(), dst.data(), 16, 100, 16, 200, 16, 16, Params(kind), nullptr), S_OK);
        for (uint8_t v : dst)
            ASSERT_NEAR(v, 77, 1) << kind;
        vgtest::RefTaps taps;
        // For kind 67 only, the reference taps of each of the 200 output rows are counted, and no
        // row may blend more than 3 source rows.
        for (int i = 0; i < 200 && kind == 67; ++i) {
            ASSERT_TRUE(vgtest::RefVerticalTaps(67, 1.0, 100, 200, i, &taps));
            int used = 0;
            for (int w : taps.weight)
                used += w != 0;
            EXPECT_LE(used, 3);
        }
    }
}

}  // namespace
