/*
 * Converts YUV to RGB (or 16-bit RGB words) and converts four-channel pixels among RGB, HLS and
 * YUV as an integer and floating-point reference. The Form functions are alternative fixed-point
 * formulas for one pixel. Most are built on Scaled, Mulhi and FloorDiv, and they differ in
 * rounding term, divisor, coefficients and how green's negative terms are floored. The image
 * converters walk each pixel and choose a Form (or a numbered path) by the variant and by whether
 * the pixel lies in the block-sized head of the row or in the tail. They then write it with Put3,
 * Put4 or PutWord.
 */
#include "pix_ref_torgb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vgtest::ref {

namespace {

// floor(a / b) for b > 0.
long long FloorDiv(long long a, long long b)
{
    // Division truncates toward zero, so inexact negative quotients go down by one: -7 / 2 gives
    // -3, then -4.
    long long q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return q;
}

int Clamp(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, 0, 255));
}

// floor(a * k / 65536)
long long Mulhi(long long a, long long k)
{
    // Floor of a * k / 65536, so Mulhi(-1, 1) is -1, not 0.
    return FloorDiv(a * k, 65536);
}

// The 128-scaled forms: L = mulhi(128 y, ky) with `frac` fraction bits
// left, rounding term `k`, green either signed or subtracted.
Rgb Scaled(int Y, int U, int V, int ky, int kr, int kgv, int kgu, int kb, int k, bool signedGreen, int div)
{
    // Offsets are removed and scaled by 128 before each Mulhi; FormNR with Y 235 and U = V = 128
    // gives L 4078, then (4078 + 8) / 16 floors to 255.
    const long long y = 128LL * (Y - 16), u = 128LL * (U - 128), v = 128LL * (V - 128);
    const long long L = Mulhi(y, ky);
    // Flooring a negated product differs from negating a floored one by one whenever the product
    // is inexact: Mulhi(1, -1) is -1 while -Mulhi(1, 1) is 0.
    const long long g = signedGreen ? Mulhi(v, -kgv) + Mulhi(u, -kgu) : -Mulhi(v, kgv) - Mulhi(u, kgu);
    return {Clamp(FloorDiv(L + Mulhi(v, kr) + k, div)), Clamp(FloorDiv(L + g + k, div)),
            Clamp(FloorDiv(L + Mulhi(u, kb) + k, div))};
}

// Bytes are written blue, green, red.
void Put3(uint8_t* d, const Rgb& c)
{
    d[0] = static_cast<uint8_t>(c.b);
    d[1] = static_cast<uint8_t>(c.g);
    d[2] = static_cast<uint8_t>(c.r);
}
void Put4(uint8_t* d, const Rgb& c, int alpha)
{
    Put3(d, c);
    // Only the low 8 bits of alpha are kept.
    d[3] = static_cast<uint8_t>(alpha & 0xFF);
}
// Low byte first, whatever the host order.
void PutWord(uint8_t* d, uint16_t w)
{
    d[0] = static_cast<uint8_t>(w & 0xFF);
    d[1] = static_cast<uint8_t>(w >> 8);
}

}  // namespace

