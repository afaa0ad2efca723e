// Runs the darken filter in a graph: a source that pushes grey YUY2 frames,
// the filter created by class id from the registry, and a sink that checks
// what arrives. Register the filter first, into the registry of your choice:
//   export VIREOGRAPH_REGISTRY=$PWD/registry.db
//   regsvr ./libdarken.so && ./run_darken
#include <cstdio>
#include "darken.h"
#include "framework/basefilter.h"
#include "framework/inputpin.h"
#include "framework/media_type.h"
#include "framework/outputpin.h"
#include "framework/raw_format.h"
#include "platform/com.h"
#include "platform/graph.h"

namespace {

// YUY2 takes two bytes a pixel: 64*48*2 = 6144 bytes a frame.
constexpr int kWidth = 64, kHeight = 48, kFrameBytes = kWidth * kHeight * 2;

// Pin plumbing both host filters share: one pin, index 0.
template <class T, class Pin>
class CHostFilter : public CBaseFilter<T> {
public:
    // Creates the filter's one pin and keeps a reference to it; each Pin type must declare the
    // kName used here.
    HRESULT FinalConstruct()
    {
        m_pin = new CComObject<Pin>();
        static_cast<IPin*>(m_pin)->AddRef();
        m_pin->SetIndex(0);
        m_pin->SetName(Pin::kName);
        return S_OK;
    }
    // The pin is detached from the filter before this filter's reference to it is dropped.
    ~CHostFilter() override
    {
        m_pin->SetFilter(nullptr);
        static_cast<IPin*>(m_pin)->Release();
    }
    // *pp is cleared first, so every index but 0 returns S_FALSE with null; index 0 returns an
    // added reference.
    HRESULT GetPin(int index, IPin** pp)
    {
        *pp = nullptr;
        return index == 0 ? static_cast<IPin*>(m_pin)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pp)) : S_FALSE;
    }
    // Accepts any YUY2 subtype without checking the major type; pmt is read without a null check.
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt) { return pmt->subtype == MEDIASUBTYPE_YUY2; }
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT OnJoinFilterGraph(bool joining)
    {
        // The pin points at its filter only while the filter is in a graph.
        m_pin->SetFilter(joining ? static_cast<T*>(this) : nullptr);
        return S_OK;
    }
    HRESULT OnQualityNotify(int, IBaseFilter*, Quality) { return S_OK; }
    Pin* m_pin = nullptr;
};

class CSource;
class CSourceOut : public COutputPin<CSourceOut, CSource, CMTSingleEx>, public CStdAllocator<CSourceOut> {
public:
    static constexpr const char* kName = "Out";
    // Offers one type at index 0, and S_FALSE at any other index ends the list. The type is built
    // on the stack and cloned into *ppmt, and its own contents are freed whatever the clone
    // returned.
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** ppmt)
    {
        if (index != 0)
            return S_FALSE;
        AM_MEDIA_TYPE mt;
        PrepareMediaType(&mt, nullptr, nullptr);
        InitRawVideoMediaType(&mt, MEDIASUBTYPE_YUY2.Data1, &FORMAT_VideoInfo, kWidth, kHeight, 0);
        HRESULT hr = CloneMediaTypeTo(&mt, ppmt);
        FreeMediaTypeContents(&mt);
        return hr;
    }
    // Asks for two buffers of one frame each.
    static void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
    {
        props->cBuffers = 2;
        props->cbBuffer = kFrameBytes;
    }
};

class CSource : public CHostFilter<CSource, CSourceOut> {
public:
    static const CLSID& GetObjectCLSID() { return GUID_NULL; }
    HRESULT TryUpstreamTypes(int, IPin*) { return VFW_E_NO_ACCEPTABLE_TYPES; }
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME start)
    {
        // The allocator is committed for any state but stopped and decommitted on stop, before the
        // state is recorded; if that fails, the state stays as it was. Push needs a committed
        // allocator, so it works only after the graph runs.
        HRESULT hr = m_pin->CommitAllocator(state != State_Stopped);
        return FAILED(hr) ? hr : SetState(state, start);
    }
    // One frame of luma `y` (neutral chroma), pushed on the calling thread.
    HRESULT Push(BYTE y, REFERENCE_TIME start)
    {
        IMediaSample* sample = nullptr;
        HRESULT hr = m_pin->GetAllocator()->GetBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Even bytes are luma and odd ones are neutral chroma at 128.
        for (int i = 0; i < kFrameBytes; i += 2) {
            data[i] = y;
            data[i + 1] = 128;
        }
        // Each frame lasts 400000 units of 100 ns, which is 40 ms.
        REFERENCE_TIME stop = start + 400000;
        sample->SetActualDataLength(kFrameBytes);
        sample->SetTime(&start, &stop);
        hr = m_pin->Deliver(sample);
        // The sample is released after Deliver returns, whatever Deliver returned.
        sample->Release();
        return hr;
    }
};

