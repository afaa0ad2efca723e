// The grabber's overlay pass per frame: a 1920x1080 ARGB overlay with alpha
// spread over 0..255, handed over by a callback and blended into a 1080p
// frame in RGB32, ARGB32, YUY2 and I420 (the deliverable's generic variant),
// beside pixman's OVER of the same picture (premultiplied a8r8g8b8 onto
// x8r8g8b8) and a memcpy of the RGB32 frame.
#include <cstring>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include "bench_support.h"
#include "imaging/frame_format.h"
#include "snapcatch.h"

using namespace snapcatch;

namespace {

using vgbench::kH;
using vgbench::kW;
constexpr size_t kOverlayBytes = size_t{4} * kW * kH;

vgbench::Buffer& OverlayBits()
{
    static vgbench::Buffer* b = [] {
        auto* p = new vgbench::Buffer(kOverlayBytes, 7);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                p->data()[4 * (size_t(y) * kW + x) + 3] = static_cast<uint8_t>((x + 3 * y) & 0xFF);
        return p;
    }();
    return *b;
}

// Hands out the one overlay, bottom-up as a DIB, at the frame's origin.
struct Callback final : IGrabberOverlayCallback {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetOverlay(REFERENCE_TIME, LONGLONG, POINT* pos, SIZE* size, int* stride, BYTE** bits, int*) override
    {
        *pos = {0, 0};
        *size = {kW, kH};
        *stride = 4 * kW;
        *bits = OverlayBits().data();
        return S_OK;
    }
    HRESULT ReleaseOverlay(BYTE*, HRESULT hr) override
    {
        outcome = hr;
        return S_OK;
    }
    HRESULT outcome = S_OK;
};

void BM_OverlayPass(benchmark::State& state)
{
    const DWORD fcc = static_cast<DWORD>(state.range(0));
    const bool rgb = fcc == kFrameRGB32 || fcc == kFrameARGB32;
    const tagPicProps frame{fcc, kW, rgb ? kH : -kH, kW};
    const DWORD bytes = GetPicImageSize(&frame);
    vgbench::Buffer target(bytes, 3);
    Callback callback;
    OverlayBuffers buffers;
    const OverlayFrame f{target.data(), bytes, frame, 0, 400000, 0, 0, 0, 1.0};
    vgbench::Run(state, bytes, [&] { RunOverlayPasses(&callback, f, buffers); });
    if (callback.outcome != S_OK)
        state.SkipWithError("the overlay was not blended");
}
BENCHMARK(BM_OverlayPass)
    ->ArgName("fourcc")
    ->Arg(kFrameRGB32)
    ->Arg(kFrameARGB32)
    ->Arg(kFrameYUY2)
    ->Arg(kFrameI420)
    ->Unit(benchmark::kMillisecond);

void BM_PixmanOverPremultiplied(benchmark::State& state)
{
    // The same picture premultiplied, as pixman takes it.
    static vgbench::Buffer premul(kOverlayBytes, 7);
    std::memcpy(premul.data(), OverlayBits().data(), kOverlayBytes);
    for (size_t i = 0; i < kOverlayBytes; i += 4)
        for (int c = 0; c < 3; ++c)
            premul.data()[i + c] = static_cast<uint8_t>((premul.data()[i + c] * premul.data()[i + 3] + 127) / 255);
    vgbench::Buffer target(kOverlayBytes, 3);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(premul.data()), 4 * kW);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(target.data()), 4 * kW);
    vgbench::Run(state, kOverlayBytes,
                 [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH); });
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOverPremultiplied)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state)
{
    vgbench::Buffer a(kOverlayBytes, 1), b(kOverlayBytes, 2);
    vgbench::Run(state, kOverlayBytes, [&] { std::memcpy(b.data(), a.data(), kOverlayBytes); });
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
