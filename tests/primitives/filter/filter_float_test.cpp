// The single-precision passes of variants 1 to 5: every column pass with the
// row passes it pairs with, over guarded images, against the reference
// model, bit for bit (NaN as NaN); the worked examples of the passes.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix_pass_loop.h"
#include "pix_ref_filter32f.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Mask32f;

using ColumnFn = Box3x3ColumnSum8uFn;
using RowFn = Box3x3Row8uC1Fn;
using CentreFn = HighPass3x3Row8uC1Fn;
using CombineFn = Gauss5x5Combine8uFn;

// A 16-byte aligned work area with canary bytes after `bytes`.
struct Work {
    // The buffer has 64 spare bytes filled with 0xCD, and the alignment in Data skips at most 15
    // of them. That leaves at least 49 canary bytes after `bytes`, enough for the 32-byte checks
    // in WrittenRanges.
    explicit Work(size_t bytes) : raw(bytes + 64, 0xCD), used(bytes) {}
    // Rounds the start up to the next 16-byte boundary. An address 4 past a boundary skips 12
    // bytes. An aligned address skips 0, because the outer % 16 turns 16 into 0.
    uint8_t* Data() { return raw.data() + (16 - reinterpret_cast<uintptr_t>(raw.data()) % 16) % 16; }
    std::vector<uint8_t> raw;
    size_t used;
};

// Which passes run for a mask and in what order: a column pass then a plain row pass, a column
// pass then a centre-weighted row pass, or a 5-tap row pass then a 5-row column pass.
enum class Order { ColumnRow, ColumnCentre, RowColumn };

// One mask and layout under test. Only the function pointers its order uses are set; the others
// stay nullptr.
struct Pair {
    Mask32f mask;
    Order order;
    // radius is 1 for the 3x3 masks and 2 for the 5x5 masks. ch is floats per pixel. ac4 marks the
    // four-float layout whose fourth float the reference keeps.
    int radius, ch;
    bool ac4;
    ColumnFn* column;    // column pass
    RowFn* row;          // row pass, or the 5-tap row pass of the row-first masks
    CentreFn* centre;    // centre-weighted row pass
    CombineFn* combine;  // 5-row column pass
};

