// One card's geometry: margin, fitting, cut and cut marks.
#include "app/CardDrawing.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

void ExpectRect(const TCardRect& r, long double l, long double t, long double rr, long double b) {
    EXPECT_NEAR(static_cast<double>(r.L), static_cast<double>(l), 0.01);
    EXPECT_NEAR(static_cast<double>(r.T), static_cast<double>(t), 0.01);
    EXPECT_NEAR(static_cast<double>(r.R), static_cast<double>(rr), 0.01);
    EXPECT_NEAR(static_cast<double>(r.B), static_cast<double>(b), 0.01);
}

TCardFitInput Input(TCardRect card, int w, int h, int mode) {
    TCardFitInput in;
    in.card = card;
    in.margin = 0;
    in.pictureLoaded = true;
    in.pictureWidth = w;
    in.pictureHeight = h;
    in.resizingMode = mode;
    return in;
}

} // namespace

TEST(CardGeometry, MarginAsPercentOrTenthsOfAMillimetre) {
    const TCardRect card{1000, 2000, 7000, 6000}; // 60 x 40 mm
    ExpectRect(InnerRect(card, 10, true), 1300, 2200, 6700, 5800);
    ExpectRect(InnerRect(card, 10, false), 1100, 2100, 6900, 5900);
    ExpectRect(InnerRect(card, 0, true), 1000, 2000, 7000, 6000);
}

TEST(CardGeometry, FittingModes) {
    const TCardRect portrait{0, 0, 4000, 6000};
    // Shrink: a 3000 x 2000 picture is drawn 4000 wide and 2666.67 high, centred.
    ExpectRect(FitCard(Input(portrait, 3000, 2000, rmShrink)).draw, 0, 1666.67L, 4000, 4333.33L);
    // Shrink of a tall picture on a wide card: centred across.
    ExpectRect(FitCard(Input({0, 0, 6000, 2000}, 100, 200, rmShrink)).draw, 2500, 0, 3500, 2000);
    // Stretch: the inner rectangle as it is.
    const TCardFit stretched = FitCard(Input(portrait, 3000, 2000, rmStretch));
    ExpectRect(stretched.draw, 0, 0, 4000, 6000);
    EXPECT_FALSE(stretched.crop);
    EXPECT_TRUE(stretched.drawPicture);
    // Crop of 1000 x 500 onto a square: columns 250 to 749, every row, whole rectangle.
    const TCardFit cut = FitCard(Input({0, 0, 3000, 3000}, 1000, 500, rmCrop));
    EXPECT_TRUE(cut.crop);
    EXPECT_EQ(cut.cropX1, 250);
    EXPECT_EQ(cut.cropX2, 750);
    EXPECT_EQ(cut.cropY1, 0);
    EXPECT_EQ(cut.cropY2, 500);
    ExpectRect(cut.draw, 0, 0, 3000, 3000);
    // Crop of a tall picture: the middle rows.
    const TCardFit tall = FitCard(Input({0, 0, 2000, 1000}, 400, 400, rmCrop));
    EXPECT_EQ(tall.cropY1, 100);
    EXPECT_EQ(tall.cropY2, 300);
    EXPECT_EQ(tall.cropX2, 400);
}

TEST(CardGeometry, EmptyInnerRectangleOrPictureDrawsNothingAndCutsKeepOnePixel) {
    // A margin larger than the card, a card of size 0: no picture, no division by zero.
    TCardFitInput big = Input({0, 0, 1000, 1000}, 100, 100, rmShrink);
    big.margin = 50;
    big.marginAsPercent = false;
    EXPECT_FALSE(FitCard(big).drawPicture);
    EXPECT_FALSE(FitCard(Input({0, 0, 0, 0}, 100, 100, rmCrop)).drawPicture);
    EXPECT_FALSE(FitCard(Input({0, 0, 1000, 1000}, 0, 0, rmCrop)).drawPicture);
    TCardFitInput none = Input({0, 0, 1000, 1000}, 0, 0, rmShrink);
    none.pictureLoaded = false;
    EXPECT_FALSE(FitCard(none).drawPicture);
    EXPECT_FALSE(NeedsTurn(100, 50, {0, 0, 0, 10}));
    // A sliver of a card keeps one column of a square picture.
    const TCardFit sliver = FitCard(Input({0, 0, 1, 100000}, 3, 3, rmCrop));
    EXPECT_GE(sliver.cropY2 - sliver.cropY1, 1);
    const TCardFit thin = FitCard(Input({0, 0, 100000, 1}, 3, 3, rmCrop));
    EXPECT_GE(thin.cropX2 - thin.cropX1, 1);
}

TEST(CardGeometry, TurnAndCutMarks) {
    EXPECT_TRUE(NeedsTurn(3000, 2000, {0, 0, 4000, 6000}));
    EXPECT_FALSE(NeedsTurn(3000, 2000, {0, 0, 6000, 4000}));
    EXPECT_FALSE(NeedsTurn(2000, 2000, {0, 0, 4000, 4000}));
    const auto marks = CutMarks({0, 0, 6000, 4000});
    EXPECT_EQ(marks[0].x2, 200); // horizontal ticks of 200
    EXPECT_EQ(marks[3].x1, 6000);
    EXPECT_EQ(marks[3].x2, 5800);
    EXPECT_NEAR(static_cast<double>(marks[4].y2), 266.67, 0.01); // vertical ones of 266.67
    EXPECT_NEAR(static_cast<double>(marks[7].y2), 4000 - 266.67, 0.01);
}
