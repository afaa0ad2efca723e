// In-process graphs for the framework tests: the scripted source, the test
// in-place filter (either build) and the recording sink, joined to the
// platform's graph or to a fake graph that records reconnection requests.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "inplace_filter.h"
#include "platform/com.h"
#include "platform/graph.h"
#include "test_filters.h"

// A graph that only records what the filters ask of it.
class FakeGraph final : public IFilterGraph2 {
public:
    // graph2 decides whether QueryInterface also answers IFilterGraph2 and IGraphBuilder, so tests
    // can offer filters a graph that exposes only IFilterGraph.
    explicit FakeGraph(bool graph2) : m_graph2(graph2) {}
    // One entry per Reconnect or ReconnectEx call: the pin, whether it came through ReconnectEx,
    // and whether that call carried a media type.
    struct Request {
        IPin* pin;
        bool ex;
        bool hadType;
    };
    std::vector<Request> requests;

    // *ppv is cleared first so a refused interface leaves the caller's pointer null.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IFilterGraph ||
            (m_graph2 && (riid == IID_IFilterGraph2 || riid == IID_IGraphBuilder))) {
            *ppv = static_cast<IFilterGraph2*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The count starts at 1 and reaching zero deletes nothing.
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override { return --m_ref; }  // lives on the test's stack

    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    // Records the request and reports success without touching the pin, so the test decides what
    // follows.
    HRESULT Reconnect(IPin* pin) override
    {
        requests.push_back({pin, false, false});
        return S_OK;
    }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    HRESULT Render(IPin*) override { return E_NOTIMPL; }
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT Abort() override { return E_NOTIMPL; }
    HRESULT ShouldOperationContinue() override { return E_NOTIMPL; }
    HRESULT AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* pmt) override
    {
        requests.push_back({pin, true, pmt != nullptr});
        return S_OK;
    }
    HRESULT RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }

private:
    bool m_graph2;
    ULONG m_ref = 1;
};

// Owns one source, one test in-place filter built with Policy and one sink, each created with a
// reference the destructor drops; copying is deleted so that reference is released once.
template <class Policy>
struct Chain {
    using Filter = CTestInPlaceT<Policy>;
    CScriptedSource* source = nullptr;
    Filter* filter = nullptr;
    CRecordingSink* sink = nullptr;

    Chain()
    {
        EXPECT_EQ(S_OK, CreateScriptedSource(&source));
        EXPECT_EQ(S_OK, CreateRecordingSink(&sink));
        CComObject<Filter>* f = nullptr;
        EXPECT_EQ(S_OK, CComObject<Filter>::Create(nullptr, &f));
        // CComObject<Filter> derives from Filter, so the pointer converts without a cast.
        filter = f;
        // The source offers a single 64x48 video type.
        source->SetMediaTypes({MakeVideoType(64, 48)});
        source->SetBufferSize(4096, 4);
    }
    ~Chain()
    {
        sink->GetBaseFilter()->Release();
        filter->GetBaseFilter()->Release();
        source->GetBaseFilter()->Release();
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    IPin* In() const { return filter->InputPin(); }
    IPin* Out() const { return filter->OutputPin(); }

    // Joins all three to graph (not reference counted by the filters).
    void Join(IFilterGraph* graph)
    {
        ASSERT_EQ(S_OK, source->GetBaseFilter()->JoinFilterGraph(graph, u"Source"));
        ASSERT_EQ(S_OK, filter->GetBaseFilter()->JoinFilterGraph(graph, u"Filter"));
        ASSERT_EQ(S_OK, sink->GetBaseFilter()->JoinFilterGraph(graph, u"Sink"));
    }
    // A null graph detaches each filter; the results are not checked.
    void Leave()
    {
        source->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
        filter->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
        sink->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
    }
    // The upstream link comes first, so the filter's output is connected with its input already
    // connected.
    void ConnectAll()
    {
        ASSERT_EQ(S_OK, source->Output()->Connect(In(), nullptr));
        ASSERT_EQ(S_OK, filter->OutputPin()->Connect(sink->Input(), nullptr));
    }
    // Drops the links from the filter's side, output then input, then the source's output.
    void DisconnectAll()
    {
        static_cast<IPin*>(filter->OutputPin())->Disconnect();
        static_cast<IPin*>(filter->InputPin())->Disconnect();
        source->Output()->Disconnect();
    }
};

// A scripted step of size bytes all equal to fill, lasting 400000 units, which is 40 ms in
// 100-nanosecond REFERENCE_TIME units.
inline ScriptStep TestSample(BYTE fill, REFERENCE_TIME start = 0, size_t size = 32)
{
    ScriptStep s;
    s.payload.assign(size, fill);
    s.start = start;
    s.stop = start + 400000;
    return s;
}
