// Worked examples of the re-layouts and the RGB to YUY2 / UYVY / I420
// conversions, per variant slot.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "colour/colour_variants.h"
#include "pix_variants.h"

namespace {

// Bit v selects variant slot v. kAll covers slots 0–5, kGeneric only slot 0, and kSimd slots 1–5.
constexpr unsigned kAll = 0x3F, kGeneric = 0x01, kSimd = 0x3E;

using Bgr = std::array<int, 3>;

struct PackedExample {
    const char* what;
    // op shares the PixConvertYUY2ToYVYUFn signature (source, step, target, step, size), which is
    // how the RGB-to-packed entry points are stored here.
    PixConvertYUY2ToYVYUFn* op;
    int bpp;
    // The first three source bytes of each pixel. With bpp 4, the fourth byte is set to 77.
    Bgr pixel;  // every pixel of the row
    int width;
    unsigned slots;
    std::vector<int> bytes;  // the target row, the pattern repeated
};

// Some rows give a chroma byte one apart between slot 0 and the other slots, such as 32 pixels of
// (0,0,55) with 119 against 120. The 7-pixel row expects slot 0's value in every slot.
const PackedExample kPackedExamples[] = {
    {"white pair", PixConvertRGB24ToYUY2, 3, {255, 255, 255}, 2, kAll, {235, 128, 235, 128}},
    {"white pair", PixConvertRGB32ToYUY2, 4, {255, 255, 255}, 2, kAll, {235, 128, 235, 128}},
    {"black pair", PixConvertRGB32ToYUY2, 4, {0, 0, 0}, 2, kAll, {16, 128, 16, 128}},
    {"red pair", PixConvertRGB24ToYUY2, 3, {0, 0, 255}, 2, kAll, {82, 90, 82, 240}},
    {"red pair", PixConvertRGB32ToUYVY, 4, {0, 0, 255}, 2, kAll, {90, 82, 240, 82}},
    {"blue pair", PixConvertRGB32ToYUY2, 4, {255, 0, 0}, 2, kAll, {41, 240, 41, 110}},
    {"green pair", PixConvertRGB32ToYUY2, 4, {0, 255, 0}, 2, kAll, {145, 53, 145, 34}},
    {"green pair", PixConvertRGB32ToUYVY, 4, {0, 255, 0}, 2, kAll, {54, 145, 34, 145}},
    {"32 x (0,0,55)", PixConvertRGB24ToYUY2, 3, {0, 0, 55}, 32, kGeneric, {30, 119, 30, 152}},
    {"32 x (0,0,55)", PixConvertRGB24ToYUY2, 3, {0, 0, 55}, 32, kSimd, {30, 120, 30, 152}},
    {"8 x (0,1,96)", PixConvertRGB32ToUYVY, 4, {0, 1, 96}, 8, kGeneric, {114, 41, 170, 41}},
    {"8 x (0,1,96)", PixConvertRGB32ToUYVY, 4, {0, 1, 96}, 8, kSimd, {113, 41, 170, 41}},
    {"7 x (0,1,96): scalar in every slot", PixConvertRGB32ToUYVY, 4, {0, 1, 96}, 7, kAll, {114, 41, 170, 41}},
    {"three blue", PixConvertRGB32ToYUY2, 4, {255, 0, 0}, 3, kAll, {41, 240, 41, 110, 41, 240}},
    {"three blue", PixConvertRGB32ToUYVY, 4, {255, 0, 0}, 3, kAll, {240, 41, 110, 41, 240, 41}},
    {"one blue", PixConvertRGB32ToUYVY, 4, {255, 0, 0}, 1, kAll, {240, 41}},
};

TEST(LayoutExamples, RgbToPacked)
{
    for (const PackedExample& e : kPackedExamples) {
        // A single unpadded row of width × bpp bytes.
        std::vector<uint8_t> src(static_cast<size_t>(e.width) * e.bpp);
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < e.bpp; ++c)
                src[x * e.bpp + c] = static_cast<uint8_t>(c < 3 ? e.pixel[c] : 77);
        for (int v = 0; v < PixVariantCount; ++v) {
            if (!(e.slots & (1u << v)))
                continue;
            vgtest::ScopedVariant sv(v);
            // Packed targets take 2 bytes a pixel, followed by 4 guard bytes of 0xEE. Width 3
            // writes bytes 0–5 and must leave bytes 6–9 unchanged.
            std::vector<uint8_t> dst(2 * e.width + 4, 0xEE);
            ASSERT_EQ(e.op(src.data(), e.bpp * e.width, dst.data(), 2 * e.width, {e.width, 1}), PixStsOk) << e.what;
            for (int i = 0; i < 2 * e.width; ++i)
                EXPECT_EQ(dst[i], e.bytes[i % e.bytes.size()]) << e.what << " v" << v << " byte " << i;
            for (int i = 2 * e.width; i < 2 * e.width + 4; ++i)
                EXPECT_EQ(dst[i], 0xEE) << e.what << " v" << v << " wrote past the row";
        }
    }
}

