// A document recorded through the recording canvas, drawn on screen and
// printed as a page range: to the test queue and through "Print to PDF".
#include "printengine/PzPageList.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace printengine;
using namespace platform;
using namespace testsupport;
using M = TPzMeasurement;

namespace {

constexpr TColor Red = 0x0000FF, Blue = 0xFF0000;

// Page n (from 1) of three: portrait, landscape, landscape. Each holds a mark
// at (1 in, 1 in), recorded in another unit per page, a square naming the page
// at (2 + n / 2 in, 3 in), and below 4 in a line, shapes, text, a text box, a
// picture and a clipped rectangle, each in its own unit.
void RecordDocument(TPzPageList& list) {
    const TPzOrientation orientations[] = {TPzOrientation::pzPortrait, TPzOrientation::pzLandscape,
                                           TPzOrientation::pzLandscape};
    TBitmap picture(QImage(96, 48, QImage::Format_RGB32));
    picture.SetImage([] {
        QImage red(96, 48, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        return red;
    }());
    TPzCanvas& canvas = list.Canvas();
    for (int n = 1; n <= 3; ++n) {
        list.AddPage()->SetOrientation(orientations[n - 1]);
        canvas.SetBrushValues(clBlack, TBrushStyle::bsSolid);
        canvas.SetPenValues(1, clBlack, TPenStyle::psSolid);
        switch (n) {
        case 1:
            canvas.Rectangle(1, 1, 1.25L, 1.25L, M::pzInches);
            break;
        case 2:
            canvas.Rectangle(25.4L, 25.4L, 31.75L, 31.75L, M::pzMillimeters);
            break;
        case 3:
            canvas.Rectangle(1440, 1440, 1800, 1800, M::pzTwips);
            break;
        }
        canvas.Rectangle(2540 * (2 + n / 2.0L), 2540 * 3, 2540 * (2.25L + n / 2.0L), 2540 * 3.25L,
                         M::pzUnits);
        canvas.Line(20, 110, 120, 110, M::pzMillimeters);
        canvas.Ellipse(1, 12, 4, 14, M::pzCentimeters);
        canvas.TextOut(1440 * 4, 1440 * 4.5L, "Page " + std::to_string(n), M::pzTwips);
        canvas.TextBox(2540 * 4, 2540 * 5.5L, 2540 * 7, 0, "A text box that wraps its words", M::pzUnits);
        canvas.Draw(96, 96 * 7, picture, 1, M::pzPixels);
        canvas.SetBrushValues(Blue, TBrushStyle::bsSolid);
        canvas.SetClipRect(5, 7, 6, 8, M::pzInches);
        canvas.Rectangle(4.5L, 6.5L, 6.5L, 8.25L, M::pzInches);
        canvas.RemoveClipRgn();
    }
}

// A page rendered whole at 50 dots per inch, grey.
QImage RenderPage(const std::filesystem::path& pdf, int page) {
    return RenderPdfPage(pdf, page, 50, {"-gray"}).convertToFormat(QImage::Format_Grayscale8);
}

// Which page's naming square a printed page shows; 0 for none, -1 for several.
int PageShown(const QImage& image) {
    int shown = 0;
    for (int n = 1; n <= 3; ++n) {
        const int x = static_cast<int>((2.125 + n / 2.0) * 50), y = static_cast<int>(3.125 * 50);
        if (x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128)
            shown = shown ? -1 : n;
    }
    return shown;
}

// Pages 3, 2, 1: landscape, landscape, portrait A4, each with its mark and name.
void ExpectPrintedInReverse(const std::filesystem::path& pdf) {
    const auto sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 3u);
    const std::pair<double, double> expected[] = {{842, 595}, {842, 595}, {595, 842}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[i].first, expected[i].first, 1.0) << "sheet " << i + 1;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 1.0) << "sheet " << i + 1;
        const auto [x, y] = DarkCornerAt600Dpi(pdf, i + 1);
        EXPECT_NEAR(x, 600, 2.4) << "sheet " << i + 1;
        EXPECT_NEAR(y, 600, 2.4) << "sheet " << i + 1;
        EXPECT_EQ(PageShown(RenderPage(pdf, i + 1)), 3 - i) << "sheet " << i + 1;
    }
}

