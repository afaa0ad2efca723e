// GuardedCopy against pages that cannot be read or written: the copy reports
// the fault and the process goes on.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "framework/guards.h"
#include "guarded.h"
#include "sanitizers.h"

namespace {

struct FaultCase {
    const char* what;
    int protection;  // of the page in the middle of three
    bool onSource;   // the source range touches it, else the target range
    size_t before;   // bytes of the range in front of that page
    size_t n;
};

const FaultCase kFaults[] = {
    {"source on an unmapped page", PROT_NONE, true, 0, 64},
    {"source running into an unmapped page", PROT_NONE, true, 100, 300},
    {"target on an unmapped page", PROT_NONE, false, 0, 64},
    {"target running into an unmapped page", PROT_NONE, false, 100, 300},
    {"target on a read-only page", PROT_READ, false, 0, 64},
    {"target running into a read-only page", PROT_READ, false, 100, 300},
};

// False when the copy of the case reported no fault.
bool ReportsFault(const FaultCase& c)
{
    vgtest::PageHole hole(c.protection);
    std::vector<uint8_t> other(c.n, 0x5A);
    uint8_t* inHole = hole.page(1) - c.before;
    return c.onSource ? !GuardedCopy(other.data(), inHole, c.n) : !GuardedCopy(inHole, other.data(), c.n);
}

// Several megabytes in one call, and rows on both sides of a hole.
bool CopiesGoodMemory()
{
    std::vector<uint8_t> from(3 << 20), to(from.size());
    std::iota(from.begin(), from.end(), uint8_t{7});
    if (!GuardedCopy(to.data(), from.data(), from.size()) || to != from)
        return false;
    vgtest::PageHole hole(PROT_NONE);
    const size_t page = vgtest::PageHole::bytes();
    return GuardedCopy(hole.page(2), from.data(), page) && GuardedCopy(hole.page(0), hole.page(2), page) &&
           std::equal(from.begin(), from.begin() + static_cast<ptrdiff_t>(page), hole.page(0));
}

// Rows of 24 bytes, 24 apart, over the three pages of a hole, on the source
// or the target side, copied upwards or downwards: exactly the rows that touch the middle page fault
// and are left alone, every other row is copied. False on any difference.
bool RowsAroundAHole(bool onSource, bool upwards)
{
    constexpr int kRowBytes = 24;
    vgtest::PageHole hole(PROT_NONE);
    const size_t page = vgtest::PageHole::bytes();
    const int rows = static_cast<int>(3 * page / kRowBytes);
    const ptrdiff_t step = upwards ? -kRowBytes : kRowBytes;
    const size_t firstRow = upwards ? static_cast<size_t>(rows - 1) * kRowBytes : 0;
    std::vector<uint8_t> plain(static_cast<size_t>(rows) * kRowBytes);
    std::iota(plain.begin(), plain.end(), uint8_t{1});
    for (int p : {0, 2})
        std::fill_n(hole.page(p), page, onSource ? 0xA5 : 0);
    uint8_t* holeBase = hole.page(0) + firstRow;
    uint8_t* plainBase = plain.data() + firstRow;
    const std::vector<uint8_t> before = plain;
    const int faults = onSource ? GuardedCopyRows(plainBase, step, holeBase, step, kRowBytes, rows)
                                : GuardedCopyRows(holeBase, step, plainBase, step, kRowBytes, rows);
    int expected = 0;
    for (int y = 0; y < rows; ++y) {
        const size_t at = static_cast<size_t>(y) * kRowBytes;
        const bool touches = at + kRowBytes > page && at < 2 * page;
        expected += touches ? 1 : 0;
        if (touches)
            continue;
        const uint8_t* want = onSource ? hole.page(0) + at : before.data() + at;
        const uint8_t* got = onSource ? plain.data() + at : hole.page(0) + at;
        if (!std::equal(want, want + kRowBytes, got))
            return false;
    }
    // The target rows of source rows wholly on the hole keep their bytes (a
    // row that runs into it may be partly written).
    for (int y = 0; onSource && y < rows; ++y) {
        const size_t at = static_cast<size_t>(y) * kRowBytes;
        if (at >= page && at + kRowBytes <= 2 * page && !std::equal(&before[at], &before[at] + kRowBytes, &plain[at]))
            return false;
    }
    return faults == expected && expected > 0;
}

TEST(Guards, GuardedCopyReportsMemoryFaults)
{
    for (const FaultCase& c : kFaults)
        EXPECT_TRUE(ReportsFault(c)) << c.what;
    EXPECT_TRUE(CopiesGoodMemory());
    for (bool onSource : {true, false})
        for (bool upwards : {false, true})
            EXPECT_TRUE(RowsAroundAHole(onSource, upwards)) << "source " << onSource << " upwards " << upwards;
    uint8_t row[4] = {};
    EXPECT_EQ(GuardedCopyRows(row, 4, nullptr, 4, 4, 3), 3);
    EXPECT_EQ(GuardedCopyRows(row, 4, row, 4, 4, 0), 0);
    // A read-only target keeps its bytes.
    vgtest::PageHole hole(PROT_READ);
    const std::vector<uint8_t> from(64, 0x5A);
    EXPECT_FALSE(GuardedCopy(hole.page(1), from.data(), from.size()));
    EXPECT_EQ(hole.page(1)[0], 0);
    // A length no object can have.
    uint8_t a = 1, b = 2;
    EXPECT_FALSE(GuardedCopy(&a, &b, SIZE_MAX));
    EXPECT_EQ(a, 1);
}

#ifdef VG_TEST_ASAN
// The guard does not hide a read past a heap block from AddressSanitizer.
TEST(GuardsDeathTest, AddressSanitizerStillSeesAnOverRead)
{
    EXPECT_DEATH(
        {
            auto block = std::make_unique<uint8_t[]>(10);
            uint8_t to[20];
            GuardedCopy(to, block.get(), sizeof to);
        },
        "heap-buffer-overflow");
}
#endif

}  // namespace
