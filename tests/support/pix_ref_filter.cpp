/*
 * Computes reference filter outputs straight from each output sample's window. Convolve sums
 * kernel times source in a wrapping 32-bit accumulator and passes the sum to ConvolveOutput.
 * ConvolveOutput picks the division by divisor: none for 1, exact ties-to-even for powers of two,
 * and otherwise a float or double reciprocal product. FixedFilter copies each window into a 5x5
 * array centred at index 12, and FixedOutput applies the mask's weights, divisor and saturation.
 * ScalerKernel builds a 3x3 kernel and its divisor from a strength.
 */
#include "pix_ref_filter.h"

#include <cmath>

namespace vgtest::ref {

namespace {
uint8_t Sat8(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // For negatives this rounds toward minus infinity: -7 / 2 gives -4, not -3.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// a / b rounded to nearest, ties to even, for b > 0.
int64_t RoundEven(int64_t a, int64_t b)
{
    const int64_t q = FloorDiv(a, b);
    // Doubling the remainder avoids halving b. 5 / 2 gives 2 because q is even, 7 / 2 gives 4, and
    // -5 / 2 (q = -3, r2 = 2) gives -2.
    const int64_t r2 = 2 * (a - q * b);
    if (r2 > b || (r2 == b && (q & 1)))
        return q + 1;
    return q;
}
template <class Real>
uint8_t RoundProduct(Real p)
{
    if (p >= Real(255))
        return 255;
    // Exactly 0.5 and any negative product give 0. Values between go through nearbyint in the
    // current rounding mode.
    if (p <= Real(0.5))
        return 0;
    return static_cast<uint8_t>(std::nearbyint(p));
}
}  // namespace

uint8_t ConvolveOutput(int32_t s, int divisor, Reciprocal precision)
{
    if (divisor == 1)
        return Sat8(s);
    // divisor & (divisor - 1) is zero only for powers of two: 8 & 7 = 0, while 6 & 5 = 4.
    if (divisor > 1 && (divisor & (divisor - 1)) == 0)
        return Sat8(RoundEven(s, divisor));
    if (precision == Reciprocal::Single) {
        // The reciprocal is rounded to float before the multiply, so near-halfway quotients follow
        // that precision rather than the exact ratio.
        const float r = 1.0f / static_cast<float>(divisor);
        return RoundProduct(static_cast<float>(s) * r);
    }
    const double r = 1.0 / static_cast<double>(divisor);
    return RoundProduct(static_cast<double>(s) * r);
}

void Convolve(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int width, int height, int ch,
              const int32_t* K, int kW, int kH, int ax, int ay, int divisor, Reciprocal precision)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int n = 0; n < ch; ++n) {
                // An unsigned sum wraps without undefined behaviour, and negative weights enter as
                // their two's-complement values.
                uint32_t s = 0;
                for (int j = 0; j < kH; ++j)
                    for (int i = 0; i < kW; ++i) {
                        // u and v run below zero and past the image by the kernel's reach, so src
                        // must sit inside an image with that much border.
                        const int64_t u = static_cast<int64_t>(x) + ax - i, v = static_cast<int64_t>(y) + ay - j;
                        s += static_cast<uint32_t>(K[j * kW + i]) * src[v * srcStep + u * ch + n];
                    }
                dst[static_cast<ptrdiff_t>(y) * dstStep + x * ch + n] =
                    ConvolveOutput(static_cast<int32_t>(s), divisor, precision);
            }
}

void ScalerKernel(int strength, int32_t kernel[9], int* divisor)
{
    if (strength > 0) {
        for (int i = 0; i < 9; ++i)
            kernel[i] = -1;
        // The centre minus eight gives 52 - strength, equal to the divisor. Soften's weights
        // likewise sum to 64 + strength, so a flat area keeps its value in both cases.
        kernel[4] = 60 - strength;
        *divisor = 52 - strength;
    } else {
        const int32_t k[9] = {1, 2, 1, 2, strength + 52, 2, 1, 2, 1};
        for (int i = 0; i < 9; ++i)
            kernel[i] = k[i];
        *divisor = strength + 64;
    }
}

