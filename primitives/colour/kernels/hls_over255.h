// k / 255 for every byte k, as the double division gives it: the inputs of
// the RGB -> HLS arithmetic of the per-level kernels; internal to each
// translation unit.
#pragma once

namespace {

struct Over255 {
    double v[256];
    constexpr Over255() : v()
    {
        for (int k = 0; k < 256; ++k)
            v[k] = k / 255.0;
    }
};
constexpr Over255 kOver255;

}  // namespace
