/*
 * Computes reference outputs of the float fixed-mask filters one sample at a time. Column-first
 * masks reduce each window column with ColumnOf, and RowOf combines those column values across the
 * window together with the centre sample. The 5x5 row-first masks work the other way round,
 * through RowFirstRow and then RowFirstColumn. FixedFilter32f picks the path with RowFirst and
 * reads up to r pixels beyond every edge of the image. The parentheses in each formula fix the
 * float addition order, so regrouping any sum can change the last bit.
 */
#include "pix_ref_filter32f.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vgtest::ref {
namespace {

// Each division is a multiplication by one of these rounded float reciprocals, which can differ in
// the last bit from dividing by 9, 25 or 571.
constexpr float kQ9 = 1.0f / 9.0f, kQ25 = 1.0f / 25.0f, kQ571 = 1.0f / 571.0f;

using Taps = std::function<float(int)>;  // value k of a column or row

// The column (3 or 5 rows) and row formulas of the column-first masks.
float ColumnOf(Mask32f m, const Taps& r)
{
    // r(k) is window row k counted from the top, so the y derivatives take r(2) - r(0), lower
    // minus upper. The default plain sum is weighted afterwards by RowOf.
    switch (m) {
    case Mask32f::Gauss3:
    case Mask32f::SobelX:
    case Mask32f::SecondX: return (r(0) + 2.0f * r(1)) + r(2);
    case Mask32f::Box5:
    case Mask32f::HighPass5: return (((r(0) + r(1)) + r(2)) + r(3)) + r(4);
    case Mask32f::PrewittY:
    case Mask32f::SobelY:
    case Mask32f::ScharrY: return r(2) - r(0);
    case Mask32f::ScharrX: return 3.0f * (r(0) + r(2)) + 10.0f * r(1);
    case Mask32f::SecondY: return (r(0) + r(2)) - 2.0f * r(1);
    default:  // Box3, HighPass3, Sharpen3, PrewittX
        return (r(0) + r(1)) + r(2);
    }
}

// s(i) is the column value of window column i from the left, and c is the centre sample. HighPass3
// gives 9c minus the nine-sample sum, a centre weight of 8 and -1 elsewhere. Sharpen3 gives (17c -
// sum) / 8, a centre weight of 2 and -1/8 elsewhere.
float RowOf(Mask32f m, const Taps& s, float c, int ch)
{
    switch (m) {
    case Mask32f::Box3: return ((s(0) + s(1)) + s(2)) * kQ9;
    case Mask32f::Gauss3: return ((s(0) + 2.0f * s(1)) + s(2)) * 0.0625f;
    case Mask32f::HighPass3: return ((9.0f * c - s(0)) - s(1)) - s(2);
    case Mask32f::Sharpen3: return (((17.0f * c - s(0)) - s(1)) - s(2)) * 0.125f;
    case Mask32f::Box5: return ((((s(0) + s(1)) + s(2)) + s(3)) + s(4)) * kQ25;
    case Mask32f::HighPass5: return 25.0f * c - ((((s(0) + s(1)) + s(2)) + s(3)) + s(4));
    case Mask32f::PrewittX:
    case Mask32f::SobelX: return s(0) - s(2);
    case Mask32f::PrewittY: return (s(0) + s(1)) + s(2);
    case Mask32f::SobelY:
    // With four channels s(1) is added twice instead of being doubled. The exact value is the
    // same, but the float rounding of the two groupings can differ.
    case Mask32f::SecondY: return ch == 4 ? (s(0) + s(1)) + (s(1) + s(2)) : (s(0) + 2.0f * s(1)) + s(2);
    case Mask32f::ScharrX: return s(2) - s(0);
    case Mask32f::ScharrY: return 3.0f * (s(0) + s(2)) + 10.0f * s(1);
    default:  // SecondX
        return (s(0) + s(2)) - 2.0f * s(1);
    }
}

// The row-first masks: row k (0 .. 4, rows y - 2 .. y + 2) of the 5-tap
// row formula, then the 5-row combine.
float RowFirstRow(Mask32f m, int k, const Taps& s)
{
    // e and d are the symmetric pair sums of the row's five samples. Laplace5 weighs the centre
    // row -4 6 20 6 -4, rows 1 and 3 -3 0 6 0 -3, and rows 0 and 4 -1 -3 -4 -3 -1, for a total of
    // 24 + 0 - 24 = 0. Gauss5's rows sum to 30 + 128 + 255 + 128 + 30 = 571, the divisor behind
    // kQ571.
    const float e = s(0) + s(4), d = s(1) + s(3), c = s(2);
    switch (m) {
    case Mask32f::Laplace5:
        return k == 2    ? (-4.0f * e + 6.0f * d) + 20.0f * c
               : (k & 1) ? -3.0f * e + 6.0f * c
                         : (-e - 3.0f * d) - 4.0f * c;
    case Mask32f::Gauss5:
        return k == 2    ? (12.0f * e + 52.0f * d) + 127.0f * c
               : (k & 1) ? (7.0f * e + 31.0f * d) + 52.0f * c
                         : (2.0f * e + 7.0f * d) + 12.0f * c;
    case Mask32f::Deriv5X: return 2.0f * (s(1) - s(3)) + (s(0) - s(4));
    case Mask32f::Second5X: return (s(0) + s(4)) - 2.0f * s(2);
    default:  // Deriv5Y, Second5Y
        return (6.0f * s(2) + 4.0f * (s(1) + s(3))) + (s(0) + s(4));
    }
}

float RowFirstColumn(Mask32f m, const Taps& p)
{
    switch (m) {
    case Mask32f::Laplace5: return (((p(0) + p(1)) + p(2)) + p(3)) + p(4);
    case Mask32f::Gauss5: return ((((p(0) + p(1)) + p(2)) + p(3)) + p(4)) * kQ571;
    case Mask32f::Deriv5Y: return 2.0f * (p(3) - p(1)) + (p(4) - p(0));
    case Mask32f::Second5Y: return (p(0) + p(4)) - 2.0f * p(2);
    default:  // Deriv5X, Second5X
        return (6.0f * p(2) + 4.0f * (p(1) + p(3))) + (p(0) + p(4));
    }
}

bool RowFirst(Mask32f m)
{
    return m == Mask32f::Laplace5 || m == Mask32f::Gauss5 || m == Mask32f::Deriv5X || m == Mask32f::Deriv5Y ||
           m == Mask32f::Second5X || m == Mask32f::Second5Y;
}

}  // namespace

