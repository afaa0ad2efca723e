// Alpha compositing on a 1920x1080 RGBA frame: OVER (straight and
// premultiplied) beside pixman's OVER and libyuv's ARGBBlend, premultiply
// beside libyuv's ARGBAttenuate, and a memcpy of one frame for scale.
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include "pix/pix_alpha.h"

namespace {

constexpr int kW = 1920, kH = 1080, kStride = 4 * kW;
constexpr size_t kBytes = static_cast<size_t>(kStride) * kH;

// Two random frames, 64-byte aligned.
struct Frames {
    Frames()
    {
        std::mt19937 rng(2024);
        for (uint8_t* p : {a, b, dst}) {
            for (size_t i = 0; i < kBytes; ++i)
                p[i] = static_cast<uint8_t>(rng());
        }
    }
    ~Frames()
    {
        std::free(a);
        std::free(b);
        std::free(dst);
    }
    uint8_t* a = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
    uint8_t* b = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
    uint8_t* dst = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
};

Frames& F()
{
    static Frames f;
    return f;
}

void SetBytes(benchmark::State& state, size_t perIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
}

// Variant picked by the argument (0 generic .. 5); the default run uses the
// processor's own.
void UseVariant(int v)
{
    static const int kCode[] = {0, 65, 66, 67, 68, 70};
    PixSetCpuVariant(kCode[v]);
}

// A OVER B into B, as an overlay blend does.
void BM_PixOver(benchmark::State& state)
{
    UseVariant(static_cast<int>(state.range(0)));
    const PixCompositeOp op = state.range(1) ? PixCompOverPremul : PixCompOver;
    Frames& f = F();
    for (auto _ : state) {
        PixAlphaComp8uC4(f.a, kStride, f.b, kStride, f.b, kStride, {kW, kH}, op);
        benchmark::ClobberMemory();
    }
    SetBytes(state, kBytes);
    PixSetCpuVariant(0);
}
BENCHMARK(BM_PixOver)->ArgNames({"variant", "premul"})->Args({5, 0})->Args({5, 1})->Args({2, 1})->Args({0, 1});

void BM_PixmanOver(benchmark::State& state)
{
    Frames& f = F();
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(f.a), kStride);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(f.b), kStride);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    SetBytes(state, kBytes);
}
BENCHMARK(BM_PixmanOver);

void BM_LibyuvARGBBlend(benchmark::State& state)
{
    Frames& f = F();
    for (auto _ : state) {
        libyuv::ARGBBlend(f.a, kStride, f.b, kStride, f.b, kStride, kW, kH);
        benchmark::ClobberMemory();
    }
    SetBytes(state, kBytes);
}
BENCHMARK(BM_LibyuvARGBBlend);

void BM_PixPremultiply(benchmark::State& state)
{
    UseVariant(static_cast<int>(state.range(0)));
    Frames& f = F();
    for (auto _ : state) {
        PixAlphaPremul8uC4(f.dst, kStride, {kW, kH});
        benchmark::ClobberMemory();
    }
    SetBytes(state, kBytes);
    PixSetCpuVariant(0);
}
BENCHMARK(BM_PixPremultiply)->ArgName("variant")->Arg(5)->Arg(2)->Arg(0);

void BM_LibyuvARGBAttenuate(benchmark::State& state)
{
    Frames& f = F();
    for (auto _ : state) {
        libyuv::ARGBAttenuate(f.dst, kStride, f.dst, kStride, kW, kH);
        benchmark::ClobberMemory();
    }
    SetBytes(state, kBytes);
}
BENCHMARK(BM_LibyuvARGBAttenuate);

void BM_Memcpy(benchmark::State& state)
{
    Frames& f = F();
    for (auto _ : state) {
        std::memcpy(f.dst, f.a, kBytes);
        benchmark::ClobberMemory();
    }
    SetBytes(state, kBytes);
}
BENCHMARK(BM_Memcpy);

} // namespace

BENCHMARK_MAIN();
