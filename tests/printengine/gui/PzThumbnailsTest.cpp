// Page thumbnails linked to a preview: where they lie, what they show, and
// what a click does.
#include "printengine/visual/PzThumbnails.h"

#include "platform/gui/Printers.h"
#include "platform/widgets/ExtCtrls.h"
#include "printengine/PzCanvas.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include "platform/core/TypInfo.h"
#include "printengine/PzObjects.h"
#include "tests/platform/gui/ContextMenuSupport.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace printengine;
using platform::TColor;
using M = TPzMeasurement;

namespace {

constexpr QRgb Blue = qRgb(0, 0, 255), White = qRgb(255, 255, 255);

// Five A4 pages; page 3 is black all over, the others are blank.
struct PzThumbnailsTest : testing::Test {
    // Declared first, so the fake print backend is the printer object before the preview and the
    // strip are built; the destructor puts the earlier printer object back.
    std::unique_ptr<platform::TPrinter> previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    platform::TPanel host{nullptr};
    TPzPreview preview{nullptr};
    TPzThumbnails strip{nullptr};

    // The host is 900 x 700 pixels, with the preview on its left 500 pixels and the strip on its
    // right 400.
    PzThumbnailsTest() {
        host.SetBounds(0, 0, 900, 700);
        preview.SetParent(&host);
        preview.SetBounds(0, 0, 500, 700);
        strip.SetParent(&host);
        strip.SetBounds(500, 0, 400, 700);
        preview.SetPaperSize(TPzPaperSize::A4);
        // The preview starts with one page, and the four pages added here make five.
        for (int n = 2; n <= 5; ++n)
            preview.NewPage();
        preview.SetCurrentPageNum(3);
        // The canvas draws on the current page, so this fills all of page 3 (210 x 297 mm) with
        // black.
        preview.Canvas().SetBrushValues(platform::clBlack, platform::TBrushStyle::bsSolid);
        preview.Canvas().Rectangle(0, 0, 210, 297, M::pzMillimeters);
        // Page 1 is made current again before the strip is attached, so the strip's first marked
        // thumbnail is index 0, as the click test checks.
        preview.SetCurrentPageNum(1);
        strip.SetPreview(&preview);
    }
    // The strip drops its preview before the printer object is swapped back.
    ~PzThumbnailsTest() override {
        strip.SetPreview(nullptr);
        platform::SetPrinterObject(std::move(previous));
    }

