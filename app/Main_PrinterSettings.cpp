// The printer choice of the "Print" tab: the printer list, the print dialog and
// the settings handed to the printer wrapper before anything is printed.
#include "app/XCM_MainFormUnit.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"

using namespace platform;
using printengine::TPzDitherType;
using printengine::TPzPrintColor;
using printengine::TPzPrintQuality;

namespace {
// The first entry of the printer list, always at position 0, so list item k above 0 stands for
// entry k-1 of the printer wrapper's list of printers.
const char* const DefaultPrinterItem = "DEFAULT PRINTER";
}

printengine::TPzPrinter& TXCM_MainForm::PzPrinter() {
    return PzPreview->GetPzPrinter();
}

// Rebuilds the list from GetPrinters in its order and puts the default entry in front, so printers
// A and B give "DEFAULT PRINTER", A, B with item 2 meaning B; the default entry is selected.
void TXCM_MainForm::FillPrinterList() {
    TStrings& items = *ComboBoxPrinterList->GetItems();
    items.Clear();
    for (const std::string& name : PzPrinter().GetPrinters())
        items.Add(name);
    items.Insert(0, DefaultPrinterItem);
    ComboBoxPrinterList->SetItemIndex(0);
}

// Refuses only an empty list; a selection outside the list, such as -1 when nothing is chosen, is
// moved to the default entry instead of being refused.
bool TXCM_MainForm::CheckPrinterSelection() {
    const int count = ComboBoxPrinterList->GetItems()->Count();
    if (count == 0) {
        ShowMessage("ERROR: No printers found.");
        return false;
    }
    const int index = ComboBoxPrinterList->GetItemIndex();
    if (index < 0 || index >= count)
        ComboBoxPrinterList->SetItemIndex(0);
    return true;
}

// The dialog is made once and kept in printDialog_, so copies and collate chosen earlier stay for
// later opens and for ApplyPrinterSettings; while no printer is reported none is made and callers
// skip it.
bool TXCM_MainForm::EnsurePrintDialog() {
    if (printDialog_)
        return true;
    if (PzPrinter().GetPrinters().empty())
        return false;
    printDialog_ = std::make_unique<TPrintDialog>(nullptr);
    printDialog_->SetCopies(1);
    printDialog_->FromPage = 1;
    printDialog_->MinPage = 1;
    printDialog_->MaxPage = 2;
    printDialog_->ToPage = 2;
    return true;
}

// The list item minus one becomes the printer index, so the default entry gives -1; an accepted
// dialog choice inside the printer list is written back to Printer() and to the list at chosen +
// 1.
void TXCM_MainForm::ButtonPrintConfigClick(TObject*) {
    if (!CheckPrinterSelection())
        return;
    // The dialog opens on the printer chosen in the list.
    Printer().SetPrinterIndex(ComboBoxPrinterList->GetItemIndex() - 1);
    if (!EnsurePrintDialog())
        return;
    // Refreshed before every opening so the dialog's indices match Printer().Printers() as they
    // are now.
    printDialog_->Printers = Printer().Printers();
    printDialog_->PrinterIndex = Printer().GetPrinterIndex();
    if (!printDialog_->Execute())
        return;
    const int chosen = printDialog_->PrinterIndex;
    if (chosen >= 0 && chosen < static_cast<int>(Printer().Printers().size())) {
        Printer().SetPrinterIndex(chosen);
        ComboBoxPrinterList->SetItemIndex(chosen + 1);
    }
}

// Returns an empty text when the name is empty, the list is empty or the name is in the list;
// otherwise it selects the default entry and returns the message, e.g. "Lab" missing with printers
// A, B and default index 1 gives "\"Lab\" is not installed; the default printer, \"B\", is used".
std::string TXCM_MainForm::TakePrinterNamed(const std::string& name) {
    // A file may come from another machine: the default printer stands in
    // for one not installed here, and the person is told which printer that is.
    TStrings& items = *ComboBoxPrinterList->GetItems();
    if (name.empty() || items.Count() == 0 || items.IndexOf(name) >= 0)
        return "";
    ComboBoxPrinterList->SetItemIndex(0);
    ComboBoxPrinterList->SetText(items.Get(0)); // also while the list is editable
    const std::vector<std::string>& printers = Printer().Printers();
    const int index = Printer().DefaultIndex();
    // The printer is named only when DefaultIndex lies inside Printers(); otherwise the message
    // names none.
    const std::string used = index >= 0 && index < static_cast<int>(printers.size())
                                 ? ", \"" + printers[static_cast<std::size_t>(index)] + "\","
                                 : "";
    return "\"" + name + "\" is not installed; the default printer" + used + " is used";
}

void TXCM_MainForm::ItemSetupPrinterClick(TObject* sender) {
    ButtonPrintConfigClick(sender);
}

void TXCM_MainForm::PrinterOptionsItemClick(TObject* sender) {
    ButtonPrintConfigClick(sender);
}

void TXCM_MainForm::ComboBoxPrinterListChange(TObject*) {
    if (!Idle())
        return;
    PrinterSelectionChanged();
}

void TXCM_MainForm::PrinterSelectionChanged() {
    ApplyPrinterSettings(false);
}

// The project is marked changed and the page counts are worked out again before the settings go to
// the printer.
void TXCM_MainForm::OnPrintOptionsChange(TObject*) {
    if (!Idle())
        return;
    ProjectChangedFlag = true;
    RecalcPrintInfo(this);
    ApplyPrinterSettings(false);
}

void TXCM_MainForm::ComboBoxPrintQualityChange(TObject* sender) {
    OnPrintOptionsChange(sender);
}

// With full false only the colour mode is set; with full true the printer, title, quality, copies,
// collate, colour and dithering are all set.
void TXCM_MainForm::ApplyPrinterSettings(bool full) {
    printengine::TPzPrinter& printer = PzPrinter();
    if (!full) {
        printer.SetPrintColor(TPzPrintColor::pzColor);
        return;
    }
    const int item = ComboBoxPrinterList->GetItemIndex();
    // Both the default entry (0) and no selection (-1) give printer index -1.
    printer.SetPrinterIndex(item <= 0 ? -1 : item - 1);
    printer.SetTitle("Tessaly");
    const int quality = ComboBoxPrintQuality->GetItemIndex();
    // The quality item is taken as the enum value only from 0 to pzHigh; any other index leaves
    // the printer's earlier quality.
    if (quality >= 0 && quality <= static_cast<int>(TPzPrintQuality::pzHigh))
        printer.SetPrintQuality(static_cast<TPzPrintQuality>(quality));
    // Written before the dialog is consulted, so an empty list or no dialog gives these values.
    printer.SetPrintCopies(1);
    printer.SetCollate(false);
    if (ComboBoxPrinterList->GetItems()->Count() > 0 && EnsurePrintDialog()) {
        try {
            printer.SetPrintCopies(printDialog_->GetCopies());
            printer.SetCollate(printDialog_->GetCollate());
        } catch (const std::exception&) {
            // The printer keeps one uncollated copy.
        }
    }
    printer.SetPrintColor(TPzPrintColor::pzColor);
    printer.SetDitherType(TPzDitherType::pzNone);
}
