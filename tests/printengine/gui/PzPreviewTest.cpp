/*
 * Tests the preview control and the parts around it on a fake printer. These cover zooming and
 * scrolling, notifications to linked controls, the page navigator, drawing and dragging objects
 * with the mouse, saving, loading and printing, and properties set by name. PreviewFixture swaps
 * in the fake printer before the preview is built and places the preview in an 800 by 600 panel;
 * the aliases only group tests by subject. Listener writes down every message a linked control
 * receives, so tests can compare whole sequences. Pixel tests show the host and pump Qt events
 * before grabbing the paper widget, and message counts come from a scripted interaction.
 */
#include "printengine/visual/PzPreview.h"

#include "platform/core/TypInfo.h"
#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Menus.h"
#include "printengine/PzCanvas.h"
#include "printengine/visual/PzLabelPrinter.h"
#include "printengine/visual/PzNavigator.h"
#include "tests/platform/gui/ContextMenuSupport.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/support/PdfPages.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCursor>

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace printengine;

namespace {

// A linked control that writes down the notifications it gets.
class Listener : public platform::TCustomControl, public IPzPreviewListener {
public:
    using TCustomControl::TCustomControl;
    // Each message code is appended in the order it arrives.
    void PreviewMessage(int message) override { Messages.push_back(message); }
    std::vector<int> Messages;
};

struct PreviewFixture : testing::Test {
    // Declared first so it is initialised before the preview; the destructor body puts the old
    // printer back before host and preview are destroyed.
    std::unique_ptr<platform::TPrinter> previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    ~PreviewFixture() override { platform::SetPrinterObject(std::move(previous)); }
    platform::TPanel host{nullptr};
    TPzPreview preview{nullptr};
    // The preview is parented to the host; each test sets its own size with SetBounds.
    PreviewFixture() {
        host.SetBounds(0, 0, 800, 600);
        preview.SetParent(&host);
    }
};

} // namespace

using PzPreviewZoom = PreviewFixture;

// Each case sets a zoom and takes one step. 350 in reaches the 400 limit, 12 out goes to the 10
// step, and 20 in goes to 30. 400 in, 5 out and 7 out stay where they are.
TEST_F(PzPreviewZoom, StepsFollowTheVariableTableAndStopAtTheLimits) {
    struct Case {
        int from;
        bool in;
        int expected;
    };
    for (const Case& c : {Case{350, true, 400}, Case{400, true, 400}, Case{7, false, 7}, Case{12, false, 10},
                          Case{20, true, 30}, Case{5, false, 5}}) {
        SCOPED_TRACE(testing::Message() << c.from << (c.in ? " in" : " out"));
        preview.SetZoom(c.from);
        ASSERT_EQ(preview.GetZoom(), c.from);
        c.in ? preview.ZoomIn() : preview.ZoomOut();
        EXPECT_EQ(preview.GetZoom(), c.expected);
    }
    // With the fixed style, a step from 395 or from 12 is clamped at the limits 400 and 5.
    preview.SetZoomStyle(TPzZoomStyle::pzFixedZoom);
    preview.SetZoom(395);
    preview.ZoomIn();
    EXPECT_EQ(preview.GetZoom(), 400);
    preview.SetZoom(12);
    preview.ZoomOut();
    EXPECT_EQ(preview.GetZoom(), 5);
}

// The limits are 5 and 400. A zoom of 1000 becomes 400. A maximum of 2 is raised to the minimum of
// 5 and drags the zoom down with it. A minimum of 500 is cut to the maximum.
TEST_F(PzPreviewZoom, LimitsClampTheZoomAndEachOther) {
    preview.SetZoom(1000);
    EXPECT_EQ(preview.GetZoom(), 400);
    preview.SetMaxZoom(2);
    EXPECT_EQ(preview.GetMaxZoom(), 5);
    EXPECT_EQ(preview.GetZoom(), 5);
    preview.SetMaxZoom(400);
    preview.SetZoom(50);
    // Raising the minimum above the zoom lifts the zoom to it.
    preview.SetMinZoom(60);
    EXPECT_EQ(preview.GetZoom(), 60);
    preview.SetMinZoom(500);
    EXPECT_EQ(preview.GetMinZoom(), 400);
}

// The fits use the control's size of 319 by 301: whole page and height give 19, and width gives
// 30.
TEST_F(PzPreviewZoom, FitsWidthHeightAndWholePageOfTheControlsOuterSize) {
    preview.SetBounds(0, 0, 319, 301);
    preview.FitWholePage();
    EXPECT_EQ(preview.GetZoom(), 19);
    preview.FitWidth();
    EXPECT_EQ(preview.GetZoom(), 30);
    preview.FitHeight();
    EXPECT_EQ(preview.GetZoom(), 19);
    // Zoom 12 gives an A4 sheet of 95 x 135 pixels.
    preview.SetZoom(12);
    // At 96 pixels per inch and zoom 12, A4's 8.27 by 11.69 inches give 95.3 and 134.7, which are
    // stored as 95 and 135.
    const TPoint e = preview.PaperImage().GetPageExtent(96);
    EXPECT_EQ(e.X, 95);
    EXPECT_EQ(e.Y, 135);
}

TEST_F(PzPreviewZoom, FittingASheetWithoutExtentLeavesTheZoom) {
    preview.SetZoom(45);
    // A sheet of zero size gives the fits nothing to divide by, so each fit leaves the zoom at 45.
    preview.SetCustomPageSize(0, 0, TPzMeasurement::pzInches);
    preview.FitWidth();
    preview.FitHeight();
    preview.FitWholePage();
    EXPECT_EQ(preview.GetZoom(), 45);
}

TEST_F(PzPreviewZoom, AZoomChangeKeepsTheMiddleInTheMiddle) {
    preview.SetBounds(0, 0, 400, 300);
    preview.SetZoom(100);
    auto& h = preview.HorzScrollBar();
    auto& v = preview.VertScrollBar();
    preview.ScrollToPosition(50, 50);
    // Position over the scrollable span: a range of 1000, a client of 400 and a position of 300
    // read 0.5.
    const auto middle = [&](TControlScrollBar& bar, int client) {
        return static_cast<double>(bar.GetPosition()) / (bar.GetRange() - client);
    };
    EXPECT_NEAR(middle(h, preview.GetClientWidth()), 0.5, 0.01);
    preview.SetZoom(250);
    // Both bars keep the middle after zooming from 100 to 250.
    EXPECT_NEAR(middle(h, preview.GetClientWidth()), 0.5, 0.01);
    EXPECT_NEAR(middle(v, preview.GetClientHeight()), 0.5, 0.01);
    // 8 inches at 96 pixels and zoom 250 come to 1920 pixels, more than 2 * 96 * 8 = 1536.
    EXPECT_GT(h.GetRange(), 2 * 96 * 8);
}

TEST_F(PzPreviewZoom, ThePapersLeftEdgeReadsZeroInches) {
    preview.SetBounds(0, 0, 400, 300);
    preview.SetZoom(100);
    // At zoom 100 in a 400 by 300 control, the sheet starts 30 pixels in.
    const TRect r = preview.PaperImage().PageRect();
    EXPECT_EQ(r.Left, 30);
    // 96 pixels down at zoom 100 is one inch, and the sheet's left edge reads 0.
    const TPzPoint p = preview.PaperImage().XYtoInch(r.Left, r.Top + 96);
    EXPECT_EQ(p.X, 0.0L);
    EXPECT_EQ(p.Y, 1.0L);
}

