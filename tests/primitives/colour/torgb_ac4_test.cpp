// Four-channel RGB <-> HLS and RGB <-> analog YUV on every variant.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "pix/pix_colour.h"
#include "pix_variants.h"
#include "torgb_test_util.h"

using namespace vgtest;
using namespace vgtest::torgb;

// The HLS to RGB row kernels, one per level (pixk_L0 .. pixk_L5); pixel step
// 3 is reached through no operation, so the tests call the kernels directly.
#define PIX_LEVEL_HEADER "colour/kernels/torgb_rows.h"
#include "pix_each_level.h"

namespace {

class FourChannel : public VariantTest {};

using HlsRowFn = void(const uint8_t*, uint8_t*, int, int);
HlsRowFn* const kHlsRow[PixVariantCount] = {pixk_L0::ConvertHLSToRGBRow8uC3, pixk_L1::ConvertHLSToRGBRow8uC3,
                                            pixk_L2::ConvertHLSToRGBRow8uC3, pixk_L3::ConvertHLSToRGBRow8uC3,
                                            pixk_L4::ConvertHLSToRGBRow8uC3, pixk_L5::ConvertHLSToRGBRow8uC3};

using Fn = PixStatus(const uint8_t*, int, uint8_t*, int, PixSize);
using ModelFn = void(const uint8_t*, int, uint8_t*, int, int, int, int);

struct OpInfo {
    const char* name;
    Fn* op;
    ModelFn* model;
};
const OpInfo kOps[] = {
    {"RGBToHLS", PixConvertRGBToHLS8uAC4, ref::RGBToHLS},
    {"HLSToRGB", PixConvertHLSToRGB8uAC4, ref::HLSToRGB},
    {"RGBToYUV", PixConvertRGBToYUV8uAC4, ref::RGBToYUV},
    {"YUVToRGB", PixConvertYUVToRGB8uAC4, ref::YUVToRGB},
};

// Random images of every size (channel 3 of the target must keep its byte),
// padded and unaligned rows against guard pages.
TEST_P(FourChannel, MatchesModel)
{
    for (const OpInfo& o : kOps) {
        std::mt19937 rng(5);
        int k = 0;
        for (int h : Heights())
            for (int w : Widths()) {
                ++k;
                const int ss = 4 * w + Pad(k), ds = 4 * w + Pad(k + 1);
                GuardedImage src(4 * w, h, ss, Side(k));
                src.fillRandom(rng);
                Image dst(4 * w, h, ds, Side(k + 3), rng);
                o.model(src.data(), ss, dst.expect.data(), ds, w, h, variant());
                ASSERT_EQ(PixStsOk, o.op(src.data(), ss, dst.data(), ds, {w, h})) << o.name;
                ASSERT_TRUE(dst.Matches())
                    << o.name << " " << w << "x" << h << " first difference at " << dst.FirstDiff();
            }
    }
}

// Every hue, a spread of lightness, every saturation, through the blocks and
// the single pixels of each path.
TEST_P(FourChannel, HLSToRGBAllInputs)
{
    constexpr int n = 259;  // 256 pixels in blocks of four, three single pixels
    std::vector<uint8_t> src(4 * n), dst(4 * n), expect(4 * n);
    for (int H = 0; H < 256; ++H)
        for (int L = 0; L < 256; L += 5) {
            for (int i = 0; i < n; ++i) {
                src[4 * i] = static_cast<uint8_t>(H);
                src[4 * i + 1] = static_cast<uint8_t>(L);
                src[4 * i + 2] = static_cast<uint8_t>((i + 3 * H + L) & 0xFF);
                src[4 * i + 3] = static_cast<uint8_t>(i);
                dst[4 * i + 3] = expect[4 * i + 3] = static_cast<uint8_t>(i ^ 0x5A);
            }
            ref::HLSToRGB(src.data(), 0, expect.data(), 0, n, 1, variant());
            ASSERT_EQ(PixStsOk, PixConvertHLSToRGB8uAC4(src.data(), 0, dst.data(), 0, {n, 1}));
            ASSERT_EQ(expect, dst) << "H " << H << " L " << L;
        }
}

// Every red and blue byte against a spread of green, greys included.
TEST_P(FourChannel, RGBToHLSAllInputs)
{
    constexpr int n = 257;  // an odd count leaves one pixel to the scalar path
    std::vector<uint8_t> src(4 * n), dst(4 * n), expect(4 * n);
    for (int B = 0; B < 256; ++B)
        for (int G = 0; G < 256; G += 5) {
            for (int i = 0; i < n; ++i) {
                const int R = i == 256 ? G : i;
                src[4 * i] = static_cast<uint8_t>(B);
                src[4 * i + 1] = static_cast<uint8_t>(G);
                src[4 * i + 2] = static_cast<uint8_t>(R);
                src[4 * i + 3] = 0;
                dst[4 * i + 3] = expect[4 * i + 3] = static_cast<uint8_t>(i);
            }
            ref::RGBToHLS(src.data(), 4 * n, expect.data(), 4 * n, n, 1, variant());
            ASSERT_EQ(PixStsOk, PixConvertRGBToHLS8uAC4(src.data(), 4 * n, dst.data(), 4 * n, {n, 1}));
            ASSERT_EQ(expect, dst) << "B " << B << " G " << G;
        }
}

// Every 24-bit RGB value against the double-precision model, through the
// blocks and the single pixels of each variant. Variant 5 runs in
// WideColour, with its 256-bit kernel masked and allowed.
TEST_P(FourChannel, RGBToHLSEveryRGBValue)
{
    if (variant() == 5)
        GTEST_SKIP() << "variant 5: WideColour.RGBToHLSEveryRGBValue";
    CheckRGBToHLSEveryValue();
}

// H = 255 (360 degrees) gives the colour of H = 0 on every variant, in the
// blocks (first four pixels) and the single pixels (last three).
TEST_P(FourChannel, FullTurnHueEqualsZero)
{
    for (int L = 0; L < 256; L += 15)
        for (int S = 1; S < 256; S += 23) {
            uint8_t src[2][28], dst[2][28] = {};
            for (int i = 0; i < 7; ++i)
                for (int k = 0; k < 2; ++k) {
                    src[k][4 * i] = k ? 255 : 0;
                    src[k][4 * i + 1] = static_cast<uint8_t>(L);
                    src[k][4 * i + 2] = static_cast<uint8_t>(S);
                    src[k][4 * i + 3] = 0;
                }
            ASSERT_EQ(PixStsOk, PixConvertHLSToRGB8uAC4(src[0], 28, dst[0], 28, {7, 1}));
            ASSERT_EQ(PixStsOk, PixConvertHLSToRGB8uAC4(src[1], 28, dst[1], 28, {7, 1}));
            ASSERT_EQ(0, std::memcmp(dst[0], dst[1], 28)) << "L " << L << " S " << S;
        }
}

// (input, path, expected) worked out by hand.
struct PixelCase {
    std::array<int, 3> in;
    int path;  // see the model's paths
    std::array<int, 3> out;
};

TEST(TorgbForms, FourChannelExamples)
{
    auto run = [](auto fn, std::array<int, 3> in, int path) {
        uint8_t s[4] = {static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]), static_cast<uint8_t>(in[2]), 0};
        uint8_t d[4] = {};
        fn(s, d, path);
        return std::array<int, 3>{d[0], d[1], d[2]};
    };
    const PixelCase hls[] = {
        {{30, 60, 90}, 0, {81, 69, 39}},   {{30, 60, 90}, 3, {81, 69, 39}},    {{30, 60, 90}, 1, {81, 68, 38}},
        {{30, 60, 90}, 2, {81, 68, 38}},   {{30, 60, 90}, 4, {81, 68, 38}},    {{0, 128, 255}, 0, {255, 1, 1}},
        {{0, 128, 255}, 3, {255, 1, 1}},   {{0, 128, 255}, 1, {254, 1, 1}},    {{0, 128, 255}, 4, {254, 1, 1}},
        {{170, 128, 255}, 0, {1, 1, 255}}, {{170, 128, 255}, 3, {1, 1, 255}},  {{170, 128, 255}, 1, {1, 1, 254}},
        {{0, 255, 0}, 0, {255, 255, 255}}, {{17, 128, 0}, 2, {128, 128, 128}}, {{17, 128, 0}, 3, {128, 128, 128}},
        {{0, 127, 255}, 0, {254, 0, 0}},
    };
    for (const PixelCase& c : hls)
        EXPECT_EQ(c.out, run(ref::HLSToRGBPixel, c.in, c.path))
            << c.in[0] << "," << c.in[1] << "," << c.in[2] << " path " << c.path;
    const PixelCase yuv[] = {
        {{255, 255, 255}, 0, {255, 128, 128}}, {{255, 255, 255}, 1, {254, 127, 127}},
        {{255, 255, 255}, 2, {254, 128, 128}}, {{128, 128, 128}, 0, {128, 128, 128}},
        {{128, 128, 128}, 1, {127, 127, 127}}, {{128, 128, 128}, 2, {127, 128, 128}},
        {{0, 0, 0}, 1, {0, 128, 128}},         {{255, 0, 0}, 0, {76, 90, 255}},
        {{255, 0, 0}, 1, {76, 90, 255}},       {{255, 0, 0}, 2, {76, 90, 255}},
        {{0, 0, 255}, 0, {29, 239, 102}},      {{0, 0, 255}, 2, {29, 239, 102}},
    };
    for (const PixelCase& c : yuv)
        EXPECT_EQ(c.out, run(ref::RGBToYUVPixel, c.in, c.path)) << c.in[0] << " path " << c.path;
    const PixelCase rgb[] = {
        {{255, 255, 255}, 0, {255, 131, 255}}, {{255, 255, 255}, 1, {255, 130, 255}}, {{255, 0, 0}, 0, {109, 255, 0}},
        {{255, 0, 0}, 1, {109, 255, 0}},       {{16, 128, 128}, 1, {16, 16, 16}},
    };
    for (const PixelCase& c : rgb)
        EXPECT_EQ(c.out, run(ref::YUVToRGBPixel, c.in, c.path)) << c.in[0] << " path " << c.path;
    const PixelCase toHls[] = {
        {{0, 0, 255}, 0, {0, 127, 255}},
        {{255, 0, 0}, 0, {170, 127, 255}},
        {{0, 255, 0}, 0, {85, 127, 255}},
        {{77, 77, 77}, 0, {0, 77, 0}},
    };
    for (const PixelCase& c : toHls)
        EXPECT_EQ(c.out, run([](const uint8_t* s, uint8_t* d, int) { ref::RGBToHLSPixel(s, d); }, c.in, 0));
}

