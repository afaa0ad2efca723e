// The stream buffer's property page through the headless dialog model.
#include <gtest/gtest.h>

#include <string>
#include "timeshelf2_page.h"
#include "platform/proppage.h"
#include "platform/strings.h"
#include "timeshelf_fixture.h"

using namespace timeshelf2;

namespace {

// Reads a control's wide text from the dialog model and converts it to UTF-8, so the tests can
// compare it with narrow string literals.
std::string Text(CDialogModel* dlg, int id)
{
    return VgWideToUtf8(dlg->GetDlgItemText(id));
}

// The page created in-process, shown for a filter of a rig.
struct PageOn {
    // Builds the page in a fixed order: create it, give it a site, hand it the one object, then
    // Activate, which builds the dialog model. A failed step is recorded by EXPECT, and
    // construction still goes on to the next step.
    explicit PageOn(IUnknown* object)
    {
        CComObject<CHoldtankPage>* p = nullptr;
        EXPECT_EQ(S_OK, CComObject<CHoldtankPage>::Create(nullptr, &p));
        page = p;
        EXPECT_EQ(S_OK, CVgPropertyPageSite::Create(&site));
        EXPECT_EQ(S_OK, page->SetPageSite(site));
        EXPECT_EQ(S_OK, page->SetObjects(1, &object));
        EXPECT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
    }
    // Deactivates only while a dialog exists, because a test may already have called Deactivate.
    // It then detaches the objects and the site in the reverse order of setup before releasing
    // both.
    ~PageOn()
    {
        if (page->Dialog())
            page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        // The call goes through IPropertyPage so that it names a single interface's Release.
        static_cast<IPropertyPage*>(page)->Release();
        site->Release();
    }
    // Returns null once the page has been deactivated, as the first test checks after Deactivate.
    CDialogModel* dlg() const { return page->Dialog(); }
    // Flips the check state in the model before sending BN_CLICKED, the order a real check box
    // follows. The handler therefore reads the new state; for IDC_PAUSE, the first click makes the
    // label "Continue".
    void Click(int id)
    {
        dlg()->CheckDlgButton(id, dlg()->IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        page->OnCommand(id, BN_CLICKED);
    }
    // Checks exactly one of the three unit radios and clears the other two, like an automatic
    // radio group, then notifies the page.
    void Radio(int id)
    {
        for (int r : {IDC_UNIT_FRAMES, IDC_UNIT_TIME, IDC_UNIT_BYTES})
            dlg()->CheckDlgButton(r, r == id ? BST_CHECKED : BST_UNCHECKED);
        page->OnCommand(id, BN_CLICKED);
    }
    CHoldtankPage* page = nullptr;
    CVgPropertyPageSite* site = nullptr;
};

// The 8x4 video type gives 1000 frames of 40 ms (400 000 units of 100 ns), so the same buffer
// reads 40 in seconds and 1000 in frames.
TEST(TimeshelfPage, OpensOnTheFilterInTime)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    PageOn p(rig.filter);
    CDialogModel* dlg = p.dlg();
    ASSERT_NE(nullptr, dlg);
    EXPECT_FALSE(dlg->IsEnded());
    EXPECT_EQ(eTHTF_Time, p.page->DisplayUnit());
    EXPECT_EQ(BST_CHECKED, dlg->IsDlgButtonChecked(IDC_UNIT_TIME));
    EXPECT_EQ("40", Text(dlg, IDC_BUFFER_SIZE));
    EXPECT_EQ("Sec.   ", Text(dlg, IDC_SIZE_UNIT));
    EXPECT_EQ("Sec.   ", Text(dlg, IDC_POSITION_UNIT));
    EXPECT_EQ(0, dlg->Control(IDC_POSITION_BAR).rangeMin);
    EXPECT_EQ(40, dlg->Control(IDC_POSITION_BAR).rangeMax);
    // A tick every 5 seconds over the range 0..40 gives 8 intervals; later, a tick every 100
    // frames over 1000 frames gives 10.
    EXPECT_EQ(5, dlg->GetTicFreq(IDC_POSITION_BAR));
    EXPECT_EQ("0 Sec.   ", Text(dlg, IDC_BAR_LOW));
    EXPECT_EQ("40 Sec.   ", Text(dlg, IDC_BAR_HIGH));
    EXPECT_EQ(kStatisticsPeriod, dlg->TimerPeriod(kStatisticsTimer));
    EXPECT_EQ(BST_UNCHECKED, dlg->IsDlgButtonChecked(IDC_PAUSE));
    EXPECT_EQ("Pause", Text(dlg, IDC_PAUSE));
    EXPECT_EQ(BST_CHECKED, dlg->IsDlgButtonChecked(IDC_DUPLICATE));
    EXPECT_EQ(BST_UNCHECKED, dlg->IsDlgButtonChecked(IDC_SYNC_MODE));
    EXPECT_EQ(BST_UNCHECKED, dlg->IsDlgButtonChecked(IDC_DYNAMIC));
    EXPECT_FALSE(dlg->IsWindowEnabled(IDC_MIN_FRAMES));
    // The statistics text groups thousands with a space, so the 1000-frame capacity reads "1 000".
    EXPECT_NE(std::string::npos, Text(dlg, IDC_STATISTICS).find("   Frames Buffered:\t0 / 1 000\n\r"));

