// The variant index and its setter.
#include "pix/pix_types.h"

// Holds the generic variant until PixSetCpuVariant stores another one.
std::atomic<int> PixDispatchIndex{PixCpuGeneric};

namespace {
struct CodeVariant {
    int code;
    int variant;
};
constexpr CodeVariant kCodeVariants[] = {
    {-1, 0}, {PixCpuCodeGeneric, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {16, 0}, {PixCpuCodeSse, 0}, {96, 0},
    {6, 1},  {7, 1},  {9, 1},  {17, 1}, {PixCpuCodeSse2, 1},
    {8, 2},  {10, 2}, {11, 2}, {32, 2}, {PixCpuCodeSse3, 2},
    {33, 3}, {34, 3}, {36, 3}, {PixCpuCodeSsse3, 3},
    {35, 4}, {37, 4}, {38, 4}, {PixCpuCodeSse41, 4}, {PixCpuCodeSse42, 4}, {71, 4},
    {PixCpuCodeAvx, 5},
};
} // namespace

PixStatus PixSetCpuVariant(PixCpuCode code)
{
    // This is a linear search in which the first entry with the code wins, so code 34 selects
    // variant 3. An unknown code returns PixStsUnknownCpu and leaves the index as it was.
    for (const CodeVariant& cv : kCodeVariants) {
        if (cv.code == code) {
            PixDispatchIndex.store(cv.variant, std::memory_order_relaxed);
            return PixStsOk;
        }
    }
    return PixStsUnknownCpu;
}
