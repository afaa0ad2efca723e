// Resize: linear, cubic and Lanczos-3 8u (one, three and four channels) at
// 1920x1080 -> 1280x720 and 960x540 -> 1920x1080, linear 16u through the
// driver, nearest, area 8u, packed 4:2:2 linear and area, and one
// small call for the per-call table cost. Every variant of ours beside libyuv
// (limited to SSE4.1, at full speed, and with every SIMD path masked) and
// OpenCV's resize (one thread), with a memcpy of the larger frame as the
// unit.
#include <benchmark/benchmark.h>

#include <libyuv.h>
#include <libyuv/scale_rgb.h>
// OpenCV's headers mix enumeration types, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include <cstring>
#include <functional>
#include <string>

#include "bench_support.h"
#include "resize/resize_variants.h"

namespace {

using vgbench::Buffer;

// Up to 1920x1080 pixels of 8 bytes (16-bit four channels).
Buffer& Src()
{
    static Buffer b(size_t{vgbench::kW} * vgbench::kH * 8, 7);
    return b;
}
Buffer& Dst()
{
    static Buffer b(size_t{vgbench::kW} * vgbench::kH * 8, 9);
    return b;
}

// libyuv at SSE4.1, at full speed, and with only its C code (the mask keeps
// nothing but the "initialised" bit).
void AddLibyuv(const std::string& op, std::function<void()> f, size_t bytes)
{
    vgbench::RegisterLibyuv(op, bytes, f);
    benchmark::RegisterBenchmark((op + "/libyuv_c").c_str(), [f, bytes](benchmark::State& st) {
        libyuv::MaskCpuFlags(1);
        vgbench::Run(st, bytes, f);
        vgbench::SetLibyuvLevel(vgbench::LibyuvLevel::Full);
    });
}

void AddOpenCv(const std::string& op, int sw, int sh, int dw, int dh, int type, int interpolation, size_t bytes)
{
    vgbench::Register(op + "/opencv", bytes, [=]() {
        const cv::Mat s(sh, sw, type, Src().data());
        cv::Mat d(dh, dw, type, Dst().data());
        cv::resize(s, d, d.size(), 0, 0, interpolation);
    });
}

// Our six variants through the general driver's dispatch table (the 8-bit
// operations add nothing to it).
void AddVariants(const std::string& op, int sw, int sh, int dw, int dh, int ch, ResizeElementType type, ResizeKind kind,
                 size_t bytes)
{
    const int es = type == ResizeType8u ? 1 : (type == ResizeType32f ? 4 : 2);
    vgbench::RegisterVariants(op, bytes, [=]() {
        return PixDispatch(ResizeDriverTable, static_cast<const void*>(Src().data()), PixSize{sw, sh}, sw * ch * es,
                           PixRect{0, 0, sw, sh}, static_cast<void*>(Dst().data()), dw * ch * es, PixSize{dw, dh},
                           double(dw) / sw, double(dh) / sh, 0.0, 0.0, ch, ch, type, 0, kind, 1);
    });
}

// A memcpy of `bytes`, the unit (the shared one stops at four bytes a pixel).
void AddMemcpy(const std::string& op, size_t bytes)
{
    vgbench::Register(op + "/memcpy", bytes, [bytes]() { std::memcpy(Dst().data(), Src().data(), bytes); });
}

void Register()
{
    cv::setNumThreads(1);

    struct Shape {
        const char* name;
        int sw, sh, dw, dh;
    };
    // 720to1080: an upscale that no peer runs on a special exact-2x path.
    const Shape kShapes[] = {{"1080to720", 1920, 1080, 1280, 720},
                             {"540to1080", 960, 540, 1920, 1080},
                             {"720to1080", 1280, 720, 1920, 1080}};
    const int kCv8u[5] = {0, CV_8UC1, 0, CV_8UC3, CV_8UC4};
    const int kCv16u[5] = {0, CV_16UC1, 0, CV_16UC3, CV_16UC4};
    // Linear 8u also at exactly 2:1 (the mapping steps by 1919/959 there,
    // where libyuv and OpenCV take a fixed-weight path) and 958x538.
    const Shape kLinear8u[] = {
        kShapes[0], kShapes[1], kShapes[2], {"1080to540", 1920, 1080, 960, 540}, {"1080to538", 1920, 1080, 958, 538}};
    for (const Shape& s : kLinear8u) {
        const size_t px = size_t(1920) * 1080;
        for (int ch : {1, 3, 4}) {
            const std::string op = "Linear8uC" + std::to_string(ch) + "/" + s.name;
            AddMemcpy(op, px * ch);
            AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType8u, ResizeKindLinear, px * ch);
            const Shape g = s;
            if (ch == 1)
                AddLibyuv(
                    op,
                    [g]() {
                        libyuv::ScalePlane(Src().data(), g.sw, g.sw, g.sh, Dst().data(), g.dw, g.dw, g.dh,
                                           libyuv::kFilterBilinear);
                    },
                    px);
            else if (ch == 3)
                AddLibyuv(
                    op,
                    [g]() {
                        libyuv::RGBScale(Src().data(), 3 * g.sw, g.sw, g.sh, Dst().data(), 3 * g.dw, g.dw, g.dh,
                                         libyuv::kFilterBilinear);
                    },
                    px * 3);
            else
                AddLibyuv(
                    op,
                    [g]() {
                        libyuv::ARGBScale(Src().data(), 4 * g.sw, g.sw, g.sh, Dst().data(), 4 * g.dw, g.dw, g.dh,
                                          libyuv::kFilterBilinear);
                    },
                    px * 4);
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv8u[ch], cv::INTER_LINEAR, px * ch);
        }
    }
    for (const Shape& s : kShapes) {
        const size_t px = size_t(1920) * 1080;
        for (int ch : {1, 3, 4}) {
            const std::string op = "Linear16uC" + std::to_string(ch) + "/" + s.name;
            AddMemcpy(op, px * ch * 2);
            AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType16u, ResizeKindLinear, px * ch * 2);
            const Shape g = s;
            if (ch == 1)
                AddLibyuv(
                    op,
                    [g]() {
                        libyuv::ScalePlane_16(reinterpret_cast<const uint16_t*>(Src().data()), g.sw, g.sw, g.sh,
                                              reinterpret_cast<uint16_t*>(Dst().data()), g.dw, g.dw, g.dh,
                                              libyuv::kFilterBilinear);
                    },
                    px * 2);
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv16u[ch], cv::INTER_LINEAR, px * ch * 2);
        }
        for (int ch : {1, 3, 4}) {
            const std::string op = "Nearest8uC" + std::to_string(ch) + "/" + s.name;
            AddMemcpy(op, px * ch);
            AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType8u, ResizeKindNearest, px * ch);
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv8u[ch], cv::INTER_NEAREST, px * ch);
        }
    }
    // Cubic and Lanczos-3 (OpenCV's Lanczos has eight taps to our six: a
    // speed comparison only).
    for (int si = 0; si < 2; ++si) {
        const Shape& s = kShapes[si];
        const size_t px = size_t(1920) * 1080;
        for (ResizeKind kind : {ResizeKindCubic, ResizeKindLanczos}) {
            for (int ch : {1, 3, 4}) {
                const std::string op = std::string(kind == ResizeKindCubic ? "Cubic8uC" : "Lanczos8uC") +
                                       std::to_string(ch) + "/" + s.name;
                AddMemcpy(op, px * ch);
                AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType8u, kind, px * ch);
                AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv8u[ch],
                          kind == ResizeKindCubic ? cv::INTER_CUBIC : cv::INTER_LANCZOS4, px * ch);
            }
        }
    }
    // Area averaging: a partial-block shrink (1280x720) and a whole 2:1
    // block (960x540), beside OpenCV's INTER_AREA and, at 2:1, libyuv's box.
    for (const Shape& s : {Shape{"1080to720", 1920, 1080, 1280, 720}, Shape{"1080to540", 1920, 1080, 960, 540}}) {
        const size_t px = size_t(1920) * 1080;
        for (int ch : {1, 3, 4}) {
            const std::string op = "Area8uC" + std::to_string(ch) + "/" + s.name;
            AddMemcpy(op, px * ch);
            vgbench::RegisterVariants(op, px * ch, [s, ch]() {
                return PixDispatch(ResizeAreaDriverTable, static_cast<const void*>(Src().data()), PixSize{s.sw, s.sh},
                                   s.sw * ch, PixRect{0, 0, s.sw, s.sh}, static_cast<void*>(Dst().data()), s.dw * ch,
                                   PixSize{s.dw, s.dh}, double(s.dw) / s.sw, double(s.dh) / s.sh, ch, ch, ResizeType8u,
                                   0);
            });
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv8u[ch], cv::INTER_AREA, px * ch);
            if (s.dw * 2 != s.sw || ch == 3)
                continue;
            const Shape g = s;
            if (ch == 1)
                AddLibyuv(
                    op,
                    [g]() {
                        libyuv::ScalePlane(Src().data(), g.sw, g.sw, g.sh, Dst().data(), g.dw, g.dw, g.dh,
                                           libyuv::kFilterBox);
                    },
                    px);
            else
                AddLibyuv(
                    op,
                    [g]() {
                        libyuv::ARGBScale(Src().data(), 4 * g.sw, g.sw, g.sh, Dst().data(), 4 * g.dw, g.dw, g.dh,
                                          libyuv::kFilterBox);
                    },
                    px * 4);
        }
    }
    // Packed 4:2:2 (YUY2) 1920x1080 -> 1280x720, linear and area, beside
    // libyuv's path through planar 4:2:2 (unpack, three plane scales, pack)
    // and OpenCV on the pairs as two-channel pixels (the same bytes moved,
    // chroma not kept apart: a cost comparison only).
    {
        const int sw = 1920, sh = 1080, dw = 1280, dh = 720;
        const size_t bytes = size_t(sw) * sh * 2;
        for (ResizeKind kind : {ResizeKindLinear, ResizeKindArea}) {
            const std::string op = std::string(kind == ResizeKindLinear ? "LinearYUY2" : "AreaYUY2") + "/1080to720";
            AddMemcpy(op, bytes);
            vgbench::RegisterVariants(op, bytes, [=]() {
                return PixDispatch(PixResizeYUV422Table, static_cast<const uint8_t*>(Src().data()), PixSize{sw, sh},
                                   2 * sw, PixRect{0, 0, sw, sh}, Dst().data(), 2 * dw, PixSize{dw, dh},
                                   double(dw) / sw, double(dh) / sh, kind);
            });
            const libyuv::FilterMode filter = kind == ResizeKindLinear ? libyuv::kFilterBilinear : libyuv::kFilterBox;
            vgbench::RegisterLibyuv(op, bytes, [=]() {
                // Planes after the packed frames in the two buffers.
                uint8_t* y = Src().data() + bytes;
                uint8_t* u = y + size_t(sw) * sh;
                uint8_t* v = u + size_t(sw / 2) * sh;
                uint8_t* dy = Dst().data() + bytes;
                uint8_t* du = dy + size_t(dw) * dh;
                uint8_t* dv = du + size_t(dw / 2) * dh;
                libyuv::YUY2ToI422(Src().data(), 2 * sw, y, sw, u, sw / 2, v, sw / 2, sw, sh);
                libyuv::ScalePlane(y, sw, sw, sh, dy, dw, dw, dh, filter);
                libyuv::ScalePlane(u, sw / 2, sw / 2, sh, du, dw / 2, dw / 2, dh, filter);
                libyuv::ScalePlane(v, sw / 2, sw / 2, sh, dv, dw / 2, dw / 2, dh, filter);
                libyuv::I422ToYUY2(dy, dw, du, dw / 2, dv, dw / 2, Dst().data(), 2 * dw, dw, dh);
            });
            vgbench::Register(op + "/opencv_c2", bytes, [=]() {
                const cv::Mat s(sh, sw, CV_8UC2, Src().data());
                cv::Mat d(dh, dw, CV_8UC2, Dst().data());
                cv::resize(s, d, d.size(), 0, 0, kind == ResizeKindLinear ? cv::INTER_LINEAR : cv::INTER_AREA);
            });
        }
    }
    // The cost of one call's tables and buffers.
    AddMemcpy("Linear8uC4/64x48to40x30", 64 * 48 * 4);
    AddVariants("Linear8uC4/64x48to40x30", 64, 48, 40, 30, 4, ResizeType8u, ResizeKindLinear, 40 * 30 * 4);
    AddOpenCv("Linear8uC4/64x48to40x30", 64, 48, 40, 30, CV_8UC4, cv::INTER_LINEAR, 40 * 30 * 4);
    AddLibyuv(
        "Linear8uC4/64x48to40x30",
        []() { libyuv::ARGBScale(Src().data(), 256, 64, 48, Dst().data(), 160, 40, 30, libyuv::kFilterBilinear); },
        40 * 30 * 4);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
