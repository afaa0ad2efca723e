// Image copy, set and set-channel at every level, against the reference model.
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

// CopyOp pairs a printable name with an image-copy entry point and its bytes per pixel. All four
// entries are stored as PixCopy8uC4Fn pointers, so they share one signature. bpp turns a pixel
// width into row bytes: width 5 of "8uC3" is 15 bytes.
struct CopyOp {
    const char* name;
    PixCopy8uC4Fn* fn;
    int bpp;
};
// The order matters: EdgeSizes picks entries by index, with 0 as 8uC4, 1 as 8uC3, 2 as 16uC1 and 3
// as 8uC1. Reordering this table silently changes what those cases cover.
const CopyOp kCopies[] = {
    {"8uC4", PixCopy8uC4, 4}, {"8uC3", PixCopy8uC3, 3}, {"16uC1", PixCopy16uC1, 2}, {"8uC1", PixCopy8uC1, 1}};

// Indexed directly by variant() with no bounds check. Entry k is the _vk function, for indexes 0
// to 5.
PixSetChannel8uC4Fn* const kSet[] = {PixSet8uC1_v0, PixSet8uC1_v1, PixSet8uC1_v2,
                                     PixSet8uC1_v3, PixSet8uC1_v4, PixSet8uC1_v5};

// A region inside a buffer: `first` is the offset of row 0; a negative step
// puts row 0 at the bottom.
struct Layout {
    // Only step, height and offset are read by bytes() and first(); rowBytes is carried but unused
    // by them.
    int rowBytes, height, step, offset;
    size_t bytes() const
    {
        const int a = std::abs(step);
        // Because rowBytes never exceeds |step|, the region ends within |step| * height + offset.
        // The 64 extra bytes then give slack past it that the whole-vector comparison checks.
        // Example: step -20, height 3, offset 4 gives 20 * 3 + 4 + 64 = 128 bytes.
        return static_cast<size_t>(a) * static_cast<size_t>(height) + static_cast<size_t>(offset) + 64;
    }
    // With a negative step, row 0 is the last row in memory, so the start moves down by |step| *
    // (height - 1). Example: step -20, height 3, offset 4 puts row 0 at 44, row 1 at 24 and row 2
    // at 4.
    ptrdiff_t first() const { return offset + (step < 0 ? static_cast<ptrdiff_t>(-step) * (height - 1) : 0); }
};

// Runs the reference copy into a copy of the destination, then the tested function into the
// destination itself. The two full buffers are compared, so any byte written into padding, the
// offset or the 64-byte tail fails the case. The seeds seed and seed + 7 keep source and
// destination contents different.
void checkCopy(const CopyOp& op, int width, int height, int srcPad, int dstPad, int srcOff, int dstOff, bool flipSrc,
               unsigned seed)
{
    const int rb = width * op.bpp;
    // The source step is rb + srcPad, negated when flipSrc so the function walks the source
    // bottom-up.
    Layout ls{rb, height, (rb + srcPad) * (flipSrc ? -1 : 1), srcOff};
    Layout ld{rb, height, rb + dstPad, dstOff};
    std::vector<uint8_t> src = randomBytes(ls.bytes(), seed), dst = randomBytes(ld.bytes(), seed + 7);
    std::vector<uint8_t> expect = dst;
    ref::copyImage(src.data() + ls.first(), ls.step, expect.data() + ld.first(), ld.step, rb, height);
    // The size is given in pixels, {width, height}, while steps stay in bytes.
    ASSERT_EQ(op.fn(src.data() + ls.first(), ls.step, dst.data() + ld.first(), ld.step, {width, height}), PixStsOk);
    ASSERT_EQ(dst, expect) << op.name << " " << width << "x" << height << " pads " << srcPad << "/" << dstPad
                           << " offs " << srcOff << "/" << dstOff << (flipSrc ? " flipped" : "");
}

}  // namespace

class ImageTest : public VariantTest {};

