// Area averaging in the reference model, from the formulas. Each
// destination pixel is worked out on its own: the destination row's source
// rows with their weights (the row schedule), the destination pixel's
// source columns with theirs (the column groups), then each column's
// weighted sum over the rows and the group's sum over the columns, in the
// precision and order of the variant.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pix_ref_resize.h"

namespace vgtest {
namespace {

// Tolerance added before every floor or truncation. It is also the threshold at or below which a
// leftover fraction of a row or column counts as nothing.
constexpr double kBias = 1e-7;

// One source row or column with its share of the block. whole marks a weight of exactly 1, which
// the sums add without multiplying.
struct Tap {
    int index;
    double weight;
    bool whole;
};

struct Geometry {
    // n is how many ROI columns may be read. Rx and Ry are the whole parts of the block sizes sx
    // and sy, and ex and ey their fractions. areaCase has bit 0 set when sy has a fraction and bit
    // 1 when sx does, so case 0 means both are whole.
    int dstW, dstH, n, Rx, Ry, areaCase;
    int rows;  // the ROI's height: rows at or past it are not read
    double sx, sy, ex, ey, scale;
};

// The rows of every destination row, in the order they are added. A shared
// row whose remaining weight is at most 1e-7 is stepped past.
std::vector<std::vector<Tap>> RowSchedule(const Geometry& g)
{
    std::vector<std::vector<Tap>> rows(g.dstH);
    // With a whole sy, destination row i covers rows i*Ry up to i*Ry + Ry - 1, all at weight 1.
    if (!(g.areaCase & 1)) {
        for (int i = 0; i < g.dstH; ++i)
            for (int r = 0; r < g.Ry; ++r)
                rows[i].push_back({i * g.Ry + r, 1.0, true});
        return rows;
    }
    // p is the row shared with the previous destination row and h the part of it that row took.
    // For example, sy = 2.5 gives row 0 as rows 0, 1 and half of 2, and row 1 as the other half of
    // 2 plus rows 3 and 4.
    int p = 0;
    double h = g.ey;
    for (int i = 0; i < g.dstH; ++i) {
        if (i == 0) {
            for (int r = 0; r < g.Ry; ++r)
                rows[i].push_back({p++, 1.0, true});
            rows[i].push_back({p, g.ey, false});
            continue;
        }
        const double l = 1.0 - h;
        // k counts the whole rows after the shared one. The bias keeps a value like 1.9999999 from
        // flooring to 1, and h may come out a hair below zero, which the test below drops.
        const int k = static_cast<int>(std::floor(g.sy - l + kBias));
        h = (g.sy - l) - k;
        // An l at or below the tolerance means the previous destination row took the shared row
        // whole, so only the index advances.
        if (l > kBias)
            rows[i].push_back({p, l, false});
        ++p;
        for (int r = 0; r < k; ++r)
            rows[i].push_back({p++, 1.0, true});
        if (h > kBias)
            rows[i].push_back({p, h, false});
    }
    return rows;
}

// The columns of every destination pixel: an optional weighted first column,
// a run of whole columns, an optional weighted last column.
struct Group {
    Tap first{-1, 0.0, false};
    int runFrom = 0;
    int runLen = 0;
    Tap last{-1, 0.0, false};
};

std::vector<Group> ColumnGroups(const Geometry& g)
{
    std::vector<Group> groups(g.dstW);
    // With a whole sx, pixel j reads Rx whole columns from j*Rx. The start is clamped to n in 64
    // bits, and columns at or past n read as zero.
    if (!(g.areaCase & 2)) {
        for (int j = 0; j < g.dstW; ++j) {
            groups[j].runFrom = static_cast<int>(std::min<long long>(static_cast<long long>(j) * g.Rx, g.n));
            groups[j].runLen = g.Rx;
        }
        return groups;
    }
    // The first pixel starts at column 0 with Rx whole columns and the fraction ex of column Rx,
    // whatever n is.
    groups[0].runLen = g.Rx;
    groups[0].last = {g.Rx, g.ex, false};
    int x = g.Rx;
    double b = g.ex;
    for (int j = 1; j < g.dstW; ++j) {
        // u is what the previous pixel left of shared column x, k whole columns follow it, and b
        // is this pixel's part of the next shared column. For example, sx = 1.5 gives pixel 1 as
        // half of column 1 plus all of column 2.
        const double u = 1.0 - b;
        const int k = static_cast<int>(std::floor(g.sx - u + kBias));
        b = (g.sx - u) - k;
        if (u > kBias)
            groups[j].first = {x, u, false};
        groups[j].runFrom = x + 1;
        groups[j].runLen = k;
        x += k + 1;
        // A last column at or past n is left out, so its share is never read.
        if (b > kBias && x < g.n)
            groups[j].last = {x, b, false};
    }
    return groups;
}

// memcpy reads the element at any alignment; elem counts elements of T, not bytes.
template <class T>
T Sample(const void* src, int srcStep, int row, size_t elem)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(row) * srcStep + elem * sizeof(T),
                sizeof(T));
    return v;
}

