/*
 * Tests the label grid and the label printer that draws it into a preview. LayoutLabels and
 * WalkLabelGrid are run on a small template from TwoByTwo, and Simplify reduces each placement to
 * its number, page and top-left corner so whole lists compare in one expectation. The LabelSheet
 * fixture installs a printer over the fake print backend, points a TPzLabelPrinter at a preview
 * and a template, and records every label its OnDrawLabel handler sees. Its destructor detaches
 * the preview before freeing it and then puts back the previous printer. Preview pages are read
 * back as object ids in drawing order to check outlines, clips and clip removals.
 */
#include "printengine/visual/PzLabelPrinter.h"

#include "platform/core/TypInfo.h"
#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "printengine/PzCanvas.h"
#include "printengine/visual/PzPreview.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace printengine;

namespace {

// A 2 x 2 sheet: labels 2 x 1 in, pitch 2.5 x 1.5 in, first at (0.5, 1).
std::unique_ptr<TPzLabelTemplateInfo> TwoByTwo(int across = 2, int down = 2) {
    // across and down are passed through unchecked, so tests can build grids of zero or negative
    // size. The expected positions are offset plus index times pitch: column 2 sits at 0.5 + 2.5 =
    // 3 inches and row 2 at 1 + 1.5 = 2.5 inches.
    auto p = std::make_unique<TPzLabelTemplateInfo>();
    TPzLabelTemplateInfo& t = *p;
    const auto in = TPzMeasurement::pzInches;
    t.SetNumLabelsHorz(across);
    t.SetNumLabelsVert(down);
    t.SetLabelWidth(in, 2);
    t.SetLabelHeight(in, 1);
    t.SetLabelSpacingHorz(in, 2.5);
    t.SetLabelSpacingVert(in, 1.5);
    t.SetOffsetX(in, 0.5);
    t.SetOffsetY(in, 1);
    t.SetPaperSize(TPzPaperSize::Letter);
    return p;
}

// Only number, page and corner are kept; label width and height are checked separately where a
// test needs them.
struct Placed {
    int Num;
    int Page;
    long double X, Y;
};

std::vector<Placed> Simplify(const std::vector<TPzLabelPlacement>& placements) {
    std::vector<Placed> out;
    for (const auto& p : placements)
        out.push_back({p.LabelNum, p.Page, p.Rect.Left, p.Rect.Top});
    return out;
}

// Exact comparison of long doubles is used; every expected coordinate here is a sum of halves,
// which binary floating point holds exactly.
bool operator==(const Placed& a, const Placed& b) {
    return a.Num == b.Num && a.Page == b.Page && a.X == b.X && a.Y == b.Y;
}

// Found by gtest through argument-dependent lookup, so a failing comparison of Placed lists prints
// readable entries instead of raw bytes.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << "#" << p.Num << " page " << p.Page << " at (" << static_cast<double>(p.X) << ", "
        << static_cast<double>(p.Y) << ")";
}

} // namespace

TEST(PzLabelGrid, WalksTheGridPageByPageInDrawingOrder) {
    struct Case {
        const char* name;
        int count;
        int startLabel;
        TPzLabelDrawOrder order;
        // Label numbers after which a page break is requested.
        std::set<int> newPageAfter;
        std::vector<Placed> expected;
    };
    const auto rows = TPzLabelDrawOrder::pzRows;
    const auto cols = TPzLabelDrawOrder::pzColumns;
    // The start-label case traces as follows: positions 1 to 4 fill page 1 and are skipped,
    // position 5 is page 2's first and 6 its second, so the single label lands at (3, 1) on page
    // 2.
    const std::vector<Case> cases = {
        {"a full page starts no new page",
         4,
         1,
         rows,
         {},
         {{1, 1, 0.5, 1}, {2, 1, 3, 1}, {3, 1, 0.5, 2.5}, {4, 1, 3, 2.5}}},
        {"a fifth label starts page 2 at the first position",
         5,
         1,
         rows,
         {},
         {{1, 1, 0.5, 1}, {2, 1, 3, 1}, {3, 1, 0.5, 2.5}, {4, 1, 3, 2.5}, {5, 2, 0.5, 1}}},
        {"columns go down first", 3, 1, cols, {}, {{1, 1, 0.5, 1}, {2, 1, 0.5, 2.5}, {3, 1, 3, 1}}},
        {"start label 3 fills positions 3 and 4", 2, 3, rows, {}, {{1, 1, 0.5, 2.5}, {2, 1, 3, 2.5}}},
        {"start label 3 with a third label goes on to page 2",
         3,
         3,
         rows,
         {},
         {{1, 1, 0.5, 2.5}, {2, 1, 3, 2.5}, {3, 2, 0.5, 1}}},
        {"start label past the page skips the whole page", 1, 6, rows, {}, {{1, 2, 3, 1}}},
        {"a requested page break moves the next label to a new page",
         3,
         1,
         rows,
         {1},
         {{1, 1, 0.5, 1}, {2, 2, 0.5, 1}, {3, 2, 3, 1}}},
        {"a page break after the last label starts no page", 1, 1, rows, {1}, {{1, 1, 0.5, 1}}},
        {"no labels", 0, 1, rows, {}, {}},
        {"a negative count draws nothing", -3, 1, rows, {}, {}},
    };
    // A fresh template is built for each case, so no case sees another's changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Simplify(LayoutLabels(*TwoByTwo(), c.order, c.count, c.startLabel, c.newPageAfter)),
                  c.expected);
    }
}

