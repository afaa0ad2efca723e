// End to end: the test in-place filter's own shared object is registered
// with regsvr into a temporary registry, created by class id and run in a
// graph between the scripted source and the recording sink.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include "framework/registration.h"
#include "inplace_filter.h"
#include "platform/com.h"
#include "platform/graph.h"
#include "platform/mapper.h"
#include "platform/proppage.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "registration_check.h"
#include "test_filters.h"

namespace {

RegistrySnapshot Snapshot()
{
    return SnapshotRegistry();
}

// Returns 0 on success. With VG_REGSVR_TOOL defined, the external tool runs silently (/s), with /u
// added to unregister, and std::system's raw status is returned. Otherwise the shared object is
// loaded here and DllRegisterServer or DllUnregisterServer is called directly; a failed load, a
// missing export or a failing call all give 1.
int RunRegsvr(bool unregister)
{
#ifdef VG_REGSVR_TOOL
    std::string cmd = std::string(VG_REGSVR_TOOL) + (unregister ? " /u /s " : " /s ") + VG_TEST_INPLACE_SO;
    return std::system(cmd.c_str());
#else
    // RTLD_NOW resolves every symbol before the export is called, so a broken module fails here
    // and gives 1.
    void* h = dlopen(VG_TEST_INPLACE_SO, RTLD_NOW);
    if (!h)
        return 1;
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(h, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    int rc = fn && SUCCEEDED(fn()) ? 0 : 1;
    // Drops only the reference this function took; the module stays mapped while anything else
    // still holds it.
    dlclose(h);
    return rc;
#endif
}

// RTLD_NOLOAD returns a handle only when the module is already loaded and never loads it, so an
// absent module counts as unloadable (S_OK). Otherwise the module's own DllCanUnloadNow decides,
// and a missing export gives E_FAIL.
HRESULT CanUnloadNow()
{
    void* h = dlopen(VG_TEST_INPLACE_SO, RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return S_OK;  // not loaded at all
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(h, "DllCanUnloadNow"));
    HRESULT hr = fn ? fn() : E_FAIL;
    // Balances the reference that the NOLOAD dlopen added, so this check does not keep the module
    // loaded.
    dlclose(h);
    return hr;
}

// Each sample's payload is size bytes, all equal to fill, so the sink can tell samples apart by
// content. The default of 64 matches the payloads expected in the test; the other ScriptStep
// fields keep their defaults.
ScriptStep Sample(BYTE fill, REFERENCE_TIME start, REFERENCE_TIME stop, size_t size = 64)
{
    ScriptStep s;
    s.payload.assign(size, fill);
    s.start = start;
    s.stop = stop;
    return s;
}

// Builds a non-sample step such as a segment, flush or end of stream; only kind is set.
ScriptStep Event(ScriptStep::Kind kind)
{
    ScriptStep s;
    s.kind = kind;
    return s;
}

class EndToEnd : public ::testing::Test {
protected:
    // Another filter is registered in the standard category before the snapshot is taken.
    // Unregistering the test filter must therefore leave that category and its other member in
    // place for the snapshots to match.
    void SetUp() override
    {
        // The machine's registry already knows the standard category and
        // has other filters in it.
        ASSERT_NO_FATAL_FAILURE(RegisterOtherFilterInStandardCategory());
        before_ = Snapshot();
    }

    // Members are built before SetUp runs, so every registry write in each test, including the
    // other filter's, goes to this scoped registry.
    VgScopedRegistry registry_;
    std::map<std::string, std::string> before_;
};

TEST_F(EndToEnd, RegisterRunStopUnregister)
{
    // The filter must be registered first, because the queries below read what registration wrote.
    ASSERT_EQ(0, RunRegsvr(false));
    VgFilterRegistration reg;
    // Forty characters hold a braced GUID string (38 characters) plus its terminator.
    WCHAR id[40];
    GuidToString(&CLSID_VgTestInPlace, id);
    ASSERT_EQ(S_OK, VgQueryFilterRegistration(CLSID_VantrellFilterCategory, id, &reg));
    EXPECT_EQ(u"Vireograph Test In-Place", reg.friendlyName);
    EXPECT_EQ(0x200000u, reg.merit);
    ASSERT_EQ(2u, reg.pins.size());
    EXPECT_EQ(u"In", reg.pins[0].name);
    EXPECT_EQ(u"Out", reg.pins[1].name);
    // The same class id is also listed under the legacy category; reg is simply overwritten by
    // this query.
    EXPECT_EQ(S_OK, VgQueryFilterRegistration(CLSID_LegacyAmFilterCategory, id, &reg));

    {
        // The block scope releases every smart pointer before the final CanUnloadNow check.
        ComPtr<IFilterGraph2> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph));
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VgTestInPlace, nullptr, CLSCTX_INPROC_SERVER, &filter));
        // Creating the filter loaded the module and left a live object in it, so the module must
        // refuse to unload.
        EXPECT_EQ(S_FALSE, CanUnloadNow());

        CScriptedSource* source = nullptr;
        CRecordingSink* sink = nullptr;
        ASSERT_EQ(S_OK, CreateScriptedSource(&source));
        ASSERT_EQ(S_OK, CreateRecordingSink(&sink));
        ComPtr<IBaseFilter> sourceRef, sinkRef;
        // Attach adopts a reference without adding one, so source and sink are released when the
        // block ends.
        sourceRef.Attach(source->GetBaseFilter());
        sinkRef.Attach(sink->GetBaseFilter());

        CTestMediaType video = MakeVideoType(64, 48);
        CTestMediaType video2 = MakeVideoType(32, 24);
        // Offers two types; the connection settles on the first one, video, as checked right after
        // connecting.
        source->SetMediaTypes({video, video2});
        source->SetBufferSize(8192, 3);

        ASSERT_EQ(S_OK, graph->AddFilter(source->GetBaseFilter(), u"Source"));
        ASSERT_EQ(S_OK, graph->AddFilter(filter, u"InPlace"));
        ASSERT_EQ(S_OK, graph->AddFilter(sink->GetBaseFilter(), u"Sink"));

        ComPtr<IPin> in, out;
        ASSERT_EQ(S_OK, filter->FindPin(u"In", &in));
        ASSERT_EQ(S_OK, filter->FindPin(u"Out", &out));
        // A null type lets the pins negotiate the connection type themselves.
        ASSERT_EQ(S_OK, graph->ConnectDirect(source->Output(), in, nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), nullptr));

        AM_MEDIA_TYPE mt;
        ASSERT_EQ(S_OK, sink->Input()->ConnectionMediaType(&mt));
        EXPECT_TRUE(IsEqualMediaType(&mt, video.get()));
        FreeMediaTypeContents(&mt);

        // Sample 3 carries an in-band change to video2, sample 4 has no time and is not a sync
        // point, and sample 5 has a start but no stop and is flagged as a discontinuity and
        // preroll. Times are REFERENCE_TIME units of 100 ns, so each sample spans 40 ms.
        ScriptStep typed = Sample(3, 800000, 1200000);
        typed.typeChange = video2;
        ScriptStep untimed = Sample(4, 0, 0);
        untimed.hasTime = false;
        untimed.syncPoint = false;
        ScriptStep noStop = Sample(5, 1600000, 0);
        noStop.hasStop = false;
        noStop.discontinuity = true;
        noStop.preroll = true;
        ScriptStep segment = Event(ScriptStep::NewSegment);
        segment.start = 10;
        segment.stop = 20;
        segment.rate = 2.0;
        // The script has nine steps: a segment, five samples whose fill bytes are 1 to 5 in order,
        // begin flush, end flush and end of stream. That is why nine recorded events are expected.
        source->SetScript({segment, Sample(1, 0, 400000), Sample(2, 400000, 800000), typed, untimed, noStop,
                           Event(ScriptStep::BeginFlush), Event(ScriptStep::EndFlush), Event(ScriptStep::EndOfStream)});

        ComPtr<IMediaControl> control;
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
        ASSERT_EQ(S_OK, control->Run());
        // PushAll gives one result per script step; every step must succeed through the in-place
        // filter.
        std::vector<HRESULT> results = source->PushAll();
        for (HRESULT hr : results)
            EXPECT_EQ(S_OK, hr);

        std::vector<RecordedEvent> events = sink->Events();
        ASSERT_EQ(9u, events.size());
        EXPECT_EQ(ScriptStep::NewSegment, events[0].kind);
        EXPECT_EQ(2.0, events[0].rate);
        EXPECT_EQ(10, events[0].start);
        // The sample events sit at indices 1 to 5 and carry fill byte i. Matching the payloads
        // shows the samples passed through in order with their data unchanged.
        for (int i = 1; i <= 5; ++i) {
            ASSERT_EQ(ScriptStep::Sample, events[static_cast<size_t>(i)].kind);
            EXPECT_EQ(std::vector<BYTE>(64, static_cast<BYTE>(i)), events[static_cast<size_t>(i)].payload);
        }
        EXPECT_EQ(S_OK, events[1].timeResult);
        EXPECT_EQ(0, events[1].start);
        EXPECT_EQ(400000, events[1].stop);
        EXPECT_TRUE(events[1].syncPoint);
        EXPECT_FALSE(events[1].typeChange.IsSet());
        EXPECT_TRUE(IsEqualMediaType(events[1].pinType.get(), video.get()));
        ASSERT_TRUE(events[3].typeChange.IsSet());
        EXPECT_TRUE(IsEqualMediaType(events[3].typeChange.get(), video2.get()));
        // Once the sink sees sample 3, its pin type has followed the in-band change.
        EXPECT_TRUE(IsEqualMediaType(events[3].pinType.get(), video2.get()));
        // Without a time, GetTime reports VFW_E_SAMPLE_TIME_NOT_SET. A start without a stop gives
        // VFW_S_NO_STOP_TIME on sample 5.
        EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, events[4].timeResult);
        EXPECT_FALSE(events[4].syncPoint);
        EXPECT_EQ(VFW_S_NO_STOP_TIME, events[5].timeResult);
        EXPECT_EQ(1600000, events[5].start);
        EXPECT_TRUE(events[5].discontinuity);
        EXPECT_TRUE(events[5].preroll);
        EXPECT_EQ(ScriptStep::BeginFlush, events[6].kind);
        EXPECT_EQ(ScriptStep::EndFlush, events[7].kind);
        EXPECT_EQ(ScriptStep::EndOfStream, events[8].kind);

        // The filter's output now carries the in-band type.
        ASSERT_EQ(S_OK, out->ConnectionMediaType(&mt));
        EXPECT_TRUE(IsEqualMediaType(&mt, video2.get()));
        FreeMediaTypeContents(&mt);

        // Stop decommits the allocators. A NOWAIT GetBuffer then fails at once with
        // VFW_E_NOT_COMMITTED instead of blocking, on both the sink's notified allocator and the
        // source's.
        ASSERT_EQ(S_OK, control->Stop());
        IMediaSample* sample = nullptr;
        ASSERT_NE(nullptr, sink->NotifiedAllocator());
        EXPECT_EQ(VFW_E_NOT_COMMITTED, sink->NotifiedAllocator()->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT));
        ASSERT_NE(nullptr, source->OutputPin()->GetAllocator());
        EXPECT_EQ(VFW_E_NOT_COMMITTED,
                  source->OutputPin()->GetAllocator()->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT));

        // The page comes from the same server and sees the filter.
        CVgPropertyPageSite* site = nullptr;
        ASSERT_EQ(S_OK, CVgPropertyPageSite::Create(&site));
        std::vector<IPropertyPage*> pages;
        // pages gets one reference per page, and each is released below.
        ASSERT_EQ(S_OK, VgCreatePropertyPages(filter, site, &pages));
        ASSERT_EQ(1u, pages.size());
        PROPPAGEINFO info;
        ASSERT_EQ(S_OK, pages[0]->GetPageInfo(&info));
        EXPECT_EQ(std::u16string(u"Test In-Place"), std::u16string(info.pszTitle));
        // The title string belongs to the caller and is freed with CoTaskMemFree.
        CoTaskMemFree(info.pszTitle);
        EXPECT_EQ(S_OK, pages[0]->Activate(nullptr, nullptr, FALSE));
        // The host drives the page of the other module through its window:
        // a control's message reaches the page's map, and so does the frame's.
        IVgPageWindow* window = nullptr;
        ASSERT_EQ(S_OK, pages[0]->QueryInterface(IID_IVgPageWindow, reinterpret_cast<void**>(&window)));
        ASSERT_NE(nullptr, window->GetDialog());
        // A freshly activated page is clean; the EN_CHANGE from the name control must turn
        // IsPageDirty from S_FALSE to S_OK.
        EXPECT_EQ(S_FALSE, pages[0]->IsPageDirty());
        EXPECT_EQ(S_OK, window->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TESTINPLACE_NAME, EN_CHANGE), 0, nullptr));
        EXPECT_EQ(S_OK, pages[0]->IsPageDirty());
        // answer starts at -1, so reading 0 proves the page's handler wrote it. styleNew starting
        // at 0 shows the handler added WS_EX_CONTROLPARENT to the extended style.
        STYLESTRUCT style{0, 0};
        LRESULT answer = -1;
        EXPECT_EQ(S_OK, window->SendMessage(WM_STYLECHANGING, static_cast<WPARAM>(GWL_EXSTYLE),
                                            reinterpret_cast<LPARAM>(&style), &answer));
        EXPECT_EQ(0, answer);
        EXPECT_EQ(WS_EX_CONTROLPARENT, style.styleNew);
        window->Release();
        EXPECT_EQ(S_OK, pages[0]->Deactivate());
        // Clearing the objects lets the page drop whatever it holds of the filter, before the
        // block ends and the unload check runs.
        EXPECT_EQ(S_OK, pages[0]->SetObjects(0, nullptr));
        pages[0]->Release();
        site->Release();
    }
    // Graph, filter, pins, enumerators and allocators are gone.
    EXPECT_EQ(S_OK, CanUnloadNow());

    // Unregistering must restore the registry exactly as it was after SetUp.
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before_, Snapshot());
}

