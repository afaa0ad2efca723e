// Headless dialog model.
#include "platform/dialog.h"

#include <algorithm>
#include "platform/strings.h"

BOOL CDialogModel::SetDlgItemTextW(int id, LPCWSTR text)
{
    // Null text stores an empty string.
    Control(id).text = text ? std::u16string(text) : std::u16string();
    return TRUE;
}

std::u16string CDialogModel::GetDlgItemText(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? std::u16string() : it->second.text;
}

// Copies at most cchMax-1 units and then terminates. For example, "hello" with cchMax 4 writes
// "hel" and returns 3; the returned count excludes the terminator.
UINT CDialogModel::GetDlgItemTextW(int id, LPWSTR text, int cchMax) const
{
    if (!text || cchMax <= 0)
        return 0;
    std::u16string t = GetDlgItemText(id);
    size_t n = std::min(t.size(), static_cast<size_t>(cchMax - 1));
    std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), text);
    text[n] = 0;
    return static_cast<UINT>(n);
}

BOOL CDialogModel::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    // When signed, the value is read as an int, so 0xFFFFFFFF is stored as "-1".
    std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    Control(id).text = VgUtf8ToWide(s);
    return TRUE;
}

// Accepts leading spaces, then a '-' only when signed, then digits that must run to the end of the
// text. Anything else, such as "12a", "" or "-", fails.
UINT CDialogModel::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    std::string s = VgWideToUtf8(GetDlgItemText(id));
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (isSigned && i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    size_t digits = 0;
    unsigned long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        // Stops accumulating once the value passes any magnitude that could be valid, so a long
        // digit string cannot overflow v and the check below fails.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull))
            break;
    }
    // For example, signed "-2147483648" gives v 0x80000000 and passes, while signed "2147483648"
    // fails. On failure the result is 0 and translated is set to FALSE.
    bool ok =
        digits > 0 && i == s.size() && v <= (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull);
    if (translated)
        *translated = ok ? TRUE : FALSE;
    if (!ok)
        return 0;
    // Negates in long long and then wraps to UINT, so "-5" returns 4294967291, the bit pattern of
    // -5.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CDialogModel::CheckDlgButton(int id, UINT state)
{
    Control(id).check = state;
    return TRUE;
}

UINT CDialogModel::IsDlgButtonChecked(int id) const
{
    auto it = m_controls.find(id);
    // Ids with no control read as unchecked.
    return it == m_controls.end() ? BST_UNCHECKED : it->second.check;
}

BOOL CDialogModel::EnableWindow(int id, BOOL enable)
{
    VgDialogControl& c = Control(id);
    // Returns whether the control was disabled before this call.
    BOOL wasDisabled = c.enabled ? FALSE : TRUE;
    c.enabled = enable != FALSE;
    return wasDisabled;
}

BOOL CDialogModel::IsWindowEnabled(int id) const
{
    auto it = m_controls.find(id);
    // Ids with no control read as enabled.
    return it == m_controls.end() || it->second.enabled ? TRUE : FALSE;
}

BOOL CDialogModel::ShowWindow(int id, int cmdShow)
{
    VgDialogControl& c = Control(id);
    BOOL was = c.visible ? TRUE : FALSE;
    // Any command other than SW_HIDE makes the control visible. The return value is the previous
    // visibility.
    c.visible = cmdShow != SW_HIDE;
    return was;
}

void CDialogModel::SetRange(int id, int minimum, int maximum)
{
    VgDialogControl& c = Control(id);
    c.rangeMin = minimum;
    c.rangeMax = maximum;
    // The bounds may come in either order. For example, range (100, 0) with position 150 clamps
    // the position to 100.
    c.position = std::clamp(c.position, std::min(minimum, maximum), std::max(minimum, maximum));
}

void CDialogModel::SetPos(int id, int position)
{
    VgDialogControl& c = Control(id);
    c.position = std::clamp(position, std::min(c.rangeMin, c.rangeMax), std::max(c.rangeMin, c.rangeMax));
}

int CDialogModel::GetPos(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? 0 : it->second.position;
}

int CDialogModel::AddString(int id, LPCWSTR text)
{
    VgDialogControl& c = Control(id);
    c.items.push_back(text ? std::u16string(text) : std::u16string());
    c.itemData.resize(c.items.size());
    // Keeps itemData the same length as items and returns the new item's index.
    return static_cast<int>(c.items.size()) - 1;
}

void CDialogModel::ResetContent(int id)
{
    VgDialogControl& c = Control(id);
    c.items.clear();
    c.itemData.clear();
    c.selection = -1;
}

int CDialogModel::SetCurSel(int id, int index)
{
    VgDialogControl& c = Control(id);
    // An out-of-range index clears the selection and leaves the text unchanged. A valid index also
    // copies that item into the control's text.
    if (index < 0 || index >= static_cast<int>(c.items.size())) {
        c.selection = -1;
        return -1;
    }
    c.selection = index;
    if (index < static_cast<int>(c.items.size()))
        c.text = c.items[static_cast<size_t>(index)];
    return index;
}

int CDialogModel::GetCurSel(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? -1 : it->second.selection;
}

int CDialogModel::GetCount(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? 0 : static_cast<int>(it->second.items.size());
}

int CDialogModel::SetItemData(int id, int index, LONG_PTR data)
{
    // GetCount gives 0 for a missing control, so any index on it gets CB_ERR.
    if (index < 0 || index >= GetCount(id))
        return CB_ERR;
    VgDialogControl& c = Control(id);
    c.itemData.resize(c.items.size());
    c.itemData[static_cast<size_t>(index)] = data;
    return 0;
}

LONG_PTR CDialogModel::GetItemData(int id, int index) const
{
    auto it = m_controls.find(id);
    if (it == m_controls.end() || index < 0 || index >= static_cast<int>(it->second.items.size()))
        return CB_ERR;
    const std::vector<LONG_PTR>& data = it->second.itemData;
    // An index that is within the items but outside the stored data reads as 0.
    return static_cast<size_t>(index) < data.size() ? data[static_cast<size_t>(index)] : 0;
}

void CDialogModel::SetTicFreq(int id, int frequency)
{
    Control(id).tickFrequency = frequency;
}

int CDialogModel::GetTicFreq(int id) const
{
    auto it = m_controls.find(id);
    // Ids with no control report a tick frequency of 1.
    return it == m_controls.end() ? 1 : it->second.tickFrequency;
}

int CDialogModel::SetFocus(int id)
{
    // Returns the previous focus id; the id is not checked against known controls.
    int previous = m_focus;
    m_focus = id;
    return previous;
}

UINT_PTR CDialogModel::SetTimer(UINT_PTR id, UINT milliseconds)
{
    // Id 0 is rejected with 0. Setting the same id again replaces its period.
    if (id == 0)
        return 0;
    m_timers[id] = milliseconds;
    return id;
}

BOOL CDialogModel::KillTimer(UINT_PTR id)
{
    return m_timers.erase(id) ? TRUE : FALSE;
}

UINT CDialogModel::TimerPeriod(UINT_PTR id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second;
}

int CDialogModel::MessageBoxW(LPCWSTR text, LPCWSTR caption, UINT type)
{
    VgMessageBox box;
    box.text = text ? text : u"";
    box.caption = caption ? caption : u"";
    box.type = type;
    m_messageBoxes.push_back(std::move(box));
    // Records the box and returns IDOK at once, whatever the type.
    return IDOK;
}

BOOL CDialogModel::EndDialog(INT_PTR result)
{
    // Only records the end and its result.
    m_ended = true;
    m_endResult = result;
    return TRUE;
}
