// Image mirror at every level, against the reference model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fake_cpu.h"
#include "guarded.h"
#include "pix_operand.h"
#include "core/core_variants.h"
#include "pix_ref_core.h"
#include "pix_variants.h"

using namespace vgtest;

namespace {

// Holds both entry points for one pixel format, plus its bytes per pixel. The pointers are typed
// as the 8uC4 forms, so every format shares one signature.
struct MirrorOp {
    const char* name;
    PixMirror8uC4Fn* copy;
    PixMirrorInPlace8uC4Fn* inPlace;
    int bpp;
};
// LargeImages indexes this table: 0 is 16uC1, 1 is 8uC3 and 2 is 8uC4.
const MirrorOp kOps[] = {
    {"16uC1", PixMirror16uC1, PixMirrorInPlace16uC1, 2},
    {"8uC3", PixMirror8uC3, PixMirrorInPlace8uC3, 3},
    {"8uC4", PixMirror8uC4, PixMirrorInPlace8uC4, 4},
};

using vgtest::randomBytes;

// Axis 0 and axis 2 need at least two rows, and axis 1 and axis 2 need at least two pixels per
// row. SmallSpecimens shows that axis 0 exchanges rows, axis 1 reverses pixels within a row and
// axis 2 does both.
bool valid(int w, int h, int axis)
{
    return (axis == 1 || h >= 2) && (axis == 0 || w >= 2);
}

void checkMirror(const MirrorOp& op, int w, int h, int axis, int srcPad, int dstPad, int srcOff, int dstOff,
                 bool flipSrc, unsigned seed)
{
    const int rb = w * op.bpp;
    const int ss = rb + srcPad, ds = rb + dstPad;
    std::vector<uint8_t> src = randomBytes(static_cast<size_t>(ss) * h + srcOff + 32, seed);
    std::vector<uint8_t> dst = randomBytes(static_cast<size_t>(ds) * h + dstOff + 32, seed + 1);
    // A flipped source starts at its last row and is read with a negative step.
    const uint8_t* s = src.data() + srcOff + (flipSrc ? static_cast<ptrdiff_t>(ss) * (h - 1) : 0);
    const int sStep = flipSrc ? -ss : ss;
    std::vector<uint8_t> expect = dst;
    ref::mirror(s, sStep, expect.data() + dstOff, ds, w, h, op.bpp, axis);
    ASSERT_EQ(op.copy(s, sStep, dst.data() + dstOff, ds, {w, h}, axis), PixStsOk);
    ASSERT_EQ(dst, expect) << op.name << " " << w << "x" << h << " axis " << axis << " pads " << srcPad << "/" << dstPad
                           << " offs " << srcOff << "/" << dstOff << (flipSrc ? " flipped" : "");
}

// before is an untouched copy, so the reference reads the original while writing expect.
void checkInPlace(const MirrorOp& op, int w, int h, int axis, int pad, int off, unsigned seed)
{
    const int rb = w * op.bpp;
    const int step = rb + pad;
    std::vector<uint8_t> buf = randomBytes(static_cast<size_t>(step) * h + off + 32, seed);
    std::vector<uint8_t> before = buf, expect = buf;
    ref::mirror(before.data() + off, step, expect.data() + off, step, w, h, op.bpp, axis);
    ASSERT_EQ(op.inPlace(buf.data() + off, step, {w, h}, axis), PixStsOk);
    ASSERT_EQ(buf, expect) << op.name << " in place " << w << "x" << h << " axis " << axis << " pad " << pad << " off "
                           << off;
}

}  // namespace

class MirrorTest : public VariantTest {};

TEST_P(MirrorTest, CopyMatchesTheModel)
{
    unsigned seed = 1;
    for (const MirrorOp& op : kOps)
        for (int axis = 0; axis < 3; ++axis)
            for (int w = 1; w <= 40; ++w)
                for (int h : {1, 2, 3, 4})
                    if (valid(w, h, axis))
                        for (auto [pad, offs] : {std::pair{0, 0}, {1, 3}, {16, 8}, {7, 1}}) {
                            // The destination pad (pad * 3) % 17 turns 16 into 14 and 7 into 4.
                            // The offset (offs * 5) % 16 turns 3 into 15 and 1 into 5.
                            checkMirror(op, w, h, axis, pad, (pad * 3) % 17, offs, (offs * 5) % 16, false, seed++);
                            checkMirror(op, w, h, axis, pad, 0, offs, 2, true, seed++);
                            if (HasFatalFailure())
                                return;
                        }
}

