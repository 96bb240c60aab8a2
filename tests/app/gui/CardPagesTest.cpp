// Pages of cards: the preview of a 2 x 4 card stock, print jobs through
// "Print to PDF" checked in the rendered pages, the test page, cancelling, and a
// card stock without cards.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Tallies of a page's objects by kind. The tests compare these counts with how many cards, empty
// outlines and test-page boxes they expect.
struct PageCount {
    int pictures = 0, outlines = 0, printedRects = 0, lines = 0, texts = 0;
};

// Returns all zeros for a null page. Object IDs that match no case are not counted, so only the
// four kinds below add up.
PageCount Count(printengine::TPzPage* page) {
    PageCount c;
    if (!page)
        return c;
    for (int i = 0; i < page->GetCount(); ++i) {
        printengine::TPzBaseObject* o = page->GetPzObject(i);
        switch (o->ObjectID()) {
        case 13:
            ++c.pictures;
            break;
        case 2:
            // A rectangle object is counted as a printed rectangle when it is printable, and as an
            // outline when it is not. The preview's empty card positions land in outlines; the
            // test page's boxes land in printedRects.
            ++(o->GetPrintable() ? c.printedRects : c.outlines);
            break;
        case 1:
            ++c.lines;
            break;
        case 0:
            ++c.texts;
            break;
        }
    }
    return c;
}

// A 2 x 4 card stock of 90 x 60 mm cards on A4, 10 mm from the corner, 5 mm gaps.
struct CardPages : testing::Test {
    // Points PDF output at this fixture's own folder, so the file names checked below start fresh
    // in each test. The destructor unsets the variable again.
    CardPages() {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ComboBoxPageOrientation->SetItemIndex(0);
        form->ZQSpinEditCopies->SetValue(1);
        form->ZQSpinEditOverallIndent->SetValue(10);
        form->CheckBoxMarginAsPercent->SetChecked(true);
        form->ZQSpinEditBorder->SetValue(0);
        form->CheckBoxPrintCrops->SetChecked(false);
        // Resizing mode 2 is the stretch case in the fitting test's table. That test sets modes 0
        // to 2 itself.
        form->ComboBoxImageResizing->SetItemIndex(2);
        ChoosePdfPrinter(*form);
        form->ReadyFlag = true;
        // Ten pictures of six kinds, each in four flat quadrants.
        const QImage picture = imagesamples::Quadrants(120, 80);
        const std::vector<std::pair<std::string, std::string>> kinds = {
            {"jpg", imagesamples::EncodeJpeg(picture)},
            {"png", imagesamples::EncodePng(picture, false)},
            {"tif", imagesamples::EncodeTiff(dir / "scratch.tif", picture)},
            {"gif", imagesamples::EncodeGifQuadrants(120, 80, false)},
            {"bmp", imagesamples::EncodeBmp(picture, 24, false)},
            {"jp2", imagesamples::EncodeJpeg2000(dir / "scratch.jp2", picture)},
        };
        std::string list;
        // i % 6 cycles through the six kinds. p0 to p5 are jpg, png, tif, gif, bmp and jp2; p6 to
        // p9 are jpg, png, tif and gif again.
        for (int i = 0; i < 10; ++i) {
            const auto& [ext, bytes] = kinds[static_cast<size_t>(i % 6)];
            const std::string path = (dir / ("p" + std::to_string(i) + "." + ext)).string();
            testsupport::WriteFile(path, bytes);
            list += path + "\n";
        }
        form->RichEditImageFilesStart->SetText(list);
        // Recomputed after the file list changes, so the frame, page and wasted-card totals
        // reflect the ten pictures.
        form->RecalcPrintInfo(form);
    }
    ~CardPages() override { unsetenv("TESSALY_PDF_DIR"); }

    // The output folder holds the print jobs, and their PDF file names are derived from the job
    // title.
    std::filesystem::path Pdf(const std::string& title) const { return pdfDir / (title + ".pdf"); }
    std::string Status() const { return form->StatusBar->GetSimpleText(); }

    testsupport::TempDir dir, pdfDir;
    TComponent owner;
    TXCM_MainForm* form;
};

// A page rendered at 100 dpi.
QImage Render(const std::filesystem::path& pdf, int page) {
    return testsupport::RenderPdfPage(pdf, page, 100);
}

