// The row ring that the cubic, four-tap and six-tap kernels share: which
// source rows it resamples, how many, and that every destination row sees
// its window's rows in tap order, for advances of 0 to 7 rows and both step
// directions.
#define PIX_LEVEL 0
#include "pix/pix_kernel.h"

#include <gtest/gtest.h>

#include <vector>

#include "resize/kernels/resize_ring.h"

namespace {

template <int N>
void CheckRing(int step, const std::vector<int>& advances, const std::vector<int>& passesPerRow)
{
    constexpr int kFirst = -(N / 2 - 1);
    std::vector<int32_t> rows;
    int y = 10;
    for (int a : advances) {
        y += a;
        rows.push_back(y * step);
    }
    std::vector<float> storage(N);
    float* buffers[N];
    for (int m = 0; m < N; ++m)
        buffers[m] = &storage[m];
    int passes = 0, row = -1;
    std::vector<int> counted;
    pixk_L0::ring::RunRing<N>(
        step, static_cast<int>(rows.size()), rows.data(), buffers,
        [&](ptrdiff_t offset, float* out) {
            *out = static_cast<float>(offset);
            ++passes;
        },
        [&](int i, const float* const* window) {
            counted.push_back(passes);
            passes = 0;
            row = i;
            for (int m = 0; m < N; ++m)
                EXPECT_EQ(static_cast<float>(rows[i] + (m + kFirst) * step), *window[m])
                    << N << " taps, step " << step << ", row " << i << ", tap " << m + kFirst;
        });
    EXPECT_EQ(static_cast<int>(rows.size()) - 1, row);
    EXPECT_EQ(passesPerRow, counted) << N << " taps, step " << step;
}

// The first destination row resamples the rows before its window's last one
// while priming (N - 1) and then that last row; an advance of a rows
// resamples min(a, N) rows, none when the row repeats.
TEST(ResizeRing, PassCounts)
{
    const std::vector<int> kAdvances = {0, 1, 0, 2, 3, 5, 7, 1, 0, 0, 4};
    for (int step : {7, -7, 1}) {
        CheckRing<4>(step, kAdvances, {3 + 1, 1, 0, 2, 3, 4, 4, 1, 0, 0, 4});
        CheckRing<6>(step, kAdvances, {5 + 1, 1, 0, 2, 3, 5, 6, 1, 0, 0, 4});
    }
}

}  // namespace
