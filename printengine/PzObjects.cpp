/*
 * Implements the objects a print page is made of (text, lines, rectangles, ellipses, arcs, chords,
 * pies, pictures, text boxes, poly shapes, path steps and clips), a factory that makes them from
 * an object ID, and a list that owns them. Every coordinate is kept in inches and turned into
 * device pixels with the canvas's pixels per inch only when drawn. Pens, brushes, fonts and
 * pictures live in a shared resource table; an object holds pointers into it, saves their table
 * indexes and looks them up again on load. Edits go through a private edit copy whose change event
 * swaps the table resource and raises Changed, which the owning list passes on as its own
 * OnChange. Bounding rectangles come from drawing the object on a canvas that paints nothing and
 * only collects boxes.
 */
#include "printengine/PzObjects.h"

#include "platform/core/SysUtils.h"
#include "printengine/PzConst.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzPictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace printengine {

using platform::TCanvas;
using platform::TColor;

namespace {

// The unit every coordinate field is stored in; getters convert from it and setters convert to it.
constexpr auto kInches = TPzMeasurement::pzInches;

// Inches times pixels per inch, rounded by Round32; for example 1.5 inches at 300 ppi gives 450
// pixels.
int Px(long double inches, int ppi) {
    return platform::Round32(inches * ppi);
}

// Turns a rectangle given in m into inches, the form the coordinate fields keep.
TPzRect ToInches(const TPzRect& r, TPzMeasurement m) {
    return ConvertPzRect(r, m, kInches);
}

// Accepts only 0 up to count - 1, so a value read from a file can never become an out-of-range
// enumerator; with count 9, the value 9 throws EConvertError with the message "Invalid pixel
// format 9".
template <class E> E EnumFromFile(int value, int count, const char* what) {
    if (value < 0 || value >= count)
        throw platform::EConvertError(std::string("Invalid ") + what + " " + std::to_string(value));
    return static_cast<E>(value);
}

// A resource of a file block by its index; none for -1 or an index the
// table does not have.
template <class List> auto Stored(const List& list, int index) -> decltype(list.Items(0)) {
    // Reads that store -1 when a key is missing land here, so a missing index and an index beyond
    // the table both give no resource rather than an out-of-range lookup.
    if (index < 0 || index >= list.Count())
        return nullptr;
    return list.Items(index);
}

// A canvas that draws nothing and collects the box of every path an object
// fills or strokes, and of every picture it stretches, in device pixels.
class TBoundsCanvas : public TCanvas {
public:
    // Built with the draw data's pixels per inch, so logical-to-device conversion matches what a
    // real draw would produce.
    TBoundsCanvas(int ppiX, int ppiY) : TCanvas(ppiX, ppiY, platform::TCanvasKind::Screen) {}

    // Each path operation paints nothing; it takes the box of the current path instead.
    void StrokePath() override { Take(); }
    void FillPath() override { Take(); }
    void StrokeAndFillPath() override { Take(); }
    // Pictures do not go through a path, so their target rectangle is converted to device pixels
    // and added directly.
    void StretchDraw(const platform::TRect& r, const platform::TGraphic&) override { Add(LPtoDP(r)); }
    // Returns the full height as the count of lines drawn, as if every line had been copied.
    int StretchDIBits(int x, int y, int w, int h, int, int, int, int, const QImage&, std::uint32_t) override {
        Add(LPtoDP(platform::Rect(x, y, x + w, y + h)));
        return h;
    }

    // The open path's box joined with the others.
    platform::TRect Finish() {
        // Closes a path left open by the caller's BeginPath so that figures drawn without their
        // own path operation (lines, text) are counted as well; with nothing collected the result
        // is an empty TRect.
        EndPath();
        Take();
        return box_.value_or(platform::TRect{});
    }

private:
    // Takes the device-pixel box of the region made from the current path.
    void Take() { Add(PathToRegion().Box()); }
    // Reversed edges are swapped first, so a rectangle with Left 50 and Right 10 counts as 10 to
    // 50; empty rectangles are skipped.
    void Add(platform::TRect r) {
        if (r.Left > r.Right)
            std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom)
            std::swap(r.Top, r.Bottom);
        if (r.IsEmpty())
            return;
        // The first box is taken as it is; later boxes widen it by min and max, so (0,0,10,10)
        // joined with (5,5,20,8) gives (0,0,20,10).
        if (!box_) {
            box_ = r;
            return;
        }
        box_->Left = std::min(box_->Left, r.Left);
        box_->Top = std::min(box_->Top, r.Top);
        box_->Right = std::max(box_->Right, r.Right);
        box_->Bottom = std::max(box_->Bottom, r.Bottom);
    }
    // Unset until the first non-empty box, so the result never stretches to include the origin by
    // accident.
    std::optional<platform::TRect> box_;
};

} // namespace

// --- base ------------------------------------------------------------------------

TPzBaseObject::TPzBaseObject(TPzResourceTable* resourceTable) : resourceTable_(resourceTable) {}

// Built once on first call; its parent entry is TPersistent's.
const platform::TClassInfo& TPzBaseObject::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzBaseObject", &TPersistent::StaticClassInfo(), {}};
    return info;
}

// Copies only the printable flag; any target that is not a TPzBaseObject throws EConvertError.
void TPzBaseObject::AssignTo(platform::TPersistent& dest) const {
    auto* object = dynamic_cast<TPzBaseObject*>(&dest);
    if (!object)
        throw platform::EConvertError("Invalid class typecast");
    object->printable_ = printable_;
}

// Non-printable objects are skipped only on printer canvases; on screen they are still drawn.
void TPzBaseObject::Draw(TCanvas& canvas, const TPzObjectDrawData& data) {
    if (IsPrinterCanvas(canvas) && !printable_)
        return;
    DrawToCanvas(canvas, data);
}

// Objects without a drawing of their own draw nothing.
void TPzBaseObject::DrawToCanvas(TCanvas&, const TPzObjectDrawData&) {}

// Objects without coordinates have nothing to move.
void TPzBaseObject::OffsetObject(long double, long double, TPzMeasurement) {}

// The owning list sets OnChange in Hook, so this is how an edit reaches the list.
void TPzBaseObject::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzBaseObject::SaveToValueList(TPzValueList& list) const {
    // Every object block starts with two empty lines; readers skip them.
    list.Add("");
    list.Add("");
    // The ID is written inside the block as well as before it by SaveToStream.
    list.WriteIntValue("ID", GetObjectID());
    list.WriteIntValue("UI", userId_);
    // Only when off: a label outline must stay off the printer after a reload.
    if (!printable_)
        list.WriteBoolValue("PR", false);
}

