// The fixed-mask passes without an operation, and the float and 16u
// filters, on a 1920x1080 frame beside OpenCV on one thread: Sobel 3x3 x and
// y and Scharr x, 8u to 16s (column and row pass through the test support's
// row loop) beside cv::Sobel / cv::Scharr; Laplace 5x5 8u to 16s and 32f
// (the variant-3 symmetric driver) beside cv::Laplacian (its mask differs:
// time only); the float box 3x3 C1 beside cv::filter2D with the kernel of
// ninths, the float Gauss 3x3 beside cv::GaussianBlur; the 16u Gauss 3x3 and
// box 3x3 beside cv::GaussianBlur and cv::blur on CV_16U.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench_opencv.h"

#include "bench_support.h"
#include "filter/filter_variants.h"
#include "pix_pass_loop.h"

namespace {

using vgbench::Buffer;
constexpr int W = vgbench::kW, H = vgbench::kH, kBorder = 2;

// A frame of one-channel samples of `bytes` each with a 2-pixel border; the
// ROI is the 1920x1080 inside it; a destination of `outBytes` per sample.
struct Frame {
    Frame(int bytes, int outBytes, int cvType, int cvOut)
        : bytes(bytes), outBytes(outBytes), step(bytes * (W + 2 * kBorder)), src(size_t(step) * (H + 2 * kBorder)),
          dst(size_t(outBytes) * W * H), work(size_t(W + 64) * 4 * 5), cvSrc(H, W, cvType, Roi(), step),
          cvDst(H, W, cvOut)
    {
        if (bytes == 4) {
            // Finite floats 0..255.
            auto* f = reinterpret_cast<float*>(src.data());
            for (size_t i = 0; i < src.size() / 4; ++i)
                f[i] = float(src.data()[i * 4]);
        }
    }
    uint8_t* Roi() const { return src.data() + kBorder * step + kBorder * bytes; }
    int bytes, outBytes, step;
    Buffer src, dst, work;
    cv::Mat cvSrc, cvDst;
};

void Register(const std::string& name, size_t bytes, std::function<void()> ours, std::function<void()> cv)
{
    vgbench::Register(name + "/ours", bytes, std::move(ours));
    vgbench::Register(name + "/opencv", bytes, std::move(cv));
}

int RegisterAll()
{
    cv::setNumThreads(1);
    PixSetCpuVariant(PixGetCpuCode());
    const int v = PixDispatchIndex.load();
    if (v < 1)
        return 0;
    const FilterKernelSet& k = FilterKernels(v);
    static Frame u8(1, 2, CV_8UC1, CV_16SC1), f32(4, 4, CV_32FC1, CV_32FC1), u16(2, 2, CV_16UC1, CV_16UC1);
    const size_t px = size_t(W) * H;

    // Sobel and Scharr, 8u to 16s: a column pass and a row pass per row.
    auto pair = [&](Box3x3ColumnSum8uFn* col, Box3x3Row8uC1Fn* row) {
        return [col, row] {
            vgtest::ColumnThenRow(col, row, u8.Roi(), u8.step, 1, u8.dst.data(), 2 * W, W, H, 1, 1, u8.work.data());
        };
    };
    Register("sobel3x3_x_8u16s", px, pair(k.Gauss3x3ColumnSum8u, k.Diff3Row8u16sC1),
             [] { cv::Sobel(u8.cvSrc, u8.cvDst, CV_16S, 1, 0, 3); });
    Register("sobel3x3_y_8u16s", px, pair(k.Diff3Column8u, k.Smooth121Row8u16sC1),
             [] { cv::Sobel(u8.cvSrc, u8.cvDst, CV_16S, 0, 1, 3); });
    Register("scharr3x3_x_8u16s", px, pair(k.Scharr3Column8u, k.ScharrDiffRow8u16sC1),
             [] { cv::Scharr(u8.cvSrc, u8.cvDst, CV_16S, 1, 0); });

    // Laplace 5x5 through the variant-3 symmetric driver.
    Register(
        "laplace5x5_8u16s", px,
        [] {
            Symmetric5x5Driver_v3(u8.Roi(), u8.step, u8.dst.data(), 2 * W, W, H, FilterKernelLaplace, FilterType8u16s,
                                  FilterCodeC1);
        },
        [] { cv::Laplacian(u8.cvSrc, u8.cvDst, CV_16S, 5); });
    Register(
        "laplace5x5_32f", px * 4,
        [] {
            Symmetric5x5Driver_v3(f32.Roi(), f32.step, f32.dst.data(), 4 * W, W, H, FilterKernelLaplace, FilterType32f,
                                  FilterCodeC1);
        },
        [] { cv::Laplacian(f32.cvSrc, f32.cvDst, CV_32F, 5); });

    // Float box and Gauss 3x3, C1.
    static cv::Mat ninths(3, 3, CV_32F, cv::Scalar(1.0f / 9.0f));
    auto* box3 = k.Box3x3Driver;
    Register(
        "box3x3_32f", px * 4,
        [box3] { box3(f32.Roi(), f32.step, f32.dst.data(), 4 * W, W, H, FilterType32f, FilterCodeC1); },
        [] { cv::filter2D(f32.cvSrc, f32.cvDst, -1, ninths); });
    Register(
        "gauss3x3_32f", px * 4,
        [] { Gauss3x3Driver_v3(f32.Roi(), f32.step, f32.dst.data(), 4 * W, W, H, FilterType32f, FilterCodeC1); },
        [] { cv::GaussianBlur(f32.cvSrc, f32.cvDst, cv::Size(3, 3), 0); });

    // 16u whole-image filters.
    auto* gauss16 = k.Gauss3x3Image16uC1;
    auto* box16 = k.Box3x3Image16uC1;
    Register(
        "gauss3x3_16u", px * 2,
        [gauss16] { gauss16(reinterpret_cast<const uint16_t*>(u16.Roi()), u16.step, u16.dst.words(), 2 * W, W, H); },
        [] { cv::GaussianBlur(u16.cvSrc, u16.cvDst, cv::Size(3, 3), 0); });
    Register(
        "box3x3_16u", px * 2,
        [box16] { box16(reinterpret_cast<const uint16_t*>(u16.Roi()), u16.step, u16.dst.words(), 2 * W, W, H); },
        [] { cv::blur(u16.cvSrc, u16.cvDst, cv::Size(3, 3)); });
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
