// The sample round trip of the framework's allocators: GetBuffer and the
// sample's Release, for the one-block and the greedy strategy, beside a plain
// malloc/free of the same bytes.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "bench_support.h"
#include "framework/allocator_memory.h"

namespace {

using Create = HRESULT (*)(IMemAllocator**);

IMemAllocator* Committed(Create create, LONG buffers, LONG bytes)
{
    IMemAllocator* a = nullptr;
    if (create(&a) != S_OK)
        return nullptr;
    ALLOCATOR_PROPERTIES req{buffers, bytes, 16, 0}, act{};
    if (a->SetProperties(&req, &act) != S_OK || a->Commit() != S_OK) {
        a->Release();
        return nullptr;
    }
    return a;
}

// One sample out at a time: GetBuffer + Release.
void RoundTrip(benchmark::State& state, Create create)
{
    const LONG bytes = static_cast<LONG>(state.range(0));
    IMemAllocator* a = Committed(create, 4, bytes);
    if (!a) {
        state.SkipWithError("allocator");
        return;
    }
    vgbench::RunItems(state, 1, [&] {
        IMediaSample* s = nullptr;
        a->GetBuffer(&s, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(s);
        s->Release();
    });
    a->Decommit();
    a->Release();
}

// All buffers out, then all back (the greedy strategy commits and releases
// block memory on this path).
void Cycle(benchmark::State& state, Create create)
{
    const LONG bytes = static_cast<LONG>(state.range(0));
    constexpr LONG kBuffers = 4;
    IMemAllocator* a = Committed(create, kBuffers, bytes);
    if (!a) {
        state.SkipWithError("allocator");
        return;
    }
    IMediaSample* s[kBuffers] = {};
    vgbench::RunItems(state, kBuffers, [&] {
        for (auto& x : s)
            a->GetBuffer(&x, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(s);
        for (auto& x : s)
            x->Release();
    });
    a->Decommit();
    a->Release();
}

void MallocFree(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0));
    vgbench::RunItems(state, 1, [&] {
        void* p = std::malloc(bytes);
        benchmark::DoNotOptimize(p);
        std::free(p);
    });
}

void MallocFreeCycle(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0));
    void* p[4] = {};
    vgbench::RunItems(state, 4, [&] {
        for (auto& x : p)
            x = std::malloc(bytes);
        benchmark::DoNotOptimize(p);
        for (auto& x : p)
            std::free(x);
    });
}

}  // namespace

BENCHMARK_CAPTURE(RoundTrip, block, &CreateMemoryAllocatorT)->Arg(4096)->Arg(829440);
BENCHMARK_CAPTURE(RoundTrip, greedy, &CreateGreedAllocator)->Arg(4096)->Arg(829440);
BENCHMARK(MallocFree)->Arg(4096)->Arg(829440);
BENCHMARK_CAPTURE(Cycle, block, &CreateMemoryAllocatorT)->Arg(4096)->Arg(829440);
BENCHMARK_CAPTURE(Cycle, greedy, &CreateGreedAllocator)->Arg(4096)->Arg(829440);
BENCHMARK(MallocFreeCycle)->Arg(4096)->Arg(829440);

BENCHMARK_MAIN();
