// Real renders into a QImage, checked pixel by pixel where the drawing code
// counts pixels.
#include "platform/gui/Canvas.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace platform;

namespace platform {
// Lets gtest print a TRect in failure messages as (Left, Top, Right, Bottom).
void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
} // namespace platform

namespace {

// Each test gets a new 200 by 200 white image, a painter already begun on it, and a canvas at 96
// dots per inch over that painter.
class CanvasRender : public testing::Test {
protected:
    CanvasRender() : image_(200, 200, QImage::Format_RGB32) {
        image_.fill(Qt::white);
        painter_.begin(&image_);
        canvas_ = std::make_unique<TCanvas>(&painter_, 96, 96, TCanvasKind::Bitmap);
    }

    // The raster engine writes straight into the image, so it can be read
    // while the painter is active.
    const QImage& Image() const { return image_; }
    // Alpha is masked off so pixels compare against plain 0xRRGGBB values, such as kRed or 0 for
    // black.
    QRgb Pixel(int x, int y) { return Image().pixel(x, y) & 0xFFFFFF; }
    bool Blank(int x, int y) { return Pixel(x, y) == 0xFFFFFF; }
    // The smallest rectangle around every pixel that is not white (exclusive
    // right and bottom), empty when all are white.
    TRect Inked() {
        const QImage& img = Image();
        // The rectangle starts inverted, so the first inked pixel sets all four sides; if none is
        // inked it stays inverted and an empty TRect is returned.
        TRect r{img.width(), img.height(), 0, 0};
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    r.Left = std::min(r.Left, x);
                    r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x + 1);
                    r.Bottom = std::max(r.Bottom, y + 1);
                }
        return r.IsEmpty() ? TRect{} : r;
    }

    // Members are destroyed in reverse order: the canvas first, then the painter, which ends
    // painting, and the image last.
    QImage image_;
    QPainter painter_;
    std::unique_ptr<TCanvas> canvas_;
};

constexpr QRgb kRed = 0xFF0000;

} // namespace

TEST_F(CanvasRender, FilledRectangleLeavesOutItsRightAndBottomEdge) {
    canvas_->Brush().SetColor(clRed);
    canvas_->Pen().SetStyle(TPenStyle::psClear);
    // With the pen cleared, the fill covers columns 10..19 and rows 10..29.
    canvas_->Rectangle(10, 10, 20, 30);
    EXPECT_EQ(Inked(), Rect(10, 10, 20, 30));
    EXPECT_EQ(Pixel(19, 29), kRed);

    // With a pen the outline runs along the last pixels inside.
    canvas_->Pen().SetStyle(TPenStyle::psSolid);
    canvas_->Rectangle(50, 50, 60, 60);
    // The default pen is black and draws on the edge pixels 50 and 59, with the red brush inside.
    EXPECT_EQ(Pixel(50, 50), 0u);
    EXPECT_EQ(Pixel(59, 59), 0u);
    EXPECT_EQ(Pixel(55, 55), kRed);
    EXPECT_TRUE(Blank(60, 55));
    EXPECT_TRUE(Blank(55, 60));
}

TEST_F(CanvasRender, FillRectAndFrameRectCoverTheSamePixels) {
    canvas_->Brush().SetColor(clRed);
    canvas_->FillRect(Rect(10, 10, 20, 20));
    EXPECT_EQ(Inked(), Rect(10, 10, 20, 20));
    canvas_->Brush().SetColor(clBlack);
    // FrameRect draws in the brush colour, one pixel wide, inside 30..39, and leaves the middle
    // empty.
    canvas_->FrameRect(Rect(30, 30, 40, 40));
    EXPECT_EQ(Pixel(39, 39), 0u);
    EXPECT_TRUE(Blank(40, 39));
    EXPECT_TRUE(Blank(35, 35));
}

