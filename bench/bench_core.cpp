// Pixel core: copy, set, set-channel and mirror of 1920x1080 frames at every
// variant, beside memcpy/memset of the same bytes and libyuv's equivalents.
#include <benchmark/benchmark.h>

#include <cstring>

#include <libyuv/planar_functions.h>

#include "pix/pix_core.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kVariantCode[PixVariantCount] = {0, 65, 66, 67, 68, 70};

// Source and destination frames of `bpp` bytes per pixel, rows contiguous.
struct Frames {
    explicit Frames(int bpp) : rowBytes(kW * bpp), bytes(rowBytes * kH)
    {
        src = PixMalloc8u(bytes);
        dst = PixMalloc8u(bytes);
        for (int i = 0; i < bytes; ++i)
            src[i] = static_cast<uint8_t>(i * 7 + 3);
        std::memset(dst, 0, static_cast<size_t>(bytes));
    }
    ~Frames()
    {
        PixFree(src);
        PixFree(dst);
    }
    int rowBytes, bytes;
    uint8_t* src;
    uint8_t* dst;
};

struct UseVariant {
    explicit UseVariant(int v) { PixSetCpuVariant(kVariantCode[v]); }
    ~UseVariant() { PixSetCpuVariant(0); }
};

void finish(benchmark::State& state, int64_t bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
}

PixCopyImageFn* copyFor(int bpp)
{
    switch (bpp) {
    case 1:
        return PixCopy8uC1;
    case 3:
        return PixCopy8uC3;
    default:
        return PixCopy8uC4;
    }
}

// ---- copies ----