QColor At(const QImage& page, double xMm, double yMm) {
    // Millimetres become 100 dpi pixels and are truncated. For example, 20 mm gives 20 / 25.4 *
    // 100 = 78.7, which becomes pixel 78.
    return page.pixelColor(static_cast<int>(xMm / 25.4 * 100), static_cast<int>(yMm / 25.4 * 100));
}

// Each colour channel must lie within the tolerance of the wanted colour. The default of 60
// absorbs JPEG and rendering blur.
bool Near(const QColor& c, QRgb want, int tolerance = 60) {
    return std::abs(c.red() - qRed(want)) <= tolerance && std::abs(c.green() - qGreen(want)) <= tolerance &&
           std::abs(c.blue() - qBlue(want)) <= tolerance;
}

} // namespace

// Ten frames on eight positions per page make two pages. The second page uses 2 positions and
// leaves 16 - 10 = 6 cards wasted. Every position is outlined on both pages, so outlines stay at 8
// even when only 2 pictures are drawn.
TEST_F(CardPages, TenPicturesOnTwoByFourPreviewEightThenTwoAndSixEmptyOutlines) {
    EXPECT_EQ(form->LabelTotalFrames->GetCaption(), "10");
    EXPECT_EQ(form->LabelTotalPages->GetCaption(), "2");
    EXPECT_EQ(form->LabelWastedCards->GetCaption(), "6");
    form->ButtonPreviewClick(form);
    PageCount one = Count(form->PageList().CurrentPagePtr());
    EXPECT_EQ(one.pictures, 8);
    EXPECT_EQ(one.outlines, 8);
    EXPECT_EQ(form->PageList().Count(), 1);
    EXPECT_TRUE(form->ButtonPreview->GetVisible());
    EXPECT_TRUE(form->PageControl->GetEnabled());

    // Choosing a page and previewing it again redraws that page. LastDrawnPage records which page
    // was drawn.
    form->CurrentPage = 2;
    form->DoPrintPreview(true, "Previewing");
    PageCount two = Count(form->PageList().CurrentPagePtr());
    EXPECT_EQ(two.pictures, 2);
    EXPECT_EQ(two.outlines, 8);
    EXPECT_EQ(form->LastDrawnPage, 2);
}

// As one job, both pages go to a single file. Page by page, each page gets its own numbered file
// of one page.
TEST_F(CardPages, AllPagesAsOneJobOrOneJobPerPage) {
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    EXPECT_EQ(Status(), "Finished Printing 2 Pages. Saved as \"" + Pdf("Tessaly Job").string() + "\".");
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly Job")).size(), 2u);
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(form->ButtonCancel->GetVisible());

    form->CheckBoxPrintAsOneJob->SetChecked(false);
    form->DoPrintDocument();
    EXPECT_EQ(Status(),
              "Finished Printing 2 Pages. Saved as 2 PDF files in \"" + pdfDir.Path().string() + "\".");
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly_P001")).size(), 1u);
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly_P002")).size(), 1u);
    EXPECT_EQ(form->PagesSent(), 2);
}