    // The failure message names the index that gave no thumbnail.
    TPzThumbnail& Thumb(int index) {
        TPzThumbnail* t = strip.GetThumbnail(index);
        EXPECT_NE(t, nullptr) << index;
        return *t;
    }
    // QWidget::grab renders the control into an image without it having to be shown on screen.
    static QImage Shot(platform::TControl& control) { return control.Widget()->grab().toImage(); }
    // A left press and release at the control's centre, sent with sendEvent so their effects are
    // done when Click returns.
    static void Click(platform::TControl& control) {
        QWidget* w = control.Widget();
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
};

} // namespace

TEST_F(PzThumbnailsTest, OneThumbnailPerPageAtSixPercentInARowColumnOrGrid) {
    ASSERT_EQ(strip.Count(), 5);
    // 48 x 67 pixels of A4 at 6 %, 8 pixels around, the caption's room below.
    const int w = 48 + 16, h = 67 + 16 + strip.CaptionSpace();
    EXPECT_EQ(Thumb(0).GetWidth(), w);
    EXPECT_EQ(Thumb(0).GetHeight(), h);
    struct Case {
        TPzThumbNailLayout layout;
        int grid;
        std::vector<std::pair<int, int>> at; // of thumbnails 0 and 4
    };
    // Each step is w - 1 or h - 1, so neighbouring thumbnails share a one-pixel edge; in a grid
    // four wide, thumbnail 4 opens the second row at (0, h - 1), and in a grid two wide it opens
    // the third at (0, 2(h - 1)).
    const Case cases[] = {
        {TPzThumbNailLayout::pzThumbHorz, 4, {{0, 0}, {4 * (w - 1), 0}}},
        {TPzThumbNailLayout::pzThumbVert, 4, {{0, 0}, {0, 4 * (h - 1)}}},
        {TPzThumbNailLayout::pzThumbGrid, 4, {{0, 0}, {0, h - 1}}},
        {TPzThumbNailLayout::pzThumbGrid, 2, {{0, 0}, {0, 2 * (h - 1)}}},
        // A grid of no width is one thumbnail wide.
        {TPzThumbNailLayout::pzThumbGrid, 0, {{0, 0}, {0, 4 * (h - 1)}}},
        {TPzThumbNailLayout::pzThumbGrid, -3, {{0, 0}, {0, 4 * (h - 1)}}},
    };
    // The layout and grid width are set before each check, and thumbnails 0 and 4 (k * 4) are
    // checked in each case.
    for (const Case& c : cases) {
        strip.SetLayout(c.layout);
        strip.SetGridWidth(c.grid);
        for (int k = 0; k < 2; ++k) {
            const int i = k * 4;
            EXPECT_EQ(Thumb(i).GetLeft(), c.at[k].first)
                << static_cast<int>(c.layout) << " " << c.grid << " #" << i;
            EXPECT_EQ(Thumb(i).GetTop(), c.at[k].second)
                << static_cast<int>(c.layout) << " " << c.grid << " #" << i;
        }
    }
    strip.SetLayout(TPzThumbNailLayout::pzThumbGrid);
    strip.SetGridWidth(4);
    // Thumbnail 3 is the last of the first row in a grid four wide, so it sits three steps to the
    // right.
    EXPECT_EQ(Thumb(3).GetLeft(), 3 * (w - 1));
}

TEST_F(PzThumbnailsTest, SizesThatWouldShowNothingShowTheSmallestPage) {
    // A negative size clamps the zoom to 1 %, where A4 is 8 x 11 pixels before the 16-pixel
    // border.
    for (const int size : {-2, -50}) {
        strip.SetThumbSize(size);
        EXPECT_EQ(strip.Zoom(), 1) << size;
        EXPECT_EQ(Thumb(0).GetWidth(), 8 + 16) << size; // A4 at 1 %
        EXPECT_EQ(Thumb(0).GetHeight(), 11 + 16 + strip.CaptionSpace()) << size;
    }
    // Any index outside the list gives no thumbnail.
    for (const int index : {-1, -7, 5, 1000})
        EXPECT_EQ(strip.GetThumbnail(index), nullptr) << index;
}

TEST_F(PzThumbnailsTest, CaptionsNumberThePagesAndTheirRoomIsNeverNegative) {
    EXPECT_EQ(Thumb(2).Caption(), "3");
    // Every "#" in the pattern becomes the page number, so page 3 gives "Page 3 of 5, 3".
    strip.SetCaptions("Page # of 5, #");
    EXPECT_EQ(Thumb(2).Caption(), "Page 3 of 5, 3");

    platform::TFont font;
    font.SetHeight(-11); // a character height
    strip.SetCaptionFont(font);
    // A character height of 11 gives 15 pixels of caption room, and a cell height of 20 gives 24.
    EXPECT_EQ(strip.CaptionSpace(), 15);
    font.SetHeight(20); // a cell height
    strip.SetCaptionFont(font);
    EXPECT_EQ(strip.CaptionSpace(), 24);
    EXPECT_EQ(Thumb(0).GetHeight(), 67 + 16 + 24) << "the font change rebuilt the thumbnails";
    strip.SetShowCaption(false);
    EXPECT_EQ(strip.CaptionSpace(), 0);
    // With captions hidden, the room is 0 and the thumbnail is 67 + 16 = 83 pixels high.
    EXPECT_EQ(Thumb(0).GetHeight(), 67 + 16);
}

TEST_F(PzThumbnailsTest, AClickOnTheThirdThumbnailShowsPageThreeInThePreview) {
    EXPECT_EQ(strip.GetItemIndex(), 0);
    const QImage before = Shot(preview.PaperImage());
    // The preview keeps the same paper size, so the middle found here is reused after the page
    // changes.
    const TRect page = preview.PaperImage().PageRect();
    const QPoint middle((page.Left + page.Right) / 2, (page.Top + page.Bottom) / 2);
    EXPECT_EQ(before.pixel(middle), White);

    Click(Thumb(2));
    EXPECT_EQ(preview.GetCurrentPageNum(), 3);
    EXPECT_EQ(strip.GetItemIndex(), 2);
    EXPECT_TRUE(Thumb(2).GetSelected());
    EXPECT_FALSE(Thumb(0).GetSelected());
    // The preview's sheet is page 3's: black.
    EXPECT_EQ(qGray(Shot(preview.PaperImage()).pixel(middle)), 0);

    // The preview's own page change moves the mark.
    preview.SetCurrentPageNum(5);
    EXPECT_EQ(strip.GetItemIndex(), 4);
    EXPECT_FALSE(Thumb(2).GetSelected());

    // During a batch of preview changes a click does nothing.
    preview.BeginUpdate();
    Click(Thumb(1));
    preview.EndUpdate();
    EXPECT_EQ(preview.GetCurrentPageNum(), 5);
    EXPECT_EQ(strip.GetItemIndex(), 4);
}

TEST_F(PzThumbnailsTest, TheMarkedThumbnailScrollsIntoView) {
    strip.SetLayout(TPzThumbNailLayout::pzThumbVert);
    // At 150 pixels high the strip cannot hold five stacked thumbnails, so the vertical scroll bar
    // has room to move.
    strip.SetBounds(500, 0, 200, 150);
    ASSERT_EQ(strip.VertScrollBar().GetPosition(), 0);
    preview.SetCurrentPageNum(5);
    const TPzThumbnail& last = Thumb(4);
    const int position = strip.VertScrollBar().GetPosition();
    // Together these two checks mean the whole last thumbnail lies within the visible client
    // height.
    EXPECT_LE(position, last.GetTop());
    EXPECT_GE(position + strip.GetClientHeight(), last.GetTop() + last.GetHeight());
    preview.SetCurrentPageNum(1);
    EXPECT_EQ(strip.VertScrollBar().GetPosition(), 0);
    // Placed in a row, the marked one is still in sight.
    preview.SetCurrentPageNum(4);
    strip.SetLayout(TPzThumbNailLayout::pzThumbHorz);
    EXPECT_EQ(strip.VertScrollBar().GetPosition(), 0);
    EXPECT_GE(strip.HorzScrollBar().GetPosition() + strip.GetClientWidth(),
              Thumb(3).GetLeft() + Thumb(3).GetWidth());
}

TEST_F(PzThumbnailsTest, TheStripFollowsPagesPaperAndBatches) {
    // Deleting a page removes its thumbnail, which leaves four.
    preview.DeletePage(1);
    EXPECT_EQ(strip.Count(), 4);
    preview.SetPaperSize(TPzPaperSize::A5);
    // A5 is 148 mm wide, which at 6 % gives 33.6 pixels, rounded to 34, plus the 16-pixel border.
    EXPECT_EQ(Thumb(0).GetWidth(), 34 + 16) << "A5 at 6 %: 33.6 pixels wide";

    // Held back until the batch ends, and then rebuilt once.
    preview.BeginUpdate();
    preview.NewPage();
    preview.NewPage();
    EXPECT_EQ(strip.Count(), 4);
    // The preview's batch also raises the strip's update count, which keeps the count at 4 until
    // EndUpdate rebuilds it.
    EXPECT_EQ(strip.GetUpdateCount(), 1);
    preview.EndUpdate();
    EXPECT_EQ(strip.Count(), 6);
    EXPECT_EQ(strip.GetItemIndex(), preview.GetCurrentPageNum() - 1);

    // A preview that goes takes the thumbnails with it.
    auto other = std::make_unique<TPzPreview>(nullptr);
    other->SetParent(&host);
    // A new preview has one page, so the strip shows one thumbnail for it.
    strip.SetPreview(other.get());
    EXPECT_EQ(strip.Count(), 1);
    // Destroying the preview clears the strip's link to it and removes its thumbnails.
    other.reset();
    EXPECT_EQ(strip.GetPreview(), nullptr);
    EXPECT_EQ(strip.Count(), 0);
}

TEST_F(PzThumbnailsTest, ThumbnailsShowThePagesTheirNumbersAndTheMark) {
    // TColor keeps blue in its high byte, which is why this value is expected to come out as the
    // Blue pixel below.
    strip.SetSelectedColor(0xFF0000); // blue
    auto middle = [](const TPzThumbnail& t) {
        const TRect r = t.PageRect();
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    // Counts the pixels darker than gray 100, from 3 pixels below the sheet down to the bottom of
    // the image, which is where the caption is drawn.
    auto inkBelowSheet = [](const TPzThumbnail& t, const QImage& image) {
        int dark = 0;
        for (int y = t.PageRect().Bottom + 3; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    preview.SetCurrentPageNum(3);

    // Page 3 is black, the others white; the caption is drawn under the sheet.
    const QImage third = Shot(Thumb(2)), second = Shot(Thumb(1));
    EXPECT_LT(qGray(third.pixel(middle(Thumb(2)))), 30);
    EXPECT_EQ(second.pixel(middle(Thumb(1))), White);
    EXPECT_GT(inkBelowSheet(Thumb(1), second), 5);
    // The mark of the current page: a thick blue frame around its sheet only.
    const TRect r = Thumb(2).PageRect();
    EXPECT_EQ(third.pixel(r.Left - 2, (r.Top + r.Bottom) / 2), Blue);
    EXPECT_EQ(third.pixel(r.Left - 1, (r.Top + r.Bottom) / 2), Blue);
    EXPECT_NE(second.pixel(r.Left - 2, (r.Top + r.Bottom) / 2), Blue);

    // A thin line colours only the pixel 2 to the left of the sheet; the thick frame also colours
    // the pixel right next to the sheet.
    strip.SetHighlightStyle(TPzHighlightStyle::pzThinLine);
    const QImage thin = Shot(Thumb(2));
    EXPECT_EQ(thin.pixel(r.Left - 2, (r.Top + r.Bottom) / 2), Blue);
    EXPECT_NE(thin.pixel(r.Left - 1, (r.Top + r.Bottom) / 2), Blue);

    // Background: the whole thumbnail blue, the caption in the opposite colour.
    strip.SetHighlightStyle(TPzHighlightStyle::pzBackground);
    const QImage background = Shot(Thumb(2));
    EXPECT_EQ(background.pixel(3, 3), Blue);
    // Counts yellow pixels, meaning high red and green with little blue, which is the opposite of
    // the blue background.
    int yellow = 0;
    for (int y = r.Bottom + 3; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            yellow += qRed(background.pixel(x, y)) > 180 && qGreen(background.pixel(x, y)) > 180 &&
                      qBlue(background.pixel(x, y)) < 80;
    EXPECT_GT(yellow, 5) << "the caption";
    EXPECT_NE(Shot(Thumb(1)).pixel(3, 3), Blue);

    // No mark when highlighting is off; blank sheets when the pages are plain.
    strip.SetHighlight(false);
    EXPECT_NE(Shot(Thumb(2)).pixel(3, 3), Blue);
    strip.SetPlainPages(true);
    EXPECT_EQ(Shot(Thumb(2)).pixel(middle(Thumb(2))), White);
    strip.SetShowCaption(false);
    EXPECT_EQ(inkBelowSheet(Thumb(1), Shot(Thumb(1))), 0);
}

TEST_F(PzThumbnailsTest, ThumbPopupOpensOnEveryThumbnailAndItsEntryRuns) {
    platform::TPopupMenu menu(nullptr);
    menu.SetName("ThumbMenu");
    // Only the first entry has an OnClick handler, and it records the page that is current when it
    // runs.
    auto* print = new platform::TMenuItem(&menu);
    print->SetCaption("Print this page");
    int printed = 0;
    int printedPage = 0;
    print->OnClick = [&](platform::TObject*) {
        ++printed;
        printedPage = preview.GetCurrentPageNum();
    };
    menu.Items()->Add(print);
    auto* remove = new platform::TMenuItem(&menu);
    remove->SetCaption("Delete this page");
    menu.Items()->Add(remove);

    strip.SetThumbPopup(&menu);
    // Reads the strip's ThumbPopup property by name and checks that it returns the menu set
    // through SetThumbPopup.
    EXPECT_EQ(platform::GetObjectProp(strip, "ThumbPopup"), &menu);
    for (int i = 0; i < strip.Count(); ++i)
        EXPECT_EQ(Thumb(i).GetPopupMenu(), &menu) << i;
    preview.NewPage(); // a thumbnail made later gets it too
    ASSERT_EQ(strip.Count(), 6);
    EXPECT_EQ(Thumb(5).GetPopupMenu(), &menu);

    // The host is shown for the menu tests and hidden again at the end of the test.
    host.Widget()->show();
    ASSERT_TRUE(testsupport::RightClick(Thumb(2)));
    ASSERT_TRUE(menu.Menu()->isVisible());
    EXPECT_EQ(menu.GetPopupComponent(), &Thumb(2));
    EXPECT_EQ(preview.GetCurrentPageNum(), 3) << "the right click chose the page as a left click does";
    testsupport::TakeScreenIfAsked("thumbnail-popup.png");
    // Choosing the first entry runs its handler once, while page 3 is current, and closes the
    // menu.
    testsupport::ChooseFirstEntry(menu.Menu());
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(printedPage, 3);
    EXPECT_FALSE(menu.Menu()->isVisible());

    // The menu key sends the same event.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          Thumb(4).Widget()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(Thumb(4).Widget(), &key);
    EXPECT_TRUE(key.isAccepted());
    EXPECT_TRUE(menu.Menu()->isVisible());
    menu.Menu()->hide();

    // A freed menu is dropped by the strip and by every thumbnail.
    auto other = std::make_unique<platform::TPopupMenu>(nullptr);
    // Only the second menu is attached when it is freed, so the first menu stays hidden on the
    // right click that follows.
    strip.SetThumbPopup(other.get());
    other.reset();
    EXPECT_EQ(strip.GetThumbPopup(), nullptr);
    for (int i = 0; i < strip.Count(); ++i)
        EXPECT_EQ(Thumb(i).GetPopupMenu(), nullptr) << i;
    QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(5, 5),
                            Thumb(1).Widget()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(Thumb(1).Widget(), &again);
    EXPECT_FALSE(menu.Menu()->isVisible());
    host.Widget()->hide();
}

TEST_F(PzThumbnailsTest, ADragOverAThumbnailNeverReachesThePageEvents) {
    int overs = 0, drops = 0;
    // The handler accepts every drag and counts the calls, so any event that reached the page
    // would show in the counts.
    preview.OnPageDragOver = [&](platform::TObject*, const TPzDragSource&, long double, long double,
                                 TDragState, bool& accept) {
        ++overs;
        accept = true;
    };
    preview.OnPageDragDrop = [&](platform::TObject*, const TPzDragSource&, long double, long double) {
        ++drops;
    };
    QMimeData data;
    data.setText("card");
    auto dragOnto = [&](QWidget* w) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
        // Reports whether the enter event was accepted; the drop is sent whatever the answer.
        return enter.isAccepted();
    };
    EXPECT_FALSE(dragOnto(Thumb(0).Widget()));
    EXPECT_FALSE(Thumb(0).Widget()->acceptDrops());
    EXPECT_EQ(overs, 0);
    EXPECT_EQ(drops, 0);
    // The preview's own sheet still takes them.
    EXPECT_TRUE(dragOnto(preview.PaperImage().Widget()));
    EXPECT_EQ(overs, 1);
    EXPECT_EQ(drops, 1);
}

TEST_F(PzThumbnailsTest, APageThatIsNotCurrentIsDrawnAgainWhenItChanges) {
    ASSERT_EQ(preview.GetCurrentPageNum(), 1);
    auto middle = [](const TPzThumbnail& t) {
        const TRect r = t.PageRect();
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    EXPECT_LT(qGray(Shot(Thumb(2)).pixel(middle(Thumb(2)))), 30);
    // Page 3 is not the current page, yet clearing it still redraws its thumbnail white.
    preview.GetPage(3)->Clear();
    EXPECT_EQ(Shot(Thumb(2)).pixel(middle(Thumb(2))), White) << "page 3 was cleared";
}

namespace {

// Remembers how the pages draw it.
class TDrawProbe : public TPzBaseObject {
public:
    TDrawProbe(TPzResourceTable* table, std::vector<bool>& seen) : TPzBaseObject(table), seen_(seen) {}
    int GetObjectID() const override { return 16; }
    void DrawToCanvas(platform::TCanvas&, const TPzObjectDrawData& data) override {
        // Records the thumbnail flag of each draw, in order.
        seen_.push_back(data.Thumbnail);
    }

private:
    std::vector<bool>& seen_;
};

} // namespace

TEST_F(PzThumbnailsTest, ObjectsAreToldThatAThumbnailDrawsThem) {
    std::vector<bool> seen;
    preview.GetPage(1)->AddObject(std::make_unique<TDrawProbe>(&preview.GetResourceTable(), seen));
    // Cleared after the object is added, so only the draws caused by the grab that follows count.
    seen.clear();
    Shot(preview.PaperImage());
    // Page 1 is current and holds the probe, so grabbing the preview's sheet draws it exactly
    // once, with the flag false.
    EXPECT_EQ(seen, std::vector<bool>{false}) << "the preview's sheet";
    seen.clear();
    Shot(Thumb(0));
    EXPECT_EQ(seen, std::vector<bool>{true}) << "the thumbnail";
}
