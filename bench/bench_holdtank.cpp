// The ring buffer's throughput and memory beside GStreamer's queue
// (gst-launch-1.0 in a child process, in the same run), and in ring mode
// beside the framework's in-place test filter as the floor.
//
// Throughput: samples per second through source -> filter -> dropping sink
// for a 64-byte payload and 1080p YUY2 frames: with buffering (delivered by
// the output thread) beside
//   fakesrc num-buffers=K sizetype=fixed sizemax=S ! queue max-size-buffers=16
//   max-size-bytes=0 max-size-time=0 ! fakesink sync=false
// (both pass references; the launch cost, K=1, is subtracted), and in ring
// mode (delivered on the streaming thread) beside the in-place floor.
//
// Memory: the peak resident size above the idle process under a burst of 64
// 1080p frames into a slow sink, each in a child process; GStreamer slows
// its sink with identity sleep-time.
#include "bench_pipeline.h"
#include "holdtank.h"
#include "inplace_filter.h"

namespace {

constexpr long kQueueBuffers = 16;  // the ring size, and queue's max-size-buffers

enum Mode { kBuffering, kRing, kFloor };

IBaseFilter* NewFilter(Mode mode)
{
    if (mode == kFloor)
        return Make<CTestInPlaceT<FrameworkAnsi>>()->GetBaseFilter();
    auto* tank = Make<holdtank::CCoHoldtank>();
    tank->EnableRingMode(mode == kRing);
    return tank->GetBaseFilter();
}

void Throughput(benchmark::State& state, Mode mode)
{
    IBaseFilter* filter = NewFilter(mode);
    ChainThroughput(state, filter, state.range(0) != 0 ? 16 : 512);
    filter->Release();
}

void BM_HoldtankBuffering(benchmark::State& state)
{
    Throughput(state, kBuffering);
}
void BM_HoldtankRing(benchmark::State& state)
{
    Throughput(state, kRing);
}
void BM_InPlaceFloor(benchmark::State& state)
{
    Throughput(state, kFloor);
}
void BM_GstQueue(benchmark::State& state)
{
    const bool large = state.range(0) != 0;
    GstThroughput(state, "queue", large ? kFrameBytes : 64, large ? 2000 : 200000, kQueueBuffers);
}
BENCHMARK(BM_HoldtankBuffering)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();
BENCHMARK(BM_GstQueue)->Arg(0)->Arg(1)->ArgName("1080p")->UseManualTime()->Iterations(3);
BENCHMARK(BM_HoldtankRing)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();
BENCHMARK(BM_InPlaceFloor)->Arg(0)->Arg(1)->ArgName("1080p")->UseRealTime();

// ---- memory

// In the child: 64 1080p frames into a slow sink through the ring buffer;
// prints the idle and the peak resident kilobytes.
int BurstChild()
{
    const long idle = StatusKb("VmRSS:");
    IBaseFilter* filter = NewFilter(kBuffering);
    {
        Chain chain(filter, true, 5);
        for (long i = 0; i < 4 * kQueueBuffers; ++i)
            chain.Push(i * 400000, kFrameBytes);
        chain.WaitReceived(4 * kQueueBuffers);
    }
    filter->Release();
    std::printf("%ld %ld\n", idle, StatusKb("VmHWM:"));
    return 0;
}

void BM_BurstPeakResident(benchmark::State& state)
{
    const bool ours = state.range(0) == 0;
    double aboveMb = 0;
    for (auto _ : state) {
        long idle = 0, peak = 0;
        if (ours) {
            char self[4096] = {0};
            ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
            FILE* p = popen((std::string(self, n > 0 ? static_cast<size_t>(n) : 0) + " --burst-child").c_str(), "r");
            if (!p || std::fscanf(p, "%ld %ld", &idle, &peak) != 2)
                state.SkipWithError("the burst child failed");
            if (p)
                pclose(p);
        } else {
            RunChild(GstPipeline("queue", 1, kFrameBytes, kQueueBuffers), &idle);
            RunChild(GstPipeline("queue", 4 * kQueueBuffers, kFrameBytes, kQueueBuffers,
                                 "identity sleep-time=5000 ! fakesink sync=false"),
                     &peak);
        }
        aboveMb = (peak - idle) / 1024.0;
    }
    state.counters["above_idle_MB"] = aboveMb;
    state.SetLabel(ours ? "Holdtank" : "gst queue");
}
BENCHMARK(BM_BurstPeakResident)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOrBurstChild(argc, argv, &BurstChild);
}