using PzPreviewNotifications = PreviewFixture;

TEST_F(PzPreviewNotifications, NestedBatchesSendOneBeginAndOneEndAndNothingInside) {
    Listener linked(nullptr);
    linked.SetParent(&host);
    // Adding the same control twice must not double its messages.
    preview.AddAssociatedComponent(&linked);
    preview.AddAssociatedComponent(&linked);
    preview.BeginUpdate();
    preview.BeginUpdate();
    preview.NewPage();
    // The zoom change made inside the batch does not appear in the messages at all.
    preview.SetZoom(77);
    preview.EndUpdate();
    preview.EndUpdate();
    // What changed inside is told once, as the batch ends.
    EXPECT_EQ(linked.Messages,
              (std::vector<int>{PZ_BEGINUPDATE, PZ_NUMPAGESCHANGED, PZ_PAGECONTENTCHANGED, PZ_ENDUPDATE}));
    linked.Messages.clear();
    // Outside a batch each change is told at once, and the new page adds PZ_PAGENUMCHANGED.
    preview.SetZoom(90);
    preview.NewPage();
    EXPECT_EQ(linked.Messages, (std::vector<int>{PZ_ZOOMCHANGED, PZ_NUMPAGESCHANGED, PZ_PAGECONTENTCHANGED,
                                                 PZ_PAGENUMCHANGED}));
}

TEST_F(PzPreviewNotifications, OnlyLinkedControlsWithAParentAreToldAndAFreedOneIsForgotten) {
    Listener orphan(nullptr);
    // A control with no parent is linked but never told anything.
    preview.AddAssociatedComponent(&orphan);
    auto linked = std::make_unique<Listener>(nullptr);
    linked->SetParent(&host);
    preview.AddAssociatedComponent(linked.get());
    // Freed while still linked; the zoom change that follows must not reach it.
    linked.reset();
    preview.SetZoom(60);
    EXPECT_TRUE(orphan.Messages.empty());
    // Unlinks the orphan before it goes out of scope.
    preview.RemoveAssociatedComponent(&orphan);
}

// ---- navigator ----

struct PzNavigatorTest : PreviewFixture {
    // Declared in the derived fixture, so it is destroyed before the base fixture's preview.
    TPzPageNavigator navigator{nullptr};
    PzNavigatorTest() {
        navigator.SetParent(&host);
        navigator.SetPreview(&preview);
    }
    bool On(TPzNavigateBtn kind) const { return navigator.Button(kind).GetEnabled(); }
};

TEST_F(PzNavigatorTest, ButtonsFollowThePageNumberAndTheZoomLimits) {
    using B = TPzNavigateBtn;
    // With the single starting page, no page button is enabled.
    EXPECT_FALSE(On(B::pzFirstPage) || On(B::pzPrevPage) || On(B::pzNextPage) || On(B::pzLastPage));
    preview.NewPage();
    preview.NewPage();
    // Page 2 of 3 enables moving both ways.
    preview.SetCurrentPageNum(2);
    EXPECT_TRUE(On(B::pzFirstPage) && On(B::pzPrevPage) && On(B::pzNextPage) && On(B::pzLastPage));
    navigator.Button(B::pzLastPage).Click();
    EXPECT_EQ(preview.GetCurrentPageNum(), 3);
    EXPECT_FALSE(On(B::pzNextPage) || On(B::pzLastPage));
    preview.SetZoom(400);
    EXPECT_FALSE(On(B::pzZoomIn));
    EXPECT_TRUE(On(B::pzZoomOut));
    navigator.Button(B::pzZoomOut).Click();
    // One step out from 400 gives 350, which enables zoom in again.
    EXPECT_EQ(preview.GetZoom(), 350);
    EXPECT_TRUE(On(B::pzZoomIn));
    preview.SetZoom(5);
    EXPECT_FALSE(On(B::pzZoomOut));
    // These buttons stay enabled whatever the page or zoom.
    EXPECT_TRUE(On(B::pzClear) && On(B::pzFitWidth) && On(B::pzActualSize));
}

TEST_F(PzNavigatorTest, TheWholeBarIsDisabledDuringABatch) {
    preview.BeginUpdate();
    // The whole bar, not just its buttons, is disabled while the preview is in a batch.
    EXPECT_FALSE(navigator.GetEnabled());
    preview.EndUpdate();
    EXPECT_TRUE(navigator.GetEnabled());
}

TEST_F(PzNavigatorTest, ClicksRunTheActionThenTellTheOwnerAndDoNothingWithoutAPreview) {
    std::vector<TPzNavigateBtn> clicked;
    navigator.OnClickButton = [&](platform::TObject*, TPzNavigateBtn b) { clicked.push_back(b); };
    // The click runs the preview action first and then calls OnClickButton: ActualSize sets zoom
    // 100, and AddPage makes a second page.
    navigator.Button(TPzNavigateBtn::pzActualSize).Click();
    EXPECT_EQ(preview.GetZoom(), 100);
    navigator.Button(TPzNavigateBtn::pzAddPage).Click();
    EXPECT_EQ(preview.GetNumPages(), 2);
    // Unlinking disables every button. A click forwarded by hand then neither adds a page nor
    // reaches the handler, so only the two earlier clicks are recorded.
    navigator.SetPreview(nullptr);
    for (int i = 0; i < PzNavigateBtnCount; ++i)
        EXPECT_FALSE(navigator.Button(static_cast<TPzNavigateBtn>(i)).GetEnabled());
    navigator.ButtonClicked(&navigator.Button(TPzNavigateBtn::pzAddPage));
    EXPECT_EQ(preview.GetNumPages(), 2);
    EXPECT_EQ(clicked,
              (std::vector<TPzNavigateBtn>{TPzNavigateBtn::pzActualSize, TPzNavigateBtn::pzAddPage}));
}

TEST_F(PzNavigatorTest, AFreedPreviewUnlinksItself) {
    auto own = std::make_unique<TPzPreview>(nullptr);
    navigator.SetPreview(own.get());
    // Freeing the preview clears the navigator's link, so the navigator holds no pointer to it.
    own.reset();
    EXPECT_EQ(navigator.GetPreview(), nullptr);
    EXPECT_FALSE(navigator.Button(TPzNavigateBtn::pzZoomIn).GetEnabled());
}