// Heights reach 5 so odd heights are covered, where axis 0 keeps the middle row and axis 2 only
// reverses it.
TEST_P(MirrorTest, InPlaceMatchesTheModel)
{
    unsigned seed = 5000;
    for (const MirrorOp& op : kOps)
        for (int axis = 0; axis < 3; ++axis)
            for (int w = 1; w <= 40; ++w)
                for (int h : {1, 2, 3, 4, 5})
                    if (valid(w, h, axis))
                        for (auto [pad, off] : {std::pair{0, 0}, {1, 3}, {16, 0}, {5, 12}}) {
                            checkInPlace(op, w, h, axis, pad, off, seed++);
                            if (HasFatalFailure())
                                return;
                        }
}

// Frame-sized images take the non-temporal paths (with a described cache for
// the four-channel mirror); the result is the same.
TEST_P(MirrorTest, LargeImages)
{
    for (bool known : {false, true}) {
        FakeCpu cpu = intelWithLeaf2({0x43});
        std::unique_ptr<ScopedFakeCpu> scope;
        if (known)
            scope = std::make_unique<ScopedFakeCpu>(cpu);
        for (int axis = 0; axis < 3; ++axis) {
            checkMirror(kOps[0], 1024, 1100, axis, 0, 0, 0, 0, false, 1);    // aligned rows: streamed
            checkMirror(kOps[0], 1000, 1100, axis, 48, 16, 0, 0, false, 2);  // width not a multiple of 8
            checkMirror(kOps[0], 777, 900, axis, 2, 0, 0, 6, true, 3);
            checkMirror(kOps[1], 640, 400, axis, 0, 0, 0, 0, false, 4);
            checkMirror(kOps[2], 640, 300, axis, 0, 0, 0, 0, false, 5);
            checkMirror(kOps[2], 641, 300, axis, 4, 0, 4, 8, false, 6);
            checkMirror(kOps[2], 600, 300, axis, 0, 0, 1, 2, true, 7);
            checkInPlace(kOps[2], 640, 300, axis, 0, 0, 8);
            checkInPlace(kOps[0], 641, 301, axis, 2, 2, 9);
            checkInPlace(kOps[1], 333, 301, axis, 1, 1, 10);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_P(MirrorTest, AgainstGuardPages)
{
    std::mt19937 rng(77);
    for (const MirrorOp& op : kOps) {
        for (int w : {2, 3, 4, 5, 8, 15, 16, 17, 33}) {
            const int rb = w * op.bpp;
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                GuardedImage src(rb, 3, rb + 1, side), dst(rb, 3, rb, side), buf(rb, 3, rb + 2, side);
                src.fillRandom(rng);
                for (int axis = 0; axis < 3; ++axis) {
                    // expect is written packed, with step rb, and dst is compared as one block of
                    // rb * 3 bytes.
                    std::vector<uint8_t> expect(static_cast<size_t>(rb) * 3);
                    ref::mirror(src.data(), src.step(), expect.data(), rb, w, 3, op.bpp, axis);
                    ASSERT_EQ(op.copy(src.data(), src.step(), dst.data(), dst.step(), {w, 3}, axis), PixStsOk);
                    ASSERT_EQ(0, std::memcmp(dst.data(), expect.data(), expect.size())) << op.name << w << axis;
                    // The in-place call overwrites buf, so it is refilled from src for every axis.
                    for (int y = 0; y < 3; ++y)
                        std::memcpy(buf.row(y), src.row(y), static_cast<size_t>(rb));
                    ASSERT_EQ(op.inPlace(buf.data(), buf.step(), {w, 3}, axis), PixStsOk);
                    for (int y = 0; y < 3; ++y)
                        ASSERT_EQ(0, std::memcmp(buf.row(y), expect.data() + y * rb, static_cast<size_t>(rb)))
                            << op.name << w << axis;
                }
            }
        }
    }
}

// Null first, then sizes, then the axis, then the mirrored dimension.
TEST_P(MirrorTest, StatusOrder)
{
    // Status rules: a null pointer is reported even with axis 7 and a zero size, and a bad size is
    // reported before a bad axis. An axis outside 0 to 2 gives PixStsBadAxis. Then a mirrored
    // dimension of 1 gives PixStsBadSize. {2, 1, 1} and {1, 2, 0} are the smallest sizes that
    // succeed.
    struct Case {
        bool null;
        int w, h, axis, status;
    } const cases[] = {
        {true, 0, 0, 7, PixStsNullPtr},   {false, 0, 5, 0, PixStsBadSize}, {false, 0, 5, 9, PixStsBadSize},
        {false, 5, -1, 1, PixStsBadSize}, {false, 1, 1, 3, PixStsBadAxis}, {false, 1, 1, -1, PixStsBadAxis},
        {false, 4, 1, 0, PixStsBadSize},  {false, 1, 4, 1, PixStsBadSize}, {false, 1, 4, 2, PixStsBadSize},
        {false, 4, 1, 2, PixStsBadSize},  {false, 2, 1, 1, PixStsOk},      {false, 1, 2, 0, PixStsOk},
    };
    for (const MirrorOp& op : kOps) {
        for (const Case& c : cases) {
            uint8_t src[64], dst[64];
            for (int i = 0; i < 64; ++i)
                src[i] = static_cast<uint8_t>(i);
            std::memset(dst, 0xcc, sizeof dst);
            // The null pointer is tried in the source position here, and in the destination and
            // in-place positions in the two calls that follow.
            const PixStatus st = op.copy(c.null ? nullptr : src, 16, dst, 16, {c.w, c.h}, c.axis);
            EXPECT_EQ(st, c.status) << op.name << " " << c.w << "x" << c.h << " axis " << c.axis;
            EXPECT_EQ(op.copy(src, 16, c.null ? nullptr : dst, 16, {c.w, c.h}, c.axis), c.status);
            uint8_t buf[64];
            std::memcpy(buf, src, sizeof buf);
            EXPECT_EQ(op.inPlace(c.null ? nullptr : buf, 16, {c.w, c.h}, c.axis), c.status) << op.name;
            // Only failing cases must leave dst and buf untouched; the successful cases write to
            // them.
            if (c.status != PixStsOk) {
                for (int i = 0; i < 64; ++i) {
                    ASSERT_EQ(dst[i], 0xcc);
                    ASSERT_EQ(buf[i], src[i]);
                }
            }
        }
    }
}

TEST_P(MirrorTest, SmallSpecimens)
{
    // Axis 1 with one row of two pixels swaps them.
    uint16_t px[2] = {0x1122, 0x3344}, out[2] = {};
    // The step of 4 bytes holds exactly the two 16-bit pixels.
    ASSERT_EQ(PixMirror16uC1(px, 4, out, 4, {2, 1}, PixAxisVertical), PixStsOk);
    EXPECT_EQ(out[0], 0x3344);
    EXPECT_EQ(out[1], 0x1122);
    // In place, axis 0 with three rows exchanges rows 0 and 2 and keeps row 1.
    uint8_t rows[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_EQ(PixMirrorInPlace8uC4(rows, 4, {1, 3}, PixAxisHorizontal), PixStsOk);
    EXPECT_EQ(rows[0][0], 9);
    EXPECT_EQ(rows[1][0], 5);
    EXPECT_EQ(rows[2][3], 4);
    // Axis 2 with 3 x 3 also reverses the middle row.
    uint8_t img[3][9];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x)
            img[y][x] = static_cast<uint8_t>(y * 16 + x);
    ASSERT_EQ(PixMirrorInPlace8uC3(img, 9, {3, 3}, PixAxisBoth), PixStsOk);
    // Pixel (0,1) of row 1 moves to (2,1), so byte 0 of that row becomes 1 * 16 + 6. Pixel (2,2)
    // moves to (0,0), giving 2 * 16 + 6. Byte 8, the last byte of row 2, gets byte 2 of row 0,
    // which is 2.
    EXPECT_EQ(img[1][0], 1 * 16 + 6);
    EXPECT_EQ(img[1][6], 1 * 16 + 0);
    EXPECT_EQ(img[0][0], 2 * 16 + 6);
    EXPECT_EQ(img[2][8], 0 * 16 + 2);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, MirrorTest, AllVariants(), VariantName);
