// The smart tee's property page.
#include "forkwise_page.h"

namespace forkwise {

namespace {

// Pairs each drop-down entry's text with the eFWDeinterlace value stored as its item data, so a
// selection maps back to a mode by data rather than by list position.
struct ModeItem {
    const WCHAR* text;
    eFWDeinterlace value;
};
// Display order of the deinterlace drop-down; OnInitDialog adds the entries in this order and then
// selects by data, so the order can change without affecting the mapping.
const ModeItem kModes[] = {
    {u"None", eFWD_None},
    {u"One Field", eFWD_OneField},
    {u"Double Rate", eFWD_DoubleRate},
    {u"Progressive", eFWD_Progressive},
};

// The template's texts.
struct TextItem {
    int id;
    const WCHAR* text;
};
// Entries with a negative id, such as the deinterlace label at -1, are skipped by OnInitDialog, so
// their text is never set on the dialog.
const TextItem kTexts[] = {
    {IDC_FORKWISE_PREVIEW, u"Enable Preview"},
    {IDC_FORKWISE_KEEPTIME, u"Keep Timestamps on Preview Samples"},
    {IDC_FORKWISE_NOTDROP, u"Not Drop Samples on Preview Pin"},
    {IDC_FORKWISE_DEINTERLACE_LABEL, u"Preview Deinterlace:"},
    {IDC_FORKWISE_BANNERTEXT, u"Vantrell Smart Tee"},
};

}  // namespace

// Registers the three string ids that PageString later turns back into text.
CForkwisePage::CForkwisePage()
{
    SetPageStrings(IDS_FORKWISE_TITLE, IDS_FORKWISE_HELPFILE, IDS_FORKWISE_DOCSTRING);
}

// Drops the one reference that Bind stored; Bind is the only place that sets m_pForkwise.
CForkwisePage::~CForkwisePage()
{
    if (m_pForkwise)
        m_pForkwise->Release();
}

// Ids other than the three page strings give null.
const WCHAR* CForkwisePage::PageString(UINT id)
{
    switch (id) {
    case IDS_FORKWISE_TITLE: return u"Vantrell Smart Tee";
    case IDS_FORKWISE_HELPFILE: return u"Help File Name";
    case IDS_FORKWISE_DOCSTRING: return u"Your Help String";
    default: return nullptr;
    }
}

// Only the initial dialog message, a banner colour request and the combo or check-box commands are
// handled here; anything else, including other commands, goes to OnStyleChanging, which decides
// the handled flag.
BOOL CForkwisePage::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = 0;
        return TRUE;
    // A zero result from OnCtlColorStatic means the message is left unhandled.
    case WM_CTLCOLORSTATIC: result = OnCtlColorStatic(static_cast<int>(lParam)); return result != 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if ((id == IDC_FORKWISE_DEINTERLACE && code == CBN_SELCHANGE) ||
            (code == BN_CLICKED &&
             (id == IDC_FORKWISE_NOTDROP || id == IDC_FORKWISE_KEEPTIME || id == IDC_FORKWISE_PREVIEW))) {
            OnCommand(id, code);
            result = 0;
            return TRUE;
        }
        break;
    }
    default: break;
    }
    BOOL handled = TRUE;
    result = OnStyleChanging(msg, wParam, lParam, handled);
    return handled;
}

// The old interface is released only after the new one has been queried; a null object or a failed
// query leaves the page unbound.
void CForkwisePage::Bind(IUnknown* object)
{
    IForkwise* next = nullptr;
    if (object && FAILED(object->QueryInterface(IID_IForkwise, reinterpret_cast<void**>(&next))))
        next = nullptr;
    if (m_pForkwise)
        m_pForkwise->Release();
    m_pForkwise = next;
}

// False when the page has no dialog yet.
bool CForkwisePage::Checked(int id) const
{
    return Dialog() && Dialog()->IsDlgButtonChecked(id) == BST_CHECKED;
}