// Widths straddle the 16-, 32- and 64-byte boundaries once multiplied by bpp. Each combination is
// tried in three shapes: equal pads with a scrambled destination offset, a packed destination at
// offset 3, and a flipped source with a destination pad of pads + 1.
TEST_P(ImageTest, CopiesMatchTheModel)
{
    unsigned seed = 1;
    for (const CopyOp& op : kCopies) {
        for (int width : {1, 2, 5, 15, 16, 17, 21, 22, 31, 32, 33, 63, 64, 65, 100, 257}) {
            for (int height : {1, 2, 5}) {
                for (int pads : {0, 1, 13, 16}) {
                    for (int offs : {0, 1, 4, 8, 12, 15}) {
                        // The destination offset (offs * 7) % 16 spreads the misalignments: offs
                        // 15 gives 105 % 16 = 9.
                        checkCopy(op, width, height, pads, pads, offs, (offs * 7) % 16, false, seed++);
                        checkCopy(op, width, height, pads, 0, offs, 3, false, seed++);
                        checkCopy(op, width, height, 0, pads + 1, 0, offs, true, seed++);
                        // An ASSERT inside checkCopy only returns from the helper, so this check
                        // stops the loops after the first fatal failure.
                        if (HasFatalFailure())
                            return;
                    }
                }
            }
        }
    }
}

// Rows of 63, 64 and 65 bytes, 1 x 1 pixels, and one run of 2,400,000 bytes.
TEST_P(ImageTest, EdgeSizes)
{
    // kCopies[3] is 8uC1, whose bpp is 1, so the width here equals the row bytes.
    for (int rb : {63, 64, 65}) {
        checkCopy(kCopies[3], rb, 3, 0, 0, 0, 0, false, 11);
        checkCopy(kCopies[3], rb, 3, 5, 5, 1, 2, false, 12);
    }
    for (const CopyOp& op : kCopies)
        checkCopy(op, 1, 1, 0, 0, 3, 5, false, 13);
    // Each pass runs once on the real processor and once inside a ScopedFakeCpu built from
    // intelWithLeaf2. scope is declared after cpu, so it is destroyed first at the end of each
    // pass.
    for (bool streaming : {false, true}) {
        FakeCpu cpu = intelWithLeaf2({0x43});
        std::unique_ptr<ScopedFakeCpu> scope;
        if (streaming)
            scope = std::make_unique<ScopedFakeCpu>(cpu);
        // 1000 pixels of 4 bytes with no pads make 600 contiguous 4000-byte rows, a single
        // 2,400,000-byte run.
        checkCopy(kCopies[0], 1000, 600, 0, 0, 0, 0, false, 14);   // one run
        checkCopy(kCopies[0], 1000, 600, 0, 0, 4, 9, false, 15);   // one run, unaligned
        // A 64-byte source pad breaks contiguity, so rows must be copied one at a time.
        checkCopy(kCopies[0], 1000, 600, 64, 0, 0, 0, false, 16);  // row by row
        checkCopy(kCopies[1], 700, 600, 3, 5, 1, 2, false, 17);    // streamed rows
        // 16uC1 rows of 2200 bytes with a flipped source and a 16-byte destination pad.
        checkCopy(kCopies[2], 1100, 500, 0, 16, 2, 0, true, 18);
    }
}

// Each copy is run with the buffers placed by GuardSide. Rows are compared over rb bytes only, so
// padding contents are not checked.
TEST_P(ImageTest, CopiesAgainstGuardPages)
{
    // The fixed seed makes every run reproducible.
    std::mt19937 rng(3);
    for (const CopyOp& op : kCopies) {
        for (int width : {1, 3, 16, 17, 40, 70}) {
            const int rb = width * op.bpp;
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                PixOperand src({{rb, 4, 3}}, Placement{0, side}), dst({{rb, 4}}, Placement{0, side});
                src.fillRandom(rng);
                dst.fill(0);
                ASSERT_EQ(op.fn(src.data(), src.step(), dst.data(), dst.step(), {width, 4}), PixStsOk);
                for (int y = 0; y < 4; ++y)
                    ASSERT_EQ(0, std::memcmp(src.row(y), dst.row(y), static_cast<size_t>(rb))) << op.name << width;
                // Bottom-up source: start at its last row with a negative step.
                ASSERT_EQ(op.fn(src.row(3), -src.step(), dst.data(), dst.step(), {width, 4}), PixStsOk);
                for (int y = 0; y < 4; ++y)
                    ASSERT_EQ(0, std::memcmp(src.row(3 - y), dst.row(y), static_cast<size_t>(rb))) << op.name << width;
            }
        }
    }
}

