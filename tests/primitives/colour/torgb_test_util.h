// Helpers of the conversion-to-RGB tests: guarded planar and packed images,
// and the sizes that reach every split point of the kernels.
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "guarded.h"
#include "pix_operand.h"
#include "pix_ref_torgb.h"

namespace vgtest::torgb {

// The shared split-point widths.
inline const std::vector<int>& Widths()
{
    return SplitWidths();
}
inline const std::vector<int>& Heights()
{
    static const std::vector<int> h = {1, 2, 3, 4, 5};
    return h;
}

// Row padding for case number k: 0 (contiguous), odd and unaligned paddings.
inline int Pad(int k)
{
    static const int pads[] = {0, 1, 3, 5, 16, 7};
    return pads[k % 6];
}
inline GuardSide Side(int k)
{
    return (k / 6) % 2 ? GuardSide::Before : GuardSide::After;
}

// An image whose bytes are random, together with a copy used as the
// expected target.
struct Image {
    std::unique_ptr<GuardedImage> img;
    std::vector<uint8_t> expect;
    Image(int rowBytes, int height, int step, GuardSide side, std::mt19937& rng)
        : img(std::make_unique<GuardedImage>(rowBytes, height, step, side))
    {
        img->fillRandom(rng);
        expect.assign(img->data(), img->data() + img->size());
    }
    uint8_t* data() const { return img->data(); }
    int step() const { return img->step(); }
    bool Matches() const { return std::equal(expect.begin(), expect.end(), img->data()); }
    // Index of the first differing byte, or -1.
    long FirstDiff() const
    {
        for (size_t i = 0; i < expect.size(); ++i)
            if (expect[i] != img->data()[i])
                return static_cast<long>(i);
        return -1;
    }
};

// Three planes Y, U, V (chroma planes of cw x ch samples) of random bytes;
// plane k's rows are padded by pad + k bytes.
inline PixOperand PlanarSource(int w, int h, int cw, int ch, int pad, GuardSide side, std::mt19937& rng)
{
    Placement at;
    at.pad = pad;
    at.side = side;
    PixOperand src({{w, h, 0}, {cw, ch, 1}, {cw, ch, 2}}, at);
    src.fillRandom(rng);
    return src;
}
inline ref::Planar PlanarRef(const PixOperand& src)
{
    const uint8_t* const* p = src.cptrs();
    const int* s = src.steps();
    return {{p[0], p[1], p[2]}, {s[0], s[1], s[2]}};
}

// Fills every 4-byte group of a packed 4:2:2 row image with one sample set.
inline void FillPacked(uint8_t* p, int step, int w, int h, int Y, int U, int V, bool uyvy)
{
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < 2 * w; x += 4) {
            uint8_t* g = p + static_cast<ptrdiff_t>(r) * step + x;
            const uint8_t v[4] = {static_cast<uint8_t>(uyvy ? U : Y), static_cast<uint8_t>(uyvy ? Y : U),
                                  static_cast<uint8_t>(uyvy ? V : Y), static_cast<uint8_t>(uyvy ? Y : V)};
            for (int k = 0; k < 4 && x + k < 2 * w; ++k)
                g[k] = v[k];
        }
}

// Every 24-bit RGB value through PixConvertRGBToHLS8uAC4 under the variant
// in force, against the double-precision model: 4096 rows of 4096 values,
// each row ending in seven more (its first values again) so that the rest
// after the blocks of eight reaches a block of four and single pixels; 64
// rows a call, source and target against guard pages (after and before),
// byte 3 of the target kept.
inline void CheckRGBToHLSEveryValue()
{
    constexpr int n = 4096 + 7, rows = 64, step = 4 * n;
    GuardedImage src(step, rows, step, GuardSide::After), dst(step, rows, step, GuardSide::Before);
    std::vector<uint8_t> expect(static_cast<size_t>(step) * rows);
    for (int first = 0; first < 4096; first += rows) {
        dst.fill(0xA5);
        for (int y = 0; y < rows; ++y)
            for (int i = 0; i < n; ++i) {
                const int v = (first + y) * 4096 + i % 4096;
                uint8_t* s = src.row(y) + 4 * i;
                s[0] = static_cast<uint8_t>(v);
                s[1] = static_cast<uint8_t>(v >> 8);
                s[2] = static_cast<uint8_t>(v >> 16);
                s[3] = static_cast<uint8_t>(i);
                dst.row(y)[4 * i + 3] = expect[static_cast<size_t>(y) * step + 4 * i + 3] =
                    static_cast<uint8_t>(first + y + i);
            }
        ref::RGBToHLS(src.data(), step, expect.data(), step, n, rows, 0);
        ASSERT_EQ(PixStsOk, PixConvertRGBToHLS8uAC4(src.data(), step, dst.data(), step, {n, rows}));
        ASSERT_TRUE(std::equal(expect.begin(), expect.end(), dst.data())) << "values from " << first * 4096;
    }
}

}  // namespace vgtest::torgb
