// Reference frame scaler and resampler.
#include "frame_ref_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/frame_convert.h"
#include "imaging/frame_format.h"
#include "pix_ref_core.h"
#include "pix_ref_filter.h"
#include "pix_ref_layout.h"
#include "pix_ref_resize.h"

namespace vgtest {

namespace {
constexpr double kPi = 3.14159265358979323846;

// A negative nHeight still gives a positive row count.
int Rows(const tagPicProps* f)
{
    return f->nHeight < 0 ? -f->nHeight : f->nHeight;
}
// The packed YUV path doubles this value to get the byte stride of a row.
int RowWidth(const tagPicProps* f)
{
    return static_cast<int>(f->nRowWidth ? f->nRowWidth : f->nWidth);
}

// Normalised weights of the taps f .. f + n - 1 around position i.
bool Weights(int kind, double radius, int S, int D, int i, int n, double support, double ws, int* first,
             std::vector<double>& w)
{
    // c maps target index i into source coordinates with no half-pixel offset. For S=4, D=8, i=3
    // it gives scale 2 and c 1.5, and with support 1 the first tap is round(0.5) = 1. Taps at or
    // past S keep weight 0 and are left out of the sum. A zero sum returns false; otherwise the
    // weights are normalised to add up to 1.
    const double scale = static_cast<double>(D) / S;
    const double c = i / scale;
    *first = std::max(0, static_cast<int>(std::round(c - support)));
    w.assign(n, 0.0);
    double sum = 0;
    for (int t = 0; t < n; ++t)
        if (*first + t < S)
            sum += w[t] = RefResampleWeight(kind, radius, std::fabs(c - (*first + t)) * ws);
    if (sum == 0)
        return false;
    for (double& v : w)
        v /= sum;
    return true;
}

void Support(double radius, int S, int D, double* support, double* ws)
{
    // When shrinking, the kernel is stretched: the support grows by 1/scale and distances are
    // multiplied by ws. For radius 1, S=8, D=4 this gives support 2 and ws 0.5. When enlarging,
    // both stay as given.
    const double scale = static_cast<double>(D) / S;
    *support = radius;
    *ws = 1.0;
    if (scale < 1) {
        *support = radius / scale;
        *ws = scale;
    }
}

// Only the top is capped at 65535.
int Sat16(int64_t v)
{
    return v > 65535 ? 65535 : static_cast<int>(v);
}
int64_t SatS16(int64_t v)
{
    return std::clamp<int64_t>(v, -32768, 32767);
}
}  // namespace

// Radius mode 1 multiplies the base radius by 0.66, mode 2 by 1.5, and mode 3 by radiusParam/256,
// so 256 keeps the base. For example, kind 65 with mode 2 gives 1.95.
double RefResampleRadius(int kind, int radiusMode, int radiusParam)
{
    double r0;
    switch (kind) {
    case 0: r0 = 0.5; break;
    case 64:
    case 66:
    case 67: r0 = 1.0; break;
    case 65: r0 = 1.3; break;
    default: return -1;
    }
    return radiusMode == 1 ? r0 * 0.66 : radiusMode == 2 ? r0 * 1.5 : radiusMode == 3 ? r0 * radiusParam / 256.0 : r0;
}

// Kind 0 is a box and 64 a triangle r - |x|. 65 applies the 0.42/0.5/0.08 cosine terms at n, and
// 66 is a 0.54/0.46 cosine window times sinc, with sinc taken as 1 at x = 0. Every other kind
// falls to a Gaussian with sigma 0.44. Every kind except 64 is cut off beyond r.
double RefResampleWeight(int kind, double r, double x)
{
    const double ax = std::fabs(x);
    switch (kind) {
    case 0: return ax <= r ? 1 : 0;
    case 64: return std::max(r - ax, 0.0);
    case 65: {
        if (ax > r)
            return 0;
        const double n = (10 * x + r) / (20 * r);
        return 0.42 + 0.5 * std::cos(2 * kPi * n) + 0.08 * std::cos(4 * kPi * n);
    }
    case 66:
        if (ax > r)
            return 0;
        return (0.54 + 0.46 * std::cos(2 * kPi * x)) * (x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x));
    default: {
        if (ax > r)
            return 0;
        const double sigma = 0.44;
        return std::exp(-x * x / (2 * sigma * sigma)) / (std::sqrt(2 * kPi) * sigma);
    }
    }
}