TEST(PzLabelGrid, ACountOfZeroOrLessAcrossOrDownIsAnEmptyGridNotAnEndlessRow) {
    // Each pair is non-positive in at least one direction, and the same template is checked both
    // through WalkLabelGrid and through LayoutLabels.
    for (auto [across, down] : {std::pair{-1, 2}, std::pair{2, -1}, std::pair{-2, -2}}) {
        SCOPED_TRACE(testing::Message() << across << " x " << down);
        int pages = 0;
        TPzLabelGridSteps steps;
        steps.DrawLabel = [](int, const TPzRect&) { return false; };
        // Counting NewPage calls shows that an empty grid starts no page at all, rather than
        // looping through an endless row.
        steps.NewPage = [&] { ++pages; };
        WalkLabelGrid(*TwoByTwo(across, down), TPzLabelDrawOrder::pzRows, 5, 1, steps);
        EXPECT_EQ(pages, 0);
        EXPECT_TRUE(LayoutLabels(*TwoByTwo(across, down), TPzLabelDrawOrder::pzRows, 5, 1).empty());
    }
}

TEST(PzLabelGrid, LabelHeightsAreAskedInColumnOrderOnly) {
    const auto tp = TwoByTwo();
    const TPzLabelTemplateInfo& t = *tp;
    std::vector<int> asked;
    std::vector<TPzRect> rects;
    TPzLabelGridSteps steps;
    // Each call packs its label number, column and row into one integer, so label 3 in column 2,
    // row 1 records 321. The callback answers a half-inch label height and a 0.75-inch vertical
    // step.
    steps.GetLabelHeight = [&](int num, int col, int row, long double& h, long double& v) {
        asked.push_back(num * 100 + col * 10 + row);
        h = 0.5;
        v = 0.75;
    };
    steps.DrawLabel = [&](int, const TPzRect& r) {
        rects.push_back(r);
        return false;
    };
    WalkLabelGrid(t, TPzLabelDrawOrder::pzRows, 2, 1, steps);
    // In row order the height callback is never called.
    EXPECT_TRUE(asked.empty());
    rects.clear();
    WalkLabelGrid(t, TPzLabelDrawOrder::pzColumns, 3, 1, steps);
    // Labels 1 and 2 go down column 1, then label 3 starts column 2 at row 1.
    EXPECT_EQ(asked, (std::vector<int>{111, 212, 321}));
    ASSERT_EQ(rects.size(), 3u);
    // The asked height and step go down the column; the next column starts at the offset.
    EXPECT_EQ(rects[1].Top, 1.75L);
    EXPECT_EQ(rects[1].Bottom, 2.25L);
    EXPECT_EQ(rects[2].Top, 1.0L);
    EXPECT_EQ(rects[2].Left, 3.0L);
}

// ---- on a preview's pages ----

