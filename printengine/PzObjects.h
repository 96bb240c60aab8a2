#pragma once
// The recorded drawing objects of a page. Each keeps its coordinates in inches
// and draws itself at any resolution: a coordinate becomes the device pixel
// Round(coordinate x pixels per inch), halves to even. Objects point at pens,
// brushes, fonts and pictures of the page list's resource table and never free
// them: each pointer is one counted reference.

#include "platform/gui/Canvas.h"
#include "printengine/PzResources.h"
#include "printengine/PzStream.h"
#include "printengine/PzTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printengine {

// What a page hands each object it draws.
struct TPzObjectDrawData {
    int PageNum = 1; // from 1
    int PpiX = 96;
    int PpiY = 96;
    int NumPages = 1;
    bool Thumbnail = false; // no object reads it
};

// The caption of a text object that is not clipped.
constexpr TPzRect PzNoClipRect{-1, -1, -1, -1};

class TPzBaseObject : public platform::TPersistent {
public:
    explicit TPzBaseObject(TPzResourceTable* resourceTable);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Fixed per class, 0 text to 19 poly-Bezier-to; the same in files.
    virtual int GetObjectID() const = 0;
    int ObjectID() const { return GetObjectID(); }
    TPzResourceTable* ResourceTable() const { return resourceTable_; }

    bool GetPrintable() const { return printable_; }
    void SetPrintable(bool value) { printable_ = value; }
    int GetUserId() const { return userId_; }
    void SetUserId(int value) { userId_ = value; }

    // Draws unless the canvas is a printer's and the object is not printable.
    void Draw(platform::TCanvas& canvas, const TPzObjectDrawData& data);
    virtual void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data);
    // Moves the object by (x, y) given in measurement.
    virtual void OffsetObject(long double x, long double y, TPzMeasurement measurement);
    virtual void Changed();

    // The object's block of the page list file.
    virtual void SaveToValueList(TPzValueList& list) const;
    virtual void LoadFromValueList(const TPzValueList& list);
    // The id, then the block.
    void SaveToStream(platform::TStream& stream) const;
    // The block alone: the id before it decided the class.
    void LoadFromStream(platform::TStream& stream);

    platform::TNotifyEvent OnChange;

protected:
    // Copies Printable; a destination that is no drawing object is an invalid cast.
    void AssignTo(platform::TPersistent& dest) const override;

private:
    TPzResourceTable* resourceTable_;
    bool printable_ = true;
    int userId_ = -1;
};

using TPzArrangeEvent = std::function<void(platform::TObject* sender, TPzArrangeObject kind)>;

class TPzVisibleObject : public TPzBaseObject {
public:
    using TPzBaseObject::TPzBaseObject;

    bool GetDraggable() const { return draggable_; }
    void SetDraggable(bool value) { draggable_ = value; }
    // The corners of what the object covers at data's resolution, in pixels:
    // the box of the path the object draws (pictures by their rectangle).
    virtual TPzRectPoints BoundingRect(const TPzObjectDrawData& data);
    // Asks the owner to move the object in the drawing order.
    void Arrange(TPzArrangeObject kind);

    TPzArrangeEvent OnArrange;

protected:
    void AssignTo(platform::TPersistent&) const override {}

private:
    bool draggable_ = true;
};

// A shape drawn with a pen of the table.
class TPzOutlineShape : public TPzVisibleObject {
public:
    using TPzVisibleObject::TPzVisibleObject;
    ~TPzOutlineShape() override;

    TPzPen* Pen() const { return pen_; }
    // The first pen is taken as given (its reference already counted by
    // AddPen); a later one replaces the pen through the table.
    void SetPen(TPzPen* pen);
    // An editable copy: every change of it replaces the shape's pen. The copy
    // lives as long as the shape, so several fields can be set in a row.
    TPzPen* GetPen();
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    void PenChanged();
    TPzPen* pen_ = nullptr;
    std::unique_ptr<TPzPen> penEdit_;
};

class TPzSolidShape : public TPzOutlineShape {
public:
    using TPzOutlineShape::TPzOutlineShape;
    ~TPzSolidShape() override;

