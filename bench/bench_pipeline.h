// The pieces the buffer filters' benchmarks share: the frame types, a
// dropping (optionally slow) sink, a running source -> filter -> sink chain
// whose loop is the streaming thread, and the gst-launch-1.0 children that
// run GStreamer's queues beside them with their wall time and peak memory.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "bench_graph.h"
#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "platform/graph.h"
#include "platform/time.h"

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr LONG kFrameBytes = kFrameWidth * kFrameHeight * 2;

// 64 bytes: a YUY2 frame of 8 x 4; else 1080p.
inline AM_MEDIA_TYPE* FrameType(bool large)
{
    static AM_MEDIA_TYPE types[2];
    AM_MEDIA_TYPE& mt = types[large ? 1 : 0];
    if (mt.majortype == GUID_NULL) {
        const int w = large ? kFrameWidth : 8, h = large ? kFrameHeight : 4;
        AM_MEDIA_TYPE t;
        PrepareMediaType(&t, nullptr, nullptr);
        InitRawVideoMediaType(&t, MEDIASUBTYPE_YUY2.Data1, &FORMAT_VideoInfo, static_cast<DWORD>(w), h, 0);
        SetAvgTimePerFrame(&t, 400000);
        mt = t;
    }
    return &mt;
}

// source -> filter -> sink in a running graph.
struct Chain {
    Chain(IBaseFilter* middle, bool large, DWORD sinkDelay = 0)
    {
        source = Make<BenchSource>();
        source->type = FrameType(large);
        source->cbBuffer = static_cast<LONG>(FrameType(large)->lSampleSize);
        sink = Make<BenchSink>();
        sink->delay = sinkDelay;
        filter = middle;
        VgCreateFilterGraph(&graph);
        graph->AddFilter(source->GetBaseFilter(), u"Source");
        graph->AddFilter(filter, u"Filter");
        graph->AddFilter(sink->GetBaseFilter(), u"Sink");
        IPin *in = nullptr, *out = nullptr;
        filter->FindPin(u"In", &in);
        filter->FindPin(u"Out", &out);
        ok = SUCCEEDED(graph->ConnectDirect(source->m_pOut, in, nullptr)) &&
             SUCCEEDED(graph->ConnectDirect(out, sink->m_pIn, nullptr));
        in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
        in->Release();
        out->Release();
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        ok = ok && SUCCEEDED(control->Run());
        Prefill();
    }
    ~Chain()
    {
        control->Stop();
        control->Release();
        input->Release();
        graph->Release();
        source->GetBaseFilter()->Release();
        sink->GetBaseFilter()->Release();
    }
    // Fills every buffer of the source once; a sample pushed later carries
    // that content with its first byte stamped, so that the chain's cost is
    // the filter's and not the source's.
    void Prefill()
    {
        IMemAllocator* allocator = source->m_pOut->GetAllocator();
        std::vector<IMediaSample*> all;
        IMediaSample* s = nullptr;
        while (allocator && allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK) {
            BYTE* p = nullptr;
            s->GetPointer(&p);
            std::memset(p, 0x5A, static_cast<size_t>(s->GetSize()));
            all.push_back(s);
        }
        for (IMediaSample* x : all)
            x->Release();
    }
    HRESULT Push(REFERENCE_TIME t, LONG bytes)
    {
        IMediaSample* s = nullptr;
        HRESULT hr = source->m_pOut->GetAllocator()->GetBuffer(&s, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* p = nullptr;
        s->GetPointer(&p);
        bytes = std::min(bytes, s->GetSize());
        p[0] = static_cast<BYTE>(t & 0xFF);
        s->SetActualDataLength(bytes);
        REFERENCE_TIME stop = t + 400000;
        s->SetTime(&t, &stop);
        hr = input->Receive(s);
        s->Release();
        return hr;
    }
    void WaitReceived(long n)
    {
        while (sink->received.load(std::memory_order_acquire) < n)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    BenchSource* source = nullptr;
    BenchSink* sink = nullptr;
    IBaseFilter* filter = nullptr;
    IFilterGraph2* graph = nullptr;
    IMediaControl* control = nullptr;
    IMemInputPin* input = nullptr;
    bool ok = false;
};

// Samples per second through a running chain around `filter`: batches
// pushed on the benchmark's thread and waited for at the sink, after
// untimed batches of at least kBenchWarmUpSamples in all.
inline void ChainThroughput(benchmark::State& state, IBaseFilter* filter, long batch)
{
    const bool large = state.range(0) != 0;
    const LONG bytes = large ? kFrameBytes : 64;
    Chain chain(filter, large);
    if (!chain.ok)
        state.SkipWithError("the chain did not start");
    REFERENCE_TIME t = 0;
    long pushed = 0;
    // Untimed batches first, each one waited for as the timed ones are: a
    // filter that holds fewer than kBenchWarmUpSamples drops none of them.
    while (pushed < kBenchWarmUpSamples) {
        for (long i = 0; i < batch; ++i, t += 400000)
            chain.Push(t, bytes);
        pushed += batch;
        chain.WaitReceived(pushed);
    }
    for (auto _ : state) {
        for (long i = 0; i < batch; ++i, t += 400000)
            chain.Push(t, bytes);
        pushed += batch;
        chain.WaitReceived(pushed);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * bytes);
    state.SetLabel(large ? "1080p YUY2" : "64 bytes");
}

// Runs a command; its wall time in seconds and peak resident kilobytes.
inline double RunChild(const std::string& command, long* maxRssKb = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (maxRssKb)
        *maxRssKb = usage.ru_maxrss;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// fakesrc of `buffers` of `size` bytes through `queue` holding `limit` into
// `sink`; `fill` is fakesrc's filltype: "zero" writes every buffer (the
// burst's pages are resident), "nothing" leaves its heap memory as it is,
// as the chain's source reuses its buffers without writing them.
inline std::string GstPipeline(const char* queue, long buffers, long size, long limit,
                               const char* sink = "fakesink sync=false", const char* fill = "zero")
{
    return std::string("gst-launch-1.0 -q fakesrc num-buffers=") + std::to_string(buffers) +
           " sizetype=fixed filltype=" + fill + " sizemax=" + std::to_string(size) + " ! " + queue +
           " max-size-buffers=" + std::to_string(limit) + " max-size-bytes=0 max-size-time=0 ! " + sink +
           " >/dev/null 2>&1";
}

// Samples per second of a gst-launch-1.0 pipeline (launch cost subtracted):
// `count` samples of `size` bytes through `queue` holding `limit`.
inline void GstThroughput(benchmark::State& state, const char* queue, long size, long count, long limit)
{
    if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) {
        state.SkipWithError("gst-launch-1.0 is not installed (scripts/deps.sh bench)");
        return;
    }
    const char* sink = "fakesink sync=false";
    const double launch = RunChild(GstPipeline(queue, 1, size, limit, sink, "nothing"));
    for (auto _ : state) {
        const double total = RunChild(GstPipeline(queue, count, size, limit, sink, "nothing"));
        state.SetIterationTime(std::max(total - launch, 1e-6));
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * size);
    state.SetLabel(size == kFrameBytes ? "1080p YUY2" : "64 bytes");
}

// The process's minor page faults so far.
inline long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

inline long StatusKb(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long value = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, field, n) == 0)
            value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}

// The main of a benchmark with a burst child: `--burst-child` runs the
// child's part alone, anything else the benchmarks.
inline int RunBenchmarksOrBurstChild(int argc, char** argv, int (*burstChild)())
{
    if (argc > 1 && std::strcmp(argv[1], "--burst-child") == 0)
        return burstChild();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace
