// The variant index and its setter.
#include "pix/pix_types.h"

std::atomic<int> PixDispatchIndex{PixCpuGeneric};

namespace {
struct CodeVariant {
    int code;
    int variant;
};
constexpr CodeVariant kCodeVariants[] = {
    {-1, 0}, {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {16, 0}, {64, 0}, {96, 0},
    {6, 1},  {7, 1},  {9, 1},  {17, 1}, {65, 1},
    {8, 2},  {10, 2}, {11, 2}, {32, 2}, {66, 2},
    {33, 3}, {34, 3}, {36, 3}, {67, 3},
    {35, 4}, {37, 4}, {38, 4}, {68, 4}, {69, 4}, {71, 4},
    {70, 5},
};
} // namespace

PixStatus PixSetCpuVariant(PixCpuCode code)
{
    for (const CodeVariant& cv : kCodeVariants) {
        if (cv.code == code) {
            PixDispatchIndex.store(cv.variant, std::memory_order_relaxed);
            return PixStsOk;
        }
    }
    return PixStsUnknownCpu;
}
