/*
 * Unit tests for helper functions: field and token replacement, date and time formats, font style
 * letters, colour inversion, canvas kinds, system names and the error box. The outline helpers
 * draw onto a canvas subclass that records each call as a text line and keeps every point passed,
 * so a path can be compared call by call or indexed point by point. The error box is read back
 * from a scripted interaction that is installed for one test.
 */
#include "printengine/PzFuncs.h"
#include "platform/core/UserInteraction.h"
#include "printengine/PzErrors.h"

#include <gtest/gtest.h>
#include <memory>

using namespace printengine;
using platform::TCanvas;
using platform::TFontStyle;
using platform::TFontStyles;

namespace {

// Records the outline calls a helper makes, one line per call.
class TRecordingCanvas : public TCanvas {
public:
    TRecordingCanvas() : TCanvas(96, 96, platform::TCanvasKind::Bitmap) {}
    void MoveTo(int x, int y) override { Add("MoveTo", std::vector<TPoint>{{x, y}}); }
    void LineTo(int x, int y) override { Add("LineTo", std::vector<TPoint>{{x, y}}); }
    void Polygon(std::span<const TPoint> p) override { Add("Polygon", p); }
    void Polyline(std::span<const TPoint> p) override { Add("Polyline", p); }
    void PolyBezier(std::span<const TPoint> p) override { Add("PolyBezier", p); }
    void PolylineTo(std::span<const TPoint> p) override { Add("PolylineTo", p); }
    void PolyBezierTo(std::span<const TPoint> p) override { Add("PolyBezierTo", p); }
    // Records the destination origin and size, then the source origin and size, as four points,
    // and keeps the raster operation; it returns the source height.
    int StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const QImage&,
                      std::uint32_t rop) override {
        Add("StretchDIBits", std::vector<TPoint>{{x, y}, {w, h}, {sx, sy}, {sw, sh}});
        lastRop = rop;
        return sh;
    }

    std::vector<std::string> calls;
    std::vector<TPoint> points; // every point passed, in order
    std::uint32_t lastRop = 0;

private:
    void Add(const char* name, std::span<const TPoint> p) {
        std::string line = name;
        for (const TPoint& pt : p) {
            line += " " + std::to_string(pt.X) + "," + std::to_string(pt.Y);
            points.push_back(pt);
        }
        calls.push_back(line);
    }
};

// Nothing normalizes the struct, so the weekday is set by hand: 4 is Thursday, which ddd prints as
// Thu. The year counts from 1900 and the month from 0.
std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = 4;
    return t;
}

} // namespace

// In aabb, removing ab leaves ab, which is removed too, giving an empty string. In {A}{A}, the
// first {A} becomes A}{A and the search goes on past it to the second. An empty field changes
// nothing.
TEST(ReplaceStringFields, ReplacesEveryOccurrenceAndEnds) {
    struct Case {
        const char* text;
        const char* field;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"{PAGE}/{PAGE}", "{PAGE}", "3", "3/3"},
        {"no field", "{PAGE}", "3", "no field"},
        {"{PAGE}", "", "3", "{PAGE}"},
        {"aabb", "ab", "", ""}, // an occurrence formed by the replacement is replaced as well
        {"{PAGE}", "{PAGE}", "<{PAGE}>", "<{PAGE}>"}, // a replacement holding the field is not searched again
        {"x{P}y{P}z", "{P}", "{P}{P}", "x{P}{P}y{P}{P}z"},
        {"{A}{A}", "{A}", "A}{A", "A}{AA}{A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceStringFields(c.text, c.field, c.replacement), c.result)
            << c.text << " " << c.replacement;
}

TEST(Tokenize, ReplacesDateTimePageAndPageCount) {
    std::tm when = Moment(2026, 12, 10, 14, 5, 9);
    // mm right after hh means minutes and elsewhere means months: hh/mm gives 14/05 while
    // dd/mm/yyyy gives the month; nn is minutes as well.
    EXPECT_EQ(TokenizeAt("Page {PAGE} of {NUMPAGES}", 2, 5, "dd/mm/yyyy", "hh/mm", when), "Page 2 of 5");
    EXPECT_EQ(TokenizeAt("{DATE} {TIME}", 1, 1, "dd/mm/yyyy", "hh/mm", when), "10/12/2026 14/05");
    EXPECT_EQ(TokenizeAt("{TIME}", 1, 1, "dd/mm/yyyy", "h:nn:ss", when), "14:05:09");
    // A date that holds a token is not searched for it again.
    EXPECT_EQ(TokenizeAt("{DATE}", 1, 1, "'{DATE}'", "", when), "{DATE}");
    EXPECT_EQ(FormatDateTime("d/m/yy ddd mmm", when), "10/12/26 Thu Dec");
    EXPECT_EQ(FormatDateTime("\"dd\" yyyy", when), "dd 2026");
}

TEST(FontStyleText, WritesLettersAndReadsThemWithoutCase) {
    // Strike-out has no letter and is dropped, and the letters come out in b, i, u order.
    EXPECT_EQ(FontStyleToString({TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                 TFontStyle::fsStrikeOut}),
              "b,i,u");
    EXPECT_EQ(FontStyleToString({TFontStyle::fsBold, TFontStyle::fsUnderline}), "b,u");
    EXPECT_EQ(FontStyleToString({}), "");
    EXPECT_EQ(FontStyleFromString("B"), (TFontStyles{TFontStyle::fsBold}));
    EXPECT_EQ(FontStyleFromString("u,I"), (TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline}));
    // Letters are read in any case and any order; s, x and bold are not recognised.
    EXPECT_EQ(FontStyleFromString("s,x,bold"), TFontStyles{});
    EXPECT_EQ(FontStyleFromString(""), TFontStyles{});
}

