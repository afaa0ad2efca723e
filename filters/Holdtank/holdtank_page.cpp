// The ring buffer's property page.
#include "holdtank_page.h"

#include <cmath>
#include <cstdio>
#include "platform/strings.h"

namespace holdtank {

// Releases the filter reference through OnDisconnect, so the reference OnInitDialog took is
// dropped even when no disconnect came first.
CHoldtankPage::~CHoldtankPage()
{
    OnDisconnect();
}

void CHoldtankPage::OnDisconnect()
{
    if (m_pFilter) {
        m_pFilter->Release();
        m_pFilter = nullptr;
    }
}

void CHoldtankPage::OnInitDialog()
{
    CDialogModel* dlg = Dialog();
    if (!dlg)
        return;
    if (!m_pFilter) {
        // Binds to the first object that answers IID_IHoldtank; its QueryInterface reference is
        // the one OnDisconnect releases. A page that is already bound keeps its earlier filter.
        for (IUnknown* object : Objects())
            if (object && SUCCEEDED(object->QueryInterface(IID_IHoldtank, reinterpret_cast<void**>(&m_pFilter))) &&
                m_pFilter)
                break;
    }
    // Nothing to show without a ring buffer.
    if (!m_pFilter)
        return;
    int size = 0;
    m_pFilter->GetBufferSize(&size);
    dlg->SetDlgItemInt(IDC_BUFFER_SIZE, static_cast<UINT>(size), TRUE);
    // The spin buttons step the millisecond edit, so the offset can be set from -10 s to +10 s.
    dlg->SetRange(IDC_OFFSET_SPIN, -10000, 10000);
    double offset = 0;
    m_pFilter->GetTimeOffset(&offset);
    // The offset is kept in seconds and shown in whole milliseconds: 0.0125 s becomes 12.5, which
    // rounds to 13. The UINT cast only carries the sign through, since TRUE makes the edit show it
    // signed.
    dlg->SetDlgItemInt(IDC_TIME_OFFSET, static_cast<UINT>(static_cast<int>(std::llround(offset * 1000.0))), TRUE);
    dlg->CheckDlgButton(IDC_RING_MODE, m_pFilter->IsEnabledRingMode(nullptr) == S_OK ? BST_CHECKED : BST_UNCHECKED);
    dlg->CheckDlgButton(IDC_BUFFERING, m_pFilter->IsEnabledBuffering(nullptr) == S_OK ? BST_CHECKED : BST_UNCHECKED);
    // Filling the edits changed nothing yet: the page starts clean.
    SetDirty(false);
    // Every 100 ms OnTimer refreshes the statistics line until OnDestroy kills this timer.
    m_timer = dlg->SetTimer(kStatisticsTimer, kStatisticsPeriod);
}

void CHoldtankPage::OnDestroy()
{
    if (Dialog() && m_timer)
        Dialog()->KillTimer(m_timer);
    m_timer = 0;
}

void CHoldtankPage::OnCommand(int id, int code)
{
    CDialogModel* dlg = Dialog();
    if (!dlg)
        return;
    if ((id == IDC_BUFFER_SIZE || id == IDC_TIME_OFFSET) && code == EN_CHANGE) {
        // Edits only mark the page dirty and reach the filter on Apply, while the check boxes
        // below take effect at once.
        SetDirty(true);
    } else if (id == IDC_RING_MODE && code == BN_CLICKED) {
        if (m_pFilter)
            m_pFilter->EnableRingMode(dlg->IsDlgButtonChecked(IDC_RING_MODE) == BST_CHECKED);
    } else if (id == IDC_BUFFERING && code == BN_CLICKED) {
        if (m_pFilter)
            m_pFilter->EnableBuffering(dlg->IsDlgButtonChecked(IDC_BUFFERING) == BST_CHECKED);
    }
}

HRESULT CHoldtankPage::Apply()
{
    CDialogModel* dlg = Dialog();
    if (!m_pFilter || !dlg)
        return E_UNEXPECTED;
    // An edit that holds no number counts as 0.
    const int ms = static_cast<int>(dlg->GetDlgItemInt(IDC_TIME_OFFSET, nullptr, TRUE));
    // Milliseconds become seconds: 1500 gives 1.5. The offset is written before the size, so a
    // rejected size still leaves the new offset in force.
    m_pFilter->SetTimeOffset(ms / 1000.0);
    const int size = static_cast<int>(dlg->GetDlgItemInt(IDC_BUFFER_SIZE, nullptr, TRUE));
    // A size the filter rejects keeps the page dirty and returns E_FAIL.
    if (FAILED(m_pFilter->SetBufferSize(size))) {
        dlg->MessageBoxW(u"Stop graph before change buffers size", nullptr, MB_OK);
        return E_FAIL;
    }
    SetDirty(false);
    return S_OK;
}

std::string CHoldtankPage::StatisticsText(int buffers, int inRing, int inQueue, int used)
{
    char text[128];
    // %03d pads each count to three digits (16 shows as 016); the 128-byte buffer truncates
    // anything longer.
    std::snprintf(text, sizeof(text), "Buffers: %03d / In Ring: %03d / In Deq: %03d / Used:%03d", buffers, inRing,
                  inQueue, used);
    return text;
}

void CHoldtankPage::UpdateStatistics()
{
    if (!m_pFilter || !Dialog())
        return;
    int buffers = 0, inRing = 0, inQueue = 0, used = 0;
    m_pFilter->GetBufferStat(&buffers, &inRing, &inQueue, &used);
    Dialog()->SetDlgItemTextW(IDC_BUFFER_STAT, VgUtf8ToWide(StatisticsText(buffers, inRing, inQueue, used)).c_str());
}

}  // namespace holdtank
