// The still-picture source's property page (dialog 106): a placeholder with
// one static text; it has no handlers and changes no setting.
#pragma once

#include "framework/proppage.h"
#include "picfount_iface.h"

namespace picfount {

inline constexpr int IDD_PICFOUNTPAGE = 106;
inline constexpr int IDC_PICFOUNT_STATIC = -1;  // "Insert your controls here."

class CPicfountPage : public CPropertyPageImpl<CPicfountPage> {
public:
    const char* GetObjectName() const override { return "CPicfountPage"; }
    static const WCHAR* PageTitle() { return u"Vantrell Still Source"; }
    static int DialogId() { return IDD_PICFOUNTPAGE; }
    static SIZE PageSize() { return SIZE{271, 105}; }

    void OnInitDialog();
};

}  // namespace picfount
