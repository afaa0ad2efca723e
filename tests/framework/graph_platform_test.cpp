// The platform's graph manager, reference clock, filter mapper and headless
// dialogs, as the framework uses them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework_fixture.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/mapper.h"
#include "platform/proppage.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace {

TEST(SystemClock, AdviseTimeAndPeriodic)
{
    IReferenceClock* clock = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, &clock));
    REFERENCE_TIME t0 = 0, t1 = 0;
    ASSERT_EQ(S_OK, clock->GetTime(&t0));
    ASSERT_EQ(S_OK, clock->GetTime(&t1));
    // The second read must not be earlier than the first.
    EXPECT_LE(t0, t1);
    EXPECT_EQ(E_POINTER, clock->GetTime(nullptr));

    // An auto-reset event, so each fired advise satisfies one wait.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD_PTR cookie = 0;
    EXPECT_EQ(E_POINTER, clock->AdviseTime(t1, 0, reinterpret_cast<HEVENT>(event), nullptr));
    // A zero base with a zero offset is refused.
    EXPECT_EQ(E_INVALIDARG, clock->AdviseTime(0, 0, reinterpret_cast<HEVENT>(event), &cookie));
    // t1 plus 10000 units, 1 ms in 100-nanosecond units; the wait allows 10 s.
    ASSERT_EQ(S_OK, clock->AdviseTime(t1, 10000, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 10000));
    EXPECT_EQ(S_FALSE, clock->Unadvise(cookie));  // a one-shot advise is gone once it fired

    // Starts at zero so each wait below needs one fired period; the maximum of 100 leaves room for
    // periods that fire before they are waited on.
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    EXPECT_EQ(E_INVALIDARG, clock->AdvisePeriodic(t1, 0, reinterpret_cast<HSEMAPHORE>(sem), &cookie));
    // Fires every 1 ms from t1; each of the three waits takes one semaphore count.
    ASSERT_EQ(S_OK, clock->AdvisePeriodic(t1, 10000, reinterpret_cast<HSEMAPHORE>(sem), &cookie));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sem, 10000));
    // A periodic advise stays until unadvised, so the first Unadvise finds it and the second does
    // not.
    EXPECT_EQ(S_OK, clock->Unadvise(cookie));
    EXPECT_EQ(S_FALSE, clock->Unadvise(cookie));

    // A far advise that is taken back never fires.
    ASSERT_EQ(S_OK, clock->AdviseTime(t1, 36000000000LL, reinterpret_cast<HEVENT>(event), &cookie));
    EXPECT_EQ(S_OK, clock->Unadvise(cookie));
    // A zero timeout only polls, so the event must still be unset.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
    CloseHandle(sem);
    clock->Release();
}

TEST(FilterGraph, MembershipAndEvents)
{
    IFilterGraph2* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, &graph));
    Chain<FrameworkAnsi> c;
    // Both filters are added under the same name; the second is given "F 0001", as the lookup
    // below shows.
    ASSERT_EQ(S_OK, graph->AddFilter(c.filter->GetBaseFilter(), u"F"));
    ASSERT_EQ(S_OK, graph->AddFilter(c.source->GetBaseFilter(), u"F"));
    // A filter already in the graph cannot be added again under another name.
    EXPECT_EQ(E_INVALIDARG, graph->AddFilter(c.filter->GetBaseFilter(), u"again"));
    IBaseFilter* found = nullptr;
    ASSERT_EQ(S_OK, graph->FindFilterByName(u"F", &found));
    EXPECT_EQ(c.filter->GetBaseFilter(), found);
    // FindFilterByName returns an added reference for the caller to drop.
    found->Release();
    ASSERT_EQ(S_OK, graph->FindFilterByName(u"F 0001", &found));
    EXPECT_EQ(c.source->GetBaseFilter(), found);
    found->Release();
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(u"G", &found));
    EXPECT_EQ(static_cast<IFilterGraph*>(graph), c.filter->GetGraph());

    // The filter's event sink is the graph's queue.
    ASSERT_NE(nullptr, c.filter->GetEventSink());
    EXPECT_EQ(S_OK, c.filter->GetEventSink()->Notify(EC_USER + 5, 1, 2));
    IMediaEventEx* events = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)));
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_USER + 5, code);
    EXPECT_EQ(1, p1);
    EXPECT_EQ(2, p2);
    // With the queue empty and a zero timeout, GetEvent returns E_ABORT.
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
    c.filter->GetEventSink()->Notify(EC_COMPLETE, 0, 0);
    // WaitForCompletion returns the completion code once EC_COMPLETE has been queued.
    EXPECT_EQ(S_OK, events->WaitForCompletion(0, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    events->Release();

    ASSERT_EQ(S_OK, graph->RemoveFilter(c.filter->GetBaseFilter()));
    EXPECT_EQ(nullptr, c.filter->GetGraph());
    // Removing a filter that is no longer a member reports VFW_E_NOT_FOUND.
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(c.filter->GetBaseFilter()));
    graph->Release();
    // Releasing the graph detaches the source, which was still a member.
    EXPECT_EQ(nullptr, c.source->GetGraph());
}

