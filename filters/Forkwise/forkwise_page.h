// The smart tee's property page (dialog 106): "Enable Preview", "Keep
// Timestamps on Preview Samples", "Not Drop Samples on Preview Pin" and the
// preview deinterlace mode. Every change goes to the filter at once, so
// Apply has nothing left to do.
#pragma once

#include "forkwise_iface.h"
#include "framework/proppage.h"

namespace forkwise {

enum : int {
    IDD_FORKWISEPAGE = 106,
    IDS_FORKWISE_TITLE = 102,
    IDS_FORKWISE_HELPFILE = 103,
    IDS_FORKWISE_DOCSTRING = 104,
    IDC_FORKWISE_KEEPTIME = 201,     // check box "Keep Timestamps on Preview Samples"
    IDC_FORKWISE_PREVIEW = 202,      // check box "Enable Preview"
    IDC_FORKWISE_NOTDROP = 203,      // check box "Not Drop Samples on Preview Pin"
    IDC_FORKWISE_DEINTERLACE = 204,  // drop-down list: the eFWDeinterlace values
    IDC_FORKWISE_BANNER = 209,       // banner picture
    IDC_FORKWISE_BANNERTEXT = 218,   // banner text, drawn transparent on white
    IDC_FORKWISE_DEINTERLACE_LABEL = -1,
};

class CForkwisePage : public CPropertyPageImpl<CForkwisePage> {
public:
    CForkwisePage();
    ~CForkwisePage() override;
    const char* GetObjectName() const override { return "CForkwisePage"; }
    static const WCHAR* PageTitle() { return u"Vantrell Smart Tee"; }
    static const WCHAR* PageString(UINT id);
    static int DialogId() { return IDD_FORKWISEPAGE; }
    static SIZE PageSize() { return SIZE{242, 118}; }

    // The page's message map; everything else goes to the base map.
    BOOL ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // ---- handlers
    void OnInitDialog();
    // WM_CTLCOLORSTATIC (lParam: the control id): the white brush and a
    // transparent background for the banner text; 0 (not handled) otherwise.
    INT_PTR OnCtlColorStatic(int id);
    void OnCommand(int id, int code);
    void OnDeinterlaceChanged();
    void OnEnablePreviewClicked();
    void OnKeepTimestampClicked();
    void OnDropSamplesClicked();
    HRESULT Apply() override;

    bool TransparentBackground() const { return m_transparent; }
    IForkwise* Bound() const { return m_pForkwise; }

private:
    // Holds the object's IForkwise when it differs from the one held (null
    // when it answers none).
    void Bind(IUnknown* object);
    bool Checked(int id) const;

    IForkwise* m_pForkwise = nullptr;
    int m_combo = 0;
    DWORD m_whiteBrush = 0xFFFFFF;
    bool m_transparent = false;
};

}  // namespace forkwise
