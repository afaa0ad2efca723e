// The property pages' shared control helpers.
#include "framework/proppage.h"

// Returns the index of the first item whose data equals value, selecting it only if asked. Returns
// -1 when no item matches or dialog is null.
int SelectComboItemByData(CDialogModel* dialog, int comboId, LONG_PTR value, bool select)
{
    if (!dialog)
        return -1;
    for (int i = 0; i < dialog->GetCount(comboId); ++i) {
        if (dialog->GetItemData(comboId, i) != value)
            continue;
        if (select)
            dialog->SetCurSel(comboId, i);
        return i;
    }
    return -1;
}
