#pragma once
// The recording canvas: the surface a program draws pages on. It draws
// nothing itself; every drawing call records one drawing object in inches,
// with pens, brushes, fonts and pictures of the page list's shared tables,
// on the page list's current page. Every call that takes coordinates names
// their unit last, so callers mix units freely.

#include "platform/core/Classes.h"
#include "platform/gui/Graphics.h"
#include "printengine/PzObjects.h"
#include "printengine/PzResources.h"
#include "printengine/PzTypes.h"

#include <memory>
#include <string>

namespace printengine {

class TPzPage;
class TPzPageList;

// The one slot of SaveCanvasProperties.
class TPzCanvasSavedValues : public platform::TPersistent {
public:
    TPzCanvasSavedValues();
    TPzCoordsRelative CoordsRelativeTo = TPzCoordsRelative::pzFromPage;
    platform::TBrush Brush;
    platform::TFont Font;
    platform::TPen Pen;
};

class TPzCanvas : public platform::TPersistent {
public:
    // Neither the list nor its table is owned.
    explicit TPzCanvas(TPzPageList* pageList);
    ~TPzCanvas() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    platform::TBrush& Brush() { return brush_; }
    platform::TPen& Pen() { return pen_; }
    platform::TFont& Font() { return font_; }
    TPzCoordsRelative GetCoordsRelativeTo() const { return coordsRelativeTo_; }
    void SetCoordsRelativeTo(TPzCoordsRelative value) { coordsRelativeTo_ = value; }
    // The picture table's switch: equal pictures stored once.
    bool GetCompareGraphics() const;
    void SetCompareGraphics(bool value);
    TPzValue& TextBoxPadding() { return *textBoxPadding_; }
    void SetTextBoxPadding(const TPzValue& value) { textBoxPadding_->Assign(value); }
    TAlignment TextBoxAlignment = TAlignment::taLeftJustify;
    TPzVertAlignment TextBoxVertAlignment = TPzVertAlignment::pzTop;
    bool TextBoxWordBreak = true;
    std::uint32_t CopyMode = platform::SRCCOPY;
    bool Draggable = true;
    // The object of the last drawing call that recorded a visible object;
    // null once that object's page has dropped it.
    TPzBaseObject* LastObject() const;
    TPzPageList* PageList() const { return pageList_; }
    // The page list tells the canvas when objects leave a page (object null:
    // all of the page's objects), so LastObject never outlives its object.
    void ObjectsDropped(const TPzPage* page, const TPzBaseObject* object);

    // Recording. Each raises EInvalidOperation, recording nothing, while the
    // list has no current page.
    TPzBaseObject* Line(long double x1, long double y1, long double x2, long double y2, TPzMeasurement m);
    TPzBaseObject* LineTo(long double x, long double y, TPzMeasurement m);
    void MoveTo(long double x, long double y, TPzMeasurement m);
    TPzPoint GetPenPos(TPzMeasurement m) const;
    TPzBaseObject* Rectangle(long double x1, long double y1, long double x2, long double y2,
                             TPzMeasurement m);
    TPzBaseObject* Ellipse(long double x1, long double y1, long double x2, long double y2, TPzMeasurement m);
    TPzBaseObject* RoundRect(long double x1, long double y1, long double x2, long double y2, long double x3,
                             long double y3, TPzMeasurement m);
    TPzBaseObject* Arc(const TPzComplexCoords& c, TPzMeasurement m);
    TPzBaseObject* Chord(const TPzComplexCoords& c, TPzMeasurement m);
    TPzBaseObject* Pie(const TPzComplexCoords& c, TPzMeasurement m);
    TPzBaseObject* Polygon(const TPzPolyPoints& points, TPzMeasurement m);
    TPzBaseObject* Polyline(const TPzPolyPoints& points, TPzMeasurement m);
    TPzBaseObject* PolyBezier(const TPzPolyPoints& points, TPzMeasurement m);
    TPzBaseObject* PolylineTo(const TPzPolyPoints& points, TPzMeasurement m);
    TPzBaseObject* PolyBezierTo(const TPzPolyPoints& points, TPzMeasurement m);
    TPzBaseObject* StretchDraw(long double x1, long double y1, long double x2, long double y2,
                               const platform::TGraphic& picture, TPzMeasurement m);
    TPzBaseObject* Draw(long double x, long double y, const platform::TGraphic& picture, long double scale,
                        TPzMeasurement m);
    // clip null: no clip rectangle.
    TPzBaseObject* TextOutExt(long double x, long double y, long double angle, const TPzRect* clip,
                              const std::string& text, TPzMeasurement m);
    TPzBaseObject* TextOut(long double x, long double y, const std::string& text, TPzMeasurement m);
    TPzBaseObject* RotateOut(long double x, long double y, long double angle, const std::string& text,
                             TPzMeasurement m);
    TPzBaseObject* TextOutCenter(long double x, long double y, const std::string& text, TPzMeasurement m);
    TPzBaseObject* TextOutRight(long double x, long double y, const std::string& text, TPzMeasurement m);
    // value written with the class library's number pattern ("0.00", "#,##0.0").
    TPzBaseObject* FloatOut(long double x, long double y, long double value, const std::string& pattern,
                            TPzMeasurement m);
    TPzBaseObject* TextRect(const TPzRect& rect, long double x, long double y, const std::string& text,
                            TPzMeasurement m);
    TPzBaseObject* TextClipped(long double x, long double y, const std::string& text, long double width,
                               TAlignment alignment, TPzMeasurement m);
    TPzBaseObject* TextBox(long double x1, long double y1, long double x2, long double y2,
                           const std::string& text, TPzMeasurement m);
    // y2 of 0: as high as the text needs.
    TPzBaseObject* TextBoxExt(long double x1, long double y1, long double x2, long double y2,
                              long double padding, const std::string& text, TAlignment alignment,
                              TPzVertAlignment vertAlignment, TPzMeasurement m);

