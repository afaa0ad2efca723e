// The integer derivative passes of variants 1 to 5: every column pass with
// the row passes it pairs with (and the 5-tap rows with their 5-row
// columns), run over guarded images by the test support's row loop, against
// the reference model; 8u, 8s and 16s sources.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix_pass_loop.h"
#include "pix_ref_filter_int.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Deriv;
using vgtest::ref::Sample;

using ColumnFn = Box3x3ColumnSum8uFn;
using RowFn = Box3x3Row8uC1Fn;
using CombineFn = Gauss5x5Combine8uFn;

// One derivative filter split into passes, with what the reference needs to check it: the mask,
// the source and result sample types, the channel count and the AC4 flag. Pairs sets either column
// (a 3x3 pass, with combine null) or combine (a 5x5 pass, with column null), and Check picks the
// path from combine alone.
struct Pair {
    Deriv mask;
    Sample source, result;
    int ch;
    // True only for the fourth row of each layouts call. It goes to the reference, while the
    // passes get four channels just as for C4.
    bool ac4;
    ColumnFn* column;    // column pass (3x3)
    RowFn* row;          // row pass, or the 5-tap row pass (5x5)
    CombineFn* combine;  // 5-row column pass (5x5)
};

// Builds the list for one variant's kernel set. Eight layouts calls of four rows each give 32
// pairs of one type. Each of the two 8-bit sources then adds six 3x3 pairs and four 5x5 pairs to
// 16s, so there are 52 pairs in all.
std::vector<Pair> Pairs(const FilterKernelSet& k)
{
    std::vector<Pair> v;
    const Sample U8 = Sample::U8, S8 = Sample::S8, S16 = Sample::S16;
    // The four layouts of one 3x3 pair, C1, C3, C4, AC4.
    auto layouts = [&](Deriv m, Sample s, ColumnFn* col, std::initializer_list<RowFn*> rows) {
        // Channel counts for rows given in the order C1, C3, C4, AC4. The index i both picks the
        // count and marks the fourth row as AC4, so rows must come in that order.
        const int ch[] = {1, 3, 4, 4};
        int i = 0;
        for (RowFn* row : rows) {
            v.push_back({m, s, s, ch[i], i == 3, col, row, nullptr});
            ++i;
        }
    };
    layouts(Deriv::PrewittX, U8, k.Box3x3ColumnSum8u,
            {k.Diff3Row8uC1, k.Diff3Row8uC3, k.Diff3Row8uC4, k.Diff3Row8uAC4});
    layouts(Deriv::SobelX, U8, k.Gauss3x3ColumnSum8u,
            {k.Diff3Row8uC1, k.Diff3Row8uC3, k.Diff3Row8uC4, k.Diff3Row8uAC4});
    layouts(Deriv::PrewittY, U8, k.Diff3Column8u, {k.Sum3Row8uC1, k.Sum3Row8uC3, k.Sum3Row8uC4, k.Sum3Row8uAC4});
    layouts(Deriv::SobelY, U8, k.Diff3Column8u,
            {k.Smooth121Row8uC1, k.Smooth121Row8uC3, k.Smooth121Row8uC4, k.Smooth121Row8uAC4});
    layouts(Deriv::PrewittX, S16, k.Box3x3ColumnSum16s,
            {k.Diff3Row16sC1, k.Diff3Row16sC3, k.Diff3Row16sC4, k.Diff3Row16sAC4});
    layouts(Deriv::SobelX, S16, k.Gauss3x3ColumnSum16s,
            {k.Diff3Row16sC1, k.Diff3Row16sC3, k.Diff3Row16sC4, k.Diff3Row16sAC4});
    layouts(Deriv::PrewittY, S16, k.Diff3Column16s, {k.Sum3Row16sC1, k.Sum3Row16sC3, k.Sum3Row16sC4, k.Sum3Row16sAC4});
    layouts(Deriv::SobelY, S16, k.Diff3Column16s,
            {k.Smooth121Row16sC1, k.Smooth121Row16sC3, k.Smooth121Row16sC4, k.Smooth121Row16sAC4});
    // 8u and 8s to 16s, C1.
    for (Sample s : {U8, S8}) {
        // The 3x3 row passes and the 5x5 combine passes serve both sources. Only the column pass
        // (3x3) or the 5-tap row pass (5x5) differs between 8u and 8s.
        const bool u = s == U8;
        auto c1 = [&](Deriv m, ColumnFn* col, RowFn* row) { v.push_back({m, s, S16, 1, false, col, row, nullptr}); };
        c1(Deriv::ScharrX, u ? k.Scharr3Column8u : k.Scharr3Column8s, k.ScharrDiffRow8u16sC1);
        c1(Deriv::ScharrY, u ? k.Diff3Column8u : k.Diff3Column8s, k.Scharr3Row8u16sC1);
        c1(Deriv::SobelX, u ? k.Gauss3x3ColumnSum8u : k.Smooth121Column8s, k.Diff3Row8u16sC1);
        c1(Deriv::SobelY, u ? k.Diff3Column8u : k.Diff3Column8s, k.Smooth121Row8u16sC1);
        c1(Deriv::SecondX, u ? k.Gauss3x3ColumnSum8u : k.Smooth121Column8s, k.SecondDiff3Row8u16sC1);
        c1(Deriv::SecondY, u ? k.SecondDiff3Column8u : k.SecondDiff3Column8s, k.Smooth121Row8u16sC1);
        // 5x5 pairs run the 5-tap row pass first and then merge five of its rows with a 16s column
        // pass, so column stays null.
        auto five = [&](Deriv m, RowFn* row, CombineFn* combine) {
            v.push_back({m, s, S16, 1, false, nullptr, row, combine});
        };
        five(Deriv::Deriv5X, u ? k.Deriv5Row8uC1 : k.Deriv5Row8sC1, k.Smooth5Column16s);
        five(Deriv::Deriv5Y, u ? k.Smooth5Row8uC1 : k.Smooth5Row8sC1, k.Deriv5Column16s);
        five(Deriv::Second5X, u ? k.SecondDiff5Row8uC1 : k.SecondDiff5Row8sC1, k.Smooth5Column16s);
        five(Deriv::Second5Y, u ? k.Smooth5Row8uC1 : k.Smooth5Row8sC1, k.SecondDiff5Column16s);
    }
    return v;
}

