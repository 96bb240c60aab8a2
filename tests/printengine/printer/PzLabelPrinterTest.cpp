// A label sheet laid out in the preview and printed through "Print to PDF":
// the outlines show on screen and are left off paper; every card's content
// is printed.

#include "printengine/visual/PzLabelPrinter.h"

#include "platform/gui/Printers.h"
#include "printengine/PzCanvas.h"
#include "printengine/visual/PzPreview.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace printengine;
using testsupport::PdfPageSizes;
using testsupport::RunTool;

namespace {

// Pixels of a picture that are clearly red.
int RedPixels(const QImage& image) {
    // Counts pixels with red above 200 and green and blue under 80; each pixel that passes adds
    // one, as the bool converts to 1.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return red;
}

} // namespace

TEST(PzLabelPrinterOutput, OutlinesShowInThePreviewAndStayOffThePrintedSheet) {
    testsupport::TempDir dir;
    // The PDF is looked for in this folder once printing is done; the 1 replaces any value already
    // set.
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    // The printer replaced here is returned, and it is put back only after the inner block has
    // destroyed the preview and the label printer.
    auto previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    {
        TPzPreview preview(nullptr);
        TPzLabelPrinter labels(nullptr);
        labels.SetPreview(&preview);
        auto sheet = std::make_unique<TPzLabelTemplateInfo>();
        const auto in = TPzMeasurement::pzInches;
        // Two across by three down is six labels a sheet, so eight labels need two pages, as
        // asserted after drawing.
        sheet->SetNumLabelsHorz(2);
        sheet->SetNumLabelsVert(3);
        sheet->SetLabelWidth(in, 3);
        sheet->SetLabelHeight(in, 2);
        sheet->SetLabelSpacingHorz(in, 3.5);
        sheet->SetLabelSpacingVert(in, 2.5);
        sheet->SetOffsetX(in, 0.75);
        sheet->SetOffsetY(in, 1);
        sheet->SetPaperSize(TPzPaperSize::Letter);
        labels.UseTemplate(sheet.get());
        // A red pen eight wide makes the outlines the only red drawn, since the text is black and
        // the fill white, so red pixels can stand for outlines.
        labels.GetLabelPen().SetColor(platform::clRed);
        labels.GetLabelPen().SetWidth(8);
        labels.GetLabelBrush().SetColor(platform::clWhite);
        // Each label's text sits 0.2 in inside its top-left corner and carries the label's number,
        // which the PDF text check looks for.
        labels.OnDrawLabel = [](platform::TObject*, int num, TPzValueRect& rect, TPzCanvas& canvas) {
            const TPzRect r = rect.GetAsInchRect();
            canvas.SetFontValues("Arial", 14, platform::clBlack, {});
            canvas.TextOut(r.Left + 0.2L, r.Top + 0.2L, "CARD " + std::to_string(num),
                           TPzMeasurement::pzInches);
        };
        labels.DrawLabels(8);
        ASSERT_EQ(preview.GetNumPages(), 2);

        // On screen: the outlines are there.
        preview.SetBounds(0, 0, 900, 1100);
        preview.SetZoom(100);
        preview.FirstPage();
        const QImage shot = preview.Widget()->grab().toImage();
        EXPECT_GT(RedPixels(shot), 1000);

        // The title names the output file, Label sheet.pdf.
        preview.GetPzPrinter().SetTitle("Label sheet");
        preview.Print();
    }
    platform::SetPrinterObject(std::move(previous));
    unsetenv("TESSALY_PDF_DIR");

    const auto pdf = dir / "Label sheet.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(PdfPageSizes(pdf).size(), 2u);
    // pdftotext given - as its output writes the text to standard output, which RunTool returns.
    const std::string text = RunTool("pdftotext", {QString::fromStdString(pdf.string()), "-"});
    for (int n = 1; n <= 8; ++n)
        EXPECT_NE(text.find("CARD " + std::to_string(n)), std::string::npos) << n;
    // Page one rendered at 50 dpi must hold no red: the outlines seen on screen are not printed.
    const QImage page = testsupport::RenderPdfPage(pdf, 1, 50);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(RedPixels(page), 0);
}
