// The row kernels of every SIMD level that serve no operation of the core
// directly (fills of wider elements, masked copies and sets, three-channel
// copies, plane/channel copies, wide-pixel reversal), against plain loops.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "guarded.h"
#include "pix_operand.h"

// The kernels live in one namespace per level (pixk_L1 .. pixk_L5).
#define PIX_LEVEL_HEADER "core/kernels/rowmem.h"
#include "pix_each_level.h"

namespace {

using FillFn = void(const uint8_t*, uint8_t*, size_t, bool);
using MaskedFn = void(const uint8_t*, uint8_t*, int, const uint8_t*);

// One row of function pointers per SIMD level, filled from the per-level namespaces so that each
// test indexes kernels by position instead of by name; the order of each array must match
// kFillElem and kMaskedElem.
struct Level {
    FillFn* fill[8];          // element sizes 1, 2, 4, 8, 16, 3, 6, 12
    MaskedFn* copyMasked[6];  // elements 1, 3, 2, 6, 4, 12 (the last four at levels 1 and 2)
    MaskedFn* setMasked[6];
    void (*copyRow16uAC4)(const uint16_t*, uint16_t*, int);
    void (*copyRow8uAC4)(const uint8_t*, uint8_t*, int);
    void (*copyPixels8uAC4)(const uint8_t*, uint8_t*, int);
    void (*copyPixels16uAC4)(const uint16_t*, uint16_t*, int);
    void (*planeToChannel)(const uint8_t*, uint8_t*, int);
    void (*channelToPlane)(const uint8_t*, uint8_t*, int);
    void (*reverse[2])(const uint8_t*, uint8_t*, int, bool);  // 8- and 16-byte pixels
    void (*swapReverse[2])(uint8_t*, uint8_t*, int);
};

// Builds one Level from namespace pixk_L<L>; WIDE is applied twice, with Copy and with Set, to
// append the extra masked kernels or nothing. Entries left without an initialiser, such as the
// last four masked kernels of a narrow level, are value-initialised to null pointers.
#define VG_LEVEL(L, WIDE)                                                                                              \
    Level                                                                                                              \
    {                                                                                                                  \
        {pixk_L##L::PixFillRow8uC1,  pixk_L##L::PixFillRow16uC1, pixk_L##L::PixFillRow8uC4,                            \
         pixk_L##L::PixFillRow16uC4, pixk_L##L::PixFillRow32sC4, pixk_L##L::PixFillRow8uC3,                            \
         pixk_L##L::PixFillRow16uC3, pixk_L##L::PixFillRow32sC3},                                                      \
            {pixk_L##L::PixCopyRowMasked8uC1, pixk_L##L::PixCopyRowMasked8uC3 WIDE(L, Copy)},                          \
            {pixk_L##L::PixSetRowMasked8uC1, pixk_L##L::PixSetRowMasked8uC3 WIDE(L, Set)},                             \
            pixk_L##L::PixCopyRow16uAC4, pixk_L##L::PixCopyRow8uAC4, pixk_L##L::PixCopyPixels8uAC4,                    \
            pixk_L##L::PixCopyPixels16uAC4, pixk_L##L::PixCopyPlaneToChannel8uC4,                                      \
            pixk_L##L::PixCopyChannelToPlane8uC4, {pixk_L##L::PixReverseRow16uC4, pixk_L##L::PixReverseRow32sC4},      \
        {                                                                                                              \
            pixk_L##L::PixSwapReverse16uC4, pixk_L##L::PixSwapReverse32sC4                                             \
        }                                                                                                              \
    }
// Its leading comma continues the list after the 8uC3 entry, so the four kernels fill masked slots
// 2 to 5 (element sizes 2, 6, 4 and 12).
#define VG_WIDE(L, K)                                                                                                  \
    , pixk_L##L::Pix##K##RowMasked16uC1, pixk_L##L::Pix##K##RowMasked16uC3, pixk_L##L::Pix##K##RowMasked8uC4,          \
        pixk_L##L::Pix##K##RowMasked32sC3
// Expands to nothing, so only slots 0 and 1 (elements of 1 and 3 bytes) are set.
#define VG_NARROW(L, K)

// Levels 3 to 5 leave their last four masked entries null, so MaskedCopiesAndSets tests only two
// kernels there.
const Level kLevels[5] = {VG_LEVEL(1, VG_WIDE), VG_LEVEL(2, VG_WIDE), VG_LEVEL(3, VG_NARROW), VG_LEVEL(4, VG_NARROW),
                          VG_LEVEL(5, VG_NARROW)};

// Byte size of one element for each fill slot, in the same order as Level::fill.
constexpr size_t kFillElem[8] = {1, 2, 4, 8, 16, 3, 6, 12};
// Byte size of one element for each masked slot, in the same order as the VG_LEVEL and VG_WIDE
// lists.
constexpr size_t kMaskedElem[6] = {1, 3, 2, 6, 4, 12};

using vgtest::randomBytes;

}  // namespace

class RowKernelTest : public ::testing::TestWithParam<int> {
protected:
    // The test parameter runs from 1 to 5, so level L reads kLevels[L - 1].
    const Level& level() const { return kLevels[GetParam() - 1]; }
};

// Byte i of the run is byte i mod (element size) of the element, whatever
// the destination's alignment; nothing outside the run changes.
TEST_P(RowKernelTest, Fills)
{
    for (int f = 0; f < 8; ++f) {
        const size_t elem = kFillElem[f];
        // 48 is the shortest run that is both a whole number of 16-byte blocks and a whole number
        // of 3-, 6- or 12-byte elements; a 16-byte run already holds whole elements of every other
        // size.
        const size_t patLen = elem == 3 || elem == 6 || elem == 12 ? 48 : 16;
        const std::vector<uint8_t> element = randomBytes(elem, static_cast<unsigned>(f));
        std::vector<uint8_t> pattern(patLen + 15);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = element[i % elem];
        for (size_t n : {size_t{1}, size_t{5}, size_t{15}, size_t{16}, size_t{47}, size_t{48}, size_t{49}, size_t{63},
                         size_t{64}, size_t{65}, size_t{100}, size_t{191}, size_t{1000}, size_t{4099}}) {
            // Long runs try only offsets 0, 5, 10 and 15, which keeps the loop short and still
            // covers unaligned targets.
            for (size_t off = 0; off < 16; off += (n > 100 ? 5 : 1)) {
                for (bool nt : {false, true}) {
                    // The 64 spare bytes hold the alignment shift and the offset, each at most 15,
                    // plus a tail whose bytes must stay unchanged.
                    std::vector<uint8_t> buf = randomBytes(n + 64, static_cast<unsigned>(n + off));
                    const uintptr_t a = reinterpret_cast<uintptr_t>(buf.data());
                    // Rounds up to the buffer's first 16-byte boundary, then moves off bytes past
                    // it; for example, if a % 16 is 5 and off is 3, start is 11 + 3 = 14.
                    const size_t start = (16 - a % 16) % 16 + off;
                    std::vector<uint8_t> expect = buf;
                    for (size_t i = 0; i < n; ++i)
                        expect[start + i] = element[i % elem];
                    level().fill[f](pattern.data(), buf.data() + start, n, nt);
                    ASSERT_EQ(buf, expect) << "elem " << elem << " n " << n << " off " << off << " nt " << nt;
                }
            }
        }
    }
}

TEST_P(RowKernelTest, MaskedCopiesAndSets)
{
    // Slots 2 to 5 hold null pointers from level 3 upwards (see VG_NARROW), so those levels test
    // only the first two kernels.
    const int kernels = GetParam() <= 2 ? 6 : 2;
    std::mt19937 rng(9);
    for (int k = 0; k < kernels; ++k) {
        const size_t elem = kMaskedElem[k];
        for (int count : {1, 3, 8, 15, 16, 17, 33, 64, 100, 257}) {
            for (int off : {0, 1, 4, 8, 13}) {
                for (int density : {0, 1, 2, 3}) {  // none, all, mixed, mostly set in runs
                    std::vector<uint8_t> mask(static_cast<size_t>(count));
                    // With density 3, pixels 0 to 7 are clear, 8 to 23 set, 24 to 31 clear, and so
                    // on; any nonzero mask byte counts as set, so densities 1 and 2 use values
                    // from 1 to 255.
                    for (int i = 0; i < count; ++i)
                        mask[static_cast<size_t>(i)] =
                            static_cast<uint8_t>(density == 0   ? 0
                                                 : density == 1 ? 1 + rng() % 255
                                                 : density == 2 ? rng() % 2 * (rng() % 255 + 1)
                                                                : (i / 8) % 3 != 0);
                    const std::vector<uint8_t> src = randomBytes(static_cast<size_t>(count) * elem, rng());
                    std::vector<uint8_t> dst = randomBytes(static_cast<size_t>(count) * elem + 32, rng());
                    // A copy writes source element i into slot i of the target; a set writes
                    // source element 0 into every selected slot. Both start at byte off, and the
                    // 32 spare bytes at the end must stay as they were.
                    std::vector<uint8_t> expCopy = dst, expSet = dst;
                    for (int i = 0; i < count; ++i)
                        if (mask[static_cast<size_t>(i)]) {
                            std::memcpy(&expCopy[static_cast<size_t>(off) + static_cast<size_t>(i) * elem],
                                        &src[static_cast<size_t>(i) * elem], elem);
                            std::memcpy(&expSet[static_cast<size_t>(off) + static_cast<size_t>(i) * elem], &src[0],
                                        elem);
                        }
                    // Taken before the copy call changes dst, so the set kernel starts from the
                    // same bytes.
                    std::vector<uint8_t> d2 = dst;
                    level().copyMasked[k](src.data(), dst.data() + off, count, mask.data());
                    ASSERT_EQ(dst, expCopy) << "copy elem " << elem << " count " << count << " off " << off;
                    level().setMasked[k](src.data(), d2.data() + off, count, mask.data());
                    ASSERT_EQ(d2, expSet) << "set elem " << elem << " count " << count << " off " << off;
                }
            }
        }
    }
}

TEST_P(RowKernelTest, ThreeOfFourChannels)
{
    for (int pixels : {1, 3, 4, 5, 8, 17, 64}) {
        const std::vector<uint8_t> src = randomBytes(static_cast<size_t>(pixels) * 8, 1);
        const std::vector<uint8_t> init = randomBytes(static_cast<size_t>(pixels) * 8 + 16, 2);
        for (int ch : {1, 2}) {
            // ch is the channel width in bytes, so a pixel is 4 or 8 bytes, and only its first
            // three channels (3 * ch bytes) may be written.
            const size_t px = 4 * static_cast<size_t>(ch);
            std::vector<uint8_t> expect = init;
            for (int j = 0; j < pixels; ++j)
                std::memcpy(&expect[1 + j * px], &src[j * px], 3 * static_cast<size_t>(ch));
            std::vector<uint8_t> a = init, b = init;
            if (ch == 1) {
                // The row form takes a count of channels (4 per pixel) and the pixel form a count
                // of pixels. The target starts one byte past the buffer's start so the kernel
                // writes at an unaligned address.
                level().copyRow8uAC4(src.data(), a.data() + 1, 4 * pixels);
                level().copyPixels8uAC4(src.data(), b.data() + 1, pixels);
            } else {
                // The 16-bit kernels run on uint16_t arrays holding init's bytes from offset 1;
                // their results are copied back to offset 1, so the same expect vector checks both
                // widths.
                std::vector<uint16_t> s16(static_cast<size_t>(pixels) * 4), a16(s16.size() + 1), b16(s16.size() + 1);
                std::memcpy(s16.data(), src.data(), s16.size() * 2);
                std::memcpy(a16.data(), init.data() + 1, s16.size() * 2);
                std::memcpy(b16.data(), init.data() + 1, s16.size() * 2);
                level().copyRow16uAC4(s16.data(), a16.data(), 4 * pixels);
                level().copyPixels16uAC4(s16.data(), b16.data(), pixels);
                std::memcpy(a.data() + 1, a16.data(), s16.size() * 2);
                std::memcpy(b.data() + 1, b16.data(), s16.size() * 2);
            }
            ASSERT_EQ(a, expect) << ch << " " << pixels;
            ASSERT_EQ(b, expect) << ch << " " << pixels;
        }
    }
}

TEST_P(RowKernelTest, PlaneAndChannel)
{
    for (int count : {1, 2, 15, 16, 17, 31, 32, 33, 100}) {
        // The channel pointer is offset to byte 2, so the last pixel's channel
        // byte is one of the image's last bytes: against a guard page.
        const size_t span = 4 * static_cast<size_t>(count - 1) + 1;
        // Each step of 4 moves to the next pixel's channel byte, so img covers only the span from
        // the first such byte to the last one.
        vgtest::GuardedBuffer img(span), plane(static_cast<size_t>(count));
        const std::vector<uint8_t> bytes = randomBytes(span, static_cast<unsigned>(count));
        std::memcpy(img.data(), bytes.data(), span);
        level().channelToPlane(img.data(), plane.data(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(plane.data()[i], bytes[4 * static_cast<size_t>(i)]) << count;
        for (int i = 0; i < count; ++i)
            plane.data()[i] = static_cast<uint8_t>(i * 3 + 1);
        level().planeToChannel(plane.data(), img.data(), count);
        // Only every fourth byte may change; for count 3, bytes 0, 4 and 8 become 1, 4 and 7, and
        // all other bytes keep their random values.
        for (size_t b = 0; b < span; ++b)
            ASSERT_EQ(img.data()[b], b % 4 == 0 ? static_cast<uint8_t>(b / 4 * 3 + 1) : bytes[b]) << count;
    }
}

TEST_P(RowKernelTest, WidePixelReversal)
{
    for (int w = 0; w < 2; ++w) {
        const size_t px = w == 0 ? 8 : 16;
        for (int count : {1, 2, 3, 7, 16}) {
            const size_t n = px * static_cast<size_t>(count);
            const std::vector<uint8_t> src = randomBytes(n, static_cast<unsigned>(count));
            for (bool nt : {false, true}) {
                // dst has 16 bytes of 0xcd on each side of the n-byte run, so any write outside
                // the run shows up in the comparison.
                std::vector<uint8_t> dst(n + 32, 0xcd), expect(n + 32, 0xcd);
                for (int j = 0; j < count; ++j)
                    std::memcpy(&expect[16 + n - (j + 1) * px], &src[j * px], px);
                // The target pointer is one past the end of the run, and pixels are written
                // downwards; for px 8 and count 2, n is 16, so source pixel 0 goes to bytes 24 to
                // 31 and pixel 1 to bytes 16 to 23.
                level().reverse[w](src.data(), dst.data() + 16 + n, count, nt);
                ASSERT_EQ(dst, expect) << px << " " << count << " " << nt;
            }
            // In place: a row reversed by exchanging its halves.
            std::vector<uint8_t> row = src, want(n);
            for (int j = 0; j < count; ++j)
                std::memcpy(&want[j * px], &src[n - (j + 1) * px], px);
            // The second pointer is also one past the end, and count / 2 pairs are exchanged, so
            // for an odd count such as 7 the middle pixel, number 3, stays where it is.
            level().swapReverse[w](row.data(), row.data() + n, count / 2);
            ASSERT_EQ(row, want) << px << " " << count;
        }
    }
}

// Range(1, 6) yields the levels 1 to 5, and the generated suffixes are "L1" to "L5".
INSTANTIATE_TEST_SUITE_P(SimdLevels, RowKernelTest, ::testing::Range(1, 6), [](const ::testing::TestParamInfo<int>& i) {
    return std::to_string(i.param).insert(0, 1, 'L');
});
