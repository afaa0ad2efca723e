// The property pages' shared support: a new page's state, its string ids,
// the style handling every page chains to and the combo selection by item
// data.
#include <gtest/gtest.h>

#include <string>
#include "framework/proppage.h"

namespace {

// A page with a string table and no handlers of its own.
class CPlainPage : public CPropertyPageImpl<CPlainPage> {
public:
    static const WCHAR* PageTitle() { return u"Plain"; }
    // Maps the ids given to SetPageStrings to text; any other id, including the 0 a new page
    // holds, yields nullptr.
    static const WCHAR* PageString(UINT id)
    {
        switch (id) {
        case 102: return u"Plain Title";
        case 103: return u"Help File Name";
        case 104: return u"Your Help String";
        default: return nullptr;
        }
    }
    const char* GetObjectName() const override { return "CPlainPage"; }
};

// Owns one page for a test: creation with no outer object must succeed, and the destructor
// releases the page through IPropertyPage.
struct PlainPage {
    PlainPage() { EXPECT_EQ(S_OK, CComObject<CPlainPage>::Create(nullptr, &page)); }
    ~PlainPage() { static_cast<IPropertyPage*>(page)->Release(); }
    // Uses the implicit base conversion; WindowAnswersThroughQueryInterface checks that
    // QueryInterface returns this same pointer.
    IVgPageWindow* Window() { return page; }
    CComObject<CPlainPage>* page = nullptr;
};

TEST(PropertyPage, NewPageIsClearedAndHoldsTheModule)
{
    // Each live page holds one module lock, taken at creation and given back when the page is
    // destroyed.
    const LONG locks = ModuleLockCount();
    {
        PlainPage held;
        EXPECT_EQ(locks + 1, ModuleLockCount());
    }
    EXPECT_EQ(locks, ModuleLockCount());
    PlainPage p;
    EXPECT_EQ(nullptr, p.page->Site());
    EXPECT_TRUE(p.page->Objects().empty());
    EXPECT_EQ(0u, p.page->TitleId());
    EXPECT_EQ(0u, p.page->HelpFileId());
    EXPECT_EQ(0u, p.page->DocStringId());
    EXPECT_EQ(S_FALSE, p.page->IsPageDirty());
    EXPECT_EQ(nullptr, p.page->Dialog());
    EXPECT_EQ(nullptr, p.Window()->GetDialog());
    // With all string ids still 0 the title falls back to PageTitle and the other two strings stay
    // null; the caller owns the returned title and frees it with CoTaskMemFree.
    PROPPAGEINFO info;
    ASSERT_EQ(S_OK, p.page->GetPageInfo(&info));
    EXPECT_EQ(std::u16string(u"Plain"), info.pszTitle);
    EXPECT_EQ(nullptr, info.pszHelpFile);
    EXPECT_EQ(nullptr, info.pszDocString);
    CoTaskMemFree(info.pszTitle);
}

TEST(PropertyPage, StringIdsComeFromThePagesTable)
{
    PlainPage p;
    // Ids 102, 103 and 104 are resolved through PageString, and each returned string is freed
    // below with CoTaskMemFree; the size comes back as set.
    p.page->SetPageStrings(102, 103, 104);
    p.page->SetPageSize(SIZE{242, 118});
    PROPPAGEINFO info;
    ASSERT_EQ(S_OK, p.page->GetPageInfo(&info));
    EXPECT_EQ(std::u16string(u"Plain Title"), info.pszTitle);
    EXPECT_EQ(std::u16string(u"Help File Name"), info.pszHelpFile);
    EXPECT_EQ(std::u16string(u"Your Help String"), info.pszDocString);
    EXPECT_EQ(242, info.size.cx);
    EXPECT_EQ(118, info.size.cy);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    CoTaskMemFree(info.pszDocString);
}

TEST(PropertyPage, WindowAnswersThroughQueryInterface)
{
    PlainPage p;
    IVgPageWindow* window = nullptr;
    // QueryInterface adds a reference, released at the end, and must give the same pointer as the
    // direct conversion.
    ASSERT_EQ(S_OK, p.page->QueryInterface(IID_IVgPageWindow, reinterpret_cast<void**>(&window)));
    EXPECT_EQ(p.Window(), window);
    // After Activate the window interface and the page must agree on the dialog.
    ASSERT_EQ(S_OK, p.page->Activate(nullptr, nullptr, FALSE));
    EXPECT_EQ(p.page->Dialog(), window->GetDialog());
    EXPECT_EQ(S_OK, p.page->Deactivate());
    window->Release();
}

// WM_STYLECHANGING: the extended style gets WS_EX_CONTROLPARENT, another
// style passes unchanged with answer 1, other messages are not handled.
TEST(PropertyPage, StyleChangingKeepsTheControlParentStyle)
{
    struct Case {
        UINT msg;
        int which;
        DWORD before;
        HRESULT handled;
        LRESULT answer;
        DWORD after;
    };
    const Case cases[] = {
        {WM_STYLECHANGING, GWL_EXSTYLE, 0, S_OK, 0, WS_EX_CONTROLPARENT},
        {WM_STYLECHANGING, GWL_EXSTYLE, 0x204, S_OK, 0, 0x204 | WS_EX_CONTROLPARENT},
        {WM_STYLECHANGING, GWL_EXSTYLE, WS_EX_CONTROLPARENT, S_OK, 0, WS_EX_CONTROLPARENT},
        {WM_STYLECHANGING, GWL_STYLE, 0x40000000, S_OK, 1, 0x40000000},
        {WM_COMMAND, GWL_EXSTYLE, 0, S_FALSE, 0, 0},
        {WM_TIMER, GWL_EXSTYLE, 0, S_FALSE, 0, 0},
    };
    PlainPage p;
    for (const Case& c : cases) {
        // styleNew carries the style before the message, and the handler's change is read back
        // from it.
        STYLESTRUCT style{0, c.before};
        // Starts at -5 so each case shows the answer is written: it comes back 0 even for the
        // messages that are not handled.
        LRESULT answer = -5;
        EXPECT_EQ(c.handled, p.Window()->SendMessage(c.msg, static_cast<WPARAM>(static_cast<LONG_PTR>(c.which)),
                                                     reinterpret_cast<LPARAM>(&style), &answer));
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.after, style.styleNew);
    }
}

