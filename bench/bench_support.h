// What every benchmark program shares: the frame size, aligned buffers with
// a fixed fill, the loop that counts bytes, the variant switch, and the
// registration of our variants beside the peers under "<op>/<who>".
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>

#include <libyuv/cpu_id.h>

#include "pix/pix_types.h"

namespace vgbench {

// The frame the pixel benchmarks work on.
inline constexpr int kW = 1920, kH = 1080;

// A 64-byte-aligned buffer of `bytes` bytes (and 64 spare ones, for targets
// shifted off their alignment) with a fixed pseudo-random fill.
class Buffer {
public:
    explicit Buffer(size_t bytes, uint32_t seed = 12345)
        : p_(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 127) / 64 * 64))), size_(bytes)
    {
        uint32_t s = seed;
        for (size_t i = 0; i < bytes + 64; ++i) {
            s = s * 1103515245u + 12345u;
            p_[i] = static_cast<uint8_t>(s >> 16);
        }
    }
    ~Buffer() { std::free(p_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint8_t* data() const { return p_; }
    uint16_t* words() const { return reinterpret_cast<uint16_t*>(p_); }
    size_t size() const { return size_; }

private:
    uint8_t* p_;
    size_t size_;
};

// Variant 5 with its 256-bit kernels masked (as libyuv's MaskCpuFlags masks
// AVX2), where a variant number is asked for.
inline constexpr int kV5Narrow = PixVariantCount;

// Forces variant v (0 generic .. 5, or kV5Narrow) for its lifetime.
class ScopedVariant {
public:
    explicit ScopedVariant(int v)
    {
        PixAllowWideKernels(v == kV5Narrow ? 0 : 1);
        PixSetCpuVariant(PixVariantCpuCode[v == kV5Narrow ? PixCpuAvx : v]);
    }
    ~ScopedVariant()
    {
        PixSetCpuVariant(PixCpuCodeGeneric);
        PixAllowWideKernels(1);
    }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
};

inline void SetBytes(benchmark::State& state, size_t perIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

// Runs fn once per iteration; `bytes` processed per iteration.
template <class Fn>
void Run(benchmark::State& state, size_t bytes, Fn&& fn)
{
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
    SetBytes(state, bytes);
}

// Runs fn once per iteration; `items` items per iteration.
template <class Fn>
void RunItems(benchmark::State& state, int64_t items, Fn&& fn)
{
    for (auto _ : state)
        fn();
    state.SetItemsProcessed(state.iterations() * items);
}

// libyuv as an SSE4.1 processor would run it (no AVX-class paths), or at
// the full speed of this one.
enum class LibyuvLevel { Sse41, Full };
inline void SetLibyuvLevel(LibyuvLevel level)
{
    using namespace libyuv;
    constexpr int kAvxClass = kCpuHasAVX | kCpuHasAVX2 | kCpuHasFMA3 | kCpuHasF16C | kCpuHasGFNI | kCpuHasAVX512BW |
                              kCpuHasAVX512VL | kCpuHasAVX512VNNI | kCpuHasAVX512VBMI | kCpuHasAVX512VBMI2 |
                              kCpuHasAVX512VBITALG | kCpuHasAVX512VPOPCNTDQ;
    MaskCpuFlags(level == LibyuvLevel::Sse41 ? ~kAvxClass : -1);
}

// "<name>": fn once per iteration, `bytes` per iteration.
inline benchmark::internal::Benchmark* Register(const std::string& name, size_t bytes, std::function<void()> fn)
{
    return benchmark::RegisterBenchmark(name.c_str(), [fn, bytes](benchmark::State& st) { Run(st, bytes, fn); });
}

// "<op>/ours_v0" .. "<op>/ours_v5": fn under each variant in turn (v5 with
// its 256-bit kernels where the processor has AVX2), then "<op>/ours_v5_128":
// variant 5 with them masked; a negative status skips the benchmark with an
// error.
inline void RegisterVariants(const std::string& op, size_t bytes, std::function<PixStatus()> fn)
{
    for (int v = 0; v <= kV5Narrow; ++v)
        benchmark::RegisterBenchmark((op + "/ours_v" + (v == kV5Narrow ? "5_128" : std::to_string(v))).c_str(),
                                     [fn, bytes, v](benchmark::State& st) {
                                         ScopedVariant use(v);
                                         if (fn() < 0)
                                             st.SkipWithError("operation failed");
                                         Run(st, bytes, fn);
                                     });
}

// "<op>/libyuv_sse41" and "<op>/libyuv_full".
inline void RegisterLibyuv(const std::string& op, size_t bytes, std::function<void()> fn)
{
    for (LibyuvLevel level : {LibyuvLevel::Sse41, LibyuvLevel::Full})
        benchmark::RegisterBenchmark((op + (level == LibyuvLevel::Sse41 ? "/libyuv_sse41" : "/libyuv_full")).c_str(),
                                     [fn, bytes, level](benchmark::State& st) {
                                         SetLibyuvLevel(level);
                                         Run(st, bytes, fn);
                                         SetLibyuvLevel(LibyuvLevel::Full);
                                     });
}

// "<op>/memcpy": a copy of `bytes`, the unit every conversion is read against.
inline void RegisterMemcpy(const std::string& op, size_t bytes)
{
    benchmark::RegisterBenchmark((op + "/memcpy").c_str(), [bytes](benchmark::State& st) {
        static Buffer a(size_t{kW} * kH * 4), b(size_t{kW} * kH * 4);
        Run(st, bytes, [&] { std::memcpy(b.data(), a.data(), bytes); });
    });
}

}  // namespace vgbench