// Sum of a float run in the variant's order; s is the run's first column
// (the lanes start at columns that are multiples of 4).
float RunSum(const std::vector<float>& v, int s, float a, int order, bool oneChannel, bool vectorRun)
{
    const int len = static_cast<int>(v.size());
    auto seq = [&](int from, int to, float acc) {
        for (int i = from; i < to; ++i)
            acc += v[i];
        return acc;
    };
    if (order == 1 && oneChannel && vectorRun) {
        // Columns before the next multiple of 4 go straight into the accumulator, and a run too
        // short for one four-lane step after them is summed in order. For example, s = 5 and len =
        // 10 put columns 5 to 7 in the accumulator, 8 to 11 in the lanes joined as (0 + 2) + (1 +
        // 3), then 12 to 14 in order.
        const int h = (4 - s % 4) % 4;
        if (len < h + 4)
            return seq(0, len, a);
        float lane[4] = {seq(0, h, a), 0, 0, 0};
        const int e = len - (len - h) % 4;
        for (int i = h; i < e; ++i)
            lane[(i - h) % 4] += v[i];
        return seq(e, len, (lane[0] + lane[2]) + (lane[1] + lane[3]));
    }
    if (order == 2 && oneChannel && vectorRun) {
        const int q = (4 - s % 4) % 4;
        if (len < q + 8)
            return seq(0, len, a);
        // Lanes 0 to 3 are the first accumulator, 4 to 7 the second.
        float ab[8] = {seq(0, q, a), 0, 0, 0, 0, 0, 0, 0};
        // end stops after the last whole block of eight. The rest is added in order after the two
        // accumulators are joined lane by lane.
        const int end = q + (len - q) / 8 * 8;
        for (int i = q; i < end; ++i)
            ab[(i - q) % 8] += v[i];
        return seq(end, len, ((ab[0] + ab[4]) + (ab[1] + ab[5])) + ((ab[2] + ab[6]) + (ab[3] + ab[7])));
    }
    // Multi-channel runs under order 2 add even and odd run positions in two sums, join them, then
    // add an odd leftover last.
    if (order == 2 && !oneChannel) {
        float even = a, odd = 0.0f;
        for (int i = 0; i + 1 < len; i += 2) {
            even += v[i];
            odd += v[i + 1];
        }
        const float r = even + odd;
        return len % 2 ? r + v[len - 1] : r;
    }
    return seq(0, len, a);
}

template <class T>
void StoreArea(void* dst, int dstStep, int row, size_t elem, double s, double scale)
{
    T out;
    if constexpr (std::is_same_v<T, float>) {
        out = static_cast<float>(s * scale);
    } else {
        // Integer results round half up by adding 0.5 and truncating, and saturate at the type's
        // maximum.
        const double top = std::is_same_v<T, uint8_t> ? 255.0 : 65535.0;
        const double t = s * scale + 0.5;
        out = static_cast<T>(t >= top ? top : std::trunc(t));
    }
    std::memcpy(static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(row) * dstStep + elem * sizeof(T), &out, sizeof(T));
}

