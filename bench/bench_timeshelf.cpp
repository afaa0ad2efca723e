// The stream buffer's throughput and memory, beside GStreamer's queue and
// queue2 (gst-launch-1.0 in a child process, in the same run) and with the
// framework's in-place test filter as the floor.
//
// Throughput: samples per second through source -> filter -> dropping sink
// (the stream buffer at position 0, preallocated, delivering from its output
// thread), for a 64-byte payload and 1080p YUY2 frames. GStreamer:
//   fakesrc num-buffers=K sizetype=fixed sizemax=S ! queue max-size-buffers=N
//   max-size-bytes=0 max-size-time=0 ! fakesink sync=false
// and the same with queue2; the launch cost (K=1) is subtracted.
//
// Memory: the peak resident size above the idle process under a burst of
// 4N frames into a slow sink, each pipeline in a child process; GStreamer
// slows its sink with identity sleep-time.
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
#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "bench_graph.h"
#include "holdtank.h"
#include "inplace_filter.h"
#include "platform/graph.h"
#include "platform/time.h"

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr LONG kFrameBytes = kFrameWidth * kFrameHeight * 2;
// N, the frames the buffer (and GStreamer's queue) holds.
constexpr LONG kSmallLimit = 1000;
constexpr LONG kLargeLimit = 16;

// 64 bytes: a YUY2 frame of 8 x 4; else 1080p.
AM_MEDIA_TYPE* FrameType(bool large)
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

// Counts each sample and drops it, optionally after a pause (a slow
// renderer); the stream buffer delivers from its own thread.
class CountingSink;
class CountingSinkIn : public CInputPin<CountingSinkIn, CountingSink, CMTSingle> {};
class CountingSink : public CBaseFilter<CountingSink> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    std::atomic<long> received{0};
    DWORD delay = 0;  // milliseconds per sample
    HRESULT FinalConstruct()
    {
        auto* p = new CComObject<CountingSinkIn>();
        static_cast<IPin*>(p)->AddRef();
        p->SetName("In");
        m_pIn = p;
        return S_OK;
    }
    ~CountingSink() override
    {
        m_pIn->Detach();
        static_cast<IPin*>(m_pIn)->Release();
    }
    HRESULT GetPin(int i, IPin** pp)
    {
        *pp = nullptr;
        return i == 0 ? static_cast<IPin*>(m_pIn)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pp)) : S_FALSE;
    }
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt) { return pmt && pmt->majortype != GUID_NULL; }
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT OnJoinFilterGraph(bool joining)
    {
        m_pIn->SetFilter(joining ? this : nullptr);
        return S_OK;
    }
    HRESULT ChangeState(FILTER_STATE s, REFERENCE_TIME t) { return SetState(s, t); }
    HRESULT Receive(int, IMediaSample* s)
    {
        benchmark::DoNotOptimize(s->GetActualDataLength());
        if (delay)
            Sleep(delay);
        received.fetch_add(1, std::memory_order_release);
        return S_OK;
    }
    HRESULT EndOfStream(int) { return S_OK; }
    HRESULT BeginFlush(int) { return S_OK; }
    HRESULT EndFlush(int) { return S_OK; }
    HRESULT NewSegment(int, REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return S_OK; }
    HRESULT GetAllocator(int, IMemAllocator**) { return VFW_E_NO_ALLOCATOR; }
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
    CountingSinkIn* m_pIn = nullptr;
};