void TPzBaseObject::LoadFromValueList(const TPzValueList& list) {
    // A missing UI gives -1, and a missing PR gives true, which matches SaveToValueList writing PR
    // only when it is false.
    userId_ = list.ReadIntValue("UI", -1);
    printable_ = list.ReadBoolValue("PR", true);
}

void TPzBaseObject::SaveToStream(platform::TStream& stream) const {
    // The ID goes ahead of the value list. LoadFromStream does not read it, so whoever reads the
    // stream takes the ID first, for example to pick the class through CreatePzObject.
    TPzWriter(stream).WriteInteger(GetObjectID());
    TPzValueList list;
    SaveToValueList(list);
    list.SaveToStream(stream);
}

void TPzBaseObject::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    LoadFromValueList(list);
}

// --- visible ---------------------------------------------------------------------

TPzRectPoints TPzVisibleObject::BoundingRect(const TPzObjectDrawData& data) {
    // A path is begun before drawing, so shapes drawn with plain moves and lines collect into it
    // and Finish takes their box; the result is in device pixels at the draw data's resolution.
    TBoundsCanvas canvas(data.PpiX, data.PpiY);
    canvas.BeginPath();
    Draw(canvas, data);
    return RectToPzRectPoints(canvas.Finish());
}

void TPzVisibleObject::Arrange(TPzArrangeObject kind) {
    // Only forwards the request; nothing moves unless the handler does it.
    if (OnArrange)
        OnArrange(this, kind);
}

// --- pen, brush and font of shapes ---------------------------------------------------
//
// The table counts one reference per pointer an object holds. Replacing a
// resource takes the new one (counted) before the old one is released, so an
// equal resource shared with other objects is never freed in between.

namespace {

template <class T, class List>
void ReplaceResource(List& list, T*& current, const T& wanted, T* (List::*add)(const T&)) {
    // The table hands back its own counted resource for wanted, and current is set to that
    // pointer, not to the one passed in.
    T* next = (list.*add)(wanted);
    list.DeleteResource(current);
    current = next;
}

// The edit copy: made on first use, assigned without events, then hooked.
template <class T> T* EditCopy(std::unique_ptr<T>& edit, const T* current, std::function<void()> changed) {
    // Made lazily. The hook is attached only after Assign, so filling the copy does not trigger a
    // replace; every later edit on the copy calls changed. Callers get the copy, never the shared
    // table resource.
    if (!edit) {
        edit = std::make_unique<T>();
        if (current)
            edit->Assign(*current);
        edit->OnChange = [changed](platform::TObject*) { changed(); };
    }
    return edit.get();
}

// Keeps an existing edit copy in step with the resource it edits.
template <class T> void Resync(const std::unique_ptr<T>& edit, const T* current) {
    if (!edit || !current)
        return;
    // The hook is detached while the copy is refilled; otherwise Assign would fire it and replace
    // the resource and raise Changed a second time.
    auto hook = std::move(edit->OnChange);
    edit->OnChange = nullptr;
    edit->Assign(*current);
    edit->OnChange = std::move(hook);
}

} // namespace

TPzOutlineShape::~TPzOutlineShape() = default;

// A null pen is ignored. The first pen is stored directly; later pens go through the table and
// then resync the edit copy. Without a table a replacement is dropped with no event.
void TPzOutlineShape::SetPen(TPzPen* pen) {
    if (!pen)
        return;
    if (!pen_) {
        pen_ = pen;
    } else {
        if (!ResourceTable())
            return;
        ReplaceResource(ResourceTable()->Pens(), pen_, *pen, &TPzPenList::AddPen);
        Resync(penEdit_, pen_);
    }
    Changed();
}

TPzPen* TPzOutlineShape::GetPen() {
    // Edits on the returned pen land in PenChanged.
    return EditCopy(penEdit_, pen_, [this] { PenChanged(); });
}

void TPzOutlineShape::PenChanged() {
    if (!ResourceTable())
        return;
    // The table pen is replaced by one equal to the edited copy, so other objects sharing the old
    // pen keep it unchanged.
    ReplaceResource(ResourceTable()->Pens(), pen_, *penEdit_, &TPzPenList::AddPen);
    Changed();
}

void TPzOutlineShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    // The pen gets the horizontal resolution, so its width scales with PpiX.
    if (pen_)
        pen_->AssignToCanvas(canvas, data.PpiX);
}

void TPzOutlineShape::SaveToValueList(TPzValueList& list) const {
    TPzVisibleObject::SaveToValueList(list);
    // Written only when there is a pen and a table; the table index is what LoadFromValueList
    // looks up.
    if (pen_ && ResourceTable())
        list.WriteIntValue("P", ResourceTable()->Pens().IndexOf(*pen_));
}

void TPzOutlineShape::LoadFromValueList(const TPzValueList& list) {
    TPzVisibleObject::LoadFromValueList(list);
    if (ResourceTable())
        pen_ = static_cast<TPzPen*>(Stored(ResourceTable()->Pens(), list.ReadIntValue("P", -1)));
}

TPzSolidShape::~TPzSolidShape() = default;

// Works like SetPen: a null brush is ignored, the first brush is stored directly, and later ones
// go through the table when there is one.
void TPzSolidShape::SetBrush(TPzBrush* brush) {
    if (!brush)
        return;
    if (!brush_) {
        brush_ = brush;
    } else {
        if (!ResourceTable())
            return;
        ReplaceResource(ResourceTable()->Brushes(), brush_, *brush, &TPzBrushList::AddBrush);
        Resync(brushEdit_, brush_);
    }
    Changed();
}

TPzBrush* TPzSolidShape::GetBrush() {
    // Edits on the returned brush land in BrushChanged.
    return EditCopy(brushEdit_, brush_, [this] { BrushChanged(); });
}

void TPzSolidShape::BrushChanged() {
    if (!ResourceTable())
        return;
    // Swaps in the table's brush equal to the edited copy, then raises Changed.
    ReplaceResource(ResourceTable()->Brushes(), brush_, *brushEdit_, &TPzBrushList::AddBrush);
    Changed();
}

void TPzSolidShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    // The pen is set first by the base and the brush after it, so both are in place before a
    // subclass draws.
    TPzOutlineShape::DrawToCanvas(canvas, data);
    if (brush_)
        brush_->AssignToCanvas(canvas);
}

void TPzSolidShape::SaveToValueList(TPzValueList& list) const {
    TPzOutlineShape::SaveToValueList(list);
    if (brush_ && ResourceTable())
        list.WriteIntValue("B", ResourceTable()->Brushes().IndexOf(*brush_));
}

void TPzSolidShape::LoadFromValueList(const TPzValueList& list) {
    TPzOutlineShape::LoadFromValueList(list);
    if (ResourceTable())
        brush_ = static_cast<TPzBrush*>(Stored(ResourceTable()->Brushes(), list.ReadIntValue("B", -1)));
}

// --- two corners -----------------------------------------------------------------

long double TPzBaseSolidShape::GetX(TPzMeasurement m) const {
    // The four corner getters convert from stored inches. The matching setters below convert into
    // inches and raise no change event.
    return FromInches(x_, m);
}
long double TPzBaseSolidShape::GetY(TPzMeasurement m) const {
    return FromInches(y_, m);
}
long double TPzBaseSolidShape::GetX2(TPzMeasurement m) const {
    return FromInches(x2_, m);
}
long double TPzBaseSolidShape::GetY2(TPzMeasurement m) const {
    return FromInches(y2_, m);
}
void TPzBaseSolidShape::SetX(TPzMeasurement m, long double value) {
    x_ = ToInches(value, m);
}
void TPzBaseSolidShape::SetY(TPzMeasurement m, long double value) {
    y_ = ToInches(value, m);
}
void TPzBaseSolidShape::SetX2(TPzMeasurement m, long double value) {
    x2_ = ToInches(value, m);
}
void TPzBaseSolidShape::SetY2(TPzMeasurement m, long double value) {
    y2_ = ToInches(value, m);
}

TPzRect TPzBaseSolidShape::GetCoords(TPzMeasurement m) const {
    // Builds the rectangle from the stored corners in inches and converts it to m.
    return ConvertPzRect(PzRect(x_, y_, x2_, y2_), kInches, m);
}

void TPzBaseSolidShape::SetCoords(TPzMeasurement m, const TPzRect& r) {
    // The whole rectangle is converted at once; corners are not reordered and no change event is
    // raised.
    TPzRect inches = ToInches(r, m);
    x_ = inches.Left;
    y_ = inches.Top;
    x2_ = inches.Right;
    y2_ = inches.Bottom;
}

TRect TPzBaseSolidShape::CoordsAsPixels(int ppiX, int ppiY) const {
    // Each corner is rounded on its own; with x 1.0 and x2 2.0 at 96 ppi the pixels are 96 and
    // 192.
    return {Px(x_, ppiX), Px(y_, ppiY), Px(x2_, ppiX), Px(y2_, ppiY)};
}

void TPzBaseSolidShape::OffsetObject(long double x, long double y, TPzMeasurement measurement) {
    // Both corners move by the same inch delta, so an offset of 0.5 inches moves x from 1.0 to 1.5
    // and x2 from 2.0 to 2.5.
    long double dx = ToInches(x, measurement);
    long double dy = ToInches(y, measurement);
    x_ += dx;
    x2_ += dx;
    y_ += dy;
    y2_ += dy;
    Changed();
}

void TPzSimpleSolidShape::SaveToValueList(TPzValueList& list) const {
    TPzBaseSolidShape::SaveToValueList(list);
    // Both corners are stored as one rectangle under XY.
    list.WritePzRectValue("XY", PzRect(x_, y_, x2_, y2_));
}

void TPzSimpleSolidShape::LoadFromValueList(const TPzValueList& list) {
    TPzBaseSolidShape::LoadFromValueList(list);
    // The fields change only after the checked read returns, so a throw leaves the old corners.
    TPzRect r = PzCheckedInches(list.ReadPzRectValue("XY", {}), "XY");
    x_ = r.Left;
    y_ = r.Top;
    x2_ = r.Right;
    y2_ = r.Bottom;
}

// --- text ------------------------------------------------------------------------

TPzBaseTextObject::~TPzBaseTextObject() = default;

void TPzBaseTextObject::SetCaption(const std::string& value) {
    // An equal caption raises no change event.
    if (caption_ == value)
        return;
    caption_ = value;
    Changed();
}

TPzRect TPzBaseTextObject::GetClipRect(TPzMeasurement m) const {
    // With no clip the sentinel is returned unconverted, so callers can still compare it with
    // PzNoClipRect.
    return HasClipRect() ? ConvertPzRect(clipRect_, kInches, m) : PzNoClipRect;
}

void TPzBaseTextObject::SetClipRect(TPzMeasurement m, const TPzRect& r) {
    // The sentinel is stored as it is, never converted, so it keeps meaning no clip; an equal clip
    // raises no event.
    TPzRect inches = EqualPzRects(r, PzNoClipRect) ? PzNoClipRect : ToInches(r, m);
    if (EqualPzRects(inches, clipRect_))
        return;
    clipRect_ = inches;
    Changed();
}

// Same rules as SetPen: a null font is ignored and the first font is stored directly; replacements
// need a table.
void TPzBaseTextObject::SetFont(TPzFont* font) {
    if (!font)
        return;
    if (!font_) {
        font_ = font;
    } else {
        if (!ResourceTable())
            return;
        ReplaceResource(ResourceTable()->Fonts(), font_, *font, &TPzFontList::AddFont);
        Resync(fontEdit_, font_);
    }
    Changed();
}

TPzFont* TPzBaseTextObject::GetFont() {
    // Edits on the returned font land in FontChanged.
    return EditCopy(fontEdit_, font_, [this] { FontChanged(); });
}

void TPzBaseTextObject::FontChanged() {
    if (!ResourceTable())
        return;
    // Swaps in the table's font equal to the edited copy, then raises Changed.
    ReplaceResource(ResourceTable()->Fonts(), font_, *fontEdit_, &TPzFontList::AddFont);
    Changed();
}

void TPzBaseTextObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzBaseSolidShape::DrawToCanvas(canvas, data);
    if (font_) {
        // Set before the font is assigned, so the font is sized for this canvas's horizontal
        // resolution.
        canvas.Font().SetPixelsPerInch(data.PpiX);
        font_->AssignToCanvas(canvas);
    }
}

