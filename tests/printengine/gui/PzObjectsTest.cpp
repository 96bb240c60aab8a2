/*
 * Tests the drawing objects against a recording canvas that logs every device call as text with
 * its numbers. Sample builds any object from its id, 0 to 19, with inch coordinates that every
 * kind accepts; the tests draw it at a chosen ppi and page and compare the logged calls or their
 * names. Other tests cover rounding, printer-only visibility, offsets and bounding boxes. They
 * also cover pens, fonts and brushes shared and counted in the resource table, the bits sent for
 * pictures, saving and loading through a stream, and the object list's change notices.
 */
#include "printengine/PzObjects.h"

#include "platform/core/Streams.h"
#include "platform/gui/RecordingCanvas.h"
#include "printengine/PzPictures.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace printengine;
using platform::TCanvasKind;
using platform::TRecordingCanvas;
constexpr auto inch = TPzMeasurement::pzInches;

namespace {

// A zero ppiY means the same as ppiX. Page and pages fill {PAGE} and {NUMPAGES} in captions, so
// At(100, 100, 2, 5) turns the sample caption into P2/5.
TPzObjectDrawData At(int ppiX, int ppiY = 0, int page = 1, int pages = 1) {
    TPzObjectDrawData data;
    data.PpiX = ppiX;
    data.PpiY = ppiY ? ppiY : ppiX;
    data.PageNum = page;
    data.NumPages = pages;
    return data;
}

// Returns call names without arguments, for cases whose Bezier control points are not compared.
std::vector<std::string> Names(const TRecordingCanvas& canvas) {
    std::vector<std::string> names;
    for (const auto& call : canvas.Calls())
        names.push_back(call.Name);
    return names;
}

QImage Pixels(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The object of an id with coordinates every kind can draw: corners (0.1, 0.2)
// and (0.5, 0.6) inch, a corner or arc point (0.2, 0.2) and (0.5, 0.2), and
// three points.
std::unique_ptr<TPzBaseObject> Sample(int id, TPzResourceTable& table) {
    // An unknown id gives a null object, which every cast passes over, so Sample returns null.
    // Each cast matches only objects of that class or a subclass, so one object can take several
    // of the settings.
    auto object = CreatePzObject(id, &table);
    if (auto* shape = dynamic_cast<TPzBaseSolidShape*>(object.get()))
        shape->SetCoords(inch, PzRect(0.1L, 0.2L, 0.5L, 0.6L));
    if (auto* semi = dynamic_cast<TPzSemiComplexShape*>(object.get())) {
        semi->SetX3(inch, 0.2L);
        semi->SetY3(inch, 0.2L);
    }
    if (auto* complex = dynamic_cast<TPzComplexShape*>(object.get())) {
        complex->SetX4(inch, 0.5L);
        complex->SetY4(inch, 0.2L);
    }
    if (auto* poly = dynamic_cast<TPzPolyBaseObject*>(object.get()))
        poly->SetPoints(inch, {{0.1L, 0.1L}, {0.3L, 0.1L}, {0.3L, 0.4L}, {0.1L, 0.4L}});
    if (auto* clip = dynamic_cast<TPzBaseClipObject*>(object.get()))
        clip->SetClipCoords(PzRect(0.1L, 0.2L, 0.5L, 0.6L));
    if (auto* corner = dynamic_cast<TPzClipRoundRectObject*>(object.get()))
        corner->SetCorner(PzPoint(0.2L, 0.2L));
    if (auto* text = dynamic_cast<TPzBaseTextObject*>(object.get()))
        text->SetCaption("P{PAGE}/{NUMPAGES}");
    if (auto* box = dynamic_cast<TPzTextBoxObject*>(object.get()))
        box->SetAlignment(TAlignment::taCenter);
    if (auto* path = dynamic_cast<TPzPathObject*>(object.get()))
        path->SetPathType(TPzPathObjectType::pzStrokeAndFillPath);
    if (auto* picture = dynamic_cast<TPzGraphicObject*>(object.get())) {
        // The bitmap ends with this block, yet the draw tests still record its 40 by 30 size
        // later.
        platform::TBitmap bitmap(Pixels(40, 30, qRgb(200, 0, 0)));
        picture->SetGraphic(&bitmap);
    }
    return object;
}

} // namespace

TEST(PzObjectsTest, EveryObjectClassDrawsItsDeviceCalls) {
    // 0.1, 0.2, 0.5 and 0.6 in at 100 ppi are pixels 10, 20, 50 and 60. The polygon runs the four
    // corners, back to the first, and on to the second.
    const char* rect = "Polygon(10,20,50,20,50,60,10,60,10,20,50,20)";
    struct Case {
        int id;
        std::vector<std::string> lines; // a leading "names:" lists call names only
    } cases[] = {
        {0, {"ExtTextOut(10,20,4,-1,-1,-1,-1,\"P2/5\")"}},
        {1, {"MoveTo(10,20)", "LineTo(50,60)"}},
        {2, {rect}},
        {3,
         {"names:", "BeginPath", "MoveTo", "PolyBezierTo", "PolyBezierTo", "PolyBezierTo", "PolyBezierTo",
          "EndPath", "StrokeAndFillPath"}},
        {4,
         {"names:", "BeginPath", "MoveTo", "PolyBezierTo", "LineTo", "PolyBezierTo", "LineTo", "PolyBezierTo",
          "LineTo", "PolyBezierTo", "LineTo", "EndPath", "StrokeAndFillPath"}},
        {5, {"Arc(10,20,50,60,20,20,50,20)"}},
        {6, {"Chord(10,20,50,60,20,20,50,20)"}},
        {7, {"Pie(10,20,50,60,20,20,50,20)"}},
        {8, {"StrokeAndFillPath()"}},
        {9, {"SelectClipRgn()"}},
        {10, {"BeginPath()", rect, "EndPath()", "PathToRegion()", "SelectClipRgn(10,20,50,60)"}},
        {11,
         {"names:", "BeginPath", "MoveTo", "PolyBezierTo", "LineTo", "PolyBezierTo", "LineTo", "PolyBezierTo",
          "LineTo", "PolyBezierTo", "LineTo", "EndPath", "PathToRegion", "SelectClipRgn"}},
        {12,
         {"names:", "BeginPath", "MoveTo", "PolyBezierTo", "PolyBezierTo", "PolyBezierTo", "PolyBezierTo",
          "EndPath", "PathToRegion", "SelectClipRgn"}},
        {13, {"StretchDraw(10,20,50,60,40,30)"}},
        {14, {rect, "DrawTextEx(10,20,50,60,81,\"P2/5\")"}},
        {15, {"Polygon(10,10,30,10,30,40,10,40)"}},
        {16, {"Polyline(10,10,30,10,30,40,10,40)"}},
        {17, {"PolyBezier(10,10,30,10,30,40,10,40)"}},
        {18, {"PolylineTo(10,10,30,10,30,40,10,40)"}},
        {19, {"PolyBezierTo(10,10,30,10,30,40,10,40)"}},
    };
    for (const Case& c : cases) {
        TPzResourceTable table;
        auto object = Sample(c.id, table);
        ASSERT_TRUE(object) << c.id;
        EXPECT_EQ(object->ObjectID(), c.id);
        TRecordingCanvas canvas(100, 100);
        object->Draw(canvas, At(100, 100, 2, 5));
        if (!c.lines.empty() && c.lines[0] == "names:") {
            EXPECT_EQ(Names(canvas), std::vector<std::string>(c.lines.begin() + 1, c.lines.end())) << c.id;
        } else {
            EXPECT_EQ(canvas.Lines(), c.lines) << c.id;
        }
    }
    // Ids outside 0..19 create nothing.
    EXPECT_EQ(CreatePzObject(20, nullptr), nullptr);
    EXPECT_EQ(CreatePzObject(-1, nullptr), nullptr);
}

TEST(PzObjectsTest, ClipsOfRoundedAndEllipticShapesCoverTheirRectangle) {
    TPzResourceTable table;
    for (int id : {11, 12}) {
        TRecordingCanvas canvas(100, 100);
        Sample(id, table)->Draw(canvas, At(100));
        // The recorded call shows only the bounding rectangle, so the region itself is checked:
        // (30, 40) is its centre, and (11, 21) is one pixel inside the top-left corner, which the
        // rounding cuts off.
        EXPECT_EQ(canvas.Lines().back(), "SelectClipRgn(10,20,50,60)") << id;
        auto region = canvas.GetClipRgn();
        ASSERT_TRUE(region) << id;
        EXPECT_TRUE(region->Contains(30, 40)) << id;
        EXPECT_FALSE(region->Contains(11, 21)) << "the corner is cut off, id " << id;
    }
}

TEST(PzObjectsTest, PixelsAreRoundedHalvesToEvenPerAxis) {
    TPzResourceTable table;
    TPzLineObject line(&table);
    // (1, 1)-(2, 1) in; at 300 by 600 ppi only x halves, showing that each axis uses its own
    // resolution.
    line.SetCoords(inch, PzRect(1, 1, 2, 1));
    struct Case {
        int ppiX, ppiY;
        std::vector<std::string> lines;
    } cases[] = {
        {600, 600, {"MoveTo(600,600)", "LineTo(1200,600)"}},
        {300, 600, {"MoveTo(300,600)", "LineTo(600,600)"}},
    };
    for (const Case& c : cases) {
        TRecordingCanvas canvas(c.ppiX, c.ppiY);
        line.Draw(canvas, At(c.ppiX, c.ppiY));
        EXPECT_EQ(canvas.Lines(), c.lines);
    }
    // 1/128 in is 1.5 pixels at 192 ppi and 2.5 at 320 ppi; rounding half up would give 2 and 3,
    // while half to even gives 2 both times.
    line.SetCoords(inch, PzRect(1 / 128.0L, 0, 0, 0));
    EXPECT_EQ(line.CoordsAsPixels(192, 192).Left, 2) << "1.5 rounds to 2";
    EXPECT_EQ(line.CoordsAsPixels(320, 320).Left, 2) << "2.5 rounds to 2";
}

TEST(PzObjectsTest, NonPrintableObjectsStayOffPrinterCanvases) {
    TPzResourceTable table;
    // Every id records at least one call on the screen and bitmap canvases, so an empty printer
    // record means the object was skipped, not that it draws nothing.
    for (int id = 0; id <= 19; ++id) {
        auto object = Sample(id, table);
        object->SetPrintable(false);
        TRecordingCanvas screen(100, 100, TCanvasKind::Screen), bitmap(100, 100, TCanvasKind::Bitmap),
            printer(100, 100, TCanvasKind::Printer);
        object->Draw(screen, At(100));
        object->Draw(bitmap, At(100));
        object->Draw(printer, At(100));
        EXPECT_FALSE(screen.Calls().empty()) << id;
        EXPECT_FALSE(bitmap.Calls().empty()) << id;
        EXPECT_TRUE(printer.Calls().empty()) << id;
    }
}

TEST(PzObjectsTest, TextClipAndTextBoxPlacement) {
    TPzResourceTable table;
    TPzTextObject text(&table);
    text.SetCaption("Hi");
    // At 200 by 100 ppi the point (1, 1) in is (200, 100), and the clip (0.5, 0.5, 1.25, 1.5) in
    // is (100, 50, 250, 150), the last four numbers of the call.
    text.SetCoords(inch, PzRect(1, 1, 0, 0));
    text.SetClipRect(inch, PzRect(0.5L, 0.5L, 1.25L, 1.5L));
    TRecordingCanvas canvas(200, 100);
    text.Draw(canvas, At(200, 100));
    EXPECT_EQ(canvas.Lines(), std::vector<std::string>{"ExtTextOut(200,100,4,100,50,250,150,\"Hi\")"});

    TPzTextBoxObject box(&table);
    box.SetCoords(inch, PzRect(0, 0, 1, 1));
    // A 1 in box at 100 ppi spans 0..100; the 0.31 in text height is 31 pixels, so the middle
    // position starts at 69 div 2 = 34.
    box.SetTextHeight(0.31L);
    box.SetVertAlignment(TPzVertAlignment::pzMiddle);
    box.SetWordBreak(false);
    TRecordingCanvas boxCanvas(100, 100);
    box.Draw(boxCanvas, At(100));
    EXPECT_EQ(boxCanvas.Lines().back(), "DrawTextEx(0,34,100,100,64,\"\")")
        << "(100 - 31) div 2 below the top";

    box.SetVertAlignment(TPzVertAlignment::pzBottom);
    // A padding of 0.05 in is 5 pixels, shrinking the box to 5..95 on each side.
    box.SetPadding(0.05L);
    box.SetAlignment(TAlignment::taRightJustify);
    boxCanvas.Clear();
    box.Draw(boxCanvas, At(100));
    EXPECT_EQ(boxCanvas.Lines().back(), "DrawTextEx(5,74,95,95,66,\"\")");
}

TEST(PzObjectsTest, OffsetRulesPerClass) {
    TPzResourceTable table;
    int changes = 0;
    auto count = [&](platform::TObject*) { ++changes; };

    TPzRoundRectShape round(&table);
    round.SetCoords(inch, PzRect(1, 1, 2, 2));
    round.SetX3(inch, 0.25L);
    round.OnChange = count;
    // 25.4 and 50.8 mm are 1 and 2 in, which moves (1, 1, 2, 2) to (2, 3, 3, 4); the offset fires
    // OnChange once.
    round.OffsetObject(25.4L, 50.8L, TPzMeasurement::pzMillimeters);
    EXPECT_TRUE(EqualPzRects(round.GetCoords(inch), PzRect(2, 3, 3, 4)));
    EXPECT_EQ(round.GetX3(inch), 0.25L) << "the corner size stays";
    EXPECT_EQ(changes, 1);

    TPzPieShape pie(&table);
    // The pie takes two corners and then the arc points (0.5, 0) and (1, 0.5); an offset of (1, 2)
    // moves each of the four points by that amount once.
    pie.SetCoords(inch, PzComplexCoords(0, 0, 1, 1, 0.5L, 0, 1, 0.5L));
    pie.OffsetObject(1, 2, inch);
    TPzComplexCoords c = pie.GetCoords(inch);
    EXPECT_EQ(c.X3, 1.5L);
    EXPECT_EQ(c.Y3, 2) << "moved once";
    EXPECT_EQ(c.X4, 2);
    EXPECT_EQ(c.Y4, 2.5L);
    EXPECT_EQ(c.X2, 2);

    changes = 0;
    TPzTextObject clipped(&table), free(&table);
    clipped.OnChange = free.OnChange = count;
    clipped.SetClipRect(inch, PzRect(0, 0, 1, 1));
    // SetClipRect fired a change, so the count is reset; the text offsets below fire none, unlike
    // the round rectangle's.
    changes = 0;
    clipped.OffsetObject(0.5L, 0.25L, inch);
    free.OffsetObject(0.5L, 0.25L, inch);
    EXPECT_EQ(clipped.GetX(inch), 0.5L);
    EXPECT_TRUE(EqualPzRects(clipped.GetClipRect(inch), PzRect(0.5L, 0.25L, 1.5L, 1.25L)))
        << "the clip moves along";
    EXPECT_FALSE(free.HasClipRect()) << "no clip stays no clip";
    EXPECT_EQ(changes, 0);

    TPzPolylineObject poly(&table);
    poly.SetPoints(inch, {{0, 0}, {1, 1}});
    poly.OnChange = count;
    // The polyline moves each point, (1, 1) to (2, 2), again without OnChange.
    poly.OffsetObject(1, 1, inch);
    EXPECT_EQ(poly.GetPoints(inch)[1].X, 2);
    EXPECT_EQ(changes, 0);

    TPzClipRectObject clip(&table);
    clip.SetClipCoords(PzRect(0, 0, 1, 1));
    clip.OffsetObject(1, 1, inch);
    EXPECT_TRUE(EqualPzRects(clip.GetClipCoords(), PzRect(0, 0, 1, 1)))
        << "clips are measured from the page corner";
}

TEST(PzObjectsTest, BoundingRectangles) {
    TPzResourceTable table;
    auto corners = [](const TPzRectPoints& p) { return PzRectPointsToRect(p); };

    TPzLineObject line(&table);
    line.SetCoords(inch, PzRect(1, 1, 2, 1));
    // The line runs 100..200 on row 100; its box reaches 3 pixels past each end and each side.
    EXPECT_EQ(corners(line.BoundingRect(At(100))), (platform::TRect{97, 97, 203, 103}));

    // For these ids the box matches the sample corners 10, 20, 50 and 60 within a pixel.
    for (int id : {2, 3, 4, 13}) {
        auto object = Sample(id, table);
        auto* visible = dynamic_cast<TPzVisibleObject*>(object.get());
        platform::TRect box = corners(visible->BoundingRect(At(100)));
        EXPECT_NEAR(box.Left, 10, 1) << id;
        EXPECT_NEAR(box.Top, 20, 1) << id;
        EXPECT_NEAR(box.Right, 50, 1) << id;
        EXPECT_NEAR(box.Bottom, 60, 1) << id;
    }
    TPzTextObject text(&table);
    text.SetCaption("Wide text");
    text.SetCoords(inch, PzRect(1, 1, 0, 0));
    platform::TRect box = corners(text.BoundingRect(At(100)));
    // The text is placed by its point at pixel 100, so the box starts there and widens with the
    // caption.
    EXPECT_GE(box.Left, 100);
    EXPECT_GT(box.Right, box.Left + 20);
}

TEST(PzObjectsTest, SharedResourcesAreCountedAndReplacedSafely) {
    TPzResourceTable table;
    TPzPen red;
    red.SetColor(platform::clRed);
    TPzRectangleShape a(&table), b(&table);
    a.SetPen(table.AddPen(red));
    // Adding an equal pen returns the entry already in the table and raises its count to 2.
    b.SetPen(table.AddPen(red));
    ASSERT_EQ(a.Pen(), b.Pen());
    EXPECT_EQ(table.Pens().References().Get(0), "2");

    int changes = 0;
    a.OnChange = [&](platform::TObject*) { ++changes; };
    // GetPen hands out an edit copy; each setter on it fires OnChange and moves a onto its own
    // table entry, leaving b on the shared one.
    TPzPen* edit = a.GetPen();
    edit->SetWidth(3);
    edit->SetStyle(platform::TPenStyle::psDash); // the same copy, still alive
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(a.Pen()->GetWidth(), 3);
    EXPECT_EQ(a.Pen()->GetStyle(), platform::TPenStyle::psDash);
    EXPECT_EQ(a.Pen()->GetColor(), platform::clRed);
    EXPECT_EQ(b.Pen()->GetWidth(), 0) << "the other shape keeps the shared pen";
    EXPECT_EQ(table.Pens().IndexOf(*b.Pen()), 0);
    // Two entries remain: the shared original, now used by b alone, and a's width-3 dashed pen.
    EXPECT_EQ(table.Pens().References().Get(0), "1");
    EXPECT_EQ(table.Pens().Count(), 2) << "the intermediate width-3 solid pen was released";

    // Setting the pen back to the shared one merges the counts again.
    a.SetPen(b.Pen());
    EXPECT_EQ(a.Pen(), b.Pen());
    EXPECT_EQ(table.Pens().Count(), 1);
    EXPECT_EQ(table.Pens().References().Get(0), "2");
    EXPECT_EQ(a.GetPen()->GetWidth(), 0) << "the edit copy follows the new pen";

    TPzTextObject text(&table);
    TPzFont font;
    font.SetName("Arial");
    text.SetFont(table.AddFont(font));
    // With the text as its only user, editing the font still leaves one entry in the table.
    TPzFont* fontEdit = text.GetFont();
    fontEdit->SetSize(20);
    fontEdit->SetAngle(90);
    EXPECT_EQ(text.Font()->GetSize(), 20);
    EXPECT_EQ(text.Font()->GetAngle(), 90);
    EXPECT_EQ(table.Fonts().Count(), 1);

    TPzEllipseShape e(&table);
    // After two edits through GetBrush the table holds one brush.
    e.GetBrush()->SetColor(platform::clBlue);
    e.GetBrush()->SetStyle(platform::TBrushStyle::bsCross);
    EXPECT_EQ(e.Brush()->GetStyle(), platform::TBrushStyle::bsCross);
    EXPECT_EQ(table.Brushes().Count(), 1);
}

namespace {
// Keeps the depth of the pixels sent to the device.
class TDepthCanvas : public TRecordingCanvas {
public:
    using TRecordingCanvas::TRecordingCanvas;
    // Records the depth and the middle pixel of the bits, then forwards the call so it is still
    // logged.
    int StretchDIBits(int x, int y, int w, int h, int xs, int ys, int sw, int sh, const QImage& bits,
                      std::uint32_t rop) override {
        depth = bits.depth();
        colour = bits.pixel(bits.width() / 2, bits.height() / 2);
        return TRecordingCanvas::StretchDIBits(x, y, w, h, xs, ys, sw, sh, bits, rop);
    }
    int depth = 0;
    QRgb colour = 0;
};
} // namespace

TEST(PzObjectsTest, PicturesReachThePrinterAsBitsJpegAtFullDepth) {
    TPzResourceTable table;
    // A red and green gradient across the 64 by 48 picture, with blue fixed at 77.
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, 77));
    TJPEGImage jpeg;
    jpeg.Assign(platform::TBitmap(photo));

    TPzGraphicObject picture(&table);
    picture.SetCoords(inch, PzRect(0, 0, 1, 1));
    picture.SetGraphic(&jpeg);
    // The JPEG reports 8-bit pixels, yet the printer must receive bits of at least 24-bit depth.
    EXPECT_EQ(picture.GetPixelFormat(), platform::TPixelFormat::pf8bit);
    TDepthCanvas printer(300, 300, TCanvasKind::Printer);
    picture.Draw(printer, At(300));
    // 1 in at 300 ppi is 300 pixels, stretched from the 64 by 48 source.
    EXPECT_EQ(printer.Lines(),
              std::vector<std::string>{"StretchDIBits(0,0,300,300,0,0,64,48,64,48,13369376)"});
    EXPECT_GE(printer.depth, 24) << "a photograph is not reduced to 256 colours";

    platform::TBitmap gray(Pixels(10, 10, qRgb(90, 90, 90)));
    // An 8-bit bitmap with the SRCAND copy mode: both must reach the printer unchanged.
    gray.SetPixelFormat(platform::TPixelFormat::pf8bit);
    TPzGraphicObject bitmapObject(&table);
    bitmapObject.SetCoords(inch, PzRect(0, 0, 1, 1));
    bitmapObject.SetGraphic(&gray);
    bitmapObject.SetCopyMode(platform::SRCAND);
    TDepthCanvas printer2(300, 300, TCanvasKind::Printer);
    bitmapObject.Draw(printer2, At(300));
    EXPECT_EQ(printer2.depth, 8) << "a bitmap keeps its own pixel format";
    EXPECT_EQ(printer2.GetCopyMode(), platform::SRCAND);

    TPzGraphicObject empty(&table);
    TRecordingCanvas canvas;
    empty.Draw(canvas, At(96));
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(PzObjectsTest, ValueListsRoundTripEveryClass) {
    TPzResourceTable table;
    for (int id = 0; id <= 19; ++id) {
        // One table serves all 20 ids, and each copy is created and loaded against it.
        auto original = Sample(id, table);
        original->SetUserId(id * 10);
        if (auto* shape = dynamic_cast<TPzSolidShape*>(original.get())) {
            TPzPen pen;
            pen.SetColor(platform::clGreen);
            pen.SetWidth(2);
            shape->SetPen(table.AddPen(pen));
            TPzBrush brush;
            brush.SetColor(platform::clYellow);
            shape->SetBrush(table.AddBrush(brush));
        }
        platform::TMemoryStream stream;
        original->SaveToStream(stream);
        stream.SetPosition(0);
        // The stream starts with the object id, read here the way a loader would read it before
        // creating the object.
        int storedId = TPzReader(stream).ReadInteger();
        ASSERT_EQ(storedId, id);
        auto copy = CreatePzObject(storedId, &table);
        copy->LoadFromStream(stream);
        EXPECT_EQ(copy->GetUserId(), id * 10);
        // Nothing is left in the stream, so the load reads exactly what the save wrote.
        EXPECT_EQ(stream.Remaining(), 0) << id;

        TRecordingCanvas a(100, 100), b(100, 100);
        original->Draw(a, At(100, 100, 2, 5));
        copy->Draw(b, At(100, 100, 2, 5));
        EXPECT_EQ(a.Lines(), b.Lines()) << id;
        // The pen colour of the first call is compared as well, so the green pen set on shapes is
        // checked.
        if (!a.Calls().empty() && !b.Calls().empty()) {
            EXPECT_EQ(a.Calls()[0].Tools.PenColor, b.Calls()[0].Tools.PenColor) << id;
        }
    }
}