// A null pointer is reported even when the size is also bad; for example, width 0 with a null
// source gives PixStsNullPtr. A zero or negative width or height gives PixStsBadSize. No call may
// write into dst.
TEST_P(ImageTest, CopyStatusOrder)
{
    uint8_t src[64] = {1}, dst[64] = {};
    for (const CopyOp& op : kCopies) {
        EXPECT_EQ(op.fn(nullptr, 8, dst, 8, {0, 1}), PixStsNullPtr);
        EXPECT_EQ(op.fn(src, 8, nullptr, 8, {2, 2}), PixStsNullPtr);
        EXPECT_EQ(op.fn(src, 8, dst, 8, {0, 2}), PixStsBadSize);
        EXPECT_EQ(op.fn(src, 8, dst, 8, {2, -1}), PixStsBadSize);
        EXPECT_EQ(op.fn(src, 8, dst, 8, {-2, 2}), PixStsBadSize);
    }
    for (uint8_t b : dst)
        EXPECT_EQ(b, 0);
}

TEST_P(ImageTest, SetMatchesTheModel)
{
    // value is computed after seed++, so the first case uses 101 * 37 = 3737, which truncates to
    // 153.
    PixSetChannel8uC4Fn* set = kSet[variant()];
    unsigned seed = 100;
    for (int width : {1, 2, 5, 15, 16, 17, 47, 48, 63, 64, 65, 100, 129, 300}) {
        for (int height : {1, 2, 3}) {
            for (int pad : {0, 3, 16}) {
                for (int off : {0, 1, 7, 8, 15}) {
                    // The step is width + pad because each pixel is one byte.
                    const int step = width + pad;
                    std::vector<uint8_t> buf = randomBytes(static_cast<size_t>(step) * height + off + 32, seed++);
                    std::vector<uint8_t> expect = buf;
                    const uint8_t value = static_cast<uint8_t>(seed * 37);
                    ref::setImage(value, expect.data() + off, step, width, height);
                    ASSERT_EQ(set(value, buf.data() + off, step, {width, height}), PixStsOk);
                    ASSERT_EQ(buf, expect) << width << "x" << height << " step " << step << " off " << off;
                }
            }
        }
    }
}

// With step 8 and width 5, bytes 5 to 7 of each row are padding and must keep 0x11.
TEST_P(ImageTest, SetWidthFiveStepEight)
{
    uint8_t buf[8 * 3];
    std::memset(buf, 0x11, sizeof buf);
    ASSERT_EQ(kSet[variant()](0xfe, buf, 8, {5, 3}), PixStsOk);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(buf[i], i % 8 < 5 ? 0xfe : 0x11) << i;
}

// These cases are 1500 x 800 = 1,200,000 bytes. The third case adds an odd width, an odd height,
// pad 11 and a misaligned start at offset 3.
TEST_P(ImageTest, LargeSetsWithAndWithoutStreaming)
{
    PixSetChannel8uC4Fn* set = kSet[variant()];
    for (bool streaming : {false, true}) {
        FakeCpu cpu = intelWithLeaf2({0x43});
        std::unique_ptr<ScopedFakeCpu> scope;
        if (streaming)
            scope = std::make_unique<ScopedFakeCpu>(cpu);
        for (auto [width, height, pad, off] :
             {std::array<int, 4>{1500, 800, 0, 0}, {1500, 800, 0, 5}, {1501, 799, 11, 3}}) {
            const int step = width + pad;
            // Seed 9 gives every case the same starting contents. The + 64 leaves room for the
            // largest offset, 5.
            std::vector<uint8_t> buf = randomBytes(static_cast<size_t>(step) * height + 64, 9);
            std::vector<uint8_t> expect = buf;
            ref::setImage(0x5c, expect.data() + off, step, width, height);
            ASSERT_EQ(set(0x5c, buf.data() + off, step, {width, height}), PixStsOk);
            ASSERT_EQ(buf, expect) << width << " " << streaming;
        }
    }
}