void TPzBaseTextObject::SaveToValueList(TPzValueList& list) const {
    TPzBaseSolidShape::SaveToValueList(list);
    list.WriteStringValue("T", caption_);
    list.WritePzRectValue("CR", clipRect_);
    // Only the first corner is stored for text, as a point under XY.
    list.WritePzPointValue("XY", PzPoint(x_, y_));
    if (font_ && ResourceTable())
        list.WriteIntValue("F", ResourceTable()->Fonts().IndexOf(*font_));
}

void TPzBaseTextObject::LoadFromValueList(const TPzValueList& list) {
    TPzBaseSolidShape::LoadFromValueList(list);
    caption_ = list.ReadStringValue("T", "");
    // A missing CR reads as the no-clip sentinel.
    clipRect_ = PzCheckedInches(list.ReadPzRectValue("CR", PzNoClipRect), "CR");
    TPzPoint p = PzCheckedInches(list.ReadPzPointValue("XY", {}), "XY");
    x_ = p.X;
    y_ = p.Y;
    if (ResourceTable())
        font_ = static_cast<TPzFont*>(Stored(ResourceTable()->Fonts(), list.ReadIntValue("F", -1)));
}

void TPzTextObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzBaseTextObject::DrawToCanvas(canvas, data);
    // Page tokens in the caption are replaced with this page's number, the page count and the
    // global date and time formats.
    std::string text =
        Tokenize(caption_, data.PageNum, data.NumPages, GlobalDateTokenFormat, GlobalTimeTokenFormat);
    if (!HasClipRect()) {
        canvas.ExtTextOut(Px(x_, data.PpiX), Px(y_, data.PpiY), platform::ETO_CLIPPED, nullptr, text);
        return;
    }
    // The clip is converted corner by corner to pixels and passed to the canvas along with the
    // text.
    platform::TRect clip{Px(clipRect_.Left, data.PpiX), Px(clipRect_.Top, data.PpiY),
                         Px(clipRect_.Right, data.PpiX), Px(clipRect_.Bottom, data.PpiY)};
    canvas.ExtTextOut(Px(x_, data.PpiX), Px(y_, data.PpiY), platform::ETO_CLIPPED, &clip, text);
}

void TPzTextObject::OffsetObject(long double x, long double y, TPzMeasurement measurement) {
    // Only the anchor point moves, and no change event is raised.
    long double dx = ToInches(x, measurement);
    long double dy = ToInches(y, measurement);
    x_ += dx;
    y_ += dy;
    // The clip travels with its text; no clip stays no clip.
    if (HasClipRect())
        OffsetPzRect(clipRect_, dx, dy);
}

// Brush and font are set, but no pen, and the raw caption is drawn with its tokens unreplaced, so
// the box measures the caption as it is stored.
TPzRectPoints TPzTextObject::BoundingRect(const TPzObjectDrawData& data) {
    TBoundsCanvas canvas(data.PpiX, data.PpiY);
    canvas.Font().SetPixelsPerInch(data.PpiX);
    if (Brush())
        Brush()->AssignToCanvas(canvas);
    if (Font())
        Font()->AssignToCanvas(canvas);
    canvas.BeginPath();
    canvas.TextOut(Px(x_, data.PpiX), Px(y_, data.PpiY), caption_);
    return RectToPzRectPoints(canvas.Finish());
}

// --- lines, rectangles, ellipses -----------------------------------------------------

void TPzLineObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzSimpleSolidShape::DrawToCanvas(canvas, data);
    // A plain move and line with the pen set by the base.
    canvas.MoveTo(Px(x_, data.PpiX), Px(y_, data.PpiY));
    canvas.LineTo(Px(x2_, data.PpiX), Px(y2_, data.PpiY));
}

TPzRectPoints TPzLineObject::BoundingRect(const TPzObjectDrawData& data) {
    TRect r = CoordsAsPixels(data.PpiX, data.PpiY);
    // Widened by 3 pixels on each side so a straight line still has a box: (10,20)-(110,20) gives
    // (7,17)-(113,23).
    return RectToPzRectPoints({r.Left - 3, r.Top - 3, r.Right + 3, r.Bottom + 3});
}

void TPzRectangleShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzSimpleSolidShape::DrawToCanvas(canvas, data);
    PzDrawRect(canvas, CoordsAsPixels(data.PpiX, data.PpiY));
}

void TPzEllipseShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzSimpleSolidShape::DrawToCanvas(canvas, data);
    TRect r = CoordsAsPixels(data.PpiX, data.PpiY);
    // Built as a path and then stroked and filled in one step, so the outline uses the pen and the
    // inside uses the brush.
    canvas.BeginPath();
    PzDrawEllipse(canvas, r.Left, r.Top, r.Right, r.Bottom);
    canvas.EndPath();
    canvas.StrokeAndFillPath();
}

// --- round rectangles, arcs, chords, pies ---------------------------------------------

long double TPzSemiComplexShape::GetX3(TPzMeasurement m) const {
    // These getters and setters convert like the corner ones, but the setters skip equal values
    // and raise Changed.
    return FromInches(x3_, m);
}
long double TPzSemiComplexShape::GetY3(TPzMeasurement m) const {
    return FromInches(y3_, m);
}
void TPzSemiComplexShape::SetX3(TPzMeasurement m, long double value) {
    long double inches = ToInches(value, m);
    if (inches == x3_)
        return;
    x3_ = inches;
    Changed();
}
void TPzSemiComplexShape::SetY3(TPzMeasurement m, long double value) {
    long double inches = ToInches(value, m);
    if (inches == y3_)
        return;
    y3_ = inches;
    Changed();
}

void TPzSemiComplexShape::OffsetObject(long double x, long double y, TPzMeasurement measurement) {
    // Only the two corners move. For a round rectangle x3_ and y3_ are the corner sizes and not a
    // point, so they stay as they are.
    TPzSimpleSolidShape::OffsetObject(x, y, measurement);
}

void TPzSemiComplexShape::SaveToValueList(TPzValueList& list) const {
    TPzSimpleSolidShape::SaveToValueList(list);
    list.WritePzPointValue("XY3", PzPoint(x3_, y3_));
}