TEST_F(EndToEnd, FilterClassRefusesAggregationPageAccepts)
{
    ASSERT_EQ(0, RunRegsvr(false));
    CVgPropertyPageSite* outer = nullptr;  // any IUnknown will do as the outer object
    ASSERT_EQ(S_OK, CVgPropertyPageSite::Create(&outer));
    // inner is preset to a non-null value, so the check below proves the failed creation set it to
    // nullptr.
    IUnknown* inner = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_VgTestInPlace, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&inner)));
    EXPECT_EQ(nullptr, inner);
    // When aggregating, IID_IUnknown must be requested; inner is the page's own unknown, which the
    // outer object would hold.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VgTestInPlacePage, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&inner)));
    IPropertyPage* page = nullptr;
    EXPECT_EQ(S_OK, inner->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&page)));
    // An aggregated object's interfaces delegate to the outer object.
    IPropertyPageSite* back = nullptr;
    EXPECT_EQ(S_OK, page->QueryInterface(IID_IPropertyPageSite, reinterpret_cast<void**>(&back)));
    back->Release();
    page->Release();
    // Releases page, inner and then outer, so no object of the module is left before the unload
    // check.
    inner->Release();
    outer->Release();
    EXPECT_EQ(S_OK, CanUnloadNow());
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before_, Snapshot());
}

// The media type enumerator alone must keep the module loaded after the pin and filter are
// released. Unloading becomes possible only once the enumerator is gone.
TEST_F(EndToEnd, EnumeratorKeepsTheServerLoaded)
{
    ASSERT_EQ(0, RunRegsvr(false));
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VgTestInPlace, nullptr, CLSCTX_INPROC_SERVER, &filter));
    IPin* in = nullptr;
    ASSERT_EQ(S_OK, filter->FindPin(u"In", &in));
    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(S_OK, in->EnumMediaTypes(&types));
    in->Release();
    filter->Release();
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    types->Release();
    EXPECT_EQ(S_OK, CanUnloadNow());
    ASSERT_EQ(0, RunRegsvr(true));
    EXPECT_EQ(before_, Snapshot());
}

}  // namespace