// The first two rows are read for width + 2 bytes and those extra bytes must still be zero. The
// last row is read only up to width.
TEST_P(ImageTest, SetAgainstGuardPages)
{
    for (int width : {1, 5, 16, 33, 64, 100}) {
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
            PixOperand img({{width, 3, 2}}, Placement{0, side});
            img.fill(0);
            ASSERT_EQ(kSet[variant()](0x9a, img.data(), img.step(), {width, 3}), PixStsOk);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width + (y < 2 ? 2 : 0); ++x)
                    ASSERT_EQ(img.row(y)[x], x < width ? 0x9a : 0) << width;
        }
    }
}

// Covers both the per-level kSet entries and the dispatched PixSetChannel8uC4. A null pointer wins
// over any size; with a real buffer, {-1, 1} and {1, 0} give PixStsBadSize. buf must stay all
// zero.
TEST_P(ImageTest, SetStatusOrder)
{
    uint8_t buf[16] = {};
    EXPECT_EQ(kSet[variant()](1, nullptr, 4, {0, 0}), PixStsNullPtr);
    EXPECT_EQ(kSet[variant()](1, buf, 4, {0, 2}), PixStsBadSize);
    EXPECT_EQ(kSet[variant()](1, buf, 4, {2, -2}), PixStsBadSize);
    EXPECT_EQ(PixSetChannel8uC4(1, nullptr, 4, {-1, 1}), PixStsNullPtr);
    EXPECT_EQ(PixSetChannel8uC4(1, buf, 4, {1, 0}), PixStsBadSize);
    EXPECT_EQ(PixSetChannel8uC4(1, buf, 4, {-1, 1}), PixStsBadSize);
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0);
}

// The fourth byte of every pixel, nothing else, rows apart untouched.
TEST_P(ImageTest, SetChannelAlpha)
{
    unsigned seed = 300;
    for (int width : {1, 2, 3, 7, 16, 33}) {
        for (int pad : {0, 5}) {
            const int step = 4 * width + pad;
            std::vector<uint8_t> buf = randomBytes(static_cast<size_t>(step) * 4 + 8, seed++);
            std::vector<uint8_t> expect = buf;
            // The pointer is one byte into the buffer plus 3, i.e. the fourth byte of the first
            // pixel. With width 2 and pad 5 (step 13), the bytes set are 4 and 8 in row 0 and 17
            // and 21 in row 1.
            ref::setChannel(255, expect.data() + 1 + 3, step, width, 4);
            ASSERT_EQ(PixSetChannel8uC4(255, buf.data() + 1 + 3, step, {width, 4}), PixStsOk);
            ASSERT_EQ(buf, expect) << width << " " << pad;
        }
    }
    // The last pixel's channel byte may be the image's very last byte.
    PixOperand img({{4 * 5, 2, 4}}, Placement{});
    // The five-pixel row is 20 bytes. Pixel 4's fourth byte is at 3 + 4 * 4 = 19, the row's last
    // byte.
    img.fill(0);
    ASSERT_EQ(PixSetChannel8uC4(7, img.data() + 3, img.step(), {5, 2}), PixStsOk);
    EXPECT_EQ(img.row(1)[19], 7);
}

// Every TEST_P above runs once per variant from AllVariants, named by VariantName.
INSTANTIATE_TEST_SUITE_P(AllVariants, ImageTest, AllVariants(), VariantName);
