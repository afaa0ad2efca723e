// The frame rate converter's property page.
#include "cadencer_page.h"

#include <cmath>
#include <cstdlib>
#include "framework/pinselection.h"
#include "framework/ref_time.h"
#include "platform/strings.h"

namespace cadencer {

namespace {

// Formats with two decimals, so 29.97003 becomes "29.97" and 25 becomes "25.00".
std::u16string Fixed2(double v)
{
    return VgFormat(u"%.2f", v);
}

// The text read as a number the way _wtof reads it: 0 for no number.
double TextToDouble(const std::u16string& text)
{
    // strtod reads only a leading number, so "23.97 fps" gives 23.97, while "Auto", an empty field
    // or other text gives 0, which Apply turns into an output rate of 0.
    const std::string narrow = VgWideToUtf8(text);
    return std::strtod(narrow.c_str(), nullptr);
}

}  // namespace

// The white brush is owned by the page and deleted in the destructor; OnCtlColorStatic hands it
// out for three static fields.
CFrameRatePage::CFrameRatePage() : m_whiteBrush(CreateSolidBrush(0xFFFFFF))
{
    SetPageStrings(IDS_FR_TITLE, IDS_FR_HELPFILE, IDS_FR_DOCSTRING);
}

CFrameRatePage::~CFrameRatePage()
{
    // Both the brush and the IFrameRate reference taken by QueryInterface in OnInitDialog are
    // released here, once per page.
    if (m_whiteBrush)
        DeleteObject(m_whiteBrush);
    if (m_pFilter)
        m_pFilter->Release();
}

// Any id other than the three page strings gives nullptr.
const WCHAR* CFrameRatePage::PageString(UINT id)
{
    switch (id) {
    case IDS_FR_TITLE: return u"Vantrell Frame Rate Corrector";
    case IDS_FR_HELPFILE: return u"Help File Name";
    case IDS_FR_DOCSTRING: return u"Your Help String";
    default: return nullptr;
    }
}

void CFrameRatePage::OnInitDialog()
{
    CDialogModel* d = Dialog();
    if (!d)
        return;
    d->SetDlgItemTextW(IDC_FR_DUPLICATE, u"Duplicate frames");
    d->SetDlgItemTextW(IDC_FR_OVERRIDE, u"Override Input Rate");
    d->SetDlgItemTextW(IDC_FR_MAKER, u"Vantrell");
    // The page binds to the first object that answers IFrameRate; with none, the dialog is
    // cancelled below.
    if (!m_pFilter) {
        for (IUnknown* o : Objects())
            if (o && SUCCEEDED(o->QueryInterface(IID_IFrameRate, reinterpret_cast<void**>(&m_pFilter))))
                break;
    }
    if (!m_pFilter) {
        d->EndDialog(IDCANCEL);
        return;
    }
    // Position 0 stands for the native input rate; the two ends stand for 100 fps (+100) and 1 fps
    // (-100), as OnOverridePosition maps them.
    d->SetRange(IDC_FR_TRACKBAR, -100, 100);
    d->SetPos(IDC_FR_TRACKBAR, 0);

    // The connected input's rate and interlacing.
    bool shown = false;
    ComPtr<IBaseFilter> filter;
    // Only the first input pin's first media type is examined, and only a video type fills the
    // fields; otherwise both read "Unknown".
    if (SUCCEEDED(m_pFilter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))) && filter) {
        CPinSelDir inputs(PINDIR_INPUT);
        inputs.SelectFromFilter(filter);
        CMediaTypeArray types;
        if (inputs.Selected().GetCount() > 0)
            types.AddPinMediaTypes(inputs.Selected()[0]);
        if (types.GetCount() > 0 && IsVideoMediaType(&types[0])) {
            int64_t native = 0;
            m_pFilter->GetInputRate(&native, nullptr);
            d->SetDlgItemTextW(IDC_FR_INPUTRATE,
                               Fixed2(native ? 10000000.0 / static_cast<double>(native) : 0.0).c_str());
            const VIDEOINFOHEADER2* v2 = GetVideoInfoHeader2(&types[0]);
            // Without a VIDEOINFOHEADER2 the flags count as 0, which is shown as progressive.
            const DWORD flags = v2 ? v2->dwInterlaceFlags : 0;
            const WCHAR* text = u"Progressive";
            if (flags & AMINTERLACE_IsInterlaced)
                text =
                    (flags & AMINTERLACE_Field1First) ? u"Interlaced (Field 1 First)" : u"Interlaced (Field 2 First)";
            d->SetDlgItemTextW(IDC_FR_INTERLACING, text);
            shown = true;
        }
    }
    if (!shown) {
        d->SetDlgItemTextW(IDC_FR_INPUTRATE, u"Unknown");
        d->SetDlgItemTextW(IDC_FR_INTERLACING, u"Unknown");
    }

    // Each item's data is its index, which equals the matching eFR_Interlace value (Auto 0 to
    // bottom-first 3); Apply casts it back.
    static const WCHAR* const kModes[] = {u"Auto", u"Progressive", u"Interlaced (Field 1 First)",
                                          u"Interlaced (Field 2 First)"};
    d->ResetContent(IDC_FR_INTERLACE);
    for (int i = 0; i < 4; ++i)
        d->SetItemData(IDC_FR_INTERLACE, d->AddString(IDC_FR_INTERLACE, kModes[i]), i);
    // Selecting "Auto" puts text into the field that parses to 0, so Apply sends an output rate of
    // 0.
    static const WCHAR* const kRates[] = {u"Auto", u"1.0",   u"5.0",  u"10.0", u"15.0",  u"23.97", u"24.0",
                                          u"25.0", u"29.97", u"30.0", u"50.0", u"59.94", u"60.0"};
    d->ResetContent(IDC_FR_OUTPUTRATE);
    for (const WCHAR* r : kRates)
        d->AddString(IDC_FR_OUTPUTRATE, r);

    // The controls are filled from the filter and then marked clean, so the site sees no pending
    // changes.
    Refresh();
    SetDirty(false);
    if (Site())
        Site()->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void CFrameRatePage::Refresh()
{
    CDialogModel* d = Dialog();
    if (!d || !m_pFilter)
        return;
    eFR_Interlace mode = eFRI_Auto;
    m_pFilter->GetInterlacing(&mode);
    // If no item carries the filter's mode, the first item (Auto) is selected.
    if (SelectComboItemByData(d, IDC_FR_INTERLACE, mode, true) < 0)
        d->SetCurSel(IDC_FR_INTERLACE, 0);

    int64_t out = 0;
    m_pFilter->GetOutputRate(&out);
    // A duration of 333667 is shown as "29.97"; 0 or a negative duration is shown as "Auto".
    d->SetDlgItemTextW(IDC_FR_OUTPUTRATE, out > 0 ? Fixed2(10000000.0 / static_cast<double>(out)).c_str() : u"Auto");

    int64_t native = 0, over = 0;
    m_pFilter->GetInputRate(&native, &over);
    // The override box is checked only when both the native and the override durations are
    // positive.
    if (native <= 0 || over <= 0) {
        d->CheckDlgButton(IDC_FR_OVERRIDE, BST_UNCHECKED);
        d->SetDlgItemTextW(IDC_FR_OVERRIDERATE, u"Input");
    } else {
        d->CheckDlgButton(IDC_FR_OVERRIDE, BST_CHECKED);
        // This reverses OnOverridePosition's mapping. With g = 25 and f = 62.5 the position is
        // 100*37.5/75 = 50; with f = 13 it is 100*(-12)/24 = -50. The g == 100 and g == 1 cases
        // avoid a division by zero, and the result is clamped to ±100.
        const double g = 10000000.0 / static_cast<double>(native);
        const double f = 10000000.0 / static_cast<double>(over);
        LONGLONG pos;
        if (f > g)
            pos = g == 100 ? 100 : RoundTime(100 * (f - g) / (100 - g));
        else
            pos = g == 1 ? -100 : RoundTime(100 * (f - g) / (g - 1));
        d->SetPos(IDC_FR_TRACKBAR, static_cast<int>(pos < -100 ? -100 : pos > 100 ? 100 : pos));
        d->SetDlgItemTextW(IDC_FR_OVERRIDERATE, Fixed2(f).c_str());
    }
    // The check box follows only whether the call returns S_OK; no value is read back.
    d->CheckDlgButton(IDC_FR_DUPLICATE, m_pFilter->IsDuplicateFrames(nullptr) == S_OK ? BST_CHECKED : BST_UNCHECKED);
}

