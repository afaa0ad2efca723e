// The smart tee's property page, created by class id from the filter's
// page list and driven through its headless window.
#include <gtest/gtest.h>

#include "forkwise_fixture.h"
#include "platform/proppage.h"

using namespace forkwise;

namespace {

constexpr int kKeepTime = 201;
constexpr int kPreview = 202;
constexpr int kNotDrop = 203;
constexpr int kMode = 204;
constexpr int kBannerText = 218;

// The filter's page, active, with its window.
struct Page {
    explicit Page(IUnknown* filter)
    {
        EXPECT_EQ(S_OK, CVgPropertyPageSite::Create(&site));
        std::vector<IPropertyPage*> pages;
        EXPECT_EQ(S_OK, VgCreatePropertyPages(filter, site, &pages));
        EXPECT_EQ(1u, pages.size());
        page = pages.empty() ? nullptr : pages[0];
        if (page) {
            EXPECT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
            EXPECT_EQ(S_OK, page->QueryInterface(IID_IVgPageWindow, reinterpret_cast<void**>(&window)));
        }
    }
    ~Page()
    {
        if (window)
            window->Release();
        if (page) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
        }
        site->Release();
    }
    CDialogModel* Dlg() const { return window ? window->GetDialog() : nullptr; }
    HRESULT Send(UINT msg, WPARAM w, LPARAM l, LRESULT* result = nullptr)
    {
        return window->SendMessage(msg, w, l, result);
    }
    void Click(int id)
    {
        Dlg()->CheckDlgButton(id, Dlg()->IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        EXPECT_EQ(S_OK, Send(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0));
    }
    void Reopen()
    {
        page->Deactivate();
        EXPECT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
    }
    CVgPropertyPageSite* site = nullptr;
    IPropertyPage* page = nullptr;
    IVgPageWindow* window = nullptr;
};

TEST_F(ForkwiseGraph, PageShowsTheFilterOnANewFilter)
{
    Page p(filter);
    ASSERT_NE(nullptr, p.Dlg());
    CDialogModel* dlg = p.Dlg();
    EXPECT_EQ(106, dlg->ResourceId());
    EXPECT_EQ(BST_CHECKED, dlg->IsDlgButtonChecked(kPreview));
    EXPECT_EQ(BST_UNCHECKED, dlg->IsDlgButtonChecked(kKeepTime));
    EXPECT_EQ(BST_UNCHECKED, dlg->IsDlgButtonChecked(kNotDrop));  // DropPreviewSamples on
    EXPECT_EQ(u"Enable Preview", dlg->GetDlgItemText(kPreview));
    EXPECT_EQ(u"Keep Timestamps on Preview Samples", dlg->GetDlgItemText(kKeepTime));
    EXPECT_EQ(u"Not Drop Samples on Preview Pin", dlg->GetDlgItemText(kNotDrop));
    ASSERT_EQ(4, dlg->GetCount(kMode));
    const char16_t* names[] = {u"None", u"One Field", u"Double Rate", u"Progressive"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(names[i], dlg->Control(kMode).items[static_cast<size_t>(i)]);
        EXPECT_EQ(i, dlg->GetItemData(kMode, i));
    }
    EXPECT_EQ(0, dlg->GetCurSel(kMode));

    PROPPAGEINFO info;
    ASSERT_EQ(S_OK, p.page->GetPageInfo(&info));
    EXPECT_EQ(std::u16string(u"Vantrell Smart Tee"), info.pszTitle);
    EXPECT_EQ(std::u16string(u"Help File Name"), info.pszHelpFile);
    EXPECT_EQ(std::u16string(u"Your Help String"), info.pszDocString);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    CoTaskMemFree(info.pszDocString);
}

TEST_F(ForkwiseGraph, PageAppliesEveryChangeAtOnce)
{
    Page p(filter);
    ASSERT_NE(nullptr, p.Dlg());
    p.Dlg()->SetCurSel(kMode, 2);
    EXPECT_EQ(S_OK, p.Send(WM_COMMAND, MAKEWPARAM(kMode, CBN_SELCHANGE), 0));
    eFWDeinterlace mode = eFWD_None;
    tee->GetPreviewDeinterlace(&mode);
    EXPECT_EQ(eFWD_DoubleRate, mode);
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty());
    EXPECT_EQ(S_OK, p.page->Apply());
    tee->GetPreviewDeinterlace(&mode);
    EXPECT_EQ(eFWD_DoubleRate, mode);