namespace {
constexpr int kGauss3[3] = {1, 2, 1};
// The weights sum to 2 * 30 + 2 * 128 + 255 = 571, the divisor used below. The Laplace weights sum
// to 0.
constexpr int kGauss5[5][5] = {
    {2, 7, 12, 7, 2}, {7, 31, 52, 31, 7}, {12, 52, 127, 52, 12}, {7, 31, 52, 31, 7}, {2, 7, 12, 7, 2}};
constexpr int kLaplace5[5][5] = {
    {-1, -3, -4, -3, -1}, {-3, 0, 6, 0, -3}, {-4, 6, 20, 6, -4}, {-3, 0, 6, 0, -3}, {-1, -3, -4, -3, -1}};

int32_t Clamp(Sample result, int64_t v)
{
    return result == Sample::U8 ? Sat8(v) : Sat16(v);
}
}  // namespace

int32_t FixedOutput(Mask mask, Sample result, const int32_t* w)
{
    auto at = [w](int j, int i) { return static_cast<int64_t>(w[(j + 2) * 5 + (i + 2)]); };
    int64_t s = 0;
    const int r =
        (mask == Mask::Box3 || mask == Mask::Gauss3 || mask == Mask::HighPass3 || mask == Mask::Sharpen3) ? 1 : 2;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
            int64_t weight = 1;
            if (mask == Mask::Gauss3)
                weight = kGauss3[j + 1] * kGauss3[i + 1];
            else if (mask == Mask::Gauss5)
                weight = kGauss5[j + 2][i + 2];
            else if (mask == Mask::Laplace5)
                weight = kLaplace5[j + 2][i + 2];
            else if (mask == Mask::HighPass3 || mask == Mask::HighPass5 || mask == Mask::Sharpen3)
                weight = (i == 0 && j == 0) ? (mask == Mask::HighPass3 ? 8 : mask == Mask::Sharpen3 ? 16 : 24) : -1;
            s += weight * at(j, i);
        }
    switch (mask) {
    case Mask::Box3: return Clamp(result, RoundEven(s, 9));
    case Mask::Box5: return Clamp(result, RoundEven(s, 25));
    case Mask::Gauss3: return Clamp(result, RoundEven(s, 16));
    case Mask::Gauss5: return Clamp(result, RoundEven(s, 571));
    case Mask::Sharpen3:
        // The 8-bit sharpen clamps at 0 before it rounds.
        if (result == Sample::U8 && s < 0)
            return 0;
        return Clamp(result, RoundEven(s, 8));
    // Laplace5, HighPass3 and HighPass5 are not divided, only saturated.
    default: return Clamp(result, s);
    }
}

void FixedFilter(Mask mask, Sample source, Sample result, const void* src, int srcStep, void* dst, int dstStep,
                 int width, int height, int ch, bool keepFourth)
{
    auto sample = [&](int x, int y, int c) -> int32_t {
        const uint8_t* row = static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(y) * srcStep;
        const ptrdiff_t k = static_cast<ptrdiff_t>(x) * ch + c;
        switch (source) {
        case Sample::U8: return row[k];
        case Sample::S8: return static_cast<int8_t>(row[k]);
        // S16 rows are indexed in 16-bit samples, so k counts samples, not bytes.
        default: return reinterpret_cast<const int16_t*>(row)[k];
        }
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < ch; ++c) {
                // With keepFourth, channel 3 of the destination is left as it was.
                if (keepFourth && c == 3)
                    continue;
                // A 3x3 mask leaves the outer ring zero, and FixedOutput never reads it.
                int32_t w[25] = {};
                const int r =
                    (mask == Mask::Box3 || mask == Mask::Gauss3 || mask == Mask::HighPass3 || mask == Mask::Sharpen3)
                        ? 1
                        : 2;
                for (int j = -r; j <= r; ++j)
                    for (int i = -r; i <= r; ++i)
                        w[(j + 2) * 5 + i + 2] = sample(x + i, y + j, c);
                const int32_t v = FixedOutput(mask, result, w);
                uint8_t* row = static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstStep;
                if (result == Sample::U8)
                    row[static_cast<ptrdiff_t>(x) * ch + c] = static_cast<uint8_t>(v);
                else
                    reinterpret_cast<int16_t*>(row)[static_cast<ptrdiff_t>(x) * ch + c] = static_cast<int16_t>(v);
            }
}

}  // namespace vgtest::ref
