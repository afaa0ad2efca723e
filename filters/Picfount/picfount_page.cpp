// The still-picture source's property page.
#include "picfount_page.h"

namespace picfount {

void CPicfountPage::OnInitDialog()
{
    if (CDialogModel* dlg = Dialog())
        dlg->SetDlgItemTextW(IDC_PICFOUNT_STATIC, u"Insert your controls here.");
}

}  // namespace picfount
