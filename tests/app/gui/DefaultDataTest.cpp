// The default data files installed beside the program: card stock templates
// exactly as the program itself saves them, each with its cards on the sheet,
// and a settings file that names one of them.
#include "app/XCM_MainFormUnit.h"

#include "printengine/PzTypes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Two folders above the test data folder, then app/defaults; both tests read the installed
// templates and settings straight from there.
fs::path DefaultsDir() {
    return TestDataDir().parent_path().parent_path() / "app" / "defaults";
}

std::vector<fs::path> Templates() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(DefaultsDir() / "CardStockTemplates"))
        files.push_back(entry.path());
    // Sorted because directory_iterator gives no order, so the templates are always checked in the
    // same order and the trace names each one.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(DefaultData, TemplatesAreWhatTheProgramSavesAndHoldTheirCardsOnTheSheet) {
    const std::vector<fs::path> templates = Templates();
    // Fewer than four installed templates ends the test before any template is checked.
    ASSERT_GE(templates.size(), 4u);
    TempDir dir;
    auto scripted = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope(scripted);
    // Each template gets a fresh form, is loaded, then saved again; the saved bytes must equal the
    // installed file, so a template written by hand in any other layout fails here.
    for (const fs::path& file : templates) {
        SCOPED_TRACE(file.filename().string());
        TComponent owner;
        auto* form = new TXCM_MainForm(&owner);
        ASSERT_TRUE(form->LoadCardStockTemplate(file.string()));
        const fs::path saved = dir / "saved.ini";
        ASSERT_TRUE(form->SaveCardStockTemplate(saved.string()));
        EXPECT_EQ(ReadFile(saved), ReadFile(file));

        const int unit = form->ComboBoxUnits->GetItemIndex();
        ASSERT_TRUE(unit == 2 || unit == 4) << "millimetres or inches";
        // Field values are in the chosen unit while paper sizes are in inches: index 2 multiplies
        // by 25.4 and index 4 by 1, so a paper 8.5 in wide is compared as 215.9 mm.
        const double perInch = unit == 2 ? 25.4 : 1.0;
        const auto paper = printengine::GetPaperSizeInch(
            static_cast<printengine::TPzPaperSize>(form->ComboBoxPageSize->GetItemIndex()));
        // Only portrait is accepted, so the paper's width and height below need no swapping.
        ASSERT_EQ(form->ComboBoxPageOrientation->GetItemIndex(), 0);
        const double across = form->ZQSpinEditCountH->GetValue(), down = form->ZQSpinEditCountV->GetValue();
        EXPECT_GE(across, 1);
        EXPECT_GE(down, 1);
        // A pitch at least as large as the card keeps neighbouring cards from overlapping.
        EXPECT_GE(form->ZQSpinEditSpaceH->GetValue(), form->ZQSpinEditLabelWidth->GetValue());
        EXPECT_GE(form->ZQSpinEditSpaceV->GetValue(), form->ZQSpinEditLabelHeight->GetValue());
        // The last card ends on the sheet, a printer's edge of 0.17 in away from it.
        const double edge = 0.17 * perInch;
        EXPECT_GE(form->ZQSpinEditOffsetX->GetValue(), edge);
        EXPECT_GE(form->ZQSpinEditOffsetY->GetValue(), edge);
        // Right edge of the last card across is the offset plus (across - 1) pitches plus one
        // width; for 2 across at a 95 mm pitch, 90 mm cards and a 10 mm offset that is 10 + 95 +
        // 90 = 195 mm, which must not pass the paper width less 4.318 mm.
        EXPECT_LE(form->ZQSpinEditOffsetX->GetValue() + (across - 1) * form->ZQSpinEditSpaceH->GetValue() +
                      form->ZQSpinEditLabelWidth->GetValue(),
                  static_cast<double>(paper.Width) * perInch - edge);
        EXPECT_LE(form->ZQSpinEditOffsetY->GetValue() + (down - 1) * form->ZQSpinEditSpaceV->GetValue() +
                      form->ZQSpinEditLabelHeight->GetValue(),
                  static_cast<double>(paper.Height) * perInch - edge);
    }
    // No load or save may have asked a question or shown a dialog; the scripted interaction
    // records every such call.
    EXPECT_TRUE(scripted->Calls.empty());
}

TEST(DefaultData, SettingsNameAnInstalledTemplateAndReadWithoutComplaint) {
    auto scripted = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope(scripted);
    TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->ConfigFolder = DefaultsDir().string() + "/";
    ASSERT_TRUE(form->LoadConfig());
    EXPECT_TRUE(scripted->Calls.empty());
    const std::string name = form->ComboBoxCardStockTemplate->GetText();
    // The template named in the settings must exist as an installed file, so the settings never
    // point at a missing template.
    EXPECT_TRUE(fs::is_regular_file(DefaultsDir() / "CardStockTemplates" / (name + ".ini"))) << name;
    EXPECT_EQ(form->ZQSpinEditCopies->GetValue(), 1);
    // No window placement: the window takes its own size and place.
    EXPECT_EQ(ReadFile(DefaultsDir() / "Tessaly.ini").find("FormPlacement"), std::string::npos);
}