template <class T>
void RunArea(const RefResizeRequest& rq, const Geometry& g, const void* src, int srcStep, void* dst, int dstStep)
{
    // Any channels value other than 1 or 4 is treated as three. ps can exceed nch, as with AC4,
    // which writes three of four elements.
    const int ps = rq.pixelStep, nch = rq.channels == 1 ? 1 : (rq.channels == 4 ? 4 : 3);
    const bool one = nch == 1;
    const int order = rq.areaOrder;
    // With both block sizes whole, 8u and 16u sum exactly in 64-bit integers and skip the float
    // column sums.
    const bool integer = g.areaCase == 0 && !std::is_same_v<T, float>;
    const auto rows = RowSchedule(g);
    const auto groups = ColumnGroups(g);
    // For float one-channel data outside the generic order, in case 0, columns from the last
    // multiple of 16 of n onward are summed in double. For example, n = 37 sends columns 32 to 36
    // there.
    const int tailFrom = order != 0 && std::is_same_v<T, float> && one ? g.n - g.n % 16 : g.n;
    for (int i = 0; i < g.dstH; ++i)
        for (int j = 0; j < g.dstW; ++j)
            for (int ch = 0; ch < nch; ++ch) {
                const size_t outElem = static_cast<size_t>(j) * ps + ch;
                // The weighted sum of column c over the destination row's rows.
                auto column = [&](int c) -> float {
                    // Columns past n count as zero, which also covers a shared first column placed
                    // at or beyond n.
                    if (c >= g.n)
                        return 0.0f;
                    const size_t e = static_cast<size_t>(c) * ps + ch;
                    if (g.areaCase == 0 && c >= tailFrom) {
                        double s = 0.0;
                        for (const Tap& t : rows[i])
                            s += Sample<T>(src, srcStep, t.index, e);
                        return static_cast<float>(s);
                    }
                    float a = 0.0f;
                    for (const Tap& t : rows[i]) {
                        // Scheduled rows at or past the ROI height add nothing.
                        if (t.index >= g.rows)
                            continue;
                        const double v = Sample<T>(src, srcStep, t.index, e);
                        // Case 0 adds plain float values. The generic order adds each weighted
                        // value in double and rounds to float after every step, while the SIMD
                        // orders multiply and add in float.
                        if (g.areaCase == 0)
                            a += static_cast<float>(v);
                        else if (order == 0)
                            a = static_cast<float>(static_cast<double>(a) + (t.whole ? v : t.weight * v));
                        else
                            a += static_cast<float>(t.whole ? v : v * t.weight);
                    }
                    return a;
                };
                const Group& gr = groups[j];
                if (integer) {
                    unsigned long long s = 0;
                    for (int c = gr.runFrom; c < gr.runFrom + gr.runLen && c < g.n; ++c)
                        for (const Tap& t : rows[i])
                            s += Sample<T>(src, srcStep, t.index, static_cast<size_t>(c) * ps + ch);
                    StoreArea<T>(dst, dstStep, i, outElem, static_cast<double>(s), g.scale);
                    continue;
                }
                std::vector<float> run;
                for (int c = gr.runFrom; c < gr.runFrom + gr.runLen; ++c)
                    run.push_back(column(c));
                double s;
                // The generic order adds the weighted edge columns and the run in double, then
                // rounds the total to float once before scaling.
                if (order == 0) {
                    s = gr.first.index >= 0 ? gr.first.weight * column(gr.first.index) : 0.0;
                    for (float v : run)
                        s += v;
                    if (gr.last.index >= 0)
                        s += gr.last.weight * column(gr.last.index);
                    s = static_cast<float>(s);
                } else {
                    const bool partial = (g.areaCase & 2) != 0;
                    // The lane orders apply only when sx has a fraction or both sizes are whole.
                    // With only sy fractional (case 1), the run is added in order.
                    const bool vectorRun = partial || g.areaCase == 0;
                    // The weighted first column starts the float accumulator, so RunSum's head
                    // columns and lane 0 build on it.
                    float a = gr.first.index >= 0 ? static_cast<float>(column(gr.first.index) * gr.first.weight) : 0.0f;
                    // Level 1 adds three and four channels one at a time.
                    a = RunSum(run, gr.runFrom, a, order == 1 && !one ? 0 : order, one, vectorRun);
                    if (gr.last.index >= 0)
                        a += static_cast<float>(column(gr.last.index) * gr.last.weight);
                    s = a;
                }
                StoreArea<T>(dst, dstStep, i, outElem, s, g.scale);
            }
}

