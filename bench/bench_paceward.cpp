// Samples per second through source -> Paceward -> a sink that drops each
// sample, beside the same graph with the in-place test filter's shared
// object as the floor. Paceward keeps the rate against the graph's clock with
// every sample already due (a time ahead far beyond the stream), so each
// sample reads the clock and no advise waits. Pacing against a clock is not
// queueing, so no queue element of a peer library compares; the in-place
// floor does. Payloads: 64 bytes and 1080p YUY2 frames; and 100 ms PCM
// buffers that Paceward re-cuts into 10 ms pieces (items: pieces delivered).
#include <benchmark/benchmark.h>

#include "bench_graph.h"
#include "framework/raw_format.h"
#include "platform/clock.h"
#include "paceward_iface.h"

namespace {

VG_DEFINE_GUID(CLSID_InPlace, 0x7A3C5E11, 0x2B4D, 0x4F6A, 0x8C, 0x9E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51);

BenchRegistered& Registry()
{
    static BenchRegistered r(VG_REGSVR_TOOL, {VG_PACEWARD_SO, VG_TEST_INPLACE_SO});
    return r;
}

void AllDue(IBaseFilter* filter)
{
    IPaceward* pace = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IPaceward, reinterpret_cast<void**>(&pace)))) {
        pace->SetTimeAhead(int64_t{1} << 60);
        pace->Release();
    }
}

enum class Payload { Small, Frames, Pcm };

void BM_Graph(benchmark::State& state, const CLSID& clsid, Payload payload)
{
    if (!Registry().ok) {
        state.SkipWithError("regsvr failed");
        return;
    }
    AM_MEDIA_TYPE type;
    PrepareMediaType(&type, nullptr, nullptr);
    LONG bytes = 64;
    int items = 1;
    if (payload == Payload::Frames) {
        InitRawVideoMediaType(&type, MEDIASUBTYPE_YUY2.Data1, &FORMAT_VideoInfo, 1920, 1080, 1920);
        bytes = 1920 * 1080 * 2;
    } else if (payload == Payload::Pcm) {
        InitAudioMediaType(&type, 48000, 2, 16, 0xFFFFFFFFu);
        bytes = 19200;  // 100 ms
        items = clsid == CLSID_InPlace ? 1 : 10;
    }
    RunBenchGraph(state, clsid, payload == Payload::Small ? nullptr : &type, bytes, AllDue, items);
    FreeMediaTypeContents(&type);
}

// The graph's reference clock read once, as Paceward reads it per sample:
// the floor plus this is the least a paced sample can cost.
void BM_SystemClockGetTime(benchmark::State& state)
{
    IReferenceClock* clock = nullptr;
    if (FAILED(VgCreateSystemClock(&clock))) {
        state.SkipWithError("no system clock");
        return;
    }
    REFERENCE_TIME now = 0;
    for (auto _ : state) {
        clock->GetTime(&now);
        benchmark::DoNotOptimize(now);
    }
    clock->Release();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SystemClockGetTime);
BENCHMARK_CAPTURE(BM_Graph, inplace_floor_64B, CLSID_InPlace, Payload::Small);
BENCHMARK_CAPTURE(BM_Graph, paceward_64B, CLSID_CoPaceward, Payload::Small);
BENCHMARK_CAPTURE(BM_Graph, inplace_floor_1080p_YUY2, CLSID_InPlace, Payload::Frames);
BENCHMARK_CAPTURE(BM_Graph, paceward_1080p_YUY2, CLSID_CoPaceward, Payload::Frames);
BENCHMARK_CAPTURE(BM_Graph, inplace_floor_pcm_100ms, CLSID_InPlace, Payload::Pcm);
BENCHMARK_CAPTURE(BM_Graph, paceward_pcm_10ms_pieces, CLSID_CoPaceward, Payload::Pcm);

}  // namespace

BENCHMARK_MAIN();