TEST_F(PzNavigatorTest, RowWidthCountsGapsBetweenGroupsOnly) {
    using B = TPzNavigateBtn;
    // At the default settings, the full row is 466 pixels wide.
    EXPECT_EQ(navigator.GetTotalWidth(), 466);
    const TPzNavButtonSet zoomAndFit = PzNavButton(B::pzZoomIn) | PzNavButton(B::pzZoomOut) |
                                       PzNavButton(B::pzActualSize) | PzNavButton(B::pzFitWidth) |
                                       PzNavButton(B::pzFitHeight) | PzNavButton(B::pzFitWholePage);
    navigator.SetVisibleButtons(zoomAndFit);
    // The first visible button has no gap before it, one between zoom and fit.
    EXPECT_EQ(navigator.GetTotalWidth(), 6 * 34 + 8);
    navigator.SetGroupButtons(false);
    // Without grouping there is no gap: 6 * 34 = 204.
    EXPECT_EQ(navigator.GetTotalWidth(), 204);
    navigator.SetBounds(0, 0, 300, 46);
    // The row is centred at (300 - 204) / 2 = 48, and the sixth button sits five widths further
    // on.
    EXPECT_EQ(navigator.Button(B::pzZoomIn).GetLeft(), 48);
    EXPECT_EQ(navigator.Button(B::pzFitWholePage).GetLeft(), 48 + 5 * 34);
    EXPECT_FALSE(navigator.Button(B::pzFirstPage).GetVisible());
    // Resized from outside (by a layout), the row is centred again.
    host.Widget()->show();
    navigator.Widget()->resize(400, 46);
    // At 400 pixels wide: (400 - 204) / 2 = 98.
    EXPECT_EQ(navigator.Button(B::pzZoomIn).GetLeft(), 98);
}

TEST_F(PzNavigatorTest, HintsComeFromTheTableAndTheOwnersHandler) {
    // Hints come from the built-in table.
    EXPECT_EQ(navigator.Button(TPzNavigateBtn::pzDeletePage).GetHint(), "Delete Current Page");
    navigator.OnGetButtonHint = [](platform::TObject*, TPzNavigateBtn b, std::string& hint) {
        if (b == TPzNavigateBtn::pzClear)
            hint.clear();
    };
    // Loaded reapplies the hints through OnGetButtonHint, which empties the Clear hint and leaves
    // the others.
    navigator.Loaded();
    EXPECT_EQ(navigator.Button(TPzNavigateBtn::pzClear).GetHint(), "");
    EXPECT_EQ(navigator.Button(TPzNavigateBtn::pzFitWidth).GetHint(), "Fit Width");
}

TEST(PzNavigatorPictures, EveryButtonHasItsOwnPicture) {
    std::vector<QImage> seen;
    for (int i = 0; i < PzNavigateBtnCount; ++i) {
        // Each picture is 24 by 24 and is compared with every earlier one; a match names the
        // button.
        const QImage img = PzNavButtonPicture(static_cast<TPzNavigateBtn>(i)).toImage();
        EXPECT_EQ(img.size(), QSize(24, 24));
        for (const QImage& other : seen)
            EXPECT_NE(img, other) << PzNavButtonPictureName(static_cast<TPzNavigateBtn>(i));
        seen.push_back(img);
    }
}

TEST_F(PzPreviewZoom, SavingAndLoadingReportFailureAndKeepTheOldFile) {
    // The scripted interaction records each message shown, so failures can be counted.
    auto script = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scope(script);
    testsupport::TempDir dir;
    const std::string file = (dir / "pages.pzp").string();
    testsupport::WriteFile(file, "old");
    // Not a page list: refused, said, and the file kept.
    EXPECT_FALSE(preview.LoadFromFile(file));
    EXPECT_EQ(testsupport::ReadFile(file), "old");
    ASSERT_EQ(script->Calls.size(), 1u);
    // A folder that does not exist and a file that does not exist each fail with one message,
    // three messages in all.
    EXPECT_FALSE(preview.SaveToFile((dir / "missing" / "pages.pzp").string()));
    EXPECT_FALSE(preview.LoadFromFile((dir / "none.pzp").string()));
    EXPECT_EQ(script->Calls.size(), 3u);
    // A missing file reads as version 0.
    EXPECT_EQ(TPzPreview::GetFileVersion((dir / "none.pzp").string()), 0);
    // Saving replaces the old file whole.
    EXPECT_TRUE(preview.SaveToFile(file));
    // The nine bytes from offset 4 hold the version line of the new file.
    EXPECT_EQ(testsupport::ReadFile(file).compare(4, 9, "V=2.960\r\n"), 0);
    EXPECT_TRUE(preview.LoadFromFile(file));
    // A good load shows nothing more.
    EXPECT_EQ(script->Calls.size(), 3u);
}

TEST_F(PzPreviewNotifications, PrintingTheCurrentPageSendsNoBatchMessagesAndPrintSendsOneOfEach) {
    Listener linked(nullptr);
    linked.SetParent(&host);
    preview.AddAssociatedComponent(&linked);
    testsupport::TempDir dir;
    // The environment variable is set to the temporary folder for the print calls and unset at the
    // end.
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    preview.GetPzPrinter().SetTitle("preview test");
    preview.PrintCurrentPage();
    // Printing the current page opens no batch.
    EXPECT_EQ(std::count(linked.Messages.begin(), linked.Messages.end(), PZ_BEGINUPDATE), 0);
    linked.Messages.clear();
    preview.Print();
    // Print wraps the job in exactly one batch.
    EXPECT_EQ(std::count(linked.Messages.begin(), linked.Messages.end(), PZ_BEGINUPDATE), 1);
    EXPECT_EQ(std::count(linked.Messages.begin(), linked.Messages.end(), PZ_ENDUPDATE), 1);
    unsetenv("TESSALY_PDF_DIR");
}