// Offsets are removed first, 16-bit coefficients are used and 32768 rounds to nearest.
Rgb FormW(int Y, int U, int V)
{
    const long long y = Y - 16, u = U - 128, v = V - 128;
    return {Clamp(FloorDiv(76284 * y + 104595 * v + 32768, 65536)),
            Clamp(FloorDiv(76284 * y - 25690 * u - 53281 * v + 32768, 65536)),
            Clamp(FloorDiv(76284 * y + 132186 * u + 32768, 65536))};
}
// Green is floored per term after negation (NR subtracts, NG adds negated products); NR and NG add
// 8 before dividing by 16, P4 adds nothing.
Rgb FormNR(int Y, int U, int V)
{
    return Scaled(Y, U, V, 9535, 13074, 6660, 3211, 16523, 8, false, 16);
}
Rgb FormNG(int Y, int U, int V)
{
    return Scaled(Y, U, V, 9535, 13074, 6660, 3211, 16523, 8, true, 16);
}
Rgb FormP4(int Y, int U, int V)
{
    return Scaled(Y, U, V, 9535, 13074, 6660, 3211, 16523, 0, false, 16);
}
Rgb FormH(int Y, int U, int V)
{
    // The factors 4769.812768, 6537.826592, 3330.416928, 1605.157152 and
    // 8263.082272, truncated.
    return Scaled(Y, U, V, static_cast<int>(4769.812768), static_cast<int>(6537.826592), static_cast<int>(3330.416928),
                  static_cast<int>(1605.157152), static_cast<int>(8263.082272), 0, false, 8);
}
// Differs from FormH only in ky (4767 against 4769) and kb (8261 against 8263).
Rgb FormY32(int Y, int U, int V)
{
    return Scaled(Y, U, V, 4767, 6537, 3330, 1605, 8261, 0, false, 8);
}
Rgb FormPacked(int Y, int U, int V)
{
    // The Y, U and V offsets are folded into one constant per channel, with no rounding term
    // beyond it.
    return {Clamp(FloorDiv(76284LL * Y + 104595LL * V - 14608761, 65536)),
            Clamp(FloorDiv(76284LL * Y - 53281LL * V - 25690LL * U + 8887730, 65536)),
            Clamp(FloorDiv(76284LL * Y + 132186LL * U - 18140365, 65536))};
}
Rgb FormCentred(int Y, int U, int V)
{
    // FormW's coefficients without the rounding term, so results floor instead of rounding.
    const long long y = Y - 16, u = U - 128, v = V - 128;
    return {Clamp(FloorDiv(76284 * y + 104595 * v, 65536)), Clamp(FloorDiv(76284 * y - 53281 * v - 25690 * u, 65536)),
            Clamp(FloorDiv(76284 * y + 132186 * u, 65536))};
}
Rgb FormUyvy(int Y, int U, int V)
{
    // Rounds to nearest like FormW, with slightly different coefficients.
    const long long yy = 76282LL * (Y - 16), u = U - 128, v = V - 128;
    return {Clamp(FloorDiv(yy + 104593 * v + 32768, 65536)), Clamp(FloorDiv(yy - 25689 * u - 53279 * v + 32768, 65536)),
            Clamp(FloorDiv(yy + 132184 * u + 32768, 65536))};
}

uint16_t Pack555(const Rgb& c)
{
    // Top five bits of each channel, red at bit 10: (255, 0, 8) packs to 31745.
    return static_cast<uint16_t>((c.r / 8) * 1024 + (c.g / 8) * 32 + c.b / 8);
}
uint16_t Pack565(const Rgb& c)
{
    // Green keeps six bits, red moves to bit 11.
    return static_cast<uint16_t>((c.r / 8) * 2048 + (c.g / 4) * 32 + c.b / 8);
}

// ---- planar 4:2:0 ---------------------------------------------------------------

namespace {
int Sample(const Planar& s, int plane, int x, int y)
{
    // Plane 0 is Y, planes 1 and 2 are U and V at half resolution, as the callers index them.
    return s.plane[plane][static_cast<ptrdiff_t>(y) * s.step[plane] + x];
}
uint8_t* At(uint8_t* dst, int dstStep, int x, int y, int bpp)
{
    return dst + static_cast<ptrdiff_t>(y) * dstStep + static_cast<ptrdiff_t>(x) * bpp;
}
}  // namespace

void I420ToRGB16(const Planar& s, uint8_t* dst, int dstStep, int w, int h, bool is565)
{
    // Rows start 2 * y * rowWords bytes in: a step of -7 gives -4 words.
    const int rowWords = dstStep >= 0 ? dstStep / 2 : -((-dstStep + 1) / 2);  // floor(dstStep / 2)
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = FormP4(Sample(s, 0, x, y), Sample(s, 1, x / 2, y / 2), Sample(s, 2, x / 2, y / 2));
            PutWord(dst + 2 * (static_cast<ptrdiff_t>(y) * rowWords + x), is565 ? Pack565(c) : Pack555(c));
        }
}

