// Samples per second through source -> Haltgate (playing) -> a sink that
// drops each sample, beside the same graph with the in-place test filter's
// shared object as the floor (a filter that only passes samples on). Both
// are real shared objects, registered into a temporary registry and created
// by class id. No peer library soft-pauses and re-stamps, so the in-place
// floor is the comparison. Payloads: 64 bytes, and 1080p YUY2 frames.
#include <benchmark/benchmark.h>

#include "bench_graph.h"
#include "framework/raw_format.h"

namespace {

// {5492A494-139D-497F-AE58-D467C2B1BFE8} Haltgate, {7A3C5E11-...} the test in-place filter.
VG_DEFINE_GUID(CLSID_Haltgate, 0x5492A494, 0x139D, 0x497F, 0xAE, 0x58, 0xD4, 0x67, 0xC2, 0xB1, 0xBF, 0xE8);
VG_DEFINE_GUID(CLSID_InPlace, 0x7A3C5E11, 0x2B4D, 0x4F6A, 0x8C, 0x9E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51);

BenchRegistered& Registry()
{
    static BenchRegistered r(VG_REGSVR_TOOL, {VG_HALTGATE_SO, VG_TEST_INPLACE_SO});
    return r;
}

void BM_Graph(benchmark::State& state, const CLSID& clsid, bool frames)
{
    if (!Registry().ok) {
        state.SkipWithError("regsvr failed");
        return;
    }
    AM_MEDIA_TYPE video;
    PrepareMediaType(&video, nullptr, nullptr);
    InitRawVideoMediaType(&video, MEDIASUBTYPE_YUY2.Data1, &FORMAT_VideoInfo, 1920, 1080, 1920);
    RunBenchGraph(state, clsid, frames ? &video : nullptr, frames ? 1920 * 1080 * 2 : 64);
    FreeMediaTypeContents(&video);
}

BENCHMARK_CAPTURE(BM_Graph, inplace_floor_64B, CLSID_InPlace, false);
BENCHMARK_CAPTURE(BM_Graph, haltgate_64B, CLSID_Haltgate, false);
BENCHMARK_CAPTURE(BM_Graph, inplace_floor_1080p_YUY2, CLSID_InPlace, true);
BENCHMARK_CAPTURE(BM_Graph, haltgate_1080p_YUY2, CLSID_Haltgate, true);

}  // namespace

BENCHMARK_MAIN();
