#include "printengine/visual/PzPreview.h"

#include "platform/widgets/ExtCtrls.h"
#include "printengine/visual/PzNavigator.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace printengine;

namespace {

// A linked control that writes down the notifications it gets.
class Listener : public platform::TCustomControl, public IPzPreviewListener {
public:
    using TCustomControl::TCustomControl;
    void PreviewMessage(int message) override { Messages.push_back(message); }
    std::vector<int> Messages;
};

struct PreviewFixture : testing::Test {
    platform::TPanel host{nullptr};
    TPzPreview preview{nullptr};
    PreviewFixture() {
        host.SetBounds(0, 0, 800, 600);
        preview.SetParent(&host);
    }
};

} // namespace

using PzPreviewZoom = PreviewFixture;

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
    preview.SetZoomStyle(TPzZoomStyle::pzFixedZoom);
    preview.SetZoom(395);
    preview.ZoomIn();
    EXPECT_EQ(preview.GetZoom(), 400);
    preview.SetZoom(12);
    preview.ZoomOut();
    EXPECT_EQ(preview.GetZoom(), 5);
}

TEST_F(PzPreviewZoom, LimitsClampTheZoomAndEachOther) {
    preview.SetZoom(1000);
    EXPECT_EQ(preview.GetZoom(), 400);
    preview.SetMaxZoom(2);
    EXPECT_EQ(preview.GetMaxZoom(), 5);
    EXPECT_EQ(preview.GetZoom(), 5);
    preview.SetMaxZoom(400);
    preview.SetZoom(50);
    preview.SetMinZoom(60);
    EXPECT_EQ(preview.GetZoom(), 60);
    preview.SetMinZoom(500);
    EXPECT_EQ(preview.GetMinZoom(), 400);
}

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
    const TPoint e = preview.PaperImage().GetPageExtent(96);
    EXPECT_EQ(e.X, 95);
    EXPECT_EQ(e.Y, 135);
}

TEST_F(PzPreviewZoom, FittingASheetWithoutExtentLeavesTheZoom) {
    preview.SetZoom(45);
    preview.SetPaperSizeInch(PzSize(0, 0));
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
    const auto middle = [&](TControlScrollBar& bar, int client) {
        return static_cast<double>(bar.GetPosition()) / (bar.GetRange() - client);
    };
    EXPECT_NEAR(middle(h, preview.GetClientWidth()), 0.5, 0.01);
    preview.SetZoom(250);
    EXPECT_NEAR(middle(h, preview.GetClientWidth()), 0.5, 0.01);
    EXPECT_NEAR(middle(v, preview.GetClientHeight()), 0.5, 0.01);
    EXPECT_GT(h.GetRange(), 2 * 96 * 8);
}

TEST_F(PzPreviewZoom, ThePapersLeftEdgeReadsZeroInches) {
    preview.SetBounds(0, 0, 400, 300);
    preview.SetZoom(100);
    const TRect r = preview.PaperImage().PageRect();
    EXPECT_EQ(r.Left, 30);
    const TPzPoint p = preview.PaperImage().XYtoInch(r.Left, r.Top + 96);
    EXPECT_EQ(p.X, 0.0L);
    EXPECT_EQ(p.Y, 1.0L);
}

using PzPreviewNotifications = PreviewFixture;

TEST_F(PzPreviewNotifications, NestedBatchesSendOneBeginAndOneEndAndNothingInside) {
    Listener linked(nullptr);
    linked.SetParent(&host);
    preview.AddAssociatedComponent(&linked);
    preview.AddAssociatedComponent(&linked);
    preview.BeginUpdate();
    preview.BeginUpdate();
    preview.NewPage();
    preview.SetZoom(77);
    preview.EndUpdate();
    preview.EndUpdate();
    EXPECT_EQ(linked.Messages, (std::vector<int>{PZ_BEGINUPDATE, PZ_ENDUPDATE}));
    linked.Messages.clear();
    preview.SetZoom(90);
    preview.NewPage();
    EXPECT_EQ(linked.Messages, (std::vector<int>{PZ_ZOOMCHANGED, PZ_NUMPAGESCHANGED, PZ_PAGENUMCHANGED}));
}

TEST_F(PzPreviewNotifications, OnlyLinkedControlsWithAParentAreToldAndAFreedOneIsForgotten) {
    Listener orphan(nullptr);
    preview.AddAssociatedComponent(&orphan);
    auto linked = std::make_unique<Listener>(nullptr);
    linked->SetParent(&host);
    preview.AddAssociatedComponent(linked.get());
    linked.reset();
    preview.SetZoom(60);
    EXPECT_TRUE(orphan.Messages.empty());
    preview.RemoveAssociatedComponent(&orphan);
}

// ---- navigator ----

struct PzNavigatorTest : PreviewFixture {
    TPzPageNavigator navigator{nullptr};
    PzNavigatorTest() {
        navigator.SetParent(&host);
        navigator.SetPreview(&preview);
    }
    bool On(TPzNavigateBtn kind) const { return navigator.Button(kind).GetEnabled(); }
};