void I420ToRGB24(const Planar& s, uint8_t* dst, int dstStep, int w, int h, int variant, bool aligned)
{
    // blockPairs is P rounded down to a multiple of 4, i.e. 8-pixel blocks; an odd last column and
    // an odd last row are not written: w 21 gives FormW for pixels 16 to 19 and leaves pixel 20
    // alone.
    const int P = w / 2, blockPairs = 4 * (P / 4);
    for (int y = 0; y < h / 2 * 2; ++y)
        for (int x = 0; x < 2 * P; ++x) {
            const int Y = Sample(s, 0, x, y), U = Sample(s, 1, x / 2, y / 2), V = Sample(s, 2, x / 2, y / 2);
            Rgb c;
            if (variant == 0 || x / 2 >= blockPairs)
                c = FormW(Y, U, V);
            else if (variant >= 3 && aligned)
                c = FormH(Y, U, V);
            else
                c = FormNG(Y, U, V);
            Put3(At(dst, dstStep, x, y, 3), c);
        }
}

void I420ToRGB32(const Planar& s, uint8_t* dst, int dstStep, int w, int h, int variant, int alpha)
{
    const int P = w / 2, blockPairs = 4 * (P / 4);
    for (int y = 0; y < h / 2 * 2; ++y)
        for (int x = 0; x < 2 * P; ++x) {
            const int Y = Sample(s, 0, x, y), U = Sample(s, 1, x / 2, y / 2), V = Sample(s, 2, x / 2, y / 2);
            // Pixels in whole 8-pixel blocks use FormNR in the non-zero variants, the rest FormW.
            const Rgb c = (variant == 0 || x / 2 >= blockPairs) ? FormW(Y, U, V) : FormNR(Y, U, V);
            Put4(At(dst, dstStep, x, y, 4), c, alpha);
        }
}

// ---- packed 4:2:2 -----------------------------------------------------------------

namespace {
// Y, U, V of pixel x of a packed row; uOff/vOff/yOff give the byte order.
struct Yuv {
    int Y, U, V;
};
Yuv PackedPixel(const uint8_t* row, int x, int w, bool uyvy)
{
    const int pair = x / 2;
    const uint8_t* g = row + 4 * pair;
    // YUY2 groups are Y0 U Y1 V and UYVY groups U Y0 V Y1.
    const int yOff = uyvy ? 1 : 0, uOff = uyvy ? 0 : 1, vOff = uyvy ? 2 : 3;
    Yuv p;
    p.Y = g[yOff + 2 * (x & 1)];
    p.U = g[uOff];
    // An odd last pixel sits in a group holding only Y and U, so V is taken 4 bytes back: w 3, x 2
    // in YUY2 reads Y g[0], U g[1], V g[-1]; a 1-pixel row reuses U.
    if (x == w - 1 && (w & 1)) {
        // An odd last pixel: the previous pair's V, or its own chroma byte.
        p.V = w == 1 ? g[uOff] : g[vOff - 4];
    } else {
        p.V = g[vOff];
    }
    return p;
}
}  // namespace

void UYVYToRGB32(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant, int alpha)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * srcStep;
        for (int x = 0; x < w; ++x) {
            const Yuv p = PackedPixel(row, x, w, true);
            // Pixels in whole 8-pixel blocks use FormNG in the non-zero variants, the rest
            // FormUyvy.
            const bool vec = variant > 0 && x < (w & ~7);
            Put4(At(dst, dstStep, x, y, 4), vec ? FormNG(p.Y, p.U, p.V) : FormUyvy(p.Y, p.U, p.V), alpha);
        }
    }
}

void YUY2ToRGB24(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * srcStep;
        for (int x = 0; x < w; ++x) {
            const Yuv p = PackedPixel(row, x, w, false);
            // Every pixel except an odd last one takes the vector form.
            const bool vec = variant > 0 && x < (w & ~1);
            Put3(At(dst, dstStep, x, y, 3), vec ? FormNG(p.Y, p.U, p.V) : FormPacked(p.Y, p.U, p.V));
        }
    }
}

void YUY2ToRGB32(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant, int alpha)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * srcStep;
        for (int x = 0; x < w; ++x) {
            const Yuv p = PackedPixel(row, x, w, false);
            const bool vec = variant > 0 && x < (w & ~7);
            Put4(At(dst, dstStep, x, y, 4), vec ? FormY32(p.Y, p.U, p.V) : FormPacked(p.Y, p.U, p.V), alpha);
        }
    }
}

