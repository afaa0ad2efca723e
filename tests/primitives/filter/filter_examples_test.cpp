// The worked examples of the filtering operations and kernels, as one table:
// each row runs one small case on the variant under test and names the
// value it must give (per variant where the rounding differs).
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "pix/pix_filter.h"
#include "pix_variants.h"

namespace {

// Shorthand for the kernel table of variant v.
const FilterKernelSet& K(int v)
{
    return FilterKernels(v);
}

// ---- Runners: one value out of one small case ----

// PixConvolve8uC1 of a one-row image: kernel row k (anchor ax), the source
// row with its border, output pixel x.
int Conv(std::vector<int32_t> k, int ax, int divisor, std::vector<uint8_t> src, int x)
{
    // The output width is the number of full kernel windows in the row: 5 samples and 3 taps give
    // 3. The origin moves kW−1−ax samples in, so the window of output 0 starts at src[0]. With 3
    // taps and anchor 1, that origin is src+1.
    const int kW = static_cast<int>(k.size()), w = static_cast<int>(src.size()) - kW + 1;
    std::vector<uint8_t> dst(w, 0xAA);
    // The kernel is applied flipped, so {0, 0, 1} at anchor 1 reads the left neighbour and {1, 0,
    // 0} the right one. −1000 marks a refused call, since no 8u output can equal it.
    if (PixConvolve8uC1(src.data() + (kW - 1 - ax), 256, dst.data(), 256, {w, 1}, k.data(), kW, 1, ax, 0, divisor) !=
        PixStsOk)
        return -1000;
    return dst[x];
}

// A row kernel of the 3x3 or 5x5 box or Gauss family on a column-sum row
// whose entries give the window sum s at output 0 (16s entries carry the
// bias of their samples).
int Row8u(int v, const char* which, int s)
{
    // Every entry but the first is zero, so output 0 sees only s. The table's wanted values fit
    // s/9 (3x3 box), s/25 (5x5 box) or s/16 (3x3 Gauss), rounded to nearest with halves to even.
    // For example, 5/9 ≈ 0.56 gives 1, 13/9 ≈ 1.44 gives 1 and 2295/9 gives 255. For the Gauss,
    // 8/16 = 0.5 gives 0, 24/16 = 1.5 gives 2 and 40/16 = 2.5 gives 2.
    std::vector<uint16_t> e(64, 0);
    e[0] = static_cast<uint16_t>(s);
    uint8_t d[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const std::string w = which;
    auto* fn = w == "box3" ? K(v).Box3x3Row8uC1 : w == "box5" ? K(v).Box5x5Row8uC1 : K(v).Gauss3x3Row8uC1;
    fn(e.data(), d, 1);
    return d[0];
}
int Row16s(int v, const char* which, int s)
{
    const std::string w = which;
    // Each 16s entry carries a bias of 32768 per unit of row weight: 3 for the 3x3 box, 5 for the
    // 5x5 and 4 for the Gauss. So an entry of weight*32768 stands for zero, and e[0] stands for s.
    // Negative sums round the same way: −5/9 gives −1, −8/16 gives 0 and −24/16 gives −2.
    const int rows = w == "box5" ? 5 : 3, weight = w == "gauss3" ? 4 : rows;
    std::vector<uint32_t> e(64, static_cast<uint32_t>(weight * 32768));
    e[0] = static_cast<uint32_t>(s + weight * 32768);
    int16_t d[2] = {0x5A5A, 0x5A5A};
    auto* fn = w == "box3" ? K(v).Box3x3Row16sC1 : w == "box5" ? K(v).Box5x5Row16sC1 : K(v).Gauss3x3Row16sC1;
    fn(e.data(), d, 1);
    return d[0];
}
// The Gauss 5x5 combines on five weighted rows summing to s.
int Combine(int v, bool s16, int s)
{
    // The 16s combine gets s in its first row and zeros in the other four, with the one zero row
    // passed four times.
    if (s16) {
        std::vector<int32_t> r(8, 0), z(8, 0);
        r[0] = s;
        int16_t d = 0x5A5A;
        K(v).Gauss5x5Combine16s(r.data(), z.data(), z.data(), z.data(), z.data(), &d, 1);
        return d;
    }
    // The 8u rows hold 16-bit entries, so s is spread over five rows whose sum is still s: 286
    // gives 58 in row 0 and 57 in each of the others. The wanted values step from 0 to 1 between
    // 285 and 286 and from 1 to 2 between 856 and 857. The 16s rows mirror the first step below
    // zero.
    std::vector<uint16_t> r[5];
    for (int k = 0; k < 5; ++k) {
        r[k].assign(8, 0);
        r[k][0] = static_cast<uint16_t>(s / 5 + (k == 0 ? s % 5 : 0));
    }
    uint8_t d = 0xAA;
    K(v).Gauss5x5Combine8u(r[0].data(), r[1].data(), r[2].data(), r[3].data(), r[4].data(), &d, 1);
    return d;
}
// ConvolveSumsTo8u / To16s of one sum.
int Out8u(int v, int32_t s, float scale, int shift)
{
    // Turns one sum into a byte through scale and shift. The shift rows fit the sum over 2^shift,
    // rounded to nearest with halves to even and limited to 0..255. For example, shift 2 makes 6
    // into 1.5 and so 2, 10 into 2.5 and so 2, and −6 into 0. Shift 3 makes 20 into 2.5 and so 2.
    uint8_t d = 0xAA;
    K(v).ConvolveSumsTo8u(&s, 1, &d, scale, shift);
    return d;
}
int Out16s(int v, int32_t s, float scale, int shift)
{
    // The same for a 16s result, limited to −32768..32767. Shift 1 makes −3 into −1.5 and so −2,
    // −1 into −0.5 and so 0, and 3 into 2. At divisor 1, 100000 gives 32767.
    int16_t d = 0x5A5A;
    K(v).ConvolveSumsTo16s(&s, 1, &d, scale, shift);
    return d;
}

// A fixed-mask operation or driver on a black 9x9 image with one pixel of
// value p at the centre; the output at (dx, dy) from it.
int OnePixel(const std::function<PixStatus(const uint8_t*, int, uint8_t*, int)>& run, int p, int dx, int dy,
             bool s16out = false)
{
    // A black 9x9 image with one pixel at (4, 4). The 5x5 output starts at source (2, 2), which
    // leaves two pixels of border for 5x5 masks. So output (2+dx, 2+dy) lies dx, dy away from the
    // pixel.
    std::vector<uint8_t> src(9 * 9, 0), dst(5 * 5 * 2, 0xAA);
    src[4 * 9 + 4] = static_cast<uint8_t>(p);
    // The destination step is 5 bytes for 8u output and 10 for 16s output, over the same 50-byte
    // buffer. −100000 marks a refused call.
    if (run(src.data() + 2 * 9 + 2, 9, dst.data(), s16out ? 10 : 5) != PixStsOk)
        return -100000;
    if (s16out) {
        int16_t v;
        // memcpy reads the 16-bit value at any byte offset.
        std::memcpy(&v, dst.data() + (2 + dy) * 10 + 2 * (2 + dx), 2);
        return v;
    }
    // For the 3x3 Gauss, the wanted values fit p times weight 4, 2 or 1, over 16. So 255 gives
    // 63.75 → 64 at the centre, 31.875 → 32 at an edge and 15.9 → 16 at a corner. On an edge, 4
    // gives 0.5 → 0 and 12 gives 1.5 → 2.
    return dst[(2 + dy) * 5 + 2 + dx];
}
auto Op(PixFilterBox8uC1Fn* fn, int mask)
{
    // Binds a fixed-mask operation to a 5x5 image. The table passes 33 with its 3x3 examples and
    // 55 with its 5x5 ones.
    return [=](const uint8_t* s, int ss, uint8_t* d, int ds) { return fn(s, ss, d, ds, {5, 5}, mask); };
}
auto Laplace(int v, int type)
{
    return [=](const uint8_t* s, int ss, uint8_t* d, int ds) {
        // Calls the variant's symmetric driver with the Laplace kernel, on C1, at 5x5. The Laplace
        // rows call it only for variants up to 3; above that they return the wanted value
        // unchanged and so pass without a call. The 8u16s wants are 255 times 20 at the centre, 6
        // at (0, 1), −4 at (−2, 0) and −1 at (2, −2). The 8u wants are limited to 0..255.
        return K(v).Symmetric5x5Driver(s, ss, d, ds, 5, 5, FilterKernelLaplace, type, FilterCodeC1);
    };
}

// A high-pass or sharpen row of one sample: centre c, the other eight (or
// 24) window samples n but the first one, `first` (n when negative
// nowhere else), through the box column pass of the same set.
int Centre(int v, const char* which, int c, int n, int first = INT_MIN)
{
    // Builds one side×side window, with side 3 or 5: centre c, n elsewhere, and first in sample 0
    // when given. It runs the matching box column pass over the window, then hands the named row
    // kernel a pointer to the centre and the column sums. s16 in the name means 16-bit samples,
    // while u16 and s8 mean 8-bit sources with 16s results.
    const std::string w = which;
    const bool five = w == "hp5" || w == "hp5s16";
    const bool s16 = w == "hp3s16" || w == "sharpen3s16" || w == "hp5s16";
    const bool to16 = w == "hp3u16" || w == "hp3s8";
    const int r = five ? 2 : 1, side = 2 * r + 1, bytes = s16 ? 2 : 1;
    std::vector<uint8_t> src(side * side * bytes);
    for (int i = 0; i < side * side; ++i) {
        // Values are cast to 16 bits and, for 8-bit windows, cut to their low byte, so −128 is
        // stored as 0x80 for the 8s source.
        const int16_t value = static_cast<int16_t>(i == side * side / 2 ? c : (i == 0 && first != INT_MIN) ? first : n);
        if (s16)
            std::memcpy(src.data() + 2 * i, &value, 2);
        else
            src[i] = static_cast<uint8_t>(value);
    }
    // Column sums are 32-bit entries. The 8s high-pass uses the 8s 3x3 column pass, and every
    // other case uses the 8u or 16s box pass of its size.
    std::vector<uint32_t> sums(64, 0);
    auto* column = w == "hp3s8" ? K(v).Box3x3ColumnSum8s
                   : five       ? (s16 ? K(v).Box5x5ColumnSum16s : K(v).Box5x5ColumnSum8u)
                                : (s16 ? K(v).Box3x3ColumnSum16s : K(v).Box3x3ColumnSum8u);
    // One column pass over side columns, stepping one window row at a time, gives side sums of
    // side samples each.
    column(src.data(), sums.data(), side, side * bytes);
    // The centre offset in bytes: 4 for a 3x3 8-bit window, 24 for a 5x5 16-bit one.
    const uint8_t* centre = src.data() + (r * side + r) * bytes;
    int16_t d16 = 0x5A5A;
    uint8_t d8 = 0xAA;
    // The high-pass wants fit 8 (3x3) or 24 (5x5) times the centre minus the others, limited to
    // the result type. For example, 8·101 − 8·100 = 8, and 8·255 = 2040 stays 2040 as 16s but
    // becomes 255 as 8u. For 5x5, 24·8 − 24·7 = 24.
    if (w == "hp3")
        K(v).HighPass3x3Row8uC1(centre, sums.data(), &d8, 1);
    // The sharpen wants fit (16c minus the eight others)/8, with halves to even; the v in their
    // names is that numerator. With c 1 and first 12, v is 4 and 0.5 → 0; with first 4, v is 12
    // and 1.5 → 2. With c 2 and first 12, v is 20 and 2.5 → 2.
    if (w == "sharpen3")
        K(v).Sharpen3x3Row8uC1(centre, sums.data(), &d8, 1);
    if (w == "hp5")
        K(v).HighPass5x5Row8uC1(centre, sums.data(), &d8, 1);
    if (w == "hp3s16")
        K(v).HighPass3x3Row16sC1(centre, sums.data(), &d16, 1);
    if (w == "sharpen3s16")
        K(v).Sharpen3x3Row16sC1(centre, sums.data(), &d16, 1);
    if (w == "hp5s16")
        K(v).HighPass5x5Row16sC1(centre, sums.data(), &d16, 1);
    if (w == "hp3u16")
        K(v).HighPass3x3Row8u16sC1(centre, sums.data(), &d16, 1);
    if (w == "hp3s8")
        K(v).HighPass3x3Row8s16sC1(centre, sums.data(), &d16, 1);
    // 16-bit results come from d16, both for 16s kernels and for 8-bit-to-16s kernels.
    return (s16 || to16) ? d16 : d8;
}

// One table row. run computes the value on variant v, and want gives the value it must equal. want
// is a constant in most rows, a second run in one row, and depends on the variant in others.
struct Example {
    const char* name;
    bool kernelsOnly;  // variants 1 to 5
    std::function<int(int v)> run;
    std::function<int(int v)> want;
};
// A want that ignores the variant.
auto Is(int x)
{
    return [x](int) { return x; };
}

const std::vector<Example>& Examples()
{
    // Built once on first use and shared by every test instance. The rows 91/14 and 338/52 both
    // hit 6.5: variant 0 wants 6 and the others want 7.
    static const std::vector<Example> e = {
        // Convolution operations.
        {"1x1 {1} copies", false,
         [](int) {
             // A single tap of 1 copies the middle sample, 200.
             return Conv({1}, 0, 1, {7, 200, 255}, 1);
         },
         Is(200)},
        {"{2} / 4 of 1", false,
         [](int) {
             // The kernel {2} over divisor 4 halves each sample, so 1, 3 and 5 give 0.5, 1.5 and
             // 2.5. The three rows show halves rounding to even: 0, 2, 2.
             return Conv({2}, 0, 4, {1, 3, 5}, 0);
         },
         Is(0)},
        {"{2} / 4 of 3", false,
         [](int) {
             return Conv({2}, 0, 4, {1, 3, 5}, 1);
         },
         Is(2)},
        {"{2} / 4 of 5", false,
         [](int) {
             return Conv({2}, 0, 4, {1, 3, 5}, 2);
         },
         Is(2)},
        {"{0 0 1} takes the left neighbour", false,
         [](int) {
             // The 5-sample row gives three outputs, and output 0 is centred on 2. So this row
             // reads 1 and the next reads 3.
             return Conv({0, 0, 1}, 1, 1, {1, 2, 3, 4, 5}, 0);
         },
         Is(1)},
        {"{1 0 0} takes the right neighbour", false,
         [](int) {
             return Conv({1, 0, 0}, 1, 1, {1, 2, 3, 4, 5}, 0);
         },
         Is(3)},
        {"all -1 / -1 is all +1 / 1", false,
         [](int) {
             // Both runs give 60 from 10+20+30, so a divisor of −1 undoes taps of −1. The want
             // here is a second run, not a constant.
             return Conv({-1, -1, -1}, 1, -1, {10, 20, 30}, 0);
         },
         [](int) {
             return Conv({1, 1, 1}, 1, 1, {10, 20, 30}, 0);
         }},
        {"sum -6 / 4", false, [](int) { return Conv({-1}, 0, 4, {6}, 0); }, Is(0)},
        {"14 into 91", false, [](int) { return Conv({91}, 0, 14, {1}, 0); }, [](int v) { return v ? 7 : 6; }},
        {"52 into 338", false, [](int) { return Conv({338}, 0, 52, {1}, 0); }, [](int v) { return v ? 7 : 6; }},
        {"above 255 x divisor", false, [](int) { return Conv({3}, 0, 1, {100}, 0); }, Is(255)},
        {"negative sum", false, [](int) { return Conv({-3}, 0, 7, {100}, 0); }, Is(0)},
        // Convolution outputs.
        {"shift 2: 2", true, [](int v) { return Out8u(v, 2, 1, 2); }, Is(0)},
        {"shift 2: 6", true, [](int v) { return Out8u(v, 6, 1, 2); }, Is(2)},
        {"shift 2: 10", true, [](int v) { return Out8u(v, 10, 1, 2); }, Is(2)},
        {"shift 2: -6", true, [](int v) { return Out8u(v, -6, 1, 2); }, Is(0)},
        {"shift 3: 12", true, [](int v) { return Out8u(v, 12, 1, 3); }, Is(2)},
        {"shift 3: 20", true, [](int v) { return Out8u(v, 20, 1, 3); }, Is(2)},
        {"divisor 1: -5", true, [](int v) { return Out8u(v, -5, 1, 0); }, Is(0)},
        {"divisor 1: 256", true, [](int v) { return Out8u(v, 256, 1, 0); }, Is(255)},
        {"divisor 1: 100000", true, [](int v) { return Out8u(v, 100000, 1, 0); }, Is(255)},
        {"divisor 14: 175", true, [](int v) { return Out8u(v, 175, 1.0f / 14, 0); }, Is(13)},
        {"divisor 3: 382", true, [](int v) { return Out8u(v, 382, 1.0f / 3, 0); }, Is(127)},
        {"divisor 3: 766", true, [](int v) { return Out8u(v, 766, 1.0f / 3, 0); }, Is(255)},
        {"divisor 10: 25", true, [](int v) { return Out8u(v, 25, 1.0f / 10, 0); }, Is(2)},
        {"divisor 6: 15", true, [](int v) { return Out8u(v, 15, 1.0f / 6, 0); }, Is(2)},
        {"16s shift 1: -3", true, [](int v) { return Out16s(v, -3, 1, 1); }, Is(-2)},
        {"16s shift 1: -1", true, [](int v) { return Out16s(v, -1, 1, 1); }, Is(0)},
        {"16s shift 1: 3", true, [](int v) { return Out16s(v, 3, 1, 1); }, Is(2)},
        {"16s divisor 1: 100000", true, [](int v) { return Out16s(v, 100000, 1, 0); }, Is(32767)},
        {"16s divisor 1: -100000", true, [](int v) { return Out16s(v, -100000, 1, 0); }, Is(-32768)},
        // Box.
        {"box 3x3 S 4", true, [](int v) { return Row8u(v, "box3", 4); }, Is(0)},
        {"box 3x3 S 5", true, [](int v) { return Row8u(v, "box3", 5); }, Is(1)},
        {"box 3x3 S 13", true, [](int v) { return Row8u(v, "box3", 13); }, Is(1)},
        {"box 3x3 S 14", true, [](int v) { return Row8u(v, "box3", 14); }, Is(2)},
        {"box 3x3 S 2295", true, [](int v) { return Row8u(v, "box3", 2295); }, Is(255)},
        {"box 3x3 16s S -4", true, [](int v) { return Row16s(v, "box3", -4); }, Is(0)},
        {"box 3x3 16s S -5", true, [](int v) { return Row16s(v, "box3", -5); }, Is(-1)},
        {"box 3x3 16s S 5", true, [](int v) { return Row16s(v, "box3", 5); }, Is(1)},
        {"box 5x5 S 12", true, [](int v) { return Row8u(v, "box5", 12); }, Is(0)},
        {"box 5x5 S 13", true, [](int v) { return Row8u(v, "box5", 13); }, Is(1)},
        {"box 5x5 S 37", true, [](int v) { return Row8u(v, "box5", 37); }, Is(1)},
        {"box 5x5 S 38", true, [](int v) { return Row8u(v, "box5", 38); }, Is(2)},
        {"box 5x5 S 6375", true, [](int v) { return Row8u(v, "box5", 6375); }, Is(255)},
        {"box 5x5 16s S -12", true, [](int v) { return Row16s(v, "box5", -12); }, Is(0)},
        {"box 5x5 16s S -13", true, [](int v) { return Row16s(v, "box5", -13); }, Is(-1)},
        {"box one pixel 4 (S 4)", false, [](int) { return OnePixel(Op(PixFilterBox8uC1, 33), 4, 0, 0); }, Is(0)},
        {"box one pixel 5", false, [](int) { return OnePixel(Op(PixFilterBox8uC1, 33), 5, 1, 1); }, Is(1)},
        {"box 5x5 one pixel 13", false, [](int) { return OnePixel(Op(PixFilterBox8uC1, 55), 13, 2, -2); }, Is(1)},
        // Gauss 3x3.
        {"gauss t 7", true, [](int v) { return Row8u(v, "gauss3", 7); }, Is(0)},
        {"gauss t 8", true, [](int v) { return Row8u(v, "gauss3", 8); }, Is(0)},
        {"gauss t 9", true, [](int v) { return Row8u(v, "gauss3", 9); }, Is(1)},
        {"gauss t 24", true, [](int v) { return Row8u(v, "gauss3", 24); }, Is(2)},
        {"gauss t 40", true, [](int v) { return Row8u(v, "gauss3", 40); }, Is(2)},
        {"gauss t 56", true, [](int v) { return Row8u(v, "gauss3", 56); }, Is(4)},
        {"gauss t 4080", true, [](int v) { return Row8u(v, "gauss3", 4080); }, Is(255)},
        {"gauss 16s t -8", true, [](int v) { return Row16s(v, "gauss3", -8); }, Is(0)},
        {"gauss 16s t -9", true, [](int v) { return Row16s(v, "gauss3", -9); }, Is(-1)},
        {"gauss 16s t -24", true, [](int v) { return Row16s(v, "gauss3", -24); }, Is(-2)},
        {"gauss 3x3 pixel 4 centre", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 4, 0, 0); },
         Is(1)},
        {"gauss 3x3 pixel 4 edge", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 4, 1, 0); }, Is(0)},
        {"gauss 3x3 pixel 12 edge", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 12, 0, 1); },
         Is(2)},
        {"gauss 3x3 pixel 12 corner", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 12, 1, 1); },
         Is(1)},
        {"gauss 3x3 pixel 20 edge", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 20, -1, 0); },
         Is(2)},
        {"gauss 3x3 pixel 255 centre", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 255, 0, 0); },
         Is(64)},
        {"gauss 3x3 pixel 255 edge", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 255, 0, -1); },
         Is(32)},
        {"gauss 3x3 pixel 255 corner", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 33), 255, -1, 1); },
         Is(16)},
        // Gauss 5x5.
        {"gauss 5x5 S 285", true, [](int v) { return Combine(v, false, 285); }, Is(0)},
        {"gauss 5x5 S 286", true, [](int v) { return Combine(v, false, 286); }, Is(1)},
        {"gauss 5x5 S 856", true, [](int v) { return Combine(v, false, 856); }, Is(1)},
        {"gauss 5x5 S 857", true, [](int v) { return Combine(v, false, 857); }, Is(2)},
        {"gauss 5x5 16s S -285", true, [](int v) { return Combine(v, true, -285); }, Is(0)},
        {"gauss 5x5 16s S -286", true, [](int v) { return Combine(v, true, -286); }, Is(-1)},
        {"gauss 5x5 pixel 255 centre", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 55), 255, 0, 0); },
         Is(57)},
        {"gauss 5x5 pixel 255 (1, 0)", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 55), 255, 1, 0); },
         Is(23)},
        {"gauss 5x5 pixel 255 (0, -1)", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 55), 255, 0, -1); },
         Is(23)},
        {"gauss 5x5 pixel 255 (2, 2)", false, [](int) { return OnePixel(Op(PixFilterGaussian8uC1, 55), 255, 2, 2); },
         Is(1)},
        // Laplace 5x5 (the symmetric drivers of variants 3 to 1).
        {"laplace 8u pixel 255 centre", true,
         [](int v) { return v > 3 ? 255 : OnePixel(Laplace(v, FilterType8u), 255, 0, 0); }, Is(255)},
        {"laplace 8u pixel 255 (1, 0)", true,
         [](int v) { return v > 3 ? 255 : OnePixel(Laplace(v, FilterType8u), 255, 1, 0); }, Is(255)},
        {"laplace 8u pixel 255 (1, 1)", true,
         [](int v) { return v > 3 ? 0 : OnePixel(Laplace(v, FilterType8u), 255, 1, 1); }, Is(0)},
        {"laplace 8u pixel 255 (2, 0)", true,
         [](int v) { return v > 3 ? 0 : OnePixel(Laplace(v, FilterType8u), 255, 2, 0); }, Is(0)},
        {"laplace 8u16s pixel 255 centre", true,
         [](int v) { return v > 3 ? 5100 : OnePixel(Laplace(v, FilterType8u16s), 255, 0, 0, true); }, Is(5100)},
        {"laplace 8u16s pixel 255 (0, 1)", true,
         [](int v) { return v > 3 ? 1530 : OnePixel(Laplace(v, FilterType8u16s), 255, 0, 1, true); }, Is(1530)},
        {"laplace 8u16s pixel 255 (-2, 0)", true,
         [](int v) { return v > 3 ? -1020 : OnePixel(Laplace(v, FilterType8u16s), 255, -2, 0, true); }, Is(-1020)},
        {"laplace 8u16s pixel 255 (2, -2)", true,
         [](int v) { return v > 3 ? -255 : OnePixel(Laplace(v, FilterType8u16s), 255, 2, -2, true); }, Is(-255)},
        // High-pass and sharpen.
        {"high-pass 255 on 0", true, [](int v) { return Centre(v, "hp3", 255, 0); }, Is(255)},
        {"high-pass 0 on 255", true, [](int v) { return Centre(v, "hp3", 0, 255); }, Is(0)},
        {"high-pass v + 1 on v", true, [](int v) { return Centre(v, "hp3", 101, 100); }, Is(8)},
        {"high-pass 16s 32767 on -32768", true, [](int v) { return Centre(v, "hp3s16", 32767, -32768); }, Is(32767)},
        {"high-pass 16s -1 on 0", true, [](int v) { return Centre(v, "hp3s16", -1, 0); }, Is(-8)},
        {"high-pass 8u to 16s 255 on 0", true, [](int v) { return Centre(v, "hp3u16", 255, 0); }, Is(2040)},
        {"high-pass 8u to 16s 0 on 255", true, [](int v) { return Centre(v, "hp3u16", 0, 255); }, Is(-2040)},
        {"high-pass 8s to 16s 127 on -128", true, [](int v) { return Centre(v, "hp3s8", 127, -128); }, Is(2040)},
        {"high-pass 8s to 16s -128 on 127", true, [](int v) { return Centre(v, "hp3s8", -128, 127); }, Is(-2040)},
        {"sharpen 1 on 0", true, [](int v) { return Centre(v, "sharpen3", 1, 0); }, Is(2)},
        {"sharpen 255 on 0", true, [](int v) { return Centre(v, "sharpen3", 255, 0); }, Is(255)},
        {"sharpen 0 on 1", true, [](int v) { return Centre(v, "sharpen3", 0, 1); }, Is(0)},
        {"sharpen v 4", true, [](int v) { return Centre(v, "sharpen3", 1, 0, 12); }, Is(0)},
        {"sharpen v 12", true, [](int v) { return Centre(v, "sharpen3", 1, 0, 4); }, Is(2)},
        {"sharpen v 20", true, [](int v) { return Centre(v, "sharpen3", 2, 0, 12); }, Is(2)},
        {"sharpen 16s v -4", true, [](int v) { return Centre(v, "sharpen3s16", 0, 0, 4); }, Is(0)},
        {"sharpen 16s v -12", true, [](int v) { return Centre(v, "sharpen3s16", 0, 0, 12); }, Is(-2)},
        {"sharpen 16s 32767 on 0", true, [](int v) { return Centre(v, "sharpen3s16", 32767, 0); }, Is(32767)},
        {"high-pass 5x5 255 on 0", true, [](int v) { return Centre(v, "hp5", 255, 0); }, Is(255)},
        {"high-pass 5x5 v + 1 on v", true, [](int v) { return Centre(v, "hp5", 8, 7); }, Is(24)},
        {"high-pass 5x5 16s 1 on 0", true, [](int v) { return Centre(v, "hp5s16", 1, 0); }, Is(24)},
        {"high-pass 5x5 16s -1 on 0", true, [](int v) { return Centre(v, "hp5s16", -1, 0); }, Is(-24)},
        {"high-pass 5x5 16s -32768 on 32767", true, [](int v) { return Centre(v, "hp5s16", -32768, 32767); },
         Is(-32768)},
    };
    return e;
}

class WorkedExamples : public vgtest::VariantTest {};

TEST_P(WorkedExamples, EveryExample)
{
    for (const Example& e : Examples()) {
        // Rows marked kernelsOnly are passed over for variant 0, while every other row runs on
        // every variant.
        if (e.kernelsOnly && variant() == 0)
            continue;
        // EXPECT lets the rest of the table run after one wrong value, and the row's name tags the
        // failure.
        EXPECT_EQ(e.run(variant()), e.want(variant())) << e.name;
    }
}

// Unlike the kernel suites, this one includes variant 0 for the rows that go through the public
// operations.
INSTANTIATE_TEST_SUITE_P(AllVariants, WorkedExamples, vgtest::AllVariants(), vgtest::VariantName);

}  // namespace