    p.Radio(IDC_UNIT_FRAMES);
    EXPECT_EQ("1000", Text(dlg, IDC_BUFFER_SIZE));
    EXPECT_EQ("1 000 Frames", Text(dlg, IDC_BAR_HIGH));
    EXPECT_EQ(100, dlg->GetTicFreq(IDC_POSITION_BAR));
    p.Radio(IDC_UNIT_BYTES);
    EXPECT_EQ("MBytes", Text(dlg, IDC_SIZE_UNIT));
    // 1000 frames of 512 bytes is 512 000 bytes, which the integer megabyte display shows as 0.
    EXPECT_EQ("0", Text(dlg, IDC_BUFFER_SIZE));  // 1000 x 512 bytes, under a megabyte

    // Leaving the page kills its timer.
    EXPECT_EQ(S_OK, p.page->Deactivate());
    EXPECT_EQ(nullptr, p.page->Dialog());
}

TEST(TimeshelfPage, PositionByTrackbarAndByTyping)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    PageOn p(rig.filter);
    CDialogModel* dlg = p.dlg();
    LONGLONG cur = 0;

    // Dragging shows the thumb's place and moves nothing until it is let go.
    dlg->SetPos(IDC_POSITION_BAR, 12);
    p.page->OnHScroll(IDC_POSITION_BAR);
    // While the thumb is held, the page only mirrors its place in the edit and does not move the
    // buffer.
    EXPECT_TRUE(p.page->Dragging());
    EXPECT_EQ("12", Text(dlg, IDC_POSITION));
    // A timer tick during the drag leaves both the edit and the thumb at 12.
    p.page->OnTimer(kStatisticsTimer);
    EXPECT_EQ("12", Text(dlg, IDC_POSITION));
    EXPECT_EQ(12, dlg->GetPos(IDC_POSITION_BAR));
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Time, &cur, nullptr));
    EXPECT_EQ(0, cur);
    p.page->OnNotify(IDC_POSITION_BAR, NM_RELEASEDCAPTURE);
    EXPECT_FALSE(p.page->Dragging());
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Time, &cur, nullptr));
    // The position is set only on release: 12 seconds in 100-ns units is 120 000 000.
    EXPECT_EQ(120000000, cur);

    // Typing 10 and Enter in Time moves the position to ten seconds.
    dlg->SetFocus(IDC_POSITION);
    dlg->SetDlgItemTextW(IDC_POSITION, u"10");
    p.page->OnCommand(IDC_POSITION, EN_CHANGE);
    p.page->OnCommand(IDOK, BN_CLICKED);
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Time, &cur, nullptr));
    EXPECT_EQ(100000000, cur);
    // The timer leaves the edit alone while it has the focus.
    dlg->SetDlgItemTextW(IDC_POSITION, u"7");
    p.page->OnTimer(kStatisticsTimer);
    EXPECT_EQ("7", Text(dlg, IDC_POSITION));
    // Without the focus, the next tick rewrites the edit from the buffer's real position, 10
    // seconds.
    dlg->SetFocus(0);
    p.page->OnTimer(kStatisticsTimer);
    EXPECT_EQ("10", Text(dlg, IDC_POSITION));
}

