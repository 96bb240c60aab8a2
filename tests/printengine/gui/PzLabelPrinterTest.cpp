#include "printengine/visual/PzLabelPrinter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace printengine;

namespace {

// A 2 x 2 sheet: labels 2 x 1 in, pitch 2.5 x 1.5 in, first at (0.5, 1).
std::unique_ptr<TPzLabelTemplateInfo> TwoByTwo(int across = 2, int down = 2) {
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

bool operator==(const Placed& a, const Placed& b) {
    return a.Num == b.Num && a.Page == b.Page && a.X == b.X && a.Y == b.Y;
}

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
        std::set<int> newPageAfter;
        std::vector<Placed> expected;
    };
    const auto rows = TPzLabelDrawOrder::pzRows;
    const auto cols = TPzLabelDrawOrder::pzColumns;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Simplify(LayoutLabels(*TwoByTwo(), c.order, c.count, c.startLabel, c.newPageAfter)),
                  c.expected);
    }
}

TEST(PzLabelGrid, ACountOfZeroOrLessAcrossOrDownIsAnEmptyGridNotAnEndlessRow) {
    for (auto [across, down] : {std::pair{-1, 2}, std::pair{2, -1}, std::pair{-2, -2}}) {
        SCOPED_TRACE(testing::Message() << across << " x " << down);
        int pages = 0;
        TPzLabelGridSteps steps;
        steps.DrawLabel = [](int, const TPzRect&) { return false; };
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
    EXPECT_TRUE(asked.empty());
    rects.clear();
    WalkLabelGrid(t, TPzLabelDrawOrder::pzColumns, 3, 1, steps);
    EXPECT_EQ(asked, (std::vector<int>{111, 212, 321}));
    ASSERT_EQ(rects.size(), 3u);
    // The asked height and step go down the column; the next column starts at the offset.
    EXPECT_EQ(rects[1].Top, 1.75L);
    EXPECT_EQ(rects[1].Bottom, 2.25L);
    EXPECT_EQ(rects[2].Top, 1.0L);
    EXPECT_EQ(rects[2].Left, 3.0L);
}
