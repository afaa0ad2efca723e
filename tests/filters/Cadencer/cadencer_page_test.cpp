// The frame rate converter's property page, created by class id and driven
// through its headless dialog.
#include <gtest/gtest.h>

#include "cadencer_fixture.h"
#include "cadencer_page.h"
#include "platform/proppage.h"

using namespace cadencer;

namespace {

// Activate creates the page by class id, gives it a site, binds it to the filter, activates it
// without a parent window and fetches the dialog model that the tests drive.
class CadencerPage : public CadencerGraph {
protected:
    void Activate()
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FrameRatePage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                         reinterpret_cast<void**>(&page)));
        // The site is a raw pointer, so TearDown releases this one reference itself.
        ASSERT_EQ(S_OK, CVgPropertyPageSite::Create(&site));  // one reference, ours
        ASSERT_EQ(S_OK, page->SetPageSite(site));
        IUnknown* object = filter.Get();
        ASSERT_EQ(S_OK, page->SetObjects(1, &object));
        ASSERT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
        ASSERT_EQ(S_OK, page.As(&window));
        d = window->GetDialog();
        ASSERT_NE(nullptr, d);
    }
    // Undoes Activate in reverse order; page is null when Activate never ran or the test already
    // dismantled the page, and then only the site and graph are cleaned up.
    void TearDown() override
    {
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
        }
        window = nullptr;
        page = nullptr;
        if (site)
            site->Release();
        CadencerGraph::TearDown();
    }
    // The control id goes in the low word and the notification code in the high word; lParam is 0
    // and the message result is discarded.
    void Send(UINT msg, int id, int code) { window->SendMessage(msg, MAKEWPARAM(id, code), 0, nullptr); }
    // Sets the combo box text and then signals a selection change, so the page reads the new text
    // as the chosen rate.
    void ChooseRate(const char16_t* text)
    {
        d->SetDlgItemTextW(IDC_FR_OUTPUTRATE, text);
        Send(WM_COMMAND, IDC_FR_OUTPUTRATE, CBN_SELCHANGE);
    }

    ComPtr<IPropertyPage> page;
    ComPtr<IVgPageWindow> window;
    CVgPropertyPageSite* site = nullptr;
    CDialogModel* d = nullptr;
};

TEST_F(CadencerPage, ShowsTheInputAndAppliesTheOutputRate)
{
    // A frame time of 400000 in 100 ns units is 10,000,000 / 400000 = 25 frames per second, hence
    // the "25.00" shown as input rate and as the default output rate.
    Connect(MakeVideoType(kWidth, kHeight, 400000));
    ASSERT_NO_FATAL_FAILURE(Activate());
    EXPECT_EQ(u"25.00", d->GetDlgItemText(IDC_FR_INPUTRATE));
    EXPECT_EQ(u"Progressive", d->GetDlgItemText(IDC_FR_INTERLACING));
    EXPECT_EQ(u"25.00", d->GetDlgItemText(IDC_FR_OUTPUTRATE));
    EXPECT_EQ(13, d->GetCount(IDC_FR_OUTPUTRATE));
    EXPECT_EQ(0, d->GetCurSel(IDC_FR_INTERLACE));
    EXPECT_EQ(BST_CHECKED, d->IsDlgButtonChecked(IDC_FR_DUPLICATE));
    EXPECT_EQ(u"Input", d->GetDlgItemText(IDC_FR_OVERRIDERATE));
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(PROPPAGESTATUS_DIRTY, site->LastStatus());

    const struct {
        const char16_t* text;
        int64_t stored;
        const char16_t* shown;
    } rates[] = {{u"29.97", 333667, u"29.97"}, {u"Auto", 0, u"Auto"}, {u"50.0", 200000, u"50.00"}};
    for (const auto& r : rates) {
        ChooseRate(r.text);
        // Choosing a rate marks the page dirty; Apply stores it in the filter and clears the dirty
        // state.
        EXPECT_EQ(S_OK, page->IsPageDirty());
        EXPECT_EQ(S_OK, page->Apply());
        int64_t stored = -1;
        rate->GetOutputRate(&stored);
        EXPECT_EQ(r.stored, stored) << VgWideToUtf8(r.text);
        EXPECT_EQ(std::u16string(r.shown), d->GetDlgItemText(IDC_FR_OUTPUTRATE));
        EXPECT_EQ(S_FALSE, page->IsPageDirty());
    }
}

