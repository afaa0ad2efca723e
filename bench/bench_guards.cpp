// The guarded copy beside memcpy: a 1080p YUY2 and RGB32 frame in one call,
// the same frame row by row (CopyRows, one guarded copy per row), and a
// 64-byte copy, where the guard's own cost per call shows alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_support.h"
#include "framework/guards.h"
#include "imaging/frame_scale.h"

namespace {

using vgbench::kH;
using vgbench::kW;

void RegisterFrame(const char* format, int bpp)
{
    const int row = kW * bpp;
    const size_t bytes = static_cast<size_t>(row) * kH;
    auto* src = new vgbench::Buffer(bytes);
    auto* dst = new vgbench::Buffer(bytes, 7);
    const std::string frame = std::string("Copy1080p_") + format;
    vgbench::Register(frame + "/memcpy", bytes, [=] { std::memcpy(dst->data(), src->data(), bytes); });
    vgbench::Register(frame + "/GuardedCopy", bytes, [=] { GuardedCopy(dst->data(), src->data(), bytes); });
    const std::string rows = std::string("CopyRows1080p_") + format;
    vgbench::Register(rows + "/memcpy_rows", bytes, [=] {
        for (int y = 0; y < kH; ++y)
            std::memcpy(dst->data() + static_cast<size_t>(y) * row, src->data() + static_cast<size_t>(y) * row,
                        static_cast<size_t>(row));
    });
    vgbench::Register(rows + "/CopyRows", bytes, [=] {
        CopyRows(src->data(), dst->data(), {kW, kH}, bpp, row, row, false);
    });
}

int RegisterAll()
{
    RegisterFrame("YUY2", 2);
    RegisterFrame("RGB32", 4);
    auto* src = new vgbench::Buffer(64);
    auto* dst = new vgbench::Buffer(64, 7);
    vgbench::Register("Copy64B/memcpy", 64, [=] {
        std::memcpy(dst->data(), src->data(), 64);
        benchmark::DoNotOptimize(dst->data());
    });
    vgbench::Register("Copy64B/GuardedCopy", 64, [=] { GuardedCopy(dst->data(), src->data(), 64); });
    return 0;
}

[[maybe_unused]] const int kRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
