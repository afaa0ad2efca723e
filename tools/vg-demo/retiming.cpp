/*
 * Counts ahead what the converter makes of equal input frames by walking input frames and output
 * slots together once.
 */
#include "retiming.h"

#include <cstdint>

namespace {
// Rounded half away from zero.
int64_t Round(double x)
{
    return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
}
}  // namespace

RetimingPlan PlanRetiming(long frames, double inDuration, double outDuration)
{
    RetimingPlan plan;
    if (frames <= 0 || inDuration <= 0 || outDuration <= 0)
        return plan;
    const int64_t in = Round(inDuration);
    int64_t n = 0;
    long passed = 0;
    for (long k = 0; k < frames; ++k) {
        const int64_t start = k * in, stop = start + in;
        for (;;) {
            const int64_t s = Round(static_cast<double>(n) * outDuration);
            const int64_t e = Round(static_cast<double>(n + 1) * outDuration);
            // The slot starts once this frame has ended, so the frame stops here; with 400000-unit
            // frames and 1000000-unit slots, frame 1 meets slot 1 at 1000000 and is dropped.
            if (stop <= s)
                break;
            ++n;
            if (start < e) {
                ++passed;
                break;
            }
            // The slot ended before this frame began, so it counts as a gap copy.
            ++plan.repeated;
        }
    }
    plan.out = static_cast<long>(n);
    plan.dropped = frames - passed;
    return plan;
}