TEST(FilterGraph, ReconnectRunsAfterTheConnection)
{
    IFilterGraph2* graph = nullptr;
    ASSERT_EQ(S_OK, VgCreateFilterGraph(&graph));
    Chain<FrameworkAnsi> c;
    graph->AddFilter(c.source->GetBaseFilter(), u"S");
    graph->AddFilter(c.filter->GetBaseFilter(), u"F");
    graph->AddFilter(c.sink->GetBaseFilter(), u"K");
    // The upstream link is made first, so the filter's input is already connected when its output
    // connects.
    ASSERT_EQ(S_OK, graph->ConnectDirect(c.source->Output(), c.In(), nullptr));
    // Connecting the output makes the filter ask for its input's
    // reconnection, which the graph runs once ConnectDirect is done; the
    // reconnected input then finds the output passing its allocator through.
    ASSERT_EQ(S_OK, graph->ConnectDirect(c.Out(), c.sink->Input(), nullptr));
    EXPECT_TRUE(c.filter->InputPin()->IsConnected());
    // The output uses the upstream allocator, so the filter runs in place without copying and both
    // pins share one allocator.
    EXPECT_EQ(ALLOCSRC_UPSTREAM, c.filter->OutputPin()->GetAllocatorSource());
    EXPECT_FALSE(c.filter->IsCopyMode());
    EXPECT_EQ(c.filter->InputPin()->GetHeldAllocator(), c.filter->OutputPin()->GetAllocator());
    // Reconnecting while running is refused.
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    ASSERT_EQ(S_OK, control->Run());
    OAFilterState state = 0;
    EXPECT_EQ(S_OK, control->GetState(0, &state));
    EXPECT_EQ(State_Running, state);
    EXPECT_EQ(VFW_E_WRONG_STATE, graph->Reconnect(c.In()));
    ASSERT_EQ(S_OK, control->Stop());
    // Once stopped, ReconnectEx with an explicit media type reconnects the output.
    EXPECT_EQ(S_OK, graph->ReconnectEx(c.Out(), MakeVideoType(64, 48).get()));
    EXPECT_TRUE(c.filter->OutputPin()->IsConnected());
    // The temporary chain's input was never connected; the temporary lives until the end of this
    // full expression, so the pin is valid during the call.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, graph->Reconnect(Chain<FrameworkAnsi>().In()));
    control->Release();
    graph->Release();
}

// The state is read by one thread while another runs, pauses and stops the
// graph: every answer is one of the three states (ThreadSanitizer checks the
// reads).
TEST(GraphStress, StateReadWhileItChanges)
{
    IFilterGraph2* graph = nullptr;
    ASSERT_EQ(S_OK, VgCreateFilterGraph(&graph));
    Chain<FrameworkAnsi> c;
    graph->AddFilter(c.source->GetBaseFilter(), u"S");
    graph->AddFilter(c.filter->GetBaseFilter(), u"F");
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            // -1 is outside the three states, so a GetState that writes nothing fails the check.
            OAFilterState state = -1;
            EXPECT_EQ(S_OK, control->GetState(0, &state));
            EXPECT_TRUE(state == State_Stopped || state == State_Paused || state == State_Running) << state;
        }
    });
    // 200 cycles, each ending in Stop, so the graph is stopped when the reader is told to finish.
    for (int i = 0; i < 200; ++i) {
        control->Run();
        control->Pause();
        control->Stop();
    }
    // Set only after the loop; join waits for the reader's last GetState before control and graph
    // are released.
    done = true;
    reader.join();
    control->Release();
    graph->Release();
}

