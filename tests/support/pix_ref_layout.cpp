/*
 * Builds the exact bytes of the YUV re-layouts and the RGB to YUV conversions. The re-layouts walk
 * each row in two-pixel groups of four bytes, and with chroma420 one chroma row serves two image
 * rows. The conversions use two integer forms. The scalar form floors one weighted sum. The lane
 * form floors each product separately, then adds a combined offset and shifts. The lane flag and
 * the width decide how many leading pixels take the lane form; the rest, and any odd last pixel,
 * take the scalar form.
 */
#include "pix_ref_layout.h"

#include <cstddef>

namespace vgref {

namespace {

// floor(a / b) for b > 0.
long long FloorDiv(long long a, long long b)
{
    // C++ division truncates toward zero, so a negative quotient with a remainder is lowered by
    // one: -7 / 2 gives -3, then -4.
    long long q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

const uint8_t* Row(const uint8_t* p, int step, int y)
{
    return p + static_cast<ptrdiff_t>(y) * step;
}
uint8_t* Row(uint8_t* p, int step, int y)
{
    return p + static_cast<ptrdiff_t>(y) * step;
}

struct Px {
    int b, g, r;
};

Px PixelAt(const uint8_t* row, int x, int bpp)
{
    const uint8_t* p = row + x * bpp;
    return {p[0], p[1], p[2]};
}

// Scalar chroma of a pair: 128 + floor((weighted sum + off) / 131072).
int ScalarPairU(int sb, int sg, int sr, int off)
{
    // sb, sg and sr are sums of two pixels, so 131072 is twice the single-pixel scale of 65536.
    // The offset is 16384 for YUY2, adding 1/8 of a unit, and 65536 for UYVY, adding one half.
    return 128 + static_cast<int>(FloorDiv(28770LL * sb - 19071LL * sg - 9699LL * sr + off, 131072));
}
int ScalarPairV(int sb, int sg, int sr, int off)
{
    return 128 + static_cast<int>(FloorDiv(28770LL * sr - 24117LL * sg - 4653LL * sb + off, 131072));
}

// Lane chroma of a YUY2 pair.
int LanePairU(int sb, int sg, int sr)
{
    // Each product is floored to units of 2048 before the sum, and 2048 * 64 = 131072 matches the
    // scalar pair scale. 8200 = 128 * 64 + 8 adds the chroma offset of 128 plus 8/64, the same 1/8
    // as the scalar YUY2 offset.
    return static_cast<int>(
        (FloorDiv(28770LL * sb, 2048) - FloorDiv(9699LL * sr, 2048) - FloorDiv(19071LL * sg, 2048) + 8200) >> 6);
}
int LanePairV(int sb, int sg, int sr)
{
    return static_cast<int>(
        (FloorDiv(28770LL * sr, 2048) - FloorDiv(24117LL * sg, 2048) - FloorDiv(4653LL * sb, 2048) + 8200) >> 6);
}

// Lane chroma of a UYVY pair (signed products, floored).
int LaneUyvyU(int sb, int sg, int sr)
{
    // This uses the same scale, 1024 * 128 = 131072. 16448 = 128 * 128 + 64 adds the offset plus
    // one half, as the scalar UYVY offset does.
    return static_cast<int>(
        (FloorDiv(28770LL * sb, 1024) + FloorDiv(-9699LL * sr, 1024) + FloorDiv(-19071LL * sg, 1024) + 16448) >> 7);
}
int LaneUyvyV(int sb, int sg, int sr)
{
    return static_cast<int>(
        (FloorDiv(28770LL * sr, 1024) + FloorDiv(-24117LL * sg, 1024) + FloorDiv(-4653LL * sb, 1024) + 16448) >> 7);
}

}  // namespace

int RefScalarY(int b, int g, int r)
{
    // 32768 is half of 65536, so the sum rounds to nearest before the offset of 16 is added. White
    // (255, 255, 255) gives 16 + floor(14388248 / 65536) = 16 + 219 = 235.
    return 16 + static_cast<int>(FloorDiv(6423LL * b + 33030LL * g + 16843LL * r + 32768, 65536));
}

int RefLaneY(int b, int g, int r)
{
    // Products are floored to units of 1/256, and 2112 = 16 * 128 + 64 adds the offset plus a half
    // before the shift. White gives 8389 + 16450 + 3199 + 2112 = 30150, and 30150 >> 7 = 235, the
    // same as the scalar form.
    return static_cast<int>(
        (FloorDiv(8422LL * r, 256) + FloorDiv(16515LL * g, 256) + FloorDiv(3212LL * b, 256) + 2112) >> 7);
}

void RefPackedToPacked(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, PixSize size, const int perm[4])
{
    // Only width / 2 whole groups are written, so an odd last pixel is left alone.
    for (int y = 0; y < size.height; ++y)
        for (int k = 0; k < size.width / 2; ++k)
            for (int i = 0; i < 4; ++i)
                Row(dst, dstStep, y)[4 * k + i] = Row(src, srcStep, y)[4 * k + perm[i]];
}

void RefPlanarToPacked(const uint8_t* const planes[3], const int steps[3], uint8_t* dst, int dstStep, PixSize size,
                       const Sample layout[4], bool chroma420)
{
    // With chroma420 an odd last row is skipped, and rows 2m and 2m + 1 both read chroma row m.
    const int rows = chroma420 ? size.height / 2 * 2 : size.height;
    for (int y = 0; y < rows; ++y) {
        const int cy = chroma420 ? y / 2 : y;
        for (int k = 0; k < size.width / 2; ++k) {
            for (int i = 0; i < 4; ++i) {
                uint8_t v = 0;
                switch (layout[i]) {
                case Sample::Y0: v = Row(planes[0], steps[0], y)[2 * k]; break;
                case Sample::Y1: v = Row(planes[0], steps[0], y)[2 * k + 1]; break;
                case Sample::P1: v = Row(planes[1], steps[1], cy)[k]; break;
                case Sample::P2: v = Row(planes[2], steps[2], cy)[k]; break;
                }
                Row(dst, dstStep, y)[4 * k + i] = v;
            }
        }
    }
}

void RefPackedToPlanar(const uint8_t* src, int srcStep, uint8_t* const planes[3], const int steps[3], PixSize size,
                       const Sample layout[4], bool chroma420)
{
    const int rows = chroma420 ? size.height / 2 * 2 : size.height;
    for (int y = 0; y < rows; ++y) {
        // With chroma420 the chroma bytes of odd rows are read but not stored.
        const bool chromaRow = !chroma420 || y % 2 == 0;
        const int cy = chroma420 ? y / 2 : y;
        for (int k = 0; k < size.width / 2; ++k) {
            for (int i = 0; i < 4; ++i) {
                const uint8_t v = Row(src, srcStep, y)[4 * k + i];
                switch (layout[i]) {
                case Sample::Y0: Row(planes[0], steps[0], y)[2 * k] = v; break;
                case Sample::Y1: Row(planes[0], steps[0], y)[2 * k + 1] = v; break;
                case Sample::P1:
                    if (chromaRow)
                        Row(planes[1], steps[1], cy)[k] = v;
                    break;
                case Sample::P2:
                    if (chromaRow)
                        Row(planes[2], steps[2], cy)[k] = v;
                    break;
                }
            }
        }
    }
}

void RefRgbToPacked(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, PixSize size, int bpp, bool uyvy,
                    bool lane)
{
    const int w = size.width;
    // Pixels [0, laneEnd) take the lane arithmetic in the SIMD variants.
    int laneEnd = 0;
    // laneEnd is even, so a pair never straddles the two forms. For YUY2 with w = 45, laneEnd = 32
    // + 8 = 40, since 45 % 16 = 13.
    if (lane) {
        if (uyvy) {
            laneEnd = w / 8 * 8;
        } else {
            laneEnd = w / 32 * 32;
            if (w % 16 >= 8)
                laneEnd += 8;
        }
    }
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* s = Row(src, srcStep, y);
        uint8_t* d = Row(dst, dstStep, y);
        for (int x = 0; x + 1 < w; x += 2) {
            const Px p = PixelAt(s, x, bpp), q = PixelAt(s, x + 1, bpp);
            const int sb = p.b + q.b, sg = p.g + q.g, sr = p.r + q.r;
            int y0, y1, u, v;
            if (x < laneEnd) {
                y0 = RefLaneY(p.b, p.g, p.r);
                y1 = RefLaneY(q.b, q.g, q.r);
                u = uyvy ? LaneUyvyU(sb, sg, sr) : LanePairU(sb, sg, sr);
                v = uyvy ? LaneUyvyV(sb, sg, sr) : LanePairV(sb, sg, sr);
            } else {
                y0 = RefScalarY(p.b, p.g, p.r);
                y1 = RefScalarY(q.b, q.g, q.r);
                u = ScalarPairU(sb, sg, sr, uyvy ? 65536 : 16384);
                v = ScalarPairV(sb, sg, sr, uyvy ? 65534 : 16384);
            }
            // YUY2 bytes go Y0 U Y1 V and UYVY bytes go U Y0 V Y1, each pixel taking two
            // destination bytes.
            const int g[4] = {uyvy ? u : y0, uyvy ? y0 : u, uyvy ? v : y1, uyvy ? y1 : v};
            for (int i = 0; i < 4; ++i)
                d[2 * x + i] = static_cast<uint8_t>(g[i]);
        }
        // An odd last pixel gets its own luma and a U computed from that pixel alone. The U uses
        // scale 65536 with the pair offsets halved (32768 and 8192), and no V is written for the
        // pixel.
        if (w % 2) {
            const Px p = PixelAt(s, w - 1, bpp);
            const int yy = RefScalarY(p.b, p.g, p.r);
            const int u =
                128 +
                static_cast<int>(FloorDiv(28770LL * p.b - 19071LL * p.g - 9699LL * p.r + (uyvy ? 32768 : 8192), 65536));
            d[2 * (w - 1)] = static_cast<uint8_t>(uyvy ? u : yy);
            d[2 * (w - 1) + 1] = static_cast<uint8_t>(uyvy ? yy : u);
        }
    }
}

void RefRgbToI420(const uint8_t* src, int srcStep, uint8_t* const planes[3], const int steps[3], PixSize size, int bpp,
                  bool lane)
{
    const int w = size.width;
    int laneEnd = 0;
    if (lane) {
        // For w = 30, laneEnd = 16 + 4 = 20, since 30 % 8 = 6; it stays even.
        laneEnd = w / 16 * 16;
        if (w % 8 >= 4)
            laneEnd += 4;
    }
    // Only whole row pairs and column pairs are converted, so an odd last row or column is left
    // alone.
    for (int m = 0; m < size.height / 2; ++m) {
        const uint8_t* s0 = Row(src, srcStep, 2 * m);
        const uint8_t* s1 = Row(src, srcStep, 2 * m + 1);
        for (int x = 0; x + 1 < w; x += 2) {
            const Px px[4] = {PixelAt(s0, x, bpp), PixelAt(s0, x + 1, bpp), PixelAt(s1, x, bpp),
                              PixelAt(s1, x + 1, bpp)};
            int sb = 0, sg = 0, sr = 0;
            for (const Px& p : px)
                sb += p.b, sg += p.g, sr += p.r;
            const bool l = x < laneEnd;
            for (int i = 0; i < 4; ++i) {
                const int yy = l ? RefLaneY(px[i].b, px[i].g, px[i].r) : RefScalarY(px[i].b, px[i].g, px[i].r);
                // i / 2 selects the upper or lower row of the 2x2 block, and i % 2 selects its
                // column.
                Row(planes[0], steps[0], 2 * m + i / 2)[x + i % 2] = static_cast<uint8_t>(yy);
            }
            int u, v;
            if (l) {
                // Four-pixel sums put chroma at scale 2048 * 128 = 262144. 16400 = 128 * 128 + 16
                // adds the offset plus 1/8, the same fraction as the scalar offset 32768 / 262144
                // below.
                u = static_cast<int>((FloorDiv(28770LL * sb, 2048) - FloorDiv(9699LL * sr, 2048) -
                                      FloorDiv(19071LL * sg, 2048) + 16400) >>
                                     7);
                v = static_cast<int>((FloorDiv(28770LL * sr, 2048) - FloorDiv(24117LL * sg, 2048) -
                                      FloorDiv(4653LL * sb, 2048) + 16400) >>
                                     7);
            } else {
                u = 128 + static_cast<int>(FloorDiv(28770LL * sb - 19071LL * sg - 9699LL * sr + 32768, 262144));
                v = 128 + static_cast<int>(FloorDiv(28770LL * sr - 24117LL * sg - 4653LL * sb + 32768, 262144));
            }
            Row(planes[1], steps[1], m)[x / 2] = static_cast<uint8_t>(u);
            Row(planes[2], steps[2], m)[x / 2] = static_cast<uint8_t>(v);
        }
    }
}

}  // namespace vgref
