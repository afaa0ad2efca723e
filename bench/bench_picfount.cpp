// Frames per second of a 1080p still from the still-picture source (the real
// libPicfount.so, registered into a temporary registry and created by class
// id) into a sink that drops every sample, beside a plain memcpy of the same
// frame: every sample is one copy of the cached frame, so the copy is the
// floor. The source's own thread delivers; an iteration is a batch of
// frames at the sink, timed from the arrival of the frame before it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "bench_graph.h"
#include "picfount_iface.h"

namespace {

BenchRegistered& Registry()
{
    static BenchRegistered r(VG_REGSVR_TOOL, {VG_PICFOUNT_SO});
    return r;
}

constexpr int kWidth = 1920, kHeight = 1080;
constexpr long kBatch = 16;

void BM_PicfountFrames(benchmark::State& state, const WCHAR* fourcc, int bytesPerPixel)
{
    if (!Registry().ok) {
        state.SkipWithError("regsvr failed");
        return;
    }
    IBaseFilter* filter = nullptr;
    IFilterGraph2* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CoPicfount, nullptr, CLSCTX_INPROC_SERVER, &filter)) ||
        FAILED(VgCreateFilterGraph(&graph))) {
        state.SkipWithError("the filter could not be created");
        if (filter)
            filter->Release();
        return;
    }
    IPicfount* picfount = nullptr;
    filter->QueryInterface(IID_IPicfount, reinterpret_cast<void**>(&picfount));
    BSTR name = SysAllocString(fourcc);
    BSTR picture = SysAllocString(u"blue");
    picfount->SetOutputFormat(name, kWidth, kHeight);
    picfount->SetPicture(picture);
    SysFreeString(name);
    SysFreeString(picture);

    BenchSink* sink = Make<BenchSink>();
    graph->AddFilter(filter, u"Picfount");
    graph->AddFilter(sink->GetBaseFilter(), u"Sink");
    IPin* out = nullptr;
    filter->FindPin(u"Video Out", &out);
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    HRESULT hr = graph->ConnectDirect(out, sink->m_pIn, nullptr);
    if (SUCCEEDED(hr))
        hr = control->Run();
    if (FAILED(hr)) {
        state.SkipWithError("the graph does not run");
    } else {
        // One iteration is a batch of frames, timed from the first frame's
        // arrival to the last one's; the waiting thread sleeps between polls
        // so that it does not take the streaming thread's processor.
        long next = sink->received.load(std::memory_order_acquire);
        auto wait = [&](long n) {
            while (sink->received.load(std::memory_order_acquire) < n)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        };
        // Untimed: both of the source's buffers filled and delivered a few
        // times, so that their pages are resident.
        wait(next + 2 * kBatch);
        next = sink->received.load(std::memory_order_acquire);
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            wait(next + kBatch);
            const long reached = sink->received.load(std::memory_order_acquire);
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count() * static_cast<double>(kBatch) /
                                   static_cast<double>(reached - next));
            next = reached;
        }
        state.SetItemsProcessed(state.iterations() * kBatch);
        state.SetBytesProcessed(state.iterations() * kBatch * kWidth * kHeight * bytesPerPixel);
    }
    control->Stop();
    control->Release();
    out->Release();
    picfount->Release();
    graph->Release();
    filter->Release();
    sink->GetBaseFilter()->Release();
}

void BM_MemcpyFrame(benchmark::State& state, int bytesPerPixel)
{
    const size_t n = static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(bytesPerPixel);
    std::vector<BYTE> src(n, 0x5A);
    // Two targets, as the source's allocator alternates two buffers.
    std::vector<BYTE> dst[2] = {std::vector<BYTE>(n), std::vector<BYTE>(n)};
    size_t i = 0;
    for (auto _ : state) {
        for (long k = 0; k < kBatch; ++k) {
            std::memcpy(dst[i].data(), src.data(), n);
            benchmark::DoNotOptimize(dst[i].data());
            i ^= 1;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBatch * n));
}

BENCHMARK_CAPTURE(BM_MemcpyFrame, memcpy_1080p_YUY2, 2)->UseRealTime();
BENCHMARK_CAPTURE(BM_PicfountFrames, picfount_1080p_YUY2, u"YUY2", 2)->UseManualTime();
BENCHMARK_CAPTURE(BM_MemcpyFrame, memcpy_1080p_RGB32, 4)->UseRealTime();
BENCHMARK_CAPTURE(BM_PicfountFrames, picfount_1080p_RGB32, u"RGB32", 4)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
