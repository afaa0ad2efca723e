// Linear zero and copy at every level, against plain byte loops.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fake_cpu.h"
#include "guarded.h"
#include "pix_operand.h"
#include "core/core_variants.h"
#include "pix_variants.h"

using namespace vgtest;

namespace {

// kCopy32f has only five entries, so callers map variant 5 to index 4 before indexing it.
PixZero8uFn* const kZero[] = {PixZero8u_v0, PixZero8u_v1, PixZero8u_v2, PixZero8u_v3, PixZero8u_v4, PixZero8u_v5};
PixCopy8uFn* const kCopy[] = {PixCopy8u_v0, PixCopy8u_v1, PixCopy8u_v2, PixCopy8u_v3, PixCopy8u_v4, PixCopy8u_v5};
PixCopy32fFn* const kCopy32f[] = {PixCopy32f_v0, PixCopy32f_v1, PixCopy32f_v2, PixCopy32f_v3, PixCopy32f_v4};

using vgtest::randomBytes;

// Lengths through the small copies, the 64-byte loops and their tails.
std::vector<int> smallLengths()
{
    // Every length from 1 to 200, then lengths around 256, 512 and 4096. 4113 is 4096 + 17.
    std::vector<int> v;
    for (int n = 1; n <= 200; ++n)
        v.push_back(n);
    for (int n : {255, 256, 257, 511, 512, 513, 1000, 4095, 4096, 4113})
        v.push_back(n);
    return v;
}

constexpr int kMargin = 48;

// Copies len bytes between buffers at the given misalignments (relative to a
// 64-byte boundary) and checks the copy and that no byte around it changed.
void checkCopy(PixCopy8uFn* fn, int len, int srcOff, int dstOff, unsigned seed)
{
    // The buffer has the 48-byte margin, up to 63 bytes of alignment shift and up to 15 bytes of
    // offset before the run. That leaves at least 34 bytes after the run for the comparison to
    // check.
    std::vector<uint8_t> src = randomBytes(static_cast<size_t>(len) + 2 * kMargin + 64, seed);
    std::vector<uint8_t> dst = randomBytes(src.size(), seed + 1);
    // Moves to the first 64-byte boundary at or after data + kMargin, then adds off. If data sits
    // at 10 mod 64, then (64 - 58) % 64 = 6, so the base is data + 54, which is aligned.
    const auto align = [](std::vector<uint8_t>& v, int off) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(v.data()) + kMargin;
        return v.data() + kMargin + ((64 - a % 64) % 64) + off - (off >= 16 ? 16 : 0);
    };
    uint8_t* s = align(src, srcOff);
    uint8_t* d = align(dst, dstOff);
    std::vector<uint8_t> expect = dst;
    // The expected buffer gets the same copy at the same offset as d, so the full-buffer compare
    // also checks both margins.
    std::memcpy(expect.data() + (d - dst.data()), s, static_cast<size_t>(len));
    ASSERT_EQ(fn(s, d, len), PixStsOk);
    ASSERT_EQ(dst, expect) << "len " << len << " src+" << srcOff << " dst+" << dstOff;
}

}  // namespace

class LinearTest : public VariantTest {};

TEST_P(LinearTest, CopyEveryMisalignment)
{
    const int v = variant();
    for (int len : smallLengths()) {
        // Lengths up to 130 and multiples of 64 try all 256 offset pairs. Other lengths try only
        // source offsets 0, 5, 10 and 15 against destination offsets 0, 3, 6, 9, 12 and 15, which
        // is 24 pairs.
        const bool all = len <= 130 || len % 64 == 0;
        for (int so = 0; so < 16; ++so)
            for (int dOff = 0; dOff < 16; ++dOff)
                if (all || (so % 5 == 0 && dOff % 3 == 0))
                    checkCopy(kCopy[v], len, so, dOff, static_cast<unsigned>(len * 256 + so * 16 + dOff));
        if (HasFatalFailure())
            return;
    }
}

TEST_P(LinearTest, CopyThroughDispatchMatches)
{
    std::vector<uint8_t> src = randomBytes(777, 5), dst(777, 0);
    // The dispatched entry point copies 700 bytes into dst + 1, so dst[0] and dst[701] bracket the
    // run.
    EXPECT_EQ(PixCopy8u(src.data() + 3, dst.data() + 1, 700), PixStsOk);
    EXPECT_EQ(0, std::memcmp(src.data() + 3, dst.data() + 1, 700));
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[701], 0);
}

