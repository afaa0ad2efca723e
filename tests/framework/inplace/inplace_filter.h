// A small in-place transform filter for the framework's own tests: it passes
// samples through (copying them when its output holds another allocator) and
// carries its property page. Built as a COM server of its own (the narrow
// build) and used in-process by the tests with either build.
#pragma once

#include <atomic>
#include <cstring>
#include "framework/media_type.h"
#include "framework/proppage.h"
#include "framework/transfilter.h"
#include "platform/dialog.h"

// {7A3C5E11-2B4D-4F6A-8C9E-0A1B2C3D4E51} and {7A3C5E12-...}.
VG_DEFINE_GUID(CLSID_VgTestInPlace, 0x7A3C5E11, 0x2B4D, 0x4F6A, 0x8C, 0x9E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51);
VG_DEFINE_GUID(CLSID_VgTestInPlacePage, 0x7A3C5E12, 0x2B4D, 0x4F6A, 0x8C, 0x9E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51);

// Control id of the name box: OnInitDialog writes the filter's name into it and OnCommand watches
// it for edits.
inline constexpr int IDC_TESTINPLACE_NAME = 1001;

template <class Policy>
class CTestInPlaceT;

// The input pin adds only its object name to CInputPin, with CTestInPlaceT as its owner type.
template <class Policy>
class CTestInPlaceIn : public CInputPin<CTestInPlaceIn<Policy>, CTestInPlaceT<Policy>, CMTSingleEx> {
public:
    const char* GetObjectName() const override { return "[CTestInPlaceIn]"; }
};

// The output pin also derives from CTransInPlaceAllocator, instantiated with itself; only its
// object name is its own.
template <class Policy>
class CTestInPlaceOut : public COutputPin<CTestInPlaceOut<Policy>, CTestInPlaceT<Policy>, CMTSingleEx>,
                        public CTransInPlaceAllocator<CTestInPlaceOut<Policy>> {
public:
    const char* GetObjectName() const override { return "[CTestInPlaceOut]"; }
};