void TPzSemiComplexShape::LoadFromValueList(const TPzValueList& list) {
    TPzSimpleSolidShape::LoadFromValueList(list);
    TPzPoint p = PzCheckedInches(list.ReadPzPointValue("XY3", {}), "XY3");
    x3_ = p.X;
    y3_ = p.Y;
}

void TPzRoundRectShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzSemiComplexShape::DrawToCanvas(canvas, data);
    TRect r = CoordsAsPixels(data.PpiX, data.PpiY);
    canvas.BeginPath();
    // x3_ and y3_ become the corner ellipse's width and height in pixels.
    PzDrawRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, Px(x3_, data.PpiX), Px(y3_, data.PpiY));
    canvas.EndPath();
    canvas.StrokeAndFillPath();
}

long double TPzComplexShape::GetX4(TPzMeasurement m) const {
    return FromInches(x4_, m);
}
long double TPzComplexShape::GetY4(TPzMeasurement m) const {
    return FromInches(y4_, m);
}
// Equal values are skipped; a new value raises Changed.
void TPzComplexShape::SetX4(TPzMeasurement m, long double value) {
    long double inches = ToInches(value, m);
    if (inches == x4_)
        return;
    x4_ = inches;
    Changed();
}
void TPzComplexShape::SetY4(TPzMeasurement m, long double value) {
    long double inches = ToInches(value, m);
    if (inches == y4_)
        return;
    y4_ = inches;
    Changed();
}

TPzComplexCoords TPzComplexShape::GetCoords(TPzMeasurement m) const {
    // All eight values are converted together from inches to m.
    return ConvertPzComplexCoords(PzComplexCoords(x_, y_, x2_, y2_, x3_, y3_, x4_, y4_), kInches, m);
}

void TPzComplexShape::SetCoords(TPzMeasurement m, const TPzComplexCoords& c) {
    TPzComplexCoords i = ConvertPzComplexCoords(c, m, kInches);
    // The comparison is made in inches after conversion; when nothing differs, no change event is
    // raised.
    bool differs = i.X1 != x_ || i.Y1 != y_ || i.X2 != x2_ || i.Y2 != y2_ || i.X3 != x3_ || i.Y3 != y3_ ||
                   i.X4 != x4_ || i.Y4 != y4_;
    if (!differs)
        return;
    x_ = i.X1, y_ = i.Y1, x2_ = i.X2, y2_ = i.Y2, x3_ = i.X3, y3_ = i.Y3, x4_ = i.X4, y4_ = i.Y4;
    Changed();
}

void TPzComplexShape::OffsetObject(long double x, long double y, TPzMeasurement measurement) {
    long double dx = ToInches(x, measurement);
    long double dy = ToInches(y, measurement);
    // The start and end points move here; the base then moves the corners and raises Changed once
    // for all of it.
    x3_ += dx;
    x4_ += dx;
    y3_ += dy;
    y4_ += dy;
    TPzSemiComplexShape::OffsetObject(x, y, measurement);
}

void TPzComplexShape::SaveToValueList(TPzValueList& list) const {
    TPzSemiComplexShape::SaveToValueList(list);
    // The fourth point is stored under XY4, after what the base writes.
    list.WritePzPointValue("XY4", PzPoint(x4_, y4_));
}

void TPzComplexShape::LoadFromValueList(const TPzValueList& list) {
    TPzSemiComplexShape::LoadFromValueList(list);
    TPzPoint p = PzCheckedInches(list.ReadPzPointValue("XY4", {}), "XY4");
    x4_ = p.X;
    y4_ = p.Y;
}

std::array<int, 8> TPzComplexShape::Pixels(const TPzObjectDrawData& d) const {
    // Returned in canvas argument order: the bounding corners first, then the start point and the
    // end point.
    return {Px(x_, d.PpiX),  Px(y_, d.PpiY),  Px(x2_, d.PpiX), Px(y2_, d.PpiY),
            Px(x3_, d.PpiX), Px(y3_, d.PpiY), Px(x4_, d.PpiX), Px(y4_, d.PpiY)};
}

void TPzArcShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzComplexShape::DrawToCanvas(canvas, data);
    auto p = Pixels(data);
    // Draws only an outline, with the pen the base set.
    canvas.Arc(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

void TPzChordShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzComplexShape::DrawToCanvas(canvas, data);
    auto p = Pixels(data);
    // A closed figure, so the brush fills it.
    canvas.Chord(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

void TPzPieShape::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzComplexShape::DrawToCanvas(canvas, data);
    auto p = Pixels(data);
    // Like the chord, it is filled with the brush.
    canvas.Pie(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// --- pictures --------------------------------------------------------------------

void TPzGraphicObject::SetGraphic(const platform::TGraphic* graphic) {
    // Without a graphic or a table nothing changes.
    if (!graphic || !ResourceTable())
        return;
    platform::TGraphic* stored = nullptr;
    if (auto* icon = dynamic_cast<const platform::TIcon*>(graphic)) {
        // The table keeps bitmaps, not icons: a copy drawn over white goes in.
        stored = ResourceTable()->AddGraphic(*IconToBitmap(*icon));
    } else if (TPzGraphicList::IsStorable(*graphic)) {
        stored = ResourceTable()->AddGraphic(*graphic);
    } else {
        // Kinds the table cannot keep as they are are stored as a JPEG copy.
        std::unique_ptr<TJPEGImage> jpeg = GraphicToJPeg(*graphic);
        stored = ResourceTable()->AddGraphic(*jpeg);
    }
    // Points to the table's stored object, not to the graphic passed in.
    graphic_ = stored;
    // The pixel format is recorded only for bitmaps; other kinds leave the previous value.
    if (auto* bitmap = dynamic_cast<platform::TBitmap*>(stored))
        pixelFormat_ = bitmap->GetPixelFormat();
}

namespace {

using platform::TPixelFormat;

// The pixels a printer gets: a bitmap at its pixel format, a photograph
// (no format) at full depth. Full colour without transparency goes as 32-bit
// RGB, the one layout the print file takes as it is, without a converted
// copy and a scan for transparency; 24-bit drops transparency, as it always did.
QImage InPrinterFormat(const QImage& image, std::optional<TPixelFormat> format) {
    // Worked cases: a JPEG (no format) without transparency, or a 24-bit bitmap with it, becomes
    // RGB32; a JPEG with transparency goes unchanged; a 32-bit bitmap with transparency, or an
    // 8-bit one, is redrawn at its own format.
    const bool fullColour = !format || *format == TPixelFormat::pf24bit || *format == TPixelFormat::pf32bit ||
                            *format == TPixelFormat::pfDevice;
    if (fullColour && (!image.hasAlphaChannel() || format == TPixelFormat::pf24bit))
        return image.convertToFormat(QImage::Format_RGB32);
    if (!format)
        return image;
    platform::TBitmap bitmap(image);
    bitmap.SetPixelFormat(*format);
    return bitmap.Image();
}

} // namespace

void TPzGraphicObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    // With no picture not even the pen is set.
    if (!graphic_)
        return;
    TPzSimpleSolidShape::DrawToCanvas(canvas, data);
    canvas.SetCopyMode(copyMode_);
    TRect r = CoordsAsPixels(data.PpiX, data.PpiY);
    // Metafiles are stretched straight onto the canvas, at any resolution.
    if (auto* metafile = dynamic_cast<TMetafile*>(graphic_)) {
        canvas.StretchDraw(r, *metafile);
        return;
    }
    auto* jpeg = dynamic_cast<TJPEGImage*>(graphic_);
    auto* stored = dynamic_cast<platform::TBitmap*>(graphic_);
    // Any other kind of graphic draws nothing.
    if (!jpeg && !stored)
        return;
    // The stored JPEG keeps its compressed bytes; it is decoded only here.
    const QImage image = jpeg ? jpeg->DecodeFor(canvas, r) : stored->Image();
    // On screen the picture is stretched as a bitmap, with no fitting.
    if (!IsPrinterCanvas(canvas)) {
        canvas.StretchDraw(r, platform::TBitmap(image));
        return;
    }
    // The print file keeps a picture at twice the printer's resolution at most.
    const TRect onDevice = canvas.LPtoDP(r);
    // The mapping can flip an axis and give negative sizes; a zero size means nothing is printed.
    const QSize device(std::abs(onDevice.Width()), std::abs(onDevice.Height()));
    if (device.isEmpty())
        return;
    std::optional<TPixelFormat> format;
    // JPEGs get no format, so they go at full depth.
    if (!jpeg)
        format = pixelFormat_;
    PrintBitmap(canvas, r, platform::TBitmap(InPrinterFormat(FittedToDevice(image, device), format)));
}

void TPzGraphicObject::SaveToValueList(TPzValueList& list) const {
    TPzSimpleSolidShape::SaveToValueList(list);
    list.WriteIntValue("CM", static_cast<int>(copyMode_));
    // CM and PF are always written; G only with a picture and a table.
    list.WriteIntValue("PF", static_cast<int>(pixelFormat_));
    if (graphic_ && ResourceTable())
        list.WriteIntValue("G", ResourceTable()->Graphics().IndexOf(*graphic_));
}

void TPzGraphicObject::LoadFromValueList(const TPzValueList& list) {
    TPzSimpleSolidShape::LoadFromValueList(list);
    // PF is checked first and must be 0 to 8; a bad value throws before copy mode or format is
    // set.
    auto format = EnumFromFile<platform::TPixelFormat>(list.ReadIntValue("PF", 3), 9, "pixel format");
    copyMode_ = static_cast<std::uint32_t>(list.ReadIntValue("CM", static_cast<int>(platform::SRCCOPY)));
    pixelFormat_ = format;
    if (ResourceTable())
        graphic_ =
            static_cast<platform::TGraphic*>(Stored(ResourceTable()->Graphics(), list.ReadIntValue("G", -1)));
}

// --- text boxes ------------------------------------------------------------------

void TPzTextBoxObject::SetAlignment(TAlignment value) {
    // Each setter below skips an equal value and raises Changed only on a real change.
    if (alignment_ == value)
        return;
    alignment_ = value;
    Changed();
}
void TPzTextBoxObject::SetClipText(bool value) {
    if (clipText_ == value)
        return;
    clipText_ = value;
    Changed();
}
void TPzTextBoxObject::SetPadding(long double inches) {
    if (padding_ == inches)
        return;
    padding_ = inches;
    Changed();
}
void TPzTextBoxObject::SetVertAlignment(TPzVertAlignment value) {
    if (vertAlignment_ == value)
        return;
    vertAlignment_ = value;
    Changed();
}
void TPzTextBoxObject::SetWordBreak(bool value) {
    if (wordBreak_ == value)
        return;
    wordBreak_ = value;
    Changed();
}

void TPzTextBoxObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzBaseTextObject::DrawToCanvas(canvas, data);
    std::string text =
        Tokenize(caption_, data.PageNum, data.NumPages, GlobalDateTokenFormat, GlobalTimeTokenFormat);
    TRect box = CoordsAsPixels(data.PpiX, data.PpiY);
    // The text height is stored and converted here; it is not measured from the text.
    int h = Px(textHeight_, data.PpiY);
    platform::TRect textRect = box;
    // With a 200-pixel box and a 50-pixel text height, middle moves the top down by 75 and bottom
    // puts it 50 above the bottom edge.
    if (vertAlignment_ == TPzVertAlignment::pzMiddle)
        textRect.Top += (box.Height() - h) / 2;
    else if (vertAlignment_ == TPzVertAlignment::pzBottom)
        textRect.Top = textRect.Bottom - h;
    // The padding shrinks all four sides: 0.1 inches at 300 ppi takes 30 pixels off each side.
    int padX = Px(padding_, data.PpiX);
    int padY = Px(padding_, data.PpiY);
    textRect.Left += padX;
    textRect.Right -= padX;
    textRect.Top += padY;
    textRect.Bottom -= padY;
    // The outline covers the whole box, padding included, with the pen and brush set above.
    PzDrawRect(canvas, box);
    // Tabs are always expanded; alignment and word break add their flags on top.
    unsigned format = platform::DT_EXPANDTABS;
    if (alignment_ == TAlignment::taRightJustify)
        format |= platform::DT_RIGHT;
    else if (alignment_ == TAlignment::taCenter)
        format |= platform::DT_CENTER;
    if (wordBreak_)
        format |= platform::DT_WORDBREAK;
    canvas.DrawTextEx(text, textRect, format);
}

void TPzTextBoxObject::SaveToValueList(TPzValueList& list) const {
    TPzBaseTextObject::SaveToValueList(list);
    list.WriteStringValue("T", caption_);
    list.WriteIntValue("F", Font() && ResourceTable() ? ResourceTable()->Fonts().IndexOf(*Font()) : -1);
    list.WritePzPointValue("XY2", PzPoint(x2_, y2_));
    list.WriteExtValue("TP", padding_);
    list.WriteExtValue("TH", textHeight_);
    // Each of these is written only when it differs from its default.
    if (alignment_ != TAlignment::taLeftJustify)
        list.WriteIntValue("TA", static_cast<int>(alignment_));
    if (vertAlignment_ != TPzVertAlignment::pzTop)
        list.WriteIntValue("VA", static_cast<int>(vertAlignment_));
    if (!clipText_)
        list.WriteBoolValue("CT", false);
    if (!wordBreak_)
        list.WriteBoolValue("WB", false);
}

void TPzTextBoxObject::LoadFromValueList(const TPzValueList& list) {
    TPzBaseTextObject::LoadFromValueList(list);
    // Both enums are checked before any field is set, so a bad value throws and leaves the box
    // unchanged.
    auto alignment = EnumFromFile<TAlignment>(list.ReadIntValue("TA", 0), 3, "alignment");
    auto vertical = EnumFromFile<TPzVertAlignment>(list.ReadIntValue("VA", 0), 3, "vertical alignment");
    TPzPoint p = PzCheckedInches(list.ReadPzPointValue("XY2", {}), "XY2");
    x2_ = p.X;
    y2_ = p.Y;
    padding_ = PzCheckedInches(list.ReadExtValue("TP", 0), "TP");
    textHeight_ = PzCheckedInches(list.ReadExtValue("TH", 0), "TH");
    alignment_ = alignment;
    vertAlignment_ = vertical;
    clipText_ = list.ReadBoolValue("CT", true);
    wordBreak_ = list.ReadBoolValue("WB", true);
}

// --- poly shapes -----------------------------------------------------------------

TPzPolyPoints TPzPolyBaseObject::GetPoints(TPzMeasurement m) const {
    // A copy is converted; the stored points stay in inches.
    TPzPolyPoints points = points_;
    ConvertPzPolyPoints(points, kInches, m);
    return points;
}

void TPzPolyBaseObject::SetPoints(TPzMeasurement m, const TPzPolyPoints& points) {
    // The new points are converted in place and Changed is raised.
    points_ = points;
    ConvertPzPolyPoints(points_, m, kInches);
    Changed();
}

void TPzPolyBaseObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TPzSolidShape::DrawToCanvas(canvas, data);
    std::vector<TPoint> pixels;
    pixels.reserve(points_.size());
    for (const TPzPoint& p : points_)
        pixels.push_back({Px(p.X, data.PpiX), Px(p.Y, data.PpiY)});
    // Passes the object's ID and the last index, which is -1 for an empty list.
    PzDrawPolyShape(GetObjectID(), canvas, pixels, static_cast<int>(pixels.size()) - 1);
}

void TPzPolyBaseObject::OffsetObject(long double x, long double y, TPzMeasurement measurement) {
    // Every point moves by the same inch delta, and no change event is raised.
    long double dx = ToInches(x, measurement);
    long double dy = ToInches(y, measurement);
    for (TPzPoint& p : points_)
        OffsetPzPoint(p, dx, dy);
}

void TPzPolyBaseObject::SaveToValueList(TPzValueList& list) const {
    TPzSolidShape::SaveToValueList(list);
    // SZ comes first, then XY0 to XYn-1, one line each.
    list.WriteIntValue("SZ", static_cast<int>(points_.size()));
    for (std::size_t i = 0; i < points_.size(); ++i)
        list.WritePzPointValue("XY" + std::to_string(i), points_[i]);
}

void TPzPolyBaseObject::LoadFromValueList(const TPzValueList& list) {
    TPzSolidShape::LoadFromValueList(list);
    int count = list.ReadIntValue("SZ", 0);
    // Each point has a line of its own, so a count beyond the lines is a broken block.
    if (count < 0 || count > list.Count())
        throw platform::EConvertError("Invalid point count " + std::to_string(count));
    // Filled into a new vector and swapped in only at the end, so a bad point keeps the old
    // points; a count of 3 reads XY0, XY1 and XY2.
    TPzPolyPoints points(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string name = "XY" + std::to_string(i);
        points[static_cast<std::size_t>(i)] = PzCheckedInches(list.ReadPzPointValue(name, {}), name);
    }
    points_ = std::move(points);
}

// --- paths and clipping ----------------------------------------------------------

void TPzPathObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData&) {
    // Each type maps to exactly one canvas path call.
    switch (pathType_) {
    case TPzPathObjectType::pzBeginPath:
        canvas.BeginPath();
        break;
    case TPzPathObjectType::pzEndPath:
        canvas.EndPath();
        break;
    case TPzPathObjectType::pzFillPath:
        canvas.FillPath();
        break;
    case TPzPathObjectType::pzStrokePath:
        canvas.StrokePath();
        break;
    case TPzPathObjectType::pzStrokeAndFillPath:
        canvas.StrokeAndFillPath();
        break;
    case TPzPathObjectType::pzCloseFigure:
        canvas.CloseFigure();
        break;
    }
}

void TPzPathObject::SaveToValueList(TPzValueList& list) const {
    TPzBaseObject::SaveToValueList(list);
    list.WriteIntValue("PT", static_cast<int>(pathType_));
}

void TPzPathObject::LoadFromValueList(const TPzValueList& list) {
    TPzBaseObject::LoadFromValueList(list);
    // A missing PT reads as 1; only 0 to 5 are accepted.
    pathType_ = EnumFromFile<TPzPathObjectType>(list.ReadIntValue("PT", 1), 6, "path type");
}

void TPzRemoveClipObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData&) {
    // A null region drops any clip set earlier.
    canvas.SelectClipRgn(nullptr);
}

TRect TPzBaseClipObject::ClipPixels(const TPzObjectDrawData& d) const {
    // Each clip edge is converted to pixels on its own.
    return {Px(clipCoords_.Left, d.PpiX), Px(clipCoords_.Top, d.PpiY), Px(clipCoords_.Right, d.PpiX),
            Px(clipCoords_.Bottom, d.PpiY)};
}

void TPzBaseClipObject::ClipToPath(TCanvas& canvas, const std::function<void()>& outline) {
    // A region made from a path is in logical units, whatever the mapping.
    canvas.BeginPath();
    // The outline has to be drawn between BeginPath and EndPath, or PathToRegion would have no
    // path to turn into a region.
    outline();
    canvas.EndPath();
    platform::TRegion region = canvas.PathToRegion();
    canvas.SelectClipRgn(&region);
}

