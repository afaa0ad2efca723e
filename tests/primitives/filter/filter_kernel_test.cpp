// Kernels of variants 1 to 5 that stand in no slot table (high-pass and
// sharpen rows, the convolution kernels) and the column passes' worked
// examples: exactly n written, AC4 fourth samples kept.
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix_ref_filter.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Mask;
using vgtest::ref::Reciprocal;
using vgtest::ref::Sample;

// A 16-byte aligned work row with room to spare, as the drivers leave it.
struct WorkRow {
    // Pads the request by 320 bytes, filled with 0xCD: at most 15 go to the alignment in Data(),
    // and the rest lies past the requested bytes, so a test can check that a kernel left them as
    // 0xCD.
    explicit WorkRow(size_t bytes) : raw(bytes + 64 + 256, 0xCD) {}
    // Rounds up to the next 16-byte boundary; the outer % 16 makes an already aligned buffer give
    // offset 0, not 16, e.g. an address ending in 5 gets 11 added.
    void* Data() { return raw.data() + (16 - reinterpret_cast<uintptr_t>(raw.data()) % 16) % 16; }
    std::vector<uint8_t> raw;
};

// Runs every test once per variant index from the instantiation at the end, each against that
// variant's kernel set.
class Kernels : public ::testing::TestWithParam<int> {
protected:
    const FilterKernelSet& Set() const { return FilterKernels(GetParam()); }
};

