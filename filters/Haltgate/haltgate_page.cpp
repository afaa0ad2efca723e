// The pause filter's property page.
#include "haltgate_page.h"

namespace haltgate {

CHaltgatePage::~CHaltgatePage()
{
    if (m_pFilter)
        m_pFilter->Release();
}

void CHaltgatePage::OnInitDialog()
{
    // The filter is queried only once, and the reference is kept until the destructor releases it.
    if (!m_pFilter && Object())
        Object()->QueryInterface(IID_IHaltgate, reinterpret_cast<void**>(&m_pFilter));
    if (m_pFilter)
        ShowButtonText();
}

void CHaltgatePage::OnCommand(int id, int code)
{
    if (id == IDC_HALTGATE_PAUSE && code == BN_CLICKED)
        OnPauseClicked();
}

void CHaltgatePage::OnPauseClicked()
{
    if (!m_pFilter || !Dialog())
        return;
    // Read as signed milliseconds and scaled to 100 ns: 1500 gives 15,000,000. A value of 0 means
    // a pause without limit.
    const auto ms = static_cast<int>(Dialog()->GetDlgItemInt(IDC_HALTGATE_DURATION, nullptr, TRUE));
    // S_OK means paused, so the button plays; any other answer pauses.
    if (m_pFilter->IsSoftPause(nullptr) != S_OK)
        m_pFilter->SoftPause(static_cast<int64_t>(ms) * 10000);
    else
        m_pFilter->SoftPlay();
    ShowButtonText();
}

void CHaltgatePage::ShowButtonText()
{
    // Only S_FALSE, not paused, shows Pause.
    if (Dialog())
        Dialog()->SetDlgItemTextW(IDC_HALTGATE_PAUSE,
                                  m_pFilter->IsSoftPause(nullptr) == S_FALSE ? u"Pause" : u"Continue");
}

}  // namespace haltgate