// Runs one pair over a guarded image against the reference. fill: -1
// random, -2 the extremes of the source type at random, else every byte.
void Check(const Pair& p, int w, int h, int turn, std::mt19937& rng, int fill)
{
    // Bytes per sample on each side, and the sample count of one row over all channels: w 5 with
    // ch 3 gives n 15.
    const int in = p.source == Sample::S16 ? 2 : 1, out = p.result == Sample::S16 ? 2 : 1, n = p.ch * w;
    // The source gets a border of the mask's radius on every side. entry is the byte size of one
    // intermediate entry: 4 for 16s sources and 2 for 8-bit ones.
    const int r = vgtest::ref::DerivRadius(p.mask), entry = in == 2 ? 4 : 2;
    Source src(w, h, p.ch * in, r, r, r, r, turn);
    src.FillTest(rng, fill, in == 2);
    Dest dst(n * out, h, 2 * (turn % 5), turn + 1, rng);
    // Scratch for five rows of intermediate entries, each with 4*ch+16 entries of slack, plus 16
    // bytes so the start can be moved to alignment. n 15, ch 3 and entry 2 give 43*2*5+16 = 446
    // bytes.
    std::vector<uint8_t> work(static_cast<size_t>(n + 4 * p.ch + 16) * entry * 5 + 16);
    // Moves the start up to the next 16-byte boundary: an address 5 bytes past one moves 11 bytes,
    // and an aligned one moves 0.
    uint8_t* aligned = work.data() + (16 - reinterpret_cast<uintptr_t>(work.data()) % 16) % 16;
    // The 5x5 path gets a row pitch of n rounded up to a multiple of 8 entries, counted in bytes
    // at 2 per entry: n 13 gives 32.
    if (p.combine)
        vgtest::RowThenColumn(p.row, p.combine, src.Origin(), src.Step(), in, dst.Data(), dst.Step(), n, h, aligned,
                              (n + 7) / 8 * 16);
    else
        vgtest::ColumnThenRow(p.column, p.row, src.Origin(), src.Step(), in, dst.Data(), dst.Step(), n, h, p.ch, 1,
                              aligned);
    // The reference writes into a copy of the destination as it was before the call. So every byte
    // the reference leaves alone must also be left alone by the passes.
    std::vector<uint8_t> want = dst.Before();
    vgtest::ref::DerivFilter(p.mask, p.source, p.result, src.Origin(), src.Step(), want.data(), dst.Step(), w, h, p.ch,
                             p.ac4);
    ASSERT_EQ(dst.Now(), want) << "mask " << static_cast<int>(p.mask) << " source " << static_cast<int>(p.source)
                               << " ch " << p.ch << " ac4 " << p.ac4 << " w " << w << " h " << h << " fill " << fill;
}

// The parameter is the variant index, and Set returns that variant's kernel table.
class DerivPasses : public ::testing::TestWithParam<int> {
protected:
    const FilterKernelSet& Set() const { return FilterKernels(GetParam()); }
};

