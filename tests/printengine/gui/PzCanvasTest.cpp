/*
 * Tests the print engine's canvas, which records each drawing call as an object on the current
 * page of a page list instead of drawing it. For each test, the fixture installs a printer built
 * on a fake print backend and builds a page list with one page. It then restores the previous
 * printer after the list is gone. The tests check each object's kind and ID, its coordinates
 * converted to inches, and its attached pen, brush and font. They also cover text placement and
 * number formatting, text box heights, pen position, text measuring, and saving and loading canvas
 * properties.
 */
#include "printengine/PzCanvas.h"

#include "platform/gui/Printers.h"
#include "printengine/PzPageList.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

#include <functional>

using namespace printengine;
using namespace platform;
using M = TPzMeasurement;
constexpr auto inch = M::pzInches;

namespace {

class PzCanvasTest : public testing::Test {
protected:
    // The printer is replaced before the page list is built, so the list and its canvas are made
    // while the fake backend is installed. The printer handed back is kept for TearDown.
    void SetUp() override {
        previous =
            SetPrinterObject(std::make_unique<TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
        list = std::make_unique<TPzPageList>();
        list->AddPage();
    }
    void TearDown() override {
        // The list is released first, so it is destroyed while the fake printer is still in place.
        list.reset();
        SetPrinterObject(std::move(previous));
    }
    TPzCanvas& Canvas() { return list->Canvas(); }

    std::unique_ptr<TPrinter> previous;
    std::unique_ptr<TPzPageList> list;
};

// Checks all four edges to 1e-12, with each long double narrowed to double first.
void ExpectNear(const TPzRect& r, const TPzRect& expected, const char* what) {
    EXPECT_NEAR(static_cast<double>(r.Left), static_cast<double>(expected.Left), 1e-12) << what;
    EXPECT_NEAR(static_cast<double>(r.Top), static_cast<double>(expected.Top), 1e-12) << what;
    EXPECT_NEAR(static_cast<double>(r.Right), static_cast<double>(expected.Right), 1e-12) << what;
    EXPECT_NEAR(static_cast<double>(r.Bottom), static_cast<double>(expected.Bottom), 1e-12) << what;
}

} // namespace

TEST_F(PzCanvasTest, EachCallRecordsOneObjectInInchesWithItsResources) {
    TBitmap picture(QImage(192, 96, QImage::Format_RGB32));
    // Twips are 1440 to the inch, so the box runs from 0,0 to 1,1 inch and 720 is 0.5 inch, which
    // the Y3 check below expects.
    const TPzComplexCoords arc{0, 0, 1440, 1440, 1440, 720, 0, 720};
    // The RoundRect case expects 192 pixels to be 2 inches, so (192, 96) is (2, 1) inches.
    const TPzPolyPoints points{{96, 96}, {192, 96}, {192, 192}};
    // Bit 1 means a pen and bit 2 a brush. Text also sets 4, but fonts are checked by object type,
    // not by this bit.
    enum Takes { None = 0, PenOnly = 1, BrushPen = 3, Text = 7 };
    struct Case {
        const char* what;
        std::function<TPzBaseObject*(TPzCanvas&)> call;
        int id;
        TPzRect corners; // of two-corner shapes, inches
        int takes;
        // last tells whether the call becomes the canvas's LastObject. Path and clip calls leave
        // the marker line there.
        bool last;
    };
    // Units convert as 2540 to the inch, millimetres as 25.4 and centimetres as 2.54, so each
    // two-corner case ends at whole inches. The 192 by 96 picture drawn at scale 1 from (1, 1)
    // spans 1 to 3 across and 1 to 2 down.
    const Case cases[] = {
        {"Rectangle units",
         [](auto& c) { return c.Rectangle(0, 0, 2540, 2540, M::pzUnits); },
         2,
         {0, 0, 1, 1},
         BrushPen,
         true},
        {"Line mm",
         [](auto& c) { return c.Line(0, 0, 25.4L, 50.8L, M::pzMillimeters); },
         1,
         {0, 0, 1, 2},
         PenOnly,
         true},
        {"Ellipse cm",
         [](auto& c) { return c.Ellipse(2.54L, 0, 5.08L, 2.54L, M::pzCentimeters); },
         3,
         {1, 0, 2, 1},
         BrushPen,
         true},
        {"RoundRect pixels",
         [](auto& c) { return c.RoundRect(0, 0, 192, 96, 48, 48, M::pzPixels); },
         4,
         {0, 0, 2, 1},
         BrushPen,
         true},
        {"Arc twips", [&](auto& c) { return c.Arc(arc, M::pzTwips); }, 5, {0, 0, 1, 1}, BrushPen, true},
        {"Chord twips", [&](auto& c) { return c.Chord(arc, M::pzTwips); }, 6, {0, 0, 1, 1}, BrushPen, true},
        {"Pie twips", [&](auto& c) { return c.Pie(arc, M::pzTwips); }, 7, {0, 0, 1, 1}, BrushPen, true},
        {"StretchDraw",
         [&](auto& c) { return c.StretchDraw(1, 1, 3, 2, picture, inch); },
         13,
         {1, 1, 3, 2},
         None,
         true},
        {"Draw at scale 1",
         [&](auto& c) { return c.Draw(1, 1, picture, 1, inch); },
         13,
         {1, 1, 3, 2},
         None,
         true},
        {"TextOut twips",
         [](auto& c) { return c.TextOut(1440, 720, "Hi", M::pzTwips); },
         0,
         {1, 0.5L, 0, 0},
         Text,
         true},
        {"TextBox given height",
         [](auto& c) { return c.TextBox(0, 0, 2, 1, "box", inch); },
         14,
         {0, 0, 2, 1},
         Text,
         true},
        {"Polygon pixels", [&](auto& c) { return c.Polygon(points, M::pzPixels); }, 15, {}, BrushPen, true},
        {"Polyline", [&](auto& c) { return c.Polyline(points, M::pzPixels); }, 16, {}, PenOnly, true},
        {"PolyBezier", [&](auto& c) { return c.PolyBezier(points, M::pzPixels); }, 17, {}, PenOnly, true},
        {"PolylineTo", [&](auto& c) { return c.PolylineTo(points, M::pzPixels); }, 18, {}, PenOnly, true},
        {"PolyBezierTo", [&](auto& c) { return c.PolyBezierTo(points, M::pzPixels); }, 19, {}, PenOnly, true},
        {"BeginPath", [](auto& c) { return c.BeginPath(); }, 8, {}, None, false},
        {"StrokeAndFillPath", [](auto& c) { return c.StrokeAndFillPath(); }, 8, {}, None, false},
        {"RemoveClipRgn", [](auto& c) { return c.RemoveClipRgn(); }, 9, {}, None, false},
        {"SetClipRect mm",
         [](auto& c) { return c.SetClipRect(25.4L, 0, 50.8L, 25.4L, M::pzMillimeters); },
         10,
         {},
         None,
         false},
        {"SetClipRoundRect",
         [](auto& c) { return c.SetClipRoundRect(0, 0, 1, 1, 0.25L, 0.25L, inch); },
         11,
         {},
         None,
         false},
        {"SetClipEllipse", [](auto& c) { return c.SetClipEllipse(0, 0, 1, 1, inch); }, 12, {}, None, false},
    };
    TPzPage& page = *list->CurrentPagePtr();
    for (const Case& c : cases) {
        // A zero-length line before each case gives LastObject a known value, so cases that do not
        // replace it can be checked against it.
        TPzBaseObject* marker = Canvas().Line(0, 0, 0, 0, inch);
        const int before = page.GetCount();
        TPzBaseObject* object = c.call(Canvas());
        ASSERT_NE(object, nullptr) << c.what;
        EXPECT_EQ(page.GetCount(), before + 1) << c.what;
        // The new object goes at index before, which is the end of the page.
        EXPECT_EQ(page.GetPzObject(before), object) << c.what;
        EXPECT_EQ(object->ObjectID(), c.id) << c.what;
        EXPECT_EQ(Canvas().LastObject(), c.last ? object : marker) << c.what;
        if (auto* shape = dynamic_cast<TPzBaseSolidShape*>(object)) {
            const TPzRect r = shape->GetCoords(inch);
            // A text object (ID 0) has only a position, so only its left and top are compared:
            // 1440 and 720 twips give 1 and 0.5 inch.
            if (c.id == 0) {
                EXPECT_NEAR(static_cast<double>(r.Left), 1, 1e-12) << c.what;
                EXPECT_NEAR(static_cast<double>(r.Top), 0.5, 1e-12) << c.what;
            } else {
                ExpectNear(r, c.corners, c.what);
            }
        }
        if (auto* outline = dynamic_cast<TPzOutlineShape*>(object)) {
            // An outline shape must have a pen exactly when the case takes one. Polygon takes
            // BrushPen, so it needs both a pen and a brush.
            EXPECT_EQ(outline->Pen() != nullptr, (c.takes & PenOnly) != 0) << c.what;
        }
        if (auto* solid = dynamic_cast<TPzSolidShape*>(object)) {
            EXPECT_EQ(solid->Brush() != nullptr, (c.takes & 2) != 0) << c.what;
        }
        if (auto* text = dynamic_cast<TPzBaseTextObject*>(object)) {
            EXPECT_NE(text->Font(), nullptr) << c.what;
        }
        if (auto* visible = dynamic_cast<TPzVisibleObject*>(object)) {
            EXPECT_TRUE(visible->GetDraggable()) << c.what;
        }
    }
    // 25.4 to 50.8 mm across is 1 to 2 inches, and 0 to 25.4 mm down is 0 to 1 inch.
    auto* clip =
        static_cast<TPzBaseClipObject*>(Canvas().SetClipRect(25.4L, 0, 50.8L, 25.4L, M::pzMillimeters));
    ExpectNear(clip->GetClipCoords(), {1, 0, 2, 1}, "clip in inches");
    auto* polygon = static_cast<TPzPolyBaseObject*>(Canvas().Polygon(points, M::pzPixels));
    // The second point is (192, 96) pixels, so its X is 2 inches.
    EXPECT_NEAR(static_cast<double>(polygon->GetPoints(inch)[1].X), 2, 1e-12);
    auto* arcShape = static_cast<TPzComplexShape*>(Canvas().Arc(arc, M::pzTwips));
    EXPECT_NEAR(static_cast<double>(arcShape->GetCoords(inch).Y3), 0.5, 1e-12);
    // Equal pens, brushes and fonts are stored once.
    EXPECT_EQ(list->ResourceTable().Pens().Count(), 1);
    EXPECT_EQ(list->ResourceTable().Brushes().Count(), 1);
    EXPECT_EQ(list->ResourceTable().Fonts().Count(), 1);
}

TEST_F(PzCanvasTest, TextCallsPlaceAndTurnTheirText) {
    TPzCanvas& canvas = Canvas();
    auto* text = static_cast<TPzTextObject*>(canvas.TextOut(1, 1, "Hi", inch));
    // A plain TextOut has no clip, and its clip rect reads back as the PzNoClipRect constant.
    EXPECT_FALSE(text->HasClipRect());
    EXPECT_TRUE(EqualPzRects(text->GetClipRect(inch), PzNoClipRect));

    // RotateOut turns only that object's font. The next TextOut is back at angle 0.
    auto* turned = static_cast<TPzTextObject*>(canvas.RotateOut(1, 1, 90, "Up", inch));
    EXPECT_EQ(turned->Font()->GetAngle(), 90);
    auto* after = static_cast<TPzTextObject*>(canvas.TextOut(1, 1, "Flat", inch));
    EXPECT_EQ(after->Font()->GetAngle(), 0);

    // TextWidth hands back a value that the canvas reuses (see the test further down), so it is
    // read as inches at once.
    const long double width = canvas.TextWidth("Centre").GetAsInches();
    EXPECT_GT(width, 0);
    // With a width w placed at x 4, the centred text starts at 4 - w/2 and the right-aligned text
    // at 4 - w.
    auto* centred = static_cast<TPzTextObject*>(canvas.TextOutCenter(4, 1, "Centre", inch));
    EXPECT_NEAR(static_cast<double>(centred->GetX(inch)), static_cast<double>(4 - width / 2), 1e-12);
    auto* right = static_cast<TPzTextObject*>(canvas.TextOutRight(4, 1, "Centre", inch));
    EXPECT_NEAR(static_cast<double>(right->GetX(inch)), static_cast<double>(4 - width), 1e-12);

    const long double height = canvas.TextHeight("Centre").GetAsInches();
    // With a clip width of 1 at x 4, right-justified text gets a clip from 3 to 4 and starts at 4
    // - width. Centred text gets a clip from 3.5 to 4.5. Both clips are one text height tall.
    auto* clipped =
        static_cast<TPzTextObject*>(canvas.TextClipped(4, 1, "Centre", 1, TAlignment::taRightJustify, inch));
    EXPECT_NEAR(static_cast<double>(clipped->GetX(inch)), static_cast<double>(4 - width), 1e-12);
    ExpectNear(clipped->GetClipRect(inch), {3, 1, 4, 1 + height}, "right-justified clip");
    clipped = static_cast<TPzTextObject*>(canvas.TextClipped(4, 1, "Centre", 1, TAlignment::taCenter, inch));
    ExpectNear(clipped->GetClipRect(inch), {3.5L, 1, 4.5L, 1 + height}, "centred clip");

    struct Case {
        long double value;
        const char* pattern;
        const char* text;
    };
    // A comma groups thousands, 0 always shows a digit, and # shows one only when needed. With two
    // places, 1234567.891 rounds to .89, -1234.5 pads to .50, and 0.## prints 3 without a
    // fraction.
    const Case numbers[] = {{1234567.891L, "#,##0.00", "1,234,567.89"},
                            {-1234.5L, "#,##0.00", "-1,234.50"},
                            {2.5L, "0.##", "2.5"},
                            {3, "0.##", "3"},
                            {999, "#,##0", "999"}};
    for (const Case& c : numbers) {
        auto* number = static_cast<TPzTextObject*>(canvas.FloatOut(5, 1, c.value, c.pattern, inch));
        EXPECT_EQ(number->GetCaption(), c.text);
    }
}

TEST_F(PzCanvasTest, TextBoxesMeasureTheirHeightWhenAskedTo) {
    TPzCanvas& canvas = Canvas();
    const std::string words = "Several words that wrap inside a narrow box of text";
    // The wrapped height of the words in a box 1 inch wide, in inches.
    const long double height = canvas.TextBoxHeight(1, words, inch);
    EXPECT_GT(height, canvas.TextHeight("W").GetAsInches() * 2); // it wrapped
    // A bottom of 0 lets the box take the measured height, so its bottom lands at 1 + height.
    auto* box = static_cast<TPzTextBoxObject*>(canvas.TextBox(1, 1, 2, 0, words, inch));
    EXPECT_NEAR(static_cast<double>(box->GetY2(inch)), static_cast<double>(1 + height), 1e-9);
    EXPECT_NEAR(static_cast<double>(box->GetTextHeight()), static_cast<double>(height), 1e-9);
    // The default padding is one millimetre, 1/25.4 inch.
    EXPECT_NEAR(static_cast<double>(box->GetPadding()), 1 / 25.4, 1e-12);
    canvas.TextBoxVertAlignment = TPzVertAlignment::pzBottom;
    // With a bottom given and bottom alignment, the box keeps 5 as its bottom and still records
    // the measured text height.
    box = static_cast<TPzTextBoxObject*>(canvas.TextBox(1, 1, 2, 5, words, inch));
    EXPECT_EQ(box->GetY2(inch), 5);
    EXPECT_NEAR(static_cast<double>(box->GetTextHeight()), static_cast<double>(height), 1e-9);
    // Without word breaks the text takes fewer lines, so the same words measure lower.
    canvas.TextBoxWordBreak = false;
    EXPECT_LT(canvas.TextBoxHeight(1, words, inch), height);
}

TEST_F(PzCanvasTest, PenPositionMeasuringAndOneSavedState) {
    TPzCanvas& canvas = Canvas();
    canvas.MoveTo(10, 10, M::pzMillimeters);
    // LineTo starts where MoveTo left the pen and moves the pen to its end, here 20 mm.
    auto* line = static_cast<TPzLineObject*>(canvas.LineTo(20, 10, M::pzMillimeters));
    ExpectNear(line->GetCoords(M::pzMillimeters), {10, 10, 20, 10}, "LineTo");
    EXPECT_NEAR(static_cast<double>(canvas.GetPenPos(M::pzMillimeters).X), 20, 1e-12);

    // Both calls return the same TPzValue, so the second measure overwrites what first refers to.
    // Read a result before measuring again.
    TPzValue& first = canvas.TextWidth("a");
    const long double a = first.GetAsInches();
    TPzValue& second = canvas.TextWidth("a much longer text");
    EXPECT_EQ(&first, &second);
    EXPECT_GT(first.GetAsInches(), a);
    TBitmap picture(QImage(192, 96, QImage::Format_RGB32));
    // 192 by 96 pixels is 2 by 1 inches at 96 per inch.
    EXPECT_EQ(canvas.GraphicWidth(picture).GetAsInches(), 2);
    EXPECT_EQ(canvas.GraphicExtent(picture).Height().GetAsInches(), 1);

    // Save, set blue, save, set green and user margins, then one load: the pen comes back blue and
    // the coordinates come back relative to the page, as they were at both saves.
    canvas.SaveCanvasProperties();
    canvas.Pen().SetColor(0x0000FF);
    canvas.SaveCanvasProperties();
    canvas.Pen().SetColor(0x00FF00);
    canvas.SetCoordsRelativeTo(TPzCoordsRelative::pzFromUserMargins);
    canvas.LoadCanvasProperties();
    EXPECT_EQ(canvas.Pen().GetColor(), 0x0000FFu);
    EXPECT_EQ(canvas.GetCoordsRelativeTo(), TPzCoordsRelative::pzFromPage);

    // An empty name falls back to Arial, while the size is still applied.
    canvas.SetFontValues("", 14, clBlack, {});
    EXPECT_EQ(canvas.Font().GetName(), "Arial");
    EXPECT_EQ(canvas.Font().GetSize(), 14);
    // Half an inch at 96 pixels per inch is a 48-pixel font height.
    canvas.SetFontHeight(0.5L, inch);
    EXPECT_EQ(canvas.Font().GetHeight(), 48);

    // The canvas passes the compare setting on to the list's graphics table.
    canvas.SetCompareGraphics(false);
    EXPECT_FALSE(list->ResourceTable().Graphics().GetCompareGraphics());
    // Draggable applies to objects made after it is set.
    canvas.Draggable = false;
    EXPECT_FALSE(static_cast<TPzVisibleObject*>(canvas.Ellipse(0, 0, 1, 1, inch))->GetDraggable());
}
