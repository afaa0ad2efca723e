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
#include "bench_opencv.h"

#include "bench_support.h"
#include "pix/pix_colour.h"

namespace {

using vgbench::Buffer;
// Every frame below is W x H; the numbers traced in these comments take it as 1920x1080.
constexpr int W = vgbench::kW, H = vgbench::kH;
// Traced for YV12ToYUY2: one band writes 64 * 3840 = 245,760 bytes of YUY2, under 0x80000 =
// 524,288. 1080 is not a multiple of 64, so the banded loops end with a band of 1080 - 1024 = 56
// rows.
constexpr int kBand = 64;  // rows per band: below 0x80000 bytes for every streaming kernel

// The frames every conversion reads and writes: packed at 2, 3 and 4 bytes
// per pixel, and planar 4:2:0 / 4:2:2 (Y, U, V).
struct Frames {
    // At 1920x1080 rgb32 is 8,294,400 bytes, rgb24 6,220,800 and each packed frame 4,147,200.
    // packedB is only the target of the packed-to-packed re-layouts, so their source and target
    // never overlap. packedA also takes OpenCV's single-block I420 output, which needs only
    // 3,110,400 bytes.
    Buffer rgb32{size_t(W) * H * 4}, rgb24{size_t(W) * H * 3}, packedA{size_t(W) * H * 2}, packedB{size_t(W) * H * 2};
    // The chroma planes are W/2 x H, tall enough for 4:2:2; the 4:2:0 conversions use only their
    // first H/2 rows.
    Buffer y{size_t(W) * H}, u{size_t(W / 2) * H}, v{size_t(W / 2) * H};
    // Plane pointer arrays passed straight to the Pix calls. yuv holds the buffers in Y, U, V
    // order. yvu exchanges the two chroma buffers, the same exchange the libyuv peer of YUY2ToYV12
    // makes.
    uint8_t* yuv[3] = {y.data(), u.data(), v.data()};
    uint8_t* yvu[3] = {y.data(), v.data(), u.data()};
    // One step array serves both subsamplings: chroma rows are W/2 bytes whether there are H/2 of
    // them (4:2:0) or H of them (4:2:2).
    const int steps[3] = {W, W / 2, W / 2};
};

// Builds the frames on first use and hands every benchmark the same instance, so the lambdas below
// can hold a raw pointer to it for the life of the program.
Frames& F()
{
    static Frames f;
    return f;
}

// One operation: our six variants and the peers, all under "<op>/<who>".
struct Op {
    // Prefix of every registered name; each runner appends its own "/<who>" part.
    std::string name;
    // For RGB32ToI420 this is the 8,294,400-byte RGB32 source, not the 3,110,400-byte I420 output.
    // It also sizes the memcpy baseline.
    size_t unitBytes;  // the larger frame
    std::function<PixStatus()> ours;
    std::function<void()> yuv;  // libyuv, empty when it has no such conversion
    std::function<void()> cv;   // OpenCV, empty when it has none
    // Our best variant converting the frame in bands of 64 rows, each below
    // the streaming threshold, so the stores stay in the cache (for the
    // kernels that stream large frames).
    std::function<PixStatus()> oursCached = nullptr;
};

// Registers every runner of one operation: the variants, the banded run when oursCached is set,
// the libyuv and OpenCV peers when present, and last the memcpy of unitBytes that the others are
// measured against.
void Register(const Op& op)
{
    vgbench::RegisterVariants(op.name, op.unitBytes, op.ours);
    if (op.oursCached) {
        // The lambda copies op because the ops vector in RegisterAll is destroyed once
        // registration ends, long before the benchmark runs.
        benchmark::RegisterBenchmark((op.name + "/ours_v5_bands").c_str(), [op](benchmark::State& st) {
            // Selects variant 5 for as long as use lives, which covers the whole timed loop and
            // matches the ours_v5_bands name.
            vgbench::ScopedVariant use(5);
            // The banded status is discarded here; only time and bytes are recorded.
            vgbench::Run(st, op.unitBytes, [&] { op.oursCached(); });
        });
    }
    if (op.yuv)
        vgbench::RegisterLibyuv(op.name, op.unitBytes, op.yuv);
    if (op.cv)
        vgbench::Register(op.name + "/opencv", op.unitBytes, op.cv);
    vgbench::RegisterMemcpy(op.name, op.unitBytes);
}

int RegisterAll()
{
    // Keeps OpenCV to one thread so its cvtColor times compare with the single-threaded calls
    // beside it.
    cv::setNumThreads(1);
    Frames* f = &F();
    const PixSize sz{W, H};
    // Unit sizes at 1920x1080: 8,294,400, 6,220,800 and 4,147,200 bytes.
    const size_t f32 = f->rgb32.size(), f24 = f->rgb24.size(), f16 = f->packedA.size();
    const int s32 = W * 4, s24 = W * 3, s16 = W * 2;
    // libyuv shufflers over 4-byte groups.
    static const uint8_t kSwap[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
    static const uint8_t kYvyu[16] = {0, 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13};

    // Each entry fills Op in field order: name, unit, ours, libyuv, then OpenCV. Four operations
    // also fill oursCached with a banded run. A nullptr marks a peer that has no such conversion.
    const std::vector<Op> ops = {
        {"RGB32ToI420", f32, [=] { return PixConvertRGB32ToI420(f->rgb32.data(), s32, f->yuv, f->steps, sz); },
         [=] {
             libyuv::ARGBToI420(f->rgb32.data(), s32, f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, W, H);
         },
         [=] {
             // OpenCV writes I420 as one H*3/2 x W single-channel block, so its output goes into
             // packedA rather than into the y, u and v planes.
             cv::Mat src(H, W, CV_8UC4, f->rgb32.data()), dst(H * 3 / 2, W, CV_8UC1, f->packedA.data());
             cv::cvtColor(src, dst, cv::COLOR_BGRA2YUV_I420);
         }},
        {"RGB24ToI420", f24, [=] { return PixConvertRGB24ToI420(f->rgb24.data(), s24, f->yuv, f->steps, sz); },
         [=] {
             libyuv::RGB24ToI420(f->rgb24.data(), s24, f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, W, H);
         },
         [=] {
             cv::Mat src(H, W, CV_8UC3, f->rgb24.data()), dst(H * 3 / 2, W, CV_8UC1, f->packedA.data());
             cv::cvtColor(src, dst, cv::COLOR_BGR2YUV_I420);
         }},
        {"RGB32ToYUY2", f32, [=] { return PixConvertRGB32ToYUY2(f->rgb32.data(), s32, f->packedA.data(), s16, sz); },
         [=] { libyuv::ARGBToYUY2(f->rgb32.data(), s32, f->packedA.data(), s16, W, H); }, nullptr},
        {"RGB32ToUYVY", f32, [=] { return PixConvertRGB32ToUYVY(f->rgb32.data(), s32, f->packedA.data(), s16, sz); },
         [=] { libyuv::ARGBToUYVY(f->rgb32.data(), s32, f->packedA.data(), s16, W, H); }, nullptr},
        {"RGB24ToYUY2", f24, [=] { return PixConvertRGB24ToYUY2(f->rgb24.data(), s24, f->packedA.data(), s16, sz); },
         nullptr, nullptr},
        {"YUY2ToI420", f16, [=] { return PixConvertYUY2ToI420(f->packedA.data(), s16, f->yuv, f->steps, sz); },
         [=] {
             libyuv::YUY2ToI420(f->packedA.data(), s16, f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, W, H);
         },
         nullptr},
        {"YUY2ToYV12", f16, [=] { return PixConvertYUY2ToYV12(f->packedA.data(), s16, f->yvu, f->steps, sz); },
         [=] {
             // Produces the YV12 output through libyuv's I420 routine. The v plane goes where it
             // expects U and the u plane where it expects V.
             libyuv::YUY2ToI420(f->packedA.data(), s16, f->y.data(), W, f->v.data(), W / 2, f->u.data(), W / 2, W, H);
         },
         nullptr},
        {"UYVYToI420", f16, [=] { return PixConvertUYVYToI420(f->packedA.data(), s16, f->yuv, f->steps, sz); },
         [=] {
             libyuv::UYVYToI420(f->packedA.data(), s16, f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, W, H);
         },
         nullptr},
        {"YV12ToYUY2", f16,
         [=] {
             // Source planes in Y, V, U order for the YV12 entry. libyuv's I420ToYUY2 peer reads
             // the same buffers in Y, U, V order.
             const uint8_t* p[3] = {f->y.data(), f->v.data(), f->u.data()};
             return PixConvertYV12ToYUY2(p, f->steps, f->packedA.data(), s16, sz);
         },
         [=] {
             libyuv::I420ToYUY2(f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, f->packedA.data(), s16, W, H);
         },
         nullptr,
         [=] {
             PixStatus r = PixStsOk;
             // b runs 0, 64, ..., 1024, and the last band is min(64, 1080 - 1024) = 56 rows. Each
             // band's status is ORed into r.
             for (int b = 0; b < H; b += kBand) {
                 // Chroma rows advance at half the luma rate in 4:2:0. Band b = 64 starts at luma
                 // byte 64 * 1920 and at chroma byte 32 * 960. b is always a multiple of 64, so b
                 // / 2 is exact.
                 const uint8_t* p[3] = {f->y.data() + b * W, f->v.data() + b / 2 * (W / 2),
                                        f->u.data() + b / 2 * (W / 2)};
                 // Each band writes its rows at b * s16 in the one output frame, so together the
                 // bands fill the same bytes as the whole-frame call.
                 r |= PixConvertYV12ToYUY2(p, f->steps, f->packedA.data() + b * s16, s16, {W, std::min(kBand, H - b)});
             }
             return r;
         }},
        {"YV12ToUYVY", f16,
         [=] {
             const uint8_t* p[3] = {f->y.data(), f->v.data(), f->u.data()};
             return PixConvertYV12ToUYVY(p, f->steps, f->packedA.data(), s16, sz);
         },
         [=] {
             libyuv::I420ToUYVY(f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, f->packedA.data(), s16, W, H);
         },
         nullptr,
         [=] {
             PixStatus r = PixStsOk;
             for (int b = 0; b < H; b += kBand) {
                 const uint8_t* p[3] = {f->y.data() + b * W, f->v.data() + b / 2 * (W / 2),
                                        f->u.data() + b / 2 * (W / 2)};
                 r |= PixConvertYV12ToUYVY(p, f->steps, f->packedA.data() + b * s16, s16, {W, std::min(kBand, H - b)});
             }
             return r;
         }},
        {"Planar422ToYUY2", f16,
         [=] {
             // 4:2:2 planes in U, V order. Each chroma plane has H rows, which is why u and v are
             // sized W/2 x H.
             const uint8_t* p[3] = {f->y.data(), f->u.data(), f->v.data()};
             return PixConvertPlanar422ToYUY2(p, f->steps, f->packedA.data(), s16, sz);
         },
         [=] {
             libyuv::I422ToYUY2(f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, f->packedA.data(), s16, W, H);
         },
         nullptr},
        {"YUY2ToPlanar422", f16,
         [=] { return PixConvertYUY2ToPlanar422(f->packedA.data(), s16, f->yuv, f->steps, sz); },
         [=] {
             libyuv::YUY2ToI422(f->packedA.data(), s16, f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, W, H);
         },
         nullptr},
        {"UYVYToPlanar422", f16,
         [=] { return PixConvertUYVYToPlanar422(f->packedA.data(), s16, f->yuv, f->steps, sz); },
         [=] {
             libyuv::UYVYToI422(f->packedA.data(), s16, f->y.data(), W, f->u.data(), W / 2, f->v.data(), W / 2, W, H);
         },
         nullptr},
        {"YUY2ToUYVY", f16, [=] { return PixConvertYUY2ToUYVY(f->packedA.data(), s16, f->packedB.data(), s16, sz); },
         [=] { libyuv::ARGBShuffle(f->packedA.data(), s16, f->packedB.data(), s16, kSwap, W / 2, H); }, nullptr,
         [=] {
             PixStatus r = PixStsOk;
             // Packed to packed maps one row to one row, so source and target both advance by b *
             // s16.
             for (int b = 0; b < H; b += kBand)
                 r |= PixConvertYUY2ToUYVY(f->packedA.data() + b * s16, s16, f->packedB.data() + b * s16, s16,
                                           {W, std::min(kBand, H - b)});
             return r;
         }},
        {"UYVYToYUY2", f16, [=] { return PixConvertUYVYToYUY2(f->packedA.data(), s16, f->packedB.data(), s16, sz); },
         [=] { libyuv::ARGBShuffle(f->packedA.data(), s16, f->packedB.data(), s16, kSwap, W / 2, H); }, nullptr},
        {"YUY2ToYVYU", f16, [=] { return PixConvertYUY2ToYVYU(f->packedA.data(), s16, f->packedB.data(), s16, sz); },
         [=] { libyuv::ARGBShuffle(f->packedA.data(), s16, f->packedB.data(), s16, kYvyu, W / 2, H); }, nullptr,
         [=] {
             PixStatus r = PixStsOk;
             for (int b = 0; b < H; b += kBand)
                 r |= PixConvertYUY2ToYVYU(f->packedA.data() + b * s16, s16, f->packedB.data() + b * s16, s16,
                                           {W, std::min(kBand, H - b)});
             return r;
         }},
    };
    for (const Op& op : ops)
        Register(op);
    return 0;
}

// Runs RegisterAll during static initialisation, before BENCHMARK_MAIN's main starts, so every
// benchmark already exists when the runner parses its arguments.
const int kRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