// Returns 0 when no filter is bound, and callers treat that as an unknown input rate.
int64_t CFrameRatePage::NativeDuration() const
{
    int64_t native = 0;
    if (m_pFilter)
        m_pFilter->GetInputRate(&native, nullptr);
    return native;
}

void CFrameRatePage::OnOverridePosition()
{
    CDialogModel* d = Dialog();
    const int64_t native = NativeDuration();
    if (!d || native <= 0)
        return;
    const double n = 10000000.0 / static_cast<double>(native);
    const int p = d->GetPos(IDC_FR_TRACKBAR);
    // This linear mapping works on each side of native. With n = 25, p = 50 gives 62.5 fps and p =
    // -50 gives 13 fps.
    const double fps = p > 0 ? n + (100 - n) * p / 100 : n + (n - 1) * p / 100;
    int64_t rate = 0;
    // A rate within 0.1 fps of native, or an unchecked box, sends 0, which clears the override.
    if (std::fabs(fps - n) >= 0.1 && fps > 0)
        rate = static_cast<int64_t>(10000000.0 / fps);
    d->SetDlgItemTextW(IDC_FR_OVERRIDERATE, Fixed2(fps).c_str());
    m_pFilter->OverrideInputRate(d->IsDlgButtonChecked(IDC_FR_OVERRIDE) == BST_CHECKED ? rate : 0);
}

