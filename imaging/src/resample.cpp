// The resampling kernels and the two fixed-point passes.
#include "imaging/resample.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "pix/pix_core.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Scales a kernel's base radius by mode: mode 1 gives 0.66 times, mode 2 gives 1.5 times and mode
// 3 gives radiusParam/256 times (for example 384 gives 1.5 times). Any other mode keeps r0.
double RadiusOf(double r0, const SResampleParams& p)
{
    switch (p.radiusMode) {
    case 1: return r0 * 0.66;
    case 2: return r0 * 1.5;
    case 3: return r0 * p.radiusParam / 256.0;
    default: return r0;
    }
}

uint16_t Sat16(uint32_t v)
{
    return v > 0xFFFFu ? 0xFFFFu : static_cast<uint16_t>(v);
}
int32_t SatS16(int64_t v)
{
    return v > 32767 ? 32767 : v < -32768 ? -32768 : static_cast<int32_t>(v);
}

// The geometry of one pass: how far a target position reaches into the
// source and how kernel distances are scaled.
struct PassGeometry {
    // Target samples per source sample, d/s. A value below 1 means shrinking.
    double scale;
    // Source distance covered on each side of a target centre. When shrinking it is widened to
    // radius/scale.
    double support;
    // Multiplies source distances before they reach the kernel. When shrinking it is the scale, so
    // the kernel sees distances in target units.
    double weightScale;
};

// Example: s=100, d=50, radius 1 gives scale 0.5, support 2 and weightScale 0.5. When enlarging,
// support stays at radius and weightScale stays at 1.
PassGeometry GeometryOf(int s, int d, double radius)
{
    PassGeometry g{static_cast<double>(d) / s, radius, 1.0};
    if (g.scale < 1.0) {
        g.support = radius / g.scale;
        g.weightScale = g.scale;
    }
    return g;
}

// Normalised weights of the taps first .. first + taps - 1 for target
// position i; taps at source index s or beyond weigh 0. False when all weigh 0.
bool TapWeights(const CResampleKernel& k, const PassGeometry& g, int s, int i, int taps, int* first,
                std::vector<double>& w)
{
    // Centre of target i in source coordinates, with no half-sample offset. Example: i=3, scale
    // 0.5 gives c=6; with support 2, f = round(4) = 4.
    const double c = i / g.scale;
    int f = static_cast<int>(std::round(c - g.support));
    // Near the top or left edge the window is clamped to start at 0. It still spans `taps`
    // positions, so it reaches further past c on the far side.
    if (f < 0)
        f = 0;
    *first = f;
    w.assign(static_cast<size_t>(taps), 0.0);
    double sum = 0.0;
    for (int t = 0; t < taps; ++t) {
        // Taps past the source end keep weight 0 and stay out of the sum, so the weights that
        // remain are renormalised to sum to 1.
        if (f + t >= s)
            continue;
        w[t] = k.Weight(std::fabs(c - (f + t)) * g.weightScale);
        sum += w[t];
    }
    // Returning false here avoids dividing by zero when no tap falls inside the kernel's reach.
    if (sum == 0.0)
        return false;
    for (double& v : w)
        v /= sum;
    return true;
}
}  // namespace

namespace CFilters {

double CBoxFilter::Weight(double x) const
{
    // Weighs 1 anywhere within the radius, edges included.
    return std::fabs(x) <= m_radius ? 1.0 : 0.0;
}

double CBilinearFilter::Weight(double x) const
{
    // A triangle that peaks at the radius value when x is 0. TapWeights normalises the height
    // away.
    const double v = m_radius - std::fabs(x);
    return v > 0.0 ? v : 0.0;
}

double CBlackmanFilter::Weight(double x) const
{
    if (std::fabs(x) > m_radius)
        return 0.0;
    const double n = (10.0 * x + m_radius) / (20.0 * m_radius);
    // Weights need not sum to 1 here, because TapWeights divides by their sum.
    return 0.42 + 0.5 * std::cos(2.0 * kPi * n) + 0.08 * std::cos(4.0 * kPi * n);
}

double CHammingFilter::Weight(double x) const
{
    if (std::fabs(x) > m_radius)
        return 0.0;
    // Handles x == 0 on its own so the sinc term never divides by zero.
    const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    return (0.54 + 0.46 * std::cos(2.0 * kPi * x)) * sinc;
}

double CGaussianFilter::Weight(double x) const
{
    if (std::fabs(x) > m_radius)
        return 0.0;
    // A normal density with m_sigma, cut to zero outside the radius.
    return std::exp(-x * x / (2.0 * m_sigma * m_sigma)) / (std::sqrt(2.0 * kPi) * m_sigma);
}

}  // namespace CFilters

