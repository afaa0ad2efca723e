// The fixed-mask drivers of variants 1 to 5 over every (type, code, kernel):
// the combinations their slot tables hold against the reference model, the
// others refused with nothing written; the SSE rounding mode around a call.
#include <xmmintrin.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter_variants.h"
#include "filter_test_util.h"
#include "pix_ref_filter.h"
#include "pix_ref_filter32f.h"
#include "pix_variants.h"

namespace {

using filtertest::Dest;
using filtertest::Source;
using vgtest::ref::Mask;
using vgtest::ref::Mask32f;
using vgtest::ref::Sample;

enum class Driver { Box3, Box5, Gauss3, Symmetric5 };

struct Combo {
    Driver driver;
    int type, code, kernel;
};

// The source and result samples of a type; false for types without kernels.
bool SamplesOf(int type, Sample* source, Sample* result)
{
    switch (type) {
    case FilterType8u: *source = *result = Sample::U8; return true;
    case FilterType16s: *source = *result = Sample::S16; return true;
    case FilterType8u16s:
        *source = Sample::U8;
        *result = Sample::S16;
        return true;
    case FilterType8s16s:
        *source = Sample::S8;
        *result = Sample::S16;
        return true;
    default: return false;
    }
}

// Whether the tables hold kernels for the combination, and the mask.
bool Held(const Combo& c, Mask* mask)
{
    const bool wide = c.type == FilterType8u || c.type == FilterType16s || c.type == FilterType32f;
    switch (c.driver) {
    case Driver::Box3: *mask = Mask::Box3; return wide && c.code != FilterCodeC4;
    case Driver::Box5: *mask = Mask::Box5; return wide && c.code != FilterCodeC4;
    case Driver::Gauss3: *mask = Mask::Gauss3; return wide;
    case Driver::Symmetric5:
        *mask = c.kernel == FilterKernelGauss ? Mask::Gauss5 : Mask::Laplace5;
        return wide || (c.kernel == FilterKernelLaplace && c.code == FilterCodeC1 &&
                        (c.type == FilterType8u16s || c.type == FilterType8s16s));
    }
    return false;
}

class Drivers : public ::testing::TestWithParam<int> {
protected:
    const FilterKernelSet& Set() const { return FilterKernels(GetParam()); }
    bool HasGauss() const { return GetParam() <= 3; }

    PixStatus Run(const Combo& c, const void* s, int ss, void* d, int ds, int w, int h) const
    {
        switch (c.driver) {
        case Driver::Box3: return Set().Box3x3Driver(s, ss, d, ds, w, h, c.type, c.code);
        case Driver::Box5: return Set().Box5x5Driver(s, ss, d, ds, w, h, c.type, c.code);
        case Driver::Gauss3: return Set().Gauss3x3Driver(s, ss, d, ds, w, h, c.type, c.code);
        case Driver::Symmetric5: return Set().Symmetric5x5Driver(s, ss, d, ds, w, h, c.kernel, c.type, c.code);
        }
        return PixStsOk;
    }