// A label sheet shown in the preview with its navigator: the window shows the
// sheet where the paper lies, and on it what the labels drew.
TEST(PzPreviewOnScreen, TheWindowShowsTheLabelSheet) {
    // The fake printer is installed around a block, so every widget inside is destroyed before the
    // old printer comes back.
    auto previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    {
        platform::TPanel host(nullptr);
        host.SetBounds(0, 0, 900, 1000);
        TPzPreview preview(nullptr);
        preview.SetParent(&host);
        // The preview takes 950 pixels of height, and the navigator takes the 50 below it.
        preview.SetBounds(0, 0, 900, 950);
        TPzPageNavigator navigator(nullptr);
        navigator.SetParent(&host);
        navigator.SetBounds(0, 950, 900, 50);
        navigator.SetPreview(&preview);
        TPzLabelPrinter labels(nullptr);
        labels.SetPreview(&preview);
        // The label layout comes from this template, and each label is outlined in gray.
        labels.SetLabelTemplate(TPzLabelTemplate::L7163_Address);
        labels.GetLabelPen().SetColor(platform::clGray);
        std::vector<TPzRect> drawn;
        // Called for each label with its rectangle and the canvas. It keeps the rectangle in
        // inches and draws a caption and a yellow circle one inch across, centred 0.7 inches in
        // from the label's right and top.
        labels.OnDrawLabel = [&drawn](platform::TObject*, int num, TPzValueRect& rect, TPzCanvas& canvas) {
            const TPzRect r = rect.GetAsInchRect();
            drawn.push_back(r);
            canvas.SetBrushValues(platform::clWhite, platform::TBrushStyle::bsClear);
            canvas.SetFontValues("Arial", 12, platform::clNavy, {});
            canvas.TextOut(r.Left + 0.15L, r.Top + 0.15L, "Card " + std::to_string(num),
                           TPzMeasurement::pzInches);
            canvas.SetBrushValues(platform::clYellow, platform::TBrushStyle::bsSolid);
            canvas.Ellipse(r.Right - 1.2L, r.Top + 0.2L, r.Right - 0.2L, r.Top + 1.2L,
                           TPzMeasurement::pzInches);
        };
        // Margins are shown on the sheet.
        preview.GetMargins().SetVisible(true);
        labels.DrawLabels(14); // one sheet
        // Fitted after drawing so the whole sheet is on screen.
        preview.FitWholePage();
        host.Widget()->show();
        // Lets showing, layout and painting run before the grab.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();

        ASSERT_FALSE(drawn.empty());
        QWidget* paper = preview.PaperImage().Widget();
        const QImage shown = paper->grab().toImage();
        const TRect sheet = preview.PaperImage().PageRect();
        // Screen pixels per inch: 96 at zoom 100, 48 at zoom 50.
        const long double scale = 96 * preview.GetZoom() / 100.0L;
        // Turns inches on the sheet into pixels of the grab by offsetting from the sheet's top
        // left.
        auto at = [&](long double x, long double y) {
            return QColor(shown.pixel(platform::Round32(sheet.Left + x * scale),
                                      platform::Round32(sheet.Top + y * scale)));
        };
        // The middle of every ellipse drawn is yellow on the screen.
        for (const TPzRect& r : drawn) {
            // The centre of the circle drawn for this label.
            const QColor middle = at(r.Right - 0.7L, r.Top + 0.7L);
            EXPECT_GT(middle.red(), 200);
            EXPECT_GT(middle.green(), 200);
            EXPECT_LT(middle.blue(), 60);
        }
        // Paper between the labels is white; the gutter beside the sheet is not paper.
        EXPECT_EQ(at(drawn[0].Left + 0.2L, drawn[0].Bottom - 0.1L), QColor(Qt::white));
        // Sampled 10 pixels left of the sheet and 50 below its top.
        EXPECT_NE(QColor(shown.pixel(sheet.Left - 10, sheet.Top + 50)), QColor(Qt::white));
        // Guards against a sheet fitted down to almost nothing.
        EXPECT_GT(sheet.Right - sheet.Left, 300);
    }
    platform::SetPrinterObject(std::move(previous));
}

using PzPreviewObjects = PreviewFixture;

// At zoom 100, 96 pixels make an inch.
TEST_F(PzPreviewObjects, ARubberBandRecordsItsShapeInInchesAndAZeroBandNothing) {
    preview.SetBounds(0, 0, 600, 500);
    preview.SetZoom(100);
    TPzPaperImage& image = preview.PaperImage();
    const TRect page = image.PageRect();
    // The band runs from (1, 0.5) to (2, 1.5) inches.
    image.DragDrawStart(page.Left + 96, page.Top + 48);
    image.DragDrawMove(page.Left + 192, page.Top + 144);
    // Turns the band into a recorded object on the current page and ends dragging.
    preview.DragDrawToCanvas();
    EXPECT_FALSE(image.GetDragDrawing());
    ASSERT_EQ(preview.GetCurrentPage()->GetCount(), 1);
    TPzBaseObject* shape = preview.GetCurrentPage()->GetPzObject(0);
    EXPECT_EQ(shape->ObjectID(), 2);
    // The centre of the band finds the new shape.
    EXPECT_EQ(preview.PzObjectAtPos(1.5L, 1, TPzMeasurement::pzInches), shape);
    // A band started with no move has no extent and adds nothing.
    image.DragDrawStart(page.Left + 10, page.Top + 10);
    preview.DragDrawToCanvas();
    EXPECT_EQ(preview.GetCurrentPage()->GetCount(), 1);
}

TEST_F(PzPreviewObjects, DraggingMovesTheSelectedObjectByTheMousesWayInInches) {
    preview.SetBounds(0, 0, 600, 500);
    preview.SetZoom(100);
    auto* box =
        dynamic_cast<TPzVisibleObject*>(preview.Canvas().Rectangle(1, 1, 2, 2, TPzMeasurement::pzInches));
    ASSERT_NE(box, nullptr);
    TPzPaperImage& image = preview.PaperImage();
    const TRect page = image.PageRect();
    // Mouse down at (1.5, 1.5) inches, inside the 1 to 2 inch box, before the drag starts on the
    // box.
    image.MouseDown(platform::TMouseButton::mbLeft, 0, page.Left + 144, page.Top + 144);
    preview.DragPzObjectStart(box);
    EXPECT_EQ(preview.GetSelectedPzObject(), box);
    // Moving to (2.5, 2) inches shifts the box one inch right and half an inch down, to (2,
    // 1.5)-(3, 2.5).
    image.MouseMove(platform::ssLeft, page.Left + 240, page.Top + 192);
    image.MouseUp(platform::TMouseButton::mbLeft, 0, page.Left + 240, page.Top + 192);
    EXPECT_EQ(preview.PzObjectAtPos(2.5L, 2, TPzMeasurement::pzInches), box);
    // The box's old place is now empty.
    EXPECT_EQ(preview.PzObjectAtPos(1.2L, 1.2L, TPzMeasurement::pzInches), nullptr);
    // A selection on a page that goes is forgotten.
    preview.Clear();
    EXPECT_EQ(preview.GetSelectedPzObject(), nullptr);
    auto* other =
        dynamic_cast<TPzVisibleObject*>(preview.Canvas().Ellipse(1, 1, 2, 2, TPzMeasurement::pzInches));
    preview.SelectPzObject(other);
    // Deleting the selected object removes it from the page and clears the selection.
    preview.DeleteSelectedPzObject();
    EXPECT_EQ(preview.GetCurrentPage()->GetCount(), 0);
    EXPECT_EQ(preview.GetSelectedPzObject(), nullptr);
}

TEST_F(PzPreviewZoom, PageKeysScrollTheBarThatHasRoom) {
    preview.SetBounds(0, 0, 400, 400);
    // A 20 by 2 inch sheet is far wider than the 400 pixel control at zoom 100, so only the
    // horizontal bar has room to scroll.
    preview.SetCustomPageSize(20, 2, TPzMeasurement::pzInches);
    preview.SetZoom(100);
    int key = platform::VK_NEXT;
    // Page Down moves ten increments on the bar with room and leaves the vertical bar at 0.
    preview.KeyDown(key, 0);
    EXPECT_EQ(preview.HorzScrollBar().GetPosition(), 10 * preview.HorzScrollBar().GetIncrement());
    EXPECT_EQ(preview.VertScrollBar().GetPosition(), 0);
    key = platform::VK_END;
    // End goes to the last position, which is the range less the client width.
    preview.KeyDown(key, 0);
    EXPECT_EQ(preview.HorzScrollBar().GetPosition(),
              preview.HorzScrollBar().GetRange() - preview.GetClientWidth());
    key = platform::VK_HOME;
    preview.KeyDown(key, 0);
    EXPECT_EQ(preview.HorzScrollBar().GetPosition(), 0);
}