TEST_P(LinearTest, CopyAgainstGuardPages)
{
    const int v = variant();
    for (int len : smallLengths()) {
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
            // Each buffer holds exactly len bytes next to a guard on the given side, so any access
            // past either end of the run would reach the guard.
            GuardedBuffer src(static_cast<size_t>(len), side), dst(static_cast<size_t>(len), side);
            std::vector<uint8_t> bytes = randomBytes(static_cast<size_t>(len), static_cast<unsigned>(len));
            std::memcpy(src.data(), bytes.data(), bytes.size());
            ASSERT_EQ(kCopy[v](src.data(), dst.data(), len), PixStsOk);
            ASSERT_EQ(0, std::memcmp(dst.data(), bytes.data(), bytes.size())) << len;
        }
    }
}

// Source and destination 4 KiB apart modulo 4096 in various ways: the
// direction chosen differs, the result does not.
TEST_P(LinearTest, CopyDirectionCases)
{
    const int v = variant();
    std::vector<uint8_t> buf(64 * 1024 + 64);
    // Rounds up to a 64-byte boundary. An address that is already aligned still moves by 64, which
    // the extra 64 bytes absorb.
    uint8_t* base = buf.data() + (64 - reinterpret_cast<uintptr_t>(buf.data()) % 64);
    for (int len : {100, 600, 5000}) {
        for (int delta : {0, 64, 160, 176, -64, -160, -176, 3936, 3952, -3936, -3952}) {
            uint8_t* d = base;
            // The source sits at 20480 + delta from the destination. With the largest delta and a
            // length of 5000, it still ends by 29432 bytes and never overlaps the 5016 zeroed
            // bytes at d.
            const uint8_t* s = base + 16384 + 4096 + delta;
            std::vector<uint8_t> bytes = randomBytes(static_cast<size_t>(len), static_cast<unsigned>(len + delta));
            std::memcpy(const_cast<uint8_t*>(s), bytes.data(), bytes.size());
            std::memset(d, 0, static_cast<size_t>(len) + 16);
            ASSERT_EQ(kCopy[v](s, d, len), PixStsOk);
            ASSERT_EQ(0, std::memcmp(d, bytes.data(), bytes.size())) << len << " " << delta;
            // Only len + 16 bytes were zeroed, so d[len] stays 0 only if nothing is written past
            // the run.
            ASSERT_EQ(d[len], 0);
        }
    }
}

// Large runs: ordinary stores on this processor, and the streaming paths on a
// described processor whose cache estimate is 512 KiB.
TEST_P(LinearTest, LargeCopiesAndZeroes)
{
    const int v = variant();
    for (bool streaming : {false, true}) {
        FakeCpu cpu = intelWithLeaf2({0x43});
        std::unique_ptr<ScopedFakeCpu> scope;
        if (streaming)
            scope = std::make_unique<ScopedFakeCpu>(cpu);
        // Lengths from just over 128 KiB to just over 1.25 MiB, several of them not multiples of
        // 16.
        for (int len : {0x20001 + 7, 0x80000 + 33, 0x100000, 0x140000 + 5}) {
            for (int off : {0, 3, 8}) {
                std::vector<uint8_t> src = randomBytes(static_cast<size_t>(len) + 64, static_cast<unsigned>(len));
                std::vector<uint8_t> dst(src.size(), 0xee);
                // The source is at +off and the destination at 16 - off, so their alignments
                // differ. For example, off 3 puts the destination at +13.
                ASSERT_EQ(kCopy[v](src.data() + off, dst.data() + 16 - off, len), PixStsOk);
                ASSERT_EQ(0, std::memcmp(src.data() + off, dst.data() + 16 - off, static_cast<size_t>(len)));
                ASSERT_EQ(dst[15 - off], 0xee);
                ASSERT_EQ(dst[static_cast<size_t>(16 - off + len)], 0xee);

                // Zeroing reuses the source buffer after the copy was checked.
                ASSERT_EQ(kZero[v](src.data() + off, len), PixStsOk);
                const std::vector<uint8_t> zero(static_cast<size_t>(len), 0);
                ASSERT_EQ(0, std::memcmp(src.data() + off, zero.data(), zero.size())) << len << " " << off;
            }
        }
    }
}

TEST_P(LinearTest, ZeroEveryMisalignment)
{
    const int v = variant();
    for (int len : smallLengths()) {
        for (int off = 0; off < 16; ++off) {
            std::vector<uint8_t> buf =
                randomBytes(static_cast<size_t>(len) + 2 * kMargin + 64, static_cast<unsigned>(len));
            // Setting the low bit makes every byte nonzero, so a stray zero written outside the
            // run shows up as a difference.
            for (auto& b : buf)
                b |= 1;
            const uintptr_t a = reinterpret_cast<uintptr_t>(buf.data()) + kMargin;
            uint8_t* d = buf.data() + kMargin + (64 - a % 64) % 64 + off;
            std::vector<uint8_t> expect = buf;
            std::memset(expect.data() + (d - buf.data()), 0, static_cast<size_t>(len));
            ASSERT_EQ(kZero[v](d, len), PixStsOk);
            ASSERT_EQ(buf, expect) << "len " << len << " off " << off;
        }
    }
}

