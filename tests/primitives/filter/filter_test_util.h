// Images of the filtering tests on the pixel test operand: a source ROI with
// its border inside a guarded plane (the border touching the guard), and a
// destination whose bytes around the ROI are canaries.
#pragma once

#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "core/core_variants.h"
#include "pix_operand.h"

namespace filtertest {

inline vgtest::GuardSide SideOf(int i)
{
    return (i & 1) ? vgtest::GuardSide::Before : vgtest::GuardSide::After;
}

inline vgtest::Placement At(int side, int pad = 0)
{
    vgtest::Placement at;
    at.pad = pad;
    at.side = SideOf(side);
    return at;
}

// w x h pixels of `bpp` bytes with `left`, `right`, `top`, `bottom` pixels
// of border; the plane touches its guard on the side `side` picks, so the
// border's outermost byte on that side is the last readable one.
class Source {
public:
    Source(int w, int h, int bpp, int left, int right, int top, int bottom, int side)
        : bpp_(bpp), left_(left), top_(top), img_({{(w + left + right) * bpp, h + top + bottom}}, At(side))
    {
    }
    void FillRandom(std::mt19937& rng) { img_.fillRandom(rng); }
    void Fill(uint8_t v) { img_.fill(v); }
    // Every 16-bit sample one of `values`, at random (one value: flat).
    void FillWords(std::mt19937& rng, std::initializer_list<int16_t> values)
    {
        const std::vector<int16_t> v(values);
        std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
        uint8_t* p = img_.data();
        for (size_t i = 0; i + 1 < img_.plane(0).bytes(); i += 2)
            std::memcpy(p + i, &v[pick(rng)], 2);
    }
    // The fills of the integer tests: -1 random bytes, -2 the extremes at
    // random (16-bit samples -32768 and 32767 when `words`, else bytes of 0,
    // 255, 128 and 127), 0..255 every byte that value.
    void FillTest(std::mt19937& rng, int fill, bool words)
    {
        if (fill == -2)
            words ? FillWords(rng, {-32768, 32767}) : FillWords(rng, {0, -1, 0x7F80, -32641});
        else if (fill < 0)
            FillRandom(rng);
        else
            Fill(static_cast<uint8_t>(fill));
    }
    // Every float one of `values`, at random.
    void FillFloats(std::mt19937& rng, const std::vector<float>& values)
    {
        std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
        uint8_t* p = img_.data();
        for (size_t i = 0; i + 3 < img_.plane(0).bytes(); i += 4)
            std::memcpy(p + i, &values[pick(rng)], 4);
    }
    uint8_t* Origin() const { return img_.row(top_) + left_ * bpp_; }
    int Step() const { return img_.step(); }

private:
    int bpp_, left_, top_;
    vgtest::PixOperand img_;
};

// The destination: `rowBytes` per row plus `pad` canary bytes, random, with a
// copy of what it held.
class Dest {
public:
    Dest(int rowBytes, int h, int pad, int side, std::mt19937& rng)
        : rowBytes_(rowBytes), rows_(h), img_({{rowBytes, h}}, At(side, pad))
    {
        img_.fillRandom(rng);
        before_ = Now();
    }
    uint8_t* Data() const { return img_.data(); }
    int Step() const { return img_.step(); }
    // What the image must hold: the old bytes with `expected` rows (rowBytes
    // each, `expectedStep` apart) over the ROI.
    std::vector<uint8_t> With(const uint8_t* expected, int expectedStep) const
    {
        std::vector<uint8_t> v = before_;
        for (int y = 0; y < rows_; ++y)
            std::memcpy(v.data() + static_cast<size_t>(y) * Step(), expected + static_cast<size_t>(y) * expectedStep,
                        rowBytes_);
        return v;
    }
    const std::vector<uint8_t>& Before() const { return before_; }
    std::vector<uint8_t> Now() const { return std::vector<uint8_t>(img_.data(), img_.data() + img_.plane(0).bytes()); }

private:
    int rowBytes_, rows_;
    vgtest::PixOperand img_;
    std::vector<uint8_t> before_;
};

// Whether two images of floats agree: every 32-bit word the same, or both a
// NaN (which NaN an operation on two NaNs keeps is the instruction's choice).
inline bool SameFloats(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        float x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        if (std::memcmp(&x, &y, 4) != 0 && !(x != x && y != y))
            return false;
    }
    return std::memcmp(a.data() + (a.size() & ~size_t{3}), b.data() + (b.size() & ~size_t{3}), a.size() & 3) == 0;
}

// Random floats of a moderate range, or these and the special values
// (infinities, NaN, signed zeros, denormals, the largest finite values).
inline std::vector<float> FloatValues(std::mt19937& rng, bool specials)
{
    std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
    std::vector<float> v(61);
    for (auto& f : v)
        f = d(rng);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    if (specials)
        for (float f : {inf, -inf, nan, -0.0f, 0.0f, 1e-40f, 3.4e38f, -3.4e38f, 0.1f})
            v.push_back(f);
    return v;
}

// Makes every allocation of the pixel library fail while it lives.
class FailingAllocator {
public:
    FailingAllocator() { SetAllocFailure(true); }
    ~FailingAllocator() { SetAllocFailure(false); }
};

}  // namespace filtertest
