// The printer wrapper end to end: settings, sheets and a mark one inch from
// the paper's corner, on the test queue and through "Print to PDF".
#include "printengine/PzPrinter.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace printengine;
using namespace platform;
using namespace testsupport;

namespace {

// One print job: its paper, the orientation of each page in turn, and the width and height in
// points that each PDF page must have.
struct TSheetCase {
    const char* what;
    TPzPaperSize paper;
    TPzSize inches;                                // for Custom
    std::vector<TPzOrientation> pages;             // one page per sheet
    std::vector<std::pair<double, double>> points; // expected page sizes
};

// Expected sizes are the paper's inches times 72: 100 mm gives 100 / 25.4 × 72 = 283.46 pt and 150
// mm gives 425.2 pt, while 4 × 6 in gives 288 × 432 pt.
const TSheetCase SheetCases[] = {
    {"A4", TPzPaperSize::A4, {}, {TPzOrientation::pzPortrait}, {{595, 842}}},
    {"Letter", TPzPaperSize::Letter, {}, {TPzOrientation::pzPortrait}, {{612, 792}}},
    {"custom",
     TPzPaperSize::Custom,
     {100 / 25.4L, 150 / 25.4L},
     {TPzOrientation::pzPortrait},
     {{283.46, 425.2}}},
    // Shown 150 mm wide: the sheet must not arrive turned (283 x 425 pt).
    {"custom landscape",
     TPzPaperSize::Custom,
     {150 / 25.4L, 100 / 25.4L},
     {TPzOrientation::pzLandscape},
     {{425.2, 283.46}}},
    // Card stock measured in inches: 101.6 x 152.4 mm, not a sheet of whole millimetres (289 x 431 pt).
    {"custom 4 x 6 in", TPzPaperSize::Custom, {4, 6}, {TPzOrientation::pzPortrait}, {{288, 432}}},
    {"Executive", TPzPaperSize::Executive, {}, {TPzOrientation::pzPortrait}, {{522, 756}}},
    // The one standard sheet wider than high.
    {"Ledger", TPzPaperSize::Ledger, {}, {TPzOrientation::pzPortrait}, {{1224, 792}}},
    {"landscape after portrait",
     TPzPaperSize::A4,
     {},
     {TPzOrientation::pzPortrait, TPzOrientation::pzLandscape},
     {{595, 842}, {842, 595}}},
};

// One job of the case with a quarter-inch square one inch from each page's corner.
void PrintMarked(TPzPrinter& printer, const TSheetCase& c) {
    printer.SetPzPaperSize_SupportCustom(c.paper, c.inches);
    // The first page's orientation is set before BeginDoc, and each later page's is set before
    // NewPage, so the new sheet takes it.
    printer.SetOrientation(c.pages.front());
    printer.BeginDoc();
    ASSERT_TRUE(printer.GetPrinting());
    for (size_t i = 0; i < c.pages.size(); ++i) {
        if (i > 0) {
            printer.SetOrientation(c.pages[i]);
            printer.NewPage();
        }
        // These are the device's pixels per inch, so the square starts one inch in and is a
        // quarter inch wide; rendered at 600 dpi, its corner falls at (600, 600) whatever the
        // device resolution.
        const int x = printer.Info().GetPpiX(), y = printer.Info().GetPpiY();
        TCanvas& canvas = *printer.GetCanvas();
        canvas.Brush().SetColor(clBlack);
        canvas.FillRect(platform::TRect{x, y, x + x / 4, y + y / 4});
    }
    printer.EndDoc();
}

// Page sizes may be off by 1 pt of rounding; the mark is checked on every page, not just the
// first, so a turned later sheet shows up.
void ExpectSheets(const std::filesystem::path& pdf, const TSheetCase& c) {
    const auto sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), c.points.size()) << c.what;
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(sizes[i].first, c.points[i].first, 1.0) << c.what << " page " << i + 1;
        EXPECT_NEAR(sizes[i].second, c.points[i].second, 1.0) << c.what << " page " << i + 1;
        // Within 0.1 mm: 2.4 pixels at 600 dpi.
        const auto [x, y] = DarkCornerAt600Dpi(pdf, static_cast<int>(i + 1));
        EXPECT_NEAR(x, 600, 2.4) << c.what << " page " << i + 1;
        EXPECT_NEAR(y, 600, 2.4) << c.what << " page " << i + 1;
    }
}

// Swaps in a printer on the chosen backend for one test; TearDown puts the earlier printer back.
class PzPrinterOutput : public testing::Test {
protected:
    void Use(std::shared_ptr<TPrintBackend> backend) {
        previous = SetPrinterObject(std::make_unique<TPrinter>(std::move(backend)));
    }
    void TearDown() override { SetPrinterObject(std::move(previous)); }
    std::unique_ptr<TPrinter> previous;
};

} // namespace

TEST_F(PzPrinterOutput, TestQueueGetsTheSheetsOptionsAndMarksAskedFor) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    Use(QueueBackend());
    TPzPrinter printer;
    // The queue is picked by name, and the assert confirms that the index found really names it.
    printer.SetPrinterIndex(printer.GetIndexOf(TestQueue));
    ASSERT_EQ(printer.GetPrinters()[printer.GetPrinterIndex()], TestQueue);
    EXPECT_TRUE(printer.GetIsColorPrinter());
    printer.SetPrintCopies(2);
    printer.SetCollate(true);
    printer.SetPrintQuality(TPzPrintQuality::pzHigh);
    printer.SetPrintColor(TPzPrintColor::pzMonochrome);
    printer.SetTitle("Card stock");
    // The options are set once and the same printer object runs every case, so they must carry
    // over from job to job.
    for (const TSheetCase& c : SheetCases) {
        PrintMarked(printer, c);
        const TCapturedJob job = WaitForCapturedJob(Printer().LastJob());
        ASSERT_TRUE(job.Arrived) << c.what;
        EXPECT_EQ(job.Title, "Card stock");
        EXPECT_EQ(job.Copies, "2");
        // Collated copies map to this IPP value, and the high quality asked for is print-quality 5
        // in IPP.
        EXPECT_EQ(job.Option("multiple-document-handling"), "separate-documents-collated-copies");
        EXPECT_EQ(job.Option("print-quality"), "5");
        EXPECT_EQ(job.Option("print-color-mode"), "monochrome");
        ExpectSheets(job.Pdf, c);
    }
}

TEST_F(PzPrinterOutput, PrintToPdfGivesTheSameWithoutAnyServer) {
    TempDir dir;
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    Use(std::make_shared<TFakePrintBackend>());
    TPzPrinter printer;
    // The fake backend offers only Print to PDF, so no print server is needed.
    ASSERT_EQ(printer.GetPrinters(), (std::vector<std::string>{"Print to PDF"}));
    printer.SetTitle("Cards");
    for (const TSheetCase& c : SheetCases) {
        PrintMarked(printer, c);
        // Each case writes a new file, and the global printer keeps its path.
        ASSERT_FALSE(Printer().LastPdfFile().empty());
        ExpectSheets(Printer().LastPdfFile(), c);
    }
    unsetenv("TESSALY_PDF_DIR");
    // All eight jobs share one title, so the files get numbered names instead of being
    // overwritten; the fourth job's file is Cards (4).pdf.
    EXPECT_TRUE(std::filesystem::exists(dir / "Cards (4).pdf"));
}
