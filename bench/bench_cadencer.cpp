// Frames per second through the frame rate converter (the real shared
// object, registered into a temporary registry and created by class id) on
// 1080p YUY2: 30 -> 25 (frames dropped), 25 -> 30 (one gap frame in every
// six) and 25 -> 50 with whole-frame copies in the gaps, and interlaced
// 25 -> 50 with gap frames from one field. Beside
// them in the same run: memcpy of one frame, ScaleFrame of one field alone,
// and gst-launch-1.0 with videorate and deinterlace (in a child process,
// each as the pipeline minus the same pipeline without the element).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include "bench_graph.h"
#include "bench_pipeline.h"
#include "cadencer_iface.h"
#include "framework/raw_format.h"
#include "imaging/frame_format.h"
#include "imaging/frame_scale.h"
#include "imaging/pixel_setup.h"
#include "platform/vmem.h"

namespace {

BenchRegistered& Registry()
{
    static BenchRegistered r(VG_REGSVR_TOOL, {VG_CADENCER_SO});
    return r;
}

// Input frames of `inDuration` through the converter at `outDuration`
// (items: input frames; out_per_in output frames come of each).
void BM_Converter(benchmark::State& state, REFERENCE_TIME inDuration, REFERENCE_TIME outDuration, int interlace,
                  double outPerIn)
{
    if (!Registry().ok) {
        state.SkipWithError("regsvr failed");
        return;
    }
    InitPixelDispatch();
    AM_MEDIA_TYPE* type = FrameType(true);
    SetAvgTimePerFrame(type, inDuration);
    const long faultsBefore = MinorFaults();
    RunBenchGraph(
        state, CLSID_CoFrameRate, type, kFrameBytes,
        [&](IBaseFilter* filter) {
            ComPtr<IFrameRate> rate;
            if (SUCCEEDED(filter->QueryInterface(IID_IFrameRate, reinterpret_cast<void**>(&rate)))) {
                rate->SetOutputRate(outDuration);
                rate->SetInterlacing(static_cast<eFR_Interlace>(interlace));
            }
        },
        1, inDuration);
    state.counters["out_per_in"] = outPerIn;
    // Page faults per input frame, the graph's set-up included.
    if (state.iterations() > 0)
        state.counters["faults_per_in"] =
            static_cast<double>(MinorFaults() - faultsBefore) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_Converter, cadencer_30_to_25, 333333, 400000, 0, 5.0 / 6)->UseRealTime();
BENCHMARK_CAPTURE(BM_Converter, cadencer_25_to_30, 400000, 333333, 1, 6.0 / 5)->UseRealTime();
BENCHMARK_CAPTURE(BM_Converter, cadencer_25_to_50_copies, 400000, 200000, 1, 2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_Converter, cadencer_25_to_50_fields, 400000, 200000, 2, 2.0)->UseRealTime();

void BM_MemcpyFrame(benchmark::State& state)
{
    std::vector<BYTE> a(kFrameBytes, 1), b(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kFrameBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_MemcpyFrame);

// The same copy into pages that are new to the process: what a gap frame
// costs when its buffer comes from a greedy allocator's entry that has lost
// its memory (the allocator keeps the memory of only the most recently
// returned free buffer).
void BM_MemcpyFrameFreshPages(benchmark::State& state)
{
    std::vector<BYTE> a(kFrameBytes, 1);
    for (auto _ : state) {
        void* b = VirtualAlloc(nullptr, kFrameBytes, MEM_COMMIT, PAGE_READWRITE);
        std::memcpy(b, a.data(), kFrameBytes);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
        VirtualFree(b, 0, MEM_RELEASE);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemcpyFrameFreshPages);

// One field of a 1080p frame stretched to full height, as a gap frame is.
void BM_ScaleField(benchmark::State& state)
{
    InitPixelDispatch();
    std::vector<BYTE> a(kFrameBytes, 0x60), b(kFrameBytes);
    const tagPicProps props = {MEDIASUBTYPE_YUY2.Data1, kFrameWidth, kFrameHeight, kFrameWidth};
    tagPicProps field = props;
    field.nHeight = kFrameHeight / 2;
    field.nWidth = 2 * kFrameWidth;
    field.nRowWidth = 2 * kFrameWidth;
    RECT r = {kFrameWidth, 0, 2 * kFrameWidth, kFrameHeight / 2};
    std::vector<BYTE> scratch(static_cast<size_t>(GetFrameScratchSize(&field, &props)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ScaleFrame(a.data(), b.data(), &field, &props, &r, nullptr, FrameScaleLinear, scratch.data(), 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaleField);

// gst-launch-1.0: `count` frames from fakesrc (time format, a data rate of
// `fps` frames) through `element` between caps, minus the same without it.
std::string GstRatePipeline(const std::string& element, int fps, long count, bool interlaced)
{
    const std::string caps = std::string("video/x-raw,format=YUY2,width=1920,height=1080,framerate=") +
                             std::to_string(fps) + "/1" + (interlaced ? ",interlace-mode=interleaved" : "");
    return "gst-launch-1.0 -q fakesrc num-buffers=" + std::to_string(count) +
           " sizetype=fixed filltype=nothing format=time datarate=" +
           std::to_string(static_cast<long>(kFrameBytes) * fps) + " sizemax=" + std::to_string(kFrameBytes) + " ! " +
           caps + " ! " + element + " fakesink sync=false >/dev/null 2>&1";
}

void BM_Gst(benchmark::State& state, const char* element, int fps, bool interlaced, double outPerIn)
{
    if (std::system("gst-inspect-1.0 videorate >/dev/null 2>&1 && gst-inspect-1.0 deinterlace >/dev/null 2>&1") != 0) {
        state.SkipWithError("gst-launch-1.0 with videorate and deinterlace is not installed (scripts/deps.sh bench)");
        return;
    }
    constexpr long kCount = 1000;
    for (auto _ : state) {
        const double without = RunChild(GstRatePipeline("", fps, kCount, interlaced));
        const double with = RunChild(GstRatePipeline(std::string(element) + " !", fps, kCount, interlaced));
        state.SetIterationTime(std::max(with - without, 1e-6));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount * outPerIn));
}

BENCHMARK_CAPTURE(BM_Gst, videorate_30_to_25, "videorate ! video/x-raw,framerate=25/1", 30, false, 25.0 / 30)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Gst, videorate_25_to_30, "videorate ! video/x-raw,framerate=30/1", 25, false, 30.0 / 25)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Gst, videorate_25_to_50, "videorate ! video/x-raw,framerate=50/1", 25, false, 2.0)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Gst, deinterlace_linear_fields_all, "deinterlace method=linear fields=all", 25, true, 2.0)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