    // Paths and clips record but leave LastObject alone.
    TPzBaseObject* BeginPath();
    TPzBaseObject* EndPath();
    TPzBaseObject* FillPath();
    TPzBaseObject* StrokePath();
    TPzBaseObject* StrokeAndFillPath();
    TPzBaseObject* CloseFigure();
    TPzBaseObject* SetClipRect(long double x1, long double y1, long double x2, long double y2,
                               TPzMeasurement m);
    TPzBaseObject* SetClipEllipse(long double x1, long double y1, long double x2, long double y2,
                                  TPzMeasurement m);
    TPzBaseObject* SetClipRoundRect(long double x1, long double y1, long double x2, long double y2,
                                    long double x3, long double y3, TPzMeasurement m);
    TPzBaseObject* RemoveClipRgn();

    // Measuring: every query overwrites the one extent object and returns it.
    TPzValueSize& TextExtent(const std::string& text);
    TPzValue& TextWidth(const std::string& text);
    TPzValue& TextHeight(const std::string& text);
    TPzValueSize& GraphicExtent(const platform::TGraphic& picture);
    TPzValue& GraphicWidth(const platform::TGraphic& picture);
    TPzValue& GraphicHeight(const platform::TGraphic& picture);
    long double TextBoxHeight(long double width, const std::string& text, TPzMeasurement m);
    long double TextBoxHeightExt(long double width, long double padding, const std::string& text,
                                 TPzMeasurement m);

    // State.
    void SetBrush(const platform::TBrush& brush) { brush_.Assign(brush); }
    void SetPen(const platform::TPen& pen) { pen_.Assign(pen); }
    void SetFont(const platform::TFont& font) { font_.Assign(font); }
    void SetBrushValues(platform::TColor color, platform::TBrushStyle style);
    void SetPenValues(int width, platform::TColor color, platform::TPenStyle style);
    // An empty name keeps the font's name.
    void SetFontValues(const std::string& name, int size, platform::TColor color,
                       platform::TFontStyles styles);
    void SetFontHeight(long double height, TPzMeasurement m);
    // One slot: a second save overwrites the first.
    void SaveCanvasProperties();
    void LoadCanvasProperties();

private:
    TPzResourceTable& Table() const;
    // Refuses recording without a current page.
    void CheckPage() const;
    TPzBaseObject* Record(std::unique_ptr<TPzBaseObject> object, bool last);
    void TakeBrushPen(TPzSolidShape& shape);
    TPzBaseObject* Shape(std::unique_ptr<TPzBaseSolidShape> shape, long double x1, long double y1,
                         long double x2, long double y2, TPzMeasurement m);
    TPzBaseObject* Complex(std::unique_ptr<TPzComplexShape> shape, const TPzComplexCoords& c,
                           TPzMeasurement m);
    TPzBaseObject* Poly(std::unique_ptr<TPzPolyBaseObject> shape, const TPzPolyPoints& points, bool filled,
                        TPzMeasurement m);
    TPzBaseObject* Path(TPzPathObjectType type);
    TPzBaseObject* Clip(std::unique_ptr<TPzBaseClipObject> clip, long double x1, long double y1,
                        long double x2, long double y2, TPzMeasurement m);

    TPzPageList* pageList_;
    platform::TBrush brush_;
    platform::TPen pen_;
    platform::TFont font_;
    TPzCoordsRelative coordsRelativeTo_ = TPzCoordsRelative::pzFromPage;
    TPzPoint penPos_;
    long double textAngle_ = 0;
    std::unique_ptr<TPzValue> textBoxPadding_;
    TPzBaseObject* lastObject_ = nullptr;
    const TPzPage* lastPage_ = nullptr;
    std::unique_ptr<TPzCanvasSavedValues> saved_;
    std::unique_ptr<TPzValueSize> extent_;
    TPzBrush pzBrush_;
    TPzFont pzFont_;
    TPzPen pzPen_;
};

} // namespace printengine
