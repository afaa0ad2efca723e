// The source and sink of the graph benchmarks: a source whose output pin
// hands out buffers the benchmark loop delivers itself (the loop is the
// streaming thread), and a sink that takes every sample and drops it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <atomic>

#include "framework/allocator_memory.h"
#include "framework/basefilter.h"
#include "framework/inputpin.h"
#include "framework/media_type.h"
#include "framework/outputpin.h"
#include "platform/com.h"
#include "platform/graph.h"
#include "platform/registry.h"
#include "platform/time.h"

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
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** pp);
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* p);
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
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt)
    {
        return pmt && pmt->majortype == (type ? type->majortype : MEDIATYPE_Stream);
    }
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
    const AM_MEDIA_TYPE* type = nullptr;  // null: a MEDIATYPE_Stream type
    LONG cbBuffer = 256;
};

inline HRESULT BenchSourceOut::GetMediaType(int index, AM_MEDIA_TYPE** pp)
{
    *pp = nullptr;
    return index == 0 ? CloneMediaTypeTo(GetFilter()->type ? GetFilter()->type : BenchType(), pp) : S_FALSE;
}

inline void BenchSourceOut::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* p)
{
    if (p->cBuffers < 4)
        p->cBuffers = 4;
    if (p->cbBuffer < GetFilter()->cbBuffer)
        p->cbBuffer = GetFilter()->cbBuffer;
}

// ---- sink: takes every sample
class BenchSink;
class BenchSinkIn : public CInputPin<BenchSinkIn, BenchSink, CMTSingle> {};
class BenchSink : public CBaseFilter<BenchSink> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    bool offerAllocator = false;
    DWORD delay = 0;                // milliseconds per sample (a slow renderer)
    std::atomic<long> received{0};  // samples taken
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
    HRESULT GetAllocator(int, IMemAllocator** pp)
    {
        return offerAllocator ? CreateMemoryAllocatorT(pp) : VFW_E_NO_ALLOCATOR;
    }
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
    BenchSinkIn* m_pIn = nullptr;
};

template <class T>
T* Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::Create(nullptr, &p);
    return p;
}

// Untimed samples delivered before the timed loop of a graph benchmark: each
// allocator in the graph cycles through all of its buffers and every page
// of them is touched, so that the timed loop measures the steady state.
constexpr long kBenchWarmUpSamples = 64;

// The benchmark loop: a buffer of `allocator` with `bytes` of data and the
// next `duration` of times (40 ms by default), delivered to `input`, per
// iteration, after kBenchWarmUpSamples untimed ones.
inline void DeliverBenchSamples(benchmark::State& state, IMemAllocator* allocator, IMemInputPin* input, LONG bytes,
                                REFERENCE_TIME duration = 400000)
{
    REFERENCE_TIME t = 0;
    auto deliver = [&] {
        IMediaSample* s = nullptr;
        allocator->GetBuffer(&s, nullptr, nullptr, 0);
        BYTE* p = nullptr;
        s->GetPointer(&p);
        p[0] = static_cast<BYTE>(t);
        s->SetActualDataLength(bytes);
        REFERENCE_TIME stop = t + duration;
        s->SetTime(&t, &stop);
        t = stop;
        benchmark::DoNotOptimize(input->Receive(s));
        s->Release();
    };
    for (long i = 0; i < kBenchWarmUpSamples; ++i)
        deliver();
    for (auto _ : state)
        deliver();
    state.SetItemsProcessed(state.iterations());
}

// Shared objects registered by regsvr into a temporary registry for the
// whole benchmark run.
struct BenchRegistered {
    BenchRegistered(const char* regsvr, std::initializer_list<const char*> libraries)
    {
        for (const char* so : libraries) {
            const std::string cmd = std::string(regsvr) + " /s " + so;
            if (std::system(cmd.c_str()) != 0)
                ok = false;
        }
    }
    VgScopedRegistry registry;
    bool ok = true;
};

// source -> the filter of class `clsid` -> the dropping sink, running, with
// `bytes` per sample of `type` (null: a stream type) delivered by the loop.
// `configure` sees the filter before the graph connects; each sample counts
// as `itemsPerSample` items and lasts `duration`.
inline void RunBenchGraph(benchmark::State& state, const CLSID& clsid, const AM_MEDIA_TYPE* type, LONG bytes,
                          const std::function<void(IBaseFilter*)>& configure = {}, int itemsPerSample = 1,
                          REFERENCE_TIME duration = 400000)
{
    BenchSource* source = Make<BenchSource>();
    BenchSink* sink = Make<BenchSink>();
    source->type = type;
    source->cbBuffer = bytes;
    IBaseFilter* filter = nullptr;
    IFilterGraph2* graph = nullptr;
    IMediaControl* control = nullptr;
    IPin *in = nullptr, *out = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, &filter)) ||
        FAILED(VgCreateFilterGraph(&graph))) {
        state.SkipWithError("the filter could not be created");
        if (filter)
            filter->Release();
        source->GetBaseFilter()->Release();
        sink->GetBaseFilter()->Release();
        return;
    }
    if (configure)
        configure(filter);
    graph->AddFilter(source->GetBaseFilter(), u"Source");
    graph->AddFilter(filter, u"Filter");
    graph->AddFilter(sink->GetBaseFilter(), u"Sink");
    filter->FindPin(u"In", &in);
    filter->FindPin(u"Out", &out);
    HRESULT hr = graph->ConnectDirect(source->m_pOut, in, nullptr);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, sink->m_pIn, nullptr);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (SUCCEEDED(hr))
        hr = control->Run();
    IMemInputPin* input = nullptr;
    in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    IMemAllocator* allocator = source->m_pOut->GetAllocator();
    if (FAILED(hr) || !allocator)
        state.SkipWithError("the graph does not run");
    if (SUCCEEDED(hr) && allocator) {
        DeliverBenchSamples(state, allocator, input, bytes, duration);
        state.SetItemsProcessed(state.iterations() * itemsPerSample);
    }
    if (control) {
        control->Stop();
        control->Release();
    }
    if (input)
        input->Release();
    in->Release();
    out->Release();
    graph->Release();
    filter->Release();
    source->GetBaseFilter()->Release();
    sink->GetBaseFilter()->Release();
}

}  // namespace
