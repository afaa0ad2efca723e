// Frame scaler: 1920x1080 -> 1280x720 through ScaleFrame with a caller's
// scratch for RGB24, RGB32, RGB8, I420, YUY2 and UYVY in the nearest, linear,
// automatic (area when shrinking) and cubic modes, beside sws_scale on the
// matching pixel format with the matching flag and libyuv where it has the
// format and filter (no cubic). One row with sharpen 20, one without a
// caller's scratch. Ours at the generic variant and at the best one.
#include <benchmark/benchmark.h>

#include <libyuv.h>
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "imaging/frame_format.h"
#include "imaging/frame_scale.h"

namespace {

using vgbench::Buffer;

// Each side shrinks to two thirds: 1920 to 1280 and 1080 to 720.
constexpr int kSw = 1920, kSh = 1080, kDw = 1280, kDh = 720;

// These are function-local statics, so every benchmark in the program shares one buffer made on
// first use. 1920*1080*4 = 8,294,400 bytes covers the widest layout, RGB32, and the distinct seeds
// give the three buffers different fills.
Buffer& Src()
{
    static Buffer b(size_t{kSw} * kSh * 4, 3);
    return b;
}
Buffer& Dst()
{
    static Buffer b(size_t{kSw} * kSh * 4, 5);
    return b;
}
// Only the libyuv YUY2 and UYVY path uses this buffer. It holds the 4,147,200-byte I422 copy of
// the source and then the 1,843,200-byte scaled I422, 5,990,400 bytes in all.
Buffer& Tmp()
{
    static Buffer b(size_t{kSw} * kSh * 4, 6);
    return b;
}

// Pairs our fourcc with the FFmpeg pixel format of the same byte layout, so swscale reads and
// writes the same format and only resizes.
struct Format {
    const char* name;
    DWORD fcc;
    AVPixelFormat av;
    int bpp;  // bytes per pixel of plane 0
};

const Format kFormats[] = {
    {"RGB24", kFrameRGB24, AV_PIX_FMT_BGR24, 3}, {"RGB32", kFrameRGB32, AV_PIX_FMT_BGRA, 4},
    {"RGB8", kFrameRGB8, AV_PIX_FMT_GRAY8, 1},   {"I420", kFrameI420, AV_PIX_FMT_YUV420P, 1},
    {"YUY2", kFrameYUY2, AV_PIX_FMT_YUYV422, 2}, {"UYVY", kFrameUYVY, AV_PIX_FMT_UYVY422, 2},
};

// Names one filter in the three libraries' terms; a yuv of -1 makes Register leave out the libyuv
// row, as for cubic.
struct Mode {
    const char* name;
    int mode;
    int sws;
    int yuv;  // libyuv FilterMode, or -1
};

const Mode kModes[] = {
    {"nearest", FrameScaleNearest, SWS_POINT, libyuv::kFilterNone},
    {"linear", FrameScaleLinear, SWS_BILINEAR, libyuv::kFilterBilinear},
    {"auto_area", FrameScaleAuto, SWS_AREA, libyuv::kFilterBox},
    {"cubic", 4, SWS_BICUBIC, -1},
};

// Registers two rows per call. The scratch is sized once for this source and target pair and held
// by a shared_ptr, so every copy of the lambda uses the same vector after this function returns.
void AddOurs(const std::string& op, const Format& f, int mode, int sharpen, bool callerScratch, size_t bytes)
{
    const tagPicProps s{f.fcc, kSw, -kSh, 0}, d{f.fcc, kDw, -kDh, 0};
    auto scratch = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(GetFrameScratchSize(&s, &d)));
    // Runs variant 0 and the last one, PixVariantCount - 1. ScopedVariant forces the variant for
    // the body and puts the generic variant back on exit.
    for (int v : {0, PixVariantCount - 1})
        benchmark::RegisterBenchmark((op + "/ours_v" + std::to_string(v)).c_str(), [=](benchmark::State& st) {
            vgbench::ScopedVariant use(v);
            void* sc = callerScratch ? scratch->data() : nullptr;
            // One untimed call comes first, so a failing combination is reported and skipped
            // instead of timed; the timed calls ignore the result.
            const HRESULT hr = ScaleFrame(Src().data(), Dst().data(), &s, &d, nullptr, nullptr, mode, sc, sharpen);
            if (FAILED(hr)) {
                st.SkipWithError("ScaleFrame failed");
                return;
            }
            vgbench::Run(st, bytes,
                         [&] { ScaleFrame(Src().data(), Dst().data(), &s, &d, nullptr, nullptr, mode, sc, sharpen); });
        });
}

