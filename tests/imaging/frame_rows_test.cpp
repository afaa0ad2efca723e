// Row routines of the frame conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "guarded.h"
#include "imaging/frame_rows.h"

using vgtest::GuardedImage;
using vgtest::GuardSide;

namespace {

// Builds a byte vector from int literals, keeping only the low 8 bits of each, so expected rows
// can be written as brace lists.
std::vector<uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

using ByteKernel = void(const uint8_t*, uint8_t*, int);
// Pairs a byte kernel (source, target, byte count) with the permutation it must apply to each
// group of four bytes, so one loop can check every kernel.
struct KernelCase {
    const char* name;
    ByteKernel* kernel;
    // For SwapChroma, {0, 3, 2, 1} maps 0x10 0x20 0x30 0x40 to 0x10 0x40 0x30 0x20: target byte 1
    // takes source byte 3.
    int perm[4];  // target byte i = source byte perm[i]
};
const KernelCase kKernels[] = {
    {"SwapLumaChroma", SwapLumaChromaBytes, {1, 0, 3, 2}},
    {"SwapChroma", SwapChromaBytes, {0, 3, 2, 1}},
    {"RotateToUYVY", RotateToUYVY, {3, 0, 1, 2}},
    {"RotateToYVYU", RotateToYVYU, {1, 2, 3, 0}},
};

}  // namespace

// Hand-traced results that the permutation table must agree with. The o4 buffer is reused, but
// each call writes all four bytes, so no earlier result carries over.
TEST(FrameRows, WorkedExamples)
{
    auto b12 = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::vector<uint8_t> out(12);
    // Twelve bytes make three groups, so the permutation must repeat past the first group.
    SwapLumaChromaBytes(b12.data(), out.data(), 12);
    EXPECT_EQ(Bytes({2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11}), out);
    auto g = Bytes({0x10, 0x20, 0x30, 0x40});
    std::vector<uint8_t> o4(4);
    SwapChromaBytes(g.data(), o4.data(), 4);
    EXPECT_EQ(Bytes({0x10, 0x40, 0x30, 0x20}), o4);
    RotateToUYVY(g.data(), o4.data(), 4);
    EXPECT_EQ(Bytes({0x40, 0x10, 0x20, 0x30}), o4);
    RotateToYVYU(g.data(), o4.data(), 4);
    EXPECT_EQ(Bytes({0x20, 0x30, 0x40, 0x10}), o4);
}

// Every length up to a few blocks, copied and in place, against a guard page.
TEST(FrameRows, ByteKernelsAgainstPermutation)
{
    // A fixed seed keeps any failing input reproducible.
    std::mt19937 rng(7);
    for (const KernelCase& k : kKernels)
        for (int n = 0; n <= 40; n += 4) {
            GuardedImage src(n ? n : 4, 1), dst(n ? n : 4, 1);
            src.fillRandom(rng);
            dst.fill(0xEE);
            // The source is copied before the kernel runs, because the in-place call further down
            // overwrites src.
            const std::vector<uint8_t> orig(src.data(), src.data() + n);
            k.kernel(src.data(), dst.data(), n);
            std::vector<uint8_t> want(n);
            for (int i = 0; i < n; ++i)
                want[i] = orig[i / 4 * 4 + k.perm[i % 4]];
            ASSERT_EQ(want, std::vector<uint8_t>(dst.data(), dst.data() + n)) << k.name << " n " << n;
            // The copy pass wrote only dst, so src still holds orig here. The in-place result must
            // equal the copied one.
            k.kernel(src.data(), src.data(), n);
            ASSERT_EQ(want, std::vector<uint8_t>(src.data(), src.data() + n)) << k.name << " in place, n " << n;
        }
}

// Row passes take the source, target, size, the value 2, the source step and the target step. The
// tests show each row's result equals the byte kernel applied to that row.
TEST(FrameRows, RowPassesUseTheirSteps)
{
    std::mt19937 rng(3);
    using RowFn = void(const uint8_t*, uint8_t*, const PixSize*, int, int, int);
    struct {
        RowFn* fn;
        ByteKernel* kernel;
    } const passes[] = {{SwapLumaChromaRows, SwapLumaChromaBytes},
                        {SwapChromaRows, SwapChromaBytes},
                        {RotateToUYVYRows, RotateToUYVY},
                        {RotateToYVYURows, RotateToYVYU}};
    for (auto p : passes) {
        const PixSize size{6, 3};
        // Both rows are 12 bytes wide. The steps of 16 and 20 given to the pass match the
        // allocations, so the target rows end in 8 padding bytes each.
        GuardedImage src(12, 3, 16), dst(12, 3, 20);
        src.fillRandom(rng);
        dst.fill(0xEE);
        p.fn(src.data(), dst.data(), &size, 2, 16, 20);
        for (int y = 0; y < 3; ++y) {
            uint8_t want[12];
            p.kernel(src.row(y), want, 12);
            ASSERT_EQ(0, std::memcmp(want, dst.row(y), 12)) << y;
            // Only rows 0 and 1 have their padding bytes 12 to 19 checked against the 0xEE fill.
            for (int i = 12; i < 20 && y < 2; ++i)
                ASSERT_EQ(0xEE, dst.row(y)[i]) << "padding untouched";
        }
        // A height of 0 must write nothing. The first target byte keeps its fill.
        const PixSize none{6, 0};
        dst.fill(0xEE);
        p.fn(src.data(), dst.data(), &none, 2, 16, 20);
        EXPECT_EQ(0xEE, dst.data()[0]) << "a height of 0 processes no row";
    }
    // In place over a whole image.
    GuardedImage img(8, 2, 8);
    img.fillRandom(rng);
    const std::vector<uint8_t> orig(img.data(), img.data() + 16);
    const PixSize size{4, 2};
    // The permutation {1, 0, 3, 2} is its own inverse, so two passes in place restore the original
    // 16 bytes.
    SwapLumaChromaRowsInPlace(img.data(), &size, 2, 8);
    SwapLumaChromaRowsInPlace(img.data(), &size, 2, 8);
    EXPECT_EQ(orig, std::vector<uint8_t>(img.data(), img.data() + 16));
    // SwapChroma moves byte 3 of each group into position 1.
    SwapChromaRowsInPlace(img.data(), &size, 2, 8);
    EXPECT_EQ(orig[3], img.data()[1]);
}

