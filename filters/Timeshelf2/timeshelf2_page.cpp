// The stream buffer's property page.
#include "timeshelf2_page.h"

#include <cstdio>
#include "framework/packet_sample_time.h"
#include "platform/strings.h"

namespace timeshelf2 {

// Each row gives a control's id, class, initial text, position and size in dialog units, and
// whether it starts enabled; OnInitDialog applies the text and enable state of every row except
// the IDC_STATIC labels, so the three minimum-length rows start disabled.
const HoldtankDialogItem kHoldtankDialog[] = {
    {IDC_STATIC, "static", u"Units", 7, 47, 17, 8, true},
    {IDC_UNIT_FRAMES, "auto radio button", u"Frames", 7, 62, 39, 10, true},
    {IDC_UNIT_TIME, "auto radio button", u"Time", 51, 62, 31, 10, true},
    {IDC_UNIT_BYTES, "auto radio button", u"Bytes", 87, 62, 33, 10, true},
    {IDC_STATIC, "static", u"Buffer Size", 135, 47, 35, 8, true},
    {IDC_BUFFER_SIZE, "edit", u"", 136, 58, 36, 12, true},
    {IDC_SIZE_UNIT, "static", u"Frames", 175, 60, 24, 8, true},
    {IDC_DYNAMIC, "auto check box", u"Use Dynamic Buffer", 7, 74, 79, 10, true},
    {IDC_SYNC_MODE, "auto check box", u"Synchronous mode of work", 136, 74, 103, 10, true},
    {IDC_STATIC, "static", u"Playing Position", 7, 84, 50, 8, true},
    {IDC_POSITION_BAR, "msctls_trackbar32", u"", 3, 97, 171, 11, true},
    {IDC_POSITION, "edit", u"", 176, 96, 36, 12, true},
    {IDC_POSITION_UNIT, "static", u"Frames", 216, 98, 24, 8, true},
    {IDC_BAR_LOW, "static", u"0 frames", 8, 113, 60, 8, true},
    {IDC_PAUSE, "auto check box", u"Pause", 69, 113, 56, 9, true},
    {IDC_BAR_HIGH, "static", u"1000 frames", 134, 113, 62, 8, true},
    {IDC_STATIC, "static", u"Correction", 7, 124, 36, 8, true},
    {IDC_DUPLICATE, "auto check box", u"Duplicate Skipped Samples", 8, 136, 100, 10, true},
    {IDC_STATIC, "static", u"Minimum Lenght:", 118, 137, 54, 8, false},
    {IDC_MIN_FRAMES, "edit", u"", 176, 135, 36, 12, false},
    {IDC_MIN_FRAMES_UNIT, "static", u"Frames", 216, 137, 24, 8, false},
    {IDC_STATIC, "static", u"Statistics", 7, 147, 29, 8, true},
    {IDC_STATISTICS, "static", u"", 7, 158, 235, 124, true},
};
// Derived from the array itself, so adding or removing a row needs no other change.
const size_t kHoldtankDialogCount = sizeof(kHoldtankDialog) / sizeof(kHoldtankDialog[0]);

CHoldtankPage::~CHoldtankPage()
{
    // OnDisconnect nulls the pointer after releasing it, so running it here after an earlier
    // disconnect is a no-op.
    OnDisconnect();
}

void CHoldtankPage::OnDisconnect()
{
    if (m_pTimeshelf) {
        m_pTimeshelf->Release();
        m_pTimeshelf = nullptr;
    }
}

// The label beside the size and position fields and the trackbar ends; an unknown unit shows a
// placeholder instead of failing.
const char* CHoldtankPage::UnitName(eTHTimeFormat unit)
{
    switch (unit) {
    case eTHTF_Frames: return "Frames";
    case eTHTF_Time: return "Sec.   ";
    case eTHTF_Bytes: return "MBytes";
    default: return "##Unk##";
    }
}

// DisplayValue divides the filter's raw values by this factor and the entry paths multiply by it:
// 100-ns reference-time units per second, bytes per MByte. For example, 30 entered as Time becomes
// 300 000 000.
LONGLONG CHoldtankPage::UnitFactor(eTHTimeFormat unit)
{
    switch (unit) {
    case eTHTF_Time: return 10000000;
    case eTHTF_Bytes: return 1048576;
    default: return 1;
    }
}

std::string CHoldtankPage::Grouped(LONGLONG value)
{
    // The unsigned negation gives the magnitude even for the most negative LONGLONG, whose signed
    // negation would overflow.
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Seven groups hold every 64-bit magnitude: 2^64 has 20 digits, which is seven groups of up to
    // three.
    unsigned groups[7];
    int n = 0;
    // A do-while, so zero still yields one group and prints "0"; 1234567 yields the groups 567,
    // 234, 1, least significant first.
    do {
        groups[n++] = static_cast<unsigned>(magnitude % 1000);
        magnitude /= 1000;
    } while (magnitude);
    std::string text = value < 0 ? "-" : "";
    char part[8];
    // Only the leading group is unpadded; later groups get %03u, so -1005 prints as "-1 005".
    std::snprintf(part, sizeof(part), "%u", groups[n - 1]);
    text += part;
    for (int i = n - 2; i >= 0; --i) {
        std::snprintf(part, sizeof(part), " %03u", groups[i]);
        text += part;
    }
    return text;
}

std::string CHoldtankPage::StatisticsText(const TSHF_STATISTICS& s)
{
    auto time = [](LONGLONG t) {
        char text[40];
        FormatReferenceTime(t, text);
        return std::string(text);
    };
    // Frames received minus the current position, subtracted as 32-bit unsigned values so the
    // difference wraps instead of overflowing signed arithmetic.
    const LONG remaining =
        static_cast<LONG>(static_cast<uint32_t>(s.lTotalFramesIn) - static_cast<uint32_t>(s.lCurrentPos));
    // snprintf truncates rather than overruns if the text ever exceeds 1024 bytes. The time left
    // is likewise subtracted as 64-bit unsigned, the data rate is divided by 1024 for KBit, and
    // the byte counts are divided by 1024 for KBytes.
    char text[1024];
    std::snprintf(
        text, sizeof(text),
        "\n\r   Current Frame:\t%s (%s)\n\r   Current Time:\t\t%s (%s)\n\r   First Time:\t\t%s\n\r   Last "
        "Time:\t\t%s\n\r\n\r   Skipped In:\t\t%d\n\r   Skipped Out:\t\t%d\n\r   Frame Rate In:\t%.2f fps\n\r   "
        "Frame Rate Out:\t%.2f fps\n\r\n\r   Date Rate:\t\t%s KBit/sec\n\r   Frames Buffered:\t%s / %s\n\r   "
        "Time Buffered:\t%s / %s \n\r   Bytes Buffered:\t%s / %s KBytes\n\r",
        Grouped(s.lCurrentPos).c_str(), Grouped(remaining).c_str(), time(s.rtCurrentTime).c_str(),
        time(static_cast<LONGLONG>(static_cast<uint64_t>(s.rtLastSample) - static_cast<uint64_t>(s.rtCurrentTime)))
            .c_str(),
        time(s.rtFirstSample).c_str(), time(s.rtLastSample).c_str(), s.nSkippedIn, s.nSkippedOut, s.dblFrameRateIn,
        s.dblFrameRateOut, Grouped(s.lDataRate / 1024).c_str(), Grouped(s.lFramesBuffered).c_str(),
        Grouped(s.lMaxFrames).c_str(), time(s.llTimeBuffered).c_str(), time(s.llMaxTime).c_str(),
        Grouped(s.llBytesBuffered / 1024).c_str(), Grouped(s.llMaxBytes / 1024).c_str());
    return text;
}

void CHoldtankPage::SetText(int id, const std::string& text)
{
    // The dialog takes wide text, so the UTF-8 string is converted first.
    Dialog()->SetDlgItemTextW(id, VgUtf8ToWide(text).c_str());
}

void CHoldtankPage::OnInitDialog()
{
    CDialogModel* dlg = Dialog();
    for (size_t i = 0; i < kHoldtankDialogCount; ++i) {
        const HoldtankDialogItem& item = kHoldtankDialog[i];
        if (item.id == IDC_STATIC)
            continue;
        dlg->SetDlgItemTextW(item.id, item.text);
        dlg->EnableWindow(item.id, item.enabled ? TRUE : FALSE);
    }
    // Any interface held from an earlier initialisation is released before the page's objects are
    // searched again.
    OnDisconnect();
    for (IUnknown* object : Objects()) {
        // The first object that yields ITimeshelf wins; after a failed query the pointer is reset
        // so nothing from that call remains.
        if (object && SUCCEEDED(object->QueryInterface(IID_ITimeshelf, reinterpret_cast<void**>(&m_pTimeshelf))) &&
            m_pTimeshelf)
            break;
        m_pTimeshelf = nullptr;
    }
    // Without an ITimeshelf there is nothing to show, so the dialog is closed at once.
    if (!m_pTimeshelf) {
        dlg->EndDialog(IDOK);
        return;
    }
    // The radio buttons mirror m_unit, which starts as Time.
    dlg->CheckDlgButton(IDC_UNIT_FRAMES, m_unit == eTHTF_Frames ? BST_CHECKED : BST_UNCHECKED);
    dlg->CheckDlgButton(IDC_UNIT_TIME, m_unit == eTHTF_Time ? BST_CHECKED : BST_UNCHECKED);
    dlg->CheckDlgButton(IDC_UNIT_BYTES, m_unit == eTHTF_Bytes ? BST_CHECKED : BST_UNCHECKED);
    // Only an exact S_OK counts as paused; any other result leaves the box unchecked.
    if (m_pTimeshelf->IsPaused() == S_OK)
        dlg->CheckDlgButton(IDC_PAUSE, BST_CHECKED);
    Refresh();
    // The 333 ms timer drives OnTimer, about three refreshes a second.
    m_timer = dlg->SetTimer(kStatisticsTimer, kStatisticsPeriod);
}

void CHoldtankPage::Refresh()
{
    if (!m_pTimeshelf || !Dialog())
        return;
    CDialogModel* dlg = Dialog();
    SetText(IDC_SIZE_UNIT, UnitName(m_unit));
    SetText(IDC_POSITION_UNIT, UnitName(m_unit));
    LONGLONG size = 0;
    // Integer division truncates the shown value: 52 428 800 bytes show as 50 MBytes, and 52 000
    // 000 also as 49.
    if (SUCCEEDED(m_pTimeshelf->GetBufferSize(m_unit, &size)))
        dlg->SetDlgItemInt(IDC_BUFFER_SIZE, static_cast<UINT>(DisplayValue(size)), TRUE);
    dlg->CheckDlgButton(IDC_SYNC_MODE, m_pTimeshelf->IsSyncMode(nullptr) == S_OK ? BST_CHECKED : BST_UNCHECKED);
    dlg->CheckDlgButton(IDC_DYNAMIC, m_pTimeshelf->IsDynamicBuffer(nullptr) == S_OK ? BST_CHECKED : BST_UNCHECKED);
    dlg->CheckDlgButton(IDC_DUPLICATE,
                        m_pTimeshelf->IsDuplicateIfSkipped(nullptr) == S_OK ? BST_CHECKED : BST_UNCHECKED);
    UpdateStatistics();
}

void CHoldtankPage::UpdateStatistics()
{
    if (!m_pTimeshelf || !Dialog())
        return;
    CDialogModel* dlg = Dialog();
    LONGLONG size = 0, current = 0;
    // Both queries must succeed, or none of the position, bar or statistics controls change this
    // time.
    if (FAILED(m_pTimeshelf->GetBufferSize(m_unit, &size)) ||
        FAILED(m_pTimeshelf->GetBufferPos(m_unit, &current, &m_llBuffered)))
        return;
    // The edit is left alone while the user types in it or drags the bar, so a refresh does not
    // overwrite their input.
    if (dlg->GetFocus() != IDC_POSITION && !m_dragging)
        dlg->SetDlgItemInt(IDC_POSITION, static_cast<UINT>(DisplayValue(current)), TRUE);
    dlg->SetTicFreq(IDC_POSITION_BAR, m_unit == eTHTF_Frames ? 100 : 5);
    // The bar keeps its current minimum; only the maximum follows the buffer size in the display
    // unit.
    dlg->SetRange(IDC_POSITION_BAR, dlg->Control(IDC_POSITION_BAR).rangeMin, DisplayValue(size));
    if (!m_dragging)
        dlg->SetPos(IDC_POSITION_BAR, DisplayValue(current));
    SetText(IDC_BAR_LOW, std::string("0 ") + UnitName(m_unit));
    SetText(IDC_BAR_HIGH, Grouped(DisplayValue(size)) + " " + UnitName(m_unit));
    TSHF_STATISTICS stats{};
    if (SUCCEEDED(m_pTimeshelf->GetStatistics(&stats)))
        SetText(IDC_STATISTICS, StatisticsText(stats));
}

void CHoldtankPage::OnCommand(int id, int code)
{
    if (!Dialog())
        return;
    CDialogModel* dlg = Dialog();
    switch (id) {
    case IDC_BUFFER_SIZE:
    case IDC_POSITION:
        // Only changes made while the edit has focus mark the page dirty, so the timer's
        // SetDlgItemInt on IDC_POSITION does not.
        if (code == EN_CHANGE && dlg->GetFocus() == id)
            SetDirty(true);
        break;
    case IDC_UNIT_FRAMES:
    case IDC_UNIT_TIME:
    case IDC_UNIT_BYTES:
        if (code == BN_CLICKED) {
            // A unit change takes effect in the display at once and needs no Apply.
            m_unit = id == IDC_UNIT_FRAMES ? eTHTF_Frames : id == IDC_UNIT_TIME ? eTHTF_Time : eTHTF_Bytes;
            Refresh();
        }
        break;
    case IDC_PAUSE:
        // Pause and continue reach the filter immediately, and the caption names the action the
        // next click will take.
        if (dlg->IsDlgButtonChecked(IDC_PAUSE) == BST_CHECKED) {
            dlg->SetDlgItemTextW(IDC_PAUSE, u"Continue");
            if (m_pTimeshelf)
                m_pTimeshelf->PausePlaying();
        } else {
            dlg->SetDlgItemTextW(IDC_PAUSE, u"Pause");
            if (m_pTimeshelf)
                m_pTimeshelf->ContinuePlaying();
        }
        break;
    case IDC_SYNC_MODE:
    // These two options wait for Apply, which sends them to the filter.
    case IDC_DYNAMIC: SetDirty(true); break;
    case IDC_DUPLICATE:
        if (m_pTimeshelf)
            m_pTimeshelf->DuplicateIfSkipped(dlg->IsDlgButtonChecked(IDC_DUPLICATE) == BST_CHECKED ? 1 : 0);
        break;
    case IDOK: {
        // The position is read as a signed number in the display unit and scaled back to the
        // filter's raw unit.
        const int position = static_cast<int>(dlg->GetDlgItemInt(IDC_POSITION, nullptr, TRUE));
        if (m_pTimeshelf)
            m_pTimeshelf->SetBufferPos(m_unit, static_cast<LONGLONG>(position) * UnitFactor(m_unit));
        break;
    }
    default: break;
    }
}

void CHoldtankPage::OnHScroll(int id)
{
    if (id != IDC_POSITION_BAR || !Dialog())
        return;
    // The drag flag stops UpdateStatistics from moving the bar or rewriting the edit while the
    // thumb is held; the edit mirrors the bar instead.
    m_dragging = true;
    Dialog()->SetDlgItemInt(IDC_POSITION, static_cast<UINT>(Dialog()->GetPos(IDC_POSITION_BAR)), TRUE);
}

void CHoldtankPage::OnNotify(int id, int code)
{
    // Releasing the thumb ends the drag and sends the bar's position to the filter.
    if (id != IDC_POSITION_BAR || code != NM_RELEASEDCAPTURE || !Dialog())
        return;
    m_dragging = false;
    if (m_pTimeshelf)
        m_pTimeshelf->SetBufferPos(m_unit,
                                   static_cast<LONGLONG>(Dialog()->GetPos(IDC_POSITION_BAR)) * UnitFactor(m_unit));
}

void CHoldtankPage::OnTimer(UINT_PTR id)
{
    if (id != kStatisticsTimer || !Dialog() || !m_pTimeshelf)
        return;
    // If IMediaFilter is missing or GetState fails, the filter is treated as running, so the
    // stopped-only controls stay disabled; the timeout of 0 means GetState does not wait.
    FILTER_STATE state = State_Running;
    IMediaFilter* filter = nullptr;
    if (SUCCEEDED(m_pTimeshelf->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter))) && filter) {
        if (FAILED(filter->GetState(0, &state)))
            state = State_Running;
        filter->Release();
    }
    // Buffer size, sync mode and dynamic buffer can be edited only while the graph is stopped.
    const BOOL stopped = state == State_Stopped ? TRUE : FALSE;
    Dialog()->EnableWindow(IDC_BUFFER_SIZE, stopped);
    Dialog()->EnableWindow(IDC_SYNC_MODE, stopped);
    Dialog()->EnableWindow(IDC_DYNAMIC, stopped);
    UpdateStatistics();
}

