// Pixel core: copy, set, set-channel and mirror of 1920x1080 frames at every
// variant, beside memcpy/memset of the same bytes and libyuv's equivalents.
//
// Every benchmark runs twice: "hot" works on one frame pair that stays in the
// cache, "cold" walks a ring of frame pairs larger than the last-level cache,
// as a video stream does (the case the non-temporal stores are made for).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <libyuv/planar_functions.h>

#include "bench_support.h"
#include "core/core_variants.h"

namespace {

using vgbench::kH;
using vgbench::kW;
using UseVariant = vgbench::ScopedVariant;
// 192 << 20 = 201,326,592 bytes.
constexpr size_t kColdBytes = size_t{192} << 20;  // well past any cache here

// Source and destination frames of `bpp` bytes per pixel: one pair (hot), or
// a ring of pairs larger than the last-level cache (cold).
struct Frames {
    // rowBytes is the image row, dstStep the destination row plus dstPad, and bytes one source
    // frame. For example, bpp 4 with no pad gives 7,680, 7,680 and 8,294,400.
    Frames(int bpp, bool cold, int dstPad = 0) : rowBytes(kW * bpp), dstStep(rowBytes + dstPad), bytes(rowBytes * kH)
    {
        const size_t pair = static_cast<size_t>(bytes) + static_cast<size_t>(dstStep) * kH;
        // Cold rounds up to enough pairs to cover kColdBytes. A bpp 4 pair is 16,588,800 bytes, so
        // 201,326,592 needs 13 pairs (215,654,400 bytes); bpp 1 needs 49. Hot keeps a single pair.
        const size_t count = cold ? (kColdBytes + pair - 1) / pair : 1;
        for (size_t i = 0; i < count; ++i) {
            src.push_back(std::make_unique<vgbench::Buffer>(static_cast<size_t>(bytes), static_cast<uint32_t>(i)));
            dst.push_back(std::make_unique<vgbench::Buffer>(static_cast<size_t>(dstStep) * kH));
        }
    }
    // The next pair of the ring.
    void next() { cur = (cur + 1) % src.size(); }
    uint8_t* s() const { return src[cur]->data(); }
    uint8_t* d() const { return dst[cur]->data(); }