TEST(PzObjectsTest, ObjectListHooksChangesAndClampsInserts) {
    TPzResourceTable table;
    TPzBaseObjectList list;
    int changes = 0;
    list.OnChange = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    };
    list.AddObject(std::make_unique<TPzLineObject>(&table));
    // Index -5 is clamped to the front and 99 to the end, giving ellipse (id 3), line, text (id
    // 0).
    list.InsertObject(-5, std::make_unique<TPzEllipseShape>(&table));
    list.InsertObject(99, std::make_unique<TPzTextObject>(&table));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.GetObject(0)->ObjectID(), 3);
    EXPECT_EQ(list.GetObject(2)->ObjectID(), 0);
    // A change inside an object held by the list reaches the list's OnChange, with the list as the
    // sender.
    static_cast<TPzTextObject*>(list.GetObject(2))->SetCaption("x");
    EXPECT_EQ(changes, 4);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.GetObject(2), platform::EListError);
}

TEST(PzObjectsTest, AssignCopiesPrintableOfPlainObjectsOnly) {
    TPzResourceTable table;
    TPzPathObject hidden(&table), path(&table);
    hidden.SetPrintable(false);
    path.Assign(hidden);
    EXPECT_FALSE(path.GetPrintable());

    TPzRectangleShape hiddenRect(&table), rect(&table);
    hiddenRect.SetPrintable(false);
    rect.Assign(hiddenRect);
    EXPECT_TRUE(rect.GetPrintable()) << "visible objects copy nothing";

    platform::TPen pen;
    EXPECT_THROW(pen.Assign(path), platform::EConvertError)
        << "a drawing object goes only into a drawing object";
}

TEST(PzObjectsTest, HorizontalAndVerticalResolutionsApplyPerAxis) {
    struct Case {
        int id;
        std::string last;
    } cases[] = {
        {1, "LineTo(100,60)"},
        {2, "Polygon(20,20,100,20,100,60,20,60,20,20,100,20)"},
        {5, "Arc(20,20,100,60,40,20,100,20)"},
        {10, "SelectClipRgn(20,20,100,60)"},
        {13, "StretchDraw(20,20,100,60,40,30)"},
        {15, "Polygon(20,10,60,10,60,40,20,40)"},
    };
    for (const Case& c : cases) {
        TPzResourceTable table;
        // At 200 by 100 ppi x doubles while y does not: 0.1 and 0.5 in across become 20 and 100,
        // and 0.2 and 0.6 in down become 20 and 60; the picture's own 40 by 30 size stays.
        TRecordingCanvas canvas(200, 100);
        Sample(c.id, table)->Draw(canvas, At(200, 100));
        ASSERT_FALSE(canvas.Calls().empty()) << c.id;
        EXPECT_EQ(canvas.Lines().back(), c.last) << c.id;
    }
}
