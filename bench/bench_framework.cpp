// Per-sample overhead of the filter framework: samples per second through
// source -> in-place filter -> sink with a tiny payload, on one thread (the
// source's streaming thread is the benchmark loop). The sink takes each
// sample and drops it; the filter passes it through in place, or copies it
// when its output holds another allocator.
#include <benchmark/benchmark.h>

#include <cstring>
#include "bench_support.h"
#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "framework/transfilter.h"
#include "bench_graph.h"
#include "platform/graph.h"

namespace {

// ---- the in-place filter
class BenchFilter;
class BenchFilterIn : public CInputPin<BenchFilterIn, BenchFilter, CMTSingleEx> {};
class BenchFilterOut : public COutputPin<BenchFilterOut, BenchFilter, CMTSingleEx>,
                       public CTransInPlaceAllocator<BenchFilterOut> {};
class BenchFilter : public CTransInPlaceFilter<BenchFilter, BenchFilterIn, BenchFilterOut> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    HRESULT FinalConstruct() { return CreatePins(u"In", u"Out"); }
    HRESULT Receive(int, IMediaSample* s)
    {
        if (!IsCopyMode())
            return OutputPin()->Deliver(s);
        IMediaSample* copy = nullptr;
        HRESULT hr = OutputPin()->GetAllocator()->GetBuffer(&copy, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE *from = nullptr, *to = nullptr;
        s->GetPointer(&from);
        copy->GetPointer(&to);
        std::memcpy(to, from, static_cast<size_t>(s->GetActualDataLength()));
        copy->SetActualDataLength(s->GetActualDataLength());
        REFERENCE_TIME a = 0, b = 0;
        s->GetTime(&a, &b);
        copy->SetTime(&a, &b);
        hr = OutputPin()->Deliver(copy);
        copy->Release();
        return hr;
    }
};

void BM_SamplePerSecond(benchmark::State& state)
{
    const bool copyMode = state.range(0) != 0;
    BenchSource* source = Make<BenchSource>();
    BenchFilter* filter = Make<BenchFilter>();
    BenchSink* sink = Make<BenchSink>();
    sink->offerAllocator = copyMode;
    IFilterGraph2* graph = nullptr;
    VgCreateFilterGraph(&graph);
    graph->AddFilter(source->GetBaseFilter(), u"Source");
    graph->AddFilter(filter->GetBaseFilter(), u"Filter");
    graph->AddFilter(sink->GetBaseFilter(), u"Sink");
    graph->ConnectDirect(source->m_pOut, filter->InputPin(), nullptr);
    graph->ConnectDirect(filter->OutputPin(), sink->m_pIn, nullptr);
    if (copyMode) {
        // Upstream moves to a read-only allocator too small for the output's
        // connection: the output keeps its own and the filter copies.
        IMemAllocator* other = nullptr;
        CreateMemoryAllocatorT(&other);
        ALLOCATOR_PROPERTIES req{4, 100, 1, 0}, actual{};
        other->SetProperties(&req, &actual);
        static_cast<IMemInputPin*>(filter->InputPin())->NotifyAllocator(other, TRUE);
        other->Release();
    }
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    control->Run();
    IMemAllocator* allocator = copyMode ? filter->InputPin()->GetHeldAllocator() : source->m_pOut->GetAllocator();
    allocator->Commit();
    IMemInputPin* input = filter->InputPin();
    {
        IMediaSample* s = nullptr;
        allocator->GetBuffer(&s, nullptr, nullptr, 0);
        HRESULT hr = input->Receive(s);
        s->Release();
        if (hr != S_OK || copyMode != filter->IsCopyMode())
            state.SkipWithError("the chain does not pass samples as set up");
    }
    DeliverBenchSamples(state, allocator, input, 16);
    state.SetLabel(copyMode ? "copy mode" : "in place");
    allocator->Decommit();
    control->Stop();
    control->Release();
    graph->Release();
    source->GetBaseFilter()->Release();
    filter->GetBaseFilter()->Release();
    sink->GetBaseFilter()->Release();
}
BENCHMARK(BM_SamplePerSecond)->Arg(0)->Arg(1)->ArgName("copy");

// The same sample handling without the framework: allocator round trip only.
void BM_AllocatorRoundTrip(benchmark::State& state)
{
    IMemAllocator* a = nullptr;
    CreateMemoryAllocatorT(&a);
    ALLOCATOR_PROPERTIES req{4, 256, 1, 0}, actual{};
    a->SetProperties(&req, &actual);
    a->Commit();
    REFERENCE_TIME t = 0;
    vgbench::RunItems(state, 1, [&] {
        IMediaSample* s = nullptr;
        a->GetBuffer(&s, nullptr, nullptr, 0);
        s->SetActualDataLength(16);
        REFERENCE_TIME stop = t + 400000;
        s->SetTime(&t, &stop);
        t = stop;
        s->Release();
    });
    a->Decommit();
    a->Release();
}
BENCHMARK(BM_AllocatorRoundTrip);

}  // namespace

BENCHMARK_MAIN();