namespace {

// A preview over the fake print server, and a label printer drawing into it.
struct LabelSheet : testing::Test {
    // Members initialise in declaration order, so the printer is installed before the preview is
    // created; previous keeps the old printer for the destructor.
    std::unique_ptr<platform::TPrinter> previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    std::unique_ptr<TPzPreview> preview = std::make_unique<TPzPreview>(nullptr);
    TPzLabelPrinter labels{nullptr};
    std::unique_ptr<TPzLabelTemplateInfo> sheet = TwoByTwo();

    // OutlinePrintable records whether the canvas's last object, when the handler runs, is
    // printable; it is false when there is no last object.
    struct Drawn {
        int Num;
        int Page;
        TPzRect Rect;
        bool OutlinePrintable;
    };
    std::vector<Drawn> drawn;

    LabelSheet() {
        labels.SetPreview(preview.get());
        labels.UseTemplate(sheet.get());
        labels.OnDrawLabel = [this](platform::TObject*, int num, TPzValueRect& rect, TPzCanvas& canvas) {
            const TPzBaseObject* last = canvas.LastObject();
            drawn.push_back(
                {num, preview->GetCurrentPageNum(), rect.GetAsInchRect(), last && last->GetPrintable()});
        };
    }
    ~LabelSheet() override {
        labels.SetPreview(nullptr);
        preview.reset();
        platform::SetPrinterObject(std::move(previous));
    }

    // Object ids of a page in drawing order.
    std::vector<int> Ids(int page) const {
        std::vector<int> ids;
        const TPzPage* p = preview->GetPage(page);
        // A missing page gives an empty list, since the loop condition checks p before use.
        for (int i = 0; p && i < p->GetCount(); ++i)
            ids.push_back(p->GetPzObject(i)->ObjectID());
        return ids;
    }
};

// Object ids as reported by ObjectID on preview pages; only these values are compared in the tests
// below.
constexpr int kText = 0, kRectangle = 2, kEllipse = 3, kRoundRect = 4, kRemoveClip = 9, kClipRect = 10,
              kClipRoundRect = 11, kClipEllipse = 12;

} // namespace