void AddSws(const std::string& op, const Format& f, int flags, size_t bytes)
{
    benchmark::RegisterBenchmark((op + "/swscale").c_str(), [=](benchmark::State& st) {
        // The context is made before the timed loop and freed after it, so its setup cost is not
        // counted.
        SwsContext* ctx = sws_getContext(kSw, kSh, f.av, kDw, kDh, f.av, flags, nullptr, nullptr, nullptr);
        if (!ctx) {
            st.SkipWithError("no context");
            return;
        }
        // Only I420 has three planes: U starts at w*h and V at w*h*5/4, e.g. 2,073,600 and
        // 2,592,000 in the source, with rows of w/2 = 960 bytes. For packed formats, plane 0 with
        // stride w*bpp is the one that matters, e.g. 3840 for YUY2.
        const bool planar = f.fcc == kFrameI420;
        uint8_t* sp[4] = {Src().data(), Src().data() + kSw * kSh, Src().data() + kSw * kSh * 5 / 4, nullptr};
        uint8_t* dp[4] = {Dst().data(), Dst().data() + kDw * kDh, Dst().data() + kDw * kDh * 5 / 4, nullptr};
        const int ss[4] = {kSw * f.bpp, planar ? kSw / 2 : 0, planar ? kSw / 2 : 0, 0};
        const int ds[4] = {kDw * f.bpp, planar ? kDw / 2 : 0, planar ? kDw / 2 : 0, 0};
        vgbench::Run(st, bytes, [&] { sws_scale(ctx, sp, ss, 0, kSh, dp, ds); });
        sws_freeContext(ctx);
    });
}

void AddLibyuv(const std::string& op, const Format& f, int filter, size_t bytes)
{
    // The pointers are taken at registration, so Src and Dst are created here, before any
    // benchmark runs.
    const auto fm = static_cast<libyuv::FilterMode>(filter);
    uint8_t* s = Src().data();
    uint8_t* d = Dst().data();
    std::function<void()> fn;
    switch (f.fcc) {
    case kFrameRGB32: fn = [=] { libyuv::ARGBScale(s, kSw * 4, kSw, kSh, d, kDw * 4, kDw, kDh, fm); }; break;
    case kFrameRGB8: fn = [=] { libyuv::ScalePlane(s, kSw, kSw, kSh, d, kDw, kDw, kDh, fm); }; break;
    case kFrameI420:
        fn = [=] {
            libyuv::I420Scale(s, kSw, s + kSw * kSh, kSw / 2, s + kSw * kSh * 5 / 4, kSw / 2, kSw, kSh, d, kDw,
                              d + kDw * kDh, kDw / 2, d + kDw * kDh * 5 / 4, kDw / 2, kDw, kDh, fm);
        };
        break;
    // Three steps are timed: unpack to I422 in Tmp, scale I422 to I422, and repack into Dst. This
    // row therefore counts both conversions beside the scale.
    case kFrameYUY2:
    case kFrameUYVY: {
        const bool uyvy = f.fcc == kFrameUYVY;
        fn = [=] {
            // Tmp layout: source Y of 1920*1080, then U and V at half that each with 960-byte
            // rows, then target Y of 1280*720 and its U and V at 460,800 bytes each.
            uint8_t* t = Tmp().data();
            uint8_t* tu = t + kSw * kSh;
            uint8_t* tv = tu + kSw * kSh / 2;
            uint8_t* o = tv + kSw * kSh / 2;
            uint8_t* ou = o + kDw * kDh;
            uint8_t* ov = ou + kDw * kDh / 2;
            if (uyvy)
                libyuv::UYVYToI422(s, kSw * 2, t, kSw, tu, kSw / 2, tv, kSw / 2, kSw, kSh);
            else
                libyuv::YUY2ToI422(s, kSw * 2, t, kSw, tu, kSw / 2, tv, kSw / 2, kSw, kSh);
            libyuv::I422Scale(t, kSw, tu, kSw / 2, tv, kSw / 2, kSw, kSh, o, kDw, ou, kDw / 2, ov, kDw / 2, kDw, kDh,
                              fm);
            if (uyvy)
                libyuv::I422ToUYVY(o, kDw, ou, kDw / 2, ov, kDw / 2, d, kDw * 2, kDw, kDh);
            else
                libyuv::I422ToYUY2(o, kDw, ou, kDw / 2, ov, kDw / 2, d, kDw * 2, kDw, kDh);
        };
        break;
    }
    // Returning before RegisterLibyuv leaves RGB24 with no libyuv row.
    default: return;  // no RGB24 scaler
    }
    vgbench::RegisterLibyuv(op, bytes, fn);
}

int Register()
{
    for (const Format& f : kFormats)
        for (const Mode& m : kModes) {
            const std::string op = std::string("ScaleFrame_") + f.name + "_" + m.name;
            // The byte count is the target frame's size. I420 gives 1280*720*3/2 = 1,382,400;
            // packed formats give w*h*bpp, e.g. 2,764,800 for RGB24.
            const size_t bytes = size_t{kDw} * kDh * (f.fcc == kFrameI420 ? 3 : 2 * f.bpp) / 2;
            AddOurs(op, f, m.mode, 0, true, bytes);
            AddSws(op, f, m.sws, bytes);
            if (m.yuv >= 0)
                AddLibyuv(op, f, m.yuv, bytes);
        }
    // A sharpened row and a row with the scaler's own scratch.
    AddOurs("ScaleFrame_RGB32_linear_sharpen20", kFormats[1], FrameScaleLinear, 20, true, size_t{kDw} * kDh * 4);
    // kFormats[1] and kFormats[4] are RGB32 and YUY2 by their place in the table, so reordering it
    // changes these rows. Passing false hands ScaleFrame a null scratch.
    AddOurs("ScaleFrame_YUY2_linear_ownscratch", kFormats[4], FrameScaleLinear, 0, false, size_t{kDw} * kDh * 2);
    return 0;
}

// Register runs during static initialization, so its rows exist before the main that
// BENCHMARK_MAIN defines lists and runs them; the stored 0 is never read.
[[maybe_unused]] const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