// High-pass and sharpen rows after the box column pass of the same set, for
// every layout and 1 to 40 pixels.
TEST_P(Kernels, HighPassAndSharpenRows)
{
    const FilterKernelSet& k = Set();
    // Every row kernel is held through the 8u C1 function type; the table gives each one its mask,
    // sample types, channel count and whether it is an AC4 layout.
    struct Row {
        HighPass3x3Row8uC1Fn* fn;
        Mask mask;
        Sample source, result;
        int ch;
        bool ac4;
    };
    const Row rows[] = {
        {k.HighPass3x3Row8uC1, Mask::HighPass3, Sample::U8, Sample::U8, 1, false},
        {k.HighPass3x3Row8uC3, Mask::HighPass3, Sample::U8, Sample::U8, 3, false},
        {k.HighPass3x3Row8uC4, Mask::HighPass3, Sample::U8, Sample::U8, 4, false},
        {k.HighPass3x3Row8uAC4, Mask::HighPass3, Sample::U8, Sample::U8, 4, true},
        {k.HighPass3x3Row16sC1, Mask::HighPass3, Sample::S16, Sample::S16, 1, false},
        {k.HighPass3x3Row16sC3, Mask::HighPass3, Sample::S16, Sample::S16, 3, false},
        {k.HighPass3x3Row16sC4, Mask::HighPass3, Sample::S16, Sample::S16, 4, false},
        {k.HighPass3x3Row16sAC4, Mask::HighPass3, Sample::S16, Sample::S16, 4, true},
        {k.HighPass3x3Row8u16sC1, Mask::HighPass3, Sample::U8, Sample::S16, 1, false},
        {k.HighPass3x3Row8s16sC1, Mask::HighPass3, Sample::S8, Sample::S16, 1, false},
        {k.Sharpen3x3Row8uC1, Mask::Sharpen3, Sample::U8, Sample::U8, 1, false},
        {k.Sharpen3x3Row8uC3, Mask::Sharpen3, Sample::U8, Sample::U8, 3, false},
        {k.Sharpen3x3Row8uC4, Mask::Sharpen3, Sample::U8, Sample::U8, 4, false},
        {k.Sharpen3x3Row8uAC4, Mask::Sharpen3, Sample::U8, Sample::U8, 4, true},
        {k.Sharpen3x3Row16sC1, Mask::Sharpen3, Sample::S16, Sample::S16, 1, false},
        {k.Sharpen3x3Row16sC3, Mask::Sharpen3, Sample::S16, Sample::S16, 3, false},
        {k.Sharpen3x3Row16sC4, Mask::Sharpen3, Sample::S16, Sample::S16, 4, false},
        {k.Sharpen3x3Row16sAC4, Mask::Sharpen3, Sample::S16, Sample::S16, 4, true},
        {k.HighPass5x5Row8uC1, Mask::HighPass5, Sample::U8, Sample::U8, 1, false},
        {k.HighPass5x5Row8uC3, Mask::HighPass5, Sample::U8, Sample::U8, 3, false},
        {k.HighPass5x5Row8uC4, Mask::HighPass5, Sample::U8, Sample::U8, 4, false},
        {k.HighPass5x5Row8uAC4, Mask::HighPass5, Sample::U8, Sample::U8, 4, true},
        {k.HighPass5x5Row16sC1, Mask::HighPass5, Sample::S16, Sample::S16, 1, false},
        {k.HighPass5x5Row16sC3, Mask::HighPass5, Sample::S16, Sample::S16, 3, false},
        {k.HighPass5x5Row16sC4, Mask::HighPass5, Sample::S16, Sample::S16, 4, false},
        {k.HighPass5x5Row16sAC4, Mask::HighPass5, Sample::S16, Sample::S16, 4, true},
    };
    // Seeding with the variant index keeps each variant's data reproducible and distinct.
    std::mt19937 rng(800 + GetParam());
    // Counts the (row, width) pairs; the source is placed on side turn and the destination on turn
    // + 1, so their guard sides alternate and always differ.
    int turn = 0;
    for (const Row& row : rows)
        for (int w = 1; w <= 40; ++w, ++turn)
            for (int fill : {-1, 0x00, 0x80, 0xFF, -2}) {
                // r is the mask radius (2 for 5x5, 1 for 3x3); in and out are bytes per sample; n
                // is the number of samples in the row.
                const bool five = row.mask == Mask::HighPass5;
                const int r = five ? 2 : 1, in = row.source == Sample::S16 ? 2 : 1,
                          out = row.result == Sample::S16 ? 2 : 1, n = row.ch * w;
                // One row of w pixels with r border pixels all round, so the column pass can read
                // r rows above and below.
                Source src(w, 1, row.ch * in, r, r, r, r, turn);
                src.FillTest(rng, fill, in == 2);
                // The column pass writes n + 2r*ch entries, at most n + 4*ch; 4 bytes each is room
                // for either entry size.
                WorkRow sums((n + 4 * row.ch) * 4);
                // Picks the column pass of the same set for the row's source type and mask; the S8
                // test comes first because only 3x3 rows in the table take S8 samples.
                auto* column = row.source == Sample::S8 ? k.Box3x3ColumnSum8s
                               : five && in == 2        ? k.Box5x5ColumnSum16s
                               : five                   ? k.Box5x5ColumnSum8u
                               : in == 2                ? k.Box3x3ColumnSum16s
                                                        : k.Box3x3ColumnSum8u;
                // Top-left corner of the bordered window: r rows up and r pixels (r*ch*in bytes)
                // left of the origin.
                const uint8_t* top = src.Origin() - static_cast<ptrdiff_t>(r) * src.Step() - r * row.ch * in;
                // Sums cover the border columns as well; e.g. 3x3 C3 at w = 2 gives 6 + 2*1*3 = 12
                // entries.
                column(top, sums.Data(), n + 2 * r * row.ch, src.Step());
                // n*out bytes in one row with 8 canary bytes, randomly filled.
                Dest dst(n * out, 1, 8, turn + 1, rng);
                row.fn(src.Origin(), sums.Data(), dst.Data(), n);
                // The expectation starts from the destination's old bytes, so canaries and any
                // sample the reference leaves unwritten must come back unchanged.
                std::vector<uint8_t> want = dst.Before();
                vgtest::ref::FixedFilter(row.mask, row.source, row.result, src.Origin(), src.Step(), want.data(),
                                         dst.Step(), w, 1, row.ch, row.ac4);
                // The pointer difference gives the table index of the failing row.
                ASSERT_EQ(dst.Now(), want) << "row " << (&row - rows) << " w " << w << " fill " << fill;
            }
}

