// An in-place transform filter: halves the brightness of YUY2 video. The
// framework supplies pins, connection, allocators and states; the filter
// checks the type and changes each sample's bytes.
#include <cstring>
#include "darken.h"
#include "framework/module.h"
#include "framework/registration.h"
#include "framework/transfilter.h"

namespace {

class CDarken;
class CDarkenIn : public CInputPin<CDarkenIn, CDarken, CMTSingleEx> {};
class CDarkenOut : public COutputPin<CDarkenOut, CDarken, CMTSingleEx>, public CTransInPlaceAllocator<CDarkenOut> {};

class CDarken : public CTransInPlaceFilter<CDarken, CDarkenIn, CDarkenOut> {
    using Base = CTransInPlaceFilter<CDarken, CDarkenIn, CDarkenOut>;

public:
    const char* GetObjectName() const override { return "CDarken"; }
    static const CLSID& GetObjectCLSID() { return CLSID_ExampleDarken; }
    // The pins are named In and Out, and run_darken finds them by these names.
    HRESULT FinalConstruct() { return CreatePins(u"In", u"Out"); }
    void FinalRelease() { ReleasePins(); }

    bool CheckMediaType(int pin, const AM_MEDIA_TYPE* pmt)
    {
        // A null type is refused before it is read; any check past video YUY2 is left to the base
        // class.
        return pmt && pmt->majortype == MEDIATYPE_Video && pmt->subtype == MEDIASUBTYPE_YUY2 &&
               Base::CheckMediaType(pin, pmt);
    }

    // Works in place unless the framework is in copy mode. In copy mode, a buffer from the output
    // allocator gets the bytes, length, times and sync flag, and the darkening works on that copy.
    HRESULT Receive(int, IMediaSample* sample)
    {
        IMediaSample* out = sample;
        if (IsCopyMode()) {  // the output has buffers of its own: copy first
            HRESULT hr = OutputPin()->GetAllocator()->GetBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE *from = nullptr, *to = nullptr;
            sample->GetPointer(&from);
            out->GetPointer(&to);
            LONG n = sample->GetActualDataLength();
            // A too-small output buffer is released before failing, since this method took it from
            // the allocator.
            if (n > out->GetSize()) {
                out->Release();
                return VFW_E_BUFFER_OVERFLOW;
            }
            std::memcpy(to, from, static_cast<size_t>(n));
            out->SetActualDataLength(n);
            REFERENCE_TIME start = 0, stop = 0;
            // Times are copied only when GetTime returns S_OK.
            if (sample->GetTime(&start, &stop) == S_OK)
                out->SetTime(&start, &stop);
            out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
        }
        // The loop stops before a trailing odd byte. Each Y moves halfway toward 16: 200 gives 16
        // + 184/2 = 108. Below 16 the division rounds toward zero, so 10 gives 16 + (-6)/2 = 13.
        BYTE* data = nullptr;
        out->GetPointer(&data);
        for (LONG i = 0; i + 1 < out->GetActualDataLength(); i += 2)  // Y U Y V: every even byte is luma
            data[i] = static_cast<BYTE>(16 + (data[i] - 16) / 2);
        HRESULT hr = OutputPin()->Deliver(out);
        // Only the copy is this method's to release; the incoming sample stays the caller's.
        if (out != sample)
            out->Release();
        return hr;
    }
};

HRESULT UpdateRegistration(BOOL bRegister)
{
    static const VgComClassScript script = {
        &CLSID_ExampleDarken, u"Example.Darken.1", u"Example.Darken", u"Example Darken", u"Both", false, false};
    return UpdateFilterRegistry(bRegister, script);
}

// Each entry pairs the class id with its registration and creation functions; the null entry ends
// the map.
const VgObjectMapEntry kObjectMap[] = {
    {&CLSID_ExampleDarken, &UpdateRegistration, &CComCreatorNoAggregation<CDarken>::CreateInstance},
    {nullptr, nullptr, nullptr},
};

}  // namespace

VG_IMPLEMENT_COM_SERVER(kObjectMap, nullptr, nullptr)