    p.Click(kNotDrop);
    EXPECT_EQ(S_FALSE, tee->IsDropPreviewSamples(nullptr));
    p.Click(kNotDrop);
    EXPECT_EQ(S_OK, tee->IsDropPreviewSamples(nullptr));
    p.Click(kKeepTime);
    EXPECT_EQ(S_OK, tee->IsKeepTimestamp());
    p.Click(kPreview);
    EXPECT_EQ(S_FALSE, tee->IsPreviewEnabled());
    // Another notification of the same control is not the page's.
    EXPECT_EQ(S_FALSE, p.Send(WM_COMMAND, MAKEWPARAM(kMode, BN_CLICKED), 0));
}

TEST_F(ForkwiseGraph, PageShowsSettingsChangedThroughTheInterface)
{
    tee->DropPreviewSamples(0);
    tee->KeepTimestamp(1);
    tee->SetPreviewDeinterlace(eFWD_Progressive);
    Page p(filter);
    ASSERT_NE(nullptr, p.Dlg());
    EXPECT_EQ(BST_CHECKED, p.Dlg()->IsDlgButtonChecked(kNotDrop));
    EXPECT_EQ(BST_CHECKED, p.Dlg()->IsDlgButtonChecked(kKeepTime));
    EXPECT_EQ(3, p.Dlg()->GetCurSel(kMode));
    // A mode outside the list leaves no selection.
    tee->SetPreviewDeinterlace(static_cast<eFWDeinterlace>(4));
    p.Reopen();
    EXPECT_EQ(-1, p.Dlg()->GetCurSel(kMode));
    EXPECT_EQ(4, p.Dlg()->GetCount(kMode));
}

TEST_F(ForkwiseGraph, PageKeepsControlParentAndColoursTheBanner)
{
    Page p(filter);
    ASSERT_NE(nullptr, p.Dlg());
    STYLESTRUCT style{0, 0x100};
    LRESULT answer = -1;
    EXPECT_EQ(S_OK, p.Send(WM_STYLECHANGING, static_cast<WPARAM>(static_cast<LONG_PTR>(GWL_EXSTYLE)),
                           reinterpret_cast<LPARAM>(&style), &answer));
    EXPECT_EQ(0, answer);
    EXPECT_EQ(0x100u | WS_EX_CONTROLPARENT, style.styleNew);
    style.styleNew = 0;
    EXPECT_EQ(S_OK, p.Send(WM_STYLECHANGING, static_cast<WPARAM>(static_cast<LONG_PTR>(GWL_STYLE)),
                           reinterpret_cast<LPARAM>(&style), &answer));
    EXPECT_EQ(1, answer);
    EXPECT_EQ(0u, style.styleNew);
    EXPECT_EQ(S_FALSE, p.Send(WM_TIMER, 1, 0));
    EXPECT_EQ(S_OK, p.Send(WM_CTLCOLORSTATIC, 0, kBannerText, &answer));
    EXPECT_NE(0, answer);
    EXPECT_EQ(S_FALSE, p.Send(WM_CTLCOLORSTATIC, 0, kKeepTime, &answer));
}

// A page given an object that is no smart tee keeps its template state and
// does nothing on clicks.
TEST_F(ForkwiseGraph, PageWithoutTheFilterDoesNothing)
{
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ForkwisePage, nullptr, CLSCTX_INPROC_SERVER, &page));
    IUnknown* object = sinkRef;
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    ASSERT_EQ(S_OK, page->Activate(nullptr, nullptr, FALSE));
    ComPtr<IVgPageWindow> window;
    ASSERT_EQ(S_OK, page.As(&window));
    CDialogModel* dlg = window->GetDialog();
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(0, dlg->GetCount(kMode));
    dlg->CheckDlgButton(kNotDrop, BST_CHECKED);
    EXPECT_EQ(S_OK, window->SendMessage(WM_COMMAND, MAKEWPARAM(kNotDrop, BN_CLICKED), 0, nullptr));
    EXPECT_EQ(S_OK, tee->IsDropPreviewSamples(nullptr));
    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
}

}  // namespace