// The worked examples through the operations: a row of four pixels takes the
// blocks of the SIMD HLS kernels, a row of three their single pixels; variant
// 0 and the blocks of variants 4 and 5 round, the other paths truncate.
TEST_P(FourChannel, HLSToRGBWorkedExamples)
{
    struct Case {
        std::array<int, 3> hls, rounded, truncated;
    };
    const Case cases[] = {
        {{30, 60, 90}, {81, 69, 39}, {81, 68, 38}},       {{0, 128, 255}, {255, 1, 1}, {254, 1, 1}},
        {{170, 128, 255}, {1, 1, 255}, {1, 1, 254}},      {{0, 255, 0}, {255, 255, 255}, {255, 255, 255}},
        {{17, 128, 0}, {128, 128, 128}, {128, 128, 128}}, {{0, 127, 255}, {254, 0, 0}, {254, 0, 0}},
    };
    for (const Case& c : cases)
        for (int w : {3, 4}) {
            uint8_t src[16], dst[16];
            for (int i = 0; i < w; ++i) {
                for (int k = 0; k < 3; ++k)
                    src[4 * i + k] = static_cast<uint8_t>(c.hls[k]);
                src[4 * i + 3] = 0x11;
                dst[4 * i + 3] = static_cast<uint8_t>(0xA0 + i);
            }
            ASSERT_EQ(PixStsOk, PixConvertHLSToRGB8uAC4(src, 16, dst, 16, {w, 1}));
            const bool rounds = variant() == 0 || (variant() >= 4 && w == 4);
            for (int i = 0; i < w; ++i) {
                EXPECT_EQ(rounds ? c.rounded : c.truncated,
                          (std::array<int, 3>{dst[4 * i], dst[4 * i + 1], dst[4 * i + 2]}))
                    << c.hls[0] << "," << c.hls[1] << "," << c.hls[2] << " width " << w << " pixel " << i;
                EXPECT_EQ(0xA0 + i, dst[4 * i + 3]);
            }
        }
}