// The column passes' worked examples; exactly m entries written.
TEST_P(Kernels, ColumnPassEntries)
{
    const FilterKernelSet& k = Set();
    // All column passes, including Gaussian and 5x5, are called through the 3x3 8u function type.
    struct Case {
        Box3x3ColumnSum8uFn* fn;
        int bytes;  // of a sample
        int entry;  // bytes of an entry
        int sample;
        int64_t want;
    };
    // The wants are worked sums: 3 x 255 = 765, Gaussian weights 1+2+1 give 4 x 255 = 1020, 5 x
    // 255 = 1275, 3 x -128 = -384. The 16s wants fit each sample counted as sample + 32768: -32768
    // gives 0, 3 x 65535 = 196605, 4 x 32767 = 131068.
    const Case cases[] = {
        {k.Box3x3ColumnSum8u, 1, 2, 255, 765},      {k.Gauss3x3ColumnSum8u, 1, 2, 255, 1020},
        {k.Box3x3ColumnSum16s, 2, 4, -32768, 0},    {k.Box3x3ColumnSum16s, 2, 4, 32767, 196605},
        {k.Gauss3x3ColumnSum16s, 2, 4, -1, 131068}, {k.Box3x3ColumnSum8s, 1, 2, -128, -384},
        {k.Box5x5ColumnSum8u, 1, 2, 255, 1275},
    };
    for (const Case& c : cases)
        for (int m = 1; m <= 40; ++m) {
            // The 5x5 pass reads five rows, the others three.
            const int rows = c.fn == k.Box5x5ColumnSum8u ? 5 : 3;
            std::vector<uint8_t> src(static_cast<size_t>(rows) * m * c.bytes);
            // Copies the first c.bytes bytes of the int, its low bytes on a little-endian host, so
            // every sample equals c.sample.
            for (int i = 0; i < rows * m; ++i)
                std::memcpy(src.data() + static_cast<size_t>(i) * c.bytes, &c.sample, c.bytes);
            // Exactly m entries plus the 0xCD slack that is checked below.
            WorkRow sums(static_cast<size_t>(m) * c.entry);
            // A step of m*bytes makes the rows contiguous.
            c.fn(src.data(), sums.Data(), m, m * c.bytes);
            const uint8_t* e = static_cast<const uint8_t*>(sums.Data());
            for (int i = 0; i < m; ++i) {
                int64_t v = 0;
                // Two-byte entries are read signed only for the negative 8s case (-384); 765, 1020
                // and 1275 need the unsigned reading.
                if (c.entry == 2)
                    v = c.sample < 0 ? int64_t{reinterpret_cast<const int16_t*>(e)[i]}
                                     : int64_t{reinterpret_cast<const uint16_t*>(e)[i]};
                else
                    v = reinterpret_cast<const uint32_t*>(e)[i];
                ASSERT_EQ(v, c.want) << "m " << m << " i " << i;
            }
            // The 16 bytes after the last entry must still be 0xCD, proving no more than m entries
            // were written.
            for (int i = m * c.entry; i < m * c.entry + 16; ++i)
                ASSERT_EQ(e[i], 0xCD) << "m " << m << " byte " << i;
        }
}

// After h - 1 slides the column sums equal a fresh pass on the last window.
TEST_P(Kernels, Box5x5SlideMatchesAFreshPass)
{
    const FilterKernelSet& k = Set();
    std::mt19937 rng(900 + GetParam());
    for (int bytes : {1, 2})
        for (int m : {1, 7, 8, 9, 31}) {
            // h + 4 source rows are enough for the last 5-row window, which starts at row h - 1 =
            // 5 and ends at row 9.
            const int h = 6;
            std::vector<uint8_t> src(static_cast<size_t>(h + 4) * m * bytes);
            for (auto& b : src)
                b = static_cast<uint8_t>(rng());
            auto* column = bytes == 1 ? k.Box5x5ColumnSum8u : k.Box5x5ColumnSum16s;
            auto* slide = bytes == 1 ? k.Box5x5ColumnSlide8u : k.Box5x5ColumnSlide16s;
            WorkRow a(static_cast<size_t>(m) * 4), b(static_cast<size_t>(m) * 4);
            const int step = m * bytes;
            // Sums start on rows 0 to 4; each slide at row y moves the window one row down, so
            // five slides end on rows 5 to 9.
            column(src.data(), a.Data(), m, step);
            for (int y = 0; y < h - 1; ++y)
                slide(src.data() + static_cast<size_t>(y) * step, a.Data(), m, step);
            column(src.data() + static_cast<size_t>(h - 1) * step, b.Data(), m, step);
            // Entries are 2 bytes for 8u and 4 for 16s, hence m*bytes*2 bytes compared.
            ASSERT_EQ(0, std::memcmp(a.Data(), b.Data(), static_cast<size_t>(m) * bytes * 2)) << "m " << m;
        }
}