// Card 1 spans 10 to 100 mm across and 10 to 70 mm down. A 10 % margin leaves an 81 x 54 mm inner
// rectangle starting at (14.5, 13). The 120 x 80 picture has the same 3:2 shape, so all three
// modes should put its quadrants in the same place.
TEST_F(CardPages, PrintedCardsAreFittedWithMarginBorderAndCutMarksButNoOutline) {
    struct Case {
        int mode;
        // Where the red top-left quadrant is (mm on the page) and where the card stays white.
        double redX, redY, whiteX, whiteY;
    } cases[] = {
        // Stretch: 10 % margin leaves 4.5 mm across and 3 mm down on card 1 (10..100, 10..70).
        {2, 20, 20, 12, 40},
        // Shrink: a 3:2 picture in an 81 x 54 inner rectangle fills it (same shape).
        {0, 20, 20, 12, 40},
        // Crop: same shape, so nothing is cut and the quadrants stay.
        {1, 20, 20, 12, 40},
    };
    form->ZQSpinEditBorder->SetValue(3);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        form->ComboBoxImageResizing->SetItemIndex(c.mode);
        // Removed first so each case writes the same name. Otherwise an existing file makes the
        // next job be saved with a " (2)" suffix, as the test-page test shows.
        std::filesystem::remove(Pdf("Tessaly Job"));
        form->DoPrintDocument();
        const QImage page = Render(Pdf("Tessaly Job"), 1);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(Near(At(page, c.redX, c.redY), qRgb(255, 0, 0)))
            << At(page, c.redX, c.redY).name().toStdString();
        // The point (90, 60) lies in the lower right of the inner rectangle, which ends at (95.5,
        // 67). That is the yellow quadrant in every mode.
        EXPECT_TRUE(Near(At(page, 90, 60), qRgb(255, 255, 0))); // yellow bottom right
        EXPECT_TRUE(Near(At(page, c.whiteX, c.whiteY), qRgb(255, 255, 255), 10));
        // No outline on the card's edge half-way down, where no cut mark is.
        EXPECT_TRUE(Near(At(page, 10, 40), qRgb(255, 255, 255), 10));
        // The black border just inside the inner rectangle's left edge (14.5 mm).
        EXPECT_LT(At(page, 14.55, 40).lightness(), 100);
        // A grey dashed tick on the top edge from the corner: somewhere in its first 3 mm.
        bool grey = false;
        // Pixel row 39 ± 1 brackets the card's top edge at 10 mm, which is 39.4 px. The scan
        // covers x from 10.1 to 13 mm. Requiring red ≈ blue keeps out the red and yellow picture
        // pixels, so only a greyish mark counts.
        for (double x = 10.1; x < 13; x += 0.1)
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor p = page.pixelColor(static_cast<int>(x / 25.4 * 100), 39 + dy);
                grey |= p.lightness() < 240 && std::abs(p.red() - p.blue()) < 20;
            }
        EXPECT_TRUE(grey);
    }
}

TEST_F(CardPages, TestPageOutlinesEveryPositionAndCurrentPagePrintsThePreview) {
    // The test page draws one printable box and one text per position, with no pictures. It goes
    // to its own PDF, named "Tessaly".
    form->ButtonPrintTestPageClick(form);
    PageCount test = Count(form->PageList().CurrentPagePtr());
    EXPECT_EQ(test.pictures, 0);
    EXPECT_EQ(test.printedRects, 8);
    EXPECT_EQ(test.texts, 8);
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly")).size(), 1u);
    EXPECT_TRUE(form->NeedsRedrawFlag);

    form->CurrentPage = 2;
    form->DoPrintPreview(true, "Previewing");
    // The current page is printed under the name "Tessaly", which is already taken. It is
    // therefore saved as "Tessaly (2)".
    form->ButtonPrintCurrentClick(form);
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly (2)")).size(), 1u);
}

TEST_F(CardPages, CancelStopsAtTheNextCard) {
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    // Pressed while the first card lets the window's events run.
    QTimer::singleShot(0, [this] { form->ButtonCancelClick(form); });
    form->DoPrintDocument();
    EXPECT_EQ(Status(),
              "Printing cancelled after 1 pages. Saved as \"" + Pdf("Tessaly Job").string() + "\".");
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly Job")).size(), 1u);
    // The busy guard: nothing else starts while a job runs.
    form->PrintingFlag = true;
    form->ButtonPreviewClick(form);
    EXPECT_EQ(Count(form->PageList().CurrentPagePtr()).pictures, 0);
    bool canClose = true;
    form->FormCloseQuery(form, canClose);
    EXPECT_FALSE(canClose);
    form->PrintingFlag = false;
}

