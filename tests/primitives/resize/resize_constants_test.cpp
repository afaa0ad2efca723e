// The resize passes' constant pool: the same twenty rows, each on a 16-byte
// boundary, in every level's module; the rows do what the passes take them
// for.
#include <emmintrin.h>

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#define PIX_LEVEL_HEADER "resize/kernels/resize_constants.h"
#include "pix_each_level.h"

namespace {

float F(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

TEST(ResizeConstants, EveryLevelHoldsTheSameAlignedRows)
{
    const uint32_t(*pools[])[4] = {pixk_L0::ResizeConstants, pixk_L1::ResizeConstants, pixk_L2::ResizeConstants,
                                   pixk_L3::ResizeConstants, pixk_L4::ResizeConstants, pixk_L5::ResizeConstants};
    for (const auto* pool : pools) {
        for (int r = 0; r < 20; ++r)
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pool[r]) % 16) << r;
        EXPECT_EQ(0, std::memcmp(pool, pools[0], sizeof(pixk_L0::ResizeConstants)));
    }
    const auto& p = pixk_L0::ResizeConstants;
    EXPECT_EQ(128u, p[pixk_L0::ResizeConstRound8][3]);
    EXPECT_EQ(524288u, p[pixk_L0::ResizeConstRound20][0]);
    EXPECT_EQ(8192u, p[pixk_L0::ResizeConstRound14][1]);
    EXPECT_EQ(1.0f, F(p[pixk_L0::ResizeConstOne][2]));
    EXPECT_EQ(0.5f, F(p[pixk_L0::ResizeConstHalf][0]));
    // One unit in the last place below the float nearest 1/3.
    EXPECT_EQ(std::bit_cast<uint32_t>(1.0f / 3.0f) - 1, p[pixk_L0::ResizeConstThird][0]);
    EXPECT_EQ(0.5000001f, F(p[pixk_L0::ResizeConstRoundHalf][0]));
    EXPECT_EQ(2.0f, F(p[pixk_L0::ResizeConstTwo][3]));
    EXPECT_EQ(3.0f, F(p[pixk_L0::ResizeConstThree][3]));
    EXPECT_EQ(100.0f, F(p[pixk_L0::ResizeConstHundred][3]));
    const float taps[12] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(taps[i], F(p[pixk_L0::ResizeConstTapOffsets + i / 4][i % 4])) << i;
}

// Rows 9 and 10: unsigned 16-bit saturation from SSE2 steps (add -32768,
// pack with signed saturation, subtract 0x8000 in 16 bits); the most
// negative int, a truncated NaN, wraps in the first step and gives 65535.
TEST(ResizeConstants, Bias16RowsSaturateToUnsigned16)
{
    const __m128i bias = pixk_L1::ResizeConst(pixk_L1::ResizeConstBias16);
    const __m128i words = pixk_L1::ResizeConst(pixk_L1::ResizeConstBias16Words);
    const int in[8] = {-1, 0, 65535, 65536, INT_MAX, INT_MIN, 40000, 1};
    const uint16_t expect[8] = {0, 0, 65535, 65535, 65535, 65535, 40000, 1};
    __m128i a, b;
    std::memcpy(&a, in, 16);
    std::memcpy(&b, in + 4, 16);
    const __m128i packed = _mm_packs_epi32(_mm_add_epi32(a, bias), _mm_add_epi32(b, bias));
    uint16_t out[8];
    const __m128i r = _mm_sub_epi16(packed, words);
    std::memcpy(out, &r, 16);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expect[i], out[i]) << in[i];
}

// Rows 0 and 1 merge new colour bytes with the alpha bytes already there.
TEST(ResizeConstants, AlphaMergeKeepsAlpha)
{
    const uint8_t fresh[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    const uint8_t old[16] = {0, 0, 0, 0xA1, 0, 0, 0, 0xA2, 7, 7, 7, 7, 7, 7, 7, 7};
    __m128i n, o;
    std::memcpy(&n, fresh, 16);
    std::memcpy(&o, old, 16);
    const __m128i m = _mm_or_si128(_mm_and_si128(n, pixk_L2::ResizeConst(pixk_L2::ResizeConstColourMask)),
                                   _mm_and_si128(o, pixk_L2::ResizeConst(pixk_L2::ResizeConstAlphaMask)));
    uint8_t out[16];
    std::memcpy(out, &m, 16);
    const uint8_t expect[8] = {1, 2, 3, 0xA1, 5, 6, 7, 0xA2};
    EXPECT_EQ(0, std::memcmp(out, expect, 8));
}

}  // namespace
