#pragma once
// The card stock most tests of the main window use: A4 in millimetres, 2 x 4
// cards of 90 x 60 mm, 95 and 65 mm apart, the first 10 mm from the corner.

#include "app/XCM_MainFormUnit.h"

inline void SetTwoByFourA4Stock(TXCM_MainForm& form) {
    form.ComboBoxUnits->SetItemIndex(2);
    form.ComboBoxPageSize->SetItemIndex(1);
    form.ZQSpinEditCountH->SetValue(2);
    form.ZQSpinEditCountV->SetValue(4);
    form.ZQSpinEditLabelWidth->SetValue(90);
    form.ZQSpinEditLabelHeight->SetValue(60);
    form.ZQSpinEditSpaceH->SetValue(95);
    form.ZQSpinEditSpaceV->SetValue(65);
    form.ZQSpinEditOffsetX->SetValue(10);
    form.ZQSpinEditOffsetY->SetValue(10);
}