// S = 0 gives R = G = B = L exactly, for every L, in the blocks and in the
// single pixels of every variant.
TEST_P(FourChannel, HLSGreyIsExact)
{
    for (int w : {3, 4})
        for (int L = 0; L < 256; ++L) {
            uint8_t src[16] = {}, dst[16] = {};
            for (int i = 0; i < w; ++i) {
                src[4 * i] = static_cast<uint8_t>(L * 7 + i);
                src[4 * i + 1] = static_cast<uint8_t>(L);
            }
            ASSERT_EQ(PixStsOk, PixConvertHLSToRGB8uAC4(src, 16, dst, 16, {w, 1}));
            for (int i = 0; i < w; ++i)
                ASSERT_EQ((std::array<int, 3>{L, L, L}),
                          (std::array<int, 3>{dst[4 * i], dst[4 * i + 1], dst[4 * i + 2]}))
                    << "L " << L << " width " << w;
        }
}

// Pixel step 3: packed three-byte rows, blocks of eight then single pixels,
// written whole and nothing beyond; the source and the target touch guard
// pages. Pixel step 4 converts as the operation does. A width of 0 or less
// touches nothing.
TEST_P(FourChannel, HLSRowKernelThreeBytePixels)
{
    HlsRowFn* row = kHlsRow[variant()];
    std::mt19937 rng(21);
    int k = 0;
    for (int w : Widths()) {
        ++k;
        GuardedImage src(3 * w, 1, 3 * w, Side(k));
        src.fillRandom(rng);
        Image dst(3 * w, 1, 3 * w, Side(k + 1), rng);
        ref::HLSToRGBRow3(src.data(), dst.expect.data(), w, variant());
        row(src.data(), dst.data(), w, 3);
        ASSERT_TRUE(dst.Matches()) << "width " << w << " first difference at " << dst.FirstDiff();

        GuardedImage src4(4 * w, 1, 4 * w, Side(k + 2));
        src4.fillRandom(rng);
        Image dst4(4 * w, 1, 4 * w, Side(k + 3), rng);
        ref::HLSToRGB(src4.data(), 0, dst4.expect.data(), 0, w, 1, variant());
        row(src4.data(), dst4.data(), w, 4);
        ASSERT_TRUE(dst4.Matches()) << "width " << w << " step 4, first difference at " << dst4.FirstDiff();
    }
    uint8_t s[12] = {30, 60, 90, 30, 60, 90, 30, 60, 90, 30, 60, 90}, d[12];
    for (int w : {0, -1, -8})
        for (int step : {3, 4}) {
            std::memset(d, 0x5C, sizeof d);
            row(s, d, w, step);
            ASSERT_EQ(std::vector<uint8_t>(12, 0x5C), std::vector<uint8_t>(d, d + 12)) << w << " " << step;
        }
    // (30, 60, 90) in a row of eight three-byte pixels is one block: variants 0,
    // 4 and 5 round it to (81, 69, 39); a row of seven is single pixels only,
    // truncated to (81, 68, 38) on every SIMD variant.
    for (int w : {7, 8}) {
        std::vector<uint8_t> in(3 * w), out(3 * w);
        for (int i = 0; i < 3 * w; i += 3)
            in[i] = 30, in[i + 1] = 60, in[i + 2] = 90;
        row(in.data(), out.data(), w, 3);
        const bool rounds = variant() == 0 || (variant() >= 4 && w == 8);
        for (int i = 0; i < w; ++i)
            EXPECT_EQ(rounds ? (std::array<int, 3>{81, 69, 39}) : (std::array<int, 3>{81, 68, 38}),
                      (std::array<int, 3>{out[3 * i], out[3 * i + 1], out[3 * i + 2]}))
                << "width " << w << " pixel " << i;
    }
}

