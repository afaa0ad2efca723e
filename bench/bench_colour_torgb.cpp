// Conversions to RGB and the four-channel conversions at 1920x1080: every
// variant of ours beside libyuv (limited to SSE4.1, and at full speed) and
// OpenCV's cvtColor (one thread), with a memcpy of the larger frame as the
// unit.
#include <benchmark/benchmark.h>

#include <libyuv.h>
// OpenCV's headers mix enumeration types, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "colour/colour_variants.h"

namespace {

using vgbench::Buffer;
constexpr int W = vgbench::kW, H = vgbench::kH;

// Sources: I420 as one contiguous block (Y, U, V), packed 4:2:2 and
// four-channel images; one target large enough for any of them.
Buffer& I420()
{
    // Y, U and V of one 4:2:0 frame back to back: W*H + 2 * W*H/4 = 3,110,400 bytes at 1920x1080.
    static Buffer b(W * H * 3 / 2, 7);
    return b;
}
Buffer& Packed()
{
    // One packed 4:2:2 frame at 2 bytes per pixel; the YUY2 and UYVY benchmarks read the same
    // bytes.
    static Buffer b(W * H * 2, 7);
    return b;
}
Buffer& Quad()
{
    static Buffer b(W * H * 4, 7);
    return b;
}
Buffer& Dst()
{
    // 8,294,400 bytes, the size of the largest target (RGB32); every conversion here writes into
    // this buffer.
    static Buffer b(W * H * 4, 7);
    return b;
}

const uint8_t* const* Planes()
{
    // Plane starts inside the I420 block: Y at 0, U at W*H = 2,073,600, and V at 2,073,600 +
    // 518,400 = 2,592,000. The array is static, so the returned pointer stays valid for the
    // lambdas that capture it.
    static const uint8_t* p[3] = {I420().data(), I420().data() + W * H, I420().data() + W * H + W * H / 4};
    return p;
}
const int kSteps[3] = {W, W / 2, W / 2};

void AddLibyuv(const std::string& op, std::function<void()> f, size_t bytes)
{
    vgbench::RegisterLibyuv(op, bytes, std::move(f));
}

// bytes defaults to a full RGB32 frame; dcn is the channel count OpenCV writes.
void AddOpenCv(const std::string& op, const cv::Mat& src, int code, int dcn, size_t bytes = size_t(W) * H * 4)
{
    // Copying a cv::Mat shares its pixel data, so the closure keeps only the header and still
    // reads the shared source buffer.
    const cv::Mat s = src;
    vgbench::Register(op + "/opencv", bytes, [s, code, dcn]() {
        // One static target is shared by every OpenCV benchmark registered here, since they all
        // share this lambda type. cvtColor reallocates it only when size or type changes, so after
        // the first call of a run the timed loop stops allocating.
        static cv::Mat keep;
        cv::cvtColor(s, keep, code, dcn);
    });
}

// Our six variants, each through the dispatch entry's table.
template <class Fn, class... A>
void AddVariants(const std::string& op, const PixDispatchTable<Fn>& t, size_t bytes, A... a)
{
    // t is captured by reference, which holds because the callers pass global dispatch tables. The
    // other arguments are copied, so any array they point to, such as kSteps, must outlive
    // registration.
    vgbench::RegisterVariants(op, bytes, [&t, a...]() { return PixDispatch(t, a...); });
}

void Register()
{
    cv::setNumThreads(1);
    // Memcpy baselines named by their byte count: 4147200, 6220800 and 8294400.
    for (size_t bytes : {size_t(W) * H * 2, size_t(W) * H * 3, size_t(W) * H * 4})
        vgbench::RegisterMemcpy(std::to_string(bytes), bytes);

    const uint8_t* y = Planes()[0];
    const uint8_t* u = Planes()[1];
    const uint8_t* v = Planes()[2];
    uint8_t* d = Dst().data();
    // 16-bit view of the same target for the RGB565 and RGB555 calls.
    uint16_t* d16 = reinterpret_cast<uint16_t*>(Dst().data());
    const PixSize size{W, H};
    // OpenCV's I420 input is the whole block viewed as H*3/2 rows of W single bytes, which is
    // exactly the layout of I420().
    const cv::Mat i420(H * 3 / 2, W, CV_8UC1, I420().data());
    const cv::Mat packed(H, W, CV_8UC2, Packed().data());
    const cv::Mat quad(H, W, CV_8UC4, Quad().data());

    AddVariants("I420ToRGB32", PixConvertI420ToRGB32Table, W * H * 4, Planes(), kSteps, d, 4 * W, size, 255);
    AddLibyuv(
        "I420ToRGB32", [=]() { libyuv::I420ToARGB(y, W, u, W / 2, v, W / 2, d, 4 * W, W, H); }, W * H * 4);
    AddOpenCv("I420ToRGB32", i420, cv::COLOR_YUV2BGRA_I420, 4);

    AddVariants("I420ToRGB24", PixConvertI420ToRGB24Table, W * H * 3, Planes(), kSteps, d, 3 * W, size);
    AddLibyuv(
        "I420ToRGB24", [=]() { libyuv::I420ToRGB24(y, W, u, W / 2, v, W / 2, d, 3 * W, W, H); }, W * H * 3);
    AddOpenCv("I420ToRGB24", i420, cv::COLOR_YUV2BGR_I420, 3);

    AddVariants("I420ToRGB565", PixConvertI420ToRGB565Table, W * H * 2, Planes(), kSteps, d16, 2 * W, size);
    AddLibyuv(
        "I420ToRGB565", [=]() { libyuv::I420ToRGB565(y, W, u, W / 2, v, W / 2, d, 2 * W, W, H); }, W * H * 2);

    AddVariants("I420ToRGB555", PixConvertI420ToRGB555Table, W * H * 2, Planes(), kSteps, d16, 2 * W, size);
    AddLibyuv(
        "I420ToRGB555", [=]() { libyuv::I420ToARGB1555(y, W, u, W / 2, v, W / 2, d, 2 * W, W, H); }, W * H * 2);

    const uint8_t* p = Packed().data();
    AddVariants("UYVYToRGB32", PixConvertUYVYToRGB32Table, W * H * 4, p, 2 * W, d, 4 * W, size, 255);
    AddLibyuv(
        "UYVYToRGB32", [=]() { libyuv::UYVYToARGB(p, 2 * W, d, 4 * W, W, H); }, W * H * 4);
    AddOpenCv("UYVYToRGB32", packed, cv::COLOR_YUV2BGRA_UYVY, 4);

    AddVariants("YUY2ToRGB32", PixConvertYUY2ToRGB32Table, W * H * 4, p, 2 * W, d, 4 * W, size, 255);
    AddLibyuv(
        "YUY2ToRGB32", [=]() { libyuv::YUY2ToARGB(p, 2 * W, d, 4 * W, W, H); }, W * H * 4);
    AddOpenCv("YUY2ToRGB32", packed, cv::COLOR_YUV2BGRA_YUY2, 4);

    AddVariants("YUY2ToRGB24", PixConvertYUY2ToRGB24Table, W * H * 3, p, 2 * W, d, 3 * W, size);
    AddOpenCv("YUY2ToRGB24", packed, cv::COLOR_YUV2BGR_YUY2, 3);

    AddVariants("YUY2ToRGB565", PixConvertYUY2ToRGB565Table, W * H * 2, p, 2 * W, d16, 2 * W, size);
    AddVariants("YUY2ToRGB555", PixConvertYUY2ToRGB555Table, W * H * 2, p, 2 * W, d16, 2 * W, size);
    // The row-by-row path (padded target rows).
    AddVariants("YUY2ToRGB565rows", PixConvertYUY2ToRGB565Table, W * H * 2, p, 2 * W, d16, 2 * W + 2,
                PixSize{W, H - 1});

    // In cache: a 320x90 frame (its source and target fit the L2 cache).
    constexpr int kSw = 320, kSh = 90;
    // Static so the pointer AddVariants captures still points at live steps when the benchmark
    // runs.
    static const int kSmallSteps[3] = {kSw, kSw / 2, kSw / 2};
    // The small frame reads the start of the same buffers with steps of kSw, touching only kSw*kSh
    // pixels: 320 * 90 * 4 = 115,200 bytes of RGB32.
    AddVariants("I420ToRGB32_320x90", PixConvertI420ToRGB32Table, kSw * kSh * 4, Planes(), kSmallSteps, d, 4 * kSw,
                PixSize{kSw, kSh}, 255);
    AddLibyuv(
        "I420ToRGB32_320x90", [=]() { libyuv::I420ToARGB(y, kSw, u, kSw / 2, v, kSw / 2, d, 4 * kSw, kSw, kSh); },
        kSw * kSh * 4);
    // Packed 4:2:2 to RGB32 at 320x90 and at 640x360 (source and target in
    // the L2 cache of most processors).
    for (const PixSize sz : {PixSize{kSw, kSh}, PixSize{640, 360}}) {
        // Two sizes, 320x90 and 640x360; the larger writes 640 * 360 * 4 = 921,600 bytes of RGB32.
        const int sw = sz.width, sh = sz.height;
        char buf[24];
        // Builds suffixes such as "_640x360", which needs 9 of the 24 bytes.
        std::snprintf(buf, sizeof buf, "_%dx%d", sw, sh);
        const std::string at = buf;
        AddVariants("YUY2ToRGB32" + at, PixConvertYUY2ToRGB32Table, sw * sh * 4, p, 2 * sw, d, 4 * sw, sz, 255);
        AddLibyuv(
            "YUY2ToRGB32" + at, [=]() { libyuv::YUY2ToARGB(p, 2 * sw, d, 4 * sw, sw, sh); }, sw * sh * 4);
        AddVariants("UYVYToRGB32" + at, PixConvertUYVYToRGB32Table, sw * sh * 4, p, 2 * sw, d, 4 * sw, sz, 255);
        AddLibyuv(
            "UYVYToRGB32" + at, [=]() { libyuv::UYVYToARGB(p, 2 * sw, d, 4 * sw, sw, sh); }, sw * sh * 4);
    }

    const uint8_t* q = Quad().data();
    AddVariants("RGBToHLS8uAC4", PixConvertRGBToHLS8uAC4Table, W * H * 4, q, 4 * W, d, 4 * W, size);
    // OpenCV reads the four-channel view and writes three channels (dcn 3).
    AddOpenCv("RGBToHLS8uAC4", quad, cv::COLOR_RGB2HLS, 3);
    AddVariants("RGBToHLS8uAC4_320x90", PixConvertRGBToHLS8uAC4Table, kSw * kSh * 4, q, 4 * kSw, d, 4 * kSw,
                PixSize{kSw, kSh});
    // A 320x90 view of Quad with its own unit, kSw * kSh * 4 = 115,200 bytes.
    AddOpenCv("RGBToHLS8uAC4_320x90", cv::Mat(kSh, kSw, CV_8UC4, Quad().data()), cv::COLOR_RGB2HLS, 3, kSw * kSh * 4);
    AddVariants("HLSToRGB8uAC4", PixConvertHLSToRGB8uAC4Table, W * H * 4, q, 4 * W, d, 4 * W, size);
    // These OpenCV peers view Quad as W x H three-channel pixels, which covers only its first
    // W*H*3 bytes.
    AddOpenCv("HLSToRGB8uAC4", cv::Mat(H, W, CV_8UC3, Quad().data()), cv::COLOR_HLS2RGB, 4);
    AddVariants("RGBToYUV8uAC4", PixConvertRGBToYUV8uAC4Table, W * H * 4, q, 4 * W, d, 4 * W, size);
    AddOpenCv("RGBToYUV8uAC4", cv::Mat(H, W, CV_8UC3, Quad().data()), cv::COLOR_RGB2YUV, 3);
    AddVariants("YUVToRGB8uAC4", PixConvertYUVToRGB8uAC4Table, W * H * 4, q, 4 * W, d, 4 * W, size);
    AddOpenCv("YUVToRGB8uAC4", cv::Mat(H, W, CV_8UC3, Quad().data()), cv::COLOR_YUV2RGB, 3);
}

}  // namespace

int main(int argc, char** argv)
{
    // Registration comes first so the benchmarks added at runtime are in place before Initialize
    // and RunSpecifiedBenchmarks.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
