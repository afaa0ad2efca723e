// Alpha compositing on a 1920x1080 RGBA frame: OVER (straight and
// premultiplied) beside pixman's OVER and libyuv's ARGBBlend, premultiply
// beside libyuv's ARGBAttenuate, and a memcpy of one frame for scale.
#include <cstring>

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include "bench_support.h"
#include "pix/pix_alpha.h"

namespace {

using vgbench::kH;
using vgbench::kW;
// Rows are packed at 4 bytes per pixel, so a 1920-pixel row is 7680 bytes and a frame is kBytes =
// 7680 * 1080 = 8294400 bytes.
constexpr int kStride = 4 * kW;
constexpr size_t kBytes = static_cast<size_t>(kStride) * kH;

// Two random frames and a target.
struct Frames {
    vgbench::Buffer a{kBytes, 1}, b{kBytes, 2}, dst{kBytes, 3};
};

// Built on first use and shared by every benchmark here, so the buffers are allocated and filled
// outside the timed loops.
Frames& F()
{
    static Frames f;
    return f;
}

// A OVER B into B, as an overlay blend does.
// Variant 6 is variant 5 with its 256-bit kernels masked (vgbench::kV5Narrow).
void BM_PixOver(benchmark::State& state)
{
    vgbench::ScopedVariant use(static_cast<int>(state.range(0)));
    // A non-zero second argument selects the premultiplied operation.
    const PixCompositeOp op = state.range(1) ? PixCompOverPremul : PixCompOver;
    Frames& f = F();
    vgbench::Run(state, kBytes, [&] {
        // B is both the destination and the second source, so each iteration blends into the
        // previous iteration's result rather than into a fresh frame.
        PixAlphaComp8uC4(f.a.data(), kStride, f.b.data(), kStride, f.b.data(), kStride, {kW, kH}, op);
    });
}
BENCHMARK(BM_PixOver)
    ->ArgNames({"variant", "premul"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({6, 1})
    ->Args({2, 1})
    ->Args({0, 1});

void BM_PixmanOver(benchmark::State& state)
{
    Frames& f = F();
    // The images wrap the shared frames without copying and are made before the timed loop, so
    // only the composite is measured. As in BM_PixOver, the destination is B.
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(f.a.data()), kStride);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(f.b.data()), kStride);
    vgbench::Run(state, kBytes,
                 [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); });
    // Both images are released after the loop; the frames themselves stay owned by F().
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOver);

// Argument 0: libyuv as an SSE4.1 processor runs it; 1: at full speed.
void BM_LibyuvARGBBlend(benchmark::State& state)
{
    vgbench::SetLibyuvLevel(state.range(0) ? vgbench::LibyuvLevel::Full : vgbench::LibyuvLevel::Sse41);
    Frames& f = F();
    vgbench::Run(state, kBytes,
                 [&] { libyuv::ARGBBlend(f.a.data(), kStride, f.b.data(), kStride, f.b.data(), kStride, kW, kH); });
    // Restores full speed so the SSE4.1 limit does not carry over into benchmarks that run after
    // this one.
    vgbench::SetLibyuvLevel(vgbench::LibyuvLevel::Full);
}
BENCHMARK(BM_LibyuvARGBBlend)->ArgName("full")->Arg(0)->Arg(1);

void BM_PixPremultiply(benchmark::State& state)
{
    vgbench::ScopedVariant use(static_cast<int>(state.range(0)));
    Frames& f = F();
    // Premultiplies the target frame in place. dst is not reset between iterations, so later
    // passes see pixels that are already premultiplied.
    vgbench::Run(state, kBytes, [&] { PixAlphaPremul8uC4(f.dst.data(), kStride, {kW, kH}); });
}
BENCHMARK(BM_PixPremultiply)->ArgName("variant")->Arg(5)->Arg(6)->Arg(2)->Arg(0);

void BM_LibyuvARGBAttenuate(benchmark::State& state)
{
    vgbench::SetLibyuvLevel(state.range(0) ? vgbench::LibyuvLevel::Full : vgbench::LibyuvLevel::Sse41);
    Frames& f = F();
    // Works in place on dst, the same frame BM_PixPremultiply works on.
    vgbench::Run(state, kBytes, [&] { libyuv::ARGBAttenuate(f.dst.data(), kStride, f.dst.data(), kStride, kW, kH); });
    vgbench::SetLibyuvLevel(vgbench::LibyuvLevel::Full);
}
BENCHMARK(BM_LibyuvARGBAttenuate)->ArgName("full")->Arg(0)->Arg(1);

// In cache: the same operations on a 320x90 frame (rows of the large frames).
constexpr int kSw = 320, kSh = 90;
// That is 4 * 320 * 90 = 115200 bytes per iteration. The stride stays kStride, so each of the 90
// rows is the first 1280 bytes of a 7680-byte row of the large frames.
constexpr size_t kSmallBytes = size_t{4} * kSw * kSh;

void BM_PixOverSmall(benchmark::State& state)
{
    vgbench::ScopedVariant use(static_cast<int>(state.range(0)));
    Frames& f = F();
    vgbench::Run(state, kSmallBytes, [&] {
        // Only the premultiplied operation is measured at this size.
        PixAlphaComp8uC4(f.a.data(), kStride, f.b.data(), kStride, f.b.data(), kStride, {kSw, kSh}, PixCompOverPremul);
    });
}
BENCHMARK(BM_PixOverSmall)->ArgName("variant")->Arg(5)->Arg(6);

void BM_LibyuvARGBBlendSmall(benchmark::State& state)
{
    vgbench::SetLibyuvLevel(state.range(0) ? vgbench::LibyuvLevel::Full : vgbench::LibyuvLevel::Sse41);
    Frames& f = F();
    vgbench::Run(state, kSmallBytes,
                 [&] { libyuv::ARGBBlend(f.a.data(), kStride, f.b.data(), kStride, f.b.data(), kStride, kSw, kSh); });
    vgbench::SetLibyuvLevel(vgbench::LibyuvLevel::Full);
}
BENCHMARK(BM_LibyuvARGBBlendSmall)->ArgName("full")->Arg(0)->Arg(1);

void BM_PixPremultiplySmall(benchmark::State& state)
{
    vgbench::ScopedVariant use(static_cast<int>(state.range(0)));
    Frames& f = F();
    // Works in place again, over the left 320 pixels of the first 90 rows.
    vgbench::Run(state, kSmallBytes, [&] { PixAlphaPremul8uC4(f.dst.data(), kStride, {kSw, kSh}); });
}
BENCHMARK(BM_PixPremultiplySmall)->ArgName("variant")->Arg(5)->Arg(6);

void BM_LibyuvARGBAttenuateSmall(benchmark::State& state)
{
    vgbench::SetLibyuvLevel(state.range(0) ? vgbench::LibyuvLevel::Full : vgbench::LibyuvLevel::Sse41);
    Frames& f = F();
    vgbench::Run(state, kSmallBytes,
                 [&] { libyuv::ARGBAttenuate(f.dst.data(), kStride, f.dst.data(), kStride, kSw, kSh); });
    vgbench::SetLibyuvLevel(vgbench::LibyuvLevel::Full);
}
BENCHMARK(BM_LibyuvARGBAttenuateSmall)->ArgName("full")->Arg(0)->Arg(1);

void BM_Memcpy(benchmark::State& state)
{
    Frames& f = F();
    // Copies A into dst, the same byte count the full-frame benchmarks report, as a reference for
    // their byte rates.
    vgbench::Run(state, kBytes, [&] { std::memcpy(f.dst.data(), f.a.data(), kBytes); });
}
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
