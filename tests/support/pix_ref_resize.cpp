/*
 * Computes reference resize plans and results for nearest, linear, cubic and Lanczos-3, and hands
 * area requests to RefResizeArea. RefResizeCheck validates the request. RefResizePlanOf then
 * lowers the interpolation for small images, rejects cubic and Lanczos for 16s, and sizes each
 * axis with PlanAxis, whose positions are source coordinates counted from the ROI origin.
 * RefResize rebuilds those axes and sends each sample type to Run for nearest and linear, or to
 * RunTaps for cubic and Lanczos. Nearest, cubic and Lanczos taps stay within the whole image, not
 * just the ROI. floatMath switches from double arithmetic to float sequences with their own
 * grouping.
 */
#include "pix_ref_resize.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace vgtest {
namespace {

// This bias is added before each truncation, so a position that lands just below an integer in
// double arithmetic, such as 2.9999999999, still truncates to 3.
constexpr double kBias = 1e-7;

// Size and positions of one axis.
struct RefAxis {
    PixStatus status = PixStsOk;
    int count = 0;
    std::vector<double> pos;
};

RefAxis PlanAxis(double f, int roiLen, int dstLen, bool nearest, int sizeMode, double shift)
{
    RefAxis a;
    double start, step;
    // sizeMode 1 takes f as destination pixels per source pixel. f = 0.3 over 3 pixels gives v =
    // 0.9 and one pixel, while f = 0.1 gives 0.3 and PixStsTooSmall.
    if (sizeMode == 1) {
        const double v = f * roiLen + kBias;
        if (v >= dstLen)
            a.count = dstLen;
        else if (std::trunc(v) >= 1.0)
            a.count = static_cast<int>(std::trunc(v));
        else if (v < 0.5)
            a.status = PixStsTooSmall;
        else
            a.count = 1;
        if (nearest) {
            // Nearest steps by 1/f and starts half a step in, at the first destination pixel's
            // centre.
            step = 1.0 / f;
            start = 0.5 * step;
        } else {
            // Linear puts the first and last outputs on the first and last source pixels. roiLen 5
            // with f = 2 gives a step of 4/9 over ten outputs from 0 to 4.
            step = f * roiLen > 1.0 ? (roiLen - 1) / (f * roiLen - 1.0) : 0.0;
            start = 0.0;
        }
    } else {
        // Otherwise f is the step in source pixels per output. Linear with roiLen 10 and f = 0.5
        // gives trunc(9 / 0.5) + 1 = 19 outputs, clamped to 1..dstLen.
        const double n = std::trunc((nearest ? roiLen : roiLen - 1) / f + kBias) + (nearest ? 0 : 1);
        a.count = static_cast<int>(std::clamp(n, 1.0, static_cast<double>(dstLen)));
        step = f;
        start = nearest ? 0.5 * f : 0.0;
    }
    // Positions accumulate by repeated addition, so step rounding builds up along the axis, and
    // shift moves every position.
    double p = start + shift;
    for (int j = 0; j < a.count; ++j) {
        a.pos.push_back(p);
        p += step;
    }
    return a;
}

// Nearest: the index, kept on the image. `last` is the image's last index
// counted from the ROI, `first` its first.
int NearestIndex(double p, int first, int last)
{
    // This truncates rather than rounds because nearest positions already sit on pixel centres.
    // The clamp lets an index leave the ROI but not the image.
    const double v = std::trunc(p + kBias);
    return static_cast<int>(std::clamp(v, static_cast<double>(first), static_cast<double>(last)));
}

// Linear: left (upper) tap, its Q14 weight pair's second weight and the float
// fraction.
struct Tap {
    int k;
    int w;    // Q14 weight of the second tap
    float t;  // fraction for 32f
};
Tap LinearTap(double p, int last)
{
    const int k = static_cast<int>(std::trunc(p + kBias));
    // At the image's last index the pair moves one place left and puts the full weight on the
    // second tap, so column last + 1 is never read.
    if (k == last)
        return {k - 1, 16384, 1.0f};
    // p = 2.25 gives k = 2, w = 4096 and t = 0.25. The max keeps w from going negative when the
    // bias lifted k above p.
    const int w = static_cast<int>(std::trunc((p - k) * 16384.0 + kBias));
    return {k, std::max(w, 0), static_cast<float>(p - k)};
}

int FloorShift(long long x, int s)
{
    // Floors the quotient by 2^s, so negative 16s sums round toward minus infinity.
    return static_cast<int>(static_cast<long long>(std::floor(static_cast<double>(x) / static_cast<double>(1LL << s))));
}

template <class T>
T At(const void* src, int srcStep, int row, int elem)
{
    T v;
    // memcpy reads an element at any alignment, and the row offset is in bytes.
    std::memcpy(&v, static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(row) * srcStep + elem * sizeof(T),
                sizeof(T));
    return v;
}
template <class T>
void Put(void* dst, int dstStep, int row, int elem, T v)
{
    std::memcpy(static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(row) * dstStep + elem * sizeof(T), &v, sizeof(T));
}

// One linear sample of type T from rows ky, ky + 1 and columns kx, kx + 1
// (image coordinates) at element offset c of the pixel.
template <class T>
T LinearSample(const RefResizeRequest& rq, const void* src, int srcStep, const Tap& ty, const Tap& tx, int c)
{
    const int ps = rq.pixelStep;
    auto elem = [&](int row, int col) { return At<T>(src, srcStep, row, col * ps + c); };
    const int w1 = tx.w, w0 = 16384 - tx.w, wl = ty.w, wu = 16384 - ty.w;
    // With floatMath, each row and the column are interpolated in float. Otherwise each row is
    // computed in double and rounded to float, and the column is computed in double.
    if constexpr (std::is_same_v<T, float>) {
        if (rq.floatMath) {
            auto h = [&](int row) {
                const float a = elem(row, tx.k), b = elem(row, tx.k + 1);
                return a + (b - a) * tx.t;
            };
            const float u = h(ty.k), l = h(ty.k + 1), t = ty.t, one = 1.0f - t;
            return u * one + l * t;
        } else {
            auto h = [&](int row) {
                const double a = elem(row, tx.k), b = elem(row, tx.k + 1);
                return static_cast<float>(a + (b - a) * static_cast<double>(tx.t));
            };
            const double u = h(ty.k), l = h(ty.k + 1), t = ty.t;
            return static_cast<float>(u * (1.0 - t) + l * t);
        }
    } else {
        // Integer types run the rows with Q14 weights. 8u keeps six fraction bits after a shift of
        // 8, while 16-bit keeps none after a shift of 14; then the column pass runs. Each step
        // adds half its divisor before flooring. For 8u, a = 10, b = 20 and w = 8192 give (245760
        // + 128) >> 8 = 960. Two rows of 960 then give (15728640 + 524288) >> 20 = 15.
        const int hs = std::is_same_v<T, uint8_t> ? 8 : 14;
        const long long hr = std::is_same_v<T, uint8_t> ? 128 : 8192;
        auto h = [&](int row) {
            return FloorShift(static_cast<long long>(elem(row, tx.k)) * w0 +
                                  static_cast<long long>(elem(row, tx.k + 1)) * w1 + hr,
                              hs);
        };
        const long long u = h(ty.k), l = h(ty.k + 1);
        const int vs = std::is_same_v<T, uint8_t> ? 20 : 14;
        return static_cast<T>(FloorShift(u * wu + l * wl + (1LL << (vs - 1)), vs));
    }
}

// ---- Cubic and Lanczos-3 ----

// As the processor truncates: INT_MIN for NaN and values out of range.
int Trunc32(double v)
{
    return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int>(v) : INT_MIN;
}
template <class T>
T Clamp(int q)
{
    // The INT_MIN that Trunc32 gives lands on the type's lower bound: 0 for 8u and 16u, and -32768
    // for 16s.
    if constexpr (std::is_same_v<T, uint8_t>)
        return static_cast<T>(std::clamp(q, 0, 255));
    else if constexpr (std::is_same_v<T, int16_t>)
        return static_cast<T>(std::clamp(q, -32768, 32767));
    else
        return static_cast<T>(std::clamp(q, 0, 65535));
}
// The generic store of a double and the SIMD store of a float.
template <class T>
T StoreDouble(double x)
{
    // Unsigned types round halves up with a hair over one half. 16s rounds halves away from zero,
    // so -2.5 gives trunc(-3.0000001) = -3.
    if constexpr (std::is_same_v<T, float>)
        return static_cast<float>(x);
    else if constexpr (std::is_same_v<T, int16_t>)
        return Clamp<T>(x > 0 ? Trunc32(x + 0.5000001) : Trunc32((x - 1e-7) - 0.5));
    else
        return Clamp<T>(Trunc32(x + 0.5000001));
}
const float kHalfUp = std::bit_cast<float>(0x3F000002u);
const float kThirdDown = std::bit_cast<float>(0x3EAAAAAAu);
template <class T>
T StoreFloat(float x)
{
    // kHalfUp is added away from zero for 16s and upward otherwise, followed by the same
    // truncation and clamp.
    if constexpr (std::is_same_v<T, float>)
        return x;
    else if constexpr (std::is_same_v<T, int16_t>)
        return Clamp<T>(Trunc32(x > 0 ? x + kHalfUp : x - kHalfUp));
    else
        return Clamp<T>(Trunc32(x + kHalfUp));
}

// The leading multiple of four that the SIMD sets' four-wide code takes.
int Share(int n)
{
    // For example, 10 gives 8 and 3 gives 0.
    return n >= 4 ? n - n % 4 : 0;
}

// Cubic tap window of one axis: the second tap (moved to keep all four inside
// the image) and the fraction from it.
struct CubicTap {
    int k;
    float t;
};
CubicTap CubicTapOf(double p, int first, int last)
{
    // k is the second of taps k - 1 .. k + 2. p = 0.3 with first = 0 moves k to 1 with t = -0.7,
    // giving taps 0..3. At the last index the window ends on it, and t = 2 selects its fourth tap.
    int k = static_cast<int>(std::clamp(std::trunc(p + kBias), static_cast<double>(first), static_cast<double>(last)));
    if (k == last)
        return {k - 2, 2.0f};
    if (k == first)
        ++k;
    else if (k == last - 1)
        --k;
    return {k, static_cast<float>(std::clamp(p - k, -1.0, 2.0))};
}

// The cubic through p0 .. p3 at -1 .. 2 in the orders the sets use.
double CubicRowGeneric(double p0, double p1, double p2, double p3, double t)
{
    // This is the Newton form on nodes -1, 0, 1, 2. d1, d2 and d3 are the forward differences, and
    // c1, c2, c3 equal t + 1, (t + 1)t/2 and (t + 1)t(t - 1)/6. At t = 0 it gives p0 + d1 = p1,
    // and at t = 2 it gives p0 + 3d1 + 3d2 + d3 = p3.
    const double d1 = p1 - p0, d2 = (p2 - p1) - d1, d3 = (((p1 - p2) - p2) + p3) - d2;
    const double c1 = 1 + t, c2 = (t * c1) * 0.5, c3 = ((t - 1) * c2) / 3;
    return ((p0 + d3 * c3) + d2 * c2) + d1 * c1;
}
double CubicColGeneric(double p0, double p1, double p2, double p3, double t, bool ac4f)
{
    // This is the same polynomial with c3 rounded to float and the third difference grouped from
    // p3. In the AC4 branch, e2 and e3 equal d2 and d3 in exact arithmetic but are formed in
    // another order.
    const double c1 = 1 + t, c2 = (t * c1) * 0.5, c3 = static_cast<float>(((t - 1) * c2) / 3);
    const double d1 = p1 - p0;
    if (ac4f) {  // the 32f AC4 order, every coefficient a float
        const double f1 = static_cast<float>(c1), f2 = static_cast<float>(c2);
        const double e2 = (p2 - d1) - p1, e3 = (((p3 - e2) - p2) - p2) + p1;
        return ((e3 * c3 + e2 * f2) + d1 * f1) + p0;
    }
    const double d2 = (p2 - p1) - d1, d3 = (((p3 - p2) - p2) + p1) - d2;
    return ((p0 + d3 * c3) + d2 * c2) + d1 * c1;
}
// SIMD sets: the scalar form (row or column third difference), the 32f AC4
// column order, and the four-wide form.
float CubicScalar(float p0, float p1, float p2, float p3, float t, bool row)
{
    // row picks which end the third difference is grouped from, as in the two double forms above,
    // but in float.
    const float d1 = p1 - p0, d2 = (p2 - p1) - d1;
    const float d3 = row ? (((p1 - p2) - p2) + p3) - d2 : (((p3 - p2) - p2) + p1) - d2;
    const float c1 = 1 + t, c2 = (t * c1) * 0.5f, c3 = ((t - 1) * c2) / 3;
    return ((p0 + d3 * c3) + d2 * c2) + d1 * c1;
}
float CubicScalarAC4f(float p0, float p1, float p2, float p3, float t)
{
    const float c1 = 1 + t, c2 = (t * c1) * 0.5f, c3 = ((t - 1) * c2) / 3;
    const float d1 = p1 - p0, e2 = (p2 - d1) - p1, e3 = (((p3 - e2) - p2) - p2) + p1;
    return ((e3 * c3 + e2 * c2) + d1 * c1) + p0;
}
float CubicWide(float p0, float p1, float p2, float p3, float t, bool row, bool alt)
{
    // This multiplies by kThirdDown where the scalar form divides by 3. alt moves the grouping of
    // that product, and the final sum is split into two halves.
    const float c1 = t + 1, c2 = (t * 0.5f) * c1;
    const float c3 = alt ? (t - 1) * (c2 * kThirdDown) : ((t - 1) * kThirdDown) * c2;
    const float d1 = p1 - p0, d2 = (p2 - p1) - d1;
    const float d3 = row ? ((p3 - p2) - p2) + (p1 - d2) : (p3 - d2) + ((p1 - p2) - p2);
    return (p0 + c1 * d1) + (c2 * d2 + c3 * d3);
}

// The Lanczos-3 table, from the formula.
const std::vector<float>& Lanczos3()
{
    // The table holds 302 entries at steps of 0.01 over 0..3. Entries for x = 1 and 2 are left
    // exactly 0 rather than computed. Entries 300 and 301 stay 0, so interpolating at the top
    // indices reads zero.
    static const std::vector<float> table = [] {
        std::vector<float> t(302, 0.0f);
        const double pi = std::acos(-1.0);
        t[0] = 1.0f;
        for (int k = 1; k < 300; ++k) {
            if (k % 100 == 0)
                continue;
            const double x = k / 100.0;
            t[k] = static_cast<float>(3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * x * pi * x));
        }
        return t;
    }();
    return table;
}

}  // namespace