TEST_P(DerivPasses, PairsAgainstReference)
{
    // Seeded per variant, so a failure replays with the same images.
    std::mt19937 rng(1700 + GetParam());
    int turn = 0;
    // turn keeps counting across all pairs and widths. It varies the source and destination
    // layout, cycles the height through 1 to 3, and fills every fourth image with the type's
    // extremes.
    for (const Pair& p : Pairs(Set()))
        for (int w = 1; w <= 40; ++w, ++turn)
            ASSERT_NO_FATAL_FAILURE(Check(p, w, 1 + turn % 3, turn, rng, turn % 4 == 0 ? -2 : -1));
}

TEST_P(DerivPasses, FlatAndExtremeImages)
{
    std::mt19937 rng(1800 + GetParam());
    int turn = 0;
    // Each pair is run at 13x3 over flat images of four byte values and over one image of random
    // extremes.
    for (const Pair& p : Pairs(Set()))
        for (int fill : {0x00, 0x7F, 0x80, 0xFF, -2})
            ASSERT_NO_FATAL_FAILURE(Check(p, 13, 3, turn++, rng, fill));
}

// The 8u difference row limits every difference of its unsigned entries to
// 0..255, also one of 32768 or more.
TEST_P(DerivPasses, Diff3Row8uLimitsEveryDifference)
{
    // The wanted bytes fit output i = entry i minus entry i+2, limited to 0..255. For example,
    // 40000−0 gives 255, 44−0 gives 44, 7−32768 gives 0 and 32768−0 gives 255, so the entries
    // count as unsigned. With n 17 the reads reach entry 18 of the 24.
    const uint16_t e[] = {40000, 0, 0, 0, 65535, 1, 300, 44, 0, 0, 7, 7, 32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // n is 17, so the last three of the 20 bytes must keep 0xEE.
    std::vector<uint8_t> d(20, 0xEE);
    Set().Diff3Row8uC1(e, d.data(), 17);
    const uint8_t want[] = {255, 0, 0, 0, 255, 0, 255, 44, 0, 0, 0, 7, 255, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(d, std::vector<uint8_t>(want, want + 20));
}

// Column passes write exactly n entries and the 5-tap row passes exactly n,
// reading only their rows (ending at a guard page on either side).
TEST_P(DerivPasses, WrittenRanges)
{
    const FilterKernelSet& k = Set();
    // One pass under test, with exactly one of column and row set. sample is the source's bytes
    // per sample, and entry is the bytes per output entry.
    struct Pass {
        ColumnFn* column;
        RowFn* row;
        int sample, entry;
    };
    const Pass passes[] = {
        {k.Diff3Column8u, nullptr, 1, 2},       {k.Diff3Column8s, nullptr, 1, 2},
        {k.Diff3Column16s, nullptr, 2, 4},      {k.Scharr3Column8u, nullptr, 1, 2},
        {k.Scharr3Column8s, nullptr, 1, 2},     {k.Smooth121Column8s, nullptr, 1, 2},
        {k.SecondDiff3Column8u, nullptr, 1, 2}, {k.SecondDiff3Column8s, nullptr, 1, 2},
        {nullptr, k.Deriv5Row8uC1, 1, 2},       {nullptr, k.Deriv5Row8sC1, 1, 2},
        {nullptr, k.Smooth5Row8uC1, 1, 2},      {nullptr, k.Smooth5Row8sC1, 1, 2},
        {nullptr, k.SecondDiff5Row8uC1, 1, 2},  {nullptr, k.SecondDiff5Row8sC1, 1, 2},
    };
    std::mt19937 rng(1850 + GetParam());
    for (const Pass& p : passes)
        for (int n = 1; n <= 40; ++n) {
            // Row passes get one row of n+4 samples, the span of a 5-tap window over n outputs.
            // Column passes get three rows of n. No border is added.
            Source src(p.row ? n + 4 : n, p.row ? 1 : 3, p.sample, 0, 0, 0, 0, n);
            src.FillRandom(rng);
            // Output with 32 spare bytes of 0xCD after the n entries. If any of them changes, the
            // pass fails.
            std::vector<uint8_t> out(static_cast<size_t>(n) * p.entry + 32, 0xCD);
            if (p.row)
                p.row(src.Origin(), out.data(), n);
            else
                p.column(src.Origin(), out.data(), n, src.Step());
            for (size_t i = static_cast<size_t>(n) * p.entry; i < out.size(); ++i)
                ASSERT_EQ(out[i], 0xCD) << "pass " << (&p - passes) << " n " << n;
        }
}

// Runs variants 1 up to PixVariantCount−1, leaving out variant 0.
INSTANTIATE_TEST_SUITE_P(Variants1To5, DerivPasses, ::testing::Range(1, PixVariantCount), vgtest::VariantName);

}  // namespace
