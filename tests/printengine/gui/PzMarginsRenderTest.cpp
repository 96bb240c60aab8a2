// The margin frame and the page grid drawn for real, into an image and onto a
// PDF page, with the pixels checked.
#include "printengine/PzMargins.h"
#include "tests/support/PdfPages.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace printengine;
// At 100 pixels per inch the 2-by-2 page is 200 pixels square, the size of the image and of the
// rendered PDF, so both paths share the pixel positions checked below.
constexpr int kPpi = 100;
const TPzSize kPage{2, 2};

namespace {

// The first page of a PDF rendered at ppi; null, and a failure, when pdftoppm fails.
QImage RenderPdf(const std::filesystem::path& pdf, int ppi) {
    // Converted to 32-bit RGB so pixels read the same as in the drawn image; a null image passes
    // through for the caller's ASSERT.
    QImage page = testsupport::RenderPdfPage(pdf, 1, ppi);
    return page.isNull() ? page : page.convertToFormat(QImage::Format_RGB32);
}

using TDrawing = std::function<void(platform::TCanvas&)>;

QImage IntoImage(const TDrawing& draw) {
    QImage image(200, 200, QImage::Format_RGB32);
    // The white fill is the background that Marked tests against.
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::TCanvas canvas(&painter, kPpi, kPpi, platform::TCanvasKind::Screen);
    draw(canvas);
    return image;
}

QImage OntoPdf(const TDrawing& draw, const testsupport::TempDir& dir) {
    std::filesystem::path pdf = dir / "page.pdf";
    {
        // The block destroys the painter, then the writer, before RenderPdf runs; this ends
        // painting and finishes the PDF file.
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setResolution(kPpi);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(2, 2), QPageSize::Inch), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        platform::TCanvas canvas(&painter, kPpi, kPpi, platform::TCanvasKind::Printer);
        draw(canvas);
    }
    return RenderPdf(pdf, kPpi);
}

// A gray below 230 counts, so light anti-aliased dots mark while white (255) does not; red, at
// gray 87, counts too.
bool Marked(QRgb c) {
    return qGray(c) < 230;
}

// Marked pixels along a row or a column, from..to inclusive.
int MarkedInRow(const QImage& image, int y, int from, int to) {
    int n = 0;
    for (int x = from; x <= to; ++x)
        n += Marked(image.pixel(x, y));
    return n;
}
int MarkedInColumn(const QImage& image, int x, int from, int to) {
    int n = 0;
    for (int y = from; y <= to; ++y)
        n += Marked(image.pixel(x, y));
    return n;
}

void DrawFrame(platform::TCanvas& canvas) {
    TPzMargins margins(nullptr);
    margins.SetVisible(true);
    margins.GetPen()->SetColor(platform::clBlack);
    margins.Draw(kPage, TPzOrientation::pzPortrait, canvas, kPpi);
}

void CheckFrame(const QImage& page) {
    // A dotted frame through (50, 50)-(149, 149): some pixels of its edges, not all.
    for (int n : {MarkedInRow(page, 50, 55, 145), MarkedInColumn(page, 50, 55, 145),
                  MarkedInColumn(page, 149, 55, 145)}) {
        // Each edge sample spans 91 pixels, 55 to 145, short of the corners; 21 to 79 marked means
        // the line is there but broken. Row 50 and columns 50 and 149 are half an inch in.
        EXPECT_GT(n, 20);
        EXPECT_LT(n, 80) << "the frame is dotted";
    }
    EXPECT_EQ(MarkedInRow(page, 100, 55, 145), 0) << "nothing inside";
    EXPECT_EQ(MarkedInRow(page, 30, 0, 199), 0) << "nothing above the frame";
}

void DrawClip(platform::TCanvas& canvas) {
    TPzMargins margins(nullptr);
    // Only clipping is switched on, not the visible frame, so the red fill is the only ink.
    margins.SetClipMargins(true);
    margins.Clip(kPage, TPzOrientation::pzPortrait, canvas, kPpi);
    // Filled across the whole page, it shows only inside the margins.
    canvas.Brush().SetColor(platform::clRed);
    canvas.FillRect(platform::Rect(0, 0, 200, 200));
}

void CheckClip(const QImage& page, int slack) {
    // All 91 pixels from 55 to 145 must be red; slack 1 for the PDF allows one anti-aliased pixel
    // past each clip edge.
    EXPECT_EQ(MarkedInRow(page, 100, 55, 145), 91);
    EXPECT_EQ(MarkedInRow(page, 100, 0, 50 - 1 - slack), 0);
    EXPECT_EQ(MarkedInRow(page, 100, 150 + slack, 199), 0);
    EXPECT_EQ(MarkedInColumn(page, 100, 150 + slack, 199), 0);
}

void DrawGrid(platform::TCanvas& canvas) {
    TPzPageGrid grid;
    grid.GetGridPen()->SetColor(platform::clBlack);
    grid.SetGridStyle(TPzGridStyle::pzLines);
    grid.DrawToCanvas(canvas, kPage, kPpi);
}

void CheckGrid(const QImage& page) {
    // 10 mm lines at 39, 79, 118, 157 and 197, none at 0.
    for (int at : {39, 79, 118, 157}) {
        // Taking the most marked of three neighbouring lines lets a line land a pixel off its
        // rounded spot; 10 mm is 39.37 pixels at 100 ppi. 185 of the 191 pixels from 5 to 195 must
        // be marked.
        int column = std::max({MarkedInColumn(page, at - 1, 5, 195), MarkedInColumn(page, at, 5, 195),
                               MarkedInColumn(page, at + 1, 5, 195)});
        EXPECT_GE(column, 185) << at;
        int row = std::max({MarkedInRow(page, at - 1, 5, 195), MarkedInRow(page, at, 5, 195),
                            MarkedInRow(page, at + 1, 5, 195)});
        EXPECT_GE(row, 185) << at;
    }
    // Column 20 lies before the first vertical line, so its marks come only from the horizontal
    // lines crossing it.
    EXPECT_LE(MarkedInColumn(page, 20, 0, 199), 6) << "only the crossings of the rows";
    EXPECT_LE(MarkedInColumn(page, 0, 0, 199), 6) << "no line at the page edge";
}

} // namespace

TEST(PzMarginsRender, DottedFrameIntoAnImageAndOntoAPdfPage) {
    // The image check runs before the tool check, so it still counts when pdftoppm is missing and
    // the PDF half is skipped.
    CheckFrame(IntoImage(DrawFrame));
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    QImage page = OntoPdf(DrawFrame, dir);
    ASSERT_FALSE(page.isNull());
    CheckFrame(page);
}

TEST(PzMarginsRender, ClipIntoAnImageAndOntoAPdfPage) {
    CheckClip(IntoImage(DrawClip), 0);
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    QImage page = OntoPdf(DrawClip, dir);
    ASSERT_FALSE(page.isNull());
    CheckClip(page, 1);
}

TEST(PzMarginsRender, PageGridIntoAnImageAndOntoAPdfPage) {
    CheckGrid(IntoImage(DrawGrid));
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    QImage page = OntoPdf(DrawGrid, dir);
    ASSERT_FALSE(page.isNull());
    CheckGrid(page);
}
