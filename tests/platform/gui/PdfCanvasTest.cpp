// A printer canvas over a PDF page: one-pixel pens stay one device pixel on
// paper, and pictures and text land where the same calls put them on screen.
#include "platform/gui/Canvas.h"
#include "tests/support/PdfPages.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The first page of a PDF rendered at ppi; null, and a failure, when pdftoppm fails.
QImage RenderPdf(const std::filesystem::path& pdf, int ppi) {
    return testsupport::RenderPdfPage(pdf, 1, ppi);
}

int InkedRowsAt(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 128)
            ++rows;
    return rows;
}

} // namespace

TEST(PdfCanvas, OnePixelPenIsOneDevicePixelOnPaper) {
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    std::filesystem::path pdf = dir / "lines.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(2, 1), QPageSize::Inch), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        TCanvas canvas(&painter, 300, 300, TCanvasKind::Printer);
        canvas.Pen().SetWidth(1);
        canvas.MoveTo(100, 150);
        canvas.LineTo(500, 150);
        canvas.Pen().SetWidth(9); // geometric: 9 device pixels
        canvas.MoveTo(100, 250);
        canvas.LineTo(500, 250);
    }
    QImage page = RenderPdf(pdf, 300);
    ASSERT_FALSE(page.isNull());
    ASSERT_EQ(page.width(), 600);
    EXPECT_LE(InkedRowsAt(page, 300), 1 + 10);
    EXPECT_GE(InkedRowsAt(page, 300), 1 + 8);
    // The thin line alone.
    int thin = 0;
    for (int y = 140; y < 160; ++y)
        thin += qGray(page.pixel(300, y)) < 128;
    EXPECT_EQ(thin, 1);
}