// Builds every pass combination of kernel set k, each tagged with the reference mask it must
// reproduce.
std::vector<Pair> Pairs(const FilterKernelSet& k)
{
    std::vector<Pair> v;
    // Maps each filter code to a channel count: C3 gives 3, C1 gives 1, and anything else (C4,
    // AC4) gives 4. ac4 is set only for the AC4 code.
    auto rows = [&](Mask32f m, ColumnFn* col, int radius, std::initializer_list<std::pair<int, RowFn*>> list) {
        for (auto [code, fn] : list)
            v.push_back({m, Order::ColumnRow, radius,
                         code == FilterCodeC3   ? 3
                         : code == FilterCodeC1 ? 1
                                                : 4,
                         code == FilterCodeAC4, col, fn, nullptr, nullptr});
    };
    // The list must come in C1, C3, C4, AC4 order. code counts from 1, indexes ch, and marks only
    // the fourth entry as AC4.
    auto centres = [&](Mask32f m, ColumnFn* col, int radius, std::initializer_list<CentreFn*> list) {
        int code = 1;
        for (CentreFn* fn : list) {
            // C1, C3, C4, AC4 in that order.
            const int ch[] = {1, 3, 4, 4};
            v.push_back({m, Order::ColumnCentre, radius, ch[code - 1], code == 4, col, nullptr, fn, nullptr});
            ++code;
        }
    };
    // The row-first 5x5 masks are tested only in one channel at radius 2.
    auto fives = [&](Mask32f m, RowFn* rowPass, CombineFn* combine) {
        v.push_back({m, Order::RowColumn, 2, 1, false, nullptr, rowPass, nullptr, combine});
    };
    const int C1 = FilterCodeC1, C3 = FilterCodeC3, C4 = FilterCodeC4, AC4 = FilterCodeAC4;
    rows(Mask32f::Box3, k.Box3x3ColumnSum32f, 1,
         {{C1, k.Box3x3Row32fC1}, {C3, k.Box3x3Row32fC3}, {AC4, k.Box3x3Row32fAC4}});
    rows(Mask32f::Gauss3, k.Gauss3x3ColumnSum32f, 1,
         {{C1, k.Gauss3x3Row32fC1}, {C3, k.Gauss3x3Row32fC3}, {C4, k.Gauss3x3Row32fC4}, {AC4, k.Gauss3x3Row32fAC4}});
    rows(Mask32f::Box5, k.Box5x5ColumnSum32f, 2,
         {{C1, k.Box5x5Row32fC1}, {C3, k.Box5x5Row32fC3}, {AC4, k.Box5x5Row32fAC4}});
    // Prewitt X and Sobel X share the Diff3 row pass. They differ only in the column pass: box sum
    // for Prewitt, Gauss sum for Sobel.
    for (auto [m, col] :
         {std::pair{Mask32f::PrewittX, k.Box3x3ColumnSum32f}, {Mask32f::SobelX, k.Gauss3x3ColumnSum32f}})
        rows(m, col, 1, {{C1, k.Diff3Row32fC1}, {C3, k.Diff3Row32fC3}, {C4, k.Diff3Row32fC4}, {AC4, k.Diff3Row32fAC4}});
    // The Y gradients swap roles: a difference down the column, then a plain sum or a 1-2-1
    // smoothing along the row.
    rows(Mask32f::PrewittY, k.Diff3Column32f, 1,
         {{C1, k.Sum3Row32fC1}, {C3, k.Sum3Row32fC3}, {C4, k.Sum3Row32fC4}, {AC4, k.Sum3Row32fAC4}});
    rows(
        Mask32f::SobelY, k.Diff3Column32f, 1,
        {{C1, k.Smooth121Row32fC1}, {C3, k.Smooth121Row32fC3}, {C4, k.Smooth121Row32fC4}, {AC4, k.Smooth121Row32fAC4}});
    // Scharr and the second-difference masks are checked only in one channel.
    rows(Mask32f::ScharrX, k.Scharr3Column32f, 1, {{C1, k.ScharrDiffRow32fC1}});
    rows(Mask32f::ScharrY, k.Diff3Column32f, 1, {{C1, k.Scharr3Row32fC1}});
    rows(Mask32f::SecondX, k.Gauss3x3ColumnSum32f, 1, {{C1, k.SecondDiff3Row32fC1}});
    rows(Mask32f::SecondY, k.SecondDiff3Column32f, 1, {{C1, k.Smooth121Row32fC1}});
    // High pass and sharpen reuse the plain box column sums; the centre pass gets the centre
    // pixels as well, to weight them.
    centres(Mask32f::HighPass3, k.Box3x3ColumnSum32f, 1,
            {k.HighPass3x3Row32fC1, k.HighPass3x3Row32fC3, k.HighPass3x3Row32fC4, k.HighPass3x3Row32fAC4});
    centres(Mask32f::Sharpen3, k.Box3x3ColumnSum32f, 1,
            {k.Sharpen3x3Row32fC1, k.Sharpen3x3Row32fC3, k.Sharpen3x3Row32fC4, k.Sharpen3x3Row32fAC4});
    centres(Mask32f::HighPass5, k.Box5x5ColumnSum32f, 2,
            {k.HighPass5x5Row32fC1, k.HighPass5x5Row32fC3, k.HighPass5x5Row32fC4, k.HighPass5x5Row32fAC4});
    fives(Mask32f::Deriv5X, k.Deriv5Row32fC1, k.Smooth5Column32f);
    fives(Mask32f::Deriv5Y, k.Smooth5Row32fC1, k.Deriv5Column32f);
    fives(Mask32f::Second5X, k.SecondDiff5Row32fC1, k.Smooth5Column32f);
    fives(Mask32f::Second5Y, k.Smooth5Row32fC1, k.SecondDiff5Column32f);
    return v;
}