TEST_F(CanvasRender, PenOfWidthZeroOrOneIsOneDevicePixelAtAnyMapping) {
    for (int width : {0, 1}) {
        canvas_->Pen().SetWidth(width);
        // Width 0 draws at y 20 and width 1 at y 60.
        canvas_->MoveTo(10, 20 + width * 40);
        canvas_->LineTo(100, 20 + width * 40);
    }
    // The same pen under a mapping that shrinks six logical units to one pixel.
    canvas_->SetMapMode(MM_ANISOTROPIC);
    canvas_->SetWindowExtEx(600, 600);
    canvas_->SetViewportExtEx(96, 96);
    // The mapping scales by 96/600, so logical y 800 lands on pixel 128 and x 60..600 on 10..100.
    canvas_->MoveTo(60, 800);
    canvas_->LineTo(600, 800);
    for (int y : {20, 60, 128}) {
        EXPECT_EQ(Pixel(50, y), 0u) << y;
        EXPECT_TRUE(Blank(50, y - 1)) << y;
        EXPECT_TRUE(Blank(50, y + 1)) << y;
    }
    // A line leaves out its last pixel.
    EXPECT_EQ(Pixel(10, 20), 0u);
    EXPECT_EQ(Pixel(99, 20), 0u);
    EXPECT_TRUE(Blank(100, 20));
}

TEST_F(CanvasRender, ThickMitredPenAroundASixPointRectanglePolygonMakesNoSpike) {
    canvas_->Pen().SetWidth(6);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    const TPoint points[] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}, {150, 50}};
    // The closed rectangle is traced again along its first edge; the expected box shows no spike
    // at the corner.
    canvas_->Polygon(points);
    // Six pixels across the outline's pixels, square at the corners.
    EXPECT_EQ(Inked(), Rect(48, 48, 154, 154));
    EXPECT_EQ(Pixel(48, 48), 0u);
    EXPECT_EQ(Pixel(153, 48), 0u);
    EXPECT_TRUE(Blank(100, 100));
}

TEST_F(CanvasRender, TextHangsFromTheTopLeftOfItsCell) {
    canvas_->Font().SetName("Arial");
    canvas_->Font().SetHeight(-40);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    TTextMetric tm = canvas_->GetTextMetrics();
    canvas_->TextOut(20, 30, "H");
    TRect ink = Inked();
    // TextOut's y is the top of the cell, so the baseline lies one ascent below it.
    int baseLine = 30 + tm.tmAscent;
    EXPECT_GE(ink.Left, 20);
    EXPECT_LE(ink.Left, 26);
    EXPECT_GT(ink.Top, 30);                 // a capital stays below the cell's top
    EXPECT_NEAR(ink.Top, baseLine - 29, 2); // cap height of the face: 0.72 em
    EXPECT_NEAR(ink.Bottom, baseLine, 1);
}

TEST_F(CanvasRender, TextWithSolidBrushFillsItsCell) {
    canvas_->Font().SetHeight(-20);
    canvas_->Brush().SetColor(clRed);
    TSize extent = canvas_->TextExtent("Ab");
    canvas_->TextOut(10, 10, "Ab");
    // An opaque brush fills the whole cell that TextExtent reports, not just the glyphs.
    EXPECT_EQ(Inked(), Rect(10, 10, 10 + extent.cx, 10 + extent.cy));
}

TEST_F(CanvasRender, EscapementTurnsTextCounterClockwise) {
    canvas_->Font().SetHeight(-20);
    // Orientation is in tenths of a degree: 900 is a quarter turn.
    canvas_->Font().SetOrientation(900);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    TTextMetric tm = canvas_->GetTextMetrics();
    canvas_->TextOut(100, 150, "HHHH");
    TRect ink = Inked();
    // Reads upwards from the reference point; the cell lies to its right.
    EXPECT_LE(ink.Bottom, 151);
    EXPECT_LT(ink.Top, 150 - 40);
    EXPECT_GE(ink.Left, 100);
    EXPECT_LE(ink.Right, 100 + tm.tmHeight + 1);
}