TEST(PropertyPage, SelectComboItemByData)
{
    // Dialog model 106 with combo 204; the data list repeats 2 at indexes 2 and 4, so the search's
    // choice between duplicates shows.
    CDialogModel dlg(106);
    const int combo = 204;
    const LONG_PTR data[] = {0, 1, 2, 3, 2};
    for (LONG_PTR d : data)
        ASSERT_EQ(0, dlg.SetItemData(combo, dlg.AddString(combo, u"item"), d));
    struct Case {
        LONG_PTR value;
        bool select;
        int index;
        int selection;  // after the call, starting from item 0 selected
    };
    const Case cases[] = {
        {2, true, 2, 2},    // the first of two matches
        {3, false, 3, 0},   // found, selection unchanged
        {7, true, -1, 0},   // no match: nothing changes
        {-1, true, -1, 0},  // CB_ERR's value is not an item's data here
        {0, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from item 0 selected, so a selection of 0 afterwards means the call
        // left it alone.
        dlg.SetCurSel(combo, 0);
        EXPECT_EQ(c.index, SelectComboItemByData(&dlg, combo, c.value, c.select)) << c.value;
        EXPECT_EQ(c.selection, dlg.GetCurSel(combo)) << c.value;
    }
    // An unknown control id or a null dialog also yields -1.
    EXPECT_EQ(-1, SelectComboItemByData(&dlg, 999, 0, true));
    EXPECT_EQ(-1, SelectComboItemByData(nullptr, combo, 0, true));
    // After ResetContent the combo is empty and index 0 is out of range, so both data calls answer
    // CB_ERR.
    dlg.ResetContent(combo);
    EXPECT_EQ(0, dlg.GetCount(combo));
    EXPECT_EQ(CB_ERR, dlg.GetItemData(combo, 0));
    EXPECT_EQ(CB_ERR, dlg.SetItemData(combo, 0, 5));
}

}  // namespace
