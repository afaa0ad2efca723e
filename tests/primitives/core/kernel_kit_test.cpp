// The kernel toolkit of pix/pix_kernel.h, as the SSE2 level compiles it: the
// processor's float-to-int results, saturating casts, row addressing and the
// block and streaming copy loops.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

// Defining PIX_LEVEL as 1 around the include makes the header provide the pixk_L1 names aliased as
// kit below. Undefining it afterwards keeps the macro out of the rest of the file.
#define PIX_LEVEL 1
#include "pix/pix_kernel.h"
#undef PIX_LEVEL

namespace kit = pixk_L1;

namespace {

// Truncation drops the fraction first, so 2147483647.9 still fits and gives INT_MAX, while
// 2147483648.0 does not fit. Anything out of range, and also NaN and the infinities, gives
// INT_MIN, the x86 integer-indefinite value. -2147483648.9 truncates to exactly INT_MIN.
TEST(KernelKit, TruncToIntGivesTheProcessorsResult)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int want;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.9, 1},
        {-1.9, -1},
        {2147483647.0, INT_MAX},
        {2147483647.9, INT_MAX},
        {2147483648.0, INT_MIN},
        {-2147483648.0, INT_MIN},
        {-2147483648.9, INT_MIN},
        {-2147483649.0, INT_MIN},
        {1e300, INT_MIN},
        {-1e300, INT_MIN},
        {nan, INT_MIN},
        {inf, INT_MIN},
        {-inf, INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::TruncToInt(c.v), c.want) << c.v;
        // The float form (cvttss2si at this level) agrees wherever the value
        // is a float.
        const float f = static_cast<float>(c.v);
        // The float form is checked only when the double converts exactly, so 1.9 is skipped. NaN
        // is kept explicitly because NaN never compares equal.
        if (static_cast<double>(f) == c.v || std::isnan(c.v)) {
            EXPECT_EQ(kit::TruncToInt(f), c.want) << c.v;
        }
    }
    // Each float widens exactly to double, so both forms must agree. 3e9f and -3e9f are out of
    // range for both. 2147483520.0f is the largest float below 2^31.
    for (float f : {0.5f, -0.5f, 254.99f, 3e9f, -3e9f, 2147483520.0f, -2147483648.0f})
        EXPECT_EQ(kit::TruncToInt(f), kit::TruncToInt(static_cast<double>(f))) << f;
}

// Ties go to the even neighbour. 2147483647.5 rounds to 2147483648, which overflows and gives
// INT_MIN. -2147483648.5 rounds to the even -2147483648, which is INT_MIN as a real result.
TEST(KernelKit, RoundToIntRoundsHalfToEven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int want;
    };
    const Case cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2147483646.5, 2147483646},
        {2147483647.4, INT_MAX},
        {2147483647.5, INT_MIN},
        {-2147483648.5, INT_MIN},
        {-2147483648.4, INT_MIN},
        {-2147483649.0, INT_MIN},
        {nan, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::RoundToInt(c.v), c.want) << c.v;
}

// SatU8 clamps to 0 to 255, SatS16 to -32768 to 32767 and SatU16 to 0 to 65535, with no
// wrap-around.
TEST(KernelKit, SaturatingCasts)
{
    EXPECT_EQ(kit::SatU8(-1), 0);
    EXPECT_EQ(kit::SatU8(0), 0);
    EXPECT_EQ(kit::SatU8(255), 255);
    EXPECT_EQ(kit::SatU8(256), 255);
    EXPECT_EQ(kit::SatU8(INT_MIN), 0);
    EXPECT_EQ(kit::SatS16(-40000), -32768);
    EXPECT_EQ(kit::SatS16(40000), 32767);
    EXPECT_EQ(kit::SatS16(-5), -5);
    EXPECT_EQ(kit::SatU16(-5), 0);
    EXPECT_EQ(kit::SatU16(70000), 65535);
}

// RowOf adds step * y in bytes whatever the pointer type. From words at buf + 48 with step -6 and
// y 4, the result is buf + 24, not 48 bytes back as uint16_t arithmetic would give.
TEST(KernelKit, RowOfStepsInBytesWithNegativeSteps)
{
    uint8_t buf[64] = {};
    uint16_t* words = reinterpret_cast<uint16_t*>(buf + 48);
    EXPECT_EQ(kit::RowOf(buf, 10, 3), buf + 30);
    EXPECT_EQ(kit::RowOf(static_cast<const void*>(buf + 40), -10, 2), buf + 20);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(kit::RowOf(words, -6, 4)), buf + 24);
}

// Every length around the block sizes, every source misalignment: the bytes
// copied are the ones returned, nothing past them is written.
TEST(KernelKit, BlockAndStreamingLoopsCopyWholeBlocksOnly)
{
    // dst is 64-byte aligned, so kStoreAligned16 stores are valid. src + off gives source
    // misalignments of 0, 5, 10 and 15.
    alignas(64) uint8_t src[400], dst[400];
    for (int i = 0; i < 400; ++i)
        src[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t n : {size_t{0}, size_t{15}, size_t{16}, size_t{63}, size_t{64}, size_t{65}, size_t{127}, size_t{128},
                     size_t{200}, size_t{320}})
        for (int off = 0; off < 16; off += 5) {
            for (int stream = 0; stream < 2; ++stream) {
                std::fill(dst, dst + 400, uint8_t{0xEE});
                // Each loop copies only whole blocks and returns how many bytes it did: 16-byte
                // blocks for streaming and 64-byte blocks otherwise. For n = 127, that is 112 and
                // 64 bytes.
                const size_t done =
                    stream ? kit::StreamCopyBlocks(src + off, dst, n)
                           : kit::CopyBlocks64(src + off, dst, n, kit::kLoadUnaligned16, kit::kStoreAligned16);
                // Non-temporal stores are weakly ordered, so they are fenced before dst is read
                // back.
                _mm_sfence();
                EXPECT_EQ(done, stream ? n / 16 * 16 : n / 64 * 64) << n << " " << off;
                for (size_t i = 0; i < 400; ++i)
                    ASSERT_EQ(dst[i], i < done ? src[off + i] : 0xEE) << n << " " << off << " " << i;
            }
        }
}

}  // namespace