void TPzBaseClipObject::SaveToValueList(TPzValueList& list) const {
    TPzBaseObject::SaveToValueList(list);
    // Clip objects store their rectangle under XY, as the shapes do.
    list.WritePzRectValue("XY", clipCoords_);
}

void TPzBaseClipObject::LoadFromValueList(const TPzValueList& list) {
    TPzBaseObject::LoadFromValueList(list);
    // A missing XY reads as an empty rectangle.
    clipCoords_ = PzCheckedInches(list.ReadPzRectValue("XY", {}), "XY");
}

void TPzClipRectObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TRect r = ClipPixels(data);
    // The rectangle is drawn as a path and the clip becomes its region.
    ClipToPath(canvas, [&] { PzDrawRect(canvas, r); });
}

void TPzClipEllipseObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TRect r = ClipPixels(data);
    // The clip takes the ellipse's region inside r.
    ClipToPath(canvas, [&] { PzDrawEllipse(canvas, r.Left, r.Top, r.Right, r.Bottom); });
}

void TPzClipRoundRectObject::DrawToCanvas(TCanvas& canvas, const TPzObjectDrawData& data) {
    TRect r = ClipPixels(data);
    // The corner point holds the corner ellipse's width and height, not a position.
    int w = Px(corner_.X, data.PpiX);
    int h = Px(corner_.Y, data.PpiY);
    ClipToPath(canvas, [&] { PzDrawRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, w, h); });
}

void TPzClipRoundRectObject::SaveToValueList(TPzValueList& list) const {
    TPzClipRectObject::SaveToValueList(list);
    // The corner goes under XY3, after what the base writes.
    list.WritePzPointValue("XY3", corner_);
}

void TPzClipRoundRectObject::LoadFromValueList(const TPzValueList& list) {
    TPzClipRectObject::LoadFromValueList(list);
    // A missing XY3 reads as a zero corner.
    corner_ = PzCheckedInches(list.ReadPzPointValue("XY3", {}), "XY3");
}

// --- factory and list ------------------------------------------------------------

std::unique_ptr<TPzBaseObject> CreatePzObject(int objectId, TPzResourceTable* table) {
    // IDs 0 to 19 each make one class; any other ID gives null, which callers must check.
    switch (objectId) {
    case 0:
        return std::make_unique<TPzTextObject>(table);
    case 1:
        return std::make_unique<TPzLineObject>(table);
    case 2:
        return std::make_unique<TPzRectangleShape>(table);
    case 3:
        return std::make_unique<TPzEllipseShape>(table);
    case 4:
        return std::make_unique<TPzRoundRectShape>(table);
    case 5:
        return std::make_unique<TPzArcShape>(table);
    case 6:
        return std::make_unique<TPzChordShape>(table);
    case 7:
        return std::make_unique<TPzPieShape>(table);
    case 8:
        return std::make_unique<TPzPathObject>(table);
    case 9:
        return std::make_unique<TPzRemoveClipObject>(table);
    case 10:
        return std::make_unique<TPzClipRectObject>(table);
    case 11:
        return std::make_unique<TPzClipRoundRectObject>(table);
    case 12:
        return std::make_unique<TPzClipEllipseObject>(table);
    case 13:
        return std::make_unique<TPzGraphicObject>(table);
    case 14:
        return std::make_unique<TPzTextBoxObject>(table);
    case 15:
        return std::make_unique<TPzPolygonObject>(table);
    case 16:
        return std::make_unique<TPzPolylineObject>(table);
    case 17:
        return std::make_unique<TPzPolyBezierObject>(table);
    case 18:
        return std::make_unique<TPzPolylineToObject>(table);
    case 19:
        return std::make_unique<TPzPolyBezierToObject>(table);
    default:
        return nullptr;
    }
}

TPzBaseObjectList::~TPzBaseObjectList() = default;

void TPzBaseObjectList::Hook(TPzBaseObject& object) {
    // Overwrites any handler the object had, so its changes surface only as the list's OnChange.
    object.OnChange = [this](platform::TObject*) { ListChanged(); };
}

void TPzBaseObjectList::ListChanged() {
    if (OnChange)
        OnChange(this);
}

void TPzBaseObjectList::AddObject(std::unique_ptr<TPzBaseObject> object) {
    InsertObject(Count(), std::move(object));
}

void TPzBaseObjectList::InsertObject(int index, std::unique_ptr<TPzBaseObject> object) {
    if (!object)
        return;
    // Clamped: with 3 objects an index of 10 appends at 3 and -2 inserts at 0.
    index = std::clamp(index, 0, Count());
    Hook(*object);
    // Hooked before it is inserted, so its edits reach the list from the start.
    objects_.insert(objects_.begin() + index, std::move(object));
    ListChanged();
}

TPzBaseObject* TPzBaseObjectList::GetObject(int index) const {
    // Throws EListError for an index outside 0 to Count - 1.
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return objects_[static_cast<std::size_t>(index)].get();
}

void TPzBaseObjectList::SetObject(int index, std::unique_ptr<TPzBaseObject> object) {
    // Called only for its range check; it throws before anything is replaced.
    GetObject(index);
    if (object)
        Hook(*object);
    // The old object is destroyed here, and no list event is raised.
    objects_[static_cast<std::size_t>(index)] = std::move(object);
}

std::unique_ptr<TPzBaseObject> TPzBaseObjectList::Extract(int index) {
    GetObject(index);
    auto object = std::move(objects_[static_cast<std::size_t>(index)]);
    objects_.erase(objects_.begin() + index);
    // Unhooked so the detached object can no longer call back into this list.
    object->OnChange = nullptr;
    return object;
}

void TPzBaseObjectList::Delete(int index) {
    // The extracted object is destroyed at the end of this statement.
    Extract(index);
}

void TPzBaseObjectList::Clear() {
    // The list is empty before the objects are destroyed at the end of this function; no list
    // event is raised.
    auto objects = std::move(objects_);
    objects_.clear();
}

int TPzBaseObjectList::IndexOf(const TPzBaseObject* object) const {
    // Matched by pointer identity; -1 when the object is not in the list.
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == object)
            return static_cast<int>(i);
    return -1;
}

} // namespace printengine
