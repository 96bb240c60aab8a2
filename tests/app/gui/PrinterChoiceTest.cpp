// The printer list, the print dialog and the settings handed to the printer wrapper.
#include "app/XCM_MainFormUnit.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;
namespace fs = std::filesystem;
using printengine::TPzPrintColor;
using printengine::TPzPrintQuality;

namespace {

// No PDF folder is set here: these tests only choose printers and read back settings, and print no
// job.
struct PrinterChoice : testing::Test {
    PrinterChoice() {
        form = new TXCM_MainForm(&owner);
        form->ReadyFlag = true;
    }
    TComponent owner;
    TXCM_MainForm* form;
};

// The position of "Print to PDF" in the platform's printer list; the form's list puts "DEFAULT
// PRINTER" first, so that printer's item there is PdfIndex() + 1.
int PdfIndex() {
    const auto& names = Printer().Printers();
    return static_cast<int>(std::find(names.begin(), names.end(), PrintToPdfName) - names.begin());
}

} // namespace

TEST_F(PrinterChoice, ListStartsWithTheDefaultPrinterThenTheInstalledOnes) {
    const TStrings& items = *form->ComboBoxPrinterList->GetItems();
    // One item more than the installed printers, for the leading "DEFAULT PRINTER".
    ASSERT_EQ(items.Count(), static_cast<int>(Printer().Printers().size()) + 1);
    EXPECT_EQ(items.Get(0), "DEFAULT PRINTER");
    EXPECT_EQ(items.Get(items.Count() - 1), PrintToPdfName);
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), 0);
}

TEST_F(PrinterChoice, DialogChoosesThePrinterAndItsCopiesReachEveryJob) {
    auto scripted = std::make_shared<TScriptedInteraction>();
    // -2 is never written by the dialog answers, so the check below fails if the first answer
    // never ran.
    int offered = -2;
    // Answers are taken in call order: the first dialog chooses "Print to PDF" with 3 collated
    // copies and accepts; the second changes printer and copies but returns false.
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
    // With "DEFAULT PRINTER" selected the dialog is offered the platform's default printer index.
    EXPECT_EQ(offered, Printer().DefaultIndex()); // "DEFAULT PRINTER" opens the dialog on the default
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), PdfIndex() + 1);
    // The second, cancelled dialog must leave the chosen item and the 3 copies as they were.
    form->ItemSetupPrinterClick(form);
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), PdfIndex() + 1);
    ASSERT_NE(form->PrintDialog(), nullptr);
    EXPECT_EQ(form->PrintDialog()->GetCopies(), 3);

    // Item 3 of the quality box is expected below to reach the printer wrapper as pzHigh.
    form->ComboBoxPrintQuality->SetItemIndex(3);
    // Hands the form's choices to the printer wrapper; the checks read back printer, title,
    // quality, copies, collate and colour.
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
    // With no items the click must only show the one error message and never open the print
    // dialog; Calls records every interaction with its kind and text.
    form->ComboBoxPrinterList->GetItems()->Clear();
    form->ButtonPrintConfigClick(form);
    ASSERT_EQ(scripted->Calls.size(), 1u);
    EXPECT_EQ(scripted->Calls[0].Kind, "message");
    EXPECT_EQ(scripted->Calls[0].Text, "ERROR: No printers found.");
}

TEST_F(PrinterChoice, APrinterAFileNamesThatIsNotInstalledGivesWayToTheDefaultPrinterAndIsSaid) {
    testsupport::TempDir dir;
    // The settings case writes Tessaly.ini into this folder, where LoadConfig reads it.
    form->ConfigFolder = dir.Path().string() + "/";
    const std::string defaultPrinter =
        Printer().Printers()[static_cast<std::size_t>(Printer().DefaultIndex())];
    struct Case {
        const char* file; // the settings or a project
        const char* named;
        // An unknown name falls back to item 0 and is reported; "print to pdf" in lower case is
        // expected to find the PDF item without a message.
        int chosen; // the list's item, -1 for the "Print to PDF" item
        bool told;
    };
    for (const Case& c :
         {Case{"settings", "No Such Printer", 0, true}, Case{"project", "No Such Printer", 0, true},
          Case{"project", "print to pdf", -1, false}, Case{"project", "DEFAULT PRINTER", 0, false}}) {
        SCOPED_TRACE(std::string(c.file) + " naming " + c.named);
        auto scripted = std::make_shared<TScriptedInteraction>();
        TScopedInteraction scope(scripted);
        // Each case starts on "Print to PDF", so a fall back to item 0 shows as a change.
        form->ComboBoxPrinterList->SetItemIndex(PdfIndex() + 1);
        const bool settings = std::string(c.file) == "settings";
        const fs::path file = settings ? dir / "Tessaly.ini" : dir / "Job.ini";
        // The settings file and the project use different section names; the printer name is
        // quoted and lines end in CRLF.
        testsupport::WriteFile(file, std::string("[") +
                                         (settings ? "XCM_MainForm.rsPropSaver" : "XCM_Project") +
                                         "]\r\nComboBoxPrinterList.Text=\"" + c.named + "\"\r\n");
        ASSERT_TRUE(settings ? form->LoadConfig() : form->LoadProject(file.string()));

        EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), c.chosen < 0 ? PdfIndex() + 1 : c.chosen);
        if (c.told) {
            ASSERT_EQ(scripted->Calls.size(), 1u);
            EXPECT_NE(
                scripted->Calls[0].Text.find("\nPrinter: \"No Such Printer\" is not installed; the default "
                                             "printer, \"" +
                                             defaultPrinter + "\", is used."),
                std::string::npos)
                << scripted->Calls[0].Text;
        } else {
            EXPECT_TRUE(scripted->Calls.empty());
        }
        // Item 0 must reach the wrapper as the platform's default printer by name, and the PDF
        // item as "Print to PDF".
        form->ApplyPrinterSettings(true);
        printengine::TPzPrinter& printer = form->PzPrinter();
        EXPECT_EQ(printer.GetPrinters()[printer.GetPrinterIndex()],
                  c.chosen < 0 ? std::string(PrintToPdfName) : defaultPrinter);
    }
}
