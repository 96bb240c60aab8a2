// The printer object against the real test queue and through "Print to PDF":
// page sizes, options and where a mark lands on the paper.
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using namespace testsupport;

namespace {

// A4, Letter, 100 x 150 mm, A4 landscape; on each a square whose corner is one
// inch from the paper's corner.
void PrintFourSheets(TPrinter& printer) {
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    ASSERT_NE(mode, nullptr);
    // The paper is set to A4 on the device mode itself, and the four copies below are taken from
    // it.
    mode->dmPaperSize = DMPAPER_A4;
    std::vector<TDeviceMode> sheets(4, *mode);
    sheets[1].dmPaperSize = DMPAPER_LETTER;
    // Custom width and length are in tenths of a millimetre, so 1000 x 1500 is 100 x 150 mm; the
    // field flags make them count.
    sheets[2].dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    sheets[2].dmPaperWidth = 1000;
    sheets[2].dmPaperLength = 1500;
    sheets[3].dmOrientation = DMORIENT_LANDSCAPE;
    printer.BeginDoc();
    for (size_t i = 0; i < sheets.size(); ++i) {
        // A new sheet's settings take effect between pages: end the page, reset the device context
        // with the new mode, then start the next page.
        if (i > 0) {
            printer.EndPage();
            printer.ResetDC(sheets[i]);
            printer.StartPage();
        }
        // Device coordinates start at the printable area.
        const TDeviceFacts facts = printer.DeviceCaps();
        // One inch is PpiX or PpiY device pixels, and the printable-area offset is subtracted so
        // the square's corner is an inch from the paper's own corner; the square is a quarter of
        // an inch on a side.
        printer.Painter()->fillRect(facts.PpiX - facts.OffsetX, facts.PpiY - facts.OffsetY, facts.PpiX / 4,
                                    facts.PpiY / 4, Qt::black);
    }
    printer.EndDoc();
}

void ExpectFourSheets(const std::filesystem::path& pdf) {
    const auto sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 4u);
    const std::pair<double, double> expected[] = {
        {595, 842}, {612, 792}, {100 / 25.4 * 72, 150 / 25.4 * 72}, {842, 595}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(sizes[i].first, expected[i].first, 1.0) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 1.0) << "page " << i + 1;
        // 0.1 mm at 600 dpi is 2.4 pixels.
        const auto [x, y] = DarkCornerAt600Dpi(pdf, static_cast<int>(i + 1));
        // One inch at 600 dpi is 600 pixels from the paper's corner.
        EXPECT_NEAR(x, 600, 2.4) << "page " << i + 1;
        EXPECT_NEAR(y, 600, 2.4) << "page " << i + 1;
    }
}

} // namespace

TEST(PrintQueue, CapabilitiesComeFromTheQueue) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    const auto caps = QueueBackend()->Capabilities(TestQueue);
    ASSERT_TRUE(caps.has_value());
    std::vector<std::int16_t> codes;
    for (const TPaperInfo& paper : caps->Papers)
        codes.push_back(paper.Code);
    // The papers come in the queue's order: A5, A4, Letter, Legal.
    EXPECT_EQ(codes, (std::vector<std::int16_t>{DMPAPER_A5, DMPAPER_A4, DMPAPER_LETTER, DMPAPER_LEGAL}));
    EXPECT_EQ(caps->Papers[1].Media, "iso_a4_210x297mm");
    // 12 points is 12 / 72 x 25.4 = 4.23 mm, which is 423 in hundredths of a millimetre.
    EXPECT_EQ(caps->Papers[1].Left, 423); // 12 points
    EXPECT_EQ(caps->Papers[1].Bottom, 423);
    EXPECT_TRUE(caps->CustomSizes);
    EXPECT_EQ(caps->CustomLeft, 423);
    ASSERT_EQ(caps->Bins.size(), 2u);
    EXPECT_EQ(caps->Bins[0].Keyword, "tray-1");
    EXPECT_EQ(caps->Bins[1].Code, DMBIN_MANUAL);
    EXPECT_EQ(caps->Qualities, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(caps->Resolutions, (std::vector<int>{300, 600}));
    EXPECT_TRUE(caps->Duplex);
    EXPECT_TRUE(caps->Color);
    EXPECT_EQ(caps->Defaults.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(caps->Defaults.dmColor, DMCOLOR_COLOR);
}

TEST(PrintQueue, JobArrivesWithItsSheetsOptionsAndMarks) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    TPrinter printer(QueueBackend());
    printer.SetPrinter(TestQueue, "", "", nullptr);
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    // Each setting maps to one job option checked below: copies 2, collated copies, monochrome
    // colour, high quality as 5, and the manual bin as the "manual" source.
    mode->dmCopies = 2;
    mode->dmCollate = DMCOLLATE_TRUE;
    mode->dmColor = DMCOLOR_MONOCHROME;
    mode->dmPrintQuality = DMRES_HIGH;
    mode->dmDefaultSource = DMBIN_MANUAL;
    printer.Title = "Cards for the queue";
    PrintFourSheets(printer);
    ASSERT_GT(printer.LastJob(), 0);
    const TCapturedJob job = WaitForCapturedJob(printer.LastJob());
    ASSERT_TRUE(job.Arrived) << "job " << printer.LastJob() << " not captured in " << CaptureDir();
    EXPECT_EQ(job.Title, "Cards for the queue");
    EXPECT_EQ(job.Copies, "2");
    // The job's media comes from the first sheet, A4.
    EXPECT_EQ(job.Option("media"), "iso_a4_210x297mm");
    EXPECT_EQ(job.Option("multiple-document-handling"), "separate-documents-collated-copies");
    EXPECT_EQ(job.Option("print-color-mode"), "monochrome");
    EXPECT_EQ(job.Option("print-quality"), "5");
    EXPECT_EQ(job.Option("media-source"), "manual");
    EXPECT_EQ(job.Option("print-scaling"), "none");
    ExpectFourSheets(job.Pdf);
}

TEST(PrintQueue, CustomMediumIsSentInMillimetres) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    TPrinter printer(QueueBackend());
    printer.SetPrinter(TestQueue, "", "", nullptr);
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    mode->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    mode->dmPaperWidth = 1000;
    mode->dmPaperLength = 1500;
    // An empty document is enough to send a job that carries the custom medium.
    printer.BeginDoc();
    printer.EndDoc();
    const TCapturedJob job = WaitForCapturedJob(printer.LastJob());
    ASSERT_TRUE(job.Arrived);
    EXPECT_EQ(job.Option("media"), "Custom.100x150mm");
}

TEST(PrintQueue, PrintToPdfWorksWithoutAnyPrintServer) {
    TempDir dir;
    // The variable sends the PDF files into the temporary folder; it is unset once both jobs have
    // been printed.
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    TPrinter printer(std::make_shared<TFakePrintBackend>()); // no server, no queues
    ASSERT_TRUE(printer.IsPdfPrinter());
    printer.Title = "Sheets";
    PrintFourSheets(printer);
    // The second job with the same title goes to "Sheets (2).pdf", and the first file is left as
    // it was.
    PrintFourSheets(printer);
    unsetenv("TESSALY_PDF_DIR");
    EXPECT_EQ(printer.LastPdfFile(), (dir / "Sheets (2).pdf").string());
    ExpectFourSheets(dir / "Sheets.pdf");
    EXPECT_TRUE(std::filesystem::exists(dir / "Sheets (2).pdf"));
}
