/*
 * Records drawing calls as objects on the page list's current page instead of painting them. Each
 * drawing call checks that a page exists and builds a typed object with coordinates in the
 * caller's measurement. It copies the current brush, pen or font into entries of the shared
 * resource table and adds the object through Record. Measuring calls write into one shared extent
 * object that the next call overwrites. The pen position is kept in inches, and one set of canvas
 * properties can be saved and restored.
 */
#include "printengine/PzCanvas.h"

#include "platform/core/SysUtils.h"
#include "printengine/PzConst.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzPageList.h"

#include <algorithm>
#include <cmath>

namespace printengine {

using platform::Round32;
using M = TPzMeasurement;

namespace {

// The class library's number patterns as far as captions use them: digits
// after the point ('0' always shown, '#' only when not zero) and a ','
// before the point for thousands separators. C locale.
std::string FormatPattern(long double value, const std::string& pattern) {
    // With no point, substr(0, npos) below is the whole pattern and no decimals are formatted.
    const auto point = pattern.find('.');
    int required = 0, optional = 0;
    if (point != std::string::npos)
        for (size_t i = point + 1; i < pattern.size(); ++i) {
            if (pattern[i] == '0')
                ++required;
            else if (pattern[i] == '#')
                ++optional;
        }
    const bool thousands = pattern.substr(0, point).find(',') != std::string::npos;
    // Formatting uses the full count of decimals; optional ones are trimmed afterwards.
    std::string text = platform::FormatFloatFixed(value, required + optional);
    if (optional > 0) {
        const auto dot = text.find('.');
        size_t keep = text.size();
        // Trailing zeros are dropped only among the optional digits: with "0.0#", 2.5 becomes
        // "2.50" and then "2.5".
        while (keep > dot + 1 + required && text[keep - 1] == '0')
            --keep;
        // If every decimal is dropped, the point goes too: "0.##" turns "3.00" into "3".
        if (keep == dot + 1)
            --keep;
        text.resize(keep);
    }
    if (thousands) {
        const size_t start = text[0] == '-' ? 1 : 0;
        // min turns npos, for text without a point, into the text's length.
        const size_t end = std::min(text.find('.'), text.size());
        std::string grouped = text.substr(0, start);
        for (size_t i = start; i < end; ++i) {
            // A comma goes before each digit with a multiple of three digits after it: "1234.5"
            // with "#,##0.0#" gives "1,234.5".
            if (i > start && (end - i) % 3 == 0)
                grouped += ',';
            grouped += text[i];
        }
        text = grouped + text.substr(end);
    }
    return text;
}

} // namespace

TPzCanvasSavedValues::TPzCanvasSavedValues() {
    // The saved brush starts clear, like the canvas's own, so loading before any save still gives
    // a clear brush.
    Brush.SetStyle(platform::TBrushStyle::bsClear);
}

const platform::TClassInfo& TPzCanvas::StaticClassInfo() {
    using P = platform::Published<TPzCanvas>;
    // CompareGraphics is not canvas state: its getter and setter forward to the resource table's
    // graphics.
    static const platform::TClassInfo info{
        "TPzCanvas",
        &TPersistent::StaticClassInfo(),
        {
            P::Enumeration<TPzCoordsRelative>(
                "CoordsRelativeTo",
                {"pzFromPage", "pzFromPrinterMargins", "pzFromUserMargins", "pzFromHeaderLine"},
                &TPzCanvas::GetCoordsRelativeTo, &TPzCanvas::SetCoordsRelativeTo),
            P::Boolean("CompareGraphics", &TPzCanvas::GetCompareGraphics, &TPzCanvas::SetCompareGraphics),
        }};
    return info;
}

TPzCanvas::TPzCanvas(TPzPageList* pageList)
    : pageList_(pageList), textBoxPadding_(std::make_unique<TPzValue>(1, M::pzMillimeters)),
      saved_(std::make_unique<TPzCanvasSavedValues>()), extent_(std::make_unique<TPzValueSize>()) {
    // Defaults are a clear brush, 10-point Arial and a 1 mm text box padding.
    brush_.SetStyle(platform::TBrushStyle::bsClear);
    font_.SetName("Arial");
    font_.SetSize(10);
}

TPzCanvas::~TPzCanvas() = default;

TPzResourceTable& TPzCanvas::Table() const {
    return pageList_->ResourceTable();
}

bool TPzCanvas::GetCompareGraphics() const {
    return Table().Graphics().GetCompareGraphics();
}
void TPzCanvas::SetCompareGraphics(bool value) {
    Table().Graphics().SetCompareGraphics(value);
}

TPzBaseObject* TPzCanvas::LastObject() const {
    return lastObject_;
}

void TPzCanvas::ObjectsDropped(const TPzPage* page, const TPzBaseObject* object) {
    // The remembered object is cleared when its page drops all objects (null) or that very object;
    // other pages or objects leave it set.
    if (page == lastPage_ && (!object || object == lastObject_)) {
        lastObject_ = nullptr;
        lastPage_ = nullptr;
    }
}

void TPzCanvas::CheckPage() const {
    if (!pageList_->CurrentPagePtr())
        throw platform::EInvalidOperation("The page list has no current page to draw on");
}

TPzBaseObject* TPzCanvas::Record(std::unique_ptr<TPzBaseObject> object, bool last) {
    // Visible objects take the canvas's Draggable flag at the moment they are recorded.
    if (auto* visible = dynamic_cast<TPzVisibleObject*>(object.get()))
        visible->SetDraggable(Draggable);
    // Coordinates are taken relative to the canvas's current CoordsRelativeTo setting.
    TPzBaseObject* recorded = pageList_->AddObject(std::move(object), coordsRelativeTo_);
    // Path and clip records pass false, so they never replace the remembered last object.
    if (last) {
        lastObject_ = recorded;
        lastPage_ = pageList_->CurrentPagePtr();
    }
    return recorded;
}

void TPzCanvas::TakeBrushPen(TPzSolidShape& shape) {
    // Brush and pen are copied into resource form and added to the table; the shape holds the
    // entries the table returns.
    pzBrush_.Assign(brush_);
    shape.SetBrush(Table().AddBrush(pzBrush_));
    pzPen_.Assign(pen_);
    shape.SetPen(Table().AddPen(pzPen_));
}

TPzBaseObject* TPzCanvas::Shape(std::unique_ptr<TPzBaseSolidShape> shape, long double x1, long double y1,
                                long double x2, long double y2, M m) {
    CheckPage();
    shape->SetCoords(m, PzRect(x1, y1, x2, y2));
    TakeBrushPen(*shape);
    return Record(std::move(shape), true);
}

TPzBaseObject* TPzCanvas::Line(long double x1, long double y1, long double x2, long double y2, M m) {
    CheckPage();
    auto line = std::make_unique<TPzLineObject>(&Table());
    line->SetCoords(m, PzRect(x1, y1, x2, y2));
    pzPen_.Assign(pen_);
    line->SetPen(Table().AddPen(pzPen_));
    return Record(std::move(line), true);
}

TPzBaseObject* TPzCanvas::LineTo(long double x, long double y, M m) {
    // The start is read before drawing and the pen moves only after Line succeeds, so a failed
    // call leaves the pen where it was.
    const TPzPoint from = GetPenPos(m);
    TPzBaseObject* line = Line(from.X, from.Y, x, y, m);
    MoveTo(x, y, m);
    return line;
}

void TPzCanvas::MoveTo(long double x, long double y, M m) {
    // Kept in inches so that GetPenPos can return it in any measurement.
    penPos_ = {ToInches(x, m), ToInches(y, m)};
}

TPzPoint TPzCanvas::GetPenPos(M m) const {
    return {FromInches(penPos_.X, m), FromInches(penPos_.Y, m)};
}

TPzBaseObject* TPzCanvas::Rectangle(long double x1, long double y1, long double x2, long double y2, M m) {
    return Shape(std::make_unique<TPzRectangleShape>(&Table()), x1, y1, x2, y2, m);
}

TPzBaseObject* TPzCanvas::Ellipse(long double x1, long double y1, long double x2, long double y2, M m) {
    return Shape(std::make_unique<TPzEllipseShape>(&Table()), x1, y1, x2, y2, m);
}

TPzBaseObject* TPzCanvas::RoundRect(long double x1, long double y1, long double x2, long double y2,
                                    long double x3, long double y3, M m) {
    CheckPage();
    auto shape = std::make_unique<TPzRoundRectShape>(&Table());
    shape->SetCoords(m, PzRect(x1, y1, x2, y2));
    // x3 and y3 give the size of the rounded corners, in the same measurement as the rectangle.
    shape->SetX3(m, x3);
    shape->SetY3(m, y3);
    TakeBrushPen(*shape);
    return Record(std::move(shape), true);
}

TPzBaseObject* TPzCanvas::Complex(std::unique_ptr<TPzComplexShape> shape, const TPzComplexCoords& c, M m) {
    CheckPage();
    shape->SetCoords(m, c);
    TakeBrushPen(*shape);
    return Record(std::move(shape), true);
}

TPzBaseObject* TPzCanvas::Arc(const TPzComplexCoords& c, M m) {
    return Complex(std::make_unique<TPzArcShape>(&Table()), c, m);
}
TPzBaseObject* TPzCanvas::Chord(const TPzComplexCoords& c, M m) {
    return Complex(std::make_unique<TPzChordShape>(&Table()), c, m);
}
TPzBaseObject* TPzCanvas::Pie(const TPzComplexCoords& c, M m) {
    return Complex(std::make_unique<TPzPieShape>(&Table()), c, m);
}

TPzBaseObject* TPzCanvas::Poly(std::unique_ptr<TPzPolyBaseObject> shape, const TPzPolyPoints& points,
                               bool filled, M m) {
    CheckPage();
    shape->SetPoints(m, points);
    // Only polygons are filled and get a brush; lines and Béziers take the pen alone.
    if (filled) {
        TakeBrushPen(*shape);
    } else {
        pzPen_.Assign(pen_);
        shape->SetPen(Table().AddPen(pzPen_));
    }
    return Record(std::move(shape), true);
}

TPzBaseObject* TPzCanvas::Polygon(const TPzPolyPoints& points, M m) {
    return Poly(std::make_unique<TPzPolygonObject>(&Table()), points, true, m);
}
TPzBaseObject* TPzCanvas::Polyline(const TPzPolyPoints& points, M m) {
    return Poly(std::make_unique<TPzPolylineObject>(&Table()), points, false, m);
}
TPzBaseObject* TPzCanvas::PolyBezier(const TPzPolyPoints& points, M m) {
    return Poly(std::make_unique<TPzPolyBezierObject>(&Table()), points, false, m);
}
TPzBaseObject* TPzCanvas::PolylineTo(const TPzPolyPoints& points, M m) {
    return Poly(std::make_unique<TPzPolylineToObject>(&Table()), points, false, m);
}
TPzBaseObject* TPzCanvas::PolyBezierTo(const TPzPolyPoints& points, M m) {
    return Poly(std::make_unique<TPzPolyBezierToObject>(&Table()), points, false, m);
}

TPzBaseObject* TPzCanvas::StretchDraw(long double x1, long double y1, long double x2, long double y2,
                                      const platform::TGraphic& picture, M m) {
    CheckPage();
    auto graphic = std::make_unique<TPzGraphicObject>(&Table());
    graphic->SetCoords(m, PzRect(x1, y1, x2, y2));
    graphic->SetGraphic(&picture);
    graphic->SetCopyMode(CopyMode);
    return Record(std::move(graphic), true);
}

TPzBaseObject* TPzCanvas::Draw(long double x, long double y, const platform::TGraphic& picture,
                               long double scale, M m) {
    // Native size is pixels at 96 per inch: a 192-pixel-wide picture at scale 1 spans 2 inches.
    const long double w = GraphicWidth(picture).GetPzValue(m);
    const long double h = GraphicHeight(picture).GetPzValue(m);
    return StretchDraw(x, y, x + w * scale, y + h * scale, picture, m);
}

TPzBaseObject* TPzCanvas::TextOutExt(long double x, long double y, long double angle, const TPzRect* clip,
                                     const std::string& text, M m) {
    CheckPage();
    auto object = std::make_unique<TPzTextObject>(&Table());
    object->SetX(m, x);
    object->SetY(m, y);
    object->SetCaption(text);
    if (clip)
        object->SetClipRect(m, *clip);
    else
        object->SetClipRect(M::pzInches, PzNoClipRect);
    // The angle is set only while the font entry is built and is reset on both the normal and the
    // exception path, so later text is not rotated.
    textAngle_ = angle;
    try {
        pzFont_.Assign(font_);
        pzFont_.SetAngle(textAngle_);
        object->SetFont(Table().AddFont(pzFont_));
    } catch (...) {
        textAngle_ = 0;
        throw;
    }
    textAngle_ = 0;
    pzBrush_.Assign(brush_);
    object->SetBrush(Table().AddBrush(pzBrush_));
    pzPen_.Assign(pen_);
    object->SetPen(Table().AddPen(pzPen_));
    return Record(std::move(object), true);
}

TPzBaseObject* TPzCanvas::TextOut(long double x, long double y, const std::string& text, M m) {
    return TextOutExt(x, y, 0, nullptr, text, m);
}

TPzBaseObject* TPzCanvas::RotateOut(long double x, long double y, long double angle, const std::string& text,
                                    M m) {
    return TextOutExt(x, y, angle, nullptr, text, m);
}

TPzBaseObject* TPzCanvas::TextOutCenter(long double x, long double y, const std::string& text, M m) {
    // The width is measured in m, so with x 4 and a text 2 wide the text starts at 3.
    return TextOut(x - TextWidth(text).GetPzValue(m) / 2, y, text, m);
}

TPzBaseObject* TPzCanvas::TextOutRight(long double x, long double y, const std::string& text, M m) {
    return TextOut(x - TextWidth(text).GetPzValue(m), y, text, m);
}

TPzBaseObject* TPzCanvas::FloatOut(long double x, long double y, long double value,
                                   const std::string& pattern, M m) {
    // The formatted number ends at x.
    return TextOutRight(x, y, FormatPattern(value, pattern), m);
}

TPzBaseObject* TPzCanvas::TextRect(const TPzRect& rect, long double x, long double y, const std::string& text,
                                   M m) {
    return TextOutExt(x, y, 0, &rect, text, m);
}

TPzBaseObject* TPzCanvas::TextClipped(long double x, long double y, const std::string& text,
                                      long double width, TAlignment alignment, M m) {
    // Braced initializers run left to right, so extent_ already holds this text's measure when its
    // height is read.
    const TPzSize extent{TextExtent(text).Width().GetPzValue(m), extent_->Height().GetPzValue(m)};
    TPzRect r{0, y, 0, y + extent.Height};
    long double tx = x;
    // Centered with x 5, width 2 and text width 1: text starts at 4.5 and is clipped to 4 through
    // 6.
    switch (alignment) {
    case TAlignment::taLeftJustify:
        r.Left = x;
        r.Right = x + width;
        break;
    case TAlignment::taRightJustify:
        // Right-justified text ends at x and is clipped to the width to its left.
        tx = x - extent.Width;
        r.Left = x - width;
        r.Right = x;
        break;
    case TAlignment::taCenter:
        tx = x - extent.Width / 2;
        r.Left = x - width / 2;
        r.Right = r.Left + width;
        break;
    }
    return TextOutExt(tx, y, 0, &r, text, m);
}

TPzBaseObject* TPzCanvas::TextBox(long double x1, long double y1, long double x2, long double y2,
                                  const std::string& text, M m) {
    return TextBoxExt(x1, y1, x2, y2, textBoxPadding_->GetPzValue(m), text, TextBoxAlignment,
                      TextBoxVertAlignment, m);
}

TPzBaseObject* TPzCanvas::TextBoxExt(long double x1, long double y1, long double x2, long double y2,
                                     long double padding, const std::string& text, TAlignment alignment,
                                     TPzVertAlignment vertAlignment, M m) {
    CheckPage();
    auto box = std::make_unique<TPzTextBoxObject>(&Table());
    box->SetX(m, x1);
    box->SetY(m, y1);
    box->SetX2(m, x2);
    // Padding is converted to inches once and stored that way on the box.
    const long double p = ToInches(padding, m);
    long double h;
    // A zero y2 means the box grows to fit the text. Any alignment other than top also needs the
    // measured height to place the text, while the box keeps the given y2.
    if (y2 == 0 || vertAlignment != TPzVertAlignment::pzTop) {
        // The measured height includes padding on both sides.
        h = TextBoxHeightExt(ToInches(x2, m) - ToInches(x1, m), p, text, M::pzInches);
        if (y2 == 0)
            box->SetY2(M::pzInches, ToInches(y1, m) + h);
        else
            box->SetY2(m, y2);
    } else {
        box->SetY2(m, y2);
        // Top-aligned text in a box of given size takes the box height as its text height.
        h = ToInches(y2, m) - ToInches(y1, m);
    }
    box->SetPadding(p);
    box->SetTextHeight(h);
    box->SetAlignment(alignment);
    box->SetVertAlignment(vertAlignment);
    pzBrush_.Assign(brush_);
    box->SetBrush(Table().AddBrush(pzBrush_));
    pzFont_.Assign(font_);
    box->SetFont(Table().AddFont(pzFont_));
    pzPen_.Assign(pen_);
    box->SetPen(Table().AddPen(pzPen_));
    box->SetCaption(text);
    box->SetWordBreak(TextBoxWordBreak);
    return Record(std::move(box), true);
}

TPzBaseObject* TPzCanvas::Path(TPzPathObjectType type) {
    CheckPage();
    auto path = std::make_unique<TPzPathObject>(&Table());
    path->SetPathType(type);
    // False: path steps are not remembered as the last object.
    return Record(std::move(path), false);
}

TPzBaseObject* TPzCanvas::BeginPath() {
    return Path(TPzPathObjectType::pzBeginPath);
}
TPzBaseObject* TPzCanvas::EndPath() {
    return Path(TPzPathObjectType::pzEndPath);
}
TPzBaseObject* TPzCanvas::FillPath() {
    return Path(TPzPathObjectType::pzFillPath);
}
TPzBaseObject* TPzCanvas::StrokePath() {
    return Path(TPzPathObjectType::pzStrokePath);
}
TPzBaseObject* TPzCanvas::StrokeAndFillPath() {
    return Path(TPzPathObjectType::pzStrokeAndFillPath);
}
TPzBaseObject* TPzCanvas::CloseFigure() {
    return Path(TPzPathObjectType::pzCloseFigure);
}

TPzBaseObject* TPzCanvas::Clip(std::unique_ptr<TPzBaseClipObject> clip, long double x1, long double y1,
                               long double x2, long double y2, M m) {
    CheckPage();
    // Clip rectangles are stored in inches whatever the caller's measurement.
    clip->SetClipCoords(ConvertPzRect(PzRect(x1, y1, x2, y2), m, M::pzInches));
    return Record(std::move(clip), false);
}

TPzBaseObject* TPzCanvas::SetClipRect(long double x1, long double y1, long double x2, long double y2, M m) {
    return Clip(std::make_unique<TPzClipRectObject>(&Table()), x1, y1, x2, y2, m);
}

TPzBaseObject* TPzCanvas::SetClipEllipse(long double x1, long double y1, long double x2, long double y2,
                                         M m) {
    return Clip(std::make_unique<TPzClipEllipseObject>(&Table()), x1, y1, x2, y2, m);
}

TPzBaseObject* TPzCanvas::SetClipRoundRect(long double x1, long double y1, long double x2, long double y2,
                                           long double x3, long double y3, M m) {
    // Checked here before the corner is set; Clip checks again.
    CheckPage();
    auto clip = std::make_unique<TPzClipRoundRectObject>(&Table());
    // The corner is converted to inches, like the clip rectangle.
    clip->SetCorner({ToInches(x3, m), ToInches(y3, m)});
    return Clip(std::move(clip), x1, y1, x2, y2, m);
}

TPzBaseObject* TPzCanvas::RemoveClipRgn() {
    CheckPage();
    return Record(std::make_unique<TPzRemoveClipObject>(&Table()), false);
}

// --- measuring ----------------------------------------------------------------

TPzValueSize& TPzCanvas::TextExtent(const std::string& text) {
    // Every measuring call returns a reference to extent_, so a later call changes values read
    // through an earlier reference.
    const TPzSize size = printengine::TextExtent(text, font_);
    extent_->Width().SetAsInches(size.Width);
    extent_->Height().SetAsInches(size.Height);
    return *extent_;
}

TPzValue& TPzCanvas::TextWidth(const std::string& text) {
    return TextExtent(text).Width();
}
TPzValue& TPzCanvas::TextHeight(const std::string& text) {
    return TextExtent(text).Height();
}

TPzValueSize& TPzCanvas::GraphicExtent(const platform::TGraphic& picture) {
    // Pixels at 96 per inch: a 480-pixel-wide picture measures 5 inches.
    extent_->Width().SetAsInches(static_cast<long double>(picture.GetWidth()) / 96);
    extent_->Height().SetAsInches(static_cast<long double>(picture.GetHeight()) / 96);
    return *extent_;
}

TPzValue& TPzCanvas::GraphicWidth(const platform::TGraphic& picture) {
    return GraphicExtent(picture).Width();
}
TPzValue& TPzCanvas::GraphicHeight(const platform::TGraphic& picture) {
    return GraphicExtent(picture).Height();
}

long double TPzCanvas::TextBoxHeightExt(long double width, long double padding, const std::string& text,
                                        M m) {
    const int r = CALC_PPI;
    const long double p = ToInches(padding, m);
    // The width available to text is the box width minus padding on both sides, in units of
    // 1/CALC_PPI inch.
    const TRect rect{0, 0, Round32((ToInches(width, m) - 2 * p) * r), 0};
    // The shared font mapper takes the canvas's word-break setting before it measures.
    PzFontMapper().SetWordWrap(TextBoxWordBreak);
    const long double h = PzFontMapper().TextBoxHeight(font_, rect, text);
    // The text height is rounded to a whole number of 1/CALC_PPI inch steps before both paddings
    // are added back.
    return FromInches(static_cast<long double>(Round32(h * r)) / r + 2 * p, m);
}

long double TPzCanvas::TextBoxHeight(long double width, const std::string& text, M m) {
    // The width goes to inches and the default padding is used; the result comes back in m.
    return FromInches(TextBoxHeightExt(ToInches(width, m), textBoxPadding_->GetAsInches(), text, M::pzInches),
                      m);
}

// --- state --------------------------------------------------------------------------

void TPzCanvas::SetBrushValues(platform::TColor color, platform::TBrushStyle style) {
    brush_.SetColor(color);
    brush_.SetStyle(style);
}

void TPzCanvas::SetPenValues(int width, platform::TColor color, platform::TPenStyle style) {
    pen_.SetWidth(width);
    pen_.SetColor(color);
    pen_.SetStyle(style);
}

void TPzCanvas::SetFontValues(const std::string& name, int size, platform::TColor color,
                              platform::TFontStyles styles) {
    // An empty name keeps the current face; size, color and style are always set.
    if (!name.empty())
        font_.SetName(name);
    font_.SetSize(size);
    font_.SetColor(color);
    font_.SetStyle(styles);
}

void TPzCanvas::SetFontHeight(long double height, M m) {
    // Height is stored in 96ths of an inch: 0.25 inch becomes 24.
    font_.SetHeight(Round32(ToInches(height, m) * 96));
}

void TPzCanvas::SaveCanvasProperties() {
    // There is only one saved set, so a second save overwrites the first; a load restores the most
    // recent save.
    saved_->CoordsRelativeTo = coordsRelativeTo_;
    saved_->Brush.Assign(brush_);
    saved_->Font.Assign(font_);
    saved_->Pen.Assign(pen_);
}

void TPzCanvas::LoadCanvasProperties() {
    coordsRelativeTo_ = saved_->CoordsRelativeTo;
    brush_.Assign(saved_->Brush);
    font_.Assign(saved_->Font);
    pen_.Assign(saved_->Pen);
}

} // namespace printengine