TEST(PzDrawRoundRect, DrawsCornersAsCurvesFromThePen) {
    TRecordingCanvas canvas;
    // Corners of 20 × 20 take 10 pixels off each end of every edge. The path starts at (10, 0),
    // turns down the left edge, runs along the bottom, goes up the right and comes back, with a
    // curve at each corner.
    PzDrawRoundRect(canvas, 0, 0, 100, 50, 20, 20);
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"MoveTo 10,0", "PolyBezierTo 4,0 0,4 0,10", "LineTo 0,40",
                                        "PolyBezierTo 0,46 4,50 10,50", "LineTo 90,50",
                                        "PolyBezierTo 96,50 100,46 100,40", "LineTo 100,10",
                                        "PolyBezierTo 100,4 96,0 90,0", "LineTo 10,0"}));
    TRecordingCanvas square;
    PzDrawRoundRect(square, 0, 0, 10, 10, 0, 0);
    EXPECT_EQ(square.calls[1], "PolyBezierTo -1,0 0,-1 0,0"); // control points one pixel outside
}

TEST(PzDrawRoundRect, OversizedCornersNeverCrossTheOutline) {
    struct Case {
        int x1, y1, x2, y2, x3, y3;
    } cases[] = {
        {0, 0, 100, 50, 300, 300}, {0, 0, 100, 50, 150, 20},
        {10, 10, 11, 11, 40, 40},  {100, 50, 0, 0, 60, 60},
        {0, 0, 100, 50, -500, 30}, {-1000000000, -1000000000, 1000000000, 1000000000, INT32_MIN, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x3) + "x" + std::to_string(c.y3));
        TRecordingCanvas canvas;
        PzDrawRoundRect(canvas, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        // Start point and the ends of the straight edges (points 0, 4, 8, 12, 16 ...).
        const auto& p = canvas.points;
        // MoveTo gives one point, and each corner gives a three-point curve plus a one-point line,
        // so 1 + 4 × 4 = 17.
        ASSERT_EQ(p.size(), 17u);
        // The box may be given right to left or bottom to top, so its bounds are taken with min
        // and max.
        int left = std::min(c.x1, c.x2), right = std::max(c.x1, c.x2);
        int top = std::min(c.y1, c.y2), bottom = std::max(c.y1, c.y2);
        EXPECT_LE(p[0].X, p[15].X) << "top edge runs left to right";
        EXPECT_LE(p[3].Y, p[4].Y) << "left edge runs downwards";
        EXPECT_LE(p[7].X, p[8].X) << "bottom edge runs left to right";
        EXPECT_GE(p[11].Y, p[12].Y) << "right edge runs upwards";
        // Even with corners far larger than the box, with negative corners, or at the int limits
        // with a box two billion wide, these edge ends must stay within the box.
        for (size_t i : {0u, 3u, 4u, 7u, 8u, 11u, 12u, 15u}) {
            EXPECT_GE(p[i].X, left);
            EXPECT_LE(p[i].X, right);
            EXPECT_GE(p[i].Y, top);
            EXPECT_LE(p[i].Y, bottom);
        }
    }
}

TEST(PzDrawEllipse, FourCurvesWithRoundedControlOffsets) {
    TRecordingCanvas canvas;
    // The centre halves are rounded apart: 89 / 2 gives 44 at the start and 45 at the end, and 45
    // / 2 gives 22 on the left and 23 on the right.
    PzDrawEllipse(canvas, 0, 0, 89, 45); // 89 / 4.45 = 20, 45 / 4.45 = 10.1
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                                "MoveTo 44,0", "PolyBezierTo 20,0 0,10 0,22", "PolyBezierTo 0,35 20,45 44,45",
                                "PolyBezierTo 69,45 89,35 89,23", "PolyBezierTo 89,10 69,0 45,0"}));
}