// ---- Convolution kernels ----

// The packed form of taps: per pair (c[2m], c[2m+1]) four times, an odd last
// tap with 0; or the overlapped form of the pair column sums.
std::vector<int16_t> Packed(const std::vector<int16_t>& taps)
{
    std::vector<int16_t> p;
    // E.g. taps {a, b, c} give a,b four times then c,0 four times: 16 values.
    for (size_t m = 0; m < taps.size(); m += 2)
        for (int q = 0; q < 4; ++q) {
            p.push_back(taps[m]);
            p.push_back(m + 1 < taps.size() ? taps[m + 1] : 0);
        }
    return p;
}
// Splits the taps into groups of four while more than five remain, then takes the rest (n = 10: 4,
// 4, 2; n = 9: 4, 5). A group of m taps yields m + 1 pairs (0,t0), (t0,t1), …, (t[m-1],0), each
// four times.
std::vector<int16_t> Overlapped(const std::vector<int16_t>& taps)
{
    std::vector<int16_t> p;
    const int n = static_cast<int>(taps.size());
    for (int a = 0, left = n; left > 0;) {
        const int m = left > 5 ? 4 : left;
        for (int v = 0; v <= m; ++v)
            for (int q = 0; q < 4; ++q) {
                p.push_back(v > 0 ? taps[a + v - 1] : 0);
                p.push_back(v < m ? taps[a + v] : 0);
            }
        a += m;
        left -= m;
    }
    return p;
}

// Holds int16 values at a 16-byte aligned address inside its own vector; p points into raw, so raw
// must stay unchanged while p is used.
struct Aligned16 {
    explicit Aligned16(const std::vector<int16_t>& v) : raw(v.size() + 8)
    {
        // The byte distance to the next 16-byte boundary, halved to count int16 elements; the 8
        // extra elements cover it.
        p = raw.data() + (16 - reinterpret_cast<uintptr_t>(raw.data()) % 16) % 16 / 2;
        std::copy(v.begin(), v.end(), p);
    }
    std::vector<int16_t> raw;
    int16_t* p;
};

std::vector<int16_t> RandomTaps(int n, std::mt19937& rng)
{
    // Taps are drawn from -32767 to 32766.
    std::uniform_int_distribution<int> d(-32767, 32766);
    std::vector<int16_t> t(n);
    for (auto& v : t)
        v = static_cast<int16_t>(d(rng));
    return t;
}

// Row sums of C1, C3, C4 at 1 to 40 pixels and 3 to 10 taps, storing and
// adding; exactly ch x width sums written, no source byte outside the window
// read.
TEST_P(Kernels, ConvolveRowSums)
{
    const FilterKernelSet& k = Set();
    ConvolveRowSum8uC1Fn* const fns[3] = {k.ConvolveRowSum8uC1, k.ConvolveRowSum8uC3, k.ConvolveRowSum8uC4};
    const int chs[3] = {1, 3, 4};
    std::mt19937 rng(1100 + GetParam());
    for (int l = 0; l < 3; ++l)
        for (int n = 3; n <= 10; ++n)
            for (int w = (l == 2 ? 4 : 1); w <= 40; ++w) {
                const int ch = chs[l], count = ch * w;
                const auto taps = RandomTaps(n, rng);
                const Aligned16 packed(Packed(taps));
                // The window is exactly w + n - 1 pixels with no border, placed against a guard on
                // a side that alternates with w + n, so any read outside the window faults.
                Source src(w + n - 1, 1, ch, 0, 0, 0, 0, w + n);
                src.FillRandom(rng);
                // Entries past count keep 0x12345678 as canaries.
                std::vector<int32_t> sums(count + 8, 0x12345678), want = sums;
                // Row 0 stores the sums; row 1 adds to them, so the expectation for row 1 builds
                // on row 0's.
                for (int rowIndex : {0, 1}) {
                    for (int v = 0; v < count; ++v) {
                        // The reference sums in uint32 so overflow wraps rather than being
                        // undefined; tap i for sample v reads the same channel i pixels to the
                        // right.
                        uint32_t s = rowIndex ? static_cast<uint32_t>(want[v]) : 0;
                        for (int i = 0; i < n; ++i)
                            s += static_cast<uint32_t>(taps[i]) * src.Origin()[v + ch * i];
                        want[v] = static_cast<int32_t>(s);
                    }
                    // The kernel takes the width in pixels, not in samples.
                    fns[l](src.Origin(), sums.data(), w, packed.p, n, rowIndex);
                    ASSERT_EQ(sums, want) << "ch " << ch << " n " << n << " w " << w << " row " << rowIndex;
                }
            }
}

