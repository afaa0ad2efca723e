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
#include "platform/graph.h"

namespace {

VG_DEFINE_GUID(CLSID_BenchNull, 0x5B1C0D2E, 0x3F4A, 0x4B5C, 0x8D, 0x6E, 0x7F, 0x80, 0x91, 0xA2, 0xB3, 0xC4);

AM_MEDIA_TYPE* BenchType()
{
    static AM_MEDIA_TYPE mt = [] {
        AM_MEDIA_TYPE t;
        PrepareMediaType(&t, &MEDIATYPE_Stream, &GUID_NULL);
        return t;
    }();
    return &mt;
}

// ---- source: one output pin with its own allocator
class BenchSource;
class BenchSourceOut : public COutputPin<BenchSourceOut, BenchSource, CMTSingleEx>,
                       public CStdAllocator<BenchSourceOut> {
public:
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** pp)
    {
        *pp = nullptr;
        return index == 0 ? CloneMediaTypeTo(BenchType(), pp) : S_FALSE;
    }
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* p)
    {
        if (p->cBuffers < 4)
            p->cBuffers = 4;
        if (p->cbBuffer < 256)
            p->cbBuffer = 256;
    }
};

class BenchSource : public CBaseFilter<BenchSource> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    HRESULT FinalConstruct()
    {
        auto* p = new CComObject<BenchSourceOut>();
        static_cast<IPin*>(p)->AddRef();
        p->SetName("Out");
        m_pOut = p;
        return S_OK;
    }
    ~BenchSource() override
    {
        m_pOut->SetFilter(nullptr);
        static_cast<IPin*>(m_pOut)->Release();
    }
    HRESULT GetPin(int i, IPin** pp)
    {
        *pp = nullptr;
        if (i != 0)
            return S_FALSE;
        return static_cast<IPin*>(m_pOut)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pp));
    }
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt) { return pmt && pmt->majortype == MEDIATYPE_Stream; }
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT OnQualityNotify(int, IBaseFilter*, Quality) { return S_OK; }
    HRESULT TryUpstreamTypes(int, IPin*) { return VFW_E_NO_ACCEPTABLE_TYPES; }
    HRESULT OnJoinFilterGraph(bool joining)
    {
        m_pOut->SetFilter(joining ? this : nullptr);
        return S_OK;
    }
    HRESULT ChangeState(FILTER_STATE s, REFERENCE_TIME t)
    {
        HRESULT hr = m_pOut->CommitAllocator(s != State_Stopped);
        return FAILED(hr) ? hr : SetState(s, t);
    }
    BenchSourceOut* m_pOut = nullptr;
};

// ---- sink: takes every sample
class BenchSink;
class BenchSinkIn : public CInputPin<BenchSinkIn, BenchSink, CMTSingle> {};
class BenchSink : public CBaseFilter<BenchSink> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    bool offerAllocator = false;
    HRESULT FinalConstruct()
    {
        auto* p = new CComObject<BenchSinkIn>();
        static_cast<IPin*>(p)->AddRef();
        p->SetName("In");
        m_pIn = p;
        return S_OK;
    }
    ~BenchSink() override
    {
        m_pIn->Detach();
        static_cast<IPin*>(m_pIn)->Release();
    }
    HRESULT GetPin(int i, IPin** pp)
    {
        *pp = nullptr;
        if (i != 0)
            return S_FALSE;
        return static_cast<IPin*>(m_pIn)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pp));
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
        return S_OK;
    }
    HRESULT EndOfStream(int) { return S_OK; }
    HRESULT BeginFlush(int) { return S_OK; }
    HRESULT EndFlush(int) { return S_OK; }
    HRESULT NewSegment(int, REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return S_OK; }
    HRESULT GetAllocator(int, IMemAllocator** pp) { return offerAllocator ? CreateMemoryAllocatorT(pp) : VFW_E_NO_ALLOCATOR; }
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
    BenchSinkIn* m_pIn = nullptr;
};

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

template <class T>
T* Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::Create(nullptr, &p);
    return p;
}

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
    REFERENCE_TIME t = 0;
    {
        IMediaSample* s = nullptr;
        allocator->GetBuffer(&s, nullptr, nullptr, 0);
        HRESULT hr = input->Receive(s);
        s->Release();
        if (hr != S_OK || copyMode != filter->IsCopyMode())
            state.SkipWithError("the chain does not pass samples as set up");
    }
    for (auto _ : state) {
        IMediaSample* s = nullptr;
        allocator->GetBuffer(&s, nullptr, nullptr, 0);
        BYTE* p = nullptr;
        s->GetPointer(&p);
        p[0] = static_cast<BYTE>(t);
        s->SetActualDataLength(16);
        REFERENCE_TIME stop = t + 400000;
        s->SetTime(&t, &stop);
        t = stop;
        benchmark::DoNotOptimize(input->Receive(s));
        s->Release();
    }
    state.SetItemsProcessed(state.iterations());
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