bool RefVerticalTaps(int kind, double radius, int S, int D, int i, RefTaps* taps)
{
    double support, ws;
    Support(radius, S, D, &support, &ws);
    // There are 2*ceil(support)+1 taps; for support 1 that is 3.
    const int n = 2 * static_cast<int>(std::ceil(support)) + 1;
    std::vector<double> w;
    if (!Weights(kind, radius, S, D, i, n, support, ws, &taps->first, w))
        return false;
    taps->weight.assign(n, 0);
    bool any = false;
    for (int t = 0; t < n; ++t) {
        // Weights are rounded to Q8, so 0.25, 0.5 and 0.25 become 64, 128 and 64. If every rounded
        // weight is zero, the function returns false.
        taps->weight[t] = static_cast<uint16_t>(static_cast<int>(std::round(w[t] * 256)));
        any = any || taps->weight[t] != 0;
    }
    return any;
}

bool RefHorizontalTaps(int kind, double radius, int S, int D, int j, RefTaps* taps)
{
    double support, ws;
    Support(radius, S, D, &support, &ws);
    int n = 2 * static_cast<int>(std::ceil(support)) + 1;
    // Supports that give up to 5 taps use a 4-slot form holding at most 4 taps, so n = 5 drops its
    // last tap. 6 to 8 taps use 8 slots. More than 8 taps are cut to 8, with the support set to 4,
    // so the first tap becomes round(c - 4).
    const int form = n <= 5 ? 4 : 8;
    if (n <= 5)
        n = std::min(n, 4);
    else if (n > 8) {
        n = 8;
        support = 4;
    }
    std::vector<double> w;
    if (!Weights(kind, radius, S, D, j, n, support, ws, &taps->first, w))
        return false;
    taps->weight.assign(form, 0);
    for (int t = 0; t < n; ++t)
        taps->weight[t] = static_cast<int>(std::round(w[t] * 128)) & 0xFF;
    return true;
}

HRESULT RefResampleImage(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh, int sstep, int dstep,
                         int kind, int radiusMode, int radiusParam)
{
    if (!src || !dst)
        return E_POINTER;
    // A zero size on either side takes the other side's value, and each step is raised to at least
    // its width. An unknown kind is accepted only when the sizes are equal, which is a plain copy.
    sw = sw ? sw : dw;
    dw = dw ? dw : sw;
    sh = sh ? sh : dh;
    dh = dh ? dh : sh;
    sstep = std::max(sstep, sw);
    dstep = std::max(dstep, dw);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return E_INVALIDARG;
    const double r = RefResampleRadius(kind, radiusMode, radiusParam);
    if (r < 0 && (sw != dw || sh != dh))
        return E_INVALIDARG;
    // The vertical result, source width wide.
    std::vector<uint8_t> mid;
    const uint8_t* rows = src;
    int rowStep = sstep;
    if (sh != dh) {
        std::vector<RefTaps> taps(dh);
        for (int i = 0; i < dh; ++i)
            if (!RefVerticalTaps(kind, r, sh, dh, i, &taps[i]))
                return E_FAIL;
        // The horizontal taps are checked before the vertical pass runs, so a failing horizontal
        // position returns E_FAIL before any work is done.
        if (sw != dw) {
            RefTaps probe;
            for (int j = 0; j < dw; ++j)
                if (!RefHorizontalTaps(kind, r, sw, dw, j, &probe))
                    return E_FAIL;
        }
        mid.assign(static_cast<size_t>(dh) * sw, 0);
        for (int i = 0; i < dh; ++i)
            for (int x = 0; x < sw; ++x) {
                // Each product and the running sum are capped at 65535. Rows past sh and zero
                // weights are skipped.
                int acc = 0;
                for (size_t t = 0; t < taps[i].weight.size(); ++t) {
                    const int k = taps[i].first + static_cast<int>(t);
                    if (k >= sh || taps[i].weight[t] == 0)
                        continue;
                    acc = Sat16(int64_t{acc} +
                                Sat16(int64_t{src[static_cast<ptrdiff_t>(k) * sstep + x]} * taps[i].weight[t]));
                }
                // Adding 128 and shifting by 8 rounds the Q8 sum. For pixels 100, 200, 100 with
                // weights 64, 128, 64: 38400 + 128 = 38528, and 38528 >> 8 = 150.
                mid[static_cast<size_t>(i) * sw + x] = static_cast<uint8_t>(std::min(Sat16(acc + 128) >> 8, 255));
            }
        // The horizontal pass or the copy then reads the intermediate at a stride of sw.
        rows = mid.data();
        rowStep = sw;
    }
    if (sw != dw) {
        std::vector<RefTaps> taps(dw);
        for (int j = 0; j < dw; ++j)
            if (!RefHorizontalTaps(kind, r, sw, dw, j, &taps[j]))
                return E_FAIL;
        for (int y = 0; y < dh; ++y)
            for (int j = 0; j < dw; ++j) {
                const RefTaps& tp = taps[j];
                int64_t total = 0;
                // Taps are summed in pairs, and each pair is clamped to signed 16 bits. Two taps
                // of 200 at weight 128 give 51200, which becomes 32767. For 100, 200, 100 with
                // weights 32, 64, 32, 0, the pairs are 16000 and 3200, for a total of 19200.
                for (size_t t = 0; t < tp.weight.size(); t += 2) {
                    int64_t pair = 0;
                    for (size_t u = t; u < t + 2; ++u)
                        if (tp.first + static_cast<int>(u) < sw)
                            pair += int64_t{rows[static_cast<ptrdiff_t>(y) * rowStep + tp.first + u]} * tp.weight[u];
                    total += SatS16(pair);
                }
                // The clamped total is read as unsigned 16 bits, rounded with +64 >> 7 and capped
                // at 255. The example total gives (19200 + 64) >> 7 = 150.
                const int sum = static_cast<uint16_t>(SatS16(total));
                dst[static_cast<ptrdiff_t>(y) * dstep + j] = static_cast<uint8_t>(std::min(Sat16(sum + 64) >> 7, 255));
            }
    } else if (sh != dh) {
        // Only the height changed, so the vertical result is copied dw wide.
        ref::copyImage(rows, rowStep, dst, dstep, dw, dh);
    } else {
        ref::copyImage(src, sstep, dst, dstep, dw, dh);
    }
    return S_OK;
}