// The analog YUV examples through the operations: a row of eight pixels is one
// block on the SIMD variants, a row of seven goes pixel by pixel; YUV -> RGB
// gives one result per variant class on a row of 13 (8 + 4 + 1).
TEST_P(FourChannel, AnalogYUVWorkedExamples)
{
    struct Case {
        bool toYuv;
        std::array<int, 3> in, generic, block, single;
    };
    const Case cases[] = {
        {true, {255, 255, 255}, {255, 128, 128}, {254, 127, 127}, {254, 128, 128}},
        {true, {128, 128, 128}, {128, 128, 128}, {127, 127, 127}, {127, 128, 128}},
        {true, {0, 0, 0}, {0, 128, 128}, {0, 128, 128}, {0, 128, 128}},
        {true, {255, 0, 0}, {76, 90, 255}, {76, 90, 255}, {76, 90, 255}},
        {true, {0, 0, 255}, {29, 239, 102}, {29, 239, 102}, {29, 239, 102}},
        {false, {255, 255, 255}, {255, 131, 255}, {255, 130, 255}, {255, 130, 255}},
        {false, {255, 0, 0}, {109, 255, 0}, {109, 255, 0}, {109, 255, 0}},
        {false, {16, 128, 128}, {16, 16, 16}, {16, 16, 16}, {16, 16, 16}},
    };
    for (const Case& c : cases)
        for (int w : {7, 8, 13}) {
            std::vector<uint8_t> src(4 * w), dst(4 * w);
            for (int i = 0; i < w; ++i) {
                for (int k = 0; k < 3; ++k)
                    src[4 * i + k] = static_cast<uint8_t>(c.in[k]);
                src[4 * i + 3] = 0x22;
                dst[4 * i + 3] = static_cast<uint8_t>(0x80 + i);
            }
            Fn* op = c.toYuv ? PixConvertRGBToYUV8uAC4 : PixConvertYUVToRGB8uAC4;
            ASSERT_EQ(PixStsOk, op(src.data(), 4 * w, dst.data(), 4 * w, {w, 1}));
            for (int i = 0; i < w; ++i) {
                const auto& want = variant() == 0 ? c.generic : i < (w & ~7) ? c.block : c.single;
                EXPECT_EQ(want, (std::array<int, 3>{dst[4 * i], dst[4 * i + 1], dst[4 * i + 2]}))
                    << (c.toYuv ? "to YUV " : "to RGB ") << c.in[0] << "," << c.in[1] << "," << c.in[2] << " width "
                    << w << " pixel " << i;
                EXPECT_EQ(0x80 + i, dst[4 * i + 3]);
            }
        }
}