TEST_F(CanvasRender, ClipRegionFromAnEllipsePathCutsDrawing) {
    canvas_->BeginPath();
    canvas_->Ellipse(0, 0, 100, 100);
    canvas_->EndPath();
    TRegion region = canvas_->PathToRegion();
    canvas_->SelectClipRgn(&region);
    canvas_->Brush().SetColor(clRed);
    canvas_->FillRect(Rect(0, 0, 200, 200));
    EXPECT_EQ(Pixel(50, 50), kRed);
    // Pixel (50, 1) lies just inside the top of the ellipse.
    EXPECT_EQ(Pixel(50, 1), kRed);
    EXPECT_TRUE(Blank(3, 3));   // outside the ellipse, inside its box
    EXPECT_TRUE(Blank(96, 96)); // likewise
    EXPECT_TRUE(Blank(150, 50));

    // Passing nullptr removes the clip, so the later fill outside the ellipse shows.
    canvas_->SelectClipRgn(nullptr);
    canvas_->FillRect(Rect(150, 150, 160, 160));
    EXPECT_EQ(Pixel(155, 155), kRed);
}

TEST_F(CanvasRender, IntersectClipRectTakesLogicalUnits) {
    canvas_->SetMapMode(MM_ANISOTROPIC);
    // Two logical units per pixel: the clip 20..40 becomes device 10..20.
    canvas_->SetWindowExtEx(2, 2);
    canvas_->SetViewportExtEx(1, 1);
    canvas_->IntersectClipRect(20, 20, 40, 40); // device 10..20
    canvas_->Brush().SetColor(clRed);
    canvas_->FillRect(Rect(0, 0, 400, 400));
    EXPECT_EQ(Inked(), Rect(10, 10, 20, 20));
}

TEST_F(CanvasRender, SixHundredUnitsPerInchMapOntoNinetySixPixelsPerInch) {
    canvas_->SetMapMode(MM_ANISOTROPIC);
    canvas_->SetWindowExtEx(600, 600);
    canvas_->SetViewportExtEx(96, 96);
    canvas_->SetViewportOrgEx(4, 2);
    canvas_->Pen().SetStyle(TPenStyle::psClear);
    canvas_->Brush().SetColor(clRed);
    canvas_->Rectangle(600, 600, 1200, 900); // one inch from the origin, one by half an inch
    // 600 * 96 / 600 = 96, plus origin 4 gives 100; y is 96 + 2 = 98. 1200 maps to 196 and 900 to
    // 146.
    EXPECT_EQ(Inked(), Rect(100, 98, 196, 146));
    EXPECT_EQ(canvas_->LPtoDP(TPoint{600, 600}), (TPoint{100, 98}));
    EXPECT_EQ(canvas_->DPtoLP(TPoint{100, 98}), (TPoint{600, 600}));

    // Half the viewport: a quarter-size page, as four pages on one sheet.
    canvas_->ScaleViewportExtEx(1, 2, 1, 2);
    EXPECT_EQ(canvas_->GetViewportExtEx(), (TSize{48, 48}));
    // The viewport extent drops to 48, so 600 maps to 48 + 4 = 52 and 48 + 2 = 50.
    EXPECT_EQ(canvas_->LPtoDP(TPoint{600, 600}), (TPoint{52, 50}));

    // Drawing with the painter itself lands where the canvas draws.
    EXPECT_EQ(canvas_->LogicalTransform().map(QPointF(600, 600)), QPointF(52, 50));

    // Back to one unit per pixel; the origin stays.
    canvas_->SetMapMode(MM_TEXT);
    // The origin stays: 10 + 4 = 14 and 10 + 2 = 12.
    EXPECT_EQ(canvas_->LPtoDP(TPoint{10, 10}), (TPoint{14, 12}));
}

