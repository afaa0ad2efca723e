// The pause filter's property page (dialog 106): a Pause / Continue button
// and the pause length in milliseconds.
#pragma once

#include "framework/proppage.h"
#include "haltgate_iface.h"

namespace haltgate {

inline constexpr int IDD_HALTGATEPAGE = 106;
inline constexpr int IDC_HALTGATE_PAUSE = 201;     // push button "Pause" / "Continue"
inline constexpr int IDC_HALTGATE_DURATION = 202;  // edit, digits only: milliseconds
inline constexpr int IDC_HALTGATE_LIVE = 203;      // check box "Live Mode" (not used by the page)

class CHaltgatePage : public CPropertyPageImpl<CHaltgatePage> {
public:
    ~CHaltgatePage() override;
    const char* GetObjectName() const override { return "CHaltgatePage"; }
    static const WCHAR* PageTitle() { return u"&Title"; }
    static int DialogId() { return IDD_HALTGATEPAGE; }

    void OnInitDialog();
    // WM_COMMAND from a control.
    void OnCommand(int id, int code);
    void OnDisconnect() {}

    IHaltgate* Bound() const { return m_pFilter; }

private:
    void OnPauseClicked();
    void ShowButtonText();

    IHaltgate* m_pFilter = nullptr;
};

}  // namespace haltgate
