// Frame duration snapping and grouped number text.
#include <gtest/gtest.h>

#include <cwchar>
#include "framework/frame_duration.h"

// Each input inside a window is rewritten to the exact duration rounded to an integer and returns
// the exact duration as a double, e.g. 166850 becomes 166833 and returns 166833.333...
TEST(FrameDuration, SnapsInsideTheWindows)
{
    struct Case {
        REFERENCE_TIME in;
        REFERENCE_TIME stored;
        double returned;
    } cases[] = {
        {166600, 166667, 166666.66666666666}, {166700, 166667, 166666.66666666666},
        {166850, 166833, 166833.33333333334}, {199950, 200000, 200000.0},
        {200050, 200000, 200000.0},           {333333, 333333, 333333.3333333333},
        {333666, 333667, 333666.6666666667},  {333700, 333667, 333666.6666666667},
        {400000, 400000, 400000.0},           {416600, 416667, 416666.6666666667},
        {417000, 417083, 417083.3333333333},  {417200, 417083, 417083.3333333333},
    };
    for (const Case& c : cases) {
        REFERENCE_TIME d = c.in;
        EXPECT_DOUBLE_EQ(c.returned, SnapFrameDuration(&d)) << c.in;
        // The second call sees the already snapped value, which still lies in its window, and
        // exact double equality shows it returns the same bits again.
        EXPECT_EQ(c.returned, SnapFrameDuration(&d)) << c.in;  // exact double
        EXPECT_EQ(c.stored, d) << c.in;
    }
}

TEST(FrameDuration, LeavesOtherValues)
{
    // One past each window edge, zero, a negative and the INT64 extremes stay as they are; 2^32 +
    // 333667 shows the whole 64-bit value is compared, not its low 32 bits.
    const REFERENCE_TIME values[] = {
        166599,    166701,    166799, 166901, 199949, 200051, 333299, 333500,  333701,
        399949,    400051,    416599, 416701, 416999, 417201, 0,      -333667, (REFERENCE_TIME{1} << 32) + 333667,
        INT64_MIN, INT64_MAX,
    };
    for (REFERENCE_TIME v : values) {
        REFERENCE_TIME d = v;
        EXPECT_EQ(static_cast<double>(v), SnapFrameDuration(&d)) << v;
        EXPECT_EQ(v, d) << v;
    }
    EXPECT_EQ(0.0, SnapFrameDuration(nullptr));
}

TEST(FrameDuration, GroupedText)
{
    struct Case {
        LONGLONG value;
        const wchar_t* text;
    } cases[] = {
        {1234567, L"1 234 567"},
        {1000, L"1 000"},
        {0, L"0"},
        {-5, L"-5"},
        {999, L"999"},
        {1000001, L"1 000 001"},
        {-1000, L"-1 000"},
        {INT64_MAX, L"9 223 372 036 854 775 807"},
        {INT64_MIN, L"-9 223 372 036 854 775 808"},
    };
    for (const Case& c : cases) {
        // 27 fits the longest text, INT64_MIN: a sign, 19 digits, 6 group spaces and the
        // terminator.
        wchar_t out[27];
        // The function returns the buffer it was given, and null for a null buffer.
        EXPECT_EQ(out, FormatInt64Grouped(c.value, out));
        EXPECT_STREQ(c.text, out) << c.value;
    }
    EXPECT_EQ(nullptr, FormatInt64Grouped(1, nullptr));
}

TEST(FrameDuration, EveryWindowIsInclusiveAtBothEnds)
{
    struct Window {
        REFERENCE_TIME low, high, stored;
        double exact;
    } windows[] = {
        {166600, 166700, 166667, 166666.66666666666}, {166800, 166900, 166833, 166833.33333333334},
        {199950, 200050, 200000, 200000.0},           {333300, 333400, 333333, 333333.3333333333},
        {333600, 333700, 333667, 333666.6666666667},  {399950, 400050, 400000, 400000.0},
        {416600, 416700, 416667, 416666.6666666667},  {417000, 417200, 417083, 417083.3333333333},
    };
    for (const Window& w : windows) {
        // Both bounds and the midpoint must snap, e.g. 417000, 417200 and 417100 all store 417083.
        for (REFERENCE_TIME v : {w.low, w.high, (w.low + w.high) / 2}) {
            REFERENCE_TIME d = v;
            EXPECT_EQ(w.exact, SnapFrameDuration(&d)) << v;
            EXPECT_EQ(w.stored, d) << v;
        }
        // One unit outside either bound returns the input unchanged, as a double.
        for (REFERENCE_TIME v : {w.low - 1, w.high + 1}) {
            REFERENCE_TIME d = v;
            EXPECT_EQ(static_cast<double>(v), SnapFrameDuration(&d)) << v;
            EXPECT_EQ(v, d) << v;
        }
        // The stored value is the exact duration rounded to the nearest integer.
        EXPECT_EQ(w.stored, static_cast<REFERENCE_TIME>(w.exact + 0.5)) << w.low;
    }
}