template <class Policy>
class CTestInPlaceT
    : public CTransInPlaceFilter<CTestInPlaceT<Policy>, CTestInPlaceIn<Policy>, CTestInPlaceOut<Policy>, Policy>,
      public ISpecifyPropertyPagesImpl<CTestInPlaceT<Policy>> {
    using Base = CTransInPlaceFilter<CTestInPlaceT<Policy>, CTestInPlaceIn<Policy>, CTestInPlaceOut<Policy>, Policy>;

public:
    const char* GetObjectName() const override { return "CTestInPlace"; }
    static const CLSID& GetObjectCLSID() { return CLSID_VgTestInPlace; }
    static const CLSID& GetPropertyPageCLSID() { return CLSID_VgTestInPlacePage; }

    // ISpecifyPropertyPages is answered from this object's own base before every other interface
    // id falls through to the transform filter.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_ISpecifyPropertyPages)
            return this->ReturnInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        return Base::InternalQueryInterface(riid, ppv);
    }

    // The pins come first, and a failure there returns before any marshaler is made; FinalRelease
    // undoes the two steps in reverse order.
    HRESULT FinalConstruct()
    {
        HRESULT hr = this->CreatePins(u"In", u"Out");
        if (FAILED(hr))
            return hr;
        return this->CreateMarshaler();
    }
    void FinalRelease()
    {
        this->ReleaseMarshaler();
        this->ReleasePins();
    }

    // Passes the sample on: in place, or copied into a buffer of the
    // output's allocator in copy mode. An in-band type change moves the
    // output's type with it.
    HRESULT Receive(int, IMediaSample* sample)
    {
        // Counted on entry, so Received() includes samples that later fail on a type change or in
        // the copy.
        ++m_received;
        CTestInPlaceOut<Policy>* out = this->OutputPin();
        AM_MEDIA_TYPE* pmt = nullptr;
        // GetMediaType hands out its own copy of the type, which is freed at once on both
        // branches: only whether the sample carries a type matters here, and AcceptSampleMediaType
        // reads it from the sample itself. A refused type stops the sample before it is delivered.
        if (sample->GetMediaType(&pmt) == S_OK && pmt) {
            DestroyMediaType(pmt);
            HRESULT hr = out->AcceptSampleMediaType(sample);
            if (FAILED(hr))
                return hr;
        } else if (pmt) {
            DestroyMediaType(pmt);
        }
        if (!this->IsCopyMode())
            return out->Deliver(sample);
        // Counted before the allocator check, so Copied() counts copy attempts, not deliveries.
        ++m_copied;
        IMemAllocator* allocator = out->GetAllocator();
        if (!allocator)
            return VFW_E_NO_ALLOCATOR;
        IMediaSample* copy = nullptr;
        HRESULT hr = allocator->GetBuffer(&copy, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        hr = CopySample(copy, sample);
        if (SUCCEEDED(hr))
            hr = out->Deliver(copy);
        // Our reference to the copy is dropped on every path once GetBuffer has succeeded, whether
        // delivery worked or not.
        copy->Release();
        return hr;
    }

    long Received() const { return m_received.load(); }
    long Copied() const { return m_copied.load(); }

private:
    // Copies payload, times, flags and media type from src to dst. The length is checked against
    // dst's capacity first: 1200 bytes into a 1000-byte buffer returns VFW_E_BUFFER_OVERFLOW and
    // nothing is written.
    static HRESULT CopySample(IMediaSample* dst, IMediaSample* src)
    {
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        src->GetPointer(&from);
        dst->GetPointer(&to);
        LONG n = src->GetActualDataLength();
        if (n > dst->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        if (n > 0)
            std::memcpy(to, from, static_cast<size_t>(n));
        dst->SetActualDataLength(n);
        REFERENCE_TIME start = 0, stop = 0;
        // S_OK means both times are valid and VFW_S_NO_STOP_TIME means only the start is; any
        // other result leaves dst's times as they were.
        HRESULT t = src->GetTime(&start, &stop);
        if (t == S_OK)
            dst->SetTime(&start, &stop);
        else if (t == VFW_S_NO_STOP_TIME)
            dst->SetTime(&start, nullptr);
        dst->SetSyncPoint(src->IsSyncPoint() == S_OK);
        dst->SetPreroll(src->IsPreroll() == S_OK);
        dst->SetDiscontinuity(src->IsDiscontinuity() == S_OK);
        AM_MEDIA_TYPE* pmt = nullptr;
        if (src->GetMediaType(&pmt) == S_OK && pmt)
            dst->SetMediaType(pmt);
        DestroyMediaType(pmt);
        return S_OK;
    }

    // Atomic so that the counts can be read while another thread is in Receive.
    std::atomic<long> m_received{0};
    std::atomic<long> m_copied{0};
};

// The page shows the filter's name and turns dirty when it is edited.
class CTestInPlacePage : public CPropertyPageImpl<CTestInPlacePage> {
public:
    static const WCHAR* PageTitle() { return u"Test In-Place"; }
    const char* GetObjectName() const override { return "CTestInPlacePage"; }

    // Holds the IBaseFilter reference from QueryInterface until OnDisconnect or the destructor
    // releases it; an object that is not a filter makes this return the query's error.
    HRESULT OnConnect(IUnknown* object)
    {
        return object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
    }
    void OnDisconnect()
    {
        // The null check lets this run twice: after a disconnect, the destructor calls it again.
        if (m_filter) {
            m_filter->Release();
            m_filter = nullptr;
        }
    }
    void OnInitDialog()
    {
        FILTER_INFO info;
        // QueryFilterInfo returns an added reference to the graph in pGraph, so it is released
        // here when present.
        if (m_filter && SUCCEEDED(m_filter->QueryFilterInfo(&info))) {
            Dialog()->SetDlgItemTextW(IDC_TESTINPLACE_NAME, info.achName);
            if (info.pGraph)
                info.pGraph->Release();
        }
    }
    void OnCommand(int id, int code)
    {
        if (id == IDC_TESTINPLACE_NAME && code == EN_CHANGE)
            SetDirty(true);
    }
    HRESULT OnApplyChanges()
    {
        ++m_applied;
        return S_OK;
    }
    int Applied() const { return m_applied; }

    ~CTestInPlacePage() override { OnDisconnect(); }

private:
    IBaseFilter* m_filter = nullptr;
    int m_applied = 0;
};
