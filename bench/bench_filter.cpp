// Image filtering on a 1920x1080 frame, 8-bit C1 and C4, at the variant the
// processor setup picks, beside OpenCV on one thread and a memcpy of the
// frame: box 3x3 and 5x5 (cv::blur; C4: our AC4 box drivers), Gaussian 3x3
// and 5x5 (cv::GaussianBlur; C4: the variant-3 Gauss drivers, or the
// variant's own direct 5x5 where it has one; OpenCV's 5x5 mask differs) and
// the general convolution (cv::filter2D) with a power-of-two and an odd
// divisor. The bytes differ; the times compare.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench_opencv.h"

#include "bench_support.h"
#include "filter/filter_variants.h"
#include "pix/pix_filter.h"

namespace {

using vgbench::Buffer;
constexpr int W = vgbench::kW, H = vgbench::kH, kBorder = 2;

// A frame of ch-byte pixels with a 2-pixel border all round; the ROI is the
// 1920x1080 inside it.
struct Frame {
    explicit Frame(int ch)
        : ch(ch), step(ch * (W + 2 * kBorder)), src(size_t(step) * (H + 2 * kBorder)), dst(size_t(ch) * W * H),
          cvSrc(H, W, ch == 1 ? CV_8UC1 : CV_8UC4, Roi(), step), cvDst(H, W, ch == 1 ? CV_8UC1 : CV_8UC4)
    {
    }
    uint8_t* Roi() const { return src.data() + kBorder * step + kBorder * ch; }
    int ch, step;
    Buffer src, dst;
    cv::Mat cvSrc, cvDst;
};

Frame& F(int ch)
{
    static Frame c1(1), c4(4);
    return ch == 1 ? c1 : c4;
}

// A sharpening kernel of size x size whose coefficients sum to the divisor.
std::vector<int32_t> Kernel(int size, int divisor)
{
    std::vector<int32_t> k(size * size, -1);
    k[size * size / 2] = divisor + size * size - 1;
    return k;
}

void Register(const std::string& name, int ch, std::function<void()> ours, std::function<void()> cv)
{
    const size_t bytes = size_t(ch) * W * H;
    vgbench::Register(name + "/ours", bytes, std::move(ours));
    vgbench::Register(name + "/opencv", bytes, std::move(cv));
    vgbench::RegisterMemcpy(name, bytes);
}

int RegisterAll()
{
    cv::setNumThreads(1);
    PixSetCpuVariant(PixGetCpuCode());
    const int v = PixDispatchIndex.load();
    for (int ch : {1, 4})
        for (int size : {3, 5}) {
            Frame* f = &F(ch);
            const std::string tail = std::to_string(size) + "x" + std::to_string(size) + "_c" + std::to_string(ch);
            const int mask = size == 3 ? PixMask3x3 : PixMask5x5;
            // Box: C1 through the operation, C4 through the AC4 box drivers.
            std::function<void()> box = [f, mask] {
                PixFilterBox8uC1(f->Roi(), f->step, f->dst.data(), W, {W, H}, mask);
            };
            if (ch == 4 && v > 0) {
                const FilterKernelSet& k = FilterKernels(v);
                auto* driver = size == 3 ? k.Box3x3Driver : k.Box5x5Driver;
                box = [f, driver] {
                    driver(f->Roi(), f->step, f->dst.data(), 4 * W, W, H, FilterType8u, FilterCodeAC4);
                };
            }
            if (ch == 1 || v > 0)
                Register("box" + tail, ch, box, [f, size] { cv::blur(f->cvSrc, f->cvDst, cv::Size(size, size)); });
            // Gaussian: C1 through the operation, C4 through the variant-3
            // drivers with all four channels filtered.
            std::function<void()> gauss = [f, mask] {
                PixFilterGaussian8uC1(f->Roi(), f->step, f->dst.data(), W, {W, H}, mask);
            };
            if (ch == 4)
                gauss = size == 3 ? std::function<void()>([f] {
                    Gauss3x3Driver_v3(f->Roi(), f->step, f->dst.data(), 4 * W, W, H, FilterType8u, FilterCodeC4);
                })
                                  : std::function<void()>([f] {
                                        Symmetric5x5Driver_v3(f->Roi(), f->step, f->dst.data(), 4 * W, W, H,
                                                              FilterKernelGauss, FilterType8u, FilterCodeC4);
                                    });
            // The 5x5 C4 of the variant's own where it has one.
            if (ch == 4 && size == 5 && v > 0 && FilterKernels(v).Gauss5x5Direct8uC4)
                gauss = [f, direct = FilterKernels(v).Gauss5x5Direct8uC4] {
                    direct(f->Roi(), f->step, f->dst.data(), 4 * W, W, H);
                };
            Register("gauss" + tail, ch, gauss,
                     [f, size] { cv::GaussianBlur(f->cvSrc, f->cvDst, cv::Size(size, size), 0); });
            // The general convolution with a power-of-two and an odd divisor.
            for (int divisor : {size == 3 ? 16 : 32, size * size}) {
                const auto k = Kernel(size, divisor);
                cv::Mat kernel(size, size, CV_32F);
                for (int i = 0; i < size * size; ++i)
                    kernel.at<float>(i / size, i % size) = float(k[i]) / float(divisor);
                auto* op = ch == 1 ? PixConvolve8uC1 : PixConvolve8uC4;
                Register(
                    "convolve" + tail + "_div" + std::to_string(divisor), ch,
                    [f, op, k, size, divisor] {
                        op(f->Roi(), f->step, f->dst.data(), f->ch * W, {W, H}, k.data(), size, size, size / 2,
                           size / 2, divisor);
                    },
                    [f, kernel] { cv::filter2D(f->cvSrc, f->cvDst, -1, kernel); });
            }
        }
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