TEST_F(LabelSheet, LaysLabelsOutOnRealPagesWithScreenOnlyOutlines) {
    struct Case {
        const char* name;
        int count;
        int startLabel;
        TPzLabelDrawOrder order;
        std::set<int> newPageAfter;
        std::vector<Placed> expected;
        int pages;
    };
    const auto rows = TPzLabelDrawOrder::pzRows;
    const std::vector<Case> cases = {
        {"count 4", 4, 1, rows, {}, {{1, 1, 0.5, 1}, {2, 1, 3, 1}, {3, 1, 0.5, 2.5}, {4, 1, 3, 2.5}}, 1},
        {"count 5",
         5,
         1,
         rows,
         {},
         {{1, 1, 0.5, 1}, {2, 1, 3, 1}, {3, 1, 0.5, 2.5}, {4, 1, 3, 2.5}, {5, 2, 0.5, 1}},
         2},
        {"start label 3", 3, 3, rows, {}, {{1, 1, 0.5, 2.5}, {2, 1, 3, 2.5}, {3, 2, 0.5, 1}}, 2},
        {"new page after label 1", 2, 1, rows, {1}, {{1, 1, 0.5, 1}, {2, 2, 0.5, 1}}, 2},
        {"columns",
         3,
         1,
         TPzLabelDrawOrder::pzColumns,
         {},
         {{1, 1, 0.5, 1}, {2, 1, 0.5, 2.5}, {3, 1, 3, 1}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview->Clear();
        drawn.clear();
        labels.SetStartLabel(c.startLabel);
        labels.SetDrawOrder(c.order);
        // The fixture's recorder is wrapped so a case can call NewPage from inside the handler
        // right after its label number. It is put back after DrawLabels so the next case wraps the
        // plain recorder rather than a chain of wrappers.
        const auto draw = labels.OnDrawLabel;
        labels.OnDrawLabel = [&](platform::TObject* s, int num, TPzValueRect& rect, TPzCanvas& canvas) {
            draw(s, num, rect, canvas);
            if (c.newPageAfter.contains(num))
                labels.NewPage();
        };
        labels.DrawLabels(c.count);
        labels.OnDrawLabel = draw;
        std::vector<Placed> got;
        for (const Drawn& d : drawn) {
            got.push_back({d.Num, d.Page, d.Rect.Left, d.Rect.Top});
            // Each outline the handler sees is unprintable, and each label is 2 by 1 inches
            // wherever it lands.
            EXPECT_FALSE(d.OutlinePrintable) << "label " << d.Num;
            EXPECT_EQ(d.Rect.Right - d.Rect.Left, 2.0L);
            EXPECT_EQ(d.Rect.Bottom - d.Rect.Top, 1.0L);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(preview->GetNumPages(), c.pages);
        EXPECT_FALSE(preview->GetIsUpdating());
    }
}

TEST_F(LabelSheet, EachShapeRecordsItsOutlineClipAndClipRemoval) {
    struct Case {
        TPzLabelShape shape;
        bool clip;
        std::vector<int> ids;
    };
    // Each list reads: a clip removal, the outline shape, the matching clip when clipping is on,
    // and a clip removal after the label's content. An out-of-range shape is expected to fall back
    // to the rectangle ids.
    const std::vector<Case> cases = {
        {TPzLabelShape::pzLabelRect, true, {kRemoveClip, kRectangle, kClipRect, kRemoveClip}},
        {TPzLabelShape::pzLabelRoundRect, true, {kRemoveClip, kRoundRect, kClipRoundRect, kRemoveClip}},
        {TPzLabelShape::pzLabelEllipse, true, {kRemoveClip, kEllipse, kClipEllipse, kRemoveClip}},
        {TPzLabelShape::pzLabelEllipse, false, {kRemoveClip, kEllipse, kRemoveClip}},
        // A shape out of range (from memory, not from a file) outlines a rectangle.
        {static_cast<TPzLabelShape>(9), true, {kRemoveClip, kRectangle, kClipRect, kRemoveClip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        preview->Clear();
        // The printer draws from the template object it was given, so changing sheet affects the
        // next DrawLabels.
        sheet->LabelShape = c.shape;
        labels.SetClipLabels(c.clip);
        labels.DrawLabels(1);
        EXPECT_EQ(Ids(1), c.ids);
    }
}

TEST_F(LabelSheet, TheOutlineNeverMakesAnEarlierObjectUnprintable) {
    TPzCanvas& canvas = preview->Canvas();
    // The text is on the page before any label is drawn; afterwards exactly one object on the
    // page, the outline, is unprintable.
    TPzBaseObject* text = canvas.TextOut(1, 1, "kept", TPzMeasurement::pzInches);
    sheet->LabelShape = static_cast<TPzLabelShape>(9);
    labels.DrawLabels(1);
    EXPECT_TRUE(text->GetPrintable());
    const TPzPage* page = preview->GetPage(1);
    int unprintable = 0;
    for (int i = 0; i < page->GetCount(); ++i)
        unprintable += page->GetPzObject(i)->GetPrintable() ? 0 : 1;
    EXPECT_EQ(unprintable, 1);
}

TEST_F(LabelSheet, AnExceptionFromTheHandlerStillRestoresCanvasClipAndBatch) {
    TPzCanvas& canvas = preview->Canvas();
    canvas.Pen().SetColor(platform::clBlue);
    canvas.SetCoordsRelativeTo(TPzCoordsRelative::pzFromUserMargins);
    // The handler changes the pen and throws on label 2, so DrawLabels is left partway through the
    // second label.
    labels.OnDrawLabel = [&](platform::TObject*, int num, TPzValueRect&, TPzCanvas& c) {
        c.Pen().SetColor(platform::clLime);
        c.TextOut(0, 0, "card", TPzMeasurement::pzInches);
        if (num == 2)
            throw platform::Exception("card failed");
    };
    EXPECT_THROW(labels.DrawLabels(4), platform::Exception);
    // After the throw the preview is no longer updating, and the pen colour and coordinate mode
    // set before the call are back.
    EXPECT_FALSE(preview->GetIsUpdating());
    EXPECT_EQ(canvas.Pen().GetColor(), platform::clBlue);
    EXPECT_EQ(canvas.GetCoordsRelativeTo(), TPzCoordsRelative::pzFromUserMargins);
    // The second label's clip is removed after its content.
    EXPECT_EQ(Ids(1).back(), kRemoveClip);
    // The preview goes on working: a later call lays out again.
    labels.OnDrawLabel = nullptr;
    labels.DrawLabels(1);
    EXPECT_FALSE(preview->GetIsUpdating());
}

TEST_F(LabelSheet, PaperComesFromTheTemplateAndACustomPageKeepsItsSidesWhateverTheOrientation) {
    for (auto orientation : {TPzOrientation::pzPortrait, TPzOrientation::pzLandscape}) {
        preview->Clear();
        sheet->SetPaperSize(TPzPaperSize::Custom);
        sheet->SetPageExtent(TPzMeasurement::pzInches, PzSize(4, 6));
        sheet->Orientation = orientation;
        // Five labels on a four-label sheet make two pages, and the loop checks the size of every
        // page.
        labels.DrawLabels(5);
        for (int page = 1; page <= preview->GetNumPages(); ++page) {
            EXPECT_EQ(preview->GetPage(page)->PageSize().Width, 4.0L);
            EXPECT_EQ(preview->GetPage(page)->PageSize().Height, 6.0L);
        }
    }
    sheet->SetPaperSize(TPzPaperSize::A4);
    sheet->Orientation = TPzOrientation::pzLandscape;
    // Even with no labels, the call is expected to take the paper size and orientation from the
    // template.
    labels.DrawLabels(0);
    EXPECT_EQ(preview->GetPaperSize(), TPzPaperSize::A4);
    EXPECT_GT(preview->GetCurrentPage()->PageSize().Width, preview->GetCurrentPage()->PageSize().Height);
}

TEST_F(LabelSheet, NothingHappensWithoutATemplateOrWithAnEmptyGridAndAnErrorWithoutAPreview) {
    int before = 0;
    labels.BeforeDrawLabels = [&](platform::TObject*) { ++before; };
    // A negative count across makes the grid empty, and Custom_Template gives zero labels per
    // page; neither run calls BeforeDrawLabels or adds anything to the page.
    sheet->SetNumLabelsHorz(-2);
    labels.DrawLabels(3);
    labels.SetLabelTemplate(TPzLabelTemplate::Custom_Template);
    EXPECT_EQ(labels.GetLabelsPerPage(), 0);
    labels.DrawLabels(3);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(Ids(1), std::vector<int>{});

    // The scripted interaction records messages instead of showing them, so the missing-preview
    // error can be read back as text.
    auto script = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scope(script);
    labels.SetPreview(nullptr);
    labels.SetLabelTemplate(TPzLabelTemplate::L7160_Address);
    labels.DrawLabels(1);
    ASSERT_EQ(script->Calls.size(), 1u);
    EXPECT_NE(script->Calls[0].Text.find("The \"Preview\" property must be set to a TPzPreview component"),
              std::string::npos);
}

TEST_F(LabelSheet, TheCurrentTemplateFollowsTheListAndAFreedPreviewIsForgotten) {
    labels.SetLabelTemplate(TPzLabelTemplate::L7160_Address);
    ASSERT_NE(labels.CurrentTemplate(), nullptr);
    EXPECT_EQ(labels.CurrentTemplate()->GetTemplateId(), TPzLabelTemplate::L7160_Address);
    // Clearing the template list leaves no current template and zero labels per page; freeing the
    // preview clears the printer's pointer to it.
    labels.Templates().Clear();
    EXPECT_EQ(labels.CurrentTemplate(), nullptr);
    EXPECT_EQ(labels.GetLabelsPerPage(), 0);
    preview.reset();
    EXPECT_EQ(labels.GetPreview(), nullptr);
}

TEST_F(LabelSheet, PublishedTemplateAndPreviewPaperReadAndWriteAsText) {
    // Properties are set and read by name and text through the type-info routines; the label
    // printer's template is published under the name Template.
    platform::SetPropFromText(labels, "Template", "L7161_Address");
    EXPECT_EQ(labels.GetLabelTemplate(), TPzLabelTemplate::L7161_Address);
    ASSERT_NE(labels.CurrentTemplate(), nullptr);
    EXPECT_EQ(labels.CurrentTemplate()->GetTemplateId(), TPzLabelTemplate::L7161_Address);
    platform::SetPropFromText(*preview, "PaperSize", "Letter");
    EXPECT_EQ(preview->GetPaperSize(), TPzPaperSize::Letter);
    EXPECT_EQ(platform::GetPropAsText(*preview, "Orientation"), "pzPortrait");
}
