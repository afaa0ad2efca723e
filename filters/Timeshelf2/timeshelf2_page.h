// The stream buffer's property page: buffer size and unit, play position
// (with a trackbar), the sync, dynamic and duplicate options, pause and
// continue, and the filter's statistics refreshed three times a second.
#pragma once

#include <string>
#include "framework/proppage.h"
#include "timeshelf2_iface.h"

namespace timeshelf2 {

// Controls of dialog 106.
enum : int {
    IDD_HOLDTANKPAGE = 106,
    IDC_UNIT_FRAMES = 201,
    IDC_UNIT_TIME = 202,
    IDC_UNIT_BYTES = 203,
    IDC_BUFFER_SIZE = 204,
    IDC_POSITION_BAR = 205,
    IDC_POSITION = 206,
    IDC_SIZE_UNIT = 207,
    IDC_POSITION_UNIT = 208,
    IDC_STATISTICS = 210,
    IDC_BAR_LOW = 211,
    IDC_BAR_HIGH = 212,
    IDC_PAUSE = 213,
    IDC_SYNC_MODE = 214,
    IDC_DUPLICATE = 215,
    IDC_MIN_FRAMES = 216,
    IDC_MIN_FRAMES_UNIT = 218,
    IDC_DYNAMIC = 219,
    IDC_STATIC = -1,
};

// One control of the dialog template (dialog units).
struct HoldtankDialogItem {
    int id;
    const char* kind;
    const char16_t* text;
    int x, y, width, height;
    bool enabled;
};
extern const HoldtankDialogItem kHoldtankDialog[];
extern const size_t kHoldtankDialogCount;

inline constexpr UINT_PTR kStatisticsTimer = 1;
inline constexpr UINT kStatisticsPeriod = 333;

class CHoldtankPage : public CPropertyPageImpl<CHoldtankPage> {
public:
    CHoldtankPage() = default;
    ~CHoldtankPage() override;

    static const WCHAR* PageTitle() { return u"Vantrell Stream Buffer Page"; }
    static int DialogId() { return IDD_HOLDTANKPAGE; }
    static SIZE PageSize() { return SIZE{250, 292}; }
    const char* GetObjectName() const override { return "CHoldtankPage"; }

    // ---- page hooks
    HRESULT OnConnect(IUnknown*) { return S_OK; }
    void OnDisconnect();
    void OnInitDialog();
    void OnDeactivate() { OnDestroy(); }
    HRESULT Apply() override;

    // ---- messages of the dialog
    void OnCommand(int id, int code);
    void OnHScroll(int id);
    void OnNotify(int id, int code);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    // WM_CTLCOLORSTATIC: the white brush (and a transparent background) for
    // the statistics text, 0 for every other control.
    INT_PTR OnCtlColorStatic(int id);
    bool TransparentBackground() const { return m_transparent; }

    eTHTimeFormat DisplayUnit() const { return m_unit; }
    bool Dragging() const { return m_dragging; }

    // ---- texts
    static const char* UnitName(eTHTimeFormat unit);
    static LONGLONG UnitFactor(eTHTimeFormat unit);
    // Digits in groups of three separated by a blank, '-' for negatives.
    static std::string Grouped(LONGLONG value);
    static std::string StatisticsText(const TSHF_STATISTICS& s);

private:
    LONG DisplayValue(LONGLONG value) const { return static_cast<LONG>(value / UnitFactor(m_unit)); }
    void Refresh();
    void UpdateStatistics();
    void SetText(int id, const std::string& text);

    ITimeshelf* m_pTimeshelf = nullptr;
    eTHTimeFormat m_unit = eTHTF_Time;
    LONGLONG m_llBuffered = 0;
    UINT_PTR m_timer = 0;
    bool m_dragging = false;
    // The white brush of the statistics text (its colour).
    DWORD m_whiteBrush = 0xFFFFFF;
    bool m_transparent = false;
};

}  // namespace timeshelf2