TEST_F(CanvasRender, FontSizedAtTheLogicalResolutionScalesWithTheMapping) {
    canvas_->SetMapMode(MM_ANISOTROPIC);
    canvas_->SetWindowExtEx(600, 600);
    canvas_->SetViewportExtEx(96, 96);
    canvas_->Font().SetPixelsPerInch(600);
    canvas_->Font().SetSize(30);
    // 30 points at 600 per inch is 30 * 600 / 72 = 250 logical units, a negative height for an em
    // size.
    EXPECT_EQ(canvas_->Font().GetHeight(), -250);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    canvas_->TextOut(0, 0, "H");
    // 30 points at 96 pixels per inch is a 40-pixel em; a capital H 0.72 of it.
    TRect ink = Inked();
    EXPECT_NEAR(ink.Height(), 29, 2);
}

TEST_F(CanvasRender, StretchDrawFillsTheRectangleExactly) {
    QImage source(2, 2, QImage::Format_RGB32);
    source.fill(Qt::red);
    TBitmap bitmap(source);
    // A 2 by 2 source is stretched to 20 by 10 with no pixel outside or missing.
    canvas_->StretchDraw(Rect(10, 10, 30, 20), bitmap);
    EXPECT_EQ(Inked(), Rect(10, 10, 30, 20));
    EXPECT_EQ(Pixel(29, 19), kRed);
}

TEST_F(CanvasRender, OpenPathTakesEveryPrimitiveAndDrawsNothing) {
    canvas_->Brush().SetColor(clRed);
    canvas_->BeginPath();
    canvas_->MoveTo(10, 10);
    canvas_->LineTo(50, 10);
    canvas_->Rectangle(20, 20, 40, 40);
    canvas_->Font().SetHeight(-20);
    canvas_->TextOut(100, 100, "Hi");
    canvas_->EndPath();
    // Inside an open path every primitive only adds to the path, so the image stays white.
    EXPECT_EQ(Inked(), TRect{});
    TRect box = canvas_->PathToRegion().Box();
    EXPECT_EQ(box.Left, 10);
    EXPECT_EQ(box.Top, 10);
    // The box runs from the line's start at 10, 10 past the text drawn at 100, 100.
    EXPECT_GT(box.Right, 100);
    EXPECT_GT(box.Bottom, 110);
}

TEST_F(CanvasRender, StrokeAndFillPathClosesTheFigure) {
    canvas_->Brush().SetColor(clRed);
    canvas_->BeginPath();
    canvas_->MoveTo(10, 10);
    const TPoint points[] = {{60, 10}, {60, 60}, {10, 60}};
    canvas_->PolylineTo(points);
    canvas_->EndPath();
    canvas_->StrokeAndFillPath();
    EXPECT_EQ(Pixel(30, 30), kRed);
    // Stroking closes the figure, so the edge from (10, 60) back to (10, 10) is drawn at x 10.
    EXPECT_EQ(Pixel(10, 30), 0u); // the closing edge is stroked
}

TEST_F(CanvasRender, RestoreDCBringsBackPenMappingAndClip) {
    canvas_->Pen().SetColor(clRed);
    int level = canvas_->SaveDC();
    canvas_->Pen().SetColor(clBlue);
    canvas_->SetMapMode(MM_ANISOTROPIC);
    canvas_->SetViewportExtEx(2, 2);
    canvas_->IntersectClipRect(0, 0, 1, 1);
    EXPECT_TRUE(canvas_->RestoreDC(level));
    EXPECT_EQ(canvas_->Pen().GetColor(), clRed);
    EXPECT_EQ(canvas_->GetMapMode(), MM_TEXT);
    EXPECT_FALSE(canvas_->GetClipRgn().has_value());
    // With the saved state used up, RestoreDC(-1) fails.
    EXPECT_FALSE(canvas_->RestoreDC(-1));
    canvas_->MoveTo(10, 10);
    canvas_->LineTo(20, 10);
    // The line is red and lies outside the old 0..1 clip, so pen, mapping and clip were all
    // restored.
    EXPECT_EQ(Pixel(15, 10), kRed);
}