std::array<float, 6> RefLanczosWeights(float t, bool simd)
{
    const std::vector<float>& T = Lanczos3();
    std::array<float, 6> w{};
    // In the generic path, the distance d of tap k runs from -2 - t to 3 - t. Inside (-3, 3) the
    // weight interpolates the table at 100|d|, and the six weights are normalised by their double
    // sum. For t = 0 the distances -2..3 give 0, 0, 1, 0, 0, 0.
    if (!simd) {
        double d = -2.0 - t, sum = 0;
        for (int k = 0; k < 6; ++k, d += 1) {
            double v = 0;
            if (d > -3 && d < 3) {
                const double x = std::fabs(d) * 100;
                const int i = static_cast<int>(x);
                v = (static_cast<double>(T[i + 1]) - T[i]) * (x - i) + T[i];
            }
            w[k] = static_cast<float>(v);
            sum += v;
        }
        for (float& v : w)
            v = static_cast<float>(v / sum);
        return w;
    }
    const float a = -t - 2.0f;
    float l[6];
    for (int k = 0; k < 6; ++k) {
        const float d = std::fabs(a + static_cast<float>(k));
        // SIMD clamps 100|d| to 300, where entries 300 and 301 give a weight of 0. The sum runs in
        // float in the order 0, 1, 3, 2, 4, 5.
        const float m = 100.0f * (d < 3.0f ? d : 3.0f);
        const int i = static_cast<int>(m);
        l[k] = (m - static_cast<float>(i)) * (T[i + 1] - T[i]) + T[i];
    }
    float s = 0.0f;
    for (int k : {0, 1, 3, 2, 4, 5})
        s += l[k];
    for (int k = 0; k < 6; ++k)
        w[k] = l[k] / s;
    return w;
}