    int rowBytes, dstStep, bytes;
    std::vector<std::unique_ptr<vgbench::Buffer>> src, dst;
    size_t cur = 0;
};

// Runs `op(frames)` per iteration; bytes processed = one frame.
template <class Op>
void run(benchmark::State& state, Frames& f, Op op)
{
    // Each iteration runs op, then ClobberMemory so the compiler cannot drop or defer the stores,
    // then advances the ring for the next call.
    for (auto _ : state) {
        op(f);
        benchmark::ClobberMemory();
        f.next();
    }
    // Only one source frame is counted, so the 64 pad bytes of the rows variant add nothing; at
    // bpp 4 that is 8,294,400 bytes per iteration.
    vgbench::SetBytes(state, static_cast<size_t>(f.bytes));
}

PixCopy8uC4Fn* copyFor(int bpp)
{
    // bpp 1 and 3 pick their own kernels; any other value, 4 included, gets the C4 copy. All three
    // share the PixCopy8uC4Fn type.
    return bpp == 1 ? PixCopy8uC1 : bpp == 3 ? PixCopy8uC3 : PixCopy8uC4;
}

PixMirror8uC4Fn* mirrorFor(int bpp)
{
    // bpp 2 is mirrored as one 16-bit channel per pixel.
    return bpp == 2 ? PixMirror16uC1 : bpp == 3 ? PixMirror8uC3 : PixMirror8uC4;
}

PixMirrorInPlace8uC4Fn* mirrorInPlaceFor(int bpp)
{
    return bpp == 2 ? PixMirrorInPlace16uC1 : bpp == 3 ? PixMirrorInPlace8uC3 : PixMirrorInPlace8uC4;
}

// BM_PixSet8uC1 picks from these by variant index directly instead of selecting one with
// UseVariant.
PixSet8uC1Fn* const kSet[] = {PixSet8uC1_v0, PixSet8uC1_v1, PixSet8uC1_v2, PixSet8uC1_v3, PixSet8uC1_v4, PixSet8uC1_v5};

// ---- baselines: range(0) = cold ----

template <int Bpp>
void BM_Memcpy(benchmark::State& state)
{
    Frames f(Bpp, state.range(0) != 0);
    run(state, f, [](Frames& f) { std::memcpy(f.d(), f.s(), static_cast<size_t>(f.bytes)); });
}

template <int Bpp>
void BM_LibyuvCopyPlane(benchmark::State& state)
{
    Frames f(Bpp, state.range(0) != 0);
    // CopyPlane counts width in bytes, so rowBytes covers any bpp.
    run(state, f, [](Frames& f) { libyuv::CopyPlane(f.s(), f.rowBytes, f.d(), f.rowBytes, f.rowBytes, kH); });
}

void BM_Memset(benchmark::State& state)
{
    Frames f(1, state.range(0) != 0);
    // 0x40 is the fill value every set benchmark uses.
    run(state, f, [](Frames& f) { std::memset(f.d(), 0x40, static_cast<size_t>(f.bytes)); });
}

void BM_LibyuvSetPlane(benchmark::State& state)
{
    Frames f(1, state.range(0) != 0);
    run(state, f, [](Frames& f) { libyuv::SetPlane(f.d(), f.rowBytes, kW, kH, 0x40); });
}

// libyuv: a negative height turns the image upside down; with it the mirrors
// give axis 2 and CopyPlane gives axis 0. range(0) = axis, range(1) = cold.
template <int Bpp>
void BM_LibyuvMirror(benchmark::State& state)
{
    Frames f(Bpp, state.range(1) != 0);
    const int axis = static_cast<int>(state.range(0));
    // Axis 1 keeps the positive height; axes 0 and 2 pass -kH to get the flip.
    const int h = axis == 1 ? kH : -kH;
    run(state, f, [axis, h](Frames& f) {
        // Axis 0 is a plain copy with the flipped height. The other axes use the mirror matching
        // the pixel size: MirrorUVPlane for 2-byte pixels, RGB24Mirror for 3, and ARGBMirror for
        // 4.
        if (axis == 0)
            libyuv::CopyPlane(f.s(), f.rowBytes, f.d(), f.rowBytes, f.rowBytes, h);
        else if (Bpp == 2)
            libyuv::MirrorUVPlane(f.s(), f.rowBytes, f.d(), f.rowBytes, kW, h);
        else if (Bpp == 3)
            libyuv::RGB24Mirror(f.s(), f.rowBytes, f.d(), f.rowBytes, kW, h);
        else
            libyuv::ARGBMirror(f.s(), f.rowBytes, f.d(), f.rowBytes, kW, h);
    });
}

// ---- pixel core: range(0) = variant, then (axis), then cold ----

template <int Bpp>
void BM_PixCopy(benchmark::State& state)
{
    Frames f(Bpp, state.range(1) != 0);
    // The variant comes from range(0) and stays in force while use lives, which covers the timed
    // loop in run.
    UseVariant use(static_cast<int>(state.range(0)));
    PixCopy8uC4Fn* fn = copyFor(Bpp);
    run(state, f, [fn](Frames& f) { fn(f.s(), f.rowBytes, f.d(), f.rowBytes, {kW, kH}); });
}

// Row by row: destination rows 64 bytes longer than the image row.
template <int Bpp>
void BM_PixCopyRows(benchmark::State& state)
{
    // dstPad 64 gives destination rows of rowBytes + 64 (7,744 bytes at bpp 4), while the source
    // rows stay packed.
    Frames f(Bpp, state.range(1) != 0, 64);
    UseVariant use(static_cast<int>(state.range(0)));
    PixCopy8uC4Fn* fn = copyFor(Bpp);
    run(state, f, [fn](Frames& f) { fn(f.s(), f.rowBytes, f.d(), f.dstStep, {kW, kH}); });
}

void BM_PixSet8uC1(benchmark::State& state)
{
    Frames f(1, state.range(1) != 0);
    PixSet8uC1Fn* fn = kSet[state.range(0)];
    run(state, f, [fn](Frames& f) { fn(0x40, f.d(), f.rowBytes, {kW, kH}); });
}

void BM_PixSetChannel8uC4(benchmark::State& state)
{
    Frames f(4, state.range(1) != 0);
    UseVariant use(static_cast<int>(state.range(0)));
    // The call starts at the fourth byte of the first pixel, with 255 as the value and rowBytes as
    // the step.
    run(state, f, [](Frames& f) { PixSetChannel8uC4(255, f.d() + 3, f.rowBytes, {kW, kH}); });
}

template <int Bpp>
void BM_PixMirror(benchmark::State& state)
{
    Frames f(Bpp, state.range(2) != 0);
    UseVariant use(static_cast<int>(state.range(0)));
    // range(1) is the axis value 0, 1 or 2 produced by variantsAxesCold.
    const PixAxis axis = static_cast<PixAxis>(state.range(1));
    PixMirror8uC4Fn* fn = mirrorFor(Bpp);
    run(state, f, [fn, axis](Frames& f) { fn(f.s(), f.rowBytes, f.d(), f.rowBytes, {kW, kH}, axis); });
}

template <int Bpp>
void BM_PixMirrorInPlace(benchmark::State& state)
{
    Frames f(Bpp, state.range(2) != 0);
    UseVariant use(static_cast<int>(state.range(0)));
    const PixAxis axis = static_cast<PixAxis>(state.range(1));
    PixMirrorInPlace8uC4Fn* fn = mirrorInPlaceFor(Bpp);
    // In place works on the destination frames only, so each iteration mirrors whatever the
    // previous visit to that pair left there.
    run(state, f, [fn, axis](Frames& f) { fn(f.d(), f.rowBytes, {kW, kH}, axis); });
}

void cold(benchmark::internal::Benchmark* b)
{
    // Arg 0 is hot, 1 is cold.
    b->ArgName("cold")->Arg(0)->Arg(1);
}
void axesCold(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"axis", "cold"});
    // Six runs: axes 0 to 2 hot, then the same three cold.
    for (int c = 0; c < 2; ++c)
        for (int axis = 0; axis < 3; ++axis)
            b->Args({axis, c});
}
void variantsCold(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"v", "cold"});
    for (int c = 0; c < 2; ++c)
        for (int v = 0; v < PixVariantCount; ++v)
            b->Args({v, c});
}
// v 6: variant 5 with its 256-bit kernels masked (vgbench::kV5Narrow).
void variantsAxesCold(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"v", "axis", "cold"});
    for (int c = 0; c < 2; ++c)
        for (int axis = 0; axis < 3; ++axis)
            for (int v = 0; v <= vgbench::kV5Narrow; ++v)
                b->Args({v, axis, c});
}

}  // namespace