HRESULT CResampleKernel::Select(const SResampleParams& params)
{
    // S_FALSE means the current kernel already matches: same kind and radius mode, with
    // radiusParam compared only in mode 3. Prepare uses this to keep its tables.
    if (m_kernel && params.kind == m_params.kind && params.radiusMode == m_params.radiusMode &&
        (params.radiusMode != 3 || params.radiusParam == m_params.radiusParam))
        return S_FALSE;
    // The old kernel is dropped before the new one is built. An unknown kind (E_INVALIDARG) or a
    // failed allocation (E_OUTOFMEMORY) therefore leaves no kernel, so the next Select rebuilds.
    delete m_kernel;
    m_kernel = nullptr;
    m_params = SResampleParams{};
    CFilters::CBaseFilter* k = nullptr;
    switch (params.kind) {
    case ResampleKernelBox: k = new (std::nothrow) CFilters::CBoxFilter(RadiusOf(0.5, params)); break;
    case ResampleKernelBilinear: k = new (std::nothrow) CFilters::CBilinearFilter(RadiusOf(1.0, params)); break;
    case ResampleKernelBlackman: k = new (std::nothrow) CFilters::CBlackmanFilter(RadiusOf(1.3, params)); break;
    case ResampleKernelHamming: k = new (std::nothrow) CFilters::CHammingFilter(RadiusOf(1.0, params)); break;
    case ResampleKernelGaussian: k = new (std::nothrow) CFilters::CGaussianFilter(RadiusOf(1.0, params)); break;
    default: return E_INVALIDARG;
    }
    if (!k)
        return E_OUTOFMEMORY;
    m_kernel = k;
    m_params = params;
    return S_OK;
}

HRESULT CResampleBuffer::SetSize(int n)
{
    if (n < 0)
        return E_INVALIDARG;
    // Capacities are kept at multiples of 8, so the block's growth rule sees
    // the same "large enough" as for n itself.
    const HRESULT hr = m_block.SetSize(static_cast<DWORD>((static_cast<int64_t>(n) + 7) & ~int64_t{7}));
    // After a failed resize the size reads 0. Resize then skips the fill, and callers see an empty
    // buffer.
    m_size = FAILED(hr) ? 0 : n;
    return hr;
}

HRESULT CResampleBuffer::Resize(int n, bool fill, BYTE value)
{
    const HRESULT hr = SetSize(n);
    // Fills only the m_size requested bytes, not the padding up to the multiple of 8.
    if (SUCCEEDED(hr) && fill && m_size)
        std::memset(m_block.Data(), value, static_cast<size_t>(m_size));
    return hr;
}

void CResampleBuffer::Free()
{
    m_block.Free();
    m_size = 0;
}

