// Packed 4:2:2 resize in the reference model, from the formulas. Every
// destination byte is worked out on its own: its source position (repeated
// addition of the step, in long double for the generic variant and double
// for the others), the index trunc(p + 1e-7) held inside the image, the
// taps with their weights, and the value in the precision of the variant.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pix_ref_resize.h"

namespace vgtest {
namespace {

// Tolerance added before every truncation, and the threshold below which a fraction, weight or
// leftover counts as zero; a position of 2.99999995 therefore indexes 3.
constexpr double kBias = 1e-7;

// One axis of luma pixels, chroma pairs or rows: positions from `start` by
// `step`, indices kept within [lo, hi].
struct Axis {
    // Inclusive index bounds relative to the ROI origin; lo can be negative, so taps may reach
    // image pixels left of or above the ROI.
    int lo, hi;
    // One entry per destination column, pair or row, in destination order.
    std::vector<long double> pos;  // exact values of the variant's accumulation
};

// Both accumulators run on every step and the variant's one is kept, so each position carries the
// rounding drift of repeated addition in that precision rather than the value start + j * step.
Axis MakeAxis(bool generic, double start, double step, int count, int lo, int hi)
{
    Axis a{lo, hi, {}};
    long double pl = start;
    double pd = start;
    for (int j = 0; j < count; ++j) {
        a.pos.push_back(generic ? pl : static_cast<long double>(pd));
        pl += step;
        pd += step;
    }
    return a;
}

// Adds kBias, then pins to hi when at or past hi + 1 and to lo when below lo, else truncates; with
// lo = 0 and hi = 5, 7.4 gives 5, -0.3 gives 0 and 2.6 gives 2.
int IndexAt(const Axis& a, int j)
{
    const long double v = a.pos[j] + static_cast<long double>(kBias);
    if (v >= a.hi + 1.0L)
        return a.hi;
    if (v < a.lo)
        return a.lo;
    return static_cast<int>(std::trunc(v));
}

// Corner-aligned step (len - 1) / (len f - 1) mapping the first and last outputs onto the first
// and last source samples: len 10, f 2 gives 9 / 19; len f not above 1 gives 0, so every position
// stays at the start.
double Step(int len, double f)
{
    const double s = len * f;
    return s > 1.0 ? (len - 1) / (s - 1.0) : 0.0;
}

// Signed row and byte offsets let taps outside the ROI but inside the image address bytes before
// the ROI origin.
uint8_t At(const void* src, int srcStep, int row, long long byte)
{
    return static_cast<const uint8_t*>(src)[static_cast<ptrdiff_t>(row) * srcStep + byte];
}

// ---- Linear ----

struct LinTap {
    // Left tap; the right tap is always i + 1.
    int i;
    int w1;  // Q14 weight of i + 1
};

// At or past hi the pair becomes (hi - 1, hi) with all weight on hi, so i + 1 never leaves the
// image; otherwise w1 is the fraction in Q14 plus bias, clamped to [0, 16384]: position 3.25 gives
// i 3, w1 4096.
LinTap Linear(const Axis& a, int j)
{
    int i = IndexAt(a, j);
    if (i >= a.hi)
        return {a.hi - 1, 16384};
    const long double v = (a.pos[j] - i) * 16384 + static_cast<long double>(kBias);
    return {i, v <= 0 ? 0 : (v >= 16384 ? 16384 : static_cast<int>(std::trunc(v)))};
}

// ---- Cubic ----

struct CubTap {
    int i;
    float t;
};

// Taps are i - 1 .. i + 2; i moves inward at lo and at hi - 1 so both ends stay in bounds, making
// t negative or above 1 (lo + 0.3 gives i = lo + 1, t = -0.7); past hi, taps hi - 3 .. hi with t =
// 2 land exactly on sample hi.
CubTap Cubic(const Axis& a, int j)
{
    int i = IndexAt(a, j);
    if (i >= a.hi)
        return {a.hi - 2, 2.0f};
    if (i == a.lo)
        ++i;
    else if (i == a.hi - 1)
        --i;
    return {i, static_cast<float>(a.pos[j] - i)};
}

// The three forms of the cubic value; `body` the four-lane form of the
// SIMD variants, else their single-pair form; `generic` the long double
// form with float coefficients.
long double CubicValue(long double p0, long double p1, long double p2, long double p3, float t, bool generic, bool body)
{
    // Coefficients rounded to float, differences and sums kept in long double.
    if (generic) {
        const long double tl = t;
        const float c1 = static_cast<float>(tl + 1);
        const float c2 = static_cast<float>(tl * (tl + 1) / 2);
        const float c3 = static_cast<float>(static_cast<long double>(c2) * (tl - 1) / 3);
        // d1, d2, d3 are the first, second and third forward differences, so the sum is Newton
        // interpolation at s = t + 1 from p0, exact at t = -1, 0, 1, 2: samples 0, 10, 20, 30 with
        // t = 0.5 give 0 + 1.5 * 10 = 15.
        const long double d1 = p1 - p0, e = p2 - p1, d2 = e - d1, d3 = ((p3 - p2) - e) - d2;
        return ((p0 + c1 * d1) + c2 * d2) + c3 * d3;
    }
    // The SIMD forms round the samples to float and work wholly in float.
    const float f0 = static_cast<float>(p0), f1 = static_cast<float>(p1), f2 = static_cast<float>(p2),
                f3 = static_cast<float>(p3);
    const float c1 = t + 1.0f;
    const float c2 = (t * c1) * 0.5f;
    float third;
    // `third` is loaded from this fixed bit pattern; the four-lane form multiplies by it in a
    // different order, while the single-pair form divides by 3.0f, so their c3 values can differ
    // in the last bits.
    const uint32_t bits = 0x3EAAAAAAu;
    std::memcpy(&third, &bits, 4);
    const float c3 = body ? ((t - 1.0f) * third) * c2 : (c2 * (t - 1.0f)) / 3.0f;
    const float d1 = f1 - f0, e = f2 - f1, d2 = e - d1, d3 = ((f3 - f2) - e) - d2;
    return ((f0 + c1 * d1) + c2 * d2) + c3 * d3;
}

// Adds a rounding term just over one half, truncates toward zero and clamps to [0, 255], in the
// precision matching CubicValue's form; generic v = 12.5 gives 13, and v = -3.2 truncates to -2
// and clamps to 0.
uint8_t CubicByte(long double v, bool generic, bool body)
{
    long long k;
    if (generic) {
        k = static_cast<long long>(std::trunc(v + static_cast<long double>(0.5000001)));
    } else if (body) {
        float half;
        const uint32_t bits = 0x3F000002u;
        std::memcpy(&half, &bits, 4);
        k = static_cast<long long>(std::trunc(static_cast<float>(v) + half));
    } else {
        k = static_cast<long long>(std::trunc(static_cast<double>(static_cast<float>(v)) + 0.5000001));
    }
    return static_cast<uint8_t>(std::clamp<long long>(k, 0, 255));
}

// ---- Area ----

struct Tap {
    // Source row, or column entry, covered by the destination item.
    int index;
    // Covered fraction of that item.
    double weight;
    // Set when the item is added unscaled, so no multiplication rounds it.
    bool whole;
};

// The running schedule of shared rows (or chroma pairs), one list per
// destination item.
std::vector<std::vector<Tap>> Running(double s, int count)
{
    // One tap list per destination item.
    std::vector<std::vector<Tap>> out(count);
    const int whole = static_cast<int>(std::floor(s));
    const double f = s - std::trunc(s);
    // Integral reciprocal: item i takes exactly `whole` items from i * whole, shared with no
    // neighbour; s = 2 gives {0, 1}, {2, 3}, ...
    if (f < kBias) {
        for (int i = 0; i < count; ++i)
            for (int r = 0; r < whole; ++r)
                out[i].push_back({i * whole + r, 1.0, true});
        return out;
    }
    // p is the next source item to take; left is the part of item p already given to the current
    // destination item.
    int p = 0;
    double left = s - whole;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            for (int r = 0; r < whole; ++r)
                out[i].push_back({p++, 1.0, true});
            if (left > kBias)
                out[i].push_back({p, left, false});
            continue;
        }
        // rest is what remains of shared item p, k counts the full items after it, and left is the
        // new partial item; s = 1.5 gives {0, 1 (0.5)}, {1 (0.5), 2}, {3 (weight 1, not whole), 4
        // (0.5)}.
        const double rest = 1.0 - left;
        const int k = static_cast<int>(std::floor(s - rest + kBias));
        left = (s - rest) - k;
        if (rest > kBias)
            out[i].push_back({p, rest, false});
        ++p;
        for (int r = 0; r < k; ++r)
            out[i].push_back({p++, 1.0, true});
        if (left > kBias)
            out[i].push_back({p, left, false});
    }
    return out;
}