TEST_F(CanvasRender, DrawTextExBreaksWordsAndMeasures) {
    canvas_->Font().SetHeight(-16);
    TTextMetric tm = canvas_->GetTextMetrics();
    int word = canvas_->TextWidth("word");
    // Room for two words and a space plus one pixel, so three words wrap onto two lines.
    TRect r = Rect(0, 0, word * 2 + canvas_->TextWidth(" ") + 1, 0);
    int height = canvas_->DrawTextEx("word word word", r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 2 * tm.tmHeight);
    EXPECT_EQ(r.Bottom, 2 * tm.tmHeight);
    // With DT_CALCRECT the rectangle is shrunk to the widest line and its Bottom set to the text
    // height.
    EXPECT_EQ(r.Right, word * 2 + canvas_->TextWidth(" "));
    EXPECT_EQ(Inked(), TRect{}); // measuring draws nothing

    // A tab goes to the next stop of eight average characters.
    TRect t = Rect(0, 0, 200, 0);
    canvas_->DrawTextEx("a\tb", t, DT_EXPANDTABS | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(t.Right, 8 * tm.tmAveCharWidth + canvas_->TextWidth("b"));

    // The text is drawn inside its rectangle, centred.
    TRect box = Rect(20, 20, 180, 100);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    canvas_->DrawTextEx("Hello", box, DT_CENTER);
    TRect ink = Inked();
    // DT_CENTER centres the ink on (20 + 180) / 2 = 100.
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 3);
    EXPECT_GE(ink.Top, 20);
}

TEST_F(CanvasRender, ExtTextOutPlacesCharactersByTheAdvances) {
    canvas_->Font().SetHeight(-20);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    const int advances[] = {60, 60};
    canvas_->ExtTextOut(10, 10, 0, nullptr, "II", advances);
    TRect ink = Inked();
    // Each character is placed by its advance, not by its own width, so the two stems start 60
    // apart.
    EXPECT_NEAR(ink.Right - ink.Left, 60 + 3, 2); // two stems 60 apart
    const TRect clip = Rect(0, 0, 40, 200);
    canvas_->ExtTextOut(10, 50, ETO_CLIPPED, &clip, "II", advances);
    // The clip ends at x 40, so the second I, drawn at 70, is cut away.
    EXPECT_TRUE(Blank(72, 60));
}

TEST_F(CanvasRender, PieRunsCounterClockwiseFromStartToEnd) {
    canvas_->Brush().SetColor(clRed);
    canvas_->Pen().SetStyle(TPenStyle::psClear);
    // The arc runs counter-clockwise from the east radial (100, 50) to the north one (50, 0),
    // filling only the top-right quarter.
    canvas_->Pie(0, 0, 100, 100, 100, 50, 50, 0); // from east to north
    EXPECT_EQ(Pixel(75, 25), kRed);
    EXPECT_TRUE(Blank(25, 25));
    EXPECT_TRUE(Blank(75, 75));
    EXPECT_TRUE(Blank(25, 75));
}

TEST_F(CanvasRender, XorPenDrawnTwiceLeavesNoTrace) {
    canvas_->Pen().SetMode(TPenMode::pmXor);
    canvas_->Pen().SetColor(clWhite);
    for (int i = 0; i < 2; ++i) {
        canvas_->MoveTo(10, 10);
        canvas_->LineTo(50, 10);
        if (i == 0) {
            // White XOR white gives black on the first pass; the second pass restores white.
            EXPECT_EQ(Pixel(20, 10), 0u);
        }
    }
    EXPECT_EQ(Inked(), TRect{});
}