// Each operation groups its memcpy baseline, its libyuv equivalent and the Pix runs under one name
// prefix.
BENCHMARK(BM_Memcpy<1>)->Name("Copy8uC1/memcpy")->Apply(cold);
BENCHMARK(BM_LibyuvCopyPlane<1>)->Name("Copy8uC1/libyuv_CopyPlane")->Apply(cold);
BENCHMARK(BM_PixCopy<1>)->Name("Copy8uC1/pix")->Apply(variantsCold);
BENCHMARK(BM_PixCopyRows<1>)->Name("Copy8uC1/pix_rows")->Apply(variantsCold);
BENCHMARK(BM_Memcpy<3>)->Name("Copy8uC3/memcpy")->Apply(cold);
BENCHMARK(BM_LibyuvCopyPlane<3>)->Name("Copy8uC3/libyuv_CopyPlane")->Apply(cold);
BENCHMARK(BM_PixCopy<3>)->Name("Copy8uC3/pix")->Apply(variantsCold);
BENCHMARK(BM_PixCopyRows<3>)->Name("Copy8uC3/pix_rows")->Apply(variantsCold);
BENCHMARK(BM_Memcpy<4>)->Name("Copy8uC4/memcpy")->Apply(cold);
BENCHMARK(BM_LibyuvCopyPlane<4>)->Name("Copy8uC4/libyuv_CopyPlane")->Apply(cold);
BENCHMARK(BM_PixCopy<4>)->Name("Copy8uC4/pix")->Apply(variantsCold);
BENCHMARK(BM_PixCopyRows<4>)->Name("Copy8uC4/pix_rows")->Apply(variantsCold);

BENCHMARK(BM_Memset)->Name("Set8uC1/memset")->Apply(cold);
BENCHMARK(BM_LibyuvSetPlane)->Name("Set8uC1/libyuv_SetPlane")->Apply(cold);
BENCHMARK(BM_PixSet8uC1)->Name("Set8uC1/pix")->Apply(variantsCold);
// SetChannel8uC4 uses a memcpy of a four-byte-per-pixel frame as its unit, the same frame size its
// channel write walks.
BENCHMARK(BM_Memcpy<4>)->Name("SetChannel8uC4/memcpy")->Apply(cold);
BENCHMARK(BM_PixSetChannel8uC4)->Name("SetChannel8uC4/pix")->Apply(variantsCold);

// Mirror baselines are memcpy of the same bpp and take only the cold argument, not the axis.
BENCHMARK(BM_Memcpy<2>)->Name("Mirror16uC1/memcpy")->Apply(cold);
BENCHMARK(BM_LibyuvMirror<2>)->Name("Mirror16uC1/libyuv")->Apply(axesCold);
BENCHMARK(BM_PixMirror<2>)->Name("Mirror16uC1/pix")->Apply(variantsAxesCold);
BENCHMARK(BM_PixMirrorInPlace<2>)->Name("MirrorInPlace16uC1/pix")->Apply(variantsAxesCold);
BENCHMARK(BM_Memcpy<3>)->Name("Mirror8uC3/memcpy")->Apply(cold);
BENCHMARK(BM_LibyuvMirror<3>)->Name("Mirror8uC3/libyuv")->Apply(axesCold);
BENCHMARK(BM_PixMirror<3>)->Name("Mirror8uC3/pix")->Apply(variantsAxesCold);
BENCHMARK(BM_PixMirrorInPlace<3>)->Name("MirrorInPlace8uC3/pix")->Apply(variantsAxesCold);
BENCHMARK(BM_Memcpy<4>)->Name("Mirror8uC4/memcpy")->Apply(cold);
BENCHMARK(BM_LibyuvMirror<4>)->Name("Mirror8uC4/libyuv")->Apply(axesCold);
BENCHMARK(BM_PixMirror<4>)->Name("Mirror8uC4/pix")->Apply(variantsAxesCold);
BENCHMARK(BM_PixMirrorInPlace<4>)->Name("MirrorInPlace8uC4/pix")->Apply(variantsAxesCold);

BENCHMARK_MAIN();
