// Cards on a custom landscape sheet, laid out as the card stock tab does it
// (orientation first, then the size): the printed sheet is the page shown and
// the card in its far corner is on it, through "Print to PDF" and on the queue.
#include "printengine/PzPageList.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace printengine;
using namespace platform;
using namespace testsupport;
using M = TPzMeasurement;

namespace {

// 150 x 100 mm, landscape, two black cards: one near the top left corner, one
// near the bottom right corner.
void RecordCards(TPzPageList& list) {
    // Orientation is set before the size, as the card stock tab does it: a 150 x 100 mm landscape
    // sheet.
    list.SetOrientation(TPzOrientation::pzLandscape);
    list.SetPageSize(150, 100, M::pzMillimeters);
    list.AddPage();
    TPzCanvas& canvas = list.Canvas();
    canvas.SetBrushValues(clBlack, TBrushStyle::bsSolid);
    canvas.SetPenValues(1, clBlack, TPenStyle::psSolid);
    // First card from (5, 5) to (70, 45) mm; the second, in the far corner, from (80, 55) to (145,
    // 95) mm.
    canvas.Rectangle(5, 5, 70, 45, M::pzMillimeters);
    canvas.Rectangle(80, 55, 145, 95, M::pzMillimeters);
}

void ExpectTheSheetShown(const std::filesystem::path& pdf) {
    const auto sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    // 150 x 100 mm in points is 425.2 x 283.5.
    EXPECT_NEAR(sizes[0].first, 425.2, 1.0);
    EXPECT_NEAR(sizes[0].second, 283.5, 1.0);
    // At 50 dpi a millimetre is about two pixels.
    const QImage page = RenderPdfPage(pdf, 1, 50, {"-gray"}).convertToFormat(QImage::Format_Grayscale8);
    // 150 mm at 50 dpi is 295 pixels, and 100 mm is 197.
    ASSERT_NEAR(page.width(), 295, 1);
    ASSERT_NEAR(page.height(), 197, 1);
    auto dark = [&](double xMm, double yMm) {
        return qGray(page.pixel(static_cast<int>(xMm / 25.4 * 50), static_cast<int>(yMm / 25.4 * 50))) < 128;
    };
    // (37, 25) mm is inside the first card, (140, 90) mm is inside the second, and (75, 50) mm
    // lies in the gap between them.
    EXPECT_TRUE(dark(37, 25)) << "the first card";
    EXPECT_TRUE(dark(140, 90)) << "the card in the far corner";
    EXPECT_FALSE(dark(75, 50)) << "between the cards";
}

class PzCustomPaperPrint : public testing::Test {
protected:
    void Use(std::shared_ptr<TPrintBackend> backend) {
        // The printer object is installed before the page list is made, so the list prints through
        // this backend; the title also names the PDF file.
        previous = SetPrinterObject(std::make_unique<TPrinter>(std::move(backend)));
        list = std::make_unique<TPzPageList>();
        list->Printer().SetTitle("Custom cards");
        RecordCards(*list);
    }
    void TearDown() override {
        // The page list is freed before the earlier printer object is put back.
        list.reset();
        if (previous)
            SetPrinterObject(std::move(previous));
    }
    std::unique_ptr<TPrinter> previous;
    std::unique_ptr<TPzPageList> list;
};

} // namespace

TEST_F(PzCustomPaperPrint, PrintToPdfGivesTheLandscapeSheetShown) {
    TempDir dir;
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    Use(std::make_shared<TFakePrintBackend>());
    list->Print();
    unsetenv("TESSALY_PDF_DIR");
    ASSERT_TRUE(std::filesystem::exists(dir / "Custom cards.pdf"));
    ExpectTheSheetShown(dir / "Custom cards.pdf");
}

TEST_F(PzCustomPaperPrint, TestQueueGetsTheLandscapeSheetShownOnAnUprightMedium) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    Use(MakeCupsBackend());
    list->Printer().SetPrinterIndex(list->Printer().GetIndexOf(TestQueue));
    // The job number is read before printing, so a changed number shows that a new job was sent.
    const int before = Printer().LastJob();
    list->Print();
    ASSERT_NE(Printer().LastJob(), before);
    const TCapturedJob job = WaitForCapturedJob(Printer().LastJob());
    ASSERT_TRUE(job.Arrived);
    // The queue gets the medium upright as 100 x 150 mm, while the captured page is still the
    // landscape sheet shown.
    EXPECT_EQ(job.Option("media"), "Custom.100x150mm");
    ExpectTheSheetShown(job.Pdf);
}

TEST_F(PzCustomPaperPrint, TestQueueKeepsEverySettingWhenCopiesAreOutOfRange) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    Use(MakeCupsBackend());
    // The scripted interaction catches the message about the copy count, so no dialog waits for an
    // answer.
    auto script = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scoped(script);
    TPzPrinter& printer = list->Printer();
    printer.SetPrinterIndex(printer.GetIndexOf(TestQueue));
    const int most = Printer().Capabilities()->MaxCopies;
    printer.SetCollate(true);
    printer.SetPrintQuality(TPzPrintQuality::pzHigh);
    printer.SetPrintColor(TPzPrintColor::pzMonochrome);
    printer.SetPrinterBinIndex(1);
    // 40000 copies is more than the queue allows, so the count is clamped to MaxCopies and a
    // single message quoting "copies 40000" is recorded.
    printer.SetPrintCopies(40000);
    EXPECT_EQ(printer.GetPrintCopies(), most);
    ASSERT_EQ(script->Calls.size(), 1u);
    EXPECT_NE(script->Calls[0].Text.find("copies 40000"), std::string::npos);
    list->Print();
    const TCapturedJob job = WaitForCapturedJob(Printer().LastJob());
    ASSERT_TRUE(job.Arrived);
    // The clamped count is sent, and every other setting made before it still reaches the job.
    EXPECT_EQ(job.Copies, std::to_string(most));
    EXPECT_EQ(job.Option("multiple-document-handling"), "separate-documents-collated-copies");
    EXPECT_EQ(job.Option("print-quality"), "5");
    EXPECT_EQ(job.Option("print-color-mode"), "monochrome");
    EXPECT_EQ(job.Option("media-source"), Printer().Capabilities()->Bins.at(1).Keyword);
}
