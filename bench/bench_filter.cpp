// Image filtering on a 1920x1080 frame, 8-bit C1 and C4, at the variant the
// processor setup picks, beside OpenCV on one thread and a memcpy of the
// frame: box 3x3 and 5x5 (cv::blur; C4: our AC4 box drivers), Gaussian 3x3
// and 5x5 (cv::GaussianBlur; C4: the variant-3 Gauss drivers; OpenCV's 5x5
// mask differs) and the general convolution (cv::filter2D) with a
// power-of-two and an odd divisor. The bytes differ; the times compare.
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "filter/filter_variants.h"
#include "pix/pix_core.h"
#include "pix/pix_filter.h"

namespace {

constexpr int kW = 1920, kH = 1080, kBorder = 2;

// A frame of ch-byte pixels with a 2-pixel border all round; the ROI is the
// 1920x1080 inside it.
struct Frame {
    explicit Frame(int ch)
        : ch(ch), step(ch * (kW + 2 * kBorder)), src(static_cast<size_t>(step) * (kH + 2 * kBorder)),
          dst(static_cast<size_t>(ch) * kW * kH)
    {
        std::mt19937 rng(2026);
        for (auto& b : src)
            b = static_cast<uint8_t>(rng());
        cvSrc = cv::Mat(kH, kW, ch == 1 ? CV_8UC1 : CV_8UC4, Roi(), step);
        cvDst = cv::Mat(kH, kW, ch == 1 ? CV_8UC1 : CV_8UC4);
    }
    uint8_t* Roi() { return src.data() + kBorder * step + kBorder * ch; }
    int ch, step;
    std::vector<uint8_t> src, dst;
    cv::Mat cvSrc, cvDst;
};

Frame& F(int ch)
{
    static Frame c1(1), c4(4);
    return ch == 1 ? c1 : c4;
}

int Variant()
{
    static const int v = [] {
        PixSetCpuVariant(PixGetCpuCode());
        cv::setNumThreads(1);
        return PixDispatchIndex.load();
    }();
    return v;
}

void Bytes(benchmark::State& state, int ch)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ch * kW * kH);
    state.counters["variant"] = Variant();
}

void BM_Memcpy(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0));
    Frame& f = F(ch);
    for (auto _ : state) {
        std::memcpy(f.dst.data(), f.src.data(), f.dst.size());
        benchmark::ClobberMemory();
    }
    Bytes(state, ch);
}

// Box: 3x3 or 5x5; C1 through PixFilterBox8uC1, C4 through the AC4 drivers.
void BM_PixBox(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    Frame& f = F(ch);
    const int v = Variant();
    for (auto _ : state) {
        if (ch == 1)
            PixFilterBox8uC1(f.Roi(), f.step, f.dst.data(), kW, {kW, kH}, size == 3 ? PixMask3x3 : PixMask5x5);
        else if (v == 0)
            state.SkipWithError("no AC4 box in the generic variant");
        else {
            const FilterKernelSet& k = FilterKernels(v);
            (size == 3 ? k.box3x3 : k.box5x5)(f.Roi(), f.step, f.dst.data(), 4 * kW, kW, kH, FilterType8u,
                                             FilterCodeAC4);
        }
    }
    Bytes(state, ch);
}
void BM_CvBlur(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    Frame& f = F(ch);
    Variant();
    for (auto _ : state)
        cv::blur(f.cvSrc, f.cvDst, cv::Size(size, size));
    Bytes(state, ch);
}

// Gaussian: C1 through PixFilterGaussian8uC1, C4 through the variant-3
// Gauss drivers (code 2, all four channels).
void BM_PixGauss(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    Frame& f = F(ch);
    Variant();
    for (auto _ : state) {
        if (ch == 1)
            PixFilterGaussian8uC1(f.Roi(), f.step, f.dst.data(), kW, {kW, kH}, size == 3 ? PixMask3x3 : PixMask5x5);
        else if (size == 3)
            Gauss3x3Driver_v3(f.Roi(), f.step, f.dst.data(), 4 * kW, kW, kH, FilterType8u, FilterCodeC4);
        else
            Symmetric5x5Driver_v3(f.Roi(), f.step, f.dst.data(), 4 * kW, kW, kH, FilterKernelGauss, FilterType8u,
                                  FilterCodeC4);
    }
    Bytes(state, ch);
}
void BM_CvGauss(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    Frame& f = F(ch);
    Variant();
    for (auto _ : state)
        cv::GaussianBlur(f.cvSrc, f.cvDst, cv::Size(size, size), 0);
    Bytes(state, ch);
}

// A sharpening kernel of size x size with the given divisor (its sum).
std::vector<int32_t> Kernel(int size, int divisor)
{
    std::vector<int32_t> k(size * size, -1);
    k[size * size / 2] = divisor + size * size - 1;
    return k;
}

void BM_PixConvolve(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1)),
              divisor = static_cast<int>(state.range(2));
    Frame& f = F(ch);
    Variant();
    const auto k = Kernel(size, divisor);
    const int a = size / 2;
    for (auto _ : state)
        (ch == 1 ? PixConvolve8uC1 : PixConvolve8uC4)(f.Roi(), f.step, f.dst.data(), ch * kW, {kW, kH}, k.data(),
                                                      size, size, a, a, divisor);
    Bytes(state, ch);
}
void BM_CvFilter2D(benchmark::State& state)
{
    const int ch = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1)),
              divisor = static_cast<int>(state.range(2));
    Frame& f = F(ch);
    Variant();
    const auto k = Kernel(size, divisor);
    cv::Mat kernel(size, size, CV_32F);
    for (int i = 0; i < size * size; ++i)
        kernel.at<float>(i / size, i % size) = static_cast<float>(k[i]) / static_cast<float>(divisor);
    for (auto _ : state)
        cv::filter2D(f.cvSrc, f.cvDst, -1, kernel);
    Bytes(state, ch);
}

} // namespace

BENCHMARK(BM_Memcpy)->ArgName("ch")->Arg(1)->Arg(4);
BENCHMARK(BM_PixBox)->ArgNames({"ch", "size"})->Args({1, 3})->Args({1, 5})->Args({4, 3})->Args({4, 5});
BENCHMARK(BM_CvBlur)->ArgNames({"ch", "size"})->Args({1, 3})->Args({1, 5})->Args({4, 3})->Args({4, 5});
BENCHMARK(BM_PixGauss)->ArgNames({"ch", "size"})->Args({1, 3})->Args({1, 5})->Args({4, 3})->Args({4, 5});
BENCHMARK(BM_CvGauss)->ArgNames({"ch", "size"})->Args({1, 3})->Args({1, 5})->Args({4, 3})->Args({4, 5});
BENCHMARK(BM_PixConvolve)
    ->ArgNames({"ch", "size", "divisor"})
    ->Args({1, 3, 16})->Args({1, 3, 9})->Args({1, 5, 32})->Args({1, 5, 25})
    ->Args({4, 3, 16})->Args({4, 3, 9})->Args({4, 5, 32})->Args({4, 5, 25});
BENCHMARK(BM_CvFilter2D)
    ->ArgNames({"ch", "size", "divisor"})
    ->Args({1, 3, 16})->Args({1, 3, 9})->Args({1, 5, 32})->Args({1, 5, 25})
    ->Args({4, 3, 16})->Args({4, 3, 9})->Args({4, 5, 32})->Args({4, 5, 25});

BENCHMARK_MAIN();