class PzPageListPrint : public testing::Test {
protected:
    void Use(std::shared_ptr<TPrintBackend> backend) {
        previous = SetPrinterObject(std::make_unique<TPrinter>(std::move(backend)));
        list = std::make_unique<TPzPageList>();
        list->Printer().SetTitle("Cards");
        RecordDocument(*list);
    }
    void TearDown() override {
        list.reset();
        if (previous)
            SetPrinterObject(std::move(previous));
    }
    std::unique_ptr<TPrinter> previous;
    std::unique_ptr<TPzPageList> list;
};

} // namespace

TEST_F(PzPageListPrint, OnScreenAt96PpiEveryObjectLandsWhereItWasRecorded) {
    Use(std::make_shared<TFakePrintBackend>());
    TPzPage& page = *list->GetPage(1);
    QImage image(Round32(page.PageSize().Width * 96), Round32(page.PageSize().Height * 96),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(&painter, 96, 96, TCanvasKind::Bitmap);
        page.DrawToCanvas(canvas, 96, 96, false);
    }
    auto at = [&](long double x, long double y) { return image.pixel(Round32(x * 96), Round32(y * 96)); };
    EXPECT_EQ(at(1.1L, 1.1L), qRgb(0, 0, 0)) << "the mark at (1 in, 1 in)";
    EXPECT_EQ(at(0.95L, 0.95L), qRgb(255, 255, 255));
    EXPECT_EQ(at(2.6L, 3.1L), qRgb(0, 0, 0)) << "page 1's name";
    EXPECT_EQ(at(3.1L, 3.1L), qRgb(255, 255, 255));
    EXPECT_EQ(at(1.5L, 7.25L), qRgb(255, 0, 0)) << "the picture";
    EXPECT_EQ(at(5.5L, 7.5L), qRgb(0, 0, 255)) << "inside the clip";
    EXPECT_EQ(at(4.75L, 7.5L), qRgb(255, 255, 255)) << "outside the clip";
    EXPECT_EQ(at(5.5L, 8.1L), qRgb(255, 255, 255)) << "below the clip";
    int dark = 0; // the text between 4 and 5 inches down
    for (int y = 4 * 96; y < 5 * 96; ++y)
        for (int x = 4 * 96; x < 5 * 96; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

TEST_F(PzPageListPrint, PrintToPdfGivesTheRangeBackwardsWithSizesOrientationsAndMarks) {
    TempDir dir;
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    Use(std::make_shared<TFakePrintBackend>());
    std::vector<int> progress;
    list->OnPrintProgress = [&](TObject*, int printed, int total) {
        EXPECT_EQ(total, 3);
        progress.push_back(printed);
    };
    list->PrintRange(3, 1);
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    list->OnPrintProgress = nullptr;
    ASSERT_TRUE(std::filesystem::exists(dir / "Cards.pdf"));
    ExpectPrintedInReverse(dir / "Cards.pdf");

    // Ranges are cut to the pages there are; nothing left starts no job.
    list->PrintRange(9, 2);
    EXPECT_EQ(PdfPageSizes(dir / "Cards (2).pdf").size(), 2u);
    list->PrintRange(7, 9);
    list->PrintRange(0, -4);
    list->PrintPages({});
    EXPECT_FALSE(std::filesystem::exists(dir / "Cards (3).pdf"));

    // Clipped to the margins: a rectangle over the whole page starts at the margin.
    list->ClearPages(false, true);
    list->Margins().SetAsInches({0.5L, 0.25L, 0.5L, 0.75L});
    list->Margins().SetClipMargins(true);
    list->Canvas().SetBrushValues(clBlack, TBrushStyle::bsSolid);
    list->Canvas().Rectangle(0, 0, 10, 12, M::pzInches);
    list->Print();
    const auto [x, y] = DarkCornerAt600Dpi(dir / "Cards (3).pdf", 1);
    EXPECT_NEAR(x, 300, 2.4);
    EXPECT_NEAR(y, 150, 2.4);
    unsetenv("TESSALY_PDF_DIR");
}

TEST_F(PzPageListPrint, TestQueueGetsTheRangeBackwards) {
    if (const std::string why = TestQueueMissing(); !why.empty())
        GTEST_SKIP() << why;
    Use(MakeCupsBackend());
    list->Printer().SetPrinterIndex(list->Printer().GetIndexOf(TestQueue));
    const int before = Printer().LastJob();
    list->PrintRange(3, 1);
    ASSERT_NE(Printer().LastJob(), before);
    const TCapturedJob job = WaitForCapturedJob(Printer().LastJob());
    ASSERT_TRUE(job.Arrived);
    EXPECT_EQ(job.Title, "Cards");
    ExpectPrintedInReverse(job.Pdf);
}