struct I420Example {
    const char* what;
    std::vector<Bgr> pixels;  // row-major, the pattern repeated over w x h
    int width, height;
    unsigned slots;
    std::vector<int> y;  // the Y plane row-major, the pattern repeated
    // The single value expected in every sample of each chroma plane.
    int u, v;
};

// The one "mixed block" is a single 2×2 image, giving four distinct lumas and one chroma pair
// (119, 127).
const I420Example kI420Examples[] = {
    {"white", {{255, 255, 255}}, 2, 2, kAll, {235}, 128, 128},
    {"black", {{0, 0, 0}}, 2, 2, kAll, {16}, 128, 128},
    {"mixed block",
     {{10, 200, 30}, {250, 20, 40}, {0, 128, 255}, {90, 90, 90}},
     2,
     2,
     kAll,
     {125, 61, 146, 93},
     119,
     127},
    {"red", {{0, 0, 255}}, 2, 2, kAll, {82}, 90, 240},
    {"blue", {{255, 0, 0}}, 2, 2, kAll, {41}, 240, 110},
    {"green", {{0, 255, 0}}, 2, 2, kAll, {145}, 53, 34},
    {"16 x 2 of (0,0,109)", {{0, 0, 109}}, 16, 2, kGeneric, {44}, 111, 175},
    {"16 x 2 of (0,0,109)", {{0, 0, 109}}, 16, 2, kSimd, {44}, 112, 175},
};

TEST(LayoutExamples, RgbToI420)
{
    for (const I420Example& e : kI420Examples) {
        for (int bpp : {3, 4}) {
            const int n = e.width * e.height;
            std::vector<uint8_t> src(static_cast<size_t>(n) * bpp);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < bpp; ++c)
                    src[i * bpp + c] = static_cast<uint8_t>(c < 3 ? e.pixels[i % e.pixels.size()][c] : i * 37);
            for (int v = 0; v < PixVariantCount; ++v) {
                if (!(e.slots & (1u << v)))
                    continue;
                vgtest::ScopedVariant sv(v);
                // Every example has even width and height, so each chroma plane holds exactly n /
                // 4 samples.
                std::vector<uint8_t> yp(n), up(n / 4), vp(n / 4);
                uint8_t* planes[3] = {yp.data(), up.data(), vp.data()};
                const int steps[3] = {e.width, e.width / 2, e.width / 2};
                const PixStatus st =
                    bpp == 3 ? PixConvertRGB24ToI420(src.data(), 3 * e.width, planes, steps, {e.width, e.height})
                             : PixConvertRGB32ToI420(src.data(), 4 * e.width, planes, steps, {e.width, e.height});
                ASSERT_EQ(st, PixStsOk) << e.what;
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(yp[i], e.y[i % e.y.size()]) << e.what << " bpp " << bpp << " v" << v << " Y " << i;
                // Each chroma sample is compared with the single expected u and v.
                for (int i = 0; i < n / 4; ++i) {
                    EXPECT_EQ(up[i], e.u) << e.what << " bpp " << bpp << " v" << v;
                    EXPECT_EQ(vp[i], e.v) << e.what << " bpp " << bpp << " v" << v;
                }
            }
        }
    }
}

// A 3 x 3 image: PixStsOddSize, the top-left 2 x 2 luma and one chroma
// sample written, the third column and row of Y kept.
TEST(LayoutExamples, RgbToI420OddSize)
{
    // Every byte is 200, the fourth byte included, giving a grey 3×3 image.
    const std::vector<uint8_t> src(3 * 3 * 4, 200);
    for (int v = 0; v < PixVariantCount; ++v) {
        vgtest::ScopedVariant sv(v);
        // The buffers are prefilled with 1, so any byte the call does not write is still 1.
        std::vector<uint8_t> yp(9, 1), up(2, 1), vp(2, 1);
        uint8_t* planes[3] = {yp.data(), up.data(), vp.data()};
        const int steps[3] = {3, 1, 1};
        ASSERT_EQ(PixConvertRGB32ToI420(src.data(), 12, planes, steps, {3, 3}), PixStsOddSize);
        // Grey 200 gives luma 188 in the top-left 2×2. The third column and the third row keep
        // their 1.
        EXPECT_EQ(yp, (std::vector<uint8_t>{188, 188, 1, 188, 188, 1, 1, 1, 1})) << "v" << v;
        // The one written chroma sample is 128; the second byte of each plane keeps its 1.
        EXPECT_EQ(up, (std::vector<uint8_t>{128, 1})) << "v" << v;
        EXPECT_EQ(vp, (std::vector<uint8_t>{128, 1})) << "v" << v;
    }
}

