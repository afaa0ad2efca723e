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

struct VgDialogControl {
    std::u16string text;
    UINT check = BST_UNCHECKED;
    int rangeMin = 0;
    int rangeMax = 100;
    int position = 0;
    bool enabled = true;
    bool visible = true;
    std::vector<std::u16string> items;
    int selection = -1;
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

private:
    int m_resourceId;
    std::map<int, VgDialogControl> m_controls;
};