TEST(PzDrawShapes, RectPolyShapesAndBitmaps) {
    TRecordingCanvas canvas;
    // The rectangle goes out as a six-point polygon that returns to the first corner and repeats
    // the second.
    PzDrawRect(canvas, {1, 2, 3, 4});
    EXPECT_EQ(canvas.calls.back(), "Polygon 1,2 3,2 3,4 1,4 1,2 3,2");

    const TPoint pts[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    const char* names[] = {"Polygon", "Polyline", "PolyBezier", "PolylineTo", "PolyBezierTo"};
    // Kinds 15 to 19 choose Polygon through PolyBezierTo, and the count is the last index used, so
    // a count of 1 draws two points.
    for (int kind = 15; kind <= 19; ++kind) {
        PzDrawPolyShape(kind, canvas, pts, 1);
        EXPECT_EQ(canvas.calls.back(), std::string(names[kind - 15]) + " 1,1 2,2");
    }
    // Kinds outside 15 to 19 and a negative count draw nothing, so the call count stays the same.
    size_t before = canvas.calls.size();
    PzDrawPolyShape(14, canvas, pts, 3);
    PzDrawPolyShape(20, canvas, pts, 3);
    PzDrawPolyShape(15, canvas, pts, -1);
    EXPECT_EQ(canvas.calls.size(), before);
    PzDrawPolyShape(16, canvas, pts, 99); // a count past the array draws the array
    EXPECT_EQ(canvas.calls.back(), "Polyline 1,1 2,2 3,3 4,4");

    platform::TBitmap empty;
    PrintBitmap(canvas, {0, 0, 10, 10}, empty);
    // before was taken ahead of the Polyline call, so exactly one more call means the empty bitmap
    // drew nothing.
    EXPECT_EQ(canvas.calls.size(), before + 1);
    platform::TBitmap bitmap(4, 3);
    canvas.SetCopyMode(platform::SRCAND);
    PrintBitmap(canvas, {10, 20, 50, 80}, bitmap);
    // The 40 × 60 destination is the rectangle's size, and the source is the whole 4 × 3 bitmap.
    EXPECT_EQ(canvas.calls.back(), "StretchDIBits 10,20 40,60 0,0 4,3");
    EXPECT_EQ(canvas.lastRop, platform::SRCAND);
    canvas.SetCopyMode(0x12345678);
    PrintBitmap(canvas, {10, 20, 50, 80}, bitmap);
    EXPECT_EQ(canvas.lastRop, platform::SRCCOPY);
}

TEST(PzColorsAndCanvasKinds, InvertAndPrinterTest) {
    // Each channel at or below 128 becomes 255 and each channel above 128 becomes 0, so 129, 0,
    // 200 turns into 0, 255, 0.
    EXPECT_EQ(InvertColor(platform::RGB(128, 128, 128)), platform::clWhite);
    EXPECT_EQ(InvertColor(platform::RGB(129, 0, 200)), platform::RGB(0, 255, 0));
    EXPECT_EQ(InvertColor(platform::clWhite), platform::clBlack);
    TRecordingCanvas bitmapCanvas;
    EXPECT_FALSE(IsPrinterCanvas(bitmapCanvas));
    struct TPrinterKind : TCanvas {
        TPrinterKind() : TCanvas(600, 600, platform::TCanvasKind::Printer) {}
    } printer;
    EXPECT_TRUE(IsPrinterCanvas(printer));
}

TEST(ReturnOSVersion, NamesByPlatformAndVersion) {
    EXPECT_EQ(ReturnOSVersion(0, 3, 10), "Windows 3.1x running Win32s");
    EXPECT_EQ(ReturnOSVersion(1, 3, 95), "Windows 95");
    EXPECT_EQ(ReturnOSVersion(1, 4, 90), "Windows ME");
    EXPECT_EQ(ReturnOSVersion(1, 4, 10), "Windows 98");
    EXPECT_EQ(ReturnOSVersion(2, 4, 0), "Windows NT");
    EXPECT_EQ(ReturnOSVersion(2, 5, 1), "Windows XP");
    EXPECT_EQ(ReturnOSVersion(2, 5, 0), "Windows 2000");
    EXPECT_EQ(ReturnOSVersion(3, 10, 0), "");
    EXPECT_EQ(ReturnOSVersion(), "Windows 2000"); // NT 10.0: the 7200 ppi layout, not the old 3600
}

TEST(ShowPzError, MessageBoxNamesTheSender) {
    auto scripted = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scope(scripted);
    TPzValue sender;
    // The expected text is the sender's class name and Error!, then two carriage returns, then the
    // message.
    ShowPzError(sender, "No preview");
    ASSERT_EQ(scripted->Calls.size(), 1u);
    EXPECT_EQ(scripted->Calls[0].Text, "TPzValue Error!\r\rNo preview");
    EXPECT_EQ(scripted->Calls[0].Flags & 0xF, platform::MB_OK);
}
