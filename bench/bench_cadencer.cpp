// Frames per second through the frame rate converter (the real shared
// object, registered into a temporary registry and created by class id) on
// 1080p YUY2: 30 -> 25 (frames dropped), 25 -> 50 with whole-frame copies in
// the gaps, and interlaced 25 -> 50 with gap frames from one field. Beside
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

// Input frames of `inDuration` through the converter at `outDuration`;
// items are output frames.
void BM_Converter(benchmark::State& state, REFERENCE_TIME inDuration, REFERENCE_TIME outDuration, int interlace)
{
    if (!Registry().ok) {
        state.SkipWithError("regsvr failed");
        return;
    }
    InitPixelDispatch();
    BenchSource* source = Make<BenchSource>();
    BenchSink* sink = Make<BenchSink>();
    AM_MEDIA_TYPE* type = FrameType(true);
    SetAvgTimePerFrame(type, inDuration);
    source->type = type;
    source->cbBuffer = kFrameBytes;
    IBaseFilter* filter = nullptr;
    IFilterGraph2* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CoFrameRate, nullptr, CLSCTX_INPROC_SERVER, &filter)) ||
        FAILED(VgCreateFilterGraph(&graph))) {
        state.SkipWithError("the converter could not be created");
        return;
    }
    IFrameRate* rate = nullptr;
    filter->QueryInterface(IID_IFrameRate, reinterpret_cast<void**>(&rate));
    rate->SetOutputRate(outDuration);
    rate->SetInterlacing(static_cast<eFR_Interlace>(interlace));
    graph->AddFilter(source->GetBaseFilter(), u"Source");
    graph->AddFilter(filter, u"Filter");
    graph->AddFilter(sink->GetBaseFilter(), u"Sink");
    IPin *in = nullptr, *out = nullptr;
    filter->FindPin(u"In", &in);
    filter->FindPin(u"Out", &out);
    IMediaControl* control = nullptr;
    HRESULT hr = graph->ConnectDirect(source->m_pOut, in, nullptr);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, sink->m_pIn, nullptr);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (SUCCEEDED(hr))
        hr = control->Run();
    IMemInputPin* input = nullptr;
    in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    IMemAllocator* allocator = source->m_pOut->GetAllocator();
    if (FAILED(hr) || !allocator) {
        state.SkipWithError("the graph does not run");
    } else {
        // Pre-filled frames: every buffer of the source once.
        std::vector<IMediaSample*> all;
        for (int i = 0; i < 4; ++i) {
            IMediaSample* s = nullptr;
            if (allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK) {
                BYTE* p = nullptr;
                s->GetPointer(&p);
                std::memset(p, 0x50 + i, kFrameBytes);
                all.push_back(s);
            }
        }
        for (IMediaSample* s : all)
            s->Release();
        REFERENCE_TIME t = 0;
        const long before = sink->received.load();
        for (auto _ : state) {
            IMediaSample* s = nullptr;
            allocator->GetBuffer(&s, nullptr, nullptr, 0);
            s->SetActualDataLength(kFrameBytes);
            REFERENCE_TIME stop = t + inDuration;
            s->SetTime(&t, &stop);
            t = stop;
            benchmark::DoNotOptimize(input->Receive(s));
            s->Release();
        }
        const long frames = sink->received.load() - before;
        state.SetItemsProcessed(frames);
        state.counters["out_per_in"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    }
    control->Stop();
    control->Release();
    input->Release();
    in->Release();
    out->Release();
    rate->Release();
    graph->Release();
    filter->Release();
    source->GetBaseFilter()->Release();
    sink->GetBaseFilter()->Release();
}

BENCHMARK_CAPTURE(BM_Converter, cadencer_30_to_25, 333333, 400000, 0)->UseRealTime();
BENCHMARK_CAPTURE(BM_Converter, cadencer_25_to_50_copies, 400000, 200000, 1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Converter, cadencer_25_to_50_fields, 400000, 200000, 2)->UseRealTime();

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

// The same copy into pages that are new to the process, as a gap frame's
// buffer from the converter's greedy allocator is (it keeps the memory of
// only the most recently returned free buffer).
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
           " sizetype=fixed filltype=nothing format=time datarate=" + std::to_string(static_cast<long>(kFrameBytes) * fps) +
           " sizemax=" + std::to_string(kFrameBytes) + " ! " + caps + " ! " + element +
           " fakesink sync=false >/dev/null 2>&1";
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
    ->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Gst, videorate_25_to_50, "videorate ! video/x-raw,framerate=50/1", 25, false, 2.0)
    ->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Gst, deinterlace_linear_fields_all, "deinterlace method=linear fields=all", 25, true, 2.0)
    ->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