TEST_F(PzPreviewObjects, HeaderTokensCountThePreviewsPagesAndPaperSizesAreListedInOrder) {
    preview.NewPage();
    preview.NewPage();
    // {PAGE} takes the number passed in, and {NUMPAGES} takes the preview's count, three after the
    // two new pages.
    EXPECT_EQ(preview.Tokenize("Page {PAGE} of {NUMPAGES}", 2), "Page 2 of 3");
    platform::TStringList names;
    // Each list index equals the enum value: A4 sits at its own value, Custom at 8, and Executive
    // at 17 of 18.
    TPzPreview::PaperSizes(names);
    ASSERT_EQ(names.Count(), 18);
    EXPECT_EQ(names.Get(static_cast<int>(TPzPaperSize::A4)), PaperSizeToStr(TPzPaperSize::A4));
    EXPECT_EQ(names.Get(8), "Custom");
    EXPECT_EQ(names.Get(17), PaperSizeToStr(TPzPaperSize::Executive));
}

TEST_F(PzPreviewObjects, LeavingThePaperEndsPanning) {
    int left = 0;
    preview.OnMouseLeave = [&](platform::TObject*) { ++left; };
    // Panning is started directly, with no mouse.
    preview.StartPanning();
    ASSERT_TRUE(preview.GetPanning());
    QEvent leave(QEvent::Leave);
    // A leave event on the paper ends panning and fires OnMouseLeave once.
    QCoreApplication::sendEvent(preview.PaperImage().Widget(), &leave);
    EXPECT_FALSE(preview.GetPanning());
    EXPECT_EQ(left, 1);
}

// The paper under the mouse gets a leave when it goes, after the preview has gone.
TEST(PzPreviewOnScreen, APreviewUnderTheMouseCallsNothingBackWhileItGoes) {
    auto previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    int calls = 0;
    {
        platform::TPanel host(nullptr);
        host.SetBounds(0, 0, 400, 400);
        auto preview = std::make_unique<TPzPreview>(nullptr);
        preview->SetParent(&host);
        preview->SetBounds(0, 0, 400, 400);
        QWidget* paper = preview->PaperImage().Widget();
        host.Widget()->show();
        // The cursor is put on the paper and events are pumped so that Qt sees the paper under the
        // mouse.
        QCursor::setPos(paper->mapToGlobal(paper->rect().center()));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(paper->underMouse());
        // The handlers are set only now, so any call counted comes from destroying the preview.
        preview->OnMouseEnter = [&](platform::TObject*) { ++calls; };
        preview->OnMouseLeave = [&](platform::TObject*) { ++calls; };
        // Destroying the preview must fire neither handler, even though the paper is still under
        // the mouse.
        preview.reset();
    }
    // Checked after the block, once the host and the paper are gone too.
    EXPECT_EQ(calls, 0);
    platform::SetPrinterObject(std::move(previous));
}

TEST_F(PzPreviewZoom, ZoomingToAnAreaFillsTheWindowWithItAndCentresIt) {
    preview.SetBounds(0, 0, 500, 400);
    preview.SetZoom(50);
    const int cw = preview.GetClientWidth();
    const int ch = preview.GetClientHeight();
    // An 80 by 60 pixel area around the client centre.
    const TRect area{cw / 2 - 40, ch / 2 - 30, cw / 2 + 40, ch / 2 + 30};
    // Client pixels plus the scroll positions give image pixels, which are then turned into
    // inches.
    const auto inchAt = [&](int cx, int cy) {
        return preview.PaperImage().XYtoInch(cx + preview.HorzScrollBar().GetPosition(),
                                             cy + preview.VertScrollBar().GetPosition());
    };
    const TPzPoint corner = inchAt(area.Left, area.Top);
    preview.ZoomToArea(area);
    // The zoom grows by the smaller of the two fits. For a client of 480 by 380, r = max(0.167,
    // 0.158) = 0.167, so zoom 50 becomes 300.
    const long double r = std::max(80.0L / cw, 60.0L / ch);
    EXPECT_EQ(preview.GetZoom(), static_cast<int>(50 / r));
    // The area's corner lies where a centred area of the new size begins.
    const TPzPoint after = inchAt((cw - static_cast<int>(80 * preview.GetZoom() / 50.0)) / 2,
                                  (ch - static_cast<int>(60 * preview.GetZoom() / 50.0)) / 2);
    // Checked to within 0.02 inch.
    EXPECT_NEAR(static_cast<double>(after.X), static_cast<double>(corner.X), 0.02);
    EXPECT_NEAR(static_cast<double>(after.Y), static_cast<double>(corner.Y), 0.02);
    const int zoom = preview.GetZoom();
    // An area with no width leaves the zoom alone.
    preview.ZoomToArea(TRect{10, 10, 10, 50});
    EXPECT_EQ(preview.GetZoom(), zoom);
}

TEST_F(PzPreviewZoom, ZoomCursorsAreDrawnMagnifiers) {
    preview.SetCursor(TPzCursor::pzZoomIn);
    // Zoom cursors are bitmap cursors drawn by the program.
    EXPECT_EQ(preview.PaperImage().Widget()->cursor().shape(), Qt::BitmapCursor);
    const QImage in = PzZoomCursor(TPzCursor::pzZoomIn).pixmap().toImage();
    const QImage out = PzZoomCursor(TPzCursor::pzZoomOut).pixmap().toImage();
    // Each is 32 by 32, and the in and out pictures differ.
    EXPECT_EQ(in.size(), QSize(32, 32));
    EXPECT_NE(in, out);
    preview.SetCursor(TPzCursor::pzDefault);
    // The default cursor brings back the arrow.
    EXPECT_EQ(preview.PaperImage().Widget()->cursor().shape(), Qt::ArrowCursor);
}

using PzPreviewParts = PreviewFixture;

TEST_F(PzPreviewParts, ANewPageGetsItsHeaderAndFooterDrawnThroughTheCanvas) {
    preview.GetHeader().SetHeight(TPzMeasurement::pzInches, 0.5L);
    preview.GetFooter().SetHeight(TPzMeasurement::pzInches, 0.25L);
    std::vector<TPzRect> headers, footers;
    // Called with the header rectangle; drawing on the canvas records onto the new page.
    preview.OnDrawHeader = [&](platform::TObject* sender, TPzValueRect& rect, TPzCanvas& canvas) {
        EXPECT_EQ(sender, &preview);
        headers.push_back(rect.GetAsInchRect());
        canvas.Rectangle(rect.GetAsInchRect().Left, rect.GetAsInchRect().Top, rect.GetAsInchRect().Right,
                         rect.GetAsInchRect().Bottom, TPzMeasurement::pzInches);
    };
    preview.OnDrawFooter = [&](platform::TObject*, TPzValueRect& rect, TPzCanvas&) {
        footers.push_back(rect.GetAsInchRect());
    };
    // NewPage calls both handlers once.
    preview.NewPage();
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_EQ(footers.size(), 1u);
    const TPzRect m = preview.PageList().GetMarginsInch();
    const TPzSize page = preview.GetPageSize(TPzMeasurement::pzInches);
    // The header runs from the top margin down 0.5 inch, and the footer ends at the bottom margin.
    EXPECT_EQ(headers[0].Top, m.Top);
    EXPECT_EQ(headers[0].Bottom, m.Top + 0.5L);
    EXPECT_EQ(footers[0].Bottom, page.Height - m.Bottom);
    EXPECT_EQ(preview.GetCurrentPage()->GetCount(), 1) << "drawn on the new page";
    // Loaded draws the header again.
    preview.Loaded();
    EXPECT_EQ(headers.size(), 2u);

    // The room left between them.
    const TPzRect free = preview.GetAvailablePagePzRect(TPzMeasurement::pzInches);
    // The free area lies between the header and the footer.
    EXPECT_EQ(free.Top, m.Top + 0.5L);
    EXPECT_EQ(free.Bottom, page.Height - m.Bottom - 0.25L);
    // In millimetres, the width is the width in inches times 25.4.
    EXPECT_NEAR(static_cast<double>(preview.GetAvailablePageWidth(TPzMeasurement::pzMillimeters)),
                static_cast<double>((page.Width - m.Left - m.Right) * 25.4L), 1e-9);
    EXPECT_NEAR(static_cast<double>(preview.GetAvailablePageHeight(TPzMeasurement::pzInches)),
                static_cast<double>(page.Height - m.Top - m.Bottom - 0.75L), 1e-12);
}