void FixedFilter32f(Mask32f mask, const float* src, int srcStep, float* dst, int dstStep, int width, int height, int ch,
                    bool keepFourth, bool slideBox5)
{
    const int r = (mask == Mask32f::Box5 || mask == Mask32f::HighPass5 || RowFirst(mask)) ? 2 : 1;
    // srcStep is in bytes, and x and y may be negative, reading the border.
    auto at = [&](int x, int y, int c) {
        const auto* row =
            reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(y) * srcStep);
        return row[static_cast<ptrdiff_t>(x) * ch + c];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < ch; ++c) {
                // The skipped fourth sample is never written, so dst keeps its old value there.
                if (keepFourth && c == 3)
                    continue;
                float v;
                if (RowFirst(mask)) {
                    v = RowFirstColumn(mask, [&](int k) {
                        return RowFirstRow(mask, k, [&](int i) { return at(x - 2 + i, y - 2 + k, c); });
                    });
                } else {
                    auto column = [&](int i) {
                        // The slid sum starts from rows -2..2. For each later row it drops row yy
                        // - 3 and adds row yy + 2, so at y = 1 it covers rows -1..3. The rounding
                        // of every step carries downward, unlike the fresh sum below.
                        if (mask == Mask32f::Box5 && slideBox5) {
                            // The sums of window row 0, slid down y times.
                            float s = ColumnOf(mask, [&](int k) { return at(x - r + i, k - 2, c); });
                            for (int yy = 1; yy <= y; ++yy)
                                s = (s - at(x - r + i, yy - 3, c)) + at(x - r + i, yy + 2, c);
                            return s;
                        }
                        return ColumnOf(mask, [&](int k) { return at(x - r + i, y - r + k, c); });
                    };
                    v = RowOf(mask, column, at(x, y, c), ch);
                }
                auto* row =
                    reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstStep);
                row[static_cast<ptrdiff_t>(x) * ch + c] = v;
            }
}

}  // namespace vgtest::ref
