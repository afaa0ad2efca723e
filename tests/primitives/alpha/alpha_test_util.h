// Small helpers of the alpha tests: random and edge-value pixels (rows at
// chosen alignments are vgtest::PixOperand rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace alphatest {

inline void FillRandom(uint8_t* p, size_t n, std::mt19937& rng)
{
    std::uniform_int_distribution<int> d(0, 255);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(d(rng));
}

// The byte values where rounding and saturation turn.
inline const std::vector<uint8_t>& EdgeValues()
{
    static const std::vector<uint8_t> v = {0, 1, 2, 127, 128, 129, 254, 255};
    return v;
}

// Pixels of A and B covering every combination of edge colour and edge
// alpha for both images (colour byte order varied per channel).
inline void EdgePixels(std::vector<uint8_t>& a, std::vector<uint8_t>& b)
{
    const auto& e = EdgeValues();
    a.clear();
    b.clear();
    for (uint8_t aA : e)
        for (uint8_t aB : e)
            for (uint8_t cA : e)
                for (uint8_t cB : e) {
                    a.insert(a.end(), {cA, static_cast<uint8_t>(255 - cA), cB, aA});
                    b.insert(b.end(), {cB, cA, static_cast<uint8_t>(255 - cB), aB});
                }
}

}  // namespace alphatest