// [B, G, R] to [H, L, S] on every variant, in the pairs and the last pixel.
TEST_P(FourChannel, RGBToHLSWorkedExamples)
{
    struct Case {
        std::array<int, 3> bgr, hls;
    };
    const Case cases[] = {
        {{0, 0, 255}, {0, 127, 255}}, {{255, 0, 0}, {170, 127, 255}}, {{0, 255, 0}, {85, 127, 255}},
        {{77, 77, 77}, {0, 77, 0}},   {{0, 0, 0}, {0, 0, 0}},         {{255, 255, 255}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        uint8_t src[12], dst[12];
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                src[4 * i + k] = static_cast<uint8_t>(c.bgr[k]);
            src[4 * i + 3] = 0x33;
            dst[4 * i + 3] = static_cast<uint8_t>(0x90 + i);
        }
        ASSERT_EQ(PixStsOk, PixConvertRGBToHLS8uAC4(src, 12, dst, 12, {3, 1}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.hls, (std::array<int, 3>{dst[4 * i], dst[4 * i + 1], dst[4 * i + 2]}))
                << c.bgr[0] << "," << c.bgr[1] << "," << c.bgr[2] << " pixel " << i;
            EXPECT_EQ(0x90 + i, dst[4 * i + 3]);
        }
    }
}