void CForkwisePage::OnInitDialog()
{
    CDialogModel* dlg = Dialog();
    if (!dlg)
        return;
    for (const TextItem& t : kTexts)
        if (t.id >= 0)
            dlg->SetDlgItemTextW(t.id, t.text);
    // Drops any interface kept from an earlier initialisation, so a page whose objects answer no
    // IForkwise ends up unbound and its controls keep their template state.
    Bind(nullptr);
    for (IUnknown* object : Objects()) {
        Bind(object);
        if (m_pForkwise)
            break;
    }
    if (!m_pForkwise)
        return;
    // Only S_OK counts as on; S_FALSE or any failure shows the box unchecked.
    dlg->CheckDlgButton(IDC_FORKWISE_KEEPTIME, m_pForkwise->IsKeepTimestamp() == S_OK ? BST_CHECKED : BST_UNCHECKED);
    dlg->CheckDlgButton(IDC_FORKWISE_PREVIEW, m_pForkwise->IsPreviewEnabled() == S_OK ? BST_CHECKED : BST_UNCHECKED);
    // The box reads "Not Drop": checked while the filter keeps every sample.
    dlg->CheckDlgButton(IDC_FORKWISE_NOTDROP,
                        m_pForkwise->IsDropPreviewSamples(nullptr) == S_OK ? BST_UNCHECKED : BST_CHECKED);
    m_combo = IDC_FORKWISE_DEINTERLACE;
    // Emptied first so that a repeated WM_INITDIALOG does not duplicate the entries.
    dlg->ResetContent(m_combo);
    for (const ModeItem& item : kModes)
        dlg->SetItemData(m_combo, dlg->AddString(m_combo, item.text), item.value);
    // Stays eFWD_None if the filter does not write a mode.
    eFWDeinterlace mode = eFWD_None;
    m_pForkwise->GetPreviewDeinterlace(&mode);
    SelectComboItemByData(dlg, m_combo, mode, true);
}

INT_PTR CForkwisePage::OnCtlColorStatic(int id)
{
    if (id != IDC_FORKWISE_BANNERTEXT)
        return 0;
    m_transparent = true;
    // Returns the address of m_whiteBrush, which is nonzero, so ProcessWindowMessage reports the
    // message as handled.
    return reinterpret_cast<INT_PTR>(&m_whiteBrush);
}

void CForkwisePage::OnCommand(int id, int code)
{
    if (id == IDC_FORKWISE_DEINTERLACE && code == CBN_SELCHANGE)
        OnDeinterlaceChanged();
    else if (code == BN_CLICKED && id == IDC_FORKWISE_NOTDROP)
        OnDropSamplesClicked();
    else if (code == BN_CLICKED && id == IDC_FORKWISE_KEEPTIME)
        OnKeepTimestampClicked();
    else if (code == BN_CLICKED && id == IDC_FORKWISE_PREVIEW)
        OnEnablePreviewClicked();
}

void CForkwisePage::OnDeinterlaceChanged()
{
    CDialogModel* dlg = Dialog();
    if (!dlg || !m_pForkwise)
        return;
    const int index = dlg->GetCurSel(IDC_FORKWISE_DEINTERLACE);
    // An index of -1 (no selection) sends nothing; the mode comes from the entry's item data.
    if (index >= 0)
        m_pForkwise->SetPreviewDeinterlace(
            static_cast<eFWDeinterlace>(dlg->GetItemData(IDC_FORKWISE_DEINTERLACE, index)));
}

void CForkwisePage::OnEnablePreviewClicked()
{
    if (m_pForkwise)
        m_pForkwise->EnablePreview(Checked(IDC_FORKWISE_PREVIEW) ? 1 : 0);
}

void CForkwisePage::OnKeepTimestampClicked()
{
    if (m_pForkwise)
        m_pForkwise->KeepTimestamp(Checked(IDC_FORKWISE_KEEPTIME) ? 1 : 0);
}

void CForkwisePage::OnDropSamplesClicked()
{
    // Inverted: a checked "Not Drop" box sends 0 (keep samples), an unchecked one sends 1.
    if (m_pForkwise)
        m_pForkwise->DropPreviewSamples(Checked(IDC_FORKWISE_NOTDROP) ? 0 : 1);
}

HRESULT CForkwisePage::Apply()
{
    // Every change has already reached the filter, so only the dirty flag is cleared.
    SetDirty(false);
    return S_OK;
}

}  // namespace forkwise