namespace {

// A resize through the reference model; the status it gives.
PixStatus Resize(int ch, const uint8_t* image, PixSize size, int step, PixRect roi, uint8_t* dst, int dstStep,
                 PixSize dstSize, double xF, double yF, int kind, int variant)
{
    RefResizeRequest rq{size, roi, dstSize, xF, yF};
    // The sample step and the channel count are both ch. Variant 0 uses integer math; variant 1
    // uses area order 1, and any other variant area order 2.
    rq.pixelStep = rq.channels = ch;
    rq.kind = kind;
    rq.floatMath = variant != 0;
    rq.areaOrder = variant == 0 ? 0 : (variant == 1 ? 1 : 2);
    return RefResize(rq, image, step, dst, dstStep).status;
}

// Holds one call's sizes, factors and plane-0 output so that Plane0 and Sharpen can share them.
// work is filled only when sharpen is nonzero.
struct RefCall {
    RefCall(int m, int sh, int v) : mode(m), sharpen(sh), variant(v) {}
    int mode, sharpen, variant, ch = 1, kind = 0;
    int roiX = 0, roiY = 0, roiW = 0, roiH = 0, dstW = 0, dstH = 0;
    double xF = 1, yF = 1;
    int dstStep0 = 0;
    uint8_t* dst0 = nullptr;
    std::vector<uint8_t> work;  // the scaled plane before its sharpen

    void Sharpen()
    {
        // The plain copy comes first so that the edge rows and columns keep their unsharpened
        // values. Only the interior, dstW-2 by dstH-2 and starting one row and one pixel in, is
        // convolved.
        ref::copyImage(work.data(), dstStep0, dst0, dstStep0, dstW * ch, dstH);
        if (dstW < 3 || dstH < 3)
            return;
        int32_t k[9];
        int div;
        // The 3x3 kernel and its divisor come from the sharpen amount. Variant 0 convolves with
        // the Double reciprocal, all others with Single.
        ref::ScalerKernel(sharpen, k, &div);
        const ptrdiff_t o = dstStep0 + ch;
        ref::Convolve(work.data() + o, dstStep0, dst0 + o, dstStep0, dstW - 2, dstH - 2, ch, k, 3, 3, 1, 1, div,
                      variant == 0 ? ref::Reciprocal::Double : ref::Reciprocal::Single);
    }