TEST_F(CadencerPage, InterlaceChoiceAndNoSelection)
{
    // VideoInfo2 carries the interlace flags, which the page shows as the input's interlacing.
    Connect(MakeRawVideoType(
        kYuy2, kWidth, kHeight,
        {.format = FORMAT_VideoInfo2, .interlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First}));
    ASSERT_NO_FATAL_FAILURE(Activate());
    EXPECT_EQ(u"Interlaced (Field 1 First)", d->GetDlgItemText(IDC_FR_INTERLACING));
    // Selection 3 is stored as eFRI_InterlacedBottomFirst, as the check below shows.
    d->SetCurSel(IDC_FR_INTERLACE, 3);
    Send(WM_COMMAND, IDC_FR_INTERLACE, CBN_SELCHANGE);
    EXPECT_EQ(S_OK, page->Apply());
    eFR_Interlace mode = eFRI_Auto;
    rate->GetInterlacing(&mode);
    EXPECT_EQ(eFRI_InterlacedBottomFirst, mode);
    // Nothing selected: the stored handling stays (no -1 is stored).
    d->SetCurSel(IDC_FR_INTERLACE, -1);
    EXPECT_EQ(S_OK, page->Apply());
    rate->GetInterlacing(&mode);
    EXPECT_EQ(eFRI_InterlacedBottomFirst, mode);
    EXPECT_EQ(3, d->GetCurSel(IDC_FR_INTERLACE));
}

TEST_F(CadencerPage, DuplicateAndOverrideActAtOnce)
{
    Connect(MakeVideoType(kWidth, kHeight, 400000));
    ASSERT_NO_FATAL_FAILURE(Activate());
    LONG word = 0;
    d->CheckDlgButton(IDC_FR_DUPLICATE, BST_UNCHECKED);
    // The check box acts on BN_CLICKED without an Apply.
    Send(WM_COMMAND, IDC_FR_DUPLICATE, BN_CLICKED);
    rate->IsDuplicateFrames(&word);
    EXPECT_EQ(0, word);
    d->CheckDlgButton(IDC_FR_DUPLICATE, BST_CHECKED);
    Send(WM_COMMAND, IDC_FR_DUPLICATE, BN_CLICKED);
    rate->IsDuplicateFrames(&word);
    EXPECT_EQ(5, word);

    d->CheckDlgButton(IDC_FR_OVERRIDE, BST_CHECKED);
    const struct {
        int pos;
        int64_t rate;
        const char16_t* text;
    } positions[] = {{50, 160000, u"62.50"}, {-100, 10000000, u"1.00"}, {0, 0, u"25.00"}};
    for (const auto& p : positions) {
        d->SetPos(IDC_FR_TRACKBAR, p.pos);
        Send(WM_HSCROLL, 0, TB_ENDTRACK);
        int64_t over = -1;
        // The null first argument leaves only the override to be read.
        rate->GetInputRate(nullptr, &over);
        EXPECT_EQ(p.rate, over) << p.pos;
        EXPECT_EQ(std::u16string(p.text), d->GetDlgItemText(IDC_FR_OVERRIDERATE));
    }
    // Unchecking switches the override off.
    d->SetPos(IDC_FR_TRACKBAR, 50);
    d->CheckDlgButton(IDC_FR_OVERRIDE, BST_UNCHECKED);
    Send(WM_COMMAND, IDC_FR_OVERRIDE, BN_CLICKED);
    int64_t over = -1;
    rate->GetInputRate(nullptr, &over);
    EXPECT_EQ(0, over);

    // An override of 30 fps on 25 fps input: the refresh puts the trackbar at 7.
    ASSERT_EQ(S_OK, rate->OverrideInputRate(333333));
    // Apply also refreshes the controls from the filter, which brings the override set directly on
    // the filter into the dialog.
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(7, d->GetPos(IDC_FR_TRACKBAR));
    EXPECT_EQ(BST_CHECKED, d->IsDlgButtonChecked(IDC_FR_OVERRIDE));
    EXPECT_EQ(u"30.00", d->GetDlgItemText(IDC_FR_OVERRIDERATE));
}