TEST(TimeshelfPage, RunningDisablesTheStoppedOnlySettings)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    PageOn p(rig.filter);
    CDialogModel* dlg = p.dlg();
    ASSERT_EQ(S_OK, rig.Run());
    // Enabled states are refreshed on timer ticks, so a tick is needed after Run before the
    // controls are checked.
    p.page->OnTimer(kStatisticsTimer);
    for (int id : {IDC_BUFFER_SIZE, IDC_SYNC_MODE, IDC_DYNAMIC})
        EXPECT_FALSE(dlg->IsWindowEnabled(id)) << id;
    EXPECT_TRUE(dlg->IsWindowEnabled(IDC_POSITION));
    // Apply while running: the refused settings stay, silently.
    dlg->SetDlgItemTextW(IDC_BUFFER_SIZE, u"2");
    dlg->CheckDlgButton(IDC_SYNC_MODE, BST_CHECKED);
    p.page->OnCommand(IDC_SYNC_MODE, BN_CLICKED);
    EXPECT_EQ(S_OK, p.page->IsPageDirty());
    // Apply reports success and clears the dirty flag even though the running buffer refused sync
    // mode and the size.
    EXPECT_EQ(S_OK, p.page->Apply());
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty());
    EXPECT_EQ(S_FALSE, rig.shelf->IsSyncMode(nullptr));
    ASSERT_EQ(S_OK, rig.Stop());
    // After Stop, one tick is enough to enable the stopped-only controls again.
    p.page->OnTimer(kStatisticsTimer);
    for (int id : {IDC_BUFFER_SIZE, IDC_SYNC_MODE, IDC_DYNAMIC})
        EXPECT_TRUE(dlg->IsWindowEnabled(id)) << id;
}

TEST(TimeshelfPage, PauseDirtyAndApply)
{
    Rig rig;
    rig.Connect(MakeVideoType(8, 4));
    PageOn p(rig.filter);
    CDialogModel* dlg = p.dlg();

    p.Click(IDC_PAUSE);
    EXPECT_EQ("Continue", Text(dlg, IDC_PAUSE));
    EXPECT_EQ(S_OK, rig.shelf->IsPaused());
    p.Click(IDC_PAUSE);
    EXPECT_EQ("Pause", Text(dlg, IDC_PAUSE));
    EXPECT_EQ(S_FALSE, rig.shelf->IsPaused());

    // Duplicate takes effect on the click itself, so it leaves the page clean.
    p.Click(IDC_DUPLICATE);  // at once, no Apply
    EXPECT_EQ(S_FALSE, rig.shelf->IsDuplicateIfSkipped(nullptr));
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty());

    // An edit changed without the focus (by the page itself) is not dirty.
    p.page->OnCommand(IDC_BUFFER_SIZE, EN_CHANGE);
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty());
    dlg->SetFocus(IDC_BUFFER_SIZE);
    dlg->SetDlgItemTextW(IDC_BUFFER_SIZE, u"3");
    p.page->OnCommand(IDC_BUFFER_SIZE, EN_CHANGE);
    EXPECT_EQ(S_OK, p.page->IsPageDirty());
    EXPECT_EQ(PROPPAGESTATUS_DIRTY, p.site->LastStatus());
    p.Click(IDC_DYNAMIC);
    p.Click(IDC_SYNC_MODE);
    // The position edit is read by Apply even without an EN_CHANGE: "1" in Time gives 10 000 000.
    dlg->SetDlgItemTextW(IDC_POSITION, u"1");
    EXPECT_EQ(S_OK, p.page->Apply());
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty());
    LONGLONG v = 0;
    EXPECT_EQ(S_OK, rig.shelf->GetBufferSize(eTHTF_Time, &v));
    // "3" seconds in 100-ns units is 30 000 000.
    EXPECT_EQ(30000000, v);
    EXPECT_EQ(S_OK, rig.shelf->IsDynamicBuffer(nullptr));
    EXPECT_EQ(S_OK, rig.shelf->IsSyncMode(nullptr));
    EXPECT_EQ(S_OK, rig.shelf->GetBufferPos(eTHTF_Time, &v, nullptr));
    EXPECT_EQ(10000000, v);
}

// The scripted source's filter does not expose the buffer's interface, so activation ends the
// dialog with IDOK and no statistics timer is started.
TEST(TimeshelfPage, ObjectsWithoutTheInterfaceEndTheDialog)
{
    CScriptedSource* source = nullptr;
    ASSERT_EQ(S_OK, CreateScriptedSource(&source));
    {
        PageOn p(source->GetBaseFilter());
        ASSERT_NE(nullptr, p.dlg());
        EXPECT_TRUE(p.dlg()->IsEnded());
        EXPECT_EQ(IDOK, p.dlg()->EndResult());
        EXPECT_EQ(0u, p.dlg()->TimerPeriod(kStatisticsTimer));
    }
    source->GetBaseFilter()->Release();
}