// Luma sample l of a fractional reciprocal: [l sx, (l + 1) sx) with the
// bounds accumulated.
std::vector<std::vector<Tap>> LumaGroups(double sx, int count)
{
    std::vector<std::vector<Tap>> out(count);
    double start = 0.0;
    for (int l = 0; l < count; ++l) {
        const double end = start + sx;
        // A group starts at the truncated running bound and ends at the column holding its end.
        const int first = static_cast<int>(std::trunc(start + kBias));
        // An end within kBias of an integer snaps to it, so a group never picks up a sliver
        // column.
        const double snapped = std::fabs(end - std::nearbyint(end)) <= kBias ? std::nearbyint(end) : end;
        const int last = std::max(first, static_cast<int>(std::ceil(snapped)) - 1);
        for (int k = first; k <= last; ++k) {
            // Groups after the first weight their first column by the part after start, and the
            // last column by snapped - last unless that is 1; sx = 1.5 gives {0, 1 (0.5)} then {1
            // (0.5), 2}.
            if (k == first && l > 0)
                out[l].push_back({k, 1.0 - (start - first), false});
            else if (k == last && std::fabs((snapped - last) - 1.0) > kBias)
                out[l].push_back({k, snapped - last, false});
            else
                out[l].push_back({k, 1.0, true});
        }
        start = end;
    }
    return out;
}

