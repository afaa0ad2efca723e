// The smart tee's cost per 1080p YUY2 sample: the real libForkwise.so,
// registered into a temporary registry, between a source that hands over
// pre-filled samples and null sinks. One tee with the capture only, one tee
// with a preview (a copy, RGB32), two tees chained (the capture and two
// previews: copies, RGB32, RGB32 in double rate). Beside them in the same
// run: the same graph without a tee, memcpy of the frame, ConvertFrame
// YUY2 -> RGB32 alone, and gst-launch-1.0 with a tee of one branch and of
// three branches each behind a queue, each less the same pipeline without
// the tee.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "bench_pipeline.h"
#include "forkwise_iface.h"
#include "imaging/frame_convert.h"
#include "imaging/pixel_setup.h"

namespace {

using forkwise::CLSID_CoForkwise;

constexpr DWORD kRgb32 = 0xE436EB7E;

BenchRegistered& Registry()
{
    static BenchRegistered r(VG_REGSVR_TOOL, {VG_FORKWISE_SO});
    return r;
}

AM_MEDIA_TYPE* VideoType(DWORD fourcc, bool interlaced)
{
    static AM_MEDIA_TYPE types[4];
    AM_MEDIA_TYPE& mt = types[(fourcc == kRgb32 ? 2 : 0) + (interlaced ? 1 : 0)];
    if (mt.majortype == GUID_NULL) {
        AM_MEDIA_TYPE t;
        PrepareMediaType(&t, nullptr, nullptr);
        InitRawVideoMediaType(&t, fourcc, &FORMAT_VideoInfo2, kFrameWidth, kFrameHeight, 0);
        SetAvgTimePerFrame(&t, 400000);
        if (interlaced)
            GetVideoInfoHeader2(&t)->dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First;
        mt = t;
    }
    return &mt;
}

enum class Preview { None, Copy, Rgb32, Rgb32DoubleRate };

struct Tee {
    IBaseFilter* filter = nullptr;
    IForkwise* settings = nullptr;
    IPin* in = nullptr;
    IPin* capture = nullptr;
    IPin* preview = nullptr;
    bool Create()
    {
        if (FAILED(CoCreateInstance(CLSID_CoForkwise, nullptr, CLSCTX_INPROC_SERVER, &filter)))
            return false;
        filter->QueryInterface(IID_IForkwise, reinterpret_cast<void**>(&settings));
        filter->FindPin(u"Input", &in);
        filter->FindPin(u"Capture", &capture);
        filter->FindPin(u"Preview", &preview);
        return settings && in && capture && preview;
    }
    ~Tee()
    {
        for (IUnknown* p : std::initializer_list<IUnknown*>{in, capture, preview, settings, filter})
            if (p)
                p->Release();
    }
};

// source -> tee (-> tee) with null sinks on every output used; the loop
// delivers pre-filled samples after untimed ones, and the timing ends with
// every preview delivered.
void BM_Tee(benchmark::State& state, int tees, Preview kind)
{
    if (!Registry().ok) {
        state.SkipWithError("regsvr failed");
        return;
    }
    InitPixelDispatch();
    const bool interlaced = kind == Preview::Rgb32DoubleRate;
    AM_MEDIA_TYPE* input = VideoType(MEDIASUBTYPE_YUY2.Data1, interlaced);
    BenchSource* source = Make<BenchSource>();
    source->type = input;
    source->cbBuffer = static_cast<LONG>(input->lSampleSize);
    std::vector<BenchSink*> sinks;
    std::vector<Tee> chain(static_cast<size_t>(tees));
    IFilterGraph2* graph = nullptr;
    VgCreateFilterGraph(&graph);
    graph->AddFilter(source->GetBaseFilter(), u"Source");
    bool ok = true;
    for (Tee& t : chain) {
        ok = ok && t.Create();
        if (!ok)
            break;
        graph->AddFilter(t.filter, u"Tee");
        t.settings->DropPreviewSamples(0);  // every preview made, none dropped
        t.settings->SetPreviewDeinterlace(interlaced ? forkwise::eFWD_DoubleRate : forkwise::eFWD_None);
    }
    auto sinkFor = [&]() {
        BenchSink* s = Make<BenchSink>();
        graph->AddFilter(s->GetBaseFilter(), u"Sink");
        sinks.push_back(s);
        return s;
    };
    IPin* upstream = source->m_pOut;
    for (size_t i = 0; ok && i < chain.size(); ++i) {
        ok = SUCCEEDED(graph->ConnectDirect(upstream, chain[i].in, nullptr));
        upstream = chain[i].capture;
    }
    BenchSink* capture = sinkFor();
    ok = ok && SUCCEEDED(graph->ConnectDirect(upstream, capture->m_pIn, nullptr));
    IPin* first = chain.empty() ? static_cast<IPin*>(capture->m_pIn) : chain[0].in;
    long previewsPerSample = 0;
    if (kind != Preview::None) {
        const AM_MEDIA_TYPE* pt = kind == Preview::Copy ? input : VideoType(kRgb32, false);
        for (Tee& t : chain) {
            ok = ok && SUCCEEDED(graph->ConnectDirect(t.preview, sinkFor()->m_pIn, pt));
            previewsPerSample += interlaced ? 2 : 1;
        }
    }
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    ok = ok && SUCCEEDED(control->Run());
    IMemInputPin* mem = nullptr;
    if (ok)
        first->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem));
    IMemAllocator* allocator = source->m_pOut->GetAllocator();
    if (!ok || !mem || !allocator) {
        state.SkipWithError("the graph does not run");
    } else {
        // Pre-fill every buffer of the source once.
        std::vector<IMediaSample*> all;
        IMediaSample* s = nullptr;
        while (allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK) {
            BYTE* p = nullptr;
            s->GetPointer(&p);
            for (LONG i = 0; i < s->GetSize(); ++i)
                p[i] = static_cast<BYTE>(i * 7);
            all.push_back(s);
        }
        for (IMediaSample* x : all)
            x->Release();
        long pushed = 0;
        REFERENCE_TIME t = 0;
        auto push = [&] {
            allocator->GetBuffer(&s, nullptr, nullptr, 0);
            s->SetActualDataLength(kFrameBytes);
            REFERENCE_TIME stop = t + 400000;
            s->SetTime(&t, &stop);
            t = stop;
            benchmark::DoNotOptimize(mem->Receive(s));
            s->Release();
            ++pushed;
        };
        auto previewsDelivered = [&] {
            for (size_t i = 1; i < sinks.size(); ++i)
                while (sinks[i]->received.load(std::memory_order_acquire) <
                       pushed * (previewsPerSample / std::max(tees, 1)))
                    std::this_thread::yield();
        };
        // Untimed: every buffer of every allocator used and its pages
        // touched, and those previews delivered.
        while (pushed < kBenchWarmUpSamples)
            push();
        previewsDelivered();
        const long faultsBefore = MinorFaults();
        for (auto _ : state)
            push();
        // The last previews are part of the work.
        previewsDelivered();
        if (state.iterations() > 0)
            state.counters["faults_per_sample"] =
                static_cast<double>(MinorFaults() - faultsBefore) / static_cast<double>(state.iterations());
        state.SetItemsProcessed(state.iterations());
        state.SetBytesProcessed(state.iterations() * kFrameBytes);
        state.counters["previews"] = static_cast<double>(previewsPerSample);
    }
    if (mem)
        mem->Release();
    if (control) {
        control->Stop();
        control->Release();
    }
    chain.clear();
    graph->Release();
    source->GetBaseFilter()->Release();
    for (BenchSink* s : sinks)
        s->GetBaseFilter()->Release();
}