TEST(LayoutExamples, ByteOrders)
{
    // One 4-byte group holding two pixels.
    const uint8_t group[4] = {10, 20, 30, 40};
    for (int v = 0; v < PixVariantCount; ++v) {
        vgtest::ScopedVariant sv(v);
        uint8_t out[4] = {};
        // YVYU exchanges bytes 1 and 3: 10,20,30,40 becomes 10,40,30,20.
        ASSERT_EQ(PixConvertYUY2ToYVYU(group, 4, out, 4, {2, 1}), PixStsOk);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{10, 40, 30, 20})) << "v" << v;
        // Both directions swap each byte pair, so they give the same bytes, 20,10,40,30.
        ASSERT_EQ(PixConvertYUY2ToUYVY(group, 4, out, 4, {2, 1}), PixStsOk);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{20, 10, 40, 30})) << "v" << v;
        ASSERT_EQ(PixConvertUYVYToYUY2(group, 4, out, 4, {2, 1}), PixStsOk);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{20, 10, 40, 30})) << "v" << v;

        uint8_t y[2] = {}, u = 0, vv = 0;
        uint8_t* planes[3] = {y, &u, &vv};
        const int steps[3] = {2, 1, 1};
        // YUY2 takes luma from bytes 0 and 2, the first chroma plane from byte 1 and the second
        // from byte 3.
        ASSERT_EQ(PixConvertYUY2ToPlanar422(group, 4, planes, steps, {2, 1}), PixStsOk);
        EXPECT_EQ(std::vector<int>({y[0], y[1], u, vv}), (std::vector<int>{10, 30, 20, 40})) << "v" << v;
        // UYVY takes luma from bytes 1 and 3, and chroma from bytes 0 and 2.
        ASSERT_EQ(PixConvertUYVYToPlanar422(group, 4, planes, steps, {2, 1}), PixStsOk);
        EXPECT_EQ(std::vector<int>({y[0], y[1], u, vv}), (std::vector<int>{20, 40, 10, 30})) << "v" << v;
    }
}

// The 4:2:0 to packed operations place chroma by plane position: planes in
// the order Y, U, V instead of Y, V, U give YVYU; a YVYU source split with
// the planes Y, U, V gives I420.
TEST(LayoutExamples, PlaneOrderGivesYvyu)
{
    // A 2×2 image shares one sample in each chroma plane.
    const uint8_t y[4] = {100, 101, 102, 103}, u = 10, v = 20;
    for (int k = 0; k < PixVariantCount; ++k) {
        vgtest::ScopedVariant sv(k);
        const uint8_t* yuv[3] = {y, &u, &v};
        const int steps[3] = {2, 1, 1};
        uint8_t out[8] = {};
        // The second plane (20) lands in byte 1 and the first plane (10) in byte 3. Both output
        // rows repeat the same chroma.
        ASSERT_EQ(PixConvertYV12ToYUY2(yuv, steps, out, 4, {2, 2}), PixStsOk);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{100, 20, 101, 10, 102, 20, 103, 10}))
            << "YVYU bytes, v" << k;

        // Row 0 carries chroma 20 and 10; row 1 carries 21 and 11.
        const uint8_t yvyu[8] = {1, 20, 2, 10, 3, 21, 4, 11};
        uint8_t yo[4] = {}, uo = 0, vo = 0;
        uint8_t* planes[3] = {yo, &uo, &vo};
        // The first plane gets row 0's byte 3 (10) and the second gets its byte 1 (20). Row 1's
        // chroma bytes 21 and 11 are not used.
        ASSERT_EQ(PixConvertYUY2ToYV12(yvyu, 4, planes, steps, {2, 2}), PixStsOk);
        EXPECT_EQ(std::vector<int>({yo[0], yo[1], yo[2], yo[3], uo, vo}), (std::vector<int>{1, 2, 3, 4, 10, 20}))
            << "v" << k;
    }
}

// Odd edges of the re-layouts, byte for byte: source rows hold 1, 2, 3 ...
// (row r starts at 10 r + 1); -1 marks a target byte that must keep its old
// value. Targets are packed rows of 2 x width bytes, or Y rows of width bytes
// followed by one row of each chroma plane (width / 2 bytes).
struct ReLayoutExample {
    const char* what;
    PixConvertYUY2ToYVYUFn* packed;    // packed to packed, or
    PixConvertYUY2ToI420Fn* toPlanar;  // packed to planar 4:2:0
    PixSize size;
    // Entries of -1 must stay 0xEE. For planar targets, the rows after the h Y rows are one row of
    // each chroma plane.
    std::vector<std::vector<int>> target;  // packed rows, or Y rows then the second and third plane
};