    // One image: the combination against the reference, or refused.
    // fill: -1 random bytes, 0..255 every byte that value, -2 every 16-bit
    // sample -32768 or 32767 at random (16s sources) or every byte 0 or 255,
    // -3 and -4 every 16-bit word -32768 and 32767.
    void Check(const Combo& c, int w, int h, int side, std::mt19937& rng, int fill = -1)
    {
        Mask mask;
        if (c.type == FilterType32f && Held(c, &mask))
            return CheckFloat(c, mask, w, h, side, rng, fill);
        Sample source = Sample::U8, result = Sample::U8;
        const bool held = Held(c, &mask) && SamplesOf(c.type, &source, &result);
        const int ch = c.code == FilterCodeC4 ? 4 : c.code;
        const int in = source == Sample::S16 ? 2 : 1, out = result == Sample::S16 ? 2 : 1;
        const int r = (mask == Mask::Box3 || mask == Mask::Gauss3) ? 1 : 2;
        Source src(w, h, ch * in, r, r, r, r, side);
        if (fill == -3 || fill == -4)
            src.FillWords(rng, {static_cast<int16_t>(fill == -3 ? -32768 : 32767)});
        else if (fill == -2 && in == 2)
            src.FillWords(rng, {-32768, 32767});
        else if (fill == -2)
            src.FillWords(rng, {0, -1, 255, -256});
        else if (fill < 0)
            src.FillRandom(rng);
        else
            src.Fill(static_cast<uint8_t>(fill));
        Dest dst(ch * out * w, h, 6, side + 1, rng);
        const auto status = Run(c, src.Origin(), src.Step(), dst.Data(), dst.Step(), w, h);
        if (!held) {
            EXPECT_EQ(status, PixStsBadMask) << "type " << c.type << " code " << c.code << " kernel " << c.kernel;
            EXPECT_EQ(dst.Now(), dst.Before());
            return;
        }
        ASSERT_EQ(status, PixStsOk);
        // The reference writes over a copy of the destination, so that the
        // kept fourth samples come from it.
        std::vector<uint8_t> want = dst.Before();
        vgtest::ref::FixedFilter(mask, source, result, src.Origin(), src.Step(), want.data(), dst.Step(), w, h, ch,
                                 c.code == FilterCodeAC4);
        ASSERT_EQ(dst.Now(), want) << "driver " << static_cast<int>(c.driver) << " type " << c.type << " code "
                                   << c.code << " kernel " << c.kernel << " w " << w << " h " << h;
    }

    // Float images: fill -1 random finite values, -2 those and the special
    // values, 0..255 every byte that value (0x7F: the largest floats, 0xFF:
    // NaN everywhere).
    void CheckFloat(const Combo& c, Mask mask, int w, int h, int side, std::mt19937& rng, int fill)
    {
        const int ch = c.code == FilterCodeC4 ? 4 : c.code;
        const int r = (mask == Mask::Box3 || mask == Mask::Gauss3) ? 1 : 2;
        Source src(w, h, ch * 4, r, r, r, r, side);
        if (fill < 0)
            src.FillFloats(rng, filtertest::FloatValues(rng, fill == -2));
        else
            src.Fill(static_cast<uint8_t>(fill));
        Dest dst(ch * 4 * w, h, 4 * (side % 4), side + 1, rng);
        ASSERT_EQ(Run(c, src.Origin(), src.Step(), dst.Data(), dst.Step(), w, h), PixStsOk);
        const Mask32f m = mask == Mask::Box3     ? Mask32f::Box3
                          : mask == Mask::Box5   ? Mask32f::Box5
                          : mask == Mask::Gauss3 ? Mask32f::Gauss3
                          : mask == Mask::Gauss5 ? Mask32f::Gauss5
                                                 : Mask32f::Laplace5;
        std::vector<uint8_t> want = dst.Before();
        vgtest::ref::FixedFilter32f(m, reinterpret_cast<const float*>(src.Origin()), src.Step(),
                                    reinterpret_cast<float*>(want.data()), dst.Step(), w, h, ch,
                                    c.code == FilterCodeAC4);
        ASSERT_TRUE(filtertest::SameFloats(dst.Now(), want))
            << "driver " << static_cast<int>(c.driver) << " code " << c.code << " kernel " << c.kernel << " w " << w
            << " h " << h << " fill " << fill;
    }