TEST_F(PzPreviewParts, MarginValuesHoldTwipsAndBothPens) {
    // Four margins in twips, then two quoted pen descriptions; at 1440 twips per inch, 720 is 0.5
    // inch.
    platform::SetStrProp(preview, "MarginValues", "720,720,720,720,\"12632256,1,2,4\",\"12632256,1,2,4\"");
    const TPzRect m = preview.PageList().GetMarginsInch();
    EXPECT_EQ(m.Left, 0.5L);
    EXPECT_EQ(m.Bottom, 0.5L);
    EXPECT_EQ(preview.GetMargins().GetPen()->GetColor(), platform::clSilver);
    EXPECT_EQ(preview.GetMargins().GetPen()->GetStyle(), platform::TPenStyle::psDot);
    // Written back in the same form.
    EXPECT_EQ(platform::GetStrProp(preview, "MarginValues"),
              "720,720,720,720,\"12632256,1,2,4\",\"12632256,1,2,4\"");

    // Four items set the margins alone; anything else changes nothing.
    preview.SetMarginValues("1440,360,0,2880");
    EXPECT_EQ(preview.PageList().GetMarginsInch().Left, 1.0L);
    EXPECT_EQ(preview.PageList().GetMarginsInch().Bottom, 2.0L);
    EXPECT_EQ(preview.GetMargins().GetPen()->GetColor(), platform::clSilver);
    const std::string kept = preview.GetMarginValues();
    // Three items, a non-number, and a pen of two fields each throw EConvertError and keep the old
    // value.
    for (const char* bad : {"720,720,720", "a,720,720,720", "720,720,720,720,\"1,2\",\"0,1,0,4\""}) {
        EXPECT_THROW(preview.SetMarginValues(bad), platform::EConvertError) << bad;
        EXPECT_EQ(preview.GetMarginValues(), kept) << bad;
    }
}

TEST_F(PzPreviewParts, DragsOverTheSheetArriveInInches) {
    preview.SetBounds(0, 0, 600, 500);
    preview.SetZoom(100);
    const TRect sheet = preview.PaperImage().PageRect();
    QWidget* paper = preview.PaperImage().Widget();
    std::vector<std::pair<TPzPoint, TDragState>> over;
    std::vector<TPzPoint> dropped;
    std::string text;
    bool acceptIt = false;
    // Gets the sheet position in inches with the drag state; accept comes in as true.
    preview.OnPageDragOver = [&](platform::TObject* sender, const TPzDragSource& source, long double x,
                                 long double y, TDragState state, bool& accept) {
        EXPECT_EQ(sender, &preview);
        EXPECT_TRUE(accept) << "accepted unless the handler says otherwise";
        over.push_back({{x, y}, state});
        if (source.Data)
            text = source.Data->text().toStdString();
        // Handing back false makes the paper refuse the drag.
        accept = acceptIt;
    };
    preview.OnPageDragDrop = [&](platform::TObject*, const TPzDragSource&, long double x, long double y) {
        dropped.push_back({x, y});
    };
    QMimeData mime;
    mime.setText("card");
    // At zoom 100, 96 and 192 pixels from the sheet's corner are 1 and 2 inches.
    const QPoint oneInch(sheet.Left + 96, sheet.Top + 192);
    QDragEnterEvent enter(oneInch, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(paper, &enter);
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction) << "the handler refused";
    acceptIt = true;
    // 48 pixels further right is half an inch, giving 1.5.
    QDragMoveEvent move(oneInch + QPoint(48, 0), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(paper, &move);
    EXPECT_TRUE(move.isAccepted());
    // The drop arrives at the same inches through OnPageDragDrop.
    QDropEvent drop(QPointF(oneInch), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(paper, &drop);

    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0].first.X, 1.0L);
    EXPECT_EQ(over[0].first.Y, 2.0L);
    EXPECT_EQ(over[0].second, TDragState::dsDragEnter);
    EXPECT_EQ(over[1].first.X, 1.5L);
    EXPECT_EQ(over[1].second, TDragState::dsDragMove);
    EXPECT_EQ(text, "card");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].X, 1.0L);
    EXPECT_EQ(dropped[0].Y, 2.0L);

    // The preview's own drag events are the program's to fire.
    int own = 0;
    preview.OnDragOver = [&own](platform::TObject*, const TPzDragSource&, int, int, TDragState, bool&) {
        ++own;
    };
    preview.OnDragDrop = [&own](platform::TObject*, const TPzDragSource&, int, int) { ++own; };
    bool accept = true;
    // Calling DoDragOver and DoDragDrop directly reaches the preview's own handlers once each.
    preview.DoDragOver({}, 1, 2, TDragState::dsDragMove, accept);
    preview.DoDragDrop({}, 1, 2);
    EXPECT_EQ(own, 2);
}

TEST_F(PzPreviewParts, MarksOnTheScratchCanvasShowUntilThePageChanges) {
    preview.SetBounds(0, 0, 600, 500);
    host.Widget()->show();
    QWidget* paper = preview.PaperImage().Widget();
    platform::TCanvas& scratch = preview.GetScratchCanvas();
    // The scratch canvas starts with a clear brush, so rectangles are drawn as outlines only.
    EXPECT_EQ(scratch.Brush().GetStyle(), platform::TBrushStyle::bsClear);
    scratch.Pen().SetColor(platform::clRed);
    scratch.Pen().SetWidth(3);
    scratch.Rectangle(TRect{100, 100, 200, 160});
    // Pixel (100, 130) lies on the left edge of the 3 pixel red outline.
    EXPECT_EQ(paper->grab().toImage().pixelColor(100, 130), QColor(Qt::red));
    EXPECT_EQ(paper->grab().toImage().pixelColor(100, 130), QColor(Qt::red)) << "kept over a repaint";
    // Recording on the page canvas changes the page, which removes the scratch mark.
    preview.Canvas().Rectangle(1, 1, 2, 2, TPzMeasurement::pzInches);
    EXPECT_NE(paper->grab().toImage().pixelColor(100, 130), QColor(Qt::red));
}