bool AxisLength(double f, int roiLen, int dstLen, int* out, bool* widened)
{
    // The bias lets a product such as 2.9999999 reach 3. A length that reaches the requested size
    // is held at it.
    const double v = f * roiLen + kBias;
    *widened = false;
    if (v >= dstLen) {
        *out = dstLen;
        return true;
    }
    *out = static_cast<int>(v);
    if (*out >= 1)
        return true;
    // Below half a pixel the request fails; from half a pixel up to one it becomes a single
    // widened pixel. For example, factor 0.3 on 2 rows gives 0.6000001 and one widened row.
    if (v < 0.5)
        return false;
    *out = 1;
    *widened = true;
    return true;
}

}  // namespace

bool RefAreaRoute(const RefResizeRequest& rq)
{
    return rq.kind == ResizeKindArea && rq.xFactor <= 1.0 && rq.yFactor <= 1.0;
}

RefResizePlan RefResizeArea(const RefResizeRequest& rq, const void* src, int srcStep, void* dst, int dstStep)
{
    // The plan always names the area kind, and its size stays 0 by 0 unless every check passes.
    RefResizePlan plan{RefResizeCheck(rq), ResizeKindArea, 0, 0};
    const PixSize s = rq.srcSize;
    const PixRect r = rq.roi;
    // 16s is refused only after the common checks pass, so their statuses come first.
    if (plan.status == PixStsOk && rq.type == ResizeType16s)
        plan.status = PixStsBadInterpolation;
    if (plan.status != PixStsOk)
        return plan;
    // The ROI is clipped to the image, so a rectangle running past the right or bottom edge
    // resizes only its part inside.
    const int roiW = std::min(r.width, s.width - r.x), roiH = std::min(r.height, s.height - r.y);
    Geometry g{};
    bool wideX, wideY;
    if (!AxisLength(rq.xFactor, roiW, rq.dstSize.width, &g.dstW, &wideX) ||
        !AxisLength(rq.yFactor, roiH, rq.dstSize.height, &g.dstH, &wideY)) {
        plan.status = PixStsTooSmall;
        return plan;
    }
    plan.dstWidth = g.dstW;
    plan.dstHeight = g.dstH;
    // With either image null, only the status and size are reported.
    if (!src || !dst)
        return plan;
    // A destination raised to one pixel is the mean of the whole ROI.
    g.sx = wideX ? roiW : 1.0 / rq.xFactor;
    g.sy = wideY ? roiH : 1.0 / rq.yFactor;
    // scale is the reciprocal of the block's area; a widened axis divides by the ROI length
    // instead of multiplying by its factor.
    g.scale = (wideX ? 1.0 / roiW : rq.xFactor) * (wideY ? 1.0 / roiH : rq.yFactor);
    g.rows = roiH;
    g.Rx = static_cast<int>(std::floor(g.sx));
    g.Ry = static_cast<int>(std::floor(g.sy));
    g.ex = g.sx - g.Rx;
    g.ey = g.sy - g.Ry;
    // n is bounded by trunc((dstW + 1) * sx) + 1 and by the clipped ROI width. For example, sx =
    // 2.5, dstW = 4 and roiW = 11 give min(13, 11) = 11.
    g.n = static_cast<int>(std::min<double>(std::trunc((g.dstW + 1) * g.sx) + 1.0, roiW));
    // A block size counts as whole when its fraction is under the tolerance: value 2 for x and
    // value 1 for y.
    g.areaCase = (g.sx - std::trunc(g.sx) < kBias ? 0 : 2) + (g.sy - std::trunc(g.sy) < kBias ? 0 : 1);
    // Element size in bytes is 1 for 8u, 2 for 16u, and 4 for every other type, which the switch
    // below treats as float.
    const int es = rq.type == ResizeType8u ? 1 : (rq.type == ResizeType16u ? 2 : 4);
    // The source pointer moves to the ROI's first pixel, so all schedule indices are ROI-relative,
    // while dst is written from its own start.
    const void* origin = static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(r.y) * srcStep +
                         static_cast<ptrdiff_t>(r.x) * rq.pixelStep * es;
    switch (rq.type) {
    case ResizeType8u: RunArea<uint8_t>(rq, g, origin, srcStep, dst, dstStep); break;
    case ResizeType16u: RunArea<uint16_t>(rq, g, origin, srcStep, dst, dstStep); break;
    default: RunArea<float>(rq, g, origin, srcStep, dst, dstStep); break;
    }
    return plan;
}

}  // namespace vgtest