template <int Bpp>
void BM_PixCopy(benchmark::State& state)
{
    Frames f(Bpp);
    UseVariant use(static_cast<int>(state.range(0)));
    PixCopyImageFn* fn = copyFor(Bpp);
    for (auto _ : state) {
        fn(f.src, f.rowBytes, f.dst, f.rowBytes, {kW, kH});
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

// Row by row: the destination rows are 64 bytes apart more than the row.
template <int Bpp>
void BM_PixCopyRows(benchmark::State& state)
{
    Frames f(Bpp);
    const int dstStep = f.rowBytes + 64;
    uint8_t* dst = PixMalloc8u(dstStep * kH);
    UseVariant use(static_cast<int>(state.range(0)));
    PixCopyImageFn* fn = copyFor(Bpp);
    for (auto _ : state) {
        fn(f.src, f.rowBytes, dst, dstStep, {kW, kH});
        benchmark::ClobberMemory();
    }
    PixFree(dst);
    finish(state, f.bytes);
}

template <int Bpp>
void BM_Memcpy(benchmark::State& state)
{
    Frames f(Bpp);
    for (auto _ : state) {
        std::memcpy(f.dst, f.src, static_cast<size_t>(f.bytes));
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

template <int Bpp>
void BM_LibyuvCopyPlane(benchmark::State& state)
{
    Frames f(Bpp);
    for (auto _ : state) {
        libyuv::CopyPlane(f.src, f.rowBytes, f.dst, f.rowBytes, f.rowBytes, kH);
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

// ---- set and set-channel ----

PixSetImageFn* const kSet[] = {PixSet8uC1_v0, PixSet8uC1_v1, PixSet8uC1_v2,
                               PixSet8uC1_v3, PixSet8uC1_v4, PixSet8uC1_v5};

void BM_PixSet8uC1(benchmark::State& state)
{
    Frames f(1);
    PixSetImageFn* fn = kSet[state.range(0)];
    for (auto _ : state) {
        fn(0x40, f.dst, f.rowBytes, {kW, kH});
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

void BM_Memset8uC1(benchmark::State& state)
{
    Frames f(1);
    for (auto _ : state) {
        std::memset(f.dst, 0x40, static_cast<size_t>(f.bytes));
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

void BM_LibyuvSetPlane(benchmark::State& state)
{
    Frames f(1);
    for (auto _ : state) {
        libyuv::SetPlane(f.dst, f.rowBytes, kW, kH, 0x40);
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

void BM_PixSetChannel8uC4(benchmark::State& state)
{
    Frames f(4);
    UseVariant use(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PixSetChannel8uC4(255, f.dst + 3, f.rowBytes, {kW, kH});
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

// ---- mirrors ----

template <int Bpp>
PixMirrorFn* mirrorFor()
{
    return Bpp == 2 ? PixMirror16uC1 : Bpp == 3 ? PixMirror8uC3 : PixMirror8uC4;
}
template <int Bpp>
PixMirrorInPlaceFn* mirrorInPlaceFor()
{
    return Bpp == 2 ? PixMirrorInPlace16uC1 : Bpp == 3 ? PixMirrorInPlace8uC3 : PixMirrorInPlace8uC4;
}

// range(0): variant, range(1): axis.
template <int Bpp>
void BM_PixMirror(benchmark::State& state)
{
    Frames f(Bpp);
    UseVariant use(static_cast<int>(state.range(0)));
    const PixAxis axis = static_cast<PixAxis>(state.range(1));
    PixMirrorFn* fn = mirrorFor<Bpp>();
    for (auto _ : state) {
        fn(f.src, f.rowBytes, f.dst, f.rowBytes, {kW, kH}, axis);
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

template <int Bpp>
void BM_PixMirrorInPlace(benchmark::State& state)
{
    Frames f(Bpp);
    UseVariant use(static_cast<int>(state.range(0)));
    const PixAxis axis = static_cast<PixAxis>(state.range(1));
    PixMirrorInPlaceFn* fn = mirrorInPlaceFor<Bpp>();
    for (auto _ : state) {
        fn(f.dst, f.rowBytes, {kW, kH}, axis);
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

// libyuv: a negative height turns the image upside down; with it the
// mirrors give axis 2 and CopyPlane gives axis 0. range(0): axis.
template <int Bpp>
void BM_LibyuvMirror(benchmark::State& state)
{
    Frames f(Bpp);
    const int axis = static_cast<int>(state.range(0));
    const int h = axis == 1 ? kH : -kH;
    for (auto _ : state) {
        if (axis == 0)
            libyuv::CopyPlane(f.src, f.rowBytes, f.dst, f.rowBytes, f.rowBytes, h);
        else if (Bpp == 2)
            libyuv::MirrorUVPlane(f.src, f.rowBytes, f.dst, f.rowBytes, kW, h);
        else if (Bpp == 3)
            libyuv::RGB24Mirror(f.src, f.rowBytes, f.dst, f.rowBytes, kW, h);
        else
            libyuv::ARGBMirror(f.src, f.rowBytes, f.dst, f.rowBytes, kW, h);
        benchmark::ClobberMemory();
    }
    finish(state, f.bytes);
}

void variants(benchmark::internal::Benchmark* b)
{
    for (int v = 0; v < PixVariantCount; ++v)
        b->Arg(v);
}
void variantsAxes(benchmark::internal::Benchmark* b)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int v = 0; v < PixVariantCount; ++v)
            b->Args({v, axis});
}

} // namespace

BENCHMARK(BM_Memcpy<1>)->Name("Copy8uC1/memcpy");
BENCHMARK(BM_LibyuvCopyPlane<1>)->Name("Copy8uC1/libyuv_CopyPlane");
BENCHMARK(BM_PixCopy<1>)->Name("Copy8uC1/pix")->Apply(variants);
BENCHMARK(BM_PixCopyRows<1>)->Name("Copy8uC1/pix_rows")->Apply(variants);
BENCHMARK(BM_Memcpy<3>)->Name("Copy8uC3/memcpy");
BENCHMARK(BM_LibyuvCopyPlane<3>)->Name("Copy8uC3/libyuv_CopyPlane");
BENCHMARK(BM_PixCopy<3>)->Name("Copy8uC3/pix")->Apply(variants);
BENCHMARK(BM_PixCopyRows<3>)->Name("Copy8uC3/pix_rows")->Apply(variants);
BENCHMARK(BM_Memcpy<4>)->Name("Copy8uC4/memcpy");
BENCHMARK(BM_LibyuvCopyPlane<4>)->Name("Copy8uC4/libyuv_CopyPlane");
BENCHMARK(BM_PixCopy<4>)->Name("Copy8uC4/pix")->Apply(variants);
BENCHMARK(BM_PixCopyRows<4>)->Name("Copy8uC4/pix_rows")->Apply(variants);

BENCHMARK(BM_Memset8uC1)->Name("Set8uC1/memset");
BENCHMARK(BM_LibyuvSetPlane)->Name("Set8uC1/libyuv_SetPlane");
BENCHMARK(BM_PixSet8uC1)->Name("Set8uC1/pix")->Apply(variants);
BENCHMARK(BM_Memcpy<4>)->Name("SetChannel8uC4/memcpy");
BENCHMARK(BM_PixSetChannel8uC4)->Name("SetChannel8uC4/pix")->Apply(variants);

BENCHMARK(BM_Memcpy<2>)->Name("Mirror16uC1/memcpy");
BENCHMARK(BM_LibyuvMirror<2>)->Name("Mirror16uC1/libyuv")->DenseRange(0, 2);
BENCHMARK(BM_PixMirror<2>)->Name("Mirror16uC1/pix")->Apply(variantsAxes);
BENCHMARK(BM_PixMirrorInPlace<2>)->Name("MirrorInPlace16uC1/pix")->Apply(variantsAxes);
BENCHMARK(BM_Memcpy<3>)->Name("Mirror8uC3/memcpy");
BENCHMARK(BM_LibyuvMirror<3>)->Name("Mirror8uC3/libyuv")->DenseRange(0, 2);
BENCHMARK(BM_PixMirror<3>)->Name("Mirror8uC3/pix")->Apply(variantsAxes);
BENCHMARK(BM_PixMirrorInPlace<3>)->Name("MirrorInPlace8uC3/pix")->Apply(variantsAxes);
BENCHMARK(BM_Memcpy<4>)->Name("Mirror8uC4/memcpy");
BENCHMARK(BM_LibyuvMirror<4>)->Name("Mirror8uC4/libyuv")->DenseRange(0, 2);
BENCHMARK(BM_PixMirror<4>)->Name("Mirror8uC4/pix")->Apply(variantsAxes);
BENCHMARK(BM_PixMirrorInPlace<4>)->Name("MirrorInPlace8uC4/pix")->Apply(variantsAxes);

BENCHMARK_MAIN();
