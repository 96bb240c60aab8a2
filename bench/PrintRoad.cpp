/*
 * Builds the application's main window offscreen with a fixed card stock and a picture list, then
 * times one of its two print paths: a print job to PDF, or a preview painted on screen. Both paths
 * share the same set-up, which makes the window, picks list items by their text, sets the other
 * controls through their published properties, loads the files and recalculates the layout. The
 * form is owned by a component that lives only inside each `try` block, so it is freed on every
 * return or throw. A missing control or list item throws, and is reported on stderr as a failed
 * run.
 */
#include "bench/PrintRoad.h"

#include "app/XCM_MainFormUnit.h"
#include "platform/core/TypInfo.h"
#include "platform/gui/Printers.h"
#include "printengine/PzPrinter.h"

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

// A 2 x 4 card stock of 90 x 60 mm cards on A4 portrait, 10 mm from the corner
// and 5 mm apart, edge to edge pictures without crop marks, one job to PDF.
// Units come first: the lengths after them are read in millimetres.
struct TChoice {
    const char* component;
    const char* item;
};
const TChoice kChoices[] = {
    {"ComboBoxUnits", "Millimeters (mm)"},
    {"ComboBoxPageSize", "A4"},
    {"ComboBoxPageOrientation", "Portrait"},
    {"ComboBoxImageResizing", "Preserve aspect + Crop"},
    {"ComboBoxPrinterList", platform::PrintToPdfName},
};

struct TSetting {
    const char* component;
    const char* property;
    const char* text;
};
// Space is the pitch from one card's edge to the next, not the gap: 90 mm width plus 5 mm gives
// 95, and 60 mm height plus 5 mm gives 65.
const TSetting kSettings[] = {
    {"ZQSpinEditCountH", "Value", "2"},         {"ZQSpinEditCountV", "Value", "4"},
    {"ZQSpinEditLabelWidth", "Value", "90"},    {"ZQSpinEditLabelHeight", "Value", "60"},
    {"ZQSpinEditSpaceH", "Value", "95"},        {"ZQSpinEditSpaceV", "Value", "65"},
    {"ZQSpinEditOffsetX", "Value", "10"},       {"ZQSpinEditOffsetY", "Value", "10"},
    {"ZQSpinEditCopies", "Value", "1"},         {"ZQSpinEditOverallIndent", "Value", "0"},
    {"ZQSpinEditBorder", "Value", "0"},         {"CheckBoxMarginAsPercent", "Checked", "True"},
    {"CheckBoxPrintCrops", "Checked", "False"}, {"CheckBoxPrintAsOneJob", "Checked", "True"},
};

platform::TComponent& Component(TXCM_MainForm& form, const char* name) {
    platform::TComponent* component = form.FindComponent(name);
    if (!component)
        throw std::runtime_error(std::string("the main window has no ") + name);
    return *component;
}

// The box is driven by the position of its item, found by matching the item's text. A renamed or
// missing item throws here instead of silently leaving the old choice in place.
void Choose(TXCM_MainForm& form, const TChoice& choice) {
    platform::TComponent& box = Component(form, choice.component);
    const int index = platform::GetStringsProp(box, "Items")->IndexOf(choice.item);
    if (index < 0)
        throw std::runtime_error(std::string(choice.component) + " has no item \"" + choice.item + "\"");
    platform::SetPropFromText(box, "ItemIndex", std::to_string(index));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A main window with the card stock above and files in its picture list.
TXCM_MainForm& SetUpCards(platform::TComponent& owner, const std::vector<std::string>& files) {
    auto* form = new TXCM_MainForm(&owner);
    for (const TChoice& choice : kChoices)
        Choose(*form, choice);
    for (const TSetting& setting : kSettings)
        platform::SetPropFromText(Component(*form, setting.component), setting.property, setting.text);
    std::string list;
    for (const std::string& file : files)
        list += file + "\n";
    // Each file goes on its own line, and the text ends with a newline.
    platform::SetPropFromText(Component(*form, "RichEditImageFilesStart"), "Lines", list);
    // The flag is raised only after every control holds its final value, and just before the
    // layout is recalculated from them.
    form->ReadyFlag = true;
    form->RecalcPrintInfo(form);
    return *form;
}

} // namespace

std::optional<double> RunPrintJob(const std::vector<std::string>& files, const std::string& pdfDir,
                                  int* ppi) {
    // The PDF folder reaches the job through the environment. The last argument 1 replaces any
    // value already set.
    setenv("TESSALY_PDF_DIR", pdfDir.c_str(), 1);
    try {
        platform::TComponent owner;
        TXCM_MainForm& form = SetUpCards(owner, files);
        const auto start = std::chrono::steady_clock::now();
        form.ButtonPrintClick(&form); // "PRINT NOW"
        const double seconds = SecondsSince(start);
        // Eight cards fit on a page (2 x 4), rounded up: 9 files give (9 + 7) / 8 = 2 pages, and 8
        // files give 1.
        const int pages = static_cast<int>((files.size() + 7) / 8);
        const std::string status = form.StatusBar->GetSimpleText();
        // "Print to PDF" adds where the file went.
        if (status.rfind("Finished Printing " + std::to_string(pages) + " Pages.", 0) != 0) {
            std::fprintf(stderr, "the job did not finish: \"%s\"\n", status.c_str());
            return std::nullopt;
        }
        if (ppi)
            *ppi = form.PzPrinter().Info().GetPpiX();
        return seconds;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the job could not run: %s\n", e.what());
        return std::nullopt;
    }
}

std::optional<double> RunPreview(const std::vector<std::string>& files) {
    try {
        platform::TComponent owner;
        TXCM_MainForm& form = SetUpCards(owner, files);
        // The window up on the "Print" tab, so the page is painted as a person sees it.
        form.Show();
        form.PageControl->SetActivePage(form.TabSheetPrinterOptions);
        // Pending show and layout events are handled before the clock starts, so showing the
        // window is not counted.
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        form.ButtonPreviewClick(&form);
        QWidget* paper = form.PzPreview->PaperImage().Widget();
        // `repaint` paints at once instead of queueing, so the time includes drawing the page.
        paper->repaint();
        const double seconds = SecondsSince(start);
        // A first page not recorded as drawn, or paper under 50 pixels on a side, counts as no
        // preview.
        if (form.LastDrawnPage != 1 || paper->width() < 50 || paper->height() < 50) {
            std::fprintf(stderr, "the preview drew no page: \"%s\"\n",
                         form.StatusBar->GetSimpleText().c_str());
            return std::nullopt;
        }
        return seconds;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the preview could not run: %s\n", e.what());
        return std::nullopt;
    }
}

} // namespace bench