// Trace for the 5-pixel YVYU row: source bytes 1–10 give converted groups 1–4 and 5–8, while bytes
// 9 and 10 (the fifth pixel) stay 0xEE. For the 4×3 I420 case, Y comes from the even bytes of rows
// 0 and 1, and chroma from row 0 only (2,6 and 4,8). Row 2 is left untouched.
const ReLayoutExample kReLayoutExamples[] = {
    {"YVYU, 5 pixels: last pixel kept", PixConvertYUY2ToYVYU, nullptr, {5, 1}, {{1, 4, 3, 2, 5, 8, 7, 6, -1, -1}}},
    {"UYVY to YUY2, 5 pixels: last pixel kept",
     PixConvertUYVYToYUY2,
     nullptr,
     {5, 1},
     {{2, 1, 4, 3, 6, 5, 8, 7, -1, -1}}},
    {"YUY2 to UYVY, 5 pixels: last pixel kept",
     PixConvertYUY2ToUYVY,
     nullptr,
     {5, 1},
     {{2, 1, 4, 3, 6, 5, 8, 7, -1, -1}}},
    {"YUY2 to UYVY, width 2: one group", PixConvertYUY2ToUYVY, nullptr, {2, 2}, {{2, 1, 4, 3}, {12, 11, 14, 13}}},
    {"I420 from 4 x 3: rows 0 and 1, upper-row chroma",
     nullptr,
     PixConvertYUY2ToI420,
     {4, 3},
     {{1, 3, 5, 7}, {11, 13, 15, 17}, {-1, -1, -1, -1}, {2, 6}, {4, 8}}},
    {"YV12 from 5 x 3: 4 x 2 converted, V second, U third",
     nullptr,
     PixConvertYUY2ToYV12,
     {5, 3},
     {{1, 3, 5, 7, -1}, {11, 13, 15, 17, -1}, {-1, -1, -1, -1, -1}, {4, 8}, {2, 6}}},
    {"UYVY to I420 from 5 x 3",
     nullptr,
     PixConvertUYVYToI420,
     {5, 3},
     {{2, 4, 6, 8, -1}, {12, 14, 16, 18, -1}, {-1, -1, -1, -1, -1}, {1, 5}, {3, 7}}},
};

TEST(LayoutExamples, ReLayoutOddEdges)
{
    for (const ReLayoutExample& e : kReLayoutExamples) {
        const int w = e.size.width, h = e.size.height;
        std::vector<uint8_t> src(static_cast<size_t>(2 * w * h));
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < 2 * w; ++i)
                src[r * 2 * w + i] = static_cast<uint8_t>(10 * r + 1 + i);
        for (int v = 0; v < PixVariantCount; ++v) {
            vgtest::ScopedVariant sv(v);
            std::vector<std::vector<uint8_t>> got;
            for (const auto& row : e.target)
                got.emplace_back(row.size(), 0xEE);
            PixStatus st;
            if (e.packed) {
                std::vector<uint8_t> dst(static_cast<size_t>(2 * w * h), 0xEE);
                st = e.packed(src.data(), 2 * w, dst.data(), 2 * w, e.size);
                for (int r = 0; r < h; ++r)
                    got[r].assign(dst.begin() + r * 2 * w, dst.begin() + (r + 1) * 2 * w);
            } else {
                // The chroma planes write straight into the last two target rows. w / 2 is 2 for
                // both widths 4 and 5.
                uint8_t* planes[3] = {nullptr, got[h].data(), got[h + 1].data()};
                std::vector<uint8_t> yp(static_cast<size_t>(w * h), 0xEE);
                planes[0] = yp.data();
                // Integer halving drops the odd column: width 5 gives chroma rows of 2 bytes,
                // covering 4 pixels.
                const int steps[3] = {w, w / 2, w / 2};
                st = e.toPlanar(src.data(), 2 * w, planes, steps, e.size);
                for (int r = 0; r < h; ++r)
                    got[r].assign(yp.begin() + r * w, yp.begin() + (r + 1) * w);
            }
            // Odd sizes here still expect PixStsOk, unlike the RGB-to-I420 odd-size case.
            EXPECT_EQ(st, PixStsOk) << e.what << " v" << v;
            for (size_t r = 0; r < e.target.size(); ++r)
                for (size_t i = 0; i < e.target[r].size(); ++i)
                    EXPECT_EQ(got[r][i], e.target[r][i] < 0 ? 0xEE : e.target[r][i])
                        << e.what << " v" << v << " row " << r << " byte " << i;
        }
    }
}

}  // namespace