uint8_t AreaByte(double s, double scale)
{
    // Mean plus a half, truncated, saturated at 255 and floored at 0: sum 10 with scale 1/3 gives
    // 3, sum 1020 with scale 0.25 gives 255.
    const double t = s * scale + 0.5;
    return t >= 255.0 ? 255 : static_cast<uint8_t>(t > 0.0 ? std::trunc(t) : 0.0);
}

void Area(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep, int pairs, int dstH,
          int roiW, int roiH, bool wideX, bool wideY)
{
    const bool generic = !rq.floatMath;
    // In the wide case one pair covers the whole ROI, so sx is the ROI width in pairs (roiW is
    // even).
    const double sx = wideX ? roiW / 2 : 1.0 / rq.xFactor;
    const double sy = wideY ? roiH : 1.0 / rq.yFactor;
    // Reciprocal of the covered area, used to turn a sum into a mean; factors 0.5 and 0.5 give
    // 0.25 for each 2 by 2 block.
    const double scale = (wideX ? 2.0 / roiW : rq.xFactor) * (wideY ? 1.0 / roiH : rq.yFactor);
    // Bound on the source pairs any tap may use, capped at the ROI; taps at or past it (2n for
    // luma) are skipped.
    const int n = static_cast<int>(std::min<double>(std::trunc((pairs + 1) * sx) + 1.0, roiW / 2));
    const bool fx = sx - std::trunc(sx) >= kBias, fy = sy - std::trunc(sy) >= kBias;
    const auto rows = Running(sy, dstH);
    const int nx = static_cast<int>(std::floor(sx));
    // Columns of one destination byte: luma sample l, or the U (b = 1) or
    // V (b = 3) of pair j; as accumulator entries (byte offsets in a pair row).
    const auto chroma = Running(sx, pairs);
    // Chroma pairs always follow the running schedule; luma uses LumaGroups only when the
    // reciprocal is fractional.
    const auto luma = fx ? LumaGroups(sx, 2 * pairs) : Running(sx, 2 * pairs);
    for (int i = 0; i < dstH; ++i) {
        uint8_t* out = static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(i) * dstStep;
        for (int j = 0; j < pairs; ++j)
            for (int b = 0; b < 4; ++b) {
                const bool isLuma = (b & 1) == 0;
                const std::vector<Tap>& cols = isLuma ? luma[2 * j + b / 2] : chroma[j];
                // Luma column c is byte 2c of the packed row; chroma pair c is byte 4c + b, so U
                // and V stay in their own lanes.
                auto entry = [&](int c) { return isLuma ? 2 * c : 4 * c + b; };
                const int limit = isLuma ? 2 * n : n;
                // The accumulator entry of column c: its rows added in order.
                auto column = [&](int c) -> float {
                    float a = 0.0f;
                    for (const Tap& r : rows[i]) {
                        // The running schedule can run past the ROI bottom; those rows add
                        // nothing.
                        if (r.index >= roiH)
                            continue;
                        const double v = At(src, srcStep, r.index, entry(c));
                        const double term = r.whole ? v : v * r.weight;
                        // The generic form adds in double and rounds back to float after each row;
                        // the SIMD forms add in float.
                        a = generic ? static_cast<float>(static_cast<double>(a) + term) : a + static_cast<float>(term);
                    }
                    return a;
                };
                // With both reciprocals integral every tap is whole, so an exact integer sum is
                // used.
                if (!fx && !fy) {
                    unsigned long long s = 0;
                    for (const Tap& c : cols)
                        if (c.index < limit)
                            for (const Tap& r : rows[i])
                                s += At(src, srcStep, r.index, entry(c.index));
                    out[4 * j + b] = AreaByte(static_cast<double>(s), scale);
                    continue;
                }
                // Fractional path: each column is summed over its rows first, then weighted; the
                // generic total goes through float before AreaByte.
                double sd = 0.0;
                float sf = 0.0f;
                for (const Tap& c : cols) {
                    if (c.index >= limit)
                        continue;
                    const float a = column(c.index);
                    // Whole-column groups (fx = 0) add each column whole.
                    const bool whole = !fx || c.whole;
                    if (generic)
                        sd += whole ? a : a * c.weight;
                    else
                        sf += whole ? a : static_cast<float>(a * c.weight);
                }
                out[4 * j + b] = AreaByte(generic ? static_cast<float>(sd) : sf, scale);
            }
    }
    (void)nx;
}

}  // namespace