TEST_F(CadencerPage, KeepsTheControlParentStyle)
{
    ASSERT_NO_FATAL_FAILURE(Activate());
    // The style starts empty; the page must add WS_EX_CONTROLPARENT to the new extended style and
    // answer 0.
    STYLESTRUCT style{0, 0};
    LRESULT answer = 1;
    EXPECT_EQ(S_OK, window->SendMessage(WM_STYLECHANGING, static_cast<WPARAM>(GWL_EXSTYLE),
                                        reinterpret_cast<LPARAM>(&style), &answer));
    EXPECT_EQ(0, answer);
    EXPECT_EQ(WS_EX_CONTROLPARENT, style.styleNew & WS_EX_CONTROLPARENT);
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(u"Vantrell Frame Rate Corrector", std::u16string(info.pszTitle));
    EXPECT_EQ(u"Your Help String", std::u16string(info.pszDocString));
    // GetPageInfo allocates its strings with the COM task allocator, so the caller frees all
    // three; freeing a null pointer this way does nothing.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
}

// The input rate, the input's interlacing and the maker's name are drawn
// transparent on the page's white brush; other controls are left to the
// dialog. The brush goes with the page.
TEST_F(CadencerPage, StaticTextsAreDrawnOnTheWhiteBrush)
{
    ASSERT_NO_FATAL_FAILURE(Activate());
    EXPECT_EQ(u"Duplicate frames", d->GetDlgItemText(IDC_FR_DUPLICATE));
    EXPECT_EQ(u"Override Input Rate", d->GetDlgItemText(IDC_FR_OVERRIDE));
    // The screen DC only serves to observe the background mode that each WM_CTLCOLORSTATIC
    // handling sets.
    HDC dc = GetDC(nullptr);
    const struct {
        int id;
        bool coloured;
    } controls[] = {{IDC_FR_INPUTRATE, true},   {IDC_FR_INTERLACING, true},   {IDC_FR_MAKER, true},
                    {IDC_FR_OUTPUTRATE, false}, {IDC_FR_OVERRIDERATE, false}, {IDC_FR_DUPLICATE, false}};
    LRESULT brush = 0;
    for (const auto& c : controls) {
        // Reset before every control, so a TRANSPARENT reading can only come from that control's
        // handling.
        SetBkMode(dc, OPAQUE);
        LRESULT answer = -1;
        // S_FALSE means the page left the message unhandled, so the answer stays 0 and the mode
        // stays opaque.
        EXPECT_EQ(c.coloured ? S_OK : S_FALSE,
                  window->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), c.id, &answer))
            << c.id;
        EXPECT_EQ(c.coloured ? TRANSPARENT : OPAQUE, GetBkMode(dc)) << c.id;
        if (!c.coloured) {
            EXPECT_EQ(0, answer) << c.id;
            continue;
        }
        LOGBRUSH lb{};
        // GetObjectW fills the whole LOGBRUSH only when the answer is a valid brush handle.
        ASSERT_EQ(static_cast<int>(sizeof(lb)),
                  GetObjectW(reinterpret_cast<HGDIOBJ>(answer), static_cast<int>(sizeof(lb)), &lb))
            << c.id;
        EXPECT_EQ(BS_SOLID, lb.lbStyle);
        // 0xFFFFFF is white as a COLORREF.
        EXPECT_EQ(0xFFFFFFu, lb.lbColor);
        EXPECT_TRUE(brush == 0 || brush == answer) << "one brush for every control";
        brush = answer;
    }
    SetBkMode(dc, OPAQUE);
    ReleaseDC(nullptr, dc);
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(262, info.size.cx);
    EXPECT_EQ(178, info.size.cy);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);

    // The page is dismantled here rather than in TearDown so the brush can be checked afterwards;
    // TearDown then finds page null and skips these steps.
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    window = nullptr;
    page = nullptr;
    LOGBRUSH lb{};
    // GetObjectW returns 0 because the brush no longer exists once the page is gone.
    EXPECT_EQ(0, GetObjectW(reinterpret_cast<HGDIOBJ>(brush), static_cast<int>(sizeof(lb)), &lb));
}

// The host's WM_INITDIALOG initialises the page again from the filter.
TEST_F(CadencerPage, InitDialogMessageRefreshes)
{
    ASSERT_NO_FATAL_FAILURE(Activate());
    // The filter is changed directly, so the page shows 50 fps only once it reinitialises from the
    // filter.
    ASSERT_EQ(S_OK, rate->SetOutputRate(200000));
    EXPECT_EQ(S_OK, window->SendMessage(WM_INITDIALOG, 0, 0, nullptr));
    EXPECT_EQ(u"50.00", d->GetDlgItemText(IDC_FR_OUTPUTRATE));
    EXPECT_EQ(4, d->GetCount(IDC_FR_INTERLACE));
}

}  // namespace
