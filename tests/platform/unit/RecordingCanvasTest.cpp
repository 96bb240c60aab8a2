// The recording canvas writes down calls and keeps the canvas's state.
#include "platform/gui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <climits>

using namespace platform;

// The TRecordingCanvas test writes each call down as a text line together with the tools in use at
// that moment, so later pen changes do not alter earlier records.
TEST(RecordingCanvas, WritesDownEachCallWithItsArgumentsAndTools) {
    TRecordingCanvas canvas;
    canvas.Pen().SetColor(clRed);
    canvas.MoveTo(1, 2);
    canvas.LineTo(3, 4);
    canvas.Pen().SetColor(clBlue);
    canvas.Rectangle(Rect(0, 0, 10, 20));
    const TPoint points[] = {{5, 5}, {6, 6}, {7, 7}};
    canvas.PolyBezierTo(points);
    canvas.TextOut(5, 6, "Hi");
    const TRect clip = Rect(0, 0, 8, 9);
    const int advances[] = {4, 4};
    // The flags print as a number; a clip rect prints as four numbers, or four -1s when there is
    // none, followed by the advances.
    canvas.ExtTextOut(1, 1, ETO_CLIPPED, &clip, "ab", advances);
    canvas.ExtTextOut(1, 1, 0, nullptr, "");
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{
                                  "MoveTo(1,2)",
                                  "LineTo(3,4)",
                                  "Rectangle(0,0,10,20)",
                                  "PolyBezierTo(5,5,6,6,7,7)",
                                  "TextOut(5,6,\"Hi\")",
                                  "ExtTextOut(1,1,4,0,0,8,9,4,4,\"ab\")",
                                  "ExtTextOut(1,1,0,-1,-1,-1,-1,\"\")",
                              }));
    // Call 1 is the LineTo, drawn while the pen was still red.
    EXPECT_EQ(canvas.Calls()[1].Tools.PenColor, clRed);
    EXPECT_EQ(canvas.CallsNamed("Rectangle").at(0).Tools.PenColor, clBlue);
    // PolyBezierTo leaves the pen at its last point.
    EXPECT_EQ(canvas.GetPenPos(), (TPoint{7, 7}));
}

TEST(RecordingCanvas, MeasuresWithAMadeUpFaceWithoutFonts) {
    TRecordingCanvas canvas;
    canvas.Font().SetHeight(-10);
    // The made-up face is 5 units per character at height 10, so "abc" measures 15 by 10, with an
    // ascent of 8 and a descent of 2.
    EXPECT_EQ(canvas.TextExtent("abc"), (TSize{15, 10}));
    TTextMetric tm = canvas.GetTextMetrics();
    EXPECT_EQ(tm.tmAscent, 8);
    EXPECT_EQ(tm.tmDescent, 2);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 5);

    // Word breaking works on the same numbers: "aaaa bb" at 5 per character.
    TRect r = Rect(0, 0, 30, 0);
    // At 5 per character a 30-wide rect holds 6 characters; "aaaa bb" needs 35, so the break falls
    // after "aaaa" (20). "bb cc" (25) fits on the second line, and two lines of 10 give a height
    // of 20.
    EXPECT_EQ(canvas.DrawTextEx("aaaa bb cc", r, DT_WORDBREAK | DT_CALCRECT), 20);
    EXPECT_EQ(r, Rect(0, 0, 25, 20)); // "aaaa" / "bb cc"
    // 1040 is DT_WORDBREAK (16) plus DT_CALCRECT (1024).
    EXPECT_EQ(canvas.Lines(), (std::vector<std::string>{"DrawTextEx(0,0,30,0,1040,\"aaaa bb cc\")"}));
}

TEST(RecordingCanvas, FontsOfAnySizeMeasureWithoutOverflow) {
    TRecordingCanvas canvas;
    // Negating INT_MIN, or scaling any of these heights, would overflow; the test expects metrics
    // that stay ordered and widths held at INT_MAX.
    for (int height : {INT_MIN, INT_MAX, -INT_MAX}) {
        canvas.Font().SetHeight(height);
        const TTextMetric tm = canvas.GetTextMetrics();
        EXPECT_GE(tm.tmHeight, tm.tmAscent) << height;
        EXPECT_EQ(canvas.TextExtent("abc").cx, INT_MAX) << height;
        canvas.TextOut(0, 0, "abc");
    }
    canvas.Font().SetSize(INT_MIN);
    EXPECT_EQ(canvas.Font().GetHeight(), INT_MAX);
}

TEST(RecordingCanvas, KeepsMappingClipAndPathLikeARealCanvas) {
    TRecordingCanvas canvas(600, 600, TCanvasKind::Printer);
    EXPECT_EQ(canvas.Kind(), TCanvasKind::Printer);
    EXPECT_EQ(canvas.Font().GetPixelsPerInch(), 600);
    canvas.SetMapMode(MM_ANISOTROPIC);
    canvas.SetWindowExtEx(600, 600);
    canvas.SetViewportExtEx(300, 300);
    // The window extent is 600 and the viewport extent is 300, so points halve: (600,100) maps to
    // (300,50).
    EXPECT_EQ(canvas.LPtoDP(TPoint{600, 100}), (TPoint{300, 50}));

    canvas.BeginPath();
    canvas.Rectangle(0, 0, 200, 100);
    canvas.EndPath();
    TRegion region = canvas.PathToRegion();
    // The 200 by 100 logical rectangle becomes a 100 by 50 region in device units.
    EXPECT_EQ(region.Box(), Rect(0, 0, 100, 50));
    canvas.SelectClipRgn(&region);
    ASSERT_TRUE(canvas.GetClipRgn().has_value());
    int level = canvas.SaveDC();
    canvas.SelectClipRgn(nullptr);
    // Restoring the saved level brings back the clip that was cleared after SaveDC.
    canvas.RestoreDC(level);
    EXPECT_TRUE(canvas.GetClipRgn().has_value());
    EXPECT_EQ(canvas.Lines().at(7), "SelectClipRgn(0,0,100,50)");
    EXPECT_EQ(canvas.Lines().back(), "RestoreDC(1)");
}

TEST(RecordingCanvas, RealFontsWithoutAnApplicationAreAClearError) {
    TRecordingCanvas canvas;
    canvas.SetUseRealFonts(true);
    // Measuring with real fonts needs a running application; without one the call throws.
    EXPECT_THROW(canvas.TextExtent("x"), EInvalidOperation);
}