HRESULT CVertResampler::Prepare(int srcHeight, int dstHeight, const SResampleParams& params)
{
    HRESULT hr = m_kernel.Select(params);
    if (FAILED(hr)) {
        m_valid = false;
        return hr;
    }
    // Kernel and sizes unchanged: the records are kept and S_FALSE is returned.
    if (hr == S_FALSE && m_valid && m_srcSize == srcHeight && m_dstSize == dstHeight)
        return S_FALSE;
    m_valid = false;
    // The sizes are stored before they are validated. m_valid stays false on every early return
    // below, so Run refuses to work.
    m_srcSize = srcHeight;
    m_dstSize = dstHeight;
    if (srcHeight <= 0 || dstHeight <= 0)
        return E_INVALIDARG;
    const PassGeometry g = GeometryOf(srcHeight, dstHeight, m_kernel.GetRadius());
    // Example: bilinear radius 1, shrinking 100 rows to 50 gives support 2, reach 2 and 5 taps.
    const int reach = static_cast<int>(std::ceil(g.support));
    const int taps = 2 * reach + 1;
    // A record is an 8-byte head plus 8 bytes per tap. (reach+1)*16 equals 8 + 8*(2*reach+1), the
    // size when every tap is kept.
    const int64_t bytes = int64_t{reach + 1} * dstHeight * 16;
    if (bytes > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    hr = m_records.Resize(static_cast<int>(bytes), true, 0);
    if (FAILED(hr))
        return hr;
    std::vector<double> w;
    BYTE* rec = m_records.Data();
    for (int i = 0; i < dstHeight; ++i) {
        int f;
        if (!TapWeights(m_kernel, g, srcHeight, i, taps, &f, w))
            return E_FAIL;
        std::vector<uint16_t> q;
        int lead = 0;
        for (int t = 0; t < taps; ++t) {
            // Weights become 8.8 fixed point, so 1.0 becomes 256. Leading zeros are skipped, and
            // each one moves the first source row down by one.
            const uint16_t v = static_cast<uint16_t>(static_cast<int>(std::round(w[t] * 256.0)));
            if (q.empty() && v == 0) {
                ++lead;
                continue;
            }
            q.push_back(v);
        }
        // Zeros after the last weight are not taps; zeros between weights
        // stay so that every weight keeps its row.
        while (!q.empty() && q.back() == 0)
            q.pop_back();
        if (q.empty())
            return E_FAIL;
        // The head holds the first source row actually weighted and the number of weights kept.
        const int32_t head[2] = {f + lead, static_cast<int32_t>(q.size())};
        std::memcpy(rec, head, sizeof head);
        rec += 8;
        // Weights are written last tap first, each repeated in four 16-bit lanes.
        for (size_t t = q.size(); t-- > 0;) {
            const uint64_t lanes = uint64_t{q[t]} * 0x0001000100010001ull;
            std::memcpy(rec, &lanes, 8);
            rec += 8;
        }
    }
    m_valid = true;
    return S_OK;
}

HRESULT CVertResampler::Run(const BYTE* src, BYTE* dst, int widthBytes, int srcStep, int dstStep) const
{
    if (!m_valid)
        return E_UNEXPECTED;
    const BYTE* rec = m_records.Data();
    for (int i = 0; i < m_dstSize; ++i) {
        int32_t head[2];
        std::memcpy(head, rec, sizeof head);
        rec += 8;
        const int n = head[1];
        std::vector<uint16_t> q(static_cast<size_t>(n));
        for (int t = 0; t < n; ++t) {
            uint64_t lanes;
            // Reading back reversed lets q[t] pair with source row head[0] + t. Only the low lane
            // is used.
            std::memcpy(&lanes, rec + 8 * (n - 1 - t), 8);  // stored last tap first
            q[t] = static_cast<uint16_t>(lanes);
        }
        rec += 8 * n;
        BYTE* out = dst + static_cast<ptrdiff_t>(i) * dstStep;
        const BYTE* first = src + static_cast<ptrdiff_t>(head[0]) * srcStep;
        for (int x = 0; x < widthBytes; ++x) {
            uint16_t acc = 0;
            for (int t = 0; t < n; ++t)
                acc = Sat16(uint32_t{acc} + Sat16(uint32_t{first[static_cast<ptrdiff_t>(t) * srcStep + x]} * q[t]));
            // Adding 128 and shifting by 8 rounds 8.8 back to a byte. Example: acc 32768 gives
            // 128.
            const int v = Sat16(uint32_t{acc} + 128) >> 8;
            out[x] = static_cast<BYTE>(v > 255 ? 255 : v);
        }
    }
    return S_OK;
}

HRESULT CHorzResampler::Prepare(int srcWidth, int dstWidth, const SResampleParams& params)
{
    HRESULT hr = m_kernel.Select(params);
    if (FAILED(hr)) {
        m_valid = false;
        return hr;
    }
    if (hr == S_FALSE && m_valid && m_srcSize == srcWidth && m_dstSize == dstWidth)
        return S_OK;
    m_valid = false;
    m_srcSize = srcWidth;
    m_dstSize = dstWidth;
    if (srcWidth <= 0 || dstWidth <= 0)
        return E_INVALIDARG;
    PassGeometry g = GeometryOf(srcWidth, dstWidth, m_kernel.GetRadius());
    int taps = 2 * static_cast<int>(std::ceil(g.support)) + 1;
    // Five or fewer natural taps use 4-tap mode, with 3 taps kept as 3 and 4 or 5 cut to 4. More
    // than 8 are cut to 8 with support forced to 4, so the window runs from round(c-4) to 7 past
    // it. Weight the cut taps would have had goes to the rest through renormalisation.
    m_fourTap = taps <= 5;
    if (m_fourTap) {
        taps = taps < 4 ? taps : 4;
    } else if (taps > 8) {
        taps = 8;
        g.support = 4.0;
    }
    const int per = m_fourTap ? 4 : 8;
    if (int64_t{dstWidth} * per > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    // m_weights holds `per` weight bytes per target column, zero-filled so unused slots add
    // nothing. m_first holds each column's 4-byte first source index.
    if (FAILED(hr = m_weights.Resize(dstWidth * per, true, 0)) || FAILED(hr = m_first.SetSize(dstWidth * 4)))
        return hr;
    std::vector<double> w;
    for (int j = 0; j < dstWidth; ++j) {
        int32_t f;
        if (!TapWeights(m_kernel, g, srcWidth, j, taps, &f, w))
            return E_FAIL;
        std::memcpy(m_first.Data() + 4 * j, &f, 4);
        for (int t = 0; t < taps; ++t)
            m_weights.Data()[j * per + t] = static_cast<BYTE>(static_cast<int>(std::round(w[t] * 128.0)) & 0xFF);
    }
    m_valid = true;
    return S_OK;
}

HRESULT CHorzResampler::Run(const BYTE* src, BYTE* dst, int rows, int srcStep, int dstStep) const
{
    if (!m_valid)
        return E_UNEXPECTED;
    const int per = m_fourTap ? 4 : 8;
    for (int y = 0; y < rows; ++y) {
        const BYTE* in = src + static_cast<ptrdiff_t>(y) * srcStep;
        BYTE* out = dst + static_cast<ptrdiff_t>(y) * dstStep;
        for (int j = 0; j < m_dstSize; ++j) {
            int32_t f;
            std::memcpy(&f, m_first.Data() + 4 * j, 4);
            const BYTE* wt = m_weights.Data() + j * per;
            int64_t total = 0;
            // Taps are taken in pairs. Each pair's sum saturates to signed 16 bits before it joins
            // the total.
            for (int t = 0; t < per; t += 2) {
                // Taps past the row weigh 0 and are not read.
                const int64_t a = f + t < m_srcSize ? int64_t{in[f + t]} * wt[t] : 0;
                const int64_t b = f + t + 1 < m_srcSize ? int64_t{in[f + t + 1]} * wt[t + 1] : 0;
                total += SatS16(a + b);
            }
            const uint16_t sum = static_cast<uint16_t>(SatS16(total));
            // Adding 64 and shifting by 7 rounds back to a byte. Example: 128 times 128 is 16384,
            // which gives 128.
            const int v = Sat16(uint32_t{sum} + 64) >> 7;
            out[j] = static_cast<BYTE>(v > 255 ? 255 : v);
        }
    }
    return S_OK;
}

HRESULT ResampleImage(const BYTE* src, BYTE* dst, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int srcStep,
                      int dstStep, const SResampleParams& params, void* scratch)
{
    if (!src || !dst)
        return E_POINTER;
    // A zero dimension takes its partner's value, so 0 means unchanged. A step below the width is
    // raised to the width.
    if (srcWidth == 0)
        srcWidth = dstWidth;
    if (dstWidth == 0)
        dstWidth = srcWidth;
    if (srcHeight == 0)
        srcHeight = dstHeight;
    if (dstHeight == 0)
        dstHeight = srcHeight;
    if (srcStep < srcWidth)
        srcStep = srcWidth;
    if (dstStep < dstWidth)
        dstStep = dstWidth;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return E_INVALIDARG;

    // Each pass runs only when its dimension changes. When neither changes, rows are copied as
    // they are.
    const bool vertical = srcHeight != dstHeight;
    const bool horizontal = srcWidth != dstWidth;
    // The resamplers are local, so their tables are built anew on each call.
    CVertResampler vert;
    CHorzResampler horz;
    HRESULT hr;
    if (vertical && FAILED(hr = vert.Prepare(srcHeight, dstHeight, params)))
        return hr;
    if (horizontal && FAILED(hr = horz.Prepare(srcWidth, dstWidth, params)))
        return hr;
    CResampleBuffer own;
    BYTE* mid = static_cast<BYTE*>(scratch);
    // The intermediate image holds dstHeight rows spaced srcStep apart, each srcWidth bytes wide.
    // A caller's scratch must hold that much; the buffer made here is twice dstHeight*srcStep.
    if (vertical && horizontal && !mid) {
        const int64_t bytes = int64_t{dstHeight} * srcStep * 2;
        if (bytes > 0x7FFFFFFF)
            return E_OUTOFMEMORY;
        if (FAILED(hr = own.SetSize(static_cast<int>(bytes))))
            return hr;
        mid = own.Data();
    }
    if (vertical) {
        // With only the vertical pass, output goes straight into dst at dstStep.
        hr = horizontal ? vert.Run(src, mid, srcWidth, srcStep, srcStep)
                        : vert.Run(src, dst, srcWidth, srcStep, dstStep);
        if (FAILED(hr))
            return hr;
    }
    if (horizontal)
        return horz.Run(vertical ? mid : src, dst, dstHeight, srcStep, dstStep);
    if (!vertical) {
        for (int y = 0; y < dstHeight; ++y)
            PixCopy8u(src + static_cast<ptrdiff_t>(y) * srcStep, dst + static_cast<ptrdiff_t>(y) * dstStep, dstWidth);
    }
    return S_OK;
}