// The outputs: every divisor form on sums of every range, counts 0 to 40.
TEST_P(Kernels, ConvolveOutputs)
{
    const FilterKernelSet& k = Set();
    std::mt19937 rng(1200 + GetParam());
    // Powers of two go to the shift path; the rest, including negatives, INT_MIN and INT_MAX, go
    // to the reciprocal.
    const int divisors[] = {1, 2, 4, 1024, 1 << 30, 3, 6, 10, 14, 52, -1, -5, INT_MIN, INT_MAX};
    const int32_t edges[] = {INT_MIN, INT_MIN + 1, -100000, -6, -1, 0, 1, 2, 6, 10, 91, 175, 255, 256, 100000, INT_MAX};
    for (int divisor : divisors)
        for (int count = 0; count <= 40; ++count) {
            int shift = 0;
            float scale = 1.0f;
            // divisor > 1 is tested first, so INT_MIN never reaches divisor - 1; e.g. 1024 gives
            // shift 10, and 1 keeps shift 0 and scale 1.
            if (divisor > 1 && (divisor & (divisor - 1)) == 0)
                while ((1 << shift) != divisor)
                    ++shift;
            else if (divisor != 1)
                scale = 1.0f / static_cast<float>(divisor);
            std::vector<int32_t> sums(count);
            for (int i = 0; i < count; ++i)
                sums[i] = (i % 3 == 0) ? edges[(i / 3) % 16] : static_cast<int32_t>(rng()) >> (rng() % 31);
            // Eight trailing 0xEE bytes in each buffer act as canaries.
            std::vector<uint8_t> d8(count + 8, 0xEE), want8 = d8, a4 = d8, wantA4 = d8;
            std::vector<int16_t> d16(count + 8, 0x5EE), want16 = d16;
            for (int i = 0; i < count; ++i) {
                want8[i] = vgtest::ref::ConvolveOutput(sums[i], divisor, Reciprocal::Single);
                // The AC4 output leaves every fourth byte at its old value.
                if (i % 4 != 3)
                    wantA4[i] = want8[i];
                // The 16-bit output: the same quotient saturated to 16 bits.
                int64_t q;
                if (shift > 0) {
                    const int64_t s = sums[i];
                    // Floor division by 2^shift, also for negative sums; e.g. shift 1, s = -3
                    // gives -((3 + 1) >> 1) = -2.
                    const int64_t f = s >= 0 ? s >> shift : -((-s + (1 << shift) - 1) >> shift);
                    const int64_t r2 = 2 * (sums[i] - f * (int64_t{1} << shift));
                    // Rounds half to even: shift 1, s = 3 gives f = 1 and r2 = 2, a tie with odd
                    // f, so 2; s = 5 gives f = 2, a tie with even f, so 2.
                    q = (r2 > (int64_t{1} << shift) || (r2 == (int64_t{1} << shift) && (f & 1))) ? f + 1 : f;
                } else {
                    const float p = static_cast<float>(sums[i]) * scale;
                    // Clamping before the conversion keeps it in range; nearbyint rounds in the
                    // current rounding mode, to even under the default one.
                    q = p >= 32767.0f ? 32767 : p <= -32768.0f ? -32768 : static_cast<int64_t>(std::nearbyint(p));
                }
                // Saturates the shift path's quotient; the float path is already clamped.
                want16[i] = static_cast<int16_t>(q < -32768 ? -32768 : q > 32767 ? 32767 : q);
            }
            k.ConvolveSumsTo8u(sums.data(), count, d8.data(), scale, shift);
            k.ConvolveSumsTo8uAC4(sums.data(), count, a4.data(), scale, shift);
            k.ConvolveSumsTo16s(sums.data(), count, d16.data(), scale, shift);
            ASSERT_EQ(d8, want8) << "divisor " << divisor << " count " << count;
            ASSERT_EQ(a4, wantA4) << "divisor " << divisor << " count " << count;
            ASSERT_EQ(d16, want16) << "divisor " << divisor << " count " << count;
        }
}

