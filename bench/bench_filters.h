// The source and sink of the filter benchmarks: a source whose output pin
// has an allocator of its own (and offers one media type), and a sink that
// counts each sample and drops it (optionally after a pause, to play a slow
// renderer).
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include "framework/allocator_memory.h"
#include "framework/media_type.h"
#include "framework/transfilter.h"
#include "platform/time.h"

// Both BenchSource and BenchSink report this one class id from GetObjectCLSID.
VG_DEFINE_GUID(CLSID_BenchNull, 0x5B1C0D2E, 0x3F4A, 0x4B5C, 0x8D, 0x6E, 0x7F, 0x80, 0x91, 0xA2, 0xB3, 0xC4);

class BenchSource;
// The output pin is also its own allocator, so the source needs no allocator from downstream; both
// pin methods read their settings from the owning BenchSource through GetFilter(), which is only
// set while the filter is in a graph.
class BenchSourceOut : public COutputPin<BenchSourceOut, BenchSource, CMTSingleEx>,
                       public CStdAllocator<BenchSourceOut> {
public:
    HRESULT GetMediaType(int index, AM_MEDIA_TYPE** pp);
    void AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* p);
};

class BenchSource : public CBaseFilter<BenchSource> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    // What the output offers, and the least its allocator holds.
    const AM_MEDIA_TYPE* type = nullptr;
    // Floors applied in AdjustAllocatorRequirements: a request for 2 buffers of 128 bytes becomes
    // 4 of 256, while larger requests pass unchanged.
    LONG minBuffers = 4;
    LONG minBufferSize = 256;

    // The extra AddRef is the filter's own reference to the pin, dropped in the destructor;
    // GetPin, OnJoinFilterGraph and ChangeState use m_pOut without a null check, so they rely on
    // this having run.
    HRESULT FinalConstruct()
    {
        auto* p = new CComObject<BenchSourceOut>();
        static_cast<IPin*>(p)->AddRef();
        p->SetName("Out");
        m_pOut = p;
        return S_OK;
    }
    // The pin's back-pointer is cleared before the release, so a pin still referenced elsewhere no
    // longer points at this filter.
    ~BenchSource() override
    {
        m_pOut->SetFilter(nullptr);
        static_cast<IPin*>(m_pOut)->Release();
    }
    // Only index 0 exists; any other index gives S_FALSE with *pp left null, and on success the
    // caller owns the reference QueryInterface added.
    HRESULT GetPin(int i, IPin** pp)
    {
        *pp = nullptr;
        return i == 0 ? static_cast<IPin*>(m_pOut)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pp)) : S_FALSE;
    }
    // Only the major type is compared, and nothing is accepted until `type` is set.
    bool CheckMediaType(int, const AM_MEDIA_TYPE* pmt) { return pmt && type && pmt->majortype == type->majortype; }
    HRESULT OnPinConnected(int) { return S_OK; }
    void OnPinDisconnected(int) {}
    HRESULT OnQualityNotify(int, IBaseFilter*, Quality) { return S_OK; }
    // No type is taken from the peer pin here; the source's only offer is the one from
    // GetMediaType.
    HRESULT TryUpstreamTypes(int, IPin*) { return VFW_E_NO_ACCEPTABLE_TYPES; }
    HRESULT OnJoinFilterGraph(bool joining)
    {
        m_pOut->SetFilter(joining ? this : nullptr);
        return S_OK;
    }
    // The allocator is committed on leaving State_Stopped and decommitted on entering it, before
    // the state changes; a failed commit leaves the state as it was.
    HRESULT ChangeState(FILTER_STATE s, REFERENCE_TIME t)
    {
        HRESULT hr = m_pOut->CommitAllocator(s != State_Stopped);
        return FAILED(hr) ? hr : SetState(s, t);
    }
    BenchSourceOut* m_pOut = nullptr;
};

inline HRESULT BenchSourceOut::GetMediaType(int index, AM_MEDIA_TYPE** pp)
{
    *pp = nullptr;
    // One type at index 0, a clone the caller owns; S_FALSE when `type` is null or for any other
    // index.
    return index == 0 && GetFilter()->type ? CloneMediaTypeTo(GetFilter()->type, pp) : S_FALSE;
}

inline void BenchSourceOut::AdjustAllocatorRequirements(ALLOCATOR_PROPERTIES* p)
{
    if (p->cBuffers < GetFilter()->minBuffers)
        p->cBuffers = GetFilter()->minBuffers;
    if (p->cbBuffer < GetFilter()->minBufferSize)
        p->cbBuffer = GetFilter()->minBufferSize;
}

class BenchSink;
// The base input pin as it is; the sink's behaviour lives in BenchSink's callbacks.
class BenchSinkIn : public CInputPin<BenchSinkIn, BenchSink, CMTSingle> {};
class BenchSink : public CBaseFilter<BenchSink> {
public:
    static const CLSID& GetObjectCLSID() { return CLSID_BenchNull; }
    // When true, GetAllocator hands upstream a new memory allocator; otherwise VFW_E_NO_ALLOCATOR
    // leaves upstream with its own.
    bool offerAllocator = false;
    DWORD delay = 0;  // milliseconds per sample
    // Incremented with release ordering at the end of Receive, so a reader using acquire loads
    // from another thread sees a count only after the matching sample, pause included, has been
    // handled.
    std::atomic<long> received{0};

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
        // The pin is detached before the filter's reference goes, so it no longer refers to this
        // sink.
        m_pIn->Detach();
        static_cast<IPin*>(m_pIn)->Release();
    }
    HRESULT GetPin(int i, IPin** pp)
    {
        *pp = nullptr;
        return i == 0 ? static_cast<IPin*>(m_pIn)->QueryInterface(IID_IPin, reinterpret_cast<void**>(pp)) : S_FALSE;
    }
    // Any type with a major type other than GUID_NULL is accepted.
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
        // Reading the data length through DoNotOptimize keeps the call from being removed; a zero
        // delay skips the sleep.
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
    HRESULT GetAllocator(int, IMemAllocator** pp) { return offerAllocator ? CreateMemoryAllocatorT(pp) : VFW_E_NO_ALLOCATOR; }
    // The sink states no allocator requirements of its own.
    HRESULT GetAllocatorRequirements(int, ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
    BenchSinkIn* m_pIn = nullptr;
};

template <class T>
T* MakeBenchObject()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::Create(nullptr, &p);
    return p;
}
