// Headless dialogs: a dialog is a model of its controls by id (text, check
// state, range and position, list items, enabled), with the calls a page
// makes on its controls. A host or a test sets control state the way a user
// would and then hands the page the message the control would have sent.
#pragma once

#include <map>
#include <string>
#include <vector>
#include "platform/types.h"

// Messages and notification codes the pages handle.
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define BN_CLICKED 0
#define EN_CHANGE 0x0300
#define EN_KILLFOCUS 0x0200
#define CBN_SELCHANGE 1
#define BST_UNCHECKED 0u
#define BST_CHECKED 1u
#define TB_THUMBTRACK 5
#define TB_ENDTRACK 8
#define SW_SHOW 5
#define SW_HIDE 0
#define WM_DESTROY 0x0002
#define WM_NOTIFY 0x004E
#define WM_CTLCOLORSTATIC 0x0138
#define IDOK 1
#define MB_OK 0x00000000u
#define IDCANCEL 2
// Window styles: WM_STYLECHANGING tells the window procedure which style
// (wParam GWL_STYLE or GWL_EXSTYLE) is about to change; lParam points to the
// old and new values, and the procedure may amend the new one.
#define WM_STYLECHANGING 0x007C
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define WS_EX_CONTROLPARENT 0x00010000u
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
#define MAKEWPARAM(low, high)                                                                                          \
    (static_cast<WPARAM>((static_cast<DWORD>(static_cast<WORD>(high)) << 16) | static_cast<WORD>(low)))
#define LOWORD(v) (static_cast<WORD>(static_cast<DWORD_PTR>(v) & 0xFFFF))
#define HIWORD(v) (static_cast<WORD>((static_cast<DWORD_PTR>(v) >> 16) & 0xFFFF))
// Combo and list boxes: the answer for an index that names no item.
#define CB_ERR (-1)
// Common-control notifications (WM_NOTIFY codes): the control gave up the
// mouse capture, as a trackbar does when its thumb is let go.
#define NM_RELEASEDCAPTURE (-16)

// A message box the dialog showed: its text, caption (empty for none) and
// style flags.
struct VgMessageBox {
    std::u16string text;
    std::u16string caption;
    UINT type = MB_OK;
};

struct VgDialogControl {
    std::u16string text;
    UINT check = BST_UNCHECKED;
    int rangeMin = 0;
    int rangeMax = 100;
    int position = 0;
    bool enabled = true;
    bool visible = true;
    std::vector<std::u16string> items;
    // The value kept with each item (CB_SETITEMDATA), 0 for a new item.
    std::vector<LONG_PTR> itemData;
    int selection = -1;
    // Trackbars: the interval of the tick marks (TBM_SETTICFREQ).
    int tickFrequency = 1;
};

class CDialogModel {
public:
    explicit CDialogModel(int resourceId = 0) : m_resourceId(resourceId) {}

    int ResourceId() const { return m_resourceId; }
    // The control with this id, created on first use.
    VgDialogControl& Control(int id) { return m_controls[id]; }
    bool HasControl(int id) const { return m_controls.count(id) != 0; }

    // Text controls.
    BOOL SetDlgItemTextW(int id, LPCWSTR text);
    std::u16string GetDlgItemText(int id) const;
    UINT GetDlgItemTextW(int id, LPWSTR text, int cchMax) const;
    BOOL SetDlgItemInt(int id, UINT value, BOOL isSigned);
    // The text read as a decimal number; *translated FALSE (and 0) when it
    // is not one.
    UINT GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const;

    // Buttons.
    BOOL CheckDlgButton(int id, UINT state);
    UINT IsDlgButtonChecked(int id) const;

    // Any control.
    BOOL EnableWindow(int id, BOOL enable);
    BOOL IsWindowEnabled(int id) const;
    BOOL ShowWindow(int id, int cmdShow);

    // Trackbars and up-down controls: the position is kept inside the range.
    void SetRange(int id, int minimum, int maximum);
    void SetPos(int id, int position);
    int GetPos(int id) const;

    // Combo and list boxes.
    int AddString(int id, LPCWSTR text);
    void ResetContent(int id);
    int SetCurSel(int id, int index);
    int GetCurSel(int id) const;
    // The number of items; the value kept with an item (CB_ERR for an index
    // that names none, where setting changes nothing).
    int GetCount(int id) const;
    int SetItemData(int id, int index, LONG_PTR data);
    LONG_PTR GetItemData(int id, int index) const;

    // Trackbar tick marks.
    void SetTicFreq(int id, int frequency);
    int GetTicFreq(int id) const;

    // Keyboard focus: the control id that has it, 0 for none. A host or a
    // test moves it the way the user would.
    int SetFocus(int id);
    int GetFocus() const { return m_focus; }

    // Timers of the dialog: SetTimer starts (or restarts) timer `id` with a
    // period; nothing fires by itself, the host or test delivers WM_TIMER
    // for a running timer. TimerPeriod is 0 for a timer that is not running.
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds);
    BOOL KillTimer(UINT_PTR id);
    UINT TimerPeriod(UINT_PTR id) const;

    // Message boxes owned by the dialog: each is recorded for the host and
    // answered at once with IDOK.
    int MessageBoxW(LPCWSTR text, LPCWSTR caption, UINT type);
    const std::vector<VgMessageBox>& MessageBoxes() const { return m_messageBoxes; }

    // Ending a modal dialog: the result is kept for the host.
    BOOL EndDialog(INT_PTR result);
    bool IsEnded() const { return m_ended; }
    INT_PTR EndResult() const { return m_endResult; }

private:
    int m_resourceId;
    std::map<int, VgDialogControl> m_controls;
    int m_focus = 0;
    std::map<UINT_PTR, UINT> m_timers;
    bool m_ended = false;
    INT_PTR m_endResult = 0;
    std::vector<VgMessageBox> m_messageBoxes;
};
