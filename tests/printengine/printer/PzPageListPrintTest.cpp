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

// Page n (from 1) of three, added to the list in the orientation given. Each
// holds a mark at (1 in, 1 in), recorded in another unit per page, a square
// naming the page at (2 + n / 2 in, 3 in), and below 4 in a line, shapes, text,
// a text box, a picture and a clipped rectangle, each in its own unit.
void RecordPage(TPzPageList& list, int n, TPzOrientation orientation) {
    TBitmap picture(QImage(96, 48, QImage::Format_RGB32));
    picture.SetImage([] {
        QImage red(96, 48, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        return red;
    }());
    TPzCanvas& canvas = list.Canvas();
    list.AddPage()->SetOrientation(orientation);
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
    canvas.Rectangle(2540 * (2 + n / 2.0L), 2540 * 3, 2540 * (2.25L + n / 2.0L), 2540 * 3.25L, M::pzUnits);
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

// Portrait, landscape, landscape.
void RecordDocument(TPzPageList& list) {
    const TPzOrientation orientations[] = {TPzOrientation::pzPortrait, TPzOrientation::pzLandscape,
                                           TPzOrientation::pzLandscape};
    for (int n = 1; n <= 3; ++n)
        RecordPage(list, n, orientations[n - 1]);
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
    Use(QueueBackend());
    list->Printer().SetPrinterIndex(list->Printer().GetIndexOf(TestQueue));
    const int before = Printer().LastJob();
    list->PrintRange(3, 1);
    ASSERT_NE(Printer().LastJob(), before);
    const TCapturedJob job = WaitForCapturedJob(Printer().LastJob());
    ASSERT_TRUE(job.Arrived);
    EXPECT_EQ(job.Title, "Cards");
    ExpectPrintedInReverse(job.Pdf);
}

namespace {

// The names of the files a folder holds, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Prints the first page of the list as a job of its own; true when it went through.
bool PrintFirstPageAlone(TPzPageList& list) {
    if (!list.BeginPrintJob(*list.GetPage(1), 1) || !list.PrintJobPage(*list.GetPage(1)))
        return false;
    list.EndPrintJob();
    return true;
}

} // namespace

TEST_F(PzPageListPrint, PagesHandedOverOneAtATimePrintAsPrintPagesDoes) {
    TempDir dir;
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    Use(std::make_shared<TFakePrintBackend>());
    const TPzOrientation orientations[] = {TPzOrientation::pzPortrait, TPzOrientation::pzLandscape,
                                           TPzOrientation::pzPortrait};
    list->ClearPages(true, true);
    for (int n = 1; n <= 3; ++n)
        RecordPage(*list, n, orientations[n - 1]);
    list->PrintPages({1, 2, 3});

    // The same pages, each recorded into an emptied list, printed and dropped.
    std::vector<std::pair<int, int>> progress;
    list->OnPrintProgress = [&](TObject*, int printed, int total) { progress.emplace_back(printed, total); };
    EXPECT_FALSE(list->InPrintJob());
    for (int n = 1; n <= 3; ++n) {
        list->ClearPages(true, true);
        RecordPage(*list, n, orientations[n - 1]);
        ASSERT_EQ(list->Count(), 1);
        if (n == 1) {
            ASSERT_TRUE(list->BeginPrintJob(*list->GetPage(1), 3));
        }
        EXPECT_TRUE(list->InPrintJob());
        ASSERT_TRUE(list->PrintJobPage(*list->GetPage(1)));
    }
    list->ClearPages(true, true);
    list->EndPrintJob();
    EXPECT_FALSE(list->InPrintJob());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_FALSE(list->PrintJobPage(*list->AddPage())) << "no job is open";

    const auto whole = dir / "Cards.pdf", streamed = dir / "Cards (2).pdf";
    ASSERT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"Cards (2).pdf", "Cards.pdf"}));
    const auto sizes = PdfPageSizes(streamed);
    EXPECT_EQ(sizes, PdfPageSizes(whole));
    ASSERT_EQ(sizes.size(), 3u);
    const std::pair<double, double> expected[] = {{595, 842}, {842, 595}, {595, 842}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[i].first, expected[i].first, 1.0) << "sheet " << i + 1;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 1.0) << "sheet " << i + 1;
        const QImage page = RenderPage(streamed, i + 1);
        EXPECT_EQ(PageShown(page), i + 1) << "sheet " << i + 1;
        EXPECT_TRUE(page == RenderPage(whole, i + 1)) << "sheet " << i + 1 << " differs from PrintPages'";
    }
    unsetenv("TESSALY_PDF_DIR");
}

TEST_F(PzPageListPrint, AbortedOrFailedJobsSendNothingAndTheNextJobPrints) {
    TempDir dir;
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    Use(std::make_shared<TFakePrintBackend>());

    // Aborted between two pages.
    ASSERT_TRUE(list->BeginPrintJob(*list->GetPage(1), 3));
    ASSERT_TRUE(list->PrintJobPage(*list->GetPage(1)));
    list->Printer().Abort();
    EXPECT_FALSE(list->InPrintJob());
    EXPECT_FALSE(list->PrintJobPage(*list->GetPage(2)));
    list->EndPrintJob();

    // Aborted from the progress event of the second page.
    list->OnPrintProgress = [&](TObject*, int printed, int) {
        if (printed == 2)
            list->Printer().Abort();
    };
    list->Print();
    EXPECT_FALSE(list->InPrintJob());

    // A page that fails half way through.
    list->OnPrintProgress = [](TObject*, int printed, int) {
        if (printed == 2)
            throw EPrinter("the page failed");
    };
    EXPECT_THROW(list->Print(), EPrinter);
    EXPECT_FALSE(list->InPrintJob());
    EXPECT_FALSE(Printer().Printing());
    list->OnPrintProgress = nullptr;

    // The list goes away in the middle of a job.
    ASSERT_TRUE(list->BeginPrintJob(*list->GetPage(1), 3));
    ASSERT_TRUE(list->PrintJobPage(*list->GetPage(1)));
    list.reset();
    EXPECT_FALSE(Printer().Printing());
    EXPECT_TRUE(FilesIn(dir.Path()).empty()) << "nothing was sent";

    // The printer refuses the finished job: the error reaches the caller.
    list = std::make_unique<TPzPageList>();
    list->Printer().SetTitle("Cards");
    RecordDocument(*list);
    const auto notAFolder = dir / "file";
    WriteFile(notAFolder, "x");
    setenv("TESSALY_PDF_DIR", notAFolder.c_str(), 1);
    ASSERT_TRUE(list->BeginPrintJob(*list->GetPage(1), 1));
    ASSERT_TRUE(list->PrintJobPage(*list->GetPage(1)));
    EXPECT_THROW(list->EndPrintJob(), EPrinter);
    EXPECT_FALSE(list->InPrintJob());

    // After all that the next job goes through.
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    EXPECT_TRUE(PrintFirstPageAlone(*list));
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"Cards.pdf", "file"}));
    EXPECT_EQ(PdfPageSizes(dir / "Cards.pdf").size(), 1u);
    unsetenv("TESSALY_PDF_DIR");
}