    TPzBrush* Brush() const { return brush_; }
    void SetBrush(TPzBrush* brush);
    TPzBrush* GetBrush();
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    void BrushChanged();
    TPzBrush* brush_ = nullptr;
    std::unique_ptr<TPzBrush> brushEdit_;
};

// Two corners, (X, Y) and (X2, Y2), in inches.
class TPzBaseSolidShape : public TPzSolidShape {
public:
    using TPzSolidShape::TPzSolidShape;

    long double GetX(TPzMeasurement m) const;
    long double GetY(TPzMeasurement m) const;
    long double GetX2(TPzMeasurement m) const;
    long double GetY2(TPzMeasurement m) const;
    // These fire nothing.
    void SetX(TPzMeasurement m, long double value);
    void SetY(TPzMeasurement m, long double value);
    void SetX2(TPzMeasurement m, long double value);
    void SetY2(TPzMeasurement m, long double value);
    TPzRect GetCoords(TPzMeasurement m) const;
    void SetCoords(TPzMeasurement m, const TPzRect& r);
    TRect CoordsAsPixels(int ppiX, int ppiY) const;
    void OffsetObject(long double x, long double y, TPzMeasurement measurement) override;

protected:
    long double x_ = 0, y_ = 0, x2_ = 0, y2_ = 0;
};

class TPzSimpleSolidShape : public TPzBaseSolidShape {
public:
    using TPzBaseSolidShape::TPzBaseSolidShape;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;
};

class TPzBaseTextObject : public TPzBaseSolidShape {
public:
    using TPzBaseSolidShape::TPzBaseSolidShape;
    ~TPzBaseTextObject() override;

    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& value);
    // The no-clip marker (-1, -1, -1, -1) passes unconverted both ways.
    TPzRect GetClipRect(TPzMeasurement m) const;
    void SetClipRect(TPzMeasurement m, const TPzRect& r);
    bool HasClipRect() const { return !EqualPzRects(clipRect_, PzNoClipRect); }

    TPzFont* Font() const { return font_; }
    void SetFont(TPzFont* font);
    TPzFont* GetFont();
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

protected:
    void FontChanged();
    std::string caption_;
    TPzRect clipRect_ = PzNoClipRect;
    TPzFont* font_ = nullptr;
    std::unique_ptr<TPzFont> fontEdit_;
};

class TPzTextObject : public TPzBaseTextObject {
public:
    using TPzBaseTextObject::TPzBaseTextObject;
    int GetObjectID() const override { return 0; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    // Moves (X, Y) and the clip rectangle with it; fires nothing.
    void OffsetObject(long double x, long double y, TPzMeasurement measurement) override;
    TPzRectPoints BoundingRect(const TPzObjectDrawData& data) override;
};

class TPzLineObject : public TPzSimpleSolidShape {
public:
    using TPzSimpleSolidShape::TPzSimpleSolidShape;
    int GetObjectID() const override { return 1; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    // The line's rectangle grown by 3 pixels on every side.
    TPzRectPoints BoundingRect(const TPzObjectDrawData& data) override;
};

class TPzGraphicObject : public TPzSimpleSolidShape {
public:
    using TPzSimpleSolidShape::TPzSimpleSolidShape;
    int GetObjectID() const override { return 13; }

    std::uint32_t GetCopyMode() const { return copyMode_; }
    void SetCopyMode(std::uint32_t value) { copyMode_ = value; }
    platform::TGraphic* Graphic() const { return graphic_; }
    // Stores the picture through the table (a kind the table does not keep is
    // converted to JPEG first). The previous picture stays counted.
    void SetGraphic(const platform::TGraphic* graphic);
    // Takes a picture of the table as it is (its reference already counted).
    void SetStoredGraphic(platform::TGraphic* graphic) { graphic_ = graphic; }
    platform::TPixelFormat GetPixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(platform::TPixelFormat value) { pixelFormat_ = value; }

    // Bitmaps go to a printer as device-independent bits in PixelFormat, JPEG
    // images at their full colour depth; metafiles are stretched everywhere.
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    std::uint32_t copyMode_ = platform::SRCCOPY;
    platform::TGraphic* graphic_ = nullptr;
    platform::TPixelFormat pixelFormat_ = platform::TPixelFormat::pf8bit;
};

class TPzTextBoxObject : public TPzBaseTextObject {
public:
    using TPzBaseTextObject::TPzBaseTextObject;
    int GetObjectID() const override { return 14; }