    // Plane 0: `image` is the image's first pixel (region roiX, roiY),
    // `origin` the rectangle's first pixel.
    PixStatus Plane0(const uint8_t* image, const uint8_t* origin, PixSize size, int step)
    {
        uint8_t* out = dst0;
        // With sharpening, the scale writes into work and Sharpen then fills dst0 from it.
        if (sharpen) {
            work.assign(static_cast<size_t>(dstStep0) * dstH, 0);
            out = work.data();
        }
        PixStatus st;
        // Mode 35 first resamples vertically over roiW*ch byte columns, from roiH to dstH rows,
        // using kind 64 with sharpening and 67 without. It then scales horizontally through Resize
        // with yF 1 and kind 4.
        if (mode == 35) {
            std::vector<uint8_t> vert(static_cast<size_t>(step) * dstH, 0);
            const HRESULT hr =
                RefResampleImage(origin, vert.data(), roiW * ch, roiH, roiW * ch, dstH, step, step, sharpen ? 64 : 67);
            if (FAILED(hr))
                return static_cast<PixStatus>(hr);
            st = Resize(ch, vert.data(), {roiW, dstH}, step, {0, 0, roiW, dstH}, out, dstStep0, {dstW, dstH}, xF, 1.0,
                        4, variant);
        } else if (mode >= 64 && ch == 1) {
            const HRESULT hr = RefResampleImage(origin, out, roiW, roiH, dstW, dstH, step, dstStep0, mode);
            st = FAILED(hr) ? static_cast<PixStatus>(hr) : 0;
        } else {
            st = Resize(ch, image, size, step, {roiX, roiY, roiW, roiH}, out, dstStep0, {dstW, dstH}, xF, yF,
                        mode >= 64 ? 4 : kind, variant);
        }
        if (st == 0 && sharpen)
            Sharpen();
        return st;
    }
};

HRESULT Result(PixStatus st)
{
    // Zero and negative statuses pass through as HRESULTs. A positive status keeps its low 16 bits
    // under 0x80070000, so 5 becomes 0x80070005.
    return st <= 0 ? st : static_cast<HRESULT>(0x80070000u | (st & 0xFFFF));
}

// These are the orders of a packed 4:2:2 pair: YUY2 starts with luma, UYVY with a chroma sample.
const vgref::Sample kYuy2[4] = {vgref::Sample::Y0, vgref::Sample::P1, vgref::Sample::Y1, vgref::Sample::P2};
const vgref::Sample kUyvy[4] = {vgref::Sample::P1, vgref::Sample::Y0, vgref::Sample::P2, vgref::Sample::Y1};

}  // namespace