void YUY2ToRGB16(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant, bool is565)
{
    auto pack = [&](const Rgb& c) { return is565 ? Pack565(c) : Pack555(c); };
    // Rows without padding form one run of pixels: w 6 and h 3 give n 18 with head 16, so the last
    // two pixels use FormPacked.
    const bool contiguous = srcStep == 2 * w && dstStep / 2 == w && w % 2 == 0;
    if (contiguous) {
        // One run of w * h pixels; SIMD: the first (w h) & ~7 in the
        // truncating form, the rest (even) with the scalar formula.
        const long long n = static_cast<long long>(w) * h, head = n & ~7LL;
        for (long long i = 0; i < n; ++i) {
            const uint8_t* g = src + 4 * (i / 2);
            // Pixel i lives in pair i / 2; the run is even, since contiguous requires even w.
            const int Y = g[2 * (i & 1)], U = g[1], V = g[3];
            const Rgb c = variant > 0 && i < head ? FormP4(Y, U, V) : FormPacked(Y, U, V);
            PutWord(dst + 2 * i, pack(c));
        }
        return;
    }
    // Same word rounding of a negative step as in I420ToRGB16.
    const int m = dstStep >= 0 ? dstStep / 2 : -((-dstStep + 1) / 2);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + static_cast<ptrdiff_t>(y) * srcStep;
        uint8_t* out = dst + 2 * static_cast<ptrdiff_t>(m) * y;
        for (int x = 0; x < w; ++x) {
            const Yuv p = PackedPixel(row, x, w, false);
            Rgb c;
            // w 11 in a non-zero variant gives FormP4 for pixels 0 to 7, FormPacked for 8 and 9,
            // and FormCentred for 10.
            if (variant == 0 || w == 1)
                c = FormPacked(p.Y, p.U, p.V);
            else if (x < (w & ~7))
                c = FormP4(p.Y, p.U, p.V);
            else if (x < (w & ~1))
                c = FormPacked(p.Y, p.U, p.V);
            else
                c = FormCentred(p.Y, p.U, p.V);
            PutWord(out + 2 * x, pack(c));
        }
    }
}

// ---- four-channel pixels -------------------------------------------------------------

void RGBToHLSPixel(const uint8_t* s, uint8_t* d)
{
    // The source is read blue, green, red from byte 0.
    const double r = s[2] / 255.0, g = s[1] / 255.0, b = s[0] / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double dd = mx - mn, L = (mx + mn) * 0.5;
    double H = 0, S = 0;
    // Greys keep H and S at 0.
    if (dd != 0) {
        S = L <= 0.5 ? dd / (mx + mn) : dd / (2 - (mx + mn));
        if (mx == r)
            H = (g - b) * 60 / dd;
        else if (mx == g)
            H = (b - r) * 60 / dd + 120;
        else
            H = (r - g) * 60 / dd + 240;
        // H is kept in [0, 360).
        if (H < 0)
            H += 360;
    }
    const double k = 0.4999989867210388;
    // The rounding term sits just under one half, so pure red (L 0.5, so 127.5) writes L as 127.
    d[0] = static_cast<uint8_t>(std::trunc(H * 255 / 360 + k));
    d[1] = static_cast<uint8_t>(std::trunc(L * 255 + k));
    d[2] = static_cast<uint8_t>(std::trunc(S * 255 + k));
}

namespace {
template <class T>
void HueArgs(T h, T& hr, T& hb)
{
    // Hues are moved by 120 for red and blue; h 240 gives hr 360, which f treats as m1.
    hr = h + 120;
    if (hr > 360)
        hr -= 360;
    hb = h - 120;
    if (hb < 0)
        hb += 360;
}
int Sat(long v)
{
    return static_cast<int>(std::clamp<long>(v, 0, 255));
}
}  // namespace