TEST_F(PzPreviewParts, TheSheetsOutlineLiesOverItsContentsAndTheSelectionMarkStaysOnTheSheet) {
    preview.SetBounds(0, 0, 600, 500);
    preview.SetZoom(100);
    host.Widget()->show();
    preview.Canvas().SetBrushValues(platform::clRed, platform::TBrushStyle::bsSolid);
    preview.Canvas().SetPenValues(1, platform::clRed, platform::TPenStyle::psSolid);
    // Reaches 6 pixels past the sheet's left edge.
    auto* box = dynamic_cast<TPzVisibleObject*>(
        preview.Canvas().Rectangle(-0.0625L, 0.25L, 1, 1, TPzMeasurement::pzInches));
    ASSERT_NE(box, nullptr);
    preview.SelectPzObject(box);
    QWidget* paper = preview.PaperImage().Widget();
    const QImage shown = paper->grab().toImage();
    const TRect sheet = preview.PaperImage().PageRect();
    const QColor red(Qt::red);
    // Five pixels in is the box's red fill.
    EXPECT_EQ(shown.pixelColor(sheet.Left + 5, sheet.Top + 48), red);
    // On the sheet's edge column, the black outline lies over the red.
    EXPECT_EQ(shown.pixelColor(sheet.Left, sheet.Top + 48), QColor(Qt::black)) << "the outline";
    // Three pixels out is in the gutter, where contents are clipped.
    EXPECT_NE(shown.pixelColor(sheet.Left - 3, sheet.Top + 48), red) << "contents stop at the sheet";
    // The mark is 11 pixels out at zoom 100 (10 and the object's widening): on the sheet at the
    // right, in the gutter at the left.
    EXPECT_EQ(shown.pixelColor(sheet.Left + 96 + 11, sheet.Top + 48), red);
    // The left mark would fall 17 pixels out, in the gutter, where it is not drawn.
    EXPECT_NE(shown.pixelColor(sheet.Left - 6 - 11, sheet.Top + 48), red);
}

TEST_F(PzPreviewParts, ARubberBandStartsUnderTheCursorAndTheMouseIsKeptInInches) {
    preview.SetBounds(0, 0, 600, 500);
    preview.SetZoom(100);
    host.Widget()->show();
    // Scrolled 100 pixels so that image and client pixels differ.
    preview.HorzScrollBar().SetPosition(100);
    QCoreApplication::processEvents();
    TPzPaperImage& image = preview.PaperImage();
    const TRect page = image.PageRect();
    const QPoint at(page.Left + 200, page.Top + 48);
    QCursor::setPos(image.Widget()->mapToGlobal(at));
    // The cursor position, in image pixels, matches the point placed.
    EXPECT_EQ(image.CalcCursorPos().X, at.x());
    EXPECT_EQ(image.CalcCursorPos().Y, at.y());
    // The band starts at the cursor, not at a mouse event.
    preview.DragDrawStart();
    EXPECT_EQ(image.GetDragRect().Left, at.x()) << "in the image's pixels, whatever the scrolling";
    EXPECT_EQ(image.GetDragRect().Top, at.y());
    preview.DragDrawCancel();

    // (192, 96) pixels at zoom 100 is (2, 1) inches.
    image.MouseDown(platform::TMouseButton::mbLeft, 0, page.Left + 192, page.Top + 96);
    EXPECT_EQ(image.GetMousePosition().X().GetAsInches(), 2.0L);
    EXPECT_EQ(image.GetMousePosition().Y().GetAsInches(), 1.0L);
    image.MouseUp(platform::TMouseButton::mbLeft, 0, page.Left + 192, page.Top + 96);
    // Moves between BeginUpdate and EndUpdate do not change the stored position.
    image.BeginUpdate();
    image.MouseMove(0, page.Left, page.Top);
    EXPECT_EQ(image.GetMousePosition().X().GetAsInches(), 2.0L) << "no moves while updating";
    image.EndUpdate();
    image.MouseMove(0, page.Left, page.Top);
    // After EndUpdate, the move to the sheet corner reads 0.
    EXPECT_EQ(image.GetMousePosition().X().GetAsInches(), 0.0L);
}

TEST_F(PzNavigatorTest, EveryButtonShowsTheNavigatorsPopupMenuAndItsEntryRuns) {
    platform::TPopupMenu menu(nullptr);
    auto* fit = new platform::TMenuItem(&menu);
    fit->SetCaption("Fit the whole page");
    // The first entry fits the whole page; the second has no handler.
    fit->OnClick = [&](platform::TObject*) { preview.FitWholePage(); };
    menu.Items()->Add(fit);
    auto* actual = new platform::TMenuItem(&menu);
    actual->SetCaption("Actual size");
    menu.Items()->Add(actual);

    // The navigator hands its menu to every button.
    navigator.SetPopupMenu(&menu);
    for (int i = 0; i < PzNavigateBtnCount; ++i)
        EXPECT_EQ(navigator.Button(static_cast<TPzNavigateBtn>(i)).GetPopupMenu(), &menu) << i;
    preview.SetBounds(0, 0, 400, 500);
    navigator.SetBounds(0, 500, 500, 46);
    preview.SetZoom(250);
    host.Widget()->show();
    platform::TSpeedButton& zoomIn = navigator.Button(TPzNavigateBtn::pzZoomIn);
    // A right click on zoom in must show the menu without zooming.
    ASSERT_TRUE(testsupport::RightClick(zoomIn));
    ASSERT_TRUE(menu.Menu()->isVisible());
    EXPECT_EQ(menu.GetPopupComponent(), &zoomIn);
    EXPECT_EQ(preview.GetZoom(), 250) << "a right click is no click";
    testsupport::TakeScreenIfAsked("navigator-popup.png");
    // Running the first entry fits the page, which brings the zoom below 100 for a 400 by 500
    // control.
    testsupport::ChooseFirstEntry(menu.Menu());
    EXPECT_LT(preview.GetZoom(), 100) << "the entry fitted the page";

    // The navigator without a menu: its buttons have none either.
    navigator.SetPopupMenu(nullptr);
    EXPECT_EQ(zoomIn.GetPopupMenu(), nullptr);
    host.Widget()->hide();
}

