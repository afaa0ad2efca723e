// The frame rate converter's property page (dialog 106): the input's rate
// and interlacing, the output rate, the interlace handling, frame
// duplication and an override of the input rate.
#pragma once

#include "cadencer_iface.h"
#include "framework/proppage.h"
#include "platform/gdi.h"

namespace cadencer {

inline constexpr int IDD_FRAMERATEPAGE = 106;
inline constexpr UINT IDS_FR_TITLE = 102;
inline constexpr UINT IDS_FR_HELPFILE = 103;
inline constexpr UINT IDS_FR_DOCSTRING = 104;
inline constexpr int IDC_FR_INPUTRATE = 201;     // edit, read-only: input frame rate
inline constexpr int IDC_FR_OUTPUTRATE = 203;    // combo box with an editable field
inline constexpr int IDC_FR_DUPLICATE = 204;     // check box "Duplicate frames"
inline constexpr int IDC_FR_INTERLACE = 205;     // drop-down list: interlace mode
inline constexpr int IDC_FR_INTERLACING = 206;   // edit, read-only: interlacing of the input
inline constexpr int IDC_FR_OVERRIDE = 207;      // check box "Override Input Rate"
inline constexpr int IDC_FR_TRACKBAR = 209;      // trackbar: override position
inline constexpr int IDC_FR_OVERRIDERATE = 210;  // edit, read-only: override rate
inline constexpr int IDC_FR_MAKER = 211;         // static text: the maker's name, beside the logo

class CFrameRatePage : public CPropertyPageImpl<CFrameRatePage> {
public:
    CFrameRatePage();
    ~CFrameRatePage() override;
    const char* GetObjectName() const override { return "CFrameRatePage"; }
    static const WCHAR* PageTitle() { return u"Vantrell Frame Rate Corrector"; }
    static const WCHAR* PageString(UINT id);
    static int DialogId() { return IDD_FRAMERATEPAGE; }
    static SIZE PageSize() { return SIZE{262, 178}; }

    void OnInitDialog();
    // WM_CTLCOLORSTATIC (wParam: the control's device context, lParam: its
    // id): the input rate, the input's interlacing and the maker's name are
    // drawn on a transparent background with the white brush; 0 (not
    // handled) for any other control.
    INT_PTR OnCtlColorStatic(HDC dc, int id);
    BOOL ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Applies the interlace handling and the output rate, whether or not a
    // selection changed.
    HRESULT Apply() override;

    IFrameRate* Bound() const { return m_pFilter; }

private:
    void Refresh();
    int64_t NativeDuration() const;  // the filter's native input duration
    void OnOverridePosition();
    void OnOverrideClicked();

    IFrameRate* m_pFilter = nullptr;
    HBRUSH m_whiteBrush = nullptr;
};

}  // namespace cadencer