TEST(FilterMapper, EntriesAndErrors)
{
    VgScopedRegistry registry;
    IFilterMapper2* mapper = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, &mapper));
    // Unregistering an entry that was never made reports ERROR_FILE_NOT_FOUND as an HRESULT.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_VgTestInPlace));
    // A null category description is refused.
    EXPECT_EQ(E_POINTER, mapper->CreateCategory(CLSID_VgTestInPlace, 0, nullptr));
    REGPINTYPES types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
    REGFILTERPINS2 pins[] = {{REG_PINFLAG_B_OUTPUT, 1, 1, types, 0, nullptr, nullptr}};
    REGFILTER2 rf2{};
    rf2.dwVersion = 2;
    rf2.dwMerit = MERIT_NORMAL;
    rf2.cPins2 = 1;
    rf2.rgPins2 = pins;
    // Registered under the instance name "inst", which VgQueryFilterRegistration uses below to
    // find the entry.
    ASSERT_EQ(S_OK, mapper->RegisterFilter(CLSID_VgTestInPlace, u"Named", nullptr, &CLSID_LegacyAmFilterCategory,
                                           u"inst", &rf2));
    VgFilterRegistration reg;
    ASSERT_EQ(S_OK, VgQueryFilterRegistration(CLSID_LegacyAmFilterCategory, u"inst", &reg));
    EXPECT_EQ(CLSID_VgTestInPlace, reg.clsid);
    EXPECT_EQ(MERIT_NORMAL, reg.merit);
    ASSERT_EQ(1u, reg.pins.size());
    EXPECT_EQ(REG_PINFLAG_B_OUTPUT, reg.pins[0].flags);
    ASSERT_EQ(1u, reg.pins[0].mediaTypes.size());
    EXPECT_EQ(MEDIASUBTYPE_YUY2, reg.pins[0].mediaTypes[0].second);
    EXPECT_EQ(S_OK, mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, u"inst", CLSID_VgTestInPlace));
    // Unregistering by instance name and class id leaves the category empty.
    EXPECT_TRUE(VgEnumCategoryFilters(CLSID_LegacyAmFilterCategory).empty());
    mapper->Release();
}

