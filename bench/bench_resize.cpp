// Resize: linear 8u (one, three and four channels) at 1920x1080 -> 1280x720
// and 960x540 -> 1920x1080, linear 16u through the driver, nearest, and one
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

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "resize/resize_variants.h"

namespace {

struct Buf {
    uint8_t* p;
    size_t n;
    explicit Buf(size_t bytes) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63)))), n(bytes)
    {
        std::mt19937 rng(7);
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(rng() >> 8);
    }
    ~Buf() { std::free(p); }
};

// Up to 1920x1080 pixels of 8 bytes (16-bit four channels).
Buf& Src() { static Buf b(size_t(1920) * 1080 * 8); return b; }
Buf& Dst() { static Buf b(size_t(1920) * 1080 * 8); return b; }

constexpr int kSse41Mask = ~(libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C |
                             libyuv::kCpuHasGFNI | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
                             libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
                             libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ);
// Only the "initialised" bit: libyuv's C code everywhere.
constexpr int kNoSimdMask = 1;

void Loop(benchmark::State& st, const std::function<void()>& f, size_t bytes)
{
    for (auto _ : st) {
        f();
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

void Add(const std::string& name, std::function<void()> f, size_t bytes)
{
    benchmark::RegisterBenchmark(name.c_str(), [f, bytes](benchmark::State& st) { Loop(st, f, bytes); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.3);
}

void AddLibyuv(const std::string& op, std::function<void()> f, size_t bytes)
{
    const std::pair<const char*, int> kModes[] = {{"sse41", kSse41Mask}, {"full", -1}, {"c", kNoSimdMask}};
    for (const auto& [name, mask] : kModes) {
        benchmark::RegisterBenchmark((op + "/libyuv_" + name).c_str(), [f, bytes, mask](benchmark::State& st) {
            libyuv::MaskCpuFlags(mask);
            Loop(st, f, bytes);
            libyuv::MaskCpuFlags(-1);
        })->Unit(benchmark::kMicrosecond)->MinTime(0.3);
    }
}

void AddOpenCv(const std::string& op, int sw, int sh, int dw, int dh, int type, int interpolation, size_t bytes)
{
    Add(op + "/opencv", [=]() {
        const cv::Mat s(sh, sw, type, Src().p);
        cv::Mat d(dh, dw, type, Dst().p);
        cv::resize(s, d, d.size(), 0, 0, interpolation);
    }, bytes);
}

// Every variant of ours through the general driver.
void AddVariants(const std::string& op, int sw, int sh, int dw, int dh, int ch, ResizeElementType type, ResizeKind kind,
                 size_t bytes)
{
    const int es = type == ResizeType8u ? 1 : (type == ResizeType32f ? 4 : 2);
    for (int v = 0; v < PixVariantCount; ++v)
        Add(op + "/vg_v" + std::to_string(v), [=]() {
            ResizeDriverTable[v](Src().p, {sw, sh}, sw * ch * es, {0, 0, sw, sh}, Dst().p, dw * ch * es, {dw, dh},
                                 double(dw) / sw, double(dh) / sh, 0.0, 0.0, ch, ch, type, 0, kind, 1);
        }, bytes);
}

void Register()
{
    cv::setNumThreads(1);
    for (size_t bytes : {size_t(1920) * 1080, size_t(1920) * 1080 * 3, size_t(1920) * 1080 * 4,
                         size_t(1920) * 1080 * 8})
        Add("memcpy/" + std::to_string(bytes), [bytes]() { std::memcpy(Dst().p, Src().p, bytes); }, bytes);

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
    for (const Shape& s : kShapes) {
        const size_t px = size_t(1920) * 1080;
        for (int ch : {1, 3, 4}) {
            const std::string op = "Linear8uC" + std::to_string(ch) + "/" + s.name;
            AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType8u, ResizeKindLinear, px * ch);
            const Shape g = s;
            if (ch == 1)
                AddLibyuv(op, [g]() {
                    libyuv::ScalePlane(Src().p, g.sw, g.sw, g.sh, Dst().p, g.dw, g.dw, g.dh, libyuv::kFilterBilinear);
                }, px);
            else if (ch == 3)
                AddLibyuv(op, [g]() {
                    libyuv::RGBScale(Src().p, 3 * g.sw, g.sw, g.sh, Dst().p, 3 * g.dw, g.dw, g.dh,
                                     libyuv::kFilterBilinear);
                }, px * 3);
            else
                AddLibyuv(op, [g]() {
                    libyuv::ARGBScale(Src().p, 4 * g.sw, g.sw, g.sh, Dst().p, 4 * g.dw, g.dw, g.dh,
                                      libyuv::kFilterBilinear);
                }, px * 4);
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv8u[ch], cv::INTER_LINEAR, px * ch);
        }
        for (int ch : {1, 3, 4}) {
            const std::string op = "Linear16uC" + std::to_string(ch) + "/" + s.name;
            AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType16u, ResizeKindLinear, px * ch * 2);
            const Shape g = s;
            if (ch == 1)
                AddLibyuv(op, [g]() {
                    libyuv::ScalePlane_16(reinterpret_cast<const uint16_t*>(Src().p), g.sw, g.sw, g.sh,
                                          reinterpret_cast<uint16_t*>(Dst().p), g.dw, g.dw, g.dh,
                                          libyuv::kFilterBilinear);
                }, px * 2);
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv16u[ch], cv::INTER_LINEAR, px * ch * 2);
        }
        for (int ch : {1, 3, 4}) {
            const std::string op = "Nearest8uC" + std::to_string(ch) + "/" + s.name;
            AddVariants(op, s.sw, s.sh, s.dw, s.dh, ch, ResizeType8u, ResizeKindNearest, px * ch);
            AddOpenCv(op, s.sw, s.sh, s.dw, s.dh, kCv8u[ch], cv::INTER_NEAREST, px * ch);
        }
    }
    // The cost of one call's tables and buffers.
    AddVariants("Linear8uC4/64x48to40x30", 64, 48, 40, 30, 4, ResizeType8u, ResizeKindLinear, 40 * 30 * 4);
    AddOpenCv("Linear8uC4/64x48to40x30", 64, 48, 40, 30, CV_8UC4, cv::INTER_LINEAR, 40 * 30 * 4);
    AddLibyuv("Linear8uC4/64x48to40x30", []() {
        libyuv::ARGBScale(Src().p, 256, 64, 48, Dst().p, 160, 40, 30, libyuv::kFilterBilinear);
    }, 40 * 30 * 4);
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
