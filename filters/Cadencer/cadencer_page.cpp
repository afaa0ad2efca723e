// The frame rate converter's property page.
#include "cadencer_page.h"

CFrameRatePage::~CFrameRatePage()
{
    if (m_pFilter)
        m_pFilter->Release();
}

void CFrameRatePage::OnInitDialog()
{
    if (!m_pFilter && Object())
        Object()->QueryInterface(IID_IFrameRate, reinterpret_cast<void**>(&m_pFilter));
}