void CFrameRatePage::OnOverrideClicked()
{
    CDialogModel* d = Dialog();
    // Without a native rate, an override cannot be set, so the box is cleared; OnOverridePosition
    // then returns at once.
    if (d && NativeDuration() <= 0)
        d->CheckDlgButton(IDC_FR_OVERRIDE, BST_UNCHECKED);
    OnOverridePosition();
}

INT_PTR CFrameRatePage::OnCtlColorStatic(HDC dc, int id)
{
    if (id != IDC_FR_INPUTRATE && id != IDC_FR_INTERLACING && id != IDC_FR_MAKER)
        return 0;
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(m_whiteBrush);
}

BOOL CFrameRatePage::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // This check comes before OnStyleChanging, so an override click is always handled here first;
    // any other message that OnStyleChanging reports as handled ends dispatch.
    if (msg == WM_COMMAND && id == IDC_FR_OVERRIDE && code == BN_CLICKED) {
        OnOverrideClicked();
        return TRUE;
    }
    BOOL handled = TRUE;
    result = OnStyleChanging(msg, wParam, lParam, handled);
    if (handled)
        return TRUE;
    if (msg == WM_INITDIALOG) {
        OnInitDialog();
        return TRUE;
    }
    if (msg == WM_CTLCOLORSTATIC) {
        result = OnCtlColorStatic(reinterpret_cast<HDC>(wParam), static_cast<int>(lParam));
        return result != 0;
    }
    // Combo changes only mark the page dirty; Apply sends them to the filter.
    if (msg == WM_COMMAND && (id == IDC_FR_OUTPUTRATE || id == IDC_FR_INTERLACE) && code == CBN_SELCHANGE) {
        SetDirty(true);
        return TRUE;
    }
    if (msg == WM_COMMAND && id == IDC_FR_DUPLICATE) {
        // Duplication takes effect at once rather than on Apply. The value 5 has bit 4 set, which
        // in streaming lets a sample fill every slot it overlaps; any non-zero value also fills
        // gaps.
        if (m_pFilter && Dialog())
            m_pFilter->DuplicateFrames(Dialog()->IsDlgButtonChecked(IDC_FR_DUPLICATE) == BST_CHECKED ? 5 : 0);
        return TRUE;
    }
    // Every trackbar move sends the override straight to the filter.
    if (msg == WM_HSCROLL) {
        OnOverridePosition();
        return TRUE;
    }
    return FALSE;
}

HRESULT CFrameRatePage::Apply()
{
    CDialogModel* d = Dialog();
    if (m_pFilter && d) {
        // With no interlace item selected the stored handling stays as it is.
        const int sel = d->GetCurSel(IDC_FR_INTERLACE);
        // With no interlace item selected, the stored handling stays as it is.
        if (sel >= 0)
            m_pFilter->SetInterlacing(static_cast<eFR_Interlace>(d->GetItemData(IDC_FR_INTERLACE, sel)));
        // The text is cut to 64 characters and then parsed. "25" gives RoundTime(400000), and
        // "Auto" or text that is not a number gives 0.
        const std::u16string text = d->GetDlgItemText(IDC_FR_OUTPUTRATE).substr(0, 64);
        const double value = TextToDouble(text);
        m_pFilter->SetOutputRate(value == 0 ? 0 : RoundTime(10000000.0 / value));
        // Refresh shows the text again in the filter's form, so "24" comes back as "24.00".
        Refresh();
    }
    SetDirty(false);
    return S_OK;
}

}  // namespace cadencer
