// Variant 5's mirrors with the 256-bit kernels masked and allowed: the
// model's bytes at the split points of the blocks (32 pixels, the 128-byte
// blocks of the row copy), at every alignment of source and target, with
// plain and with streamed stores, against guard pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/core_variants.h"
#include "fake_cpu.h"
#include "guarded.h"
#include "pix/pix_core.h"
#include "pix_operand.h"
#include "pix_ref_core.h"
#include "pix_variants.h"

using namespace vgtest;

namespace {

class MirrorWide : public WideVariantTest {};

void Check(int w, int h, int axis, GuardSide side, std::mt19937& rng)
{
    const int rb = 2 * w;
    GuardedImage src(rb, h, rb, side), dst(rb, h, rb, side);
    src.fillRandom(rng);
    std::vector<uint8_t> expect(static_cast<size_t>(rb) * h);
    ref::mirror(src.data(), rb, expect.data(), rb, w, h, 2, axis);
    ASSERT_EQ(PixStsOk, PixMirror16uC1(src.data(), rb, dst.data(), rb, {w, h}, static_cast<PixAxis>(axis)));
    ASSERT_EQ(0, std::memcmp(dst.data(), expect.data(), expect.size())) << w << "x" << h << " axis " << axis;
}

TEST_P(MirrorWide, Mirror16uC1MatchesModel)
{
    std::mt19937 rng(501);
    for (GuardSide side : {GuardSide::After, GuardSide::Before})
        for (int axis : {1, 2}) {
            for (int w : {2, 31, 32, 33, 36, 44, 47, 48, 63, 64, 65, 95, 96, 97, 127, 128, 129, 150})
                Check(w, 3, axis, side, rng);
            // Large enough to stream: rows on 32-byte, then on 16-byte boundaries.
            Check(1040, 600, axis, side, rng);
            Check(1032, 600, axis, side, rng);
            if (HasFatalFailure())
                return;
        }
}

// The mirrors the 256-bit path changes besides the one above: the row copy
// of axis 0, the four-byte reversal of axes 1 and 2, and the row order of
// axis 2 (source rows from the last upwards).
struct WideOp {
    const char* name;
    PixMirror8uC4Fn* fn;
    int bpp, axis;
};
const WideOp kWideOps[] = {
    {"16uC1", PixMirror16uC1, 2, 0}, {"16uC1", PixMirror16uC1, 2, 2}, {"8uC3", PixMirror8uC3, 3, 0},
    {"8uC3", PixMirror8uC3, 3, 1},   {"8uC3", PixMirror8uC3, 3, 2},   {"8uC4", PixMirror8uC4, 4, 0},
    {"8uC4", PixMirror8uC4, 4, 1},   {"8uC4", PixMirror8uC4, 4, 2},
};

// The split-point widths and those around the 32-pixel and the 128-byte
// blocks (rows of 256 bytes and more) of every pixel size.
std::vector<int> BlockWidths()
{
    std::vector<int> w = SplitWidths();
    for (int x : {85, 86, 95, 97, 127, 128, 129, 130, 160, 170, 171, 191, 192, 193, 255, 256, 257, 300})
        w.push_back(x);
    std::sort(w.begin(), w.end());
    w.erase(std::unique(w.begin(), w.end()), w.end());
    return w;
}

// op on a w x h image placed at `at` into one placed at `to`: the model's
// rows, and nothing written beside them.
void CheckOp(const WideOp& op, int w, int h, const Placement& at, const Placement& to, std::mt19937& rng)
{
    PixOperand src(PixLayout::Packed, op.bpp, {w, h}, at), dst(PixLayout::Packed, op.bpp, {w, h}, to);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    const int rb = w * op.bpp;
    std::vector<uint8_t> rows(static_cast<size_t>(rb) * h);
    ref::mirror(src.data(), src.step(), rows.data(), rb, w, h, op.bpp, op.axis);
    const PixPlane& plane = dst.plane(0);
    std::vector<uint8_t> want(plane.data(), plane.data() + plane.bytes());
    for (int y = 0; y < h; ++y)
        std::memcpy(want.data() + (dst.row(y) - plane.data()), rows.data() + static_cast<size_t>(rb) * y,
                    static_cast<size_t>(rb));
    ASSERT_EQ(PixStsOk, op.fn(src.data(), src.step(), dst.data(), dst.step(), {w, h}, op.axis));
    ASSERT_EQ(0, std::memcmp(want.data(), plane.data(), want.size()))
        << op.name << " axis " << op.axis << " " << w << "x" << h << " offsets " << at.offset << "/" << to.offset
        << " pads " << at.pad << "/" << to.pad;
}

TEST_P(MirrorWide, CopiesMatchModelAtEveryAlignment)
{
    std::mt19937 rng(502);
    const std::vector<int> widths = BlockWidths();
    for (const WideOp& op : kWideOps)
        for (int w : widths)
            for (int k = 0; k < 32 && (op.axis == 0 || w >= 2); ++k) {
                // The image right after a guard page starts at every offset
                // from a 32-byte boundary (odd pads move the later rows off
                // it too); the other ends right before one.
                const Placement first{k % 3, GuardSide::Before, k, false, false};
                const Placement last{(k / 3) % 3, GuardSide::After, 0, false, false};
                const Placement shifted{(k / 3) % 3, GuardSide::Before, (k * 13) % 32, false, false};
                CheckOp(op, w, 3, first, last, rng);
                CheckOp(op, w, 3, last, shifted, rng);
                if (HasFatalFailure())
                    return;
            }
}

// Frame-sized images take the streamed paths: the 16-bit row copy above
// 2 MiB, the four-byte mirror when the described cache is smaller than the
// bytes moved; targets on 32-byte, 16-byte and 4-byte boundaries and off
// them.
TEST_P(MirrorWide, StreamedRowsMatchModel)
{
    std::mt19937 rng(503);
    FakeCpu cpu = intelWithLeaf2({0x43});
    ScopedFakeCpu scope(cpu);
    for (const WideOp& op : kWideOps)
        for (int w : op.bpp == 2 ? std::vector<int>{1040, 1060} : std::vector<int>{640, 660})
            for (int offset : {0, 16, 8, 4, 2}) {
                // Rows of 16-bit pixels end on a whole 128-byte block, or
                // leave a 64-byte block and a tail.
                const int h = op.bpp == 2 ? 1100 : 300;
                const Placement at{0, GuardSide::After, 0, false, false};
                const Placement to{0, GuardSide::Before, offset, false, false};
                CheckOp(op, w, h, at, to, rng);
                if (HasFatalFailure())
                    return;
            }
}

// In place: the 2- and 4-byte pixels exchanged from both ends of a row (axis
// 1) or of a row pair (axis 2), with the middle pixel of an odd width and
// the middle row of an odd height as the model has them.
void CheckInPlace(PixMirrorInPlace8uC4Fn* fn, int bpp, int axis, int w, int h, const Placement& at, std::mt19937& rng)
{
    PixOperand img(PixLayout::Packed, bpp, {w, h}, at);
    img.fillRandom(rng);
    const int rb = w * bpp;
    std::vector<uint8_t> before(static_cast<size_t>(rb) * h), rows(before.size());
    for (int y = 0; y < h; ++y)
        std::memcpy(before.data() + static_cast<size_t>(rb) * y, img.row(y), static_cast<size_t>(rb));
    ref::mirror(before.data(), rb, rows.data(), rb, w, h, bpp, axis);
    const PixPlane& plane = img.plane(0);
    std::vector<uint8_t> want(plane.data(), plane.data() + plane.bytes());
    for (int y = 0; y < h; ++y)
        std::memcpy(want.data() + (img.row(y) - plane.data()), rows.data() + static_cast<size_t>(rb) * y,
                    static_cast<size_t>(rb));
    ASSERT_EQ(PixStsOk, fn(img.data(), img.step(), {w, h}, axis));
    ASSERT_EQ(0, std::memcmp(want.data(), plane.data(), want.size()))
        << bpp << "-byte in place axis " << axis << " " << w << "x" << h << " offset " << at.offset << " pad "
        << at.pad;
}

TEST_P(MirrorWide, InPlaceMatchesModelAtEveryAlignment)
{
    std::mt19937 rng(504);
    const std::vector<int> widths = BlockWidths();
    for (int bpp : {2, 4})
        for (int axis : {0, 1, 2})
            for (int w : widths)
                for (int k = 0; k < 32 && (axis == 0 || w >= 2); ++k) {
                    const Placement first{k % 3, GuardSide::Before, k, false, false};
                    const Placement last{(k / 3) % 3, GuardSide::After, 0, false, false};
                    PixMirrorInPlace8uC4Fn* fn = bpp == 2 ? PixMirrorInPlace16uC1 : PixMirrorInPlace8uC4;
                    CheckInPlace(fn, bpp, axis, w, 2 + k % 2, first, rng);
                    CheckInPlace(fn, bpp, axis, w, 3 - k % 2, last, rng);
                    if (HasFatalFailure())
                        return;
                }
}

INSTANTIATE_TEST_SUITE_P(V5, MirrorWide, WideModes(), WideName);

}  // namespace
