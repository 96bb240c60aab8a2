// The print dialog's copies on "Print to PDF": the file holds every page as
// many times as a printer would print it, collated or not, and the status
// counts the pages written.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "tests/support/PdfPages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// qpdf without its old pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

const QRgb Colours[] = {qRgb(220, 30, 30), qRgb(30, 180, 40), qRgb(40, 60, 220)};

// One card of 90 x 60 mm on each A4 page; three pictures of a colour each, so
// three pages, told apart by their colour.
struct PrintCopies : testing::Test {
    PrintCopies() {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ZQSpinEditCountH->SetValue(1);
        form->ZQSpinEditCountV->SetValue(1);
        form->ZQSpinEditCopies->SetValue(1);
        form->ZQSpinEditBorder->SetValue(0);
        form->CheckBoxPrintCrops->SetChecked(false);
        form->ComboBoxImageResizing->SetItemIndex(2);
        form->ReadyFlag = true;
        std::string list;
        for (int i = 0; i < 3; ++i) {
            QImage picture(120, 80, QImage::Format_RGB888);
            picture.fill(Colours[i]);
            const fs::path path = dir / ("colour" + std::to_string(i) + ".png");
            picture.save(QString::fromStdString(path.string()), "PNG");
            list += path.string() + "\n";
        }
        form->RichEditImageFilesStart->SetText(list);
        form->RecalcPrintInfo(form);
    }
    ~PrintCopies() override { unsetenv("TESSALY_PDF_DIR"); }

    // "Setup Printers" answered with "Print to PDF" and these copies.
    void ChooseCopies(int copies, bool collate) {
        auto scripted = std::make_shared<TScriptedInteraction>();
        scripted->PrintAnswers = {[=](TPrintDialogRequest& r) {
            const auto& names = Printer().Printers();
            r.PrinterIndex =
                static_cast<int>(std::find(names.begin(), names.end(), PrintToPdfName) - names.begin());
            r.Copies = copies;
            r.Collate = collate;
            return true;
        }};
        TScopedInteraction scope(scripted);
        form->ButtonPrintConfigClick(form);
    }

    fs::path Pdf(const std::string& name) const { return pdfDir / (name + ".pdf"); }
    std::string Status() const { return form->StatusBar->GetSimpleText(); }

    testsupport::TempDir dir, pdfDir;
    TComponent owner;
    TXCM_MainForm* form;
};

// The colour of the card on each page of the file, as an index into Colours
// (-1 for anything else); nothing when the file is not a whole PDF.
std::vector<int> PageColours(const fs::path& pdf) {
    std::vector<int> colours;
    std::size_t pages = 0;
    try {
        QPDF read;
        read.setSuppressWarnings(true);
        read.setAttemptRecovery(false);
        read.processFile(pdf.string().c_str());
        pages = read.getAllPages().size();
        if (read.anyWarnings()) {
            ADD_FAILURE() << pdf << ": qpdf warns about it";
            return {};
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << pdf << ": " << error.what();
        return {};
    }
    for (std::size_t page = 1; page <= pages; ++page) {
        // The card's middle: 55 x 40 mm from the sheet's corner, at 20 dpi.
        const QImage image = testsupport::RenderPdfPage(pdf, static_cast<int>(page), 20);
        const QColor c = image.isNull() ? QColor() : image.pixelColor(43, 31);
        int found = -1;
        for (int i = 0; i < 3; ++i)
            if (std::abs(c.red() - qRed(Colours[i])) < 40 && std::abs(c.green() - qGreen(Colours[i])) < 40 &&
                std::abs(c.blue() - qBlue(Colours[i])) < 40)
                found = i;
        colours.push_back(found);
    }
    return colours;
}

} // namespace

TEST_F(PrintCopies, ThreeCopiesComeCollatedOrNotAndAreCounted) {
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    struct Case {
        bool collate, oneJob;
        // The files written and the colours of their pages.
        std::vector<std::pair<std::string, std::vector<int>>> files;
        std::string saved;
    };
    const std::string folder = pdfDir.Path().string();
    const Case cases[] = {
        {true,
         true,
         {{"Tessaly Job", {0, 1, 2, 0, 1, 2, 0, 1, 2}}},
         "Saved as \"" + Pdf("Tessaly Job").string() + "\"."},
        {false,
         true,
         {{"Tessaly Job", {0, 0, 0, 1, 1, 1, 2, 2, 2}}},
         "Saved as \"" + Pdf("Tessaly Job").string() + "\"."},
        // A job per page: each file holds its page three times.
        {true,
         false,
         {{"Tessaly_P001", {0, 0, 0}}, {"Tessaly_P002", {1, 1, 1}}, {"Tessaly_P003", {2, 2, 2}}},
         "Saved as 3 PDF files in \"" + folder + "\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.collate ? "collated" : "not collated") +
                     (c.oneJob ? ", one job" : ", a job per page"));
        for (const auto& entry : fs::directory_iterator(pdfDir.Path()))
            fs::remove(entry.path());
        ChooseCopies(3, c.collate);
        form->CheckBoxPrintAsOneJob->SetChecked(c.oneJob);
        form->ButtonPrintClick(form);
        EXPECT_EQ(Status(), "Finished Printing 9 Pages. " + c.saved);
        for (const auto& [name, colours] : c.files)
            EXPECT_EQ(PageColours(Pdf(name)), colours) << name;
    }
}

TEST_F(PrintCopies, TheCurrentPageAndTheTestPageComeAsManyTimes) {
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    ChooseCopies(2, true);
    form->CurrentPage = 2;
    form->DoPrintPreview(true, "Previewing");
    form->ButtonPrintCurrentClick(form);
    EXPECT_EQ(Status(), "Saved as \"" + Pdf("Tessaly").string() + "\".");
    EXPECT_EQ(PageColours(Pdf("Tessaly")), (std::vector<int>{1, 1}));
    // A page of outlines and texts only: the file as Qt wrote it.
    form->ButtonPrintTestPageClick(form);
    EXPECT_EQ(PageColours(Pdf("Tessaly (2)")), (std::vector<int>{-1, -1}));
}