    std::vector<Combo> AllCombos() const
    {
        std::vector<Combo> v;
        for (int type = 0; type <= 4; ++type)
            for (int code = 1; code <= 4; ++code) {
                v.push_back({Driver::Box3, type, code, 0});
                v.push_back({Driver::Box5, type, code, 0});
                if (HasGauss()) {
                    v.push_back({Driver::Gauss3, type, code, 0});
                    v.push_back({Driver::Symmetric5, type, code, 0});
                    v.push_back({Driver::Symmetric5, type, code, 1});
                }
            }
        return v;
    }
};

TEST_P(Drivers, TablesOfVariants5And4HoldNoGaussDrivers)
{
    EXPECT_EQ(Set().GaussFilterSlots == nullptr, !HasGauss());
    EXPECT_EQ(Set().Gauss3x3Driver == nullptr, !HasGauss());
    EXPECT_EQ(Set().Symmetric5x5Driver == nullptr, !HasGauss());
    EXPECT_EQ(Set().GaussDirect8uC1 == nullptr, HasGauss());
}

// Every combination at widths 1 to 40, heights 1 to 5.
TEST_P(Drivers, EveryCombinationAgainstReference)
{
    std::mt19937 rng(500 + GetParam());
    int turn = 0;
    for (const Combo& c : AllCombos())
        for (int w = 1; w <= 40; ++w) {
            Check(c, w, 1 + (w + turn) % 5, turn, rng);
            ++turn;
        }
}

TEST_P(Drivers, FlatExtremes)
{
    std::mt19937 rng(600 + GetParam());
    int turn = 0;
    for (const Combo& c : AllCombos())
        for (int fill : {0x00, 0x7F, 0x80, 0xFF, -2, -2, -3, -4})
            Check(c, 9, 3, turn++, rng, fill);
}

// The 16s box drivers and the Gauss symmetric driver set round-to-nearest
// for the call only: a caller in round-down gets the same bytes and its mode
// back, also when the allocation fails.
TEST_P(Drivers, RoundingModeIsTheCallers)
{
    std::mt19937 rng(700 + GetParam());
    const unsigned saved = _mm_getcsr();
    std::vector<Combo> combos = {{Driver::Box3, FilterType16s, 1, 0}, {Driver::Box5, FilterType16s, 3, 0}};
    if (HasGauss()) {
        combos.push_back({Driver::Symmetric5, FilterType8u, 1, FilterKernelGauss});
        combos.push_back({Driver::Symmetric5, FilterType16s, 4, FilterKernelGauss});
    }
    for (const Combo& c : combos) {
        _mm_setcsr((saved & ~0x6000u) | 0x2000u);
        Check(c, 23, 3, 0, rng);
        EXPECT_EQ(_mm_getcsr() & 0x6000u, 0x2000u);
        {
            filtertest::FailingAllocator failing;
            std::vector<int16_t> src(64 * 16, 0), dst(64 * 16, 5);
            EXPECT_EQ(Run(c, src.data() + 3 * 64 + 8, 128, dst.data(), 128, 8, 4), PixStsNoMemory);
            EXPECT_EQ(dst, std::vector<int16_t>(64 * 16, 5));
        }
        EXPECT_EQ(_mm_getcsr() & 0x6000u, 0x2000u);
        _mm_setcsr(saved);
    }
}

// Float images with infinities and NaN, and every driver's float
// combinations refused for want of memory with nothing written.
TEST_P(Drivers, FloatSpecialsAndNoMemory)
{
    std::mt19937 rng(750 + GetParam());
    int turn = 0;
    for (const Combo& c : AllCombos()) {
        Mask mask;
        if (c.type != FilterType32f || !Held(c, &mask))
            continue;
        for (int w : {1, 3, 4, 7, 17})
            Check(c, w, 7, turn++, rng, -2);
        filtertest::FailingAllocator failing;
        std::vector<float> src(64 * 16, 1.0f), dst(64 * 16, 5.0f);
        EXPECT_EQ(Run(c, src.data() + 3 * 64 + 12, 256, dst.data(), 256, 8, 4), PixStsNoMemory);
        EXPECT_EQ(dst, std::vector<float>(64 * 16, 5.0f));
    }
}

// Variants 4 and 5 filter four-byte pixels with the 5x5 Gaussian of their
// own, writing the bytes of variant 3's symmetric driver for the Gauss mask
// and code C4: every channel filtered, alpha included.
TEST(FilterGauss5x5C4, DirectKernelsWriteTheDriversBytes)
{
    Gauss5x5Direct8uC4Fn* const own[] = {Gauss5x5Direct8uC4_v4, Gauss5x5Direct8uC4_v5};
    std::mt19937 rng(3804);
    for (int v = 4; v <= 5; ++v) {
        auto* direct = FilterKernels(v).Gauss5x5Direct8uC4;
        ASSERT_EQ(direct, own[v - 4]) << "v" << v;
        for (int w = 1; w <= 40; ++w) {
            const int h = 1 + w % 5, step = 4 * (w + 4) + w % 3, rows = h + 4;
            std::vector<uint8_t> src(static_cast<size_t>(step) * rows);
            for (uint8_t& b : src)
                b = static_cast<uint8_t>(w % 7 == 0 ? (rng() & 1) * 255 : rng());
            const uint8_t* origin = src.data() + 2 * step + 8;
            std::vector<uint8_t> want(static_cast<size_t>(4) * w * h, 1), got(want.size(), 2);
            ASSERT_EQ(Symmetric5x5Driver_v3(origin, step, want.data(), 4 * w, w, h, FilterKernelGauss, FilterType8u,
                                            FilterCodeC4),
                      PixStsOk);
            direct(origin, step, got.data(), 4 * w, w, h);
            ASSERT_EQ(got, want) << "v" << v << " w " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants1To5, Drivers, ::testing::Range(1, PixVariantCount), vgtest::VariantName);

// Each variant's set holds that variant's own kernels, slot tables and
// drivers, null where the variant has none: the copies compute alike, so the
// results alone do not tell a set that runs another level's code.
TEST(FilterKernelSets, HoldTheVariantsOwnCopies)
{
    struct Own {
        ConvolveRowSum8uC1Fn* firstKernel;
        Box5x5Image16uAC4Fn* lastKernel;
        const FilterSlot* boxSlots;
        const FilterSlot* gaussSlots;
        Box3x3DriverFn* box3x3;
        Symmetric5x5DriverFn* symmetric5x5;
        GaussDirect8uC1Fn* gaussDirect;
    };
    const Own kOwn[] = {
        {ConvolveRowSum8uC1_v1, Box5x5Image16uAC4_v1, BoxFilterSlots_v1, GaussFilterSlots_v1, Box3x3Driver_v1,
         Symmetric5x5Driver_v1, nullptr},
        {ConvolveRowSum8uC1_v2, Box5x5Image16uAC4_v2, BoxFilterSlots_v2, GaussFilterSlots_v2, Box3x3Driver_v2,
         Symmetric5x5Driver_v2, nullptr},
        {ConvolveRowSum8uC1_v3, Box5x5Image16uAC4_v3, BoxFilterSlots_v3, GaussFilterSlots_v3, Box3x3Driver_v3,
         Symmetric5x5Driver_v3, nullptr},
        {ConvolveRowSum8uC1_v4, Box5x5Image16uAC4_v4, BoxFilterSlots_v4, nullptr, Box3x3Driver_v4, nullptr,
         GaussDirect8uC1_v4},
        {ConvolveRowSum8uC1_v5, Box5x5Image16uAC4_v5, BoxFilterSlots_v5, nullptr, Box3x3Driver_v5, nullptr,
         GaussDirect8uC1_v5},
    };
    for (int v = 1; v < PixVariantCount; ++v) {
        const FilterKernelSet& k = FilterKernels(v);
        const Own& own = kOwn[v - 1];
        EXPECT_EQ(k.ConvolveRowSum8uC1, own.firstKernel) << "v" << v;
        EXPECT_EQ(k.Box5x5Image16uAC4, own.lastKernel) << "v" << v;
        EXPECT_EQ(k.BoxFilterSlots, own.boxSlots) << "v" << v;
        EXPECT_EQ(k.GaussFilterSlots, own.gaussSlots) << "v" << v;
        EXPECT_EQ(k.Box3x3Driver, own.box3x3) << "v" << v;
        EXPECT_EQ(k.Symmetric5x5Driver, own.symmetric5x5) << "v" << v;
        EXPECT_EQ(k.GaussDirect8uC1, own.gaussDirect) << "v" << v;
    }
}

}  // namespace
