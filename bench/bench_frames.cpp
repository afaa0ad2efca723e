// Whole-frame conversion at 1920x1080 through ConvertFrame (processor setup
// applied: the best variant), beside libyuv's equivalent and a memcpy of the
// target frame, in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include <libyuv.h>

#include "imaging/frame_convert.h"
#include "imaging/pixel_setup.h"
#include "pix/pix_colour.h"

namespace {

constexpr int W = 1920, H = 1080;

struct Buf {
    explicit Buf(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))), size(n)
    {
        uint32_t s = 12345;
        for (size_t i = 0; i < n; ++i) {
            s = s * 1103515245u + 12345u;
            p[i] = static_cast<uint8_t>(s >> 16);
        }
    }
    ~Buf() { std::free(p); }
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    uint8_t* p;
    size_t size;
};

size_t Bytes(DWORD fcc)
{
    switch (fcc) {
    case kFrameRGB32:
        return size_t(W) * H * 4;
    case kFrameI420:
        return size_t(W) * H * 3 / 2;
    default:
        return size_t(W) * H * 2;
    }
}

// RGB frames top-down (negative height), as libyuv's are.
tagPicProps Props(DWORD fcc)
{
    return tagPicProps{fcc, W, IsRgbFourcc(fcc) ? -H : H, 0};
}

void SetUp()
{
    static const bool once = [] {
        InitPixelDispatch();
        return true;
    }();
    (void)once;
}

void Frame(benchmark::State& state, DWORD sf, DWORD df, bool bottomUp = false)
{
    SetUp();
    Buf src(Bytes(sf)), dst(Bytes(df));
    const tagPicProps sp = Props(sf);
    tagPicProps dp = Props(df);
    if (bottomUp)
        dp.nHeight = H;
    for (auto _ : state) {
        const HRESULT hr = ConvertFrame(src.p, dst.p, &sp, &dp, nullptr, nullptr, true, nullptr);
        benchmark::DoNotOptimize(hr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size));
}

void Memcpy(benchmark::State& state, DWORD df)
{
    Buf src(Bytes(df)), dst(Bytes(df));
    for (auto _ : state) {
        std::memcpy(dst.p, src.p, dst.size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size));
}

template <class Fn>
void Peer(benchmark::State& state, DWORD sf, DWORD df, Fn fn)
{
    Buf src(Bytes(sf)), dst(Bytes(df));
    for (auto _ : state) {
        fn(src.p, dst.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size));
}

const uint8_t kSwapBytePairs[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};

} // namespace

// YUY2 -> RGB32
BENCHMARK_CAPTURE(Frame, YUY2_RGB32, kFrameYUY2, kFrameRGB32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, YUY2_RGB32_libyuv, kFrameYUY2, kFrameRGB32, [](const uint8_t* s, uint8_t* d) {
    libyuv::YUY2ToARGB(s, W * 2, d, W * 4, W, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, YUY2_RGB32_memcpy, kFrameRGB32)->Unit(benchmark::kMicrosecond);
// The pixel operation alone, to show what the frame layer adds.
BENCHMARK_CAPTURE(Peer, YUY2_RGB32_direct, kFrameYUY2, kFrameRGB32, [](const uint8_t* s, uint8_t* d) {
    SetUp();
    PixConvertYUY2ToRGB32(s, W * 2, d, W * 4, {W, H}, 255);
})->Unit(benchmark::kMicrosecond);

// I420 -> RGB32
BENCHMARK_CAPTURE(Frame, I420_RGB32, kFrameI420, kFrameRGB32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, I420_RGB32_libyuv, kFrameI420, kFrameRGB32, [](const uint8_t* s, uint8_t* d) {
    libyuv::I420ToARGB(s, W, s + W * H, W / 2, s + W * H * 5 / 4, W / 2, d, W * 4, W, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, I420_RGB32_memcpy, kFrameRGB32)->Unit(benchmark::kMicrosecond);

// RGB32 -> YUY2
BENCHMARK_CAPTURE(Frame, RGB32_YUY2, kFrameRGB32, kFrameYUY2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, RGB32_YUY2_libyuv, kFrameRGB32, kFrameYUY2, [](const uint8_t* s, uint8_t* d) {
    libyuv::ARGBToYUY2(s, W * 4, d, W * 2, W, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, RGB32_YUY2_memcpy, kFrameYUY2)->Unit(benchmark::kMicrosecond);

// YUY2 -> I420
BENCHMARK_CAPTURE(Frame, YUY2_I420, kFrameYUY2, kFrameI420)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, YUY2_I420_libyuv, kFrameYUY2, kFrameI420, [](const uint8_t* s, uint8_t* d) {
    libyuv::YUY2ToI420(s, W * 2, d, W, d + W * H, W / 2, d + W * H * 5 / 4, W / 2, W, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, YUY2_I420_memcpy, kFrameI420)->Unit(benchmark::kMicrosecond);

// UYVY -> YUY2 (libyuv has no direct call: its 4-byte shuffle does it)
BENCHMARK_CAPTURE(Frame, UYVY_YUY2, kFrameUYVY, kFrameYUY2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, UYVY_YUY2_libyuv, kFrameUYVY, kFrameYUY2, [](const uint8_t* s, uint8_t* d) {
    libyuv::ARGBShuffle(s, W * 2, d, W * 2, kSwapBytePairs, W / 2, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, UYVY_YUY2_memcpy, kFrameYUY2)->Unit(benchmark::kMicrosecond);

// Bottom-up RGB target: the conversion plus the in-place flip.
BENCHMARK_CAPTURE(Frame, YUY2_RGB32_bottom_up, kFrameYUY2, kFrameRGB32, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