void CHoldtankPage::OnDestroy()
{
    // OnDeactivate also routes here, and zeroing the id makes a second call a no-op.
    if (m_timer && Dialog())
        Dialog()->KillTimer(m_timer);
    m_timer = 0;
}

INT_PTR CHoldtankPage::OnCtlColorStatic(int id)
{
    if (id != IDC_STATISTICS)
        return 0;
    // Only the statistics control gets the brush; once set, the transparency flag stays set.
    m_transparent = true;
    return reinterpret_cast<INT_PTR>(&m_whiteBrush);
}

HRESULT CHoldtankPage::Apply()
{
    // The position is sent last, after the new size and modes.
    if (m_pTimeshelf && Dialog()) {
        CDialogModel* dlg = Dialog();
        const int size = static_cast<int>(dlg->GetDlgItemInt(IDC_BUFFER_SIZE, nullptr, TRUE));
        const int position = static_cast<int>(dlg->GetDlgItemInt(IDC_POSITION, nullptr, TRUE));
        const LONGLONG factor = UnitFactor(m_unit);
        m_pTimeshelf->SetBufferSize(m_unit, static_cast<LONGLONG>(size) * factor);
        m_pTimeshelf->SetSyncMode(dlg->IsDlgButtonChecked(IDC_SYNC_MODE) == BST_CHECKED ? 1 : 0);
        m_pTimeshelf->UseDynamicBuffer(dlg->IsDlgButtonChecked(IDC_DYNAMIC) == BST_CHECKED ? 1 : 0);
        m_pTimeshelf->SetBufferPos(m_unit, static_cast<LONGLONG>(position) * factor);
    }
    // The page is marked clean even when no interface is held.
    SetDirty(false);
    return S_OK;
}

}  // namespace timeshelf2