TEST_P(Kernels, ConvolveColumnSums)
{
    const FilterKernelSet& k = Set();
    std::mt19937 rng(1300 + GetParam());
    for (int n = 3; n <= 10; ++n)
        for (int w = 1; w <= 20; ++w) {
            const auto taps = RandomTaps(n, rng);
            const Aligned16 packed(Packed(taps)), overlapped(Overlapped(taps));
            // w plus the 3 bytes of pad the source is placed with.
            const int step = w + 3;
            // n + 1 rows for the pair kernel, the last ending at the guard.
            vgtest::PixOperand src({{w, n + 1}}, filtertest::At(0, 3));
            src.fillRandom(rng);
            std::vector<int32_t> want(w), want2(w);
            // want sums rows 0 to n-1 and want2 rows 1 to n, both wrapping in uint32.
            for (int x = 0; x < w; ++x) {
                uint32_t s = 0, s2 = 0;
                for (int i = 0; i < n; ++i) {
                    s += static_cast<uint32_t>(taps[i]) * src.row(i)[x];
                    s2 += static_cast<uint32_t>(taps[i]) * src.row(i + 1)[x];
                }
                want[x] = static_cast<int32_t>(s);
                want2[x] = static_cast<int32_t>(s2);
            }
            // w rounded up to a multiple of 4, e.g. 5 gives 8; the pair kernel's second row of
            // sums starts this many entries in, passed as room*4 bytes.
            const int room = (w + 3) & ~3;
            std::vector<int32_t> sums(2 * room + 8, 7);
            k.ConvolveColumnSum8uC1(src.row(0), sums.data(), w, packed.p, n, 0, step);
            ASSERT_EQ(std::vector<int32_t>(sums.begin(), sums.begin() + w), want) << "n " << n << " w " << w;
            // The single pass must leave the entry after its w sums as 7.
            ASSERT_EQ(sums[w], 7);
            k.ConvolveColumnSumPair8uC1(src.row(0), sums.data(), w, overlapped.p, n, 0, step, room * 4);
            ASSERT_EQ(std::vector<int32_t>(sums.begin(), sums.begin() + w), want) << "pair n " << n << " w " << w;
            ASSERT_EQ(std::vector<int32_t>(sums.begin() + room, sums.begin() + room + w), want2)
                << "pair n " << n << " w " << w;
        }
}

TEST_P(Kernels, ConvolveRowSums16s)
{
    const FilterKernelSet& k = Set();
    std::mt19937 rng(1400 + GetParam());
    for (int n = 3; n <= 10; ++n)
        for (int w = 1; w <= 24; ++w) {
            auto taps = RandomTaps(n, rng);
            std::vector<int16_t> src(w + n - 1);
            for (auto& s : src)
                s = static_cast<int16_t>(rng());
            if (w == 1) {
                // Samples -32768 under taps -32767: the pair sum 2147418112 is exact.
                std::fill(src.begin(), src.end(), int16_t{-32768});
                std::fill(taps.begin(), taps.end(), int16_t{-32767});
            }
            const Aligned16 packed(Packed(taps));
            // The 4 entries past w stay 3 unless the kernel writes beyond its width.
            std::vector<int32_t> sums(w + 4, 3), want = sums;
            for (int x = 0; x < w; ++x) {
                uint32_t s = 0;
                for (int i = 0; i < n; ++i)
                    s += static_cast<uint32_t>(int32_t{taps[i]} * src[x + i]);
                want[x] = static_cast<int32_t>(s);
            }
            k.ConvolveRowSum16sC1(src.data(), sums.data(), w, packed.p, n, 0);
            ASSERT_EQ(sums, want) << "n " << n << " w " << w;
        }
}

// Range excludes its end, so the variants run from 1 to PixVariantCount - 1.
INSTANTIATE_TEST_SUITE_P(Variants1To5, Kernels, ::testing::Range(1, PixVariantCount), vgtest::VariantName);

}  // namespace