TEST(TimeshelfPage, DialogTemplateAndStaticColours)
{
    bool found = false;
    for (size_t i = 0; i < kHoldtankDialogCount; ++i)
        if (std::u16string(kHoldtankDialog[i].text) == u"Minimum Lenght:") {
            found = true;
            EXPECT_FALSE(kHoldtankDialog[i].enabled);
        }
    EXPECT_TRUE(found);
    Rig rig;
    PageOn p(rig.filter);
    // The bar labels keep the default colouring (return 0); the statistics box gets a brush and a
    // transparent background.
    EXPECT_EQ(0, p.page->OnCtlColorStatic(IDC_BAR_LOW));
    EXPECT_FALSE(p.page->TransparentBackground());
    EXPECT_NE(0, p.page->OnCtlColorStatic(IDC_STATISTICS));
    EXPECT_TRUE(p.page->TransparentBackground());
    PROPPAGEINFO info;
    ASSERT_EQ(S_OK, p.page->GetPageInfo(&info));
    EXPECT_EQ(u"Vantrell Stream Buffer Page", std::u16string(info.pszTitle));
    // GetPageInfo allocates the title with the COM task allocator, so the caller frees it.
    CoTaskMemFree(info.pszTitle);
}

TEST(TimeshelfPage, GroupedNumbers)
{
    struct Case {
        LONGLONG value;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1 000"},
                 {1005, "1 005"},
                 {-1234567, "-1 234 567"},
                 {INT64_MIN, "-9 223 372 036 854 775 808"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, CHoldtankPage::Grouped(c.value)) << c.value;
    // An out-of-range unit value yields the placeholder text rather than failing.
    EXPECT_STREQ("##Unk##", CHoldtankPage::UnitName(static_cast<eTHTimeFormat>(7)));
}

TEST(TimeshelfPage, StatisticsTextByteForByte)
{
    TSHF_STATISTICS s{};
    s.lCurrentPos = 1234;
    s.rtCurrentTime = 10000000;
    s.rtFirstSample = 0;
    s.rtLastSample = 25000000;
    s.lFramesBuffered = 1500;
    s.lMaxFrames = 2000;
    s.llBytesBuffered = 3LL * 1048576;
    s.llMaxBytes = 5000LL * 1024;
    s.llTimeBuffered = 600000000;
    s.llMaxTime = 800000000;
    s.lDataRate = 2048000;
    s.dblFrameRateIn = 25.0;
    s.dblFrameRateOut = 24.987;
    s.lTotalFramesIn = 1300000;
    s.lTotalFramesOut = 1299000;
    s.nSkippedIn = 3;
    s.nSkippedOut = -2;
    const std::string expected =
        "\n\r   Current Frame:\t1 234 (1 298 766)\n\r   Current Time:\t\t1.000 (1.500)\n\r   First Time:\t\t0.000"
        "\n\r   Last Time:\t\t2.500\n\r\n\r   Skipped In:\t\t3\n\r   Skipped Out:\t\t-2\n\r   Frame Rate In:\t25.00 fps"
        "\n\r   Frame Rate Out:\t24.99 fps\n\r\n\r   Date Rate:\t\t2 000 KBit/sec\n\r   Frames Buffered:\t1 500 / 2 000"
        "\n\r   Time Buffered:\t60.000 / 80.000 \n\r   Bytes Buffered:\t3 072 / 5 000 KBytes\n\r";
    // Worked values: the current frame's bracket is total in minus position (1 300 000 − 1 234 = 1
    // 298 766). The current time's bracket is last sample minus current time (25 000 000 − 10 000
    // 000 → 1.500 s). The rate is 2 048 000 / 1024 = 2 000 KBit/sec, bytes are divided by 1024,
    // and 24.987 fps rounds to 24.99.
    EXPECT_EQ(expected, CHoldtankPage::StatisticsText(s));
}

TEST(DialogModel, FocusTimersTicksAndEnding)
{
    CDialogModel dlg(106);
    EXPECT_EQ(0, dlg.GetFocus());
    // SetFocus returns the control that had the focus before, 0 at first.
    EXPECT_EQ(0, dlg.SetFocus(204));
    EXPECT_EQ(204, dlg.SetFocus(206));
    EXPECT_EQ(0u, dlg.TimerPeriod(1));
    EXPECT_EQ(1u, dlg.SetTimer(1, 333));
    EXPECT_EQ(333u, dlg.TimerPeriod(1));
    // A timer with id 0 is refused and returns 0; the second KillTimer finds nothing to kill and
    // returns FALSE.
    EXPECT_EQ(0u, dlg.SetTimer(0, 10));
    EXPECT_EQ(TRUE, dlg.KillTimer(1));
    EXPECT_EQ(FALSE, dlg.KillTimer(1));
    // The tick frequency of a control defaults to 1 until it is set.
    EXPECT_EQ(1, dlg.GetTicFreq(205));
    dlg.SetTicFreq(205, 5);
    EXPECT_EQ(5, dlg.GetTicFreq(205));
    EXPECT_FALSE(dlg.IsEnded());
    dlg.EndDialog(IDCANCEL);
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(IDCANCEL, dlg.EndResult());
}

}  // namespace
