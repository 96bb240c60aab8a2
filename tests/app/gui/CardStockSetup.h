#pragma once
// The card stock most tests of the main window use: A4 in millimetres, 2 x 4
// cards of 90 x 60 mm, 95 and 65 mm apart, the first 10 mm from the corner.

#include "app/XCM_MainFormUnit.h"
#include "platform/gui/Printers.h"

#include <algorithm>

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

// Chooses "Print to PDF" in the printer list.
inline void ChoosePdfPrinter(TXCM_MainForm& form) {
    const auto& names = platform::Printer().Printers();
    const auto pdf = std::find(names.begin(), names.end(), platform::PrintToPdfName) - names.begin();
    form.ComboBoxPrinterList->SetItemIndex(static_cast<int>(pdf) + 1);
}