TEST_P(LinearTest, ZeroAgainstGuardPages)
{
    const int v = variant();
    for (int len : smallLengths()) {
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
            GuardedBuffer buf(static_cast<size_t>(len), side);
            // The 0x77 fill covers the whole buffer, so every byte in the run must be cleared by
            // the call.
            std::memset(buf.data(), 0x77, buf.size());
            ASSERT_EQ(kZero[v](buf.data(), len), PixStsOk);
            for (int i = 0; i < len; ++i)
                ASSERT_EQ(buf.data()[i], 0) << len;
        }
    }
}

TEST_P(LinearTest, Copy32f)
{
    const int v = variant() == 5 ? 4 : variant();  // variant-5 code uses PixCopy32f_v4
    for (int n : {1, 3, 4, 15, 16, 17, 100, 1025}) {
        // Index 0 and index n + 1 of dst keep -1.0f as sentinels around the n copied floats.
        std::vector<float> src(static_cast<size_t>(n) + 2), dst(static_cast<size_t>(n) + 2, -1.0f);
        for (int i = 0; i < n + 2; ++i)
            src[static_cast<size_t>(i)] = static_cast<float>(i) * 1.5f + 0.25f;
        ASSERT_EQ(kCopy32f[v](src.data() + 1, dst.data() + 1, n), PixStsOk);
        EXPECT_EQ(dst[0], -1.0f);
        EXPECT_EQ(dst[static_cast<size_t>(n) + 1], -1.0f);
        EXPECT_EQ(0, std::memcmp(src.data() + 1, dst.data() + 1, static_cast<size_t>(n) * 4)) << n;
    }
    // Three floats are twelve bytes, against a guard page.
    GuardedBuffer s(12), d(12);
    // Only the 12 letters are copied, not the literal's terminating zero.
    std::memcpy(s.data(), "abcdefghijkl", 12);
    ASSERT_EQ(kCopy32f[v](reinterpret_cast<const float*>(s.data()), reinterpret_cast<float*>(d.data()), 3), PixStsOk);
    EXPECT_EQ(0, std::memcmp(d.data(), "abcdefghijkl", 12));
}

// Null pointers first (even with a bad length), then the length; nothing is
// written on failure.
TEST_P(LinearTest, StatusOrder)
{
    const int v = variant();
    uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dst[8] = {};
    EXPECT_EQ(kZero[v](nullptr, 0), PixStsNullPtr);
    EXPECT_EQ(kZero[v](nullptr, 5), PixStsNullPtr);
    EXPECT_EQ(kZero[v](src, 0), PixStsBadSize);
    EXPECT_EQ(kZero[v](src, -3), PixStsBadSize);
    EXPECT_EQ(kCopy[v](nullptr, dst, 0), PixStsNullPtr);
    EXPECT_EQ(kCopy[v](src, nullptr, -1), PixStsNullPtr);
    EXPECT_EQ(kCopy[v](src, dst, 0), PixStsBadSize);
    EXPECT_EQ(kCopy[v](src, dst, -8), PixStsBadSize);
    EXPECT_EQ(PixCopy8u(nullptr, dst, 0), PixStsNullPtr);
    EXPECT_EQ(PixCopy8u(src, dst, 0), PixStsBadSize);
    // The same mapping of variant 5 to index 4 as in Copy32f applies here.
    const int v32 = v == 5 ? 4 : v;
    float f[2] = {1, 2}, g[2] = {};
    EXPECT_EQ(kCopy32f[v32](nullptr, g, 0), PixStsNullPtr);
    EXPECT_EQ(kCopy32f[v32](f, nullptr, 1), PixStsNullPtr);
    EXPECT_EQ(kCopy32f[v32](f, g, 0), PixStsBadSize);
    for (uint8_t b : dst)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(src[0], 1);
    EXPECT_EQ(g[0], 0.0f);
}

// A plain TEST runs each level's zero function directly. buf + 17 is one byte past a 16-byte
// boundary, and 17 bytes run from 17 to 33, crossing the boundary at 32.
TEST(Zero8u, SeventeenBytesOnePastABoundary)
{
    for (auto* fn : kZero) {
        alignas(16) uint8_t buf[64];
        std::memset(buf, 0xab, sizeof buf);
        ASSERT_EQ(fn(buf + 17, 17), PixStsOk);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(buf[i], i >= 17 && i < 34 ? 0 : 0xab) << i;
    }
}

// Every TEST_P above runs once per variant from AllVariants, named by VariantName.
INSTANTIATE_TEST_SUITE_P(AllVariants, LinearTest, AllVariants(), VariantName);
