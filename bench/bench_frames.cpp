// Whole-frame conversion at 1920x1080 through ConvertFrame (processor setup
// applied: the best variant), beside libyuv's equivalent and a memcpy of the
// target frame, in one run.
#include <benchmark/benchmark.h>

#include <cstring>

#include <libyuv.h>

#include "bench_support.h"
#include "imaging/frame_convert.h"
#include "imaging/pixel_setup.h"
#include "pix/pix_colour.h"

namespace {

using vgbench::Buffer;
// Every frame in this file is W by H pixels.
constexpr int W = vgbench::kW, H = vgbench::kH;

// Bytes per frame: 4 per pixel for RGB32, 1.5 for I420 (full luma plus two quarter-size chroma
// planes, 3110400 at 1920x1080), and 2 for the packed formats such as YUY2 and UYVY.
size_t Bytes(DWORD fcc)
{
    switch (fcc) {
    case kFrameRGB32: return size_t(W) * H * 4;
    case kFrameI420: return size_t(W) * H * 3 / 2;
    default: return size_t(W) * H * 2;
    }
}

// RGB frames top-down (negative height), as libyuv's are.
tagPicProps Props(DWORD fcc)
{
    // For RGB32 this gives a height of -1080; YUV formats keep +1080.
    return tagPicProps{fcc, W, IsRgbFourcc(fcc) ? -H : H, 0};
}

// The static initializer runs InitPixelDispatch only once per process, however many benchmarks
// call SetUp.
void SetUp()
{
    static const bool once = [] {
        InitPixelDispatch();
        return true;
    }();
    (void)once;
}

// bottomUp makes only the target height positive, so the source keeps its layout while
// ConvertFrame writes a bottom-up RGB frame.
void Frame(benchmark::State& state, DWORD sf, DWORD df, bool bottomUp = false)
{
    SetUp();
    Buffer src(Bytes(sf)), dst(Bytes(df));
    const tagPicProps sp = Props(sf);
    tagPicProps dp = Props(df);
    if (bottomUp)
        dp.nHeight = H;
    vgbench::Run(state, dst.size(), [&] {
        const HRESULT hr = ConvertFrame(src.data(), dst.data(), &sp, &dp, nullptr, nullptr, true, nullptr);
        benchmark::DoNotOptimize(hr);
    });
}

// The floor: copying a frame of the target's size, the least any conversion writes.
void Memcpy(benchmark::State& state, DWORD df)
{
    Buffer src(Bytes(df)), dst(Bytes(df));
    vgbench::Run(state, dst.size(), [&] { std::memcpy(dst.data(), src.data(), dst.size()); });
}

// fn receives only the two base pointers; each lambda supplies its own strides and plane offsets
// from W and H.
template <class Fn>
void Peer(benchmark::State& state, DWORD sf, DWORD df, Fn fn)
{
    Buffer src(Bytes(sf)), dst(Bytes(df));
    vgbench::Run(state, dst.size(), [&] { fn(src.data(), dst.data()); });
}

// Swaps each byte pair within a 16-byte group, turning U Y V Y order into Y U Y V.
const uint8_t kSwapBytePairs[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};

}  // namespace

// YUY2 -> RGB32
BENCHMARK_CAPTURE(Frame, YUY2_RGB32, kFrameYUY2, kFrameRGB32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, YUY2_RGB32_libyuv, kFrameYUY2, kFrameRGB32, [](const uint8_t* s, uint8_t* d) {
    libyuv::YUY2ToARGB(s, W * 2, d, W * 4, W, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, YUY2_RGB32_memcpy, kFrameRGB32)->Unit(benchmark::kMicrosecond);
// The pixel operation alone, to show what the frame layer adds.
BENCHMARK_CAPTURE(Peer, YUY2_RGB32_direct, kFrameYUY2, kFrameRGB32, [](const uint8_t* s, uint8_t* d) {
    // Peer never calls SetUp, and this direct call needs the dispatch; inside the loop it costs
    // only the static guard.
    SetUp();
    PixConvertYUY2ToRGB32(s, W * 2, d, W * 4, {W, H}, 255);
})->Unit(benchmark::kMicrosecond);

// I420 -> RGB32
BENCHMARK_CAPTURE(Frame, I420_RGB32, kFrameI420, kFrameRGB32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Peer, I420_RGB32_libyuv, kFrameI420, kFrameRGB32, [](const uint8_t* s, uint8_t* d) {
    // U plane starts after the W*H luma bytes, V after a further W*H/4; both chroma planes have
    // stride W/2.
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
    // The shuffle works on 4-byte units, so a row of 1920 two-byte pixels is 960 units wide.
    libyuv::ARGBShuffle(s, W * 2, d, W * 2, kSwapBytePairs, W / 2, H);
})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Memcpy, UYVY_YUY2_memcpy, kFrameYUY2)->Unit(benchmark::kMicrosecond);

// Bottom-up RGB target: the conversion plus the in-place flip.
BENCHMARK_CAPTURE(Frame, YUY2_RGB32_bottom_up, kFrameYUY2, kFrameRGB32, true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
