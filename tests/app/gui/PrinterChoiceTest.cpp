// The printer list, the print dialog and the settings handed to the printer wrapper.
#include "app/XCM_MainFormUnit.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"

#include <gtest/gtest.h>

using namespace platform;
using printengine::TPzPrintColor;
using printengine::TPzPrintQuality;

namespace {

struct PrinterChoice : testing::Test {
    PrinterChoice() {
        form = new TXCM_MainForm(&owner);
        form->ReadyFlag = true;
    }
    TComponent owner;
    TXCM_MainForm* form;
};

int PdfIndex() {
    const auto& names = Printer().Printers();
    return static_cast<int>(std::find(names.begin(), names.end(), PrintToPdfName) - names.begin());
}

} // namespace

TEST_F(PrinterChoice, ListStartsWithTheDefaultPrinterThenTheInstalledOnes) {
    const TStrings& items = *form->ComboBoxPrinterList->GetItems();
    ASSERT_EQ(items.Count(), static_cast<int>(Printer().Printers().size()) + 1);
    EXPECT_EQ(items.Get(0), "DEFAULT PRINTER");
    EXPECT_EQ(items.Get(items.Count() - 1), PrintToPdfName);
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), 0);
}

TEST_F(PrinterChoice, DialogChoosesThePrinterAndItsCopiesReachEveryJob) {
    auto scripted = std::make_shared<TScriptedInteraction>();
    int offered = -2;
    scripted->PrintAnswers = {[&](TPrintDialogRequest& r) {
                                  offered = r.PrinterIndex;
                                  r.PrinterIndex = PdfIndex();
                                  r.Copies = 3;
                                  r.Collate = true;
                                  return true;
                              },
                              [](TPrintDialogRequest& r) {
                                  r.PrinterIndex = 0;
                                  r.Copies = 7;
                                  return false; // cancelled: nothing changes
                              }};
    TScopedInteraction scope(scripted);
    form->ButtonPrintConfigClick(form);
    EXPECT_EQ(offered, Printer().DefaultIndex()); // "DEFAULT PRINTER" opens the dialog on the default
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), PdfIndex() + 1);
    form->ItemSetupPrinterClick(form);
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), PdfIndex() + 1);
    ASSERT_NE(form->PrintDialog(), nullptr);
    EXPECT_EQ(form->PrintDialog()->GetCopies(), 3);

    form->ComboBoxPrintQuality->SetItemIndex(3);
    form->ApplyPrinterSettings(true);
    printengine::TPzPrinter& printer = form->PzPrinter();
    EXPECT_EQ(printer.GetPrinters()[printer.GetPrinterIndex()], PrintToPdfName);
    EXPECT_EQ(printer.GetTitle(), "Tessaly");
    EXPECT_EQ(printer.GetPrintQuality(), TPzPrintQuality::pzHigh);
    EXPECT_EQ(printer.GetPrintCopies(), 3);
    EXPECT_TRUE(printer.GetCollate());
    EXPECT_EQ(printer.GetPrintColor(), TPzPrintColor::pzColor);
}

TEST_F(PrinterChoice, EmptyListSaysSoAndShowsNoDialog) {
    auto scripted = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope(scripted);
    form->ComboBoxPrinterList->GetItems()->Clear();
    form->ButtonPrintConfigClick(form);
    ASSERT_EQ(scripted->Calls.size(), 1u);
    EXPECT_EQ(scripted->Calls[0].Kind, "message");
    EXPECT_EQ(scripted->Calls[0].Text, "ERROR: No printers found.");
}