// source -> filter -> sink in a running graph.
struct Chain {
    Chain(IBaseFilter* middle, bool large, LONG frames, DWORD sinkDelay = 0)
    {
        source = Make<BenchSource>();
        source->type = FrameType(large);
        source->cbBuffer = static_cast<LONG>(FrameType(large)->lSampleSize);
        sink = Make<CountingSink>();
        sink->delay = sinkDelay;
        filter = middle;
        ITimeshelf* shelf = nullptr;
        if (SUCCEEDED(filter->QueryInterface(IID_ITimeshelf, reinterpret_cast<void**>(&shelf)))) {
            shelf->SetBufferSize(eTHTF_Frames, frames);
            shelf->Release();
        }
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
    HRESULT Push(REFERENCE_TIME t, LONG bytes)
    {
        IMediaSample* s = nullptr;
        HRESULT hr = source->m_pOut->GetAllocator()->GetBuffer(&s, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* p = nullptr;
        s->GetPointer(&p);
        bytes = std::min(bytes, s->GetSize());
        std::memset(p, static_cast<int>(t & 0xFF), static_cast<size_t>(bytes));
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
    CountingSink* sink = nullptr;
    IBaseFilter* filter = nullptr;
    IFilterGraph2* graph = nullptr;
    IMediaControl* control = nullptr;
    IMemInputPin* input = nullptr;
    bool ok = false;
};

IBaseFilter* NewFilter(bool inPlace)
{
    if (inPlace)
        return Make<CTestInPlaceT<FrameworkAnsi>>()->GetBaseFilter();
    return Make<timeshelf2::CCoHoldtank>()->GetBaseFilter();
}

// Samples per second: batches pushed and waited for at the sink.
void Throughput(benchmark::State& state, bool inPlace)
{
    const bool large = state.range(0) != 0;
    const LONG bytes = large ? kFrameBytes : 64;
    // Batches smaller than N: at position 0 nothing is dropped.
    const long batch = large ? 16 : 512;
    IBaseFilter* filter = NewFilter(inPlace);
    {
        Chain chain(filter, large, large ? kLargeLimit : kSmallLimit);
        if (!chain.ok)
            state.SkipWithError("the chain did not start");
        REFERENCE_TIME t = 0;
        long pushed = 0;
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
    filter->Release();
}

void BM_Timeshelf2(benchmark::State& state) { Throughput(state, false); }
void BM_InPlaceFloor(benchmark::State& state) { Throughput(state, true); }
BENCHMARK(BM_Timeshelf2)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();
BENCHMARK(BM_InPlaceFloor)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();

// Runs a command; its wall time in seconds and peak resident kilobytes.
double RunChild(const std::string& command, long* maxRssKb = nullptr)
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

std::string GstPipeline(const char* queue, long buffers, long size, long limit, const char* sink = "fakesink sync=false")
{
    return std::string("gst-launch-1.0 -q fakesrc num-buffers=") + std::to_string(buffers) +
           " sizetype=fixed filltype=zero sizemax=" + std::to_string(size) + " ! " + queue +
           " max-size-buffers=" + std::to_string(limit) + " max-size-bytes=0 max-size-time=0 ! " + sink +
           " >/dev/null 2>&1";
}

void GstThroughput(benchmark::State& state, const char* queue)
{
    if (std::system("command -v gst-launch-1.0 >/dev/null 2>&1") != 0) {
        state.SkipWithError("gst-launch-1.0 is not installed (scripts/deps.sh bench)");
        return;
    }
    const bool large = state.range(0) != 0;
    const long size = large ? kFrameBytes : 64;
    const long count = large ? 2000 : 200000;
    const long limit = large ? kLargeLimit : kSmallLimit;
    const double launch = RunChild(GstPipeline(queue, 1, size, limit));
    for (auto _ : state) {
        const double total = RunChild(GstPipeline(queue, count, size, limit));
        state.SetIterationTime(std::max(total - launch, 1e-6));
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * count * size);
    state.SetLabel(large ? "1080p YUY2" : "64 bytes");
}

void BM_GstQueue(benchmark::State& state) { GstThroughput(state, "queue"); }
void BM_GstQueue2(benchmark::State& state) { GstThroughput(state, "queue2"); }
BENCHMARK(BM_GstQueue)->Arg(0)->Arg(1)->ArgName("1080p")->UseManualTime()->Iterations(3);
BENCHMARK(BM_GstQueue2)->Arg(0)->Arg(1)->ArgName("1080p")->UseManualTime()->Iterations(3);

// ---- memory

constexpr long kBurstLimit = 16;  // N

long StatusKb(const char* field)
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

// In the child: 4N 1080p frames into a slow sink through the stream buffer
// holding N; prints the idle and the peak resident kilobytes.
int BurstChild()
{
    const long idle = StatusKb("VmRSS:");
    IBaseFilter* filter = NewFilter(false);
    {
        Chain chain(filter, true, kBurstLimit, 5);
        for (long i = 0; i < 4 * kBurstLimit; ++i)
            chain.Push(i * 400000, kFrameBytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    filter->Release();
    std::printf("%ld %ld\n", idle, StatusKb("VmHWM:"));
    return 0;
}

void BM_BurstPeakResident(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));  // 0 ours, 1 queue, 2 queue2
    const double frameMb = kFrameBytes / 1048576.0;
    double aboveMb = 0;
    for (auto _ : state) {
        if (which == 0) {
            char self[4096] = {0};
            ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
            FILE* p = popen((std::string(self, n > 0 ? static_cast<size_t>(n) : 0) + " --burst-child").c_str(), "r");
            long idle = 0, peak = 0;
            if (!p || std::fscanf(p, "%ld %ld", &idle, &peak) != 2)
                state.SkipWithError("the burst child failed");
            if (p)
                pclose(p);
            aboveMb = (peak - idle) / 1024.0;
        } else {
            long idle = 0, peak = 0;
            RunChild(GstPipeline(which == 1 ? "queue" : "queue2", 1, kFrameBytes, kBurstLimit), &idle);
            RunChild(GstPipeline(which == 1 ? "queue" : "queue2", 4 * kBurstLimit, kFrameBytes, kBurstLimit,
                                 "identity sleep-time=5000 ! fakesink sync=false"),
                     &peak);
            aboveMb = (peak - idle) / 1024.0;
        }
    }
    // N blocks, the source's 4 buffers and the output's 3.
    const double budgetMb = (kBurstLimit + 4 + 3) * frameMb;
    state.counters["above_idle_MB"] = aboveMb;
    state.counters["N_blocks_MB"] = kBurstLimit * frameMb;
    state.counters["ratio_to_budget"] = aboveMb / budgetMb;
    state.SetLabel(which == 0 ? "Timeshelf2" : which == 1 ? "gst queue" : "gst queue2");
}
BENCHMARK(BM_BurstPeakResident)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--burst-child") == 0)
        return BurstChild();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