// The test parameter is the variant number, and Set returns that variant's kernel set.
class Float32Passes : public ::testing::TestWithParam<int> {
protected:
    const FilterKernelSet& Set() const { return FilterKernels(GetParam()); }
};

// Every pair at 1 to 40 pixels (1 to 10 for the four-channel layouts), one
// to three rows, the source touching its guard on either side and starting
// at every float offset of a 16-byte block, the destination likewise.
TEST_P(Float32Passes, PairsAgainstReference)
{
    // The seed includes the variant, so each variant gets its own data, the same on every run.
    std::mt19937 rng(1600 + GetParam());
    // turn counts every case across all pairs and widths, and drives the height, shift, fill
    // choice and destination offset. For turn 7: h = 2, shift = 3.
    int turn = 0;
    for (const Pair& p : Pairs(Set()))
        for (int w = 1; w <= (p.ch == 4 ? 10 : 40); ++w, ++turn) {
            const int h = 1 + turn % 3, n = p.ch * w, r = p.radius, shift = turn % 4;
            Source src(w, h, p.ch * 4, r, r, r, r, turn);
            // The border grows by `shift` floats on the left: the rows start
            // at every offset of a block.
            Source shifted(w * p.ch + shift, h, 4, r * p.ch, r * p.ch, r, r, turn);
            // Only one-channel pairs use the widened image. There each float is a pixel, so its
            // left border can grow float by float.
            Source& s = p.ch == 1 ? shifted : src;
            s.FillFloats(rng, filtertest::FloatValues(rng, turn % 3 == 0));
            // Skipping shift floats puts the origin shift floats further right. For r = 1 and
            // shift = 3 there are 4 floats to the left instead of 1.
            const uint8_t* origin = s.Origin() + (p.ch == 1 ? 4 * shift : 0);
            // The destination holds n floats per row; its third argument steps through 0 to 16 in
            // steps of 4 as turn advances.
            Dest dst(n * 4, h, 4 * (turn % 5), turn + 1, rng);
            // Room for five work rows of n + 4 r ch + 4 floats each. For n = 40, r = 1, ch = 1: 48
            // floats, 960 bytes.
            Work work(static_cast<size_t>(n + 4 * r * p.ch + 4) * 4 * 5);
            switch (p.order) {
            case Order::ColumnRow:
                vgtest::ColumnThenRow(p.column, p.row, origin, s.Step(), 4, dst.Data(), dst.Step(), n, h, p.ch, r,
                                      work.Data());
                break;
            case Order::ColumnCentre:
                vgtest::ColumnThenCentreRow(p.column, p.centre, origin, s.Step(), 4, dst.Data(), dst.Step(), n, h, p.ch,
                                            r, work.Data());
                break;
            case Order::RowColumn:
                // The last argument is a work row stride in bytes: n + 7 floats rounded down to a
                // multiple of four. That is at least n + 4 floats; n = 5 gives 12 floats, 48
                // bytes.
                vgtest::RowThenColumn(p.row, p.combine, origin, s.Step(), 4, dst.Data(), dst.Step(), n, h, work.Data(),
                                      (n + 7) / 4 * 16);
                break;
            }
            // want starts as the destination's earlier bytes. Anything the reference leaves alone,
            // such as AC4 fourth floats or bytes outside the rows, must also be unchanged by the
            // passes.
            std::vector<uint8_t> want = dst.Before();
            // The reference takes the width in pixels, while the passes above took n floats.
            vgtest::ref::FixedFilter32f(p.mask, reinterpret_cast<const float*>(origin), s.Step(),
                                        reinterpret_cast<float*>(want.data()), dst.Step(), w, h, p.ch, p.ac4, false);
            ASSERT_TRUE(filtertest::SameFloats(dst.Now(), want))
                << "mask " << static_cast<int>(p.mask) << " ch " << p.ch << " ac4 " << p.ac4 << " w " << w;
        }
}

// memcpy reinterprets the 32-bit pattern as a float without breaking aliasing rules.
float Bits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The symmetric 5x5 row filters and combines of every variant (the drivers
// of variants 1 to 3 run them too): every source row filtered once into its
// three mask rows, destination row y the combine of F1(y - 2), F2(y - 1),
// F3(y), F2(y + 1), F1(y + 2).
TEST_P(Float32Passes, SymmetricPassesAgainstReference)
{
    const FilterKernelSet& k = Set();
    // One 5x5 symmetric mask case: a row filter that splits each source row into three mask rows,
    // and the combine that joins five of them.
    struct Symmetric {
        Mask32f mask;
        int ch;
        bool ac4;
        Gauss5x5RowFilters8uC1Fn* filter;
        CombineFn* combine;
    };
    const Symmetric cases[] = {
        {Mask32f::Laplace5, 1, false, k.Laplace5x5RowFilters32fC1, k.Laplace5x5Combine32f},
        {Mask32f::Laplace5, 3, false, k.Laplace5x5RowFilters32fC3, k.Laplace5x5Combine32f},
        {Mask32f::Laplace5, 4, false, k.Laplace5x5RowFilters32fC4, k.Laplace5x5Combine32f},
        {Mask32f::Laplace5, 4, true, k.Laplace5x5RowFilters32fC4, k.Laplace5x5Combine32fAC4},
        {Mask32f::Gauss5, 1, false, k.Gauss5x5RowFilters32fC1, k.Gauss5x5Combine32f},
        {Mask32f::Gauss5, 3, false, k.Gauss5x5RowFilters32fC3, k.Gauss5x5Combine32f},
        {Mask32f::Gauss5, 4, false, k.Gauss5x5RowFilters32fC4, k.Gauss5x5Combine32f},
        {Mask32f::Gauss5, 4, true, k.Gauss5x5RowFilters32fC4, k.Gauss5x5Combine32fAC4},
    };
    std::mt19937 rng(1660 + GetParam());
    int turn = 0;
    for (const Symmetric& c : cases)
        for (int w = 1; w <= (c.ch == 4 ? 10 : 24); ++w, ++turn) {
            const int h = 1 + turn % 3, n = c.ch * w;
            // A two-pixel border on each side gives the 5x5 window real samples at every output.
            Source src(w, h, 4 * c.ch, 2, 2, 2, 2, turn);
            src.FillFloats(rng, filtertest::FloatValues(rng, turn % 3 == 0));
            Dest dst(n * 4, h, 4 * (turn % 4), turn + 1, rng);
            // Three filtered rows for each of the h + 4 source rows, two border rows above and
            // below included.
            std::vector<Work> rows;
            for (int i = 0; i < 3 * (h + 4); ++i)
                rows.emplace_back(static_cast<size_t>(n) * 4);
            // Filtered row m of source row r; r is offset by 2 so that r = -2 lands at index 0.
            // For r = 0, m = 1 the index is 7.
            auto f = [&](int r, int m) { return rows[3 * (r + 2) + m].Data(); };
            // Each source row is filtered exactly once, border rows included, and the results are
            // reused by up to five destination rows.
            for (int r = -2; r < h + 2; ++r)
                c.filter(src.Origin() + static_cast<ptrdiff_t>(r) * src.Step() - 8 * c.ch, f(r, 0), f(r, 1), f(r, 2),
                         n);
            // The symmetric mask pairs row 0 with row 4 and row 1 with row 3, so filters 0, 1, 2,
            // 1, 0 are combined.
            for (int y = 0; y < h; ++y)
                c.combine(f(y - 2, 0), f(y - 1, 1), f(y, 2), f(y + 1, 1), f(y + 2, 0),
                          dst.Data() + static_cast<ptrdiff_t>(y) * dst.Step(), n);
            std::vector<uint8_t> want = dst.Before();
            vgtest::ref::FixedFilter32f(c.mask, reinterpret_cast<const float*>(src.Origin()), src.Step(),
                                        reinterpret_cast<float*>(want.data()), dst.Step(), w, h, c.ch, c.ac4);
            ASSERT_TRUE(filtertest::SameFloats(dst.Now(), want))
                << "mask " << static_cast<int>(c.mask) << " ch " << c.ch << " ac4 " << c.ac4 << " w " << w;
        }
}

// The passes' worked examples.
TEST_P(Float32Passes, Examples)
{
    const FilterKernelSet& k = Set();
    const float inf = std::numeric_limits<float>::infinity();
    // A constant 0.1 sharpens to 0.100000016: ((17c - S0) - S1) - S2, times 1/8.
    {
        // Three rows of twelve 0.1s, and nine outputs preset to 7.0. Only eight outputs are
        // requested, so out[8] must keep 7.0.
        std::vector<float> rows(3 * 12, 0.1f), out(9, 7.0f);
        Work sums(64);
        // Ten column sums from rows 48 bytes apart, enough for the window of eight outputs.
        k.Box3x3ColumnSum32f(rows.data(), sums.Data(), 10, 12 * 4);
        // The centre pointer is the middle row, one float in, so output j's centre sits above sum
        // j + 1.
        k.Sharpen3x3Row32fC1(rows.data() + 12 + 1, sums.Data(), out.data(), 8);
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(out[j], Bits(0x3DCCCCCFu)) << j;
        EXPECT_EQ(out[8], 7.0f);
    }
    // Column passes: n = 5 writes 0.0 into floats 5 to 7; n = 0 nothing.
    {
        std::vector<float> rows(3 * 8, 1.0f);
        Work sums(64);
        // With n = 0 the pass writes nothing, so the first canary byte stays 0xCD.
        k.Gauss3x3ColumnSum32f(rows.data(), sums.Data(), 0, 32);
        EXPECT_EQ(sums.Data()[0], 0xCD);
        // Gauss column weights 1, 2, 1 over three 1.0 rows give 4. Floats 5 to 7 are padded with
        // 0.0 up to the group of four.
        k.Gauss3x3ColumnSum32f(rows.data(), sums.Data(), 5, 32);
        const float* f = reinterpret_cast<const float*>(sums.Data());
        EXPECT_EQ(std::vector<float>(f, f + 8), (std::vector<float>{4, 4, 4, 4, 4, 0, 0, 0}));
        // Byte 32 is the first byte after eight floats, so the padding stops at the end of the
        // group.
        EXPECT_EQ(sums.Data()[32], 0xCD);
    }
    // The four-channel 5x5 rows add the five column sums afresh: large sums
    // leaving the window lose nothing, and an infinity spoils only the
    // outputs whose window holds it.
    {
        Work sums(4 * 4 * 20), centre(4 * 4 * 16);
        float* s = reinterpret_cast<float*>(sums.Data());
        // The first five pixels of sums are 3e7 and the rest 0.1. A running window that subtracted
        // 3e7 again would leave rounding residue in later outputs.
        for (int i = 0; i < 4 * 20; ++i)
            s[i] = i < 4 * 5 ? 3.0e7f : 0.1f;
        std::vector<float> ac4(4 * 16, -1.0f), c1(80, -1.0f);
        k.Box5x5Row32fAC4(s, ac4.data(), 4 * 16);
        std::vector<float> one(20);
        // Every channel holds the same value, so channel 0 gives the one-channel input.
        for (int i = 0; i < 20; ++i)
            one[i] = s[4 * i];
        Work oneSums(20 * 4);
        std::memcpy(oneSums.Data(), one.data(), 20 * 4);
        k.Box5x5Row32fC1(oneSums.Data(), c1.data(), 16);
        // Output 0 covers the five large sums: 5 times 3e7 over 25 is 6e6.
        EXPECT_EQ(ac4[0], 6.0e6f * 1.0f);
        // From pixel 5 on, the window holds only 0.1s: 0.5 over 25 is 0.02. The AC4 result must
        // equal the one-channel result bit for bit, and the fourth float must keep -1.
        for (int x = 5; x < 16; ++x) {
            EXPECT_EQ(ac4[4 * x + 1], c1[x]) << x;
            EXPECT_NEAR(ac4[4 * x + 1], 0.02f, 1e-8f) << x;
            EXPECT_EQ(ac4[4 * x + 3], -1.0f);
        }
        for (int i = 0; i < 4 * 20; ++i)
            s[i] = 1.0f;
        // An infinity in the sums of pixel 6, channel 1.
        s[4 * 6 + 1] = inf;
        std::memset(centre.Data(), 0, 4 * 4 * 16);
        std::vector<float> hp(4 * 16);
        // With a zero centre, each output is minus its five column sums, -5. Output x reads sums x
        // to x + 4, so only channel 1 of outputs 2 to 6 sees the infinity.
        k.HighPass5x5Row32fC4(centre.Data(), s, hp.data(), 4 * 16);
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(hp[4 * x + c], (c == 1 && x >= 2 && x <= 6) ? -inf : -5.0f) << x << " " << c;
    }
    // A slid column keeps the NaN that an infinity leaving it leaves.
    {
        // Seven rows of four 1.0s, with an infinity in row 0, column 1.
        std::vector<float> rows(7 * 4, 1.0f);
        rows[1] = inf;
        Work sums(32);
        // Rows 0 to 4 sum to infinity in column 1 and to 5 elsewhere.
        k.Box5x5ColumnSum32f(rows.data(), sums.Data(), 4, 16);
        const float* f = reinterpret_cast<const float*>(sums.Data());
        EXPECT_EQ(f[1], inf);
        // The slide drops row 0 and adds row 5. Subtracting the departing infinity from an
        // infinite sum gives NaN, while column 0 stays 5.
        k.Box5x5ColumnSlide32f(rows.data(), sums.Data(), 4, 16);
        EXPECT_TRUE(std::isnan(f[1]));
        EXPECT_EQ(f[0], 5.0f);
    }
}

// The float drivers on a constant 1.0: box 3x3 and 5x5 and both Gauss
// masks give exactly 1.0, Laplace 0.0; an impulse of 1.0 reproduces the
// Gauss 5x5 mask times the float nearest 1/571.
TEST_P(Float32Passes, DriverExamples)
{
    const FilterKernelSet& k = Set();
    // A 9 x 7 image with two border pixels on every side, so even the 5x5 drivers read only the
    // buffer.
    constexpr int kW = 9, kH = 7, kStride = kW + 4;
    for (int code : {FilterCodeC1, FilterCodeC3, FilterCodeC4, FilterCodeAC4}) {
        // ch is the code itself except for C4. The C1, C3 and AC4 codes are thus taken as channel
        // counts 1, 3 and 4.
        const int ch = code == FilterCodeC4 ? 4 : code;
        std::vector<float> src(static_cast<size_t>(kStride) * (kH + 4) * ch, 1.0f), dst(kW * kH * ch);
        // Skips two border rows and two border pixels to reach output (0, 0)'s centre.
        const float* origin = src.data() + (2 * kStride + 2) * ch;
        const int ss = kStride * ch * 4, ds = kW * ch * 4;
        auto expect = [&](PixStatus st, float want, const char* what) {
            ASSERT_EQ(st, PixStsOk) << what;
            for (size_t i = 0; i < dst.size(); ++i) {
                // Under AC4 every fourth float is left unchecked.
                if (code != FilterCodeAC4 || i % 4 != 3) {
                    ASSERT_EQ(dst[i], want) << what << " code " << code << " i " << i;
                }
            }
        };
        // The box drivers are not run in the C4 layout.
        if (code != FilterCodeC4) {
            expect(k.Box3x3Driver(origin, ss, dst.data(), ds, kW, kH, FilterType32f, code), 1.0f, "box 3x3");
            expect(k.Box5x5Driver(origin, ss, dst.data(), ds, kW, kH, FilterType32f, code), 1.0f, "box 5x5");
        }
        // Variants without a Gauss 3x3 driver skip the Gauss and Laplace checks.
        if (!k.Gauss3x3Driver)
            continue;
        expect(k.Gauss3x3Driver(origin, ss, dst.data(), ds, kW, kH, FilterType32f, code), 1.0f, "gauss 3x3");
        expect(k.Symmetric5x5Driver(origin, ss, dst.data(), ds, kW, kH, FilterKernelGauss, FilterType32f, code), 1.0f,
               "gauss 5x5");
        // A constant image gives 0.0, as the Laplace check expects.
        expect(k.Symmetric5x5Driver(origin, ss, dst.data(), ds, kW, kH, FilterKernelLaplace, FilterType32f, code), 0.0f,
               "laplace 5x5");
        if (code == FilterCodeC1) {
            std::fill(src.begin(), src.end(), 0.0f);
            // Row 2 + 3 and column 2 + 4: the two-pixel border plus output (4, 3).
            src[(2 + 3) * kStride + 2 + 4] = 1.0f;  // under output (4, 3)
            ASSERT_EQ(k.Symmetric5x5Driver(origin, ss, dst.data(), ds, kW, kH, FilterKernelGauss, FilterType32f, code),
                      PixStsOk);
            // The impulse sits under the centre tap, so output (4, 3) is the centre weight 127
            // times the float nearest 1/571.
            EXPECT_EQ(dst[3 * kW + 4], 127.0f * (1.0f / 571.0f));
            EXPECT_NEAR(dst[3 * kW + 4], 0.2224168f, 1e-7f);
            // Outputs (2, 1) and (6, 5) are two pixels diagonally away, so the impulse meets a
            // corner tap of weight 2.
            EXPECT_EQ(dst[1 * kW + 2], 2.0f * (1.0f / 571.0f));
            EXPECT_EQ(dst[5 * kW + 6], 2.0f * (1.0f / 571.0f));
        }
    }
}

// Column passes write n entries and 0.0 up to the end of their last group
// of four, the slide exactly n, the row filters exactly n in each row; each
// reads only its rows (the source ends at a guard page on either side).
TEST_P(Float32Passes, WrittenRanges)
{
    const FilterKernelSet& k = Set();
    struct Column {
        ColumnFn* fn;
        int rows;
        bool pads;
    };
    // rows is how many source rows each pass reads; the slide reads six. pads marks passes that
    // fill with 0.0 up to a group of four.
    const Column columns[] = {{k.Box3x3ColumnSum32f, 3, true},   {k.Gauss3x3ColumnSum32f, 3, true},
                              {k.Box5x5ColumnSum32f, 5, true},   {k.Diff3Column32f, 3, true},
                              {k.Scharr3Column32f, 3, true},     {k.SecondDiff3Column32f, 3, true},
                              {k.Box5x5ColumnSlide32f, 6, false}};
    std::mt19937 rng(1650 + GetParam());
    for (const Column& c : columns)
        for (int n = 0; n <= 40; ++n) {
            // Width n + 1 keeps the image at least one pixel wide even for n = 0. There are no
            // borders, so any read outside these rows meets the guard.
            Source src(n + 1, c.rows, 4, 0, 0, 0, 0, n);
            src.FillFloats(rng, filtertest::FloatValues(rng, false));
            Work work(static_cast<size_t>(n + 4) * 4);
            c.fn(src.Origin(), work.Data(), n, src.Step());
            // For n = 5 a padding pass ends at 8 floats; the slide ends at n.
            const int end = c.pads ? (n + 3) / 4 * 4 : n;
            const float* f = reinterpret_cast<const float*>(work.Data());
            for (int i = n; i < end; ++i)
                ASSERT_EQ(f[i], 0.0f) << "column " << (&c - columns) << " n " << n << " i " << i;
            // The 32 bytes after the last written float must still be canary.
            for (size_t i = static_cast<size_t>(end) * 4; i < static_cast<size_t>(end) * 4 + 32; ++i)
                ASSERT_EQ(work.Data()[i], 0xCD) << "column " << (&c - columns) << " n " << n << " byte " << i;
        }
    Gauss5x5RowFilters8uC1Fn* const filters[] = {k.Laplace5x5RowFilters32fC1, k.Laplace5x5RowFilters32fC3,
                                                 k.Laplace5x5RowFilters32fC4, k.Gauss5x5RowFilters32fC1,
                                                 k.Gauss5x5RowFilters32fC3,   k.Gauss5x5RowFilters32fC4};
    const int chs[] = {1, 3, 4, 1, 3, 4};
    for (int f = 0; f < 6; ++f)
        for (int w = 1; w <= 12; ++w) {
            const int ch = chs[f], n = ch * w;
            // Two border pixels left and right, none above or below, since one row is filtered.
            Source src(w, 1, 4 * ch, 2, 2, 0, 0, w);
            src.FillFloats(rng, filtertest::FloatValues(rng, true));
            Work rows[3] = {Work(n * 4), Work(n * 4), Work(n * 4)};
            // The filter starts two pixels left of the origin, as in the symmetric test.
            filters[f](src.Origin() - 8 * ch, rows[0].Data(), rows[1].Data(), rows[2].Data(), n);
            for (Work& r : rows)
                for (size_t i = static_cast<size_t>(n) * 4; i < static_cast<size_t>(n) * 4 + 32; ++i)
                    ASSERT_EQ(r.Data()[i], 0xCD) << "filter " << f << " w " << w;
        }
}

// AC4 passes keep the fourth float of every pixel bit for bit, NaN too.
TEST_P(Float32Passes, FourthFloatKeptEvenNaN)
{
    const FilterKernelSet& k = Set();
    // 6 row passes, 3 centre passes and 2 combines, the 11 kernels the loop indexes.
    RowFn* const rows[] = {k.Box3x3Row32fAC4, k.Gauss3x3Row32fAC4, k.Box5x5Row32fAC4,
                           k.Diff3Row32fAC4,  k.Sum3Row32fAC4,     k.Smooth121Row32fAC4};
    CentreFn* const centres[] = {k.HighPass3x3Row32fAC4, k.Sharpen3x3Row32fAC4, k.HighPass5x5Row32fAC4};
    CombineFn* const combines[] = {k.Laplace5x5Combine32fAC4, k.Gauss5x5Combine32fAC4};
    const uint32_t alphas[] = {0x7FC01234u, 0xFF800001u, 0x7F800000u, 0x80000000u};
    // Every input float is 2.5; it serves as sums, centres and all five combine rows.
    std::vector<float> in(4 * 24, 2.5f);
    Work aligned(in.size() * 4);
    std::memcpy(aligned.Data(), in.data(), in.size() * 4);
    for (int f = 0; f < 11; ++f)
        for (int px = 1; px <= 5; ++px) {
            std::vector<float> dst(4 * px + 4);
            // Each float's pattern is xored with its index, so no two destination floats share
            // bits.
            for (size_t i = 0; i < dst.size(); ++i)
                dst[i] = Bits(alphas[i % 4] ^ static_cast<uint32_t>(i));
            const std::vector<float> before = dst;
            const float* a = reinterpret_cast<const float*>(aligned.Data());
            // Kernels 0 to 5 are row passes, 6 to 8 centre passes, and 9 and 10 combines.
            if (f < 6)
                rows[f](a, dst.data(), 4 * px);
            else if (f < 9)
                centres[f - 6](a, a, dst.data(), 4 * px);
            else
                combines[f - 9](a, a, a, a, a, dst.data(), 4 * px);
            for (size_t i = 0; i < dst.size(); ++i) {
                // The fourth float of each pixel and the spare pixel past px must keep their bits;
                // every other float must differ from its earlier bits.
                const bool kept = i % 4 == 3 || i >= static_cast<size_t>(4 * px);
                ASSERT_EQ(std::memcmp(&dst[i], &before[i], 4) == 0, kept)
                    << "kernel " << f << " px " << px << " i " << i;
            }
        }
}

// The range ends before PixVariantCount, so it runs variants 1 to PixVariantCount - 1.
INSTANTIATE_TEST_SUITE_P(Variants1To5, Float32Passes, ::testing::Range(1, PixVariantCount), vgtest::VariantName);

}  // namespace
