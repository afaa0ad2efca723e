#include "pix_ref_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vgtest {
namespace {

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
            step = 1.0 / f;
            start = 0.5 * step;
        } else {
            step = f * roiLen > 1.0 ? (roiLen - 1) / (f * roiLen - 1.0) : 0.0;
            start = 0.0;
        }
    } else {
        const double n = std::trunc((nearest ? roiLen : roiLen - 1) / f + kBias) + (nearest ? 0 : 1);
        a.count = static_cast<int>(std::clamp(n, 1.0, static_cast<double>(dstLen)));
        step = f;
        start = nearest ? 0.5 * f : 0.0;
    }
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
    const double v = std::trunc(p + kBias);
    return static_cast<int>(std::clamp(v, static_cast<double>(first), static_cast<double>(last)));
}

// Linear: left (upper) tap, its Q14 weight pair's second weight and the float
// fraction.
struct Tap {
    int k;
    int w;   // Q14 weight of the second tap
    float t; // fraction for 32f
};
Tap LinearTap(double p, int last)
{
    const int k = static_cast<int>(std::trunc(p + kBias));
    if (k == last)
        return {k - 1, 16384, 1.0f};
    const int w = static_cast<int>(std::trunc((p - k) * 16384.0 + kBias));
    return {k, std::max(w, 0), static_cast<float>(p - k)};
}

int FloorShift(long long x, int s)
{
    return static_cast<int>(static_cast<long long>(std::floor(static_cast<double>(x) / static_cast<double>(1LL << s))));
}

template <class T>
T At(const void* src, int srcStep, int row, int elem)
{
    T v;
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
                Put<T>(dst, dstStep, i, j * ps + c, v);
            }
        }
    }
}

} // namespace

PixStatus RefResizeCheck(const RefResizeRequest& rq)
{
    const PixSize s = rq.srcSize;
    const PixRect r = rq.roi;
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
    if ((s.width < 8 || s.height < 8) && plan.kind == ResizeKindLanczos)
        plan.kind = ResizeKindCubic;
    if ((s.width < 4 || s.height < 4) && plan.kind == ResizeKindCubic)
        plan.kind = ResizeKindLinear;
    if (s.width < 2 || s.height < 2)
        plan.kind = ResizeKindNearest;
    if (rq.type == ResizeType16s && (plan.kind == ResizeKindCubic || plan.kind == ResizeKindLanczos)) {
        plan.status = PixStsBadInterpolation;
        return plan;
    }
    const bool nearest = plan.kind == ResizeKindNearest;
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
    const RefResizePlan plan = RefResizePlanOf(rq);
    if (plan.status != PixStsOk || (plan.kind != ResizeKindNearest && plan.kind != ResizeKindLinear))
        return plan;
    const bool nearest = plan.kind == ResizeKindNearest;
    const int roiW = std::min(rq.roi.width, rq.srcSize.width - rq.roi.x);
    const int roiH = std::min(rq.roi.height, rq.srcSize.height - rq.roi.y);
    const RefAxis xs = PlanAxis(rq.xFactor, roiW, rq.dstSize.width, nearest, rq.sizeMode, rq.xShift);
    const RefAxis ys = PlanAxis(rq.yFactor, roiH, rq.dstSize.height, nearest, rq.sizeMode, rq.yShift);
    switch (rq.type) {
    case ResizeType8u:
        Run<uint8_t>(rq, plan, xs, ys, src, srcStep, dst, dstStep);
        break;
    case ResizeType16u:
        Run<uint16_t>(rq, plan, xs, ys, src, srcStep, dst, dstStep);
        break;
    case ResizeType16s:
        Run<int16_t>(rq, plan, xs, ys, src, srcStep, dst, dstStep);
        break;
    default:
        Run<float>(rq, plan, xs, ys, src, srcStep, dst, dstStep);
        break;
    }
    return plan;
}

} // namespace vgtest