TEST(Dialog, ControlsByIdAsAPageSeesThem)
{
    CDialogModel dlg(106);
    EXPECT_EQ(106, dlg.ResourceId());
    // Signed parsing accepts a minus and returns the two's-complement UINT; unsigned parsing
    // rejects it, as it rejects empty text, trailing characters and 4294967296, and signed parsing
    // rejects 2147483648 above INT_MAX; a rejected text yields 0.
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    } cases[] = {{u"42", FALSE, TRUE, 42},         {u"-7", TRUE, TRUE, static_cast<UINT>(-7)},
                 {u"-7", FALSE, FALSE, 0},         {u"", FALSE, FALSE, 0},
                 {u"12x", FALSE, FALSE, 0},        {u"4294967295", FALSE, TRUE, 4294967295u},
                 {u"4294967296", FALSE, FALSE, 0}, {u"2147483648", TRUE, FALSE, 0}};
    for (const Case& k : cases) {
        dlg.SetDlgItemTextW(1, k.text);
        // Preset to 2 so the check proves GetDlgItemInt wrote TRUE or FALSE.
        BOOL ok = 2;
        EXPECT_EQ(k.value, dlg.GetDlgItemInt(1, &ok, k.isSigned));
        EXPECT_EQ(k.translated, ok);
    }
    dlg.SetDlgItemInt(2, static_cast<UINT>(-15), TRUE);
    EXPECT_EQ(u"-15", dlg.GetDlgItemText(2));
    WCHAR small[3];
    // A 3-character buffer holds two characters and the terminator, so "-15" comes back as "-1"
    // with a count of 2.
    EXPECT_EQ(2u, dlg.GetDlgItemTextW(2, small, 3));
    EXPECT_EQ(u"-1", std::u16string(small));
    dlg.CheckDlgButton(3, BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, dlg.IsDlgButtonChecked(3));
    EXPECT_EQ(BST_UNCHECKED, dlg.IsDlgButtonChecked(4));
    dlg.EnableWindow(3, FALSE);
    EXPECT_FALSE(dlg.IsWindowEnabled(3));
    dlg.SetRange(5, 10, 20);
    // Positions are clamped to the range 10 to 20: 50 reads back as 20 and -1 as 10.
    dlg.SetPos(5, 50);
    EXPECT_EQ(20, dlg.GetPos(5));
    dlg.SetPos(5, -1);
    EXPECT_EQ(10, dlg.GetPos(5));
    dlg.AddString(6, u"a");
    dlg.AddString(6, u"b");
    // SetCurSel returns the index it selected, and the combo's text becomes that item.
    EXPECT_EQ(1, dlg.SetCurSel(6, 1));
    EXPECT_EQ(u"b", dlg.GetDlgItemText(6));
    // An index past the two items returns -1 and leaves nothing selected.
    EXPECT_EQ(-1, dlg.SetCurSel(6, 5));
    EXPECT_EQ(-1, dlg.GetCurSel(6));
}

TEST(PropertyPage, DirtyApplyAndSite)
{
    Chain<FrameworkAnsi> c;
    CComObject<CTestInPlacePage>* page = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestInPlacePage>::Create(nullptr, &page));
    CVgPropertyPageSite* site = nullptr;
    ASSERT_EQ(S_OK, CVgPropertyPageSite::Create(&site));
    ASSERT_EQ(S_OK, page->SetPageSite(site));
    // A second site cannot be set while one is already in place.
    EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(site));
    IUnknown* object = c.filter->GetBaseFilter();
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    // Lives on the stack; the filter joins it under the name the page then shows in its name
    // field.
    FakeGraph graph(true);
    c.filter->GetBaseFilter()->JoinFilterGraph(&graph, u"Named Filter");
    ASSERT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
    ASSERT_NE(nullptr, page->Dialog());
    EXPECT_EQ(u"Named Filter", page->Dialog()->GetDlgItemText(IDC_TESTINPLACE_NAME));
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    page->Dialog()->SetDlgItemTextW(IDC_TESTINPLACE_NAME, u"Edited");
    // The edit notification marks the page dirty and tells the site, which records
    // PROPPAGESTATUS_DIRTY.
    page->OnCommand(IDC_TESTINPLACE_NAME, EN_CHANGE);
    EXPECT_EQ(S_OK, page->IsPageDirty());
    EXPECT_EQ(PROPPAGESTATUS_DIRTY, site->LastStatus());
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(1, page->Applied());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    // Applying a clean page succeeds but applies nothing, so the count stays 1.
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(1, page->Applied());
    EXPECT_EQ(S_OK, page->Deactivate());
    // Deactivate destroys the dialog model.
    EXPECT_EQ(nullptr, page->Dialog());
    // Objects and site are cleared, and the filter leaves the fake graph, before both go out of
    // scope.
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
    c.filter->GetBaseFilter()->JoinFilterGraph(nullptr, nullptr);
    page->Release();
    site->Release();
    // A page refuses an object without the interfaces it needs.
    CComObject<CTestInPlacePage>* other = nullptr;
    ASSERT_EQ(S_OK, CComObject<CTestInPlacePage>::Create(nullptr, &other));
    CVgPropertyPageSite* notAFilter = nullptr;
    CVgPropertyPageSite::Create(&notAFilter);
    IUnknown* bad = notAFilter;
    // A site object is not a filter, so SetObjects refuses it.
    EXPECT_EQ(E_NOINTERFACE, other->SetObjects(1, &bad));
    other->Release();
    notAFilter->Release();
}
}  // namespace
