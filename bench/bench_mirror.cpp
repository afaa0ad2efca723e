// Every mirror of the pixel library (each pixel size, each axis, copy and in
// place) beside the libyuv call that does the same job, in one run: variant 5
// with its 256-bit kernels masked ("ours_v5_128") and allowed ("ours_v5"),
// libyuv at SSE4.1 and at full speed. "320x90" works on one image that stays
// in the core's own cache, "1080p_warm" on one 1920x1080 frame pair (in the
// last-level cache); "1080p" walks a ring of such frames larger than the
// last-level cache, as a video stream does. Run with repetitions and
// --benchmark_enable_random_interleaving on a loaded machine.
//
// libyuv: MirrorUVPlane (2-byte units), RGB24Mirror and ARGBMirror mirror
// each row; a negative height turns the image upside down, so these give
// axis 2 and its copies (CopyPlane, ARGBCopy) axis 0. It has no in-place mirror; the in-place forms
// are read against its copy mirror ("<op>/<axis>/<size>/libyuv_*" of the copy).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

#include "bench_support.h"
#include "core/core_variants.h"

namespace {

using vgbench::Buffer;

constexpr size_t kRingBytes = size_t{768} << 20;  // well past the last-level cache here

struct Shape {
    const char* name;
    int w, h;
    bool ring;
};
const Shape kShapes[] = {{"320x90", 320, 90, false}, {"1080p_warm", 1920, 1080, false}, {"1080p", 1920, 1080, true}};

struct Kind {
    const char* name;
    int bpp;
    PixMirror8uC4Fn* copy;
    PixMirrorInPlace8uC4Fn* inPlace;
};
const Kind kKinds[] = {
    {"16uC1", 2, PixMirror16uC1, PixMirrorInPlace16uC1},
    {"8uC3", 3, PixMirror8uC3, PixMirrorInPlace8uC3},
    {"8uC4", 4, PixMirror8uC4, PixMirrorInPlace8uC4},
};

// Source and target images of one shape: one pair, or a ring of pairs.
struct Images {
    Images(const Shape& sh, int bpp) : rowBytes(sh.w * bpp)
    {
        const size_t bytes = static_cast<size_t>(rowBytes) * sh.h;
        const size_t count = sh.ring ? (kRingBytes + 2 * bytes - 1) / (2 * bytes) : 1;
        for (size_t i = 0; i < count; ++i) {
            src.push_back(std::make_unique<Buffer>(bytes, static_cast<uint32_t>(i)));
            dst.push_back(std::make_unique<Buffer>(bytes, static_cast<uint32_t>(i + 7)));
        }
    }
    uint8_t* s() const { return src[cur]->data(); }
    uint8_t* d() const { return dst[cur]->data(); }
    void next() { cur = cur + 1 == src.size() ? 0 : cur + 1; }

    int rowBytes;
    std::vector<std::unique_ptr<Buffer>> src, dst;
    size_t cur = 0;
};

// The images of one shape and pixel size, made when a benchmark first needs
// them and kept for the later ones (a ring takes long to fill; the runs may
// be interleaved).
Images& ImagesFor(const Shape& sh, int bpp)
{
    static std::map<std::pair<const Shape*, int>, std::unique_ptr<Images>> made;
    std::unique_ptr<Images>& im = made[{&sh, bpp}];
    if (!im)
        im = std::make_unique<Images>(sh, bpp);
    return *im;
}

// fn(images) per iteration; `setUp` before, `tearDown` after.
template <class Fn, class SetUp, class TearDown>
void Add(const std::string& name, const Shape& sh, int bpp, Fn fn, SetUp setUp, TearDown tearDown)
{
    benchmark::RegisterBenchmark(name.c_str(), [=, &sh](benchmark::State& st) {
        Images& im = ImagesFor(sh, bpp);
        setUp();
        for (auto _ : st) {
            fn(im);
            benchmark::ClobberMemory();
            im.next();
        }
        tearDown();
        vgbench::SetBytes(st, static_cast<size_t>(im.rowBytes) * sh.h);
    });
}

void Register()
{
    for (const Kind& k : kKinds)
        for (const Shape& sh : kShapes)
            for (int axis = 0; axis < 3; ++axis) {
                const std::string tail = "/axis" + std::to_string(axis) + "/" + sh.name;
                const PixSize size{sh.w, sh.h};
                for (int v : {vgbench::kV5Narrow, int{PixCpuAvx}}) {
                    const std::string who = v == vgbench::kV5Narrow ? "/ours_v5_128" : "/ours_v5";
                    auto setUp = [v] {
                        PixAllowWideKernels(v == vgbench::kV5Narrow ? 0 : 1);
                        PixSetCpuVariant(PixCpuCodeAvx);
                    };
                    auto tearDown = [] {
                        PixSetCpuVariant(PixCpuCodeGeneric);
                        PixAllowWideKernels(1);
                    };
                    Add(
                        std::string("Mirror") + k.name + tail + who, sh, k.bpp,
                        [fn = k.copy, size, axis](Images& im) {
                            fn(im.s(), im.rowBytes, im.d(), im.rowBytes, size, axis);
                        },
                        setUp, tearDown);
                    Add(
                        std::string("MirrorInPlace") + k.name + tail + who, sh, k.bpp,
                        [fn = k.inPlace, size, axis](Images& im) { fn(im.d(), im.rowBytes, size, axis); }, setUp,
                        tearDown);
                }
                for (auto level : {vgbench::LibyuvLevel::Sse41, vgbench::LibyuvLevel::Full}) {
                    const int w = sh.w, h = axis == 1 ? sh.h : -sh.h, bpp = k.bpp;
                    Add(
                        std::string("Mirror") + k.name + tail +
                            (level == vgbench::LibyuvLevel::Sse41 ? "/libyuv_sse41" : "/libyuv_full"),
                        sh, k.bpp,
                        [w, h, bpp, axis](Images& im) {
                            const int rb = im.rowBytes;
                            if (axis == 0 && bpp == 4)
                                libyuv::ARGBCopy(im.s(), rb, im.d(), rb, w, h);
                            else if (axis == 0)
                                libyuv::CopyPlane(im.s(), rb, im.d(), rb, rb, h);
                            else if (bpp == 2)
                                libyuv::MirrorUVPlane(im.s(), rb, im.d(), rb, w, h);
                            else if (bpp == 3)
                                libyuv::RGB24Mirror(im.s(), rb, im.d(), rb, w, h);
                            else
                                libyuv::ARGBMirror(im.s(), rb, im.d(), rb, w, h);
                        },
                        [level] { vgbench::SetLibyuvLevel(level); },
                        [] { vgbench::SetLibyuvLevel(vgbench::LibyuvLevel::Full); });
                }
            }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