float RefLanczos3Table(int i)
{
    return Lanczos3()[i];
}

namespace {

// Lanczos tap 0 of one axis, kept from the ROI's first to the image's last
// index, and its weights.
struct LanczosTap {
    int k;
    std::array<float, 6> w;
};
LanczosTap LanczosTapOf(double p, int last, bool simd)
{
    // Because k is clamped to 0..last, p - k can exceed 1 beyond the last index. The taps run from
    // k - 2 to k + 3.
    const int k = static_cast<int>(std::clamp(std::trunc(p + kBias), 0.0, static_cast<double>(last)));
    return {k, RefLanczosWeights(static_cast<float>(p - k), simd)};
}

// The horizontal Lanczos value of one channel at tap-0 column x (relative to
// the ROI) from the elements e(col) of one row, the image holding columns
// -roiX .. R - 1. `orderA`: the one-channel interior sum order.
template <class E>
float LanczosRowValue(E e, int x, const float* w, int roiX, int R, bool simd, bool oneChannel, bool orderA)
{
    if (!simd) {
        // Taps on one column add their weights first; columns in order.
        double s = 0;
        int k = 0;
        while (k < 6) {
            const int col = std::clamp(x + k - 2, -roiX, R - 1);
            double ws = w[k++];
            while (k < 6 && std::clamp(x + k - 2, -roiX, R - 1) == col)
                ws += w[k++];
            s += ws * e(col);
        }
        return static_cast<float>(s);
    }
    auto P = [&](int col) { return static_cast<float>(e(col)); };
    // Each SIMD edge case has its own grouping. At x = R - 3, taps 4 and 5 both clamp to column R
    // - 1.
    if (roiX == 0 && x == 0)
        return ((w[0] + w[1]) + w[2]) * P(0) + ((w[3] * P(1) + w[5] * P(3)) + w[4] * P(2));
    if (roiX == 0 && x == 1)
        return (w[0] + w[1]) * P(0) + (((w[2] * P(1) + w[3] * P(2)) + w[5] * P(4)) + w[4] * P(3));
    if (roiX == 1 && x == 0)
        return (w[0] + w[1]) * P(-1) + (((w[2] * P(0) + w[3] * P(1)) + w[5] * P(3)) + w[4] * P(2));
    if (x == R - 3)
        return (w[5] + w[4]) * P(R - 1) + (((w[0] * P(R - 5) + w[1] * P(R - 4)) + w[2] * P(R - 3)) + w[3] * P(R - 2));
    if (x == R - 2)
        return ((w[3] + w[5]) + w[4]) * P(R - 1) + ((w[0] * P(R - 4) + w[1] * P(R - 3)) + w[2] * P(R - 2));
    if (x == R - 1)
        return (((w[2] + w[3]) + w[5]) + w[4]) * P(R - 1) + (w[0] * P(R - 3) + w[1] * P(R - 2));
    float p[6];
    for (int k = 0; k < 6; ++k)
        p[k] = w[k] * P(x + k - 2);
    // Multi-channel interior sums add the products in pairs. One channel uses order A or order B,
    // as OrderAOf chose.
    if (!oneChannel)
        return ((p[0] + p[1]) + (p[2] + p[3])) + (p[4] + p[5]);
    return orderA ? ((p[0] + p[4]) + p[2]) + ((p[1] + p[5]) + p[3]) : ((p[0] + p[2]) + p[4]) + ((p[1] + p[3]) + p[5]);
}

// One-channel interior sum order of destination column j: the interior run
// [first, end) goes in pairs, a column of even index (its weight record on a
// 16-byte boundary in the driver's table) in order A, odd in order B, a lone
// last column in order A.
bool OrderAOf(int j, int first, int end)
{
    // With first = 2 and end = 9, pairs = 6. Columns 2..7 follow their parity, and column 8 is a
    // lone last column in order A.
    const int pairs = (end - first) / 2 * 2;
    return j - first >= pairs || j % 2 == 0;
}

template <class T>
void Run(const RefResizeRequest& rq, const RefResizePlan& plan, const RefAxis& xs, const RefAxis& ys, const void* src,
         int srcStep, void* dst, int dstStep)
{
    const int ps = rq.pixelStep, ch = rq.channels;
    const int lastX = rq.srcSize.width - 1, lastY = rq.srcSize.height - 1;
    for (int i = 0; i < plan.dstHeight; ++i) {
        for (int j = 0; j < plan.dstWidth; ++j) {
            for (int c = 0; c < ch; ++c) {
                T v;
                if (plan.kind == ResizeKindNearest) {
                    // Indices are clamped against the image relative to the ROI, then shifted to
                    // image coordinates.
                    const int ky = rq.roi.y + NearestIndex(ys.pos[i], -rq.roi.y, lastY - rq.roi.y);
                    const int kx = rq.roi.x + NearestIndex(xs.pos[j], -rq.roi.x, lastX - rq.roi.x);
                    v = At<T>(src, srcStep, ky, kx * ps + c);
                } else {
                    Tap ty = LinearTap(ys.pos[i], lastY - rq.roi.y);
                    Tap tx = LinearTap(xs.pos[j], lastX - rq.roi.x);
                    ty.k += rq.roi.y;
                    tx.k += rq.roi.x;
                    v = LinearSample<T>(rq, src, srcStep, ty, tx, c);
                }
                // Elements of a pixel beyond channels, such as the fourth of AC4, are left alone.
                Put<T>(dst, dstStep, i, j * ps + c, v);
            }
        }
    }
}

// Cubic and Lanczos-3: every destination value from its own taps, the rows
// resampled as the set's row passes do and combined as its column passes do.
template <class T>
void RunTaps(const RefResizeRequest& rq, const RefResizePlan& plan, const RefAxis& xs, const RefAxis& ys,
             const void* src, int srcStep, void* dst, int dstStep)
{
    constexpr bool kFloat = std::is_same_v<T, float>;
    const bool simd = rq.floatMath;
    const int ps = rq.pixelStep, ch = rq.channels;
    // ac4 holds when pixelStep exceeds channels. Destination values are then counted three per
    // pixel, which is how n and e index them.
    const bool ac4 = ps != ch, oneChannel = ch == 1;
    const int W = plan.dstWidth, H = plan.dstHeight;
    const int rx = rq.roi.x, ry = rq.roi.y;
    const int R = rq.srcSize.width - rx, B = rq.srcSize.height - ry;  // columns and rows from the ROI origin on
    const int n = ac4 ? 3 * W : W * ch;                               // values per destination row
    auto elem = [&](int row, int col, int c) {
        return static_cast<double>(At<T>(src, srcStep, ry + row, (rx + col) * ps + c));
    };
    if (plan.kind == ResizeKindCubic) {
        for (int i = 0; i < H; ++i) {
            const CubicTap ty = CubicTapOf(ys.pos[i], -ry, B - 1);
            for (int j = 0; j < W; ++j) {
                const CubicTap tx = CubicTapOf(xs.pos[j], -rx, R - 1);
                for (int c = 0; c < ch; ++c) {
                    float r[4];
                    for (int m = 0; m < 4; ++m) {
                        double p[4];
                        for (int d = 0; d < 4; ++d)
                            p[d] = elem(ty.k - 1 + m, tx.k - 1 + d, c);
                        if (!simd)
                            r[m] = static_cast<float>(CubicRowGeneric(p[0], p[1], p[2], p[3], tx.t));
                        else if (oneChannel && j >= Share(W))
                            r[m] = CubicScalar(p[0], p[1], p[2], p[3], tx.t, true);
                        else
                            r[m] = CubicWide(p[0], p[1], p[2], p[3], tx.t, true, oneChannel && kFloat);
                    }
                    const int e = ac4 ? 3 * j + c : j * ch + c;
                    T v;
                    if (!simd)
                        v = StoreDouble<T>(CubicColGeneric(r[0], r[1], r[2], r[3], ty.t, ac4 && kFloat));
                    else if (ac4 && kFloat)
                        v = StoreDouble<T>(CubicScalarAC4f(r[0], r[1], r[2], r[3], ty.t));
                    else if (e < Share(n))
                        v = StoreFloat<T>(CubicWide(r[0], r[1], r[2], r[3], ty.t, false, false));
                    else
                        v = StoreDouble<T>(CubicScalar(r[0], r[1], r[2], r[3], ty.t, false));
                    Put<T>(dst, dstStep, i, j * ps + c, v);
                }
            }
        }
        return;
    }
    std::vector<LanczosTap> cols;
    // first and end bound the columns whose tap 0 avoids every SIMD edge case; if there are none,
    // both stay W.
    int first = W, end = W;  // the SIMD sets' interior run
    for (int j = 0; j < W; ++j) {
        cols.push_back(LanczosTapOf(xs.pos[j], R - 1, simd));
        const int x = cols.back().k;
        if (!(rx == 0 && x <= 1) && !(rx == 1 && x == 0) && x <= R - 4) {
            first = std::min(first, j);
            end = j + 1;
        }
    }
    for (int i = 0; i < H; ++i) {
        const LanczosTap ty = LanczosTapOf(ys.pos[i], B - 1, simd);
        for (int j = 0; j < W; ++j) {
            for (int c = 0; c < ch; ++c) {
                float r[6];
                for (int m = 0; m < 6; ++m) {
                    // Rows are clamped to the image, counted from the ROI origin.
                    const int row = std::clamp(ty.k - 2 + m, -ry, B - 1);
                    r[m] = LanczosRowValue([&](int col) { return elem(row, col, c); }, cols[j].k, cols[j].w.data(), rx,
                                           R, simd, oneChannel, OrderAOf(j, first, end));
                }
                T v;
                if (!simd) {
                    // The generic path sums the six rows in double from tap 0, while SIMD sums
                    // them in float.
                    double sum = static_cast<double>(r[0]) * ty.w[0];
                    for (int m = 1; m < 6; ++m)
                        sum += static_cast<double>(r[m]) * ty.w[m];
                    v = StoreDouble<T>(sum);
                } else {
                    float sum = 0.0f;
                    for (int m = 0; m < 6; ++m)
                        sum += r[m] * ty.w[m];
                    v = StoreFloat<T>(sum);
                }
                Put<T>(dst, dstStep, i, j * ps + c, v);
            }
        }
    }
}

}  // namespace

