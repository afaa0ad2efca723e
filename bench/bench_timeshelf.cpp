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
#include "bench_pipeline.h"
#include "timeshelf2.h"
#include "inplace_filter.h"

namespace {

// N, the frames the buffer (and GStreamer's queue) holds.
constexpr LONG kSmallLimit = 1000;
constexpr LONG kLargeLimit = 16;

// The stream buffer holding `frames`, or the in-place floor.
IBaseFilter* NewFilter(bool inPlace, LONG frames)
{
    if (inPlace)
        return Make<CTestInPlaceT<FrameworkAnsi>>()->GetBaseFilter();
    auto* shelf = Make<timeshelf2::CCoHoldtank>();
    shelf->SetBufferSize(eTHTF_Frames, frames);
    return shelf->GetBaseFilter();
}

// Batches smaller than N: at position 0 nothing is dropped.
void Throughput(benchmark::State& state, bool inPlace)
{
    const bool large = state.range(0) != 0;
    IBaseFilter* filter = NewFilter(inPlace, large ? kLargeLimit : kSmallLimit);
    ChainThroughput(state, filter, large ? 16 : 512);
    filter->Release();
}

void BM_Timeshelf2(benchmark::State& state)
{
    Throughput(state, false);
}
void BM_InPlaceFloor(benchmark::State& state)
{
    Throughput(state, true);
}
BENCHMARK(BM_Timeshelf2)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();
BENCHMARK(BM_InPlaceFloor)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();

void GstThroughput(benchmark::State& state, const char* queue)
{
    const bool large = state.range(0) != 0;
    GstThroughput(state, queue, large ? kFrameBytes : 64, large ? 2000 : 200000, large ? kLargeLimit : kSmallLimit);
}

void BM_GstQueue(benchmark::State& state)
{
    GstThroughput(state, "queue");
}
void BM_GstQueue2(benchmark::State& state)
{
    GstThroughput(state, "queue2");
}
BENCHMARK(BM_GstQueue)->Arg(0)->Arg(1)->ArgName("1080p")->UseManualTime()->Iterations(3);
BENCHMARK(BM_GstQueue2)->Arg(0)->Arg(1)->ArgName("1080p")->UseManualTime()->Iterations(3);

// ---- memory

constexpr long kBurstLimit = 16;  // N

// In the child: 4N 1080p frames into a slow sink through the stream buffer
// holding N; prints the idle and the peak resident kilobytes.
int BurstChild()
{
    const long idle = StatusKb("VmRSS:");
    IBaseFilter* filter = NewFilter(false, kBurstLimit);
    {
        Chain chain(filter, true, 5);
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
    return RunBenchmarksOrBurstChild(argc, argv, &BurstChild);
}