// The floor: the same source straight into a null sink.
void BM_NoTee(benchmark::State& state)
{
    BM_Tee(state, 0, Preview::None);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<BYTE> src(kFrameBytes, 7), dst(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// The same copy through as many buffers as the copy preview's graph uses:
// the source's four and the preview allocator's six, taken in turn, so that
// the frames come from and go to memory past the cache as they do there.
void BM_MemcpyRotating(benchmark::State& state)
{
    constexpr size_t kSources = 4, kTargets = 6;
    std::vector<std::vector<BYTE>> src(kSources, std::vector<BYTE>(kFrameBytes, 7));
    std::vector<std::vector<BYTE>> dst(kTargets, std::vector<BYTE>(kFrameBytes, 1));
    size_t i = 0;
    for (auto _ : state) {
        std::memcpy(dst[i % kTargets].data(), src[i % kSources].data(), kFrameBytes);
        benchmark::DoNotOptimize(dst[i % kTargets].data());
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// ConvertFrame alone, YUY2 into RGB32 (the converting preview's work) and
// into YUY2 (the copy preview's).
void BM_ConvertFrame(benchmark::State& state, DWORD target)
{
    InitPixelDispatch();
    std::vector<BYTE> src(kFrameBytes, 90), dst(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
    const tagPicProps s = {MEDIASUBTYPE_YUY2.Data1, kFrameWidth, kFrameHeight, kFrameWidth};
    const tagPicProps d = {target, kFrameWidth, kFrameHeight, kFrameWidth};
    std::vector<BYTE> scratch(static_cast<size_t>(std::max(GetFrameScratchSize(&s, &d), 1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertFrame(src.data(), dst.data(), &s, &d, nullptr, nullptr, true, scratch.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// gst-launch-1.0: fakesrc of frame-sized buffers through a tee, less the
// same pipeline without it; per buffer.
std::string GstTee(int branches, bool withTee, long buffers)
{
    std::string src = "gst-launch-1.0 -q fakesrc num-buffers=" + std::to_string(buffers) +
                      " sizetype=fixed filltype=nothing sizemax=" + std::to_string(kFrameBytes);
    const std::string sink = "fakesink sync=false";
    std::string cmd;
    if (branches == 1) {
        cmd = src + (withTee ? " ! tee ! " : " ! ") + sink;
    } else if (!withTee) {
        cmd = src + " ! queue ! " + sink;
    } else {
        cmd = src + " ! tee name=t";
        for (int i = 0; i < branches; ++i)
            cmd += " t. ! queue ! " + sink;
    }
    return cmd + " >/dev/null 2>&1";
}

void BM_GstTee(benchmark::State& state, int branches)
{
    if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) {
        state.SkipWithError("gst-launch-1.0 is not installed");
        return;
    }
    constexpr long kBuffers = 20000;
    for (auto _ : state) {
        const double with = RunChild(GstTee(branches, true, kBuffers));
        const double without = RunChild(GstTee(branches, false, kBuffers));
        state.SetIterationTime(std::max(with - without, 1e-9) / kBuffers);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_NoTee)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tee, capture_only, 1, Preview::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tee, capture_and_copy, 1, Preview::Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tee, capture_and_rgb32, 1, Preview::Rgb32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tee, three_outputs_copies, 2, Preview::Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tee, three_outputs_rgb32, 2, Preview::Rgb32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tee, three_outputs_rgb32_double_rate, 2, Preview::Rgb32DoubleRate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyRotating)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertFrame, yuy2_to_rgb32, kRgb32)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConvertFrame, yuy2_to_yuy2, MEDIASUBTYPE_YUY2.Data1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GstTee, one_branch, 1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GstTee, three_queued_branches, 3)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