PixStatus RefResizeCheck(const RefResizeRequest& rq)
{
    const PixSize s = rq.srcSize;
    const PixRect r = rq.roi;
    // The checks run in this order, so a request with the ROI outside the image and an empty
    // destination reports PixStsRoiOutside.
    if (s.width < 1 || s.height < 1 || r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1)
        return PixStsBadSize;
    if (r.x >= s.width || r.y >= s.height)
        return PixStsRoiOutside;
    if (rq.dstSize.width < 1 || rq.dstSize.height < 1)
        return PixStsBadSize;
    if (!std::isfinite(rq.xFactor) || !std::isfinite(rq.yFactor) || rq.xFactor <= 0 || rq.yFactor <= 0)
        return PixStsBadFactor;
    return PixStsOk;
}

RefResizePlan RefResizePlanOf(const RefResizeRequest& rq)
{
    if (RefAreaRoute(rq))
        return RefResizeArea(rq, nullptr, 0, nullptr, 0);
    RefResizePlan plan{RefResizeCheck(rq), rq.kind, 0, 0};
    const PixSize s = rq.srcSize;
    const PixRect r = rq.roi;
    if (plan.status == PixStsOk && rq.kind != ResizeKindNearest && rq.kind != ResizeKindLinear &&
        rq.kind != ResizeKindCubic && rq.kind != ResizeKindLanczos)
        plan.status = PixStsBadInterpolation;
    if (plan.status != PixStsOk)
        return plan;
    // The downgrades chain: a 3-pixel-wide Lanczos request becomes cubic, then linear, and a side
    // of 1 pixel forces nearest.
    if ((s.width < 8 || s.height < 8) && plan.kind == ResizeKindLanczos)
        plan.kind = ResizeKindCubic;
    if ((s.width < 4 || s.height < 4) && plan.kind == ResizeKindCubic)
        plan.kind = ResizeKindLinear;
    if (s.width < 2 || s.height < 2)
        plan.kind = ResizeKindNearest;
    // This check comes after the downgrades, so a 16s cubic request on an image narrower or
    // shorter than 4 pixels runs as linear.
    if (rq.type == ResizeType16s && (plan.kind == ResizeKindCubic || plan.kind == ResizeKindLanczos)) {
        plan.status = PixStsBadInterpolation;
        return plan;
    }
    const bool nearest = plan.kind == ResizeKindNearest;
    // The ROI is cut to the part inside the image.
    const int roiW = std::min(r.width, s.width - r.x), roiH = std::min(r.height, s.height - r.y);
    const RefAxis xs = PlanAxis(rq.xFactor, roiW, rq.dstSize.width, nearest, rq.sizeMode, rq.xShift);
    const RefAxis ys = PlanAxis(rq.yFactor, roiH, rq.dstSize.height, nearest, rq.sizeMode, rq.yShift);
    plan.status = xs.status != PixStsOk ? xs.status : ys.status;
    if (plan.status == PixStsOk) {
        plan.dstWidth = xs.count;
        plan.dstHeight = ys.count;
    }
    return plan;
}