void HLSToRGBPixel(const uint8_t* s, uint8_t* d, int path)
{
    const int H = s[0], L = s[1], S = s[2];
    if (path == 0) {
        // Path 0 works in double, rounds half up and writes R, G, B at bytes 0, 1, 2.
        const double h = H * 360.0 / 255.0, l = L / 255.0, sa = S / 255.0;
        double R = l, G = l, B = l;
        if (sa != 0) {
            const double m2 = l <= 0.5 ? l * (sa + 1) : (l + sa) - l * sa;
            const double m1 = 2 * l - m2, dd = m2 - m1;
            auto f = [&](double x) {
                // Rises below 60, holds m2 up to 180, falls until 240, then holds m1.
                return x < 60 ? dd * x / 60 + m1 : x < 180 ? m2 : x < 240 ? dd * (240 - x) / 60 + m1 : m1;
            };
            double hr, hb;
            HueArgs(h, hr, hb);
            R = f(hr), G = f(h), B = f(hb);
        }
        d[0] = static_cast<uint8_t>(std::floor(R * 255 + 0.5));
        d[1] = static_cast<uint8_t>(std::floor(G * 255 + 0.5));
        d[2] = static_cast<uint8_t>(std::floor(B * 255 + 0.5));
        return;
    }
    // Paths 1 to 3 multiply by precomputed reciprocals; path 4 divides directly, so the results
    // can differ in the last bits.
    const float c360 = 360.0f / 255.0f, c1 = 1.0f / 255.0f, c60 = 1.0f / 60.0f;
    float h, l, sa;
    if (path == 4) {
        h = static_cast<float>(H) * 360.0f / 255.0f;
        l = static_cast<float>(L) / 255.0f;
        sa = static_cast<float>(S) / 255.0f;
    } else {
        h = static_cast<float>(H) * c360;
        l = static_cast<float>(L) * c1;
        sa = static_cast<float>(S) * c1;
    }
    // Path 2 writes L unchanged for greys.
    if (path == 2 && S == 0) {
        d[0] = d[1] = d[2] = static_cast<uint8_t>(L);
        return;
    }
    float m2;
    // The three m2 forms are the same value with different operation orders.
    if (path == 3)
        m2 = (l <= 0.5f ? l * sa : sa - l * sa) + l;
    else if (path == 4)
        m2 = l <= 0.5f ? l * (sa + 1.0f) : (l + sa) - l * sa;
    else
        m2 = l <= 0.5f ? l * sa + l : (l + sa) - l * sa;
    const float m1 = 2.0f * l - m2, dd = m2 - m1;
    auto ramp = [&](float x) {
        if (path == 3)
            return (x * dd) * c60 + m1;
        if (path == 4)
            return (dd * x) / 60.0f + m1;
        return (x * c60) * dd + m1;
    };
    auto f = [&](float x) {
        if (x < 60.0f)
            return ramp(x);
        if (x < 180.0f)
            return m2;
        if (x < 240.0f)
            return ramp(240.0f - x);
        return m1;
    };
    float R = l, G = l, B = l;
    // Path 3 evaluates the hue even for greys; dd is then 0, so every channel is l.
    if (path == 3 || sa != 0.0f) {
        float hr, hb;
        HueArgs(h, hr, hb);
        R = f(hr), G = f(h), B = f(hb);
    }
    const float v[3] = {R * 255.0f, G * 255.0f, B * 255.0f};
    // Path 3 rounds with lrint in the current rounding mode, the others truncate; Sat clamps both
    // to [0, 255].
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<uint8_t>(Sat(path == 3 ? std::lrint(v[k]) : static_cast<long>(std::trunc(v[k]))));
}

void RGBToYUVPixel(const uint8_t* s, uint8_t* d, int path)
{
    // Path 0 uses weights summing to 65536 (white gives Y 255, U 128); path 1 splits 15-bit
    // products into two floors; path 2 works with doubled luma Y2 and halves it for Y.
    const long long R = s[0], G = s[1], B = s[2];
    if (path == 0) {
        const long long S = 19595 * R + 38470 * G + 7471 * B;
        const long long tB = FloorDiv(65536 * B - S + 32767, 65536), tR = FloorDiv(65536 * R - S + 32767, 65536);
        d[0] = static_cast<uint8_t>(FloorDiv(S, 65536));
        d[1] = static_cast<uint8_t>(FloorDiv(tB * 32244, 65536) + 128);
        d[2] = static_cast<uint8_t>(Clamp(FloorDiv(tR * 57475, 65536) + 128));
    } else if (path == 1) {
        d[0] = static_cast<uint8_t>(Clamp(FloorDiv(9798 * R + 19235 * G, 32768) + FloorDiv(3736 * B, 32768)));
        d[1] = static_cast<uint8_t>(Clamp(FloorDiv(-4817 * R - 9470 * G, 32768) + FloorDiv(14287 * B, 32768) + 128));
        d[2] = static_cast<uint8_t>(Clamp(FloorDiv(20152 * R - 16876 * G, 32768) + FloorDiv(-3277 * B, 32768) + 128));
    } else {
        const long long Y2 = FloorDiv(19596 * R + 38470 * G, 32768) + FloorDiv(7472 * B, 32768);
        d[0] = static_cast<uint8_t>(FloorDiv(Y2, 2));
        d[1] = static_cast<uint8_t>(Clamp(FloorDiv((2 * B - Y2) * 16121, 65536) + 128));
        d[2] = static_cast<uint8_t>(Clamp(FloorDiv((2 * R - Y2) * 28737, 65536) + 128));
    }
}