class CSink;
class CSinkIn : public CInputPin<CSinkIn, CSink, CMTSingleEx> {
public:
    static constexpr const char* kName = "In";
};

class CSink : public CHostFilter<CSink, CSinkIn> {
public:
    static const CLSID& GetObjectCLSID() { return GUID_NULL; }
    HRESULT ChangeState(FILTER_STATE state, REFERENCE_TIME start) { return SetState(state, start); }
    // Counts frames and keeps the first byte, the first pixel's luma, which main checks after the
    // run.
    HRESULT Receive(int, IMediaSample* sample)
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::printf("frame %d: %ld bytes, luma %d\n", ++frames, static_cast<long>(sample->GetActualDataLength()),
                    data[0]);
        lastLuma = data[0];
        return S_OK;
    }
    HRESULT EndOfStream(int) { return S_OK; }
    HRESULT BeginFlush(int) { return S_OK; }
    HRESULT EndFlush(int) { return S_OK; }
    HRESULT NewSegment(int, REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
    HRESULT NotifyAllocator(int, IMemAllocator*, BOOL) { return S_OK; }
    // The sink offers no allocator of its own, leaving the choice to the upstream pin.
    HRESULT GetAllocator(int, IMemAllocator**) { return VFW_E_NO_ALLOCATOR; }
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
    int frames = 0;
    int lastLuma = -1;
};

// Create's result is not checked; the new object is attached to the ComPtr as Create returned it.
template <class T>
ComPtr<T> Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::Create(nullptr, &p);
    ComPtr<T> ref;
    ref.Attach(p);
    return ref;
}

}  // namespace

int main()
{
    // COM is initialized before the first CoCreateInstance call.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<IBaseFilter> darken;
    // The filter is created from its class id through the registry, so this fails until the
    // library is registered there.
    HRESULT hr = CoCreateInstance(CLSID_ExampleDarken, nullptr, CLSCTX_INPROC_SERVER, &darken);
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create the filter (0x%08X): register libdarken.so with regsvr first\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    ComPtr<IFilterGraph2> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph);
    ComPtr<CSource> source = Make<CSource>();
    ComPtr<CSink> sink = Make<CSink>();
    graph->AddFilter(source->GetBaseFilter(), u"Source");
    graph->AddFilter(darken, u"Darken");
    graph->AddFilter(sink->GetBaseFilter(), u"Sink");

    ComPtr<IPin> in, out;
    darken->FindPin(u"In", &in);
    darken->FindPin(u"Out", &out);
    // Connects the source to the filter's In, then the filter's Out to the sink. Each step runs
    // only if the ones before succeeded, so hr keeps the first failure.
    hr = graph->ConnectDirect(source->m_pin, in, nullptr);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(out, sink->m_pin, nullptr);
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(hr))
        hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (SUCCEEDED(hr))
        hr = control->Run();
    // Pushes three frames starting at 0, 40 ms and 80 ms; a failing Push ends the loop.
    for (int i = 0; SUCCEEDED(hr) && i < 3; ++i)
        hr = source->Push(200, i * 400000);
    // Stop, when control was obtained, and the removals run before hr is checked, so the graph is
    // taken apart on the failure path too.
    if (control)
        control->Stop();
    graph->RemoveFilter(source->GetBaseFilter());
    graph->RemoveFilter(darken);
    graph->RemoveFilter(sink->GetBaseFilter());
    if (FAILED(hr)) {
        std::fprintf(stderr, "the graph failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    // 200 is 184 above black (16): half of it is 92, so 108.
    return sink->frames == 3 && sink->lastLuma == 108 ? 0 : 1;
}
