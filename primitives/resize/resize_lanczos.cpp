// The Lanczos-3 table and the two weight builders. One copy serves every
// variant: the generic driver calls _v0, the others _v5.
#include <cmath>
#include <numbers>

#include "resize/resize_variants.h"

namespace {

struct Lanczos3Table {
    alignas(16) float v[ResizeLanczos3TableSize];
    Lanczos3Table()
    {
        const double pi = std::numbers::pi;
        v[0] = 1.0f;
        for (int k = 1; k <= 300; ++k) {
            const double x = k / 100.0;
            v[k] = static_cast<float>(3.0 * std::sin(pi * x) * std::sin(pi * x / 3.0) / (pi * x * pi * x));
        }
        // The kernel's zeros are exact (sin of a multiple of pi is not, in
        // double); the entry after the last is read with a zero fraction.
        v[100] = v[200] = v[300] = 0.0f;
        v[301] = 0.0f;
    }
};

const Lanczos3Table& Table()
{
    static const Lanczos3Table table;
    return table;
}

}  // namespace

const float* const ResizeLanczos3Table = Table().v;

void ResizeLanczosWeights_v0(const float* fractions, int count, ResizeTap6Weights* weights)
{
    const float* table = Table().v;
    for (int n = 0; n < count; ++n) {
        const double t = fractions[n];
        double d = -2.0 - t;
        double sum = 0.0;
        float* w = weights[n].w;
        for (int k = 0; k < 6; ++k) {
            double v = 0.0;
            if (-3.0 < d && d < 3.0) {
                const double x = std::fabs(d) * 100.0;
                const int i = static_cast<int>(x);  // 0 .. 299
                v = (static_cast<double>(table[i + 1]) - static_cast<double>(table[i])) * (x - i) + table[i];
            }
            w[k] = static_cast<float>(v);
            sum += v;
            d += 1.0;
        }
        for (int k = 0; k < 6; ++k)
            w[k] = static_cast<float>(static_cast<double>(w[k]) / sum);
    }
}

void ResizeLanczosWeights_v5(const float* fractions, int count, ResizeTap6Weights* weights, const float* table)
{
    for (int n = 0; n < count; ++n) {
        const float a = -fractions[n] - 2.0f;
        float l[6];
        for (int k = 0; k < 6; ++k) {
            const float x = std::fabs(a + static_cast<float>(k));
            const float d = x < 3.0f ? x : 3.0f;  // a NaN distance counts as 3
            const float m = 100.0f * d;
            const int i = static_cast<int>(m);
            const float f = m - static_cast<float>(i);
            l[k] = f * (table[i + 1] - table[i]) + table[i];
        }
        const float s = ((((0.0f + l[0]) + l[1]) + l[3]) + l[2]) + l[4] + l[5];
        float* w = weights[n].w;
        for (int k = 0; k < 6; ++k)
            w[k] = l[k] / s;
    }
}