RefResizePlan RefResize(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep)
{
    if (RefAreaRoute(rq))
        return RefResizeArea(rq, src, srcStep, dst, dstStep);
    // The plan fixes status, kind and size. The axes are rebuilt from the same inputs, so their
    // counts equal the plan's.
    const RefResizePlan plan = RefResizePlanOf(rq);
    if (plan.status != PixStsOk)
        return plan;
    const bool nearest = plan.kind == ResizeKindNearest;
    const int roiW = std::min(rq.roi.width, rq.srcSize.width - rq.roi.x);
    const int roiH = std::min(rq.roi.height, rq.srcSize.height - rq.roi.y);
    const RefAxis xs = PlanAxis(rq.xFactor, roiW, rq.dstSize.width, nearest, rq.sizeMode, rq.xShift);
    const RefAxis ys = PlanAxis(rq.yFactor, roiH, rq.dstSize.height, nearest, rq.sizeMode, rq.yShift);
    const bool taps = plan.kind == ResizeKindCubic || plan.kind == ResizeKindLanczos;
    switch (rq.type) {
    // Cubic and Lanczos reach RunTaps, but ResizeType16s never does, because the plan rejects
    // those kinds for it.
    case ResizeType8u: (taps ? RunTaps<uint8_t> : Run<uint8_t>)(rq, plan, xs, ys, src, srcStep, dst, dstStep); break;
    case ResizeType16u: (taps ? RunTaps<uint16_t> : Run<uint16_t>)(rq, plan, xs, ys, src, srcStep, dst, dstStep); break;
    case ResizeType16s:
        Run<int16_t>(rq, plan, xs, ys, src, srcStep, dst, dstStep);  // 16s runs no cubic or Lanczos
        break;
    default: (taps ? RunTaps<float> : Run<float>)(rq, plan, xs, ys, src, srcStep, dst, dstStep); break;
    }
    return plan;
}

}  // namespace vgtest
