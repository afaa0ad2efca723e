// The format rows: what every row must hold so that the operations reading
// it serve its format, checked over the whole table (a row added later is
// checked too).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "frame_test_util.h"
#include "imaging/frame_convert.h"
#include "imaging/frame_format_info.h"

using namespace frametest;

namespace {

bool Yuv(const FrameFormatInfo& f)
{
    return f.raw->yuv != 0;
}

bool Converts(const FrameFormatInfo& s, const FrameFormatInfo& d)
{
    if (s.convertAs == d.convertAs && s.conversions != FrameConversions::Any)
        return true;
    return s.conversions == FrameConversions::Any && d.conversions != FrameConversions::CopyOnly;
}

// An 8 x 4 frame; RGB frames bottom-up or top-down.
tagPicProps Small(const FrameFormatInfo& f, bool bottomUp)
{
    return Props(f.fourcc, 8, Yuv(f) || bottomUp ? 4 : -4);
}

// The frame's rows in the opposite order (packed frames).
std::vector<uint8_t> Reversed(const Frame& f)
{
    const int step = PackedStep(f.props), rows = Rows(f.props);
    std::vector<uint8_t> out(f.size());
    for (int y = 0; y < rows; ++y)
        std::copy_n(f.data() + y * step, step, out.data() + (rows - 1 - y) * step);
    return out;
}

// The source converted into a fresh target of the given orientation; every
// target byte written (two different fillings give the same bytes).
std::vector<uint8_t> Converted(const Frame& src, const FrameFormatInfo& d, bool bottomUp, bool preserve)
{
    std::vector<uint8_t> result[2];
    for (int i = 0; i < 2; ++i) {
        const Frame s(src.props), t(Small(d, bottomUp));
        std::copy_n(src.data(), src.size(), s.data());
        t.fill(i ? 0xFF : 0x00);
        EXPECT_EQ(S_OK, ConvertFrame(s.data(), t.data(), &s.props, &t.props, nullptr, nullptr, preserve, nullptr));
        result[i] = t.bytes();
    }
    EXPECT_EQ(-1, FirstDiff(result[0], result[1])) << "a target byte left unwritten";
    return result[0];
}

}  // namespace

TEST(FrameFormatInfo, EachFourccFindsItsRow)
{
    const std::span<const FrameFormatInfo> rows = FrameFormatTable();
    ASSERT_EQ(12u, rows.size());
    for (const FrameFormatInfo& f : rows) {
        EXPECT_EQ(&f, FindFrameFormat(f.fourcc)) << std::hex << f.fourcc;
        EXPECT_EQ(f.fourcc, f.raw->subtype->Data1);
        const FrameFormatInfo* as = FindFrameFormat(f.convertAs);
        ASSERT_NE(nullptr, as) << std::hex << f.fourcc;
        EXPECT_EQ(as->fourcc, as->convertAs) << "a format converts as a format that converts as itself";
        EXPECT_EQ(as->conversions, f.conversions);
        EXPECT_EQ(f.prepass != nullptr, f.prepassAs != 0);
    }
    for (DWORD unknown : {0x30313276u /* v210 */, 0x30313272u /* r210 */, 0u, 0x34363248u /* H264 */})
        EXPECT_EQ(nullptr, FindFrameFormat(unknown)) << std::hex << unknown;
}

// The scaler reads the byte and chroma orders of a 4:2:2 group, the fill its
// bytes: both describe the same group.
TEST(FrameFormatInfo, Packed422OrdersAgreeWithTheFillUnit)
{
    using C = FrameComponent;
    for (const FrameFormatInfo& f : FrameFormatTable()) {
        if (f.cls != FrameClass::Packed422)
            continue;
        const bool lumaFirst = f.order == FrameByteOrder::LumaFirst;
        const C first = f.chroma == FrameChromaOrder::UV ? C::Cb : C::Cr;
        const C second = first == C::Cb ? C::Cr : C::Cb;
        const C expected[4] = {lumaFirst ? C::Y : first, lumaFirst ? first : C::Y, lumaFirst ? C::Y : second,
                               lumaFirst ? second : C::Y};
        ASSERT_EQ(4, f.fill.size) << std::hex << f.fourcc;
        EXPECT_TRUE(std::equal(expected, expected + 4, f.fill.bytes)) << std::hex << f.fourcc;
    }
}

// Every pair the rows allow converts and writes its whole target, in both
// orientations of an RGB target and an RGB source; every other pair is
// refused with nothing written.
TEST(FrameFormatInfo, EveryPairTheRowsAllowConverts)
{
    std::mt19937 rng(37);
    for (const FrameFormatInfo& s : FrameFormatTable()) {
        const Frame src(Small(s, false));
        src.random(rng);
        for (const FrameFormatInfo& d : FrameFormatTable()) {
            SCOPED_TRACE(testing::Message() << std::hex << s.fourcc << " -> " << d.fourcc);
            if (!Converts(s, d)) {
                const Frame t(Small(d, false));
                t.fill(0x5A);
                const std::vector<uint8_t> before = t.bytes();
                EXPECT_EQ(E_NOTIMPL,
                          ConvertFrame(src.data(), t.data(), &src.props, &t.props, nullptr, nullptr, true, nullptr));
                EXPECT_EQ(before, t.bytes());
                continue;
            }
            const std::vector<uint8_t> upright = Converted(src, d, false, true);
            if (!Yuv(d)) {
                const Frame up(Small(d, true));
                std::copy(upright.begin(), upright.end(), up.data());
                EXPECT_EQ(-1, FirstDiff(Reversed(up), Converted(src, d, true, true))) << "target turned";
            }
            if (!Yuv(s)) {
                const Frame turned(Small(s, true));
                const std::vector<uint8_t> rows = Reversed(src);
                for (bool preserve : {true, false}) {
                    std::copy(rows.begin(), rows.end(), turned.data());
                    EXPECT_EQ(-1, FirstDiff(upright, Converted(turned, d, false, preserve))) << "source turned";
                }
            }
        }
    }
}