RefResizePlan RefResizeYUV422(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep)
{
    // Status, kind used and destination size; the size stays 0 by 0 on any failure.
    RefResizePlan plan{PixStsOk, rq.kind, 0, 0};
    const PixSize s = rq.srcSize;
    PixRect r = rq.roi;
    const PixSize d = rq.dstSize;
    auto fail = [&](PixStatus st) {
        plan.status = st;
        return plan;
    };
    if (s.width <= 0 || s.height <= 0 || r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0)
        return fail(PixStsBadSize);
    if (r.x >= s.width || r.y >= s.height)
        return fail(PixStsRoiOutside);
    // Packed rows need an even image width, ROI width and ROI x, and at least one pair in the
    // output.
    if (d.width <= 0 || d.height <= 0 || s.width % 2 || r.width % 2 || r.x % 2 || d.width < 2)
        return fail(PixStsBadSize);
    // The negated comparisons also reject NaN factors.
    if (!(rq.xFactor > 0) || !(rq.yFactor > 0) || std::isinf(rq.xFactor) || std::isinf(rq.yFactor))
        return fail(PixStsBadFactor);
    if (rq.kind != 1 && rq.kind != 2 && rq.kind != 4 && rq.kind != 8)
        return fail(PixStsBadInterpolation);
    // The ROI is cut to the image, which keeps its width even.
    r.width = std::min(r.width, s.width - r.x);
    r.height = std::min(r.height, s.height - r.y);
    int dw = d.width, dh = d.height;
    bool wideX = false, wideY = false;
    // The output shrinks to what the ROI can fill; a width of 1.5 to 2 becomes one pair that
    // averages the whole ROI (width 4, factor 0.4 gives 1.6), and a height of 0.5 to 1 becomes one
    // row in the same way.
    const double w = r.width * rq.xFactor + kBias, h = r.height * rq.yFactor + kBias;
    if (w < dw) {
        if (std::trunc(w) >= 2)
            dw = static_cast<int>(w);
        else if (w < 1.5)
            return fail(PixStsTooSmall);
        else
            dw = 2, wideX = true;
    }
    if (h < dh) {
        if (std::trunc(h) >= 1)
            dh = static_cast<int>(h);
        else if (h < 0.5)
            return fail(PixStsTooSmall);
        else
            dh = 1, wideY = true;
    }
    // Area only reduces; this test comes after the size checks, so size errors are reported first.
    if (rq.kind == ResizeKindArea && (rq.xFactor > 1.0 || rq.yFactor > 1.0))
        return fail(PixStsBadFactor);
    plan.dstWidth = dw;
    plan.dstHeight = dh;
    // Without both buffers the call only reports the plan.
    if (!src || !dst)
        return plan;
    const int pairs = dw / 2;
    // Two bytes per pixel, so ROI x is a byte offset of 2x.
    const void* roiSrc = static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(r.y) * srcStep + 2 * r.x;
    if (rq.kind == ResizeKindArea) {
        Area(rq, roiSrc, srcStep, dst, dstStep, pairs, dh, r.width, r.height, wideX, wideY);
        return plan;
    }
    ResizeKind kind = rq.kind;
    // The fallbacks test the full image, not the ROI: cubic needs at least 8 by 4, linear and
    // cubic need at least 4 by 2, and the reported kind is the one actually used.
    if (kind == ResizeKindCubic && (s.width < 8 || s.height < 4))
        kind = ResizeKindLinear;
    if (s.width < 4 || s.height < 2)
        kind = ResizeKindNearest;
    plan.kind = kind;

    const bool generic = !rq.floatMath;
    // Luma bounds are in pixels and chroma bounds in pairs, relative to the ROI origin, so taps
    // may read image pixels outside the ROI.
    const int loY = -r.y, hiY = s.height - r.y - 1, loX = -r.x, hiX = s.width - r.x - 1;
    const int loP = -r.x / 2, hiP = (s.width - r.x) / 2 - 1;
    const bool nearest = kind == ResizeKindNearest;
    // Nearest samples pixel centres at (j + 0.5) / factor; linear and cubic use the corner-aligned
    // Step.
    const Axis rows = nearest ? MakeAxis(generic, 0.5 / rq.yFactor, 1.0 / rq.yFactor, dh, loY, hiY)
                              : MakeAxis(generic, 0.0, Step(r.height, rq.yFactor), dh, loY, hiY);
    const Axis lumaX = nearest ? MakeAxis(generic, 0.5 / rq.xFactor, 1.0 / rq.xFactor, 2 * pairs, loX, hiX)
                               : MakeAxis(generic, 0.0, Step(r.width, rq.xFactor), 2 * pairs, loX, hiX);
    const Axis chromaX = nearest ? MakeAxis(generic, 0.5 / rq.xFactor, 1.0 / rq.xFactor, pairs, loP, hiP)
                                 : MakeAxis(generic, 0.0, Step(r.width / 2, rq.xFactor), pairs, loP, hiP);
    // The four-lane share of the SIMD variants' cubic passes.
    const int body = !generic && pairs >= 2 ? pairs & ~1 : 0;
    for (int i = 0; i < dh; ++i) {
        uint8_t* out = static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(i) * dstStep;
        for (int j = 0; j < pairs; ++j)
            for (int b = 0; b < 4; ++b) {
                const bool isLuma = (b & 1) == 0;
                const Axis& ax = isLuma ? lumaX : chromaX;
                const int col = isLuma ? 2 * j + b / 2 : j;
                // Byte of sample index k of this column's kind.
                auto byteOf = [&](int k) -> long long { return isLuma ? 2LL * k : 4LL * k + b; };
                if (nearest) {
                    out[4 * j + b] = At(roiSrc, srcStep, IndexAt(rows, i), byteOf(IndexAt(ax, col)));
                } else if (kind == ResizeKindLinear) {
                    // The horizontal pass rounds Q14 down to Q6; the vertical Q14 then gives Q20,
                    // rounded by 0x80000: all samples 100 give 6400, then 100.
                    const LinTap ry = Linear(rows, i), cx = Linear(ax, col);
                    auto rowVal = [&](int row) {
                        return (At(roiSrc, srcStep, row, byteOf(cx.i)) * (16384u - cx.w1) +
                                At(roiSrc, srcStep, row, byteOf(cx.i + 1)) * static_cast<unsigned>(cx.w1) + 128) >>
                               8;
                    };
                    out[4 * j + b] = static_cast<uint8_t>(
                        (rowVal(ry.i) * (16384u - ry.w1) + rowVal(ry.i + 1) * static_cast<unsigned>(ry.w1) + 0x80000) >>
                        20);
                } else {
                    // Four horizontal cubic passes on rows ry.i - 1 .. ry.i + 2, then one vertical
                    // pass on their float results.
                    const CubTap ry = Cubic(rows, i), cx = Cubic(ax, col);
                    const bool inBody = j < body;
                    long double p[4];
                    for (int k = 0; k < 4; ++k) {
                        const int row = ry.i - 1 + k;
                        const long double v = CubicValue(
                            At(roiSrc, srcStep, row, byteOf(cx.i - 1)), At(roiSrc, srcStep, row, byteOf(cx.i)),
                            At(roiSrc, srcStep, row, byteOf(cx.i + 1)), At(roiSrc, srcStep, row, byteOf(cx.i + 2)),
                            cx.t, generic, inBody);
                        p[k] = static_cast<float>(v);  // the row buffers hold floats
                    }
                    out[4 * j + b] =
                        CubicByte(CubicValue(p[0], p[1], p[2], p[3], ry.t, generic, inBody), generic, inBody);
                }
            }
    }
    return plan;
}

}  // namespace vgtest