TEST_F(PzNavigatorTest, ButtonsFollowThePageNumberAndTheZoomLimits) {
    using B = TPzNavigateBtn;
    EXPECT_FALSE(On(B::pzFirstPage) || On(B::pzPrevPage) || On(B::pzNextPage) || On(B::pzLastPage));
    preview.NewPage();
    preview.NewPage();
    preview.SetCurrentPageNum(2);
    EXPECT_TRUE(On(B::pzFirstPage) && On(B::pzPrevPage) && On(B::pzNextPage) && On(B::pzLastPage));
    navigator.Button(B::pzLastPage).Click();
    EXPECT_EQ(preview.GetCurrentPageNum(), 3);
    EXPECT_FALSE(On(B::pzNextPage) || On(B::pzLastPage));
    preview.SetZoom(400);
    EXPECT_FALSE(On(B::pzZoomIn));
    EXPECT_TRUE(On(B::pzZoomOut));
    navigator.Button(B::pzZoomOut).Click();
    EXPECT_EQ(preview.GetZoom(), 350);
    EXPECT_TRUE(On(B::pzZoomIn));
    preview.SetZoom(5);
    EXPECT_FALSE(On(B::pzZoomOut));
    EXPECT_TRUE(On(B::pzClear) && On(B::pzFitWidth) && On(B::pzActualSize));
}

TEST_F(PzNavigatorTest, TheWholeBarIsDisabledDuringABatch) {
    preview.BeginUpdate();
    EXPECT_FALSE(navigator.GetEnabled());
    preview.EndUpdate();
    EXPECT_TRUE(navigator.GetEnabled());
}

TEST_F(PzNavigatorTest, ClicksRunTheActionThenTellTheOwnerAndDoNothingWithoutAPreview) {
    std::vector<TPzNavigateBtn> clicked;
    navigator.OnClickButton = [&](platform::TObject*, TPzNavigateBtn b) { clicked.push_back(b); };
    navigator.Button(TPzNavigateBtn::pzActualSize).Click();
    EXPECT_EQ(preview.GetZoom(), 100);
    navigator.Button(TPzNavigateBtn::pzAddPage).Click();
    EXPECT_EQ(preview.GetNumPages(), 2);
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
    own.reset();
    EXPECT_EQ(navigator.GetPreview(), nullptr);
    EXPECT_FALSE(navigator.Button(TPzNavigateBtn::pzZoomIn).GetEnabled());
}

TEST_F(PzNavigatorTest, RowWidthCountsGapsBetweenGroupsOnly) {
    using B = TPzNavigateBtn;
    EXPECT_EQ(navigator.GetTotalWidth(), 466);
    const TPzNavButtonSet zoomAndFit = PzNavButton(B::pzZoomIn) | PzNavButton(B::pzZoomOut) |
                                       PzNavButton(B::pzActualSize) | PzNavButton(B::pzFitWidth) |
                                       PzNavButton(B::pzFitHeight) | PzNavButton(B::pzFitWholePage);
    navigator.SetVisibleButtons(zoomAndFit);
    // The first visible button has no gap before it, one between zoom and fit.
    EXPECT_EQ(navigator.GetTotalWidth(), 6 * 34 + 8);
    navigator.SetGroupButtons(false);
    EXPECT_EQ(navigator.GetTotalWidth(), 204);
    navigator.SetBounds(0, 0, 300, 46);
    EXPECT_EQ(navigator.Button(B::pzZoomIn).GetLeft(), 48);
    EXPECT_EQ(navigator.Button(B::pzFitWholePage).GetLeft(), 48 + 5 * 34);
    EXPECT_FALSE(navigator.Button(B::pzFirstPage).GetVisible());
}

TEST_F(PzNavigatorTest, HintsComeFromTheTableAndTheOwnersHandler) {
    EXPECT_EQ(navigator.Button(TPzNavigateBtn::pzDeletePage).GetHint(), "Delete Current Page");
    navigator.OnGetButtonHint = [](platform::TObject*, TPzNavigateBtn b, std::string& hint) {
        if (b == TPzNavigateBtn::pzClear)
            hint.clear();
    };
    navigator.Loaded();
    EXPECT_EQ(navigator.Button(TPzNavigateBtn::pzClear).GetHint(), "");
    EXPECT_EQ(navigator.Button(TPzNavigateBtn::pzFitWidth).GetHint(), "Fit Width");
}

TEST(PzNavigatorPictures, EveryButtonHasItsOwnPicture) {
    std::vector<QImage> seen;
    for (int i = 0; i < PzNavigateBtnCount; ++i) {
        const QImage img = PzNavButtonPicture(static_cast<TPzNavigateBtn>(i)).toImage();
        EXPECT_EQ(img.size(), QSize(24, 24));
        for (const QImage& other : seen)
            EXPECT_NE(img, other) << PzNavButtonPictureName(static_cast<TPzNavigateBtn>(i));
        seen.push_back(img);
    }
}