void YUVToRGBPixel(const uint8_t* s, uint8_t* d, int path)
{
    const long long Y = s[0], u = s[1] - 128, v = s[2] - 128;
    if (path == 0) {
        // Path 0 uses 16-bit coefficients with floor; path 1 applies Mulhi to 8u and 8v; with u =
        // v = 0, both give R = G = B = Y.
        d[0] = static_cast<uint8_t>(Clamp(FloorDiv(65536 * Y + 74711 * v, 65536)));
        d[1] = static_cast<uint8_t>(Clamp(FloorDiv(65536 * Y - 25821 * u - 38076 * v, 65536)));
        d[2] = static_cast<uint8_t>(Clamp(FloorDiv(65536 * Y + 133169 * u, 65536)));
    } else {
        d[0] = static_cast<uint8_t>(Clamp(Y + Mulhi(8 * v, 9339)));
        d[1] = static_cast<uint8_t>(Clamp(Y + Mulhi(8 * v, -4760) + Mulhi(8 * u, -3228)));
        d[2] = static_cast<uint8_t>(Clamp(Y + Mulhi(8 * u, 16646)));
    }
}

namespace {
template <class F>
void EachPixel(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, F f)
{
    // Both sides are 4 bytes per pixel; x is passed so each caller can choose a path per column.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f(src + static_cast<ptrdiff_t>(y) * srcStep + 4 * x, dst + static_cast<ptrdiff_t>(y) * dstStep + 4 * x, x);
}
}  // namespace

// The variant is ignored: every pixel uses one double-precision form.
void RGBToHLS(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int)
{
    EachPixel(src, srcStep, dst, dstStep, w, h, [](const uint8_t* s, uint8_t* d, int) { RGBToHLSPixel(s, d); });
}

void HLSToRGB(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant)
{
    EachPixel(src, srcStep, dst, dstStep, w, h, [&](const uint8_t* s, uint8_t* d, int x) {
        // Variant 2 with w 6 gives path 1 for pixels 0 to 3 and path 2 for 4 and 5; variants above
        // 3 use paths 3 and 4.
        const bool block = x < (w & ~3);
        const int path = variant == 0 ? 0 : variant <= 3 ? (block ? 1 : 2) : (block ? 3 : 4);
        HLSToRGBPixel(s, d, path);
    });
}

void HLSToRGBRow3(const uint8_t* src, uint8_t* dst, int w, int variant)
{
    // Blocks of eight pixels, then single pixels.
    for (int x = 0; x < w; ++x) {
        const bool block = x < (w & ~7);
        const int path = variant == 0 ? 0 : variant <= 3 ? (block ? 1 : 2) : (block ? 3 : 4);
        // Pixels are 3 bytes here, with 8-pixel blocks instead of 4.
        HLSToRGBPixel(src + 3 * x, dst + 3 * x, path);
    }
}

void RGBToYUV(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant)
{
    EachPixel(src, srcStep, dst, dstStep, w, h, [&](const uint8_t* s, uint8_t* d, int x) {
        // Path 1 covers whole 8-pixel blocks and path 2 the tail.
        RGBToYUVPixel(s, d, variant == 0 ? 0 : x < (w & ~7) ? 1 : 2);
    });
}

void YUVToRGB(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int w, int h, int variant)
{
    EachPixel(src, srcStep, dst, dstStep, w, h,
              [&](const uint8_t* s, uint8_t* d, int) { YUVToRGBPixel(s, d, variant == 0 ? 0 : 1); });
}

}  // namespace vgtest::ref