TEST_F(CanvasRender, PathOfLinesAndCurvesFromThePenPositionBecomesOneRegion) {
    // A rounded figure drawn the way outlines of rounded rectangles are drawn.
    canvas_->BeginPath();
    canvas_->MoveTo(20, 10);
    const TPoint corner1[] = {{14, 10}, {10, 14}, {10, 20}};
    canvas_->PolyBezierTo(corner1);
    canvas_->LineTo(10, 90);
    const TPoint rest[] = {{90, 90}, {90, 10}, {20, 10}};
    canvas_->PolylineTo(rest);
    canvas_->EndPath();
    TRegion region = canvas_->PathToRegion();
    EXPECT_EQ(region.Box(), Rect(10, 10, 90, 90));
    EXPECT_TRUE(region.Contains(50, 50));
    EXPECT_TRUE(region.Contains(11, 80));
    // The Bézier corner leaves the box corner out, and the right and bottom edges are exclusive.
    EXPECT_FALSE(region.Contains(10, 10)); // the rounded corner
    EXPECT_FALSE(region.Contains(90, 50)); // right edge left out
}

TEST_F(CanvasRender, CanvasOverAPainterWithItsOwnOffsetAndClipKeepsThem) {
    painter_.translate(50, 40);
    // The translation moves the clip to device 50..80 by 40..70.
    painter_.setClipRect(QRect(0, 0, 30, 30));
    {
        TCanvas inner(&painter_, 96, 96, TCanvasKind::Screen);
        inner.Brush().SetColor(clRed);
        inner.Pen().SetStyle(TPenStyle::psClear);
        inner.Rectangle(0, 0, 10, 10);
        // The inner canvas draws through the owner's translation.
        EXPECT_EQ(Inked(), Rect(50, 40, 60, 50));
        const TRegion wide = CreateRectRgn(0, 0, 200, 200);
        inner.SelectClipRgn(&wide); // still inside the owner's clip
        inner.FillRect(Rect(0, 0, 100, 100));
        // The wide clip is intersected with the owner's clip, not put in its place.
        EXPECT_EQ(Inked(), Rect(50, 40, 80, 70));
    }
    // The owner's painter is as it was.
    EXPECT_EQ(painter_.clipBoundingRect().toRect(), QRect(0, 0, 30, 30));
}

TEST_F(CanvasRender, DrawTextExAlignsLinesInTheRectangle) {
    canvas_->Font().SetHeight(-20);
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
    TRect right = Rect(0, 0, 190, 50);
    canvas_->DrawTextEx("Right", right, DT_RIGHT);
    EXPECT_NEAR(Inked().Right, 190, 3);
    // The image is reset to white so Inked sees only the second text.
    image_.fill(Qt::white);
    TRect middle = Rect(0, 100, 190, 200);
    TTextMetric tm = canvas_->GetTextMetrics();
    canvas_->DrawTextEx("Mid", middle, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    // DT_VCENTER puts the cell at the top plus half the spare height: 100 + (100 - tmHeight) / 2.
    int cellTop = 100 + (100 - tm.tmHeight) / 2;
    EXPECT_GE(Inked().Top, cellTop);
    EXPECT_LE(Inked().Bottom, cellTop + tm.tmHeight);
}

TEST(BitmapCanvas, DrawsOnItsOwnPixelsAndLeavesSharedCopiesAlone) {
    TBitmap bitmap(20, 20);
    TBitmap before;
    // Assigned before any drawing, so it must keep white pixels after the bitmap is painted.
    before.Assign(bitmap);
    bitmap.Canvas().Brush().SetColor(clRed);
    bitmap.Canvas().FillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(bitmap.Image().pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bitmap.Image().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(before.Image().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bitmap.Canvas().Kind(), TCanvasKind::Bitmap);

    // Drawing again after the pixels were read goes on where it left off.
    bitmap.Canvas().FillRect(Rect(10, 10, 12, 12));
    EXPECT_EQ(bitmap.Image().pixel(11, 11) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bitmap.Image().pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
}