TEST_F(PzPreviewParts, PublishedPartsAreReadAndSetByName) {
    using platform::GetObjectProp;
    using platform::SetObjectProp;
    // Reading gives the preview's own part; setting assigns into it.
    EXPECT_EQ(GetObjectProp(preview, "Canvas"), &preview.Canvas());
    // GetPzCanvas returns the same object that the property gives.
    EXPECT_EQ(preview.GetPzCanvas(), &preview.Canvas());
    EXPECT_EQ(GetObjectProp(preview, "PzPrinter"), &preview.GetPzPrinter());
    TPzHeader header;
    header.CaptionLeft().SetCaption("Cards {PAGE}");
    TPzFooter footer;
    footer.CaptionLeft().SetCaption("Tessaly");
    TPzMargins margins(nullptr);
    margins.Left().SetAsInches(1.25L);
    TPzShadow shadow;
    shadow.SetWidth(7);
    TPzPageGrid grid;
    grid.SetGridStyle(TPzGridStyle::pzDots);
    grid.GridSpacing().SetAsInches(0.5L);
    // For each part: the preview's own object, a filled source, and a check that the source's
    // value has reached the preview.
    struct Case {
        const char* name;
        platform::TObject* own;
        platform::TObject* source;
        std::function<bool()> assigned;
    };
    const Case cases[] = {
        {"Header", &preview.GetHeader(), &header,
         [&] { return preview.GetHeader().CaptionLeft().GetCaption() == "Cards {PAGE}"; }},
        {"Footer", &preview.GetFooter(), &footer,
         [&] { return preview.GetFooter().CaptionLeft().GetCaption() == "Tessaly"; }},
        {"Margins", &preview.GetMargins(), &margins,
         [&] { return preview.GetMargins().Left().GetAsInches() == 1.25L; }},
        {"Shadow", &preview.GetShadow(), &shadow, [&] { return preview.GetShadow().GetWidth() == 7; }},
        {"PageGrid", &preview.GetPageGrid(), &grid,
         [&] {
             return preview.GetPageGrid().GetGridStyle() == TPzGridStyle::pzDots &&
                    preview.GetPageGrid().GridSpacing().GetAsInches() == 0.5L;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetObjectProp(preview, c.name), c.own) << c.name;
        // The check fails before SetObjectProp, so a pass afterwards proves the copy.
        EXPECT_FALSE(c.assigned()) << c.name;
        SetObjectProp(preview, c.name, c.source);
        EXPECT_TRUE(c.assigned()) << c.name;
        // Setting copies into the part, and the part object itself is kept.
        EXPECT_EQ(GetObjectProp(preview, c.name), c.own) << c.name << ": still the preview's own";
        // A null source throws EConvertError, and an object of the wrong class throws
        // EPropertyError.
        EXPECT_THROW(SetObjectProp(preview, c.name, nullptr), platform::EConvertError) << c.name;
        EXPECT_THROW(SetObjectProp(preview, c.name, &preview), platform::EPropertyError) << c.name;
    }
    // The printer belongs to the page list; the canvas is reached, not replaced.
    TPzPrinter printer;
    // Setting PzPrinter keeps the page list's own printer.
    SetObjectProp(preview, "PzPrinter", &printer);
    EXPECT_EQ(GetObjectProp(preview, "PzPrinter"), &preview.GetPzPrinter());
    // Canvas cannot be set at all.
    EXPECT_THROW(SetObjectProp(preview, "Canvas", nullptr), platform::EPropertyError);

    TPzLabelPrinter labels(nullptr);
    platform::TBrush brush;
    brush.SetColor(platform::clRed);
    platform::TPen pen;
    pen.SetWidth(5);
    // Brush and pen are copied into the label printer's own objects, while Preview is taken as the
    // pointer.
    SetObjectProp(labels, "LabelBrush", &brush);
    SetObjectProp(labels, "LabelPen", &pen);
    SetObjectProp(labels, "Preview", &preview);
    EXPECT_EQ(labels.GetLabelBrush().GetColor(), platform::clRed);
    EXPECT_EQ(labels.GetLabelPen().GetWidth(), 5);
    EXPECT_EQ(GetObjectProp(labels, "LabelBrush"), &labels.GetLabelBrush());
    EXPECT_EQ(GetObjectProp(labels, "Preview"), &preview);
    EXPECT_EQ(platform::GetOrdProp(labels, "LabelsPerPage"), labels.GetLabelsPerPage());
    EXPECT_GT(labels.GetLabelsPerPage(), 0);
    // LabelsPerPage is read-only, and a null pen throws EConvertError.
    EXPECT_THROW(platform::SetOrdProp(labels, "LabelsPerPage", 3), platform::EPropertyError);
    EXPECT_THROW(SetObjectProp(labels, "LabelPen", nullptr), platform::EConvertError);
}

TEST_F(PzPreviewParts, ThePreviewAndThumbnailsArePageControlsOverTheCanvasBase) {
    // The preview derives from all three control bases.
    EXPECT_TRUE(preview.InheritsFrom(TPzScrollingPageControl::StaticClassInfo()));
    EXPECT_TRUE(preview.InheritsFrom(TPzCanvasWinControl::StaticClassInfo()));
    EXPECT_TRUE(preview.InheritsFrom(TPzScrollingWinControl::StaticClassInfo()));
    TPzCustomGridPrint grid(nullptr);
    EXPECT_EQ(platform::GetStrProp(grid, "About"), "TPzCustomGridPrint v2.96.6");
    // Assigning to a preview copies nothing.
    TPzPreview other(nullptr);
    other.SetZoom(77);
    // Assign copies nothing, so zoom 77 is not taken.
    preview.Assign(other);
    EXPECT_NE(preview.GetZoom(), 77);
}

TEST_F(PzPreviewParts, PrintingToAFileWritesEveryPageInItsOwnSize) {
    auto script = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scope(script);
    testsupport::TempDir dir;
    preview.SetPaperSize(TPzPaperSize::A4);
    preview.Canvas().SetBrushValues(platform::clBlack, platform::TBrushStyle::bsSolid);
    // A black square from 10 to 100 mm on the first page.
    preview.Canvas().Rectangle(10, 10, 100, 100, TPzMeasurement::pzMillimeters);
    preview.NewPage();
    // Only the second page is turned.
    preview.GetCurrentPage()->SetOrientation(TPzOrientation::pzLandscape);
    const std::string file = (dir / "pages.pdf").string();
    // Old contents that a good print must replace.
    testsupport::WriteFile(file, "old");
    ASSERT_TRUE(preview.PrintToFile(file));
    EXPECT_EQ(testsupport::ReadFile(file).substr(0, 5), "%PDF-");
    // Page sizes are checked with an external tool, and the test stops here if the tool is not
    // installed.
    if (const std::string missing = testsupport::ToolMissing("pdfinfo"); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string info =
        testsupport::RunTool("pdfinfo", {"-f", "1", "-l", "2", QString::fromStdString(file)});
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // A4 in points: 210 by 297 mm is 595 by 842.
    EXPECT_NE(info.find("Page    1 size:  595 x 842"), std::string::npos) << info; // A4 upright
    EXPECT_NE(info.find("Page    2 size:  842 x 595"), std::string::npos) << info; // turned
    const QImage first = testsupport::RenderPdfPage(file, 1, 72);
    ASSERT_FALSE(first.isNull());
    // At 72 dpi, pixel 150 is 2.08 inches, about 53 mm, inside the 10 to 100 mm square.
    EXPECT_LT(qGray(first.pixel(150, 150)), 60) << "the black square";
    EXPECT_EQ(script->Calls.size(), 0u);

    // A folder that is not there: said, and nothing written.
    EXPECT_FALSE(preview.PrintToFile((dir / "missing" / "pages.pdf").string()));
    EXPECT_EQ(script->Calls.size(), 1u);
    // Sheets without extent make no PDF; the old one stays.
    preview.SetCustomPageSize(0, 0, TPzMeasurement::pzInches);
    // Read first to prove that the failed print leaves the file as it was.
    const std::string before = testsupport::ReadFile(file);
    EXPECT_FALSE(preview.PrintToFile(file));
    // Each failure shows one message.
    EXPECT_EQ(script->Calls.size(), 2u);
    EXPECT_EQ(testsupport::ReadFile(file), before);
}