    TAlignment GetAlignment() const { return alignment_; }
    bool GetClipText() const { return clipText_; }
    long double GetPadding() const { return padding_; }
    long double GetTextHeight() const { return textHeight_; }
    TPzVertAlignment GetVertAlignment() const { return vertAlignment_; }
    bool GetWordBreak() const { return wordBreak_; }
    // Each fires Changed only on a real change.
    void SetAlignment(TAlignment value);
    void SetClipText(bool value);
    void SetPadding(long double inches);
    void SetVertAlignment(TPzVertAlignment value);
    void SetWordBreak(bool value);
    void SetTextHeight(long double inches) { textHeight_ = inches; }

    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool clipText_ = true;
    long double padding_ = 0;
    long double textHeight_ = 0;
    TPzVertAlignment vertAlignment_ = TPzVertAlignment::pzTop;
    bool wordBreak_ = true;
};

class TPzRectangleShape : public TPzSimpleSolidShape {
public:
    using TPzSimpleSolidShape::TPzSimpleSolidShape;
    int GetObjectID() const override { return 2; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

class TPzEllipseShape : public TPzSimpleSolidShape {
public:
    using TPzSimpleSolidShape::TPzSimpleSolidShape;
    int GetObjectID() const override { return 3; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

// A third point (X3, Y3): for a round rectangle the corner ellipse's size.
class TPzSemiComplexShape : public TPzSimpleSolidShape {
public:
    using TPzSimpleSolidShape::TPzSimpleSolidShape;
    long double GetX3(TPzMeasurement m) const;
    long double GetY3(TPzMeasurement m) const;
    // Fire Changed only on a real change.
    void SetX3(TPzMeasurement m, long double value);
    void SetY3(TPzMeasurement m, long double value);
    // Moves the corners only: the third point is a size.
    void OffsetObject(long double x, long double y, TPzMeasurement measurement) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

protected:
    long double x3_ = 0, y3_ = 0;
};

class TPzRoundRectShape : public TPzSemiComplexShape {
public:
    using TPzSemiComplexShape::TPzSemiComplexShape;
    int GetObjectID() const override { return 4; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

// The bounding rectangle of an ellipse and the start (X3, Y3) and end (X4, Y4)
// points that cut an arc, chord or pie out of it.
class TPzComplexShape : public TPzSemiComplexShape {
public:
    using TPzSemiComplexShape::TPzSemiComplexShape;
    long double GetX4(TPzMeasurement m) const;
    long double GetY4(TPzMeasurement m) const;
    void SetX4(TPzMeasurement m, long double value);
    void SetY4(TPzMeasurement m, long double value);
    TPzComplexCoords GetCoords(TPzMeasurement m) const;
    // Fires Changed when any coordinate differs.
    void SetCoords(TPzMeasurement m, const TPzComplexCoords& c);
    // Moves the corners and both points, each once.
    void OffsetObject(long double x, long double y, TPzMeasurement measurement) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

protected:
    std::array<int, 8> Pixels(const TPzObjectDrawData& data) const;
    long double x4_ = 0, y4_ = 0;
};

class TPzArcShape : public TPzComplexShape {
public:
    using TPzComplexShape::TPzComplexShape;
    int GetObjectID() const override { return 5; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

class TPzChordShape : public TPzComplexShape {
public:
    using TPzComplexShape::TPzComplexShape;
    int GetObjectID() const override { return 6; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

class TPzPieShape : public TPzComplexShape {
public:
    using TPzComplexShape::TPzComplexShape;
    int GetObjectID() const override { return 7; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

class TPzPolyBaseObject : public TPzSolidShape {
public:
    using TPzSolidShape::TPzSolidShape;
    TPzPolyPoints GetPoints(TPzMeasurement m) const;
    void SetPoints(TPzMeasurement m, const TPzPolyPoints& points);
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    // Moves every point; fires nothing.
    void OffsetObject(long double x, long double y, TPzMeasurement measurement) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    TPzPolyPoints points_;
};

class TPzPolygonObject : public TPzPolyBaseObject {
public:
    using TPzPolyBaseObject::TPzPolyBaseObject;
    int GetObjectID() const override { return 15; }
};
class TPzPolylineObject : public TPzPolyBaseObject {
public:
    using TPzPolyBaseObject::TPzPolyBaseObject;
    int GetObjectID() const override { return 16; }
};
class TPzPolyBezierObject : public TPzPolyBaseObject {
public:
    using TPzPolyBaseObject::TPzPolyBaseObject;
    int GetObjectID() const override { return 17; }
};
class TPzPolylineToObject : public TPzPolyBaseObject {
public:
    using TPzPolyBaseObject::TPzPolyBaseObject;
    int GetObjectID() const override { return 18; }
};
class TPzPolyBezierToObject : public TPzPolyBaseObject {
public:
    using TPzPolyBaseObject::TPzPolyBaseObject;
    int GetObjectID() const override { return 19; }
};

class TPzPathObject : public TPzBaseObject {
public:
    using TPzBaseObject::TPzBaseObject;
    int GetObjectID() const override { return 8; }
    TPzPathObjectType GetPathType() const { return pathType_; }
    void SetPathType(TPzPathObjectType value) { pathType_ = value; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    TPzPathObjectType pathType_ = TPzPathObjectType::pzBeginPath;
};

class TPzRemoveClipObject : public TPzBaseObject {
public:
    using TPzBaseObject::TPzBaseObject;
    int GetObjectID() const override { return 9; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

// Clip objects are measured from the page corner and never move.
class TPzBaseClipObject : public TPzBaseObject {
public:
    using TPzBaseObject::TPzBaseObject;
    TPzRect GetClipCoords() const { return clipCoords_; }
    void SetClipCoords(const TPzRect& inches) { clipCoords_ = inches; }
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

protected:
    TRect ClipPixels(const TPzObjectDrawData& data) const;
    // Selects the region of the path that outline draws as the clip.
    void ClipToPath(platform::TCanvas& canvas, const std::function<void()>& outline);
    TPzRect clipCoords_;
};

class TPzClipRectObject : public TPzBaseClipObject {
public:
    using TPzBaseClipObject::TPzBaseClipObject;
    int GetObjectID() const override { return 10; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

class TPzClipRoundRectObject : public TPzClipRectObject {
public:
    using TPzClipRectObject::TPzClipRectObject;
    int GetObjectID() const override { return 11; }
    // The corner ellipse's width and height, inches.
    TPzPoint GetCorner() const { return corner_; }
    void SetCorner(const TPzPoint& inches) { corner_ = inches; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
    void SaveToValueList(TPzValueList& list) const override;
    void LoadFromValueList(const TPzValueList& list) override;

private:
    TPzPoint corner_;
};

class TPzClipEllipseObject : public TPzBaseClipObject {
public:
    using TPzBaseClipObject::TPzBaseClipObject;
    int GetObjectID() const override { return 12; }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzObjectDrawData& data) override;
};

// A new object of the id (0 to 19); null for any other id.
std::unique_ptr<TPzBaseObject> CreatePzObject(int objectId, TPzResourceTable* resourceTable);

// The objects of one page in drawing order (later ones on top); owns them.
class TPzBaseObjectList : public platform::TObject {
public:
    TPzBaseObjectList() = default;
    ~TPzBaseObjectList() override;

    int Count() const { return static_cast<int>(objects_.size()); }
    // Appends and hooks the object's changes; fires OnChange.
    void AddObject(std::unique_ptr<TPzBaseObject> object);
    // At index clamped to 0..Count.
    void InsertObject(int index, std::unique_ptr<TPzBaseObject> object);
    TPzBaseObject* GetObject(int index) const;
    void SetObject(int index, std::unique_ptr<TPzBaseObject> object);
    // Takes the object out without freeing it.
    std::unique_ptr<TPzBaseObject> Extract(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TPzBaseObject* object) const;

    platform::TNotifyEvent OnChange;

private:
    void Hook(TPzBaseObject& object);
    void ListChanged();
    std::vector<std::unique_ptr<TPzBaseObject>> objects_;
};

} // namespace printengine