// Grey converts to (0, v, 0) and back to v everywhere; RGB -> HLS -> RGB puts
// red into channel 0 (the source held it in channel 2); channel 3 is kept.
TEST_P(FourChannel, RoundTripExchangesRedAndBlue)
{
    const uint8_t src[8] = {0, 0, 255, 9, 77, 77, 77, 9};
    uint8_t hls[8] = {1, 1, 1, 0xC1, 1, 1, 1, 0xC2}, rgb[8] = {0, 0, 0, 0xD1, 0, 0, 0, 0xD2};
    ASSERT_EQ(PixStsOk, PixConvertRGBToHLS8uAC4(src, 8, hls, 8, {2, 1}));
    EXPECT_EQ((std::vector<int>{0, 127, 255, 0xC1, 0, 77, 0, 0xC2}), std::vector<int>(hls, hls + 8));
    ASSERT_EQ(PixStsOk, PixConvertHLSToRGB8uAC4(hls, 8, rgb, 8, {2, 1}));
    if (variant() == 0) {
        EXPECT_EQ((std::vector<int>{254, 0, 0}), std::vector<int>(rgb, rgb + 3));
    }
    EXPECT_EQ(0, rgb[2]);
    EXPECT_GE(rgb[0], 253);
    EXPECT_EQ((std::vector<int>{77, 77, 77, 0xD2}), std::vector<int>(rgb + 4, rgb + 8));
    EXPECT_EQ(0xD1, rgb[3]);
}

// Null -8, sizes -6, and for RGB -> HLS only steps of 0 or less -14; the
// other three accept a step of 0.
TEST_P(FourChannel, ArgumentChecks)
{
    uint8_t src[32] = {};
    for (const OpInfo& o : kOps) {
        const bool checksStep = o.op == PixConvertRGBToHLS8uAC4;
        struct Case {
            bool nullSrc, nullDst;
            PixSize size;
            int ss, ds;
            PixStatus want;
        };
        const Case cases[] = {
            {true, false, {2, 2}, 8, 8, PixStsNullPtr},
            {false, true, {0, 0}, 8, 8, PixStsNullPtr},
            {false, false, {0, 2}, 8, 8, PixStsBadSize},
            {false, false, {2, -2}, 0, 0, PixStsBadSize},
            {false, false, {2, 2}, 0, 8, checksStep ? PixStsBadStep : PixStsOk},
            {false, false, {2, 2}, 8, -8, checksStep ? PixStsBadStep : PixStsOk},
        };
        for (const Case& c : cases) {
            std::vector<uint8_t> dst(64, 0x66);
            uint8_t* d = c.ds < 0 ? dst.data() + 32 : dst.data();
            EXPECT_EQ(c.want, o.op(c.nullSrc ? nullptr : src, c.ss, c.nullDst ? nullptr : d, c.ds, c.size)) << o.name;
            if (c.want != PixStsOk) {
                EXPECT_EQ(std::vector<uint8_t>(64, 0x66), dst) << o.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, FourChannel, AllVariants(), VariantName);

}  // namespace