HRESULT RefScaleFrame(const BYTE* src, BYTE* dst, const tagPicProps* sp, const tagPicProps* dp, const RECT* srcRect,
                      const RECT* dstRect, int mode, int sharpen, int variant)
{
    if (!src || !dst || !sp || !dp || sp->fccType != dp->fccType)
        return E_INVALIDARG;
    int sOff[3], sStep[3], dOff[3], dStep[3];
    bool sUp = false, dUp = false;
    if (!GetFramePlaneLayout(sp, sOff, sStep, &sUp, true) || !GetFramePlaneLayout(dp, dOff, dStep, &dUp, true))
        return E_INVALIDARG;
    RECT rs, rd;
    // Any result other than S_OK is returned, including other success codes.
    const HRESULT hr = ComputeFrameRects(sp, dp, &rs, &rd, true, srcRect, dstRect);
    if (hr != S_OK)
        return hr;
    RefCall c(mode, std::clamp(sharpen, -50, 50), variant);
    c.roiW = rs.right - rs.left;
    c.roiH = rs.bottom - rs.top;
    c.dstW = rd.right - rd.left;
    c.dstH = rd.bottom - rd.top;
    c.xF = static_cast<double>(c.dstW) / c.roiW;
    c.yF = static_cast<double>(c.dstH) / c.roiH;
    // An identity scale without sharpening is handed to CopyFrame. This happens before the
    // RGB565/555 check, so those formats are still copied.
    if (c.xF == 1 && c.yF == 1 && c.sharpen == 0)
        return CopyFrame(src, dst, sp, dp, srcRect, dstRect);
    const DWORD f = sp->fccType;
    if (f == kFrameRGB565 || f == kFrameRGB555)
        return E_NOTIMPL;
    // Mode 32 maps to kind 1 and mode 33 to kind 2. Mode 34 maps to kind 8 when neither axis
    // grows, such as 640 to 320, and to kind 4 otherwise. Any other mode is used as the kind.
    c.kind = mode == 32 ? 1 : mode == 33 ? 2 : mode == 34 ? (c.xF <= 1 && c.yF <= 1 ? 8 : 4) : mode;
    c.roiX = rs.left;
    // For a bottom-up source, the rectangle's first stored row is Rows - bottom, so 480 rows with
    // bottom 100 give row 380.
    c.roiY = sUp ? Rows(sp) - rs.bottom : rs.top;
    int sPix[3], dPix[3], dPacked[3];
    GetFramePixelOffsets(sp, c.roiX, c.roiY, sPix, false);
    // dPix takes the flipped row for a bottom-up destination. dPacked does not, and only the
    // packed YUV path uses it.
    GetFramePixelOffsets(dp, rd.left, dUp ? Rows(dp) - rd.bottom : rd.top, dPix, true);
    GetFramePixelOffsets(dp, rd.left, rd.top, dPacked, false);
    c.dstStep0 = dStep[0];

    bool yuv = false, planar = false;
    unsigned bits = 0;
    GetFrameFormatInfo(sp, &yuv, &planar, &bits);
    PixStatus st = 0;
    // Packed YUV is unpacked into a full-width luma plane and two chroma planes of width roiW/2,
    // truncated. Those planes are scaled and then packed back 2*ow wide.
    if (yuv && !planar) {
        // Through planar 4:2:2 images of the rectangles.
        const bool uyvy = f == kFrameUYVY || f == kFrameHDYC;
        const int hw = c.roiW / 2;
        std::vector<uint8_t> in[3] = {std::vector<uint8_t>(static_cast<size_t>(c.roiW) * c.roiH),
                                      std::vector<uint8_t>(static_cast<size_t>(hw) * c.roiH),
                                      std::vector<uint8_t>(static_cast<size_t>(hw) * c.roiH)};
        uint8_t* inP[3] = {in[0].data(), in[1].data(), in[2].data()};
        const int inS[3] = {c.roiW, hw, hw};
        vgref::RefPackedToPlanar(src + sPix[0], 2 * RowWidth(sp), inP, inS, {c.roiW, c.roiH}, uyvy ? kUyvy : kYuy2,
                                 false);
        const int ow = c.dstW / 2;
        std::vector<uint8_t> out[3] = {std::vector<uint8_t>(static_cast<size_t>(c.dstW) * c.dstH),
                                       std::vector<uint8_t>(static_cast<size_t>(ow) * c.dstH),
                                       std::vector<uint8_t>(static_cast<size_t>(ow) * c.dstH)};
        c.dst0 = out[0].data();
        c.dstStep0 = c.dstW;
        // The unpacked planes start at the rectangle itself, so the region offset resets to 0 and
        // plane 0 is written tightly at a stride of dstW.
        c.roiX = c.roiY = 0;
        if ((st = c.Plane0(inP[0], inP[0], {c.roiW, c.roiH}, c.roiW)) != 0)
            return Result(st);
        for (int i = 1; i < 3; ++i)
            if ((st = Resize(1, inP[i], {hw, c.roiH}, hw, {0, 0, hw, c.roiH}, out[i].data(), ow, {ow, c.dstH}, c.xF,
                             c.yF, std::min(c.kind, 2), variant)) != 0)
                return Result(st);
        const uint8_t* outP[3] = {out[0].data(), out[1].data(), out[2].data()};
        const int outS[3] = {c.dstW, ow, ow};
        vgref::RefPlanarToPacked(outP, outS, dst + dPacked[0], 2 * RowWidth(dp), {2 * ow, c.dstH}, uyvy ? kUyvy : kYuy2,
                                 false);
        // This path returns before the orientation step below.
        return S_OK;
    }
    // A planar plane has one byte per sample; a packed RGB frame has bits/8 bytes per pixel.
    c.ch = planar ? 1 : static_cast<int>(bits / 8);
    c.dst0 = dst + dOff[0] + dPix[0];
    const PixSize size{static_cast<int>(sp->nWidth), Rows(sp)};
    if ((st = c.Plane0(src + sOff[0], src + sOff[0] + sPix[0], size, sStep[0])) != 0)
        return Result(st);
    // The chroma planes get the image size, rectangle and target size halved by >> 1, and a kind
    // capped at 2.
    if (planar) {
        for (int i = 1; i < 3; ++i)
            if ((st = Resize(1, src + sOff[i], {size.width >> 1, size.height >> 1}, sStep[i],
                             {c.roiX >> 1, c.roiY >> 1, c.roiW >> 1, c.roiH >> 1}, dst + dOff[i] + dPix[i], dStep[i],
                             {c.dstW >> 1, c.dstH >> 1}, c.xF, c.yF, std::min(c.kind, 2), variant)) != 0)
                return Result(st);
    }
    // When source and destination run in opposite row directions, a packed multi-channel result
    // taller than one row is copied to a tight buffer and written back into place through
    // ref::mirror.
    if (sUp != dUp && c.dstH > 1 && !planar && c.ch > 1) {
        const int rowBytes = c.dstW * c.ch;
        std::vector<uint8_t> copy(static_cast<size_t>(rowBytes) * c.dstH);
        ref::copyImage(c.dst0, dStep[0], copy.data(), rowBytes, rowBytes, c.dstH);
        ref::mirror(copy.data(), rowBytes, c.dst0, dStep[0], c.dstW, c.dstH, c.ch, 0);
    }
    return S_OK;
}

}  // namespace vgtest
