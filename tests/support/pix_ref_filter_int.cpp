/*
 * Computes exact integer references for the derivative masks and for the 16u box and Gauss
 * filters. Each derivative mask is held as a row weight vector and a column weight vector, and
 * DerivWeight multiplies them into the 2-D weight. DerivFilter sums weight times sample in 64 bits
 * and saturates the sum to the result type. FixedFilter16u sums its weights and divides with
 * rounding. EachSample drives both over every pixel and channel, skipping the fourth channel when
 * asked.
 */
#include "pix_ref_filter_int.h"

#include <cstddef>

namespace vgtest::ref {
namespace {

// Entries past 2r + 1 are zero-initialised and never read.
struct Separable {
    int r;
    int rows[5];     // weights of rows y - r .. y + r
    int columns[5];  // weights of columns x - r .. x + r
};

Separable Of(Deriv m)
{
    switch (m) {
    // The SobelX weight at (i, j) = (-1, 0) is rows[1] * columns[0] = 2, and at (1, 0) it is -2,
    // so the mask takes left minus right.
    case Deriv::PrewittX: return {1, {1, 1, 1}, {1, 0, -1}};
    case Deriv::SobelX: return {1, {1, 2, 1}, {1, 0, -1}};
    case Deriv::PrewittY: return {1, {-1, 0, 1}, {1, 1, 1}};
    case Deriv::SobelY: return {1, {-1, 0, 1}, {1, 2, 1}};
    case Deriv::ScharrX: return {1, {3, 10, 3}, {-1, 0, 1}};
    case Deriv::ScharrY: return {1, {-1, 0, 1}, {3, 10, 3}};
    case Deriv::SecondX: return {1, {1, 2, 1}, {1, -2, 1}};
    case Deriv::SecondY: return {1, {1, -2, 1}, {1, 2, 1}};
    case Deriv::Deriv5X: return {2, {1, 4, 6, 4, 1}, {1, 2, 0, -2, -1}};
    case Deriv::Deriv5Y: return {2, {-1, -2, 0, 2, 1}, {1, 4, 6, 4, 1}};
    case Deriv::Second5X: return {2, {1, 4, 6, 4, 1}, {1, 0, -2, 0, 1}};
    case Deriv::Second5Y: return {2, {1, 0, -2, 0, 1}, {1, 4, 6, 4, 1}};
    }
    // A value outside the listed masks gets radius 0 and all-zero weights.
    return {};
}

// fn(x, y, c) for every sample of width x height pixels of ch channels,
// but the fourth of every pixel when keepFourth.
template <class Fn>
void EachSample(int width, int height, int ch, bool keepFourth, Fn fn)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < ch; ++c)
                if (!keepFourth || c != 3)
                    fn(x, y, c);
}

}  // namespace

int DerivRadius(Deriv mask)
{
    return Of(mask).r;
}

int DerivWeight(Deriv mask, int i, int j)
{
    const Separable s = Of(mask);
    return s.rows[j + s.r] * s.columns[i + s.r];
}

void DerivFilter(Deriv mask, Sample source, Sample result, const void* src, int srcStep, void* dst, int dstStep,
                 int width, int height, int ch, bool keepFourth)
{
    const int r = DerivRadius(mask);
    // S8 reads the byte as signed, and any other source type reads an int16 at element k of the
    // byte-addressed row.
    auto at = [&](int x, int y, int c) -> int64_t {
        const auto* row = static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(y) * srcStep;
        const ptrdiff_t k = static_cast<ptrdiff_t>(x) * ch + c;
        return source == Sample::U8   ? row[k]
               : source == Sample::S8 ? static_cast<int8_t>(row[k])
                                      : reinterpret_cast<const int16_t*>(row)[k];
    };
    EachSample(width, height, ch, keepFourth, [&](int x, int y, int c) {
        // The 64-bit sum leaves headroom beyond the int16 range before the saturation below.
        int64_t s = 0;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                s += DerivWeight(mask, i, j) * at(x + i, y + j, c);
        auto* row = static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstStep;
        const ptrdiff_t k = static_cast<ptrdiff_t>(x) * ch + c;
        if (result == Sample::U8)
            row[k] = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
        else
            reinterpret_cast<int16_t*>(row)[k] = static_cast<int16_t>(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
    });
}

void FixedFilter16u(Mask mask, const uint16_t* src, int srcStep, uint16_t* dst, int dstStep, int width, int height,
                    int ch, bool keepFourth)
{
    static constexpr int kGauss3[3] = {1, 2, 1};
    static constexpr int kGauss5[5][5] = {
        {2, 7, 12, 7, 2}, {7, 31, 52, 31, 7}, {12, 52, 127, 52, 12}, {7, 31, 52, 31, 7}, {2, 7, 12, 7, 2}};
    const int r = (mask == Mask::Box3 || mask == Mask::Gauss3) ? 1 : 2;
    EachSample(width, height, ch, keepFourth, [&](int x, int y, int c) {
        int64_t s = 0;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i) {
                const auto* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(src) +
                                                                    static_cast<ptrdiff_t>(y + j) * srcStep);
                // Box masks weigh every sample 1. Gauss3 weights are outer products of 1 2 1 and
                // sum to 16.
                const int w = mask == Mask::Gauss3   ? kGauss3[i + 1] * kGauss3[j + 1]
                              : mask == Mask::Gauss5 ? kGauss5[j + 2][i + 2]
                                                     : 1;
                s += w * row[static_cast<ptrdiff_t>(x + i) * ch + c];
            }
        int64_t q;
        if (mask == Mask::Gauss3) {
            // Ties round to even: s = 24 gives q = 1 and rest 8 with q odd, so the result is 2. s
            // = 40 gives q = 2 and rest 8, so it stays 2.
            q = s / 16;
            const int64_t rest = s % 16;
            if (rest > 8 || (rest == 8 && (q & 1)))
                ++q;
        } else {
            // The other masks round half up by adding d / 2. For example, Box3 with s = 13 gives
            // (13 + 4) / 9 = 1.
            const int64_t d = mask == Mask::Gauss5 ? 571 : mask == Mask::Box5 ? 25 : 9;
            q = (s + d / 2) / d;
        }
        auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstStep);
        // The rounded mean of 16u samples under non-negative weights stays within 0..65535, so the
        // cast keeps its value.
        row[static_cast<ptrdiff_t>(x) * ch + c] = static_cast<uint16_t>(q);
    });
}

}  // namespace vgtest::ref
