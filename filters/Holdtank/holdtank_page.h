// The ring buffer's property page (dialog 106): ring size and time offset
// (written on Apply), ring mode and buffering (switched at once) and the
// buffer statistics refreshed ten times a second.
#pragma once

#include <string>
#include "framework/proppage.h"
#include "holdtank_iface.h"

namespace holdtank {

enum : int {
    IDD_HOLDTANKPAGE = 106,
    IDC_BUFFER_SIZE = 201,  // edit: ring size in samples
    IDC_BUFFER_SPIN = 202,  // up-down, buddy of 201
    IDC_BUFFER_STAT = 203,  // edit: the statistics line
    IDC_RING_MODE = 204,    // check box "Ring Mode"
    IDC_BUFFERING = 205,    // check box "Enabled"
    IDC_TIME_OFFSET = 206,  // edit: time offset in milliseconds
    IDC_OFFSET_SPIN = 207,  // up-down, buddy of 206
    IDC_HEADER = 208,       // header picture
};

inline constexpr UINT_PTR kStatisticsTimer = 1;
inline constexpr UINT kStatisticsPeriod = 100;

class CHoldtankPage : public CPropertyPageImpl<CHoldtankPage> {
public:
    ~CHoldtankPage() override;
    const char* GetObjectName() const override { return "CHoldtankPage"; }
    static const WCHAR* PageTitle() { return u"Vantrell Buffer"; }
    static int DialogId() { return IDD_HOLDTANKPAGE; }
    static SIZE PageSize() { return SIZE{247, 130}; }

    // ---- page hooks
    void OnInitDialog();
    void OnDisconnect();
    void OnDeactivate() { OnDestroy(); }
    HRESULT Apply() override;

    // ---- messages of the dialog
    void OnCommand(int id, int code);
    void OnTimer(UINT_PTR) { UpdateStatistics(); }
    void OnDestroy();

    IHoldtank* Bound() const { return m_pFilter; }
    static std::string StatisticsText(int buffers, int inRing, int inQueue, int used);

private:
    void UpdateStatistics();

    IHoldtank* m_pFilter = nullptr;
    UINT_PTR m_timer = 0;
};

}  // namespace holdtank
