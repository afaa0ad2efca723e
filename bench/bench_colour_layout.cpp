// YUV re-layouts and RGB to YUV at 1920x1080: every variant of each
// operation beside libyuv (limited to SSE4.1, and at full speed) and OpenCV
// where they have the same conversion, with a memcpy of the larger frame of
// each conversion as the unit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <libyuv.h>
// OpenCV's headers mix enumerations in arithmetic, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wdeprecated-anon-enum-enum-conversion"
#endif
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include "pix/pix_colour.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int kBand = 64; // rows per band: below 0x80000 bytes for every streaming kernel
constexpr int kVariantCode[PixVariantCount] = {0, 65, 66, 67, 68, 70};

// A 64-byte-aligned buffer of n bytes (and 64 spare ones, for targets
// shifted off their alignment) with a fixed pseudo-random fill.
struct Buf {
    explicit Buf(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 127) / 64 * 64))), size(n)
    {
        uint32_t s = 12345;
        for (size_t i = 0; i < n + 64; ++i) {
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

// The frames every conversion reads and writes: packed at 2, 3 and 4 bytes
// per pixel, and planar 4:2:0 / 4:2:2 (Y, U, V).
struct Frames {
    Buf rgb32{size_t(W) * H * 4}, rgb24{size_t(W) * H * 3}, packedA{size_t(W) * H * 2}, packedB{size_t(W) * H * 2};
    Buf y{size_t(W) * H}, u{size_t(W / 2) * H}, v{size_t(W / 2) * H};
    uint8_t* yuv[3] = {y.p, u.p, v.p};
    uint8_t* yvu[3] = {y.p, v.p, u.p};
    const int steps[3] = {W, W / 2, W / 2};
};

Frames& F()
{
    static Frames f;
    return f;
}

enum class Peer { Sse41, Full };

void SetPeer(Peer p)
{
    using namespace libyuv;
    MaskCpuFlags(p == Peer::Sse41 ? (kCpuInitialized | kCpuHasX86 | kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasSSE41) : -1);
}

void Run(benchmark::State& st, size_t bytes, const std::function<void()>& fn)
{
    for (auto _ : st) {
        fn();
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

// One operation: our six variants, the peers, all under "<op>/<who>".
struct Op {
    std::string name;
    size_t unitBytes; // the larger frame
    std::function<PixStatus()> ours;
    std::function<void()> yuv;   // libyuv, empty when it has no such conversion
    std::function<void()> cv;    // OpenCV, empty when it has none
    // Our best variant converting the frame in bands of 64 rows, each below
    // the streaming threshold, so the stores stay in the cache (for the
    // kernels that stream large frames).
    std::function<PixStatus()> oursCached = nullptr;
};

void Register(const Op& op)
{
    for (int k = 0; k < PixVariantCount; ++k) {
        benchmark::RegisterBenchmark((op.name + "/ours_v" + std::to_string(k)).c_str(), [op, k](benchmark::State& st) {
            PixSetCpuVariant(kVariantCode[k]);
            if (op.ours() < 0)
                st.SkipWithError("conversion failed");
            Run(st, op.unitBytes, [&] { op.ours(); });
            PixSetCpuVariant(0);
        });
    }
    if (op.oursCached) {
        benchmark::RegisterBenchmark((op.name + "/ours_v5_bands").c_str(), [op](benchmark::State& st) {
            PixSetCpuVariant(kVariantCode[5]);
            Run(st, op.unitBytes, [&] { op.oursCached(); });
            PixSetCpuVariant(0);
        });
    }
    if (op.yuv) {
        for (Peer p : {Peer::Sse41, Peer::Full}) {
            const char* tag = p == Peer::Sse41 ? "/libyuv_sse41" : "/libyuv_full";
            benchmark::RegisterBenchmark((op.name + tag).c_str(), [op, p](benchmark::State& st) {
                SetPeer(p);
                Run(st, op.unitBytes, op.yuv);
                libyuv::MaskCpuFlags(-1);
            });
        }
    }
    if (op.cv)
        benchmark::RegisterBenchmark((op.name + "/opencv").c_str(),
                                     [op](benchmark::State& st) { Run(st, op.unitBytes, op.cv); });
    benchmark::RegisterBenchmark((op.name + "/memcpy").c_str(), [op](benchmark::State& st) {
        static Buf a(size_t(W) * H * 4), b(size_t(W) * H * 4);
        Run(st, op.unitBytes, [&] { std::memcpy(b.p, a.p, op.unitBytes); });
    });
}

int RegisterAll()
{
    cv::setNumThreads(1);
    Frames* f = &F();
    const PixSize sz{W, H};
    const size_t f32 = f->rgb32.size, f24 = f->rgb24.size, f16 = f->packedA.size;
    const int s32 = W * 4, s24 = W * 3, s16 = W * 2;
    // libyuv shufflers over 4-byte groups.
    static const uint8_t kSwap[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
    static const uint8_t kYvyu[16] = {0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13};

    const std::vector<Op> ops = {
        {"RGB32ToI420", f32, [=] { return PixConvertRGB32ToI420(f->rgb32.p, s32, f->yuv, f->steps, sz); },
         [=] { libyuv::ARGBToI420(f->rgb32.p, s32, f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, W, H); },
         [=] {
             cv::Mat src(H, W, CV_8UC4, f->rgb32.p), dst(H * 3 / 2, W, CV_8UC1, f->packedA.p);
             cv::cvtColor(src, dst, cv::COLOR_BGRA2YUV_I420);
         }},
        {"RGB24ToI420", f24, [=] { return PixConvertRGB24ToI420(f->rgb24.p, s24, f->yuv, f->steps, sz); },
         [=] { libyuv::RGB24ToI420(f->rgb24.p, s24, f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, W, H); },
         [=] {
             cv::Mat src(H, W, CV_8UC3, f->rgb24.p), dst(H * 3 / 2, W, CV_8UC1, f->packedA.p);
             cv::cvtColor(src, dst, cv::COLOR_BGR2YUV_I420);
         }},
        {"RGB32ToYUY2", f32, [=] { return PixConvertRGB32ToYUY2(f->rgb32.p, s32, f->packedA.p, s16, sz); },
         [=] { libyuv::ARGBToYUY2(f->rgb32.p, s32, f->packedA.p, s16, W, H); }, nullptr},
        {"RGB32ToUYVY", f32, [=] { return PixConvertRGB32ToUYVY(f->rgb32.p, s32, f->packedA.p, s16, sz); },
         [=] { libyuv::ARGBToUYVY(f->rgb32.p, s32, f->packedA.p, s16, W, H); }, nullptr},
        {"RGB24ToYUY2", f24, [=] { return PixConvertRGB24ToYUY2(f->rgb24.p, s24, f->packedA.p, s16, sz); }, nullptr,
         nullptr},
        {"YUY2ToI420", f16, [=] { return PixConvertYUY2ToI420(f->packedA.p, s16, f->yuv, f->steps, sz); },
         [=] { libyuv::YUY2ToI420(f->packedA.p, s16, f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, W, H); }, nullptr},
        {"YUY2ToYV12", f16, [=] { return PixConvertYUY2ToYV12(f->packedA.p, s16, f->yvu, f->steps, sz); },
         [=] { libyuv::YUY2ToI420(f->packedA.p, s16, f->y.p, W, f->v.p, W / 2, f->u.p, W / 2, W, H); }, nullptr},
        {"UYVYToI420", f16, [=] { return PixConvertUYVYToI420(f->packedA.p, s16, f->yuv, f->steps, sz); },
         [=] { libyuv::UYVYToI420(f->packedA.p, s16, f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, W, H); }, nullptr},
        {"YV12ToYUY2", f16,
         [=] {
             const uint8_t* p[3] = {f->y.p, f->v.p, f->u.p};
             return PixConvertYV12ToYUY2(p, f->steps, f->packedA.p, s16, sz);
         },
         [=] { libyuv::I420ToYUY2(f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, f->packedA.p, s16, W, H); }, nullptr,
         [=] {
             PixStatus r = PixStsOk;
             for (int b = 0; b < H; b += kBand) {
                 const uint8_t* p[3] = {f->y.p + b * W, f->v.p + b / 2 * (W / 2), f->u.p + b / 2 * (W / 2)};
                 r |= PixConvertYV12ToYUY2(p, f->steps, f->packedA.p + b * s16, s16, {W, std::min(kBand, H - b)});
             }
             return r;
         }},
        {"YV12ToUYVY", f16,
         [=] {
             const uint8_t* p[3] = {f->y.p, f->v.p, f->u.p};
             return PixConvertYV12ToUYVY(p, f->steps, f->packedA.p, s16, sz);
         },
         [=] { libyuv::I420ToUYVY(f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, f->packedA.p, s16, W, H); }, nullptr,
         [=] {
             PixStatus r = PixStsOk;
             for (int b = 0; b < H; b += kBand) {
                 const uint8_t* p[3] = {f->y.p + b * W, f->v.p + b / 2 * (W / 2), f->u.p + b / 2 * (W / 2)};
                 r |= PixConvertYV12ToUYVY(p, f->steps, f->packedA.p + b * s16, s16, {W, std::min(kBand, H - b)});
             }
             return r;
         }},
        {"Planar422ToYUY2", f16,
         [=] {
             const uint8_t* p[3] = {f->y.p, f->u.p, f->v.p};
             return PixConvertPlanar422ToYUY2(p, f->steps, f->packedA.p, s16, sz);
         },
         [=] { libyuv::I422ToYUY2(f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, f->packedA.p, s16, W, H); }, nullptr},
        {"YUY2ToPlanar422", f16, [=] { return PixConvertYUY2ToPlanar422(f->packedA.p, s16, f->yuv, f->steps, sz); },
         [=] { libyuv::YUY2ToI422(f->packedA.p, s16, f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, W, H); }, nullptr},
        {"UYVYToPlanar422", f16, [=] { return PixConvertUYVYToPlanar422(f->packedA.p, s16, f->yuv, f->steps, sz); },
         [=] { libyuv::UYVYToI422(f->packedA.p, s16, f->y.p, W, f->u.p, W / 2, f->v.p, W / 2, W, H); }, nullptr},
        {"YUY2ToUYVY", f16, [=] { return PixConvertYUY2ToUYVY(f->packedA.p, s16, f->packedB.p, s16, sz); },
         [=] { libyuv::ARGBShuffle(f->packedA.p, s16, f->packedB.p, s16, kSwap, W / 2, H); }, nullptr,
         [=] {
             PixStatus r = PixStsOk;
             for (int b = 0; b < H; b += kBand)
                 r |= PixConvertYUY2ToUYVY(f->packedA.p + b * s16, s16, f->packedB.p + b * s16, s16,
                                           {W, std::min(kBand, H - b)});
             return r;
         }},
        {"UYVYToYUY2", f16, [=] { return PixConvertUYVYToYUY2(f->packedA.p, s16, f->packedB.p, s16, sz); },
         [=] { libyuv::ARGBShuffle(f->packedA.p, s16, f->packedB.p, s16, kSwap, W / 2, H); }, nullptr},
        {"YUY2ToYVYU", f16, [=] { return PixConvertYUY2ToYVYU(f->packedA.p, s16, f->packedB.p, s16, sz); },
         [=] { libyuv::ARGBShuffle(f->packedA.p, s16, f->packedB.p, s16, kYvyu, W / 2, H); }, nullptr,
         [=] {
             PixStatus r = PixStsOk;
             for (int b = 0; b < H; b += kBand)
                 r |= PixConvertYUY2ToYVYU(f->packedA.p + b * s16, s16, f->packedB.p + b * s16, s16,
                                           {W, std::min(kBand, H - b)});
             return r;
         }},
    };
    for (const Op& op : ops)
        Register(op);
    return 0;
}

const int kRegistered = RegisterAll();

} // namespace

BENCHMARK_MAIN();