// Three pictures fit on one page. Two copies as separate jobs give two single-page files,
// "Tessaly_P001" and "Tessaly_P001 (2)", and no third file. That makes 3 × 2 = 6 cards to print.
TEST_F(CardPages, EachCopyComesOutOnSheetsOfItsOwnAndNoCardsPrintsNothing) {
    form->ZQSpinEditCopies->SetValue(2);
    form->CheckBoxCopiesAsJobs->SetChecked(true);
    form->RichEditImageFilesStart->SetText((dir / "p0.jpg").string() + "\n" + (dir / "p1.png").string() +
                                           "\n" + (dir / "p2.tif").string());
    form->RecalcPrintInfo(form);
    form->CheckBoxPrintAsOneJob->SetChecked(false);
    form->DoPrintDocument();
    // One page of three cards per copy, each copy a job of its own.
    EXPECT_EQ(Status(),
              "Finished Printing 2 Pages. Saved as 2 PDF files in \"" + pdfDir.Path().string() + "\".");
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly_P001 (2)")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Pdf("Tessaly_P001 (3)")));
    EXPECT_EQ(form->PrintInfo().cardsToPrint, 6);

    // Zero cards across leaves no card positions. Both preview and print report "no cards" instead
    // of producing pages.
    form->ZQSpinEditCountH->SetValue(0);
    form->RecalcPrintInfo(form);
    form->ButtonPreviewClick(form);
    EXPECT_EQ(Count(form->PageList().CurrentPagePtr()).pictures, 0);
    EXPECT_NE(Status().find("no cards"), std::string::npos);
    // The earlier files are removed so that is_empty proves the failed print wrote nothing.
    std::filesystem::remove(Pdf("Tessaly_P001"));
    std::filesystem::remove(Pdf("Tessaly_P001 (2)"));
    form->DoPrintDocument();
    EXPECT_NE(Status().find("no cards"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(pdfDir.Path()));
}

TEST_F(CardPages, PageNumberIsHeldToTheJobAndTheTimerWaitsWhileBusy) {
    // Page requests are clamped to the job's range. 0 becomes 1 and 99 becomes 2, the last page,
    // and the spin edit follows. The move also arms the draw timer.
    form->GotoPreviewPage(0);
    EXPECT_EQ(form->CurrentPage, 1);
    form->GotoPreviewPage(99);
    EXPECT_EQ(form->CurrentPage, 2);
    EXPECT_EQ(form->ZQSpinEditCurrentPageView->GetValue(), 2);
    EXPECT_TRUE(form->TimerDrawCurrent->GetEnabled());
    form->Show();
    form->InPreviewFlag = true;
    // While a preview is in progress, the tick draws nothing and leaves the timer enabled to try
    // again. Once the flag clears, the tick draws page 2's two pictures and stops the timer.
    form->TimerDrawCurrentTimer(form);
    EXPECT_TRUE(form->TimerDrawCurrent->GetEnabled()); // fires again later
    EXPECT_EQ(Count(form->PageList().CurrentPagePtr()).pictures, 0);
    form->InPreviewFlag = false;
    form->TimerDrawCurrentTimer(form);
    EXPECT_FALSE(form->TimerDrawCurrent->GetEnabled());
    EXPECT_EQ(Count(form->PageList().CurrentPagePtr()).pictures, 2);
    EXPECT_EQ(Status(), "Previewed Page #2.");
}

TEST_F(CardPages, PaperSizeOrientationAndCustomPaperReachThePages) {
    // Page sizes are compared in inches (mm / 25.4). Orientation 1 swaps A4 to 297 x 210.
    form->ComboBoxPageOrientation->SetItemIndex(1);
    form->DoPrintPreview(true, "Previewing");
    printengine::TPzSize size = form->PageList().CurrentPagePtr()->PageSize();
    EXPECT_NEAR(static_cast<double>(size.Width), 297 / 25.4, 0.02);
    EXPECT_NEAR(static_cast<double>(size.Height), 210 / 25.4, 0.02);
    // Page-size index 8 takes the typed width and height. The tighter tolerance shows the
    // fractional millimetres are kept.
    form->ComboBoxPageSize->SetItemIndex(8);
    form->ZQSpinEditPaperWidth->SetValue(100.4);
    form->ZQSpinEditPaperHeight->SetValue(150.6);
    form->DoPrintPreview(true, "Previewing");
    size = form->PageList().CurrentPagePtr()->PageSize();
    EXPECT_NEAR(static_cast<double>(size.Width), 100.4 / 25.4, 0.001);
    EXPECT_NEAR(static_cast<double>(size.Height), 150.6 / 25.4, 0.001);
    // Back to index 1 in portrait, A4 is 210 mm wide again.
    form->ComboBoxPageSize->SetItemIndex(1);
    form->ComboBoxPageOrientation->SetItemIndex(0);
    form->DoPrintPreview(true, "Previewing");
    size = form->PageList().CurrentPagePtr()->PageSize();
    EXPECT_NEAR(static_cast<double>(size.Width), 210 / 25.4, 0.02);
}