// Source pixels are B, G, R, X, so red has 0xFF at index 2. The fourth byte, such as 0x12, does
// not affect the result. Red gives 31 << 10 = 0x7C00 in 555 and 31 << 11 = 0xF800 in 565.
TEST(FrameRows, Rgb16WorkedExamples)
{
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0x12}, red[4] = {0, 0, 0xFF, 0};
    uint16_t w = 0;
    const PixSize one{1, 1};
    ConvertRGB32ToRGB555Rows(white, reinterpret_cast<uint8_t*>(&w), &one, 4, 2);
    EXPECT_EQ(0x7FFF, w);
    ConvertRGB32ToRGB565Rows(white, reinterpret_cast<uint8_t*>(&w), &one, 4, 2);
    EXPECT_EQ(0xFFFF, w);
    ConvertRGB32ToRGB555Rows(red, reinterpret_cast<uint8_t*>(&w), &one, 4, 2);
    EXPECT_EQ(0x7C00, w);
    ConvertRGB32ToRGB565Rows(red, reinterpret_cast<uint8_t*>(&w), &one, 4, 2);
    EXPECT_EQ(0xF800, w);
}

// Every pixel of every width is written (also the widths mod 4 after the
// last group of four and an odd last pixel), and nothing outside the rows is
// read or written, on both sides of the buffers.
TEST(FrameRows, RgbRepackersWriteEveryPixelInsideTheRow)
{
    using Fn = void(const uint8_t*, uint8_t*, const PixSize*, int, int);
    struct Repacker {
        const char* name;
        Fn* fn;
        int srcBpp, dstBpp;
        int kind;  // 0 to RGB32, 1 to RGB24, 2 to 565, 3 to 555
    } const repackers[] = {
        {"24to32", ConvertRGB24ToRGB32Rows, 3, 4, 0},   {"32to24", ConvertRGB32ToRGB24Rows, 4, 3, 1},
        {"24to565", ConvertRGB24ToRGB565Rows, 3, 2, 2}, {"32to565", ConvertRGB32ToRGB565Rows, 4, 2, 2},
        {"24to555", ConvertRGB24ToRGB555Rows, 3, 2, 3}, {"32to555", ConvertRGB32ToRGB555Rows, 4, 2, 3},
    };
    std::mt19937 rng(11);
    for (const Repacker& r : repackers)
        for (int w = 1; w <= 13; ++w)
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                const int h = 3;
                // Rows are exactly w pixels wide, so the guard on the chosen side sits right at
                // the first or last row byte. Any access outside the rows hits it.
                GuardedImage src(w * r.srcBpp, h, 0, side), dst(w * r.dstBpp, h, 0, side);
                src.fillRandom(rng);
                dst.fill(0xEE);
                const PixSize size{w, h};
                r.fn(src.data(), dst.data(), &size, src.step(), dst.step());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* s = src.row(y) + x * r.srcBpp;
                        const uint8_t* d = dst.row(y) + x * r.dstBpp;
                        // The source is read as blue, green, red for every format.
                        const int b = s[0], g = s[1], rr = s[2];
                        switch (r.kind) {
                        // An RGB32 target must carry 255 in its fourth byte.
                        case 0: ASSERT_TRUE(d[0] == b && d[1] == g && d[2] == rr && d[3] == 255) << r.name << w; break;
                        case 1: ASSERT_TRUE(d[0] == b && d[1] == g && d[2] == rr) << r.name << w; break;
                        case 2:
                            // The 16-bit value is stored low byte first. White gives (31 << 11) |
                            // (63 << 5) | 31 = 0xFFFF.
                            ASSERT_EQ(((rr >> 3) << 11) | ((g >> 2) << 5) | (b >> 3), d[0] | d[1] << 8)
                                << r.name << " w " << w << " x " << x;
                            break;
                        default:
                            // 555 keeps five bits of green and leaves the top bit clear.
                            ASSERT_EQ(((rr >> 3) << 10) | ((g >> 3) << 5) | (b >> 3), d[0] | d[1] << 8)
                                << r.name << " w " << w << " x " << x;
                            break;
                        }
                    }
            }
}

// The two pointers are exchanged, while the bytes they point to stay as they were.
TEST(FrameRows, SwapPointers)
{
    const uint8_t a = 1, b = 2;
    const uint8_t* pa = &a;
    const uint8_t* pb = &b;
    SwapPointers(&pa, &pb);
    EXPECT_EQ(&b, pa);
    EXPECT_EQ(&a, pb);
}
