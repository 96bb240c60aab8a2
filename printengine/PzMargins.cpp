/*
 * Margins, a page shadow and a page grid for the print engine, each a persistent object that
 * reports its changes through OnChange. TPzMargins keeps four TPzValue lengths, half an inch each
 * at first, and two pens, and sends every change of them into Changed. TPzMarginValues reads and
 * writes those lengths as floats in its own unit through Margin(index). Clip and Draw first take
 * the printer's gutters when UsePrinterMargins is on and a printer is available, then turn inch
 * rectangles into device pixels at the given ppi. TPzShadow paints two strips beside a page
 * rectangle, and TPzPageGrid draws lines or dots at its spacing unless the grid would be too
 * dense.
 */
#include "printengine/PzMargins.h"

#include "platform/core/SysUtils.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzPrinter.h"
#include "printengine/PzResources.h"
#include "printengine/PzStream.h"

#include <utility>

namespace printengine {

using platform::Published;
using platform::TPen;

namespace {

// Built once on first use; every call returns the same vector.
const std::vector<std::string>& MeasurementNames() {
    static const std::vector<std::string> names{"pzUnits",       "pzPixels", "pzMillimeters",
                                                "pzCentimeters", "pzInches", "pzTwips"};
    return names;
}

// Inches to device pixels, rounded: 0.5 inch at 300 ppi gives 150.
int Px(long double inches, int ppi) {
    return platform::Round32(inches * ppi);
}

// A pen of the class library that reports its changes to notify.
std::unique_ptr<TPen> MakePen(platform::TColor color, platform::TPenStyle style,
                              std::function<void()> notify) {
    // The pen's OnChange drops its sender and calls notify, which the lambda owns after the move.
    auto pen = std::make_unique<TPen>();
    pen->SetColor(color);
    pen->SetStyle(style);
    pen->OnChange = [notify = std::move(notify)](platform::TObject*) { notify(); };
    return pen;
}

// More lines or dots than this are no grid anyone can see; they would only
// keep the drawing busy.
constexpr std::int64_t kMaxGridCount = 100000;

} // namespace

// --- margin values ---------------------------------------------------------------

const platform::TClassInfo& TPzMarginValues::StaticClassInfo() {
    using P = Published<TPzMarginValues>;
    static const platform::TClassInfo info{
        "TPzMarginValues",
        &TPersistent::StaticClassInfo(),
        {P::Float("Left", &TPzMarginValues::GetLeft, &TPzMarginValues::SetLeft),
         P::Float("Top", &TPzMarginValues::GetTop, &TPzMarginValues::SetTop),
         P::Float("Right", &TPzMarginValues::GetRight, &TPzMarginValues::SetRight),
         P::Float("Bottom", &TPzMarginValues::GetBottom, &TPzMarginValues::SetBottom),
         P::Enumeration<TPzMeasurement>("ValueMeasurement", MeasurementNames(),
                                        &TPzMarginValues::GetValueMeasurement,
                                        &TPzMarginValues::SetValueMeasurement)}};
    return info;
}

// Index 0 to 3 is left, top, right, bottom; the length comes back in measurement_ and is narrowed
// to float. Any other index raises EListError from Margin.
float TPzMarginValues::GetValue(int index) const {
    return static_cast<float>(margins_.Margin(index).GetPzValue(measurement_));
}

// The TPzValue was built with a callback to TPzMargins::Changed, so a margin change reaches the
// margins' listeners.
void TPzMarginValues::SetValue(int index, float value) {
    margins_.Margin(index).SetPzValue(measurement_, value);
}

// --- margins ---------------------------------------------------------------------

const platform::TClassInfo& TPzMargins::StaticClassInfo() {
    using P = Published<TPzMargins>;
    static const platform::TClassInfo info{
        "TPzMargins",
        &TPersistent::StaticClassInfo(),
        {P::Boolean("ClipMargins", &TPzMargins::GetClipMargins, &TPzMargins::SetClipMargins),
         P::SubObject("Pen", &TPen::StaticClassInfo, &TPzMargins::GetPen),
         P::SubObject("PrinterMarginPen", &TPen::StaticClassInfo, &TPzMargins::GetPrinterMarginPen),
         P::Boolean("ShowPrinterMargins", &TPzMargins::GetShowPrinterMargins,
                    &TPzMargins::SetShowPrinterMargins),
         P::SubObject("Values", &TPzMarginValues::StaticClassInfo, &TPzMargins::GetValues),
         P::Boolean("Visible", &TPzMargins::GetVisible, &TPzMargins::SetVisible)}};
    return info;
}

// Each margin gets the same change callback before it is set to its 0.5 inch default.
TPzMargins::TPzMargins(TPzPrinter* printer) : printer_(printer) {
    auto changed = [this](platform::TObject*) { Changed(); };
    for (auto* value : {&left_, &top_, &right_, &bottom_}) {
        *value = std::make_unique<TPzValue>(changed);
        (*value)->SetAsInches(0.5L);
    }
    // Both pens start silver and dotted, and a change to either pen fires Changed.
    pen_ = MakePen(platform::clSilver, platform::TPenStyle::psDot, [this] { Changed(); });
    printerMarginPen_ = MakePen(platform::clSilver, platform::TPenStyle::psDot, [this] { Changed(); });
    // values_ holds a reference back to this object, which owns it and frees it with itself.
    values_ = std::make_unique<TPzMarginValues>(*this);
}

TPzMargins::~TPzMargins() = default;

// Same order as a PzRect: 0 left, 1 top, 2 right, 3 bottom. An index such as 4 or -1 raises
// EListError.
TPzValue& TPzMargins::Margin(int index) {
    switch (index) {
    case 0:
        return *left_;
    case 1:
        return *top_;
    case 2:
        return *right_;
    case 3:
        return *bottom_;
    default:
        throw platform::EListError("Margin index out of bounds (" + std::to_string(index) + ")");
    }
}

// Right and Bottom are distances from the right and bottom edges, not coordinates.
TPzRect TPzMargins::GetAsInches() const {
    return PzRect(left_->GetAsInches(), top_->GetAsInches(), right_->GetAsInches(), bottom_->GetAsInches());
}

void TPzMargins::SetAsInches(const TPzRect& r) {
    left_->SetAsInches(r.Left);
    top_->SetAsInches(r.Top);
    right_->SetAsInches(r.Right);
    bottom_->SetAsInches(r.Bottom);
}

bool TPzMargins::PrinterAvailable() const {
    return printer_ && printer_->Info().PrinterAvailable();
}

// Without a printer this is a zero rectangle. Otherwise it is the printer's gutters for that
// orientation, converted from inches.
TPzRect TPzMargins::GetPrinterMargins(TPzMeasurement unit, TPzOrientation orientation) const {
    if (!printer_)
        return {};
    return ConvertPzRect(printer_->Info().GetGuttersInch(orientation), TPzMeasurement::pzInches, unit);
}

// When it acts, this overwrites the margins the user set, and Clip and Draw call it on every pass.
void TPzMargins::TakePrinterMargins(TPzOrientation orientation) {
    if (usePrinterMargins_ && PrinterAvailable())
        SetAsInches(GetPrinterMargins(TPzMeasurement::pzInches, orientation));
}

// std::exchange returns the old value, so Changed fires only on a real change.
void TPzMargins::SetClipMargins(bool value) {
    if (std::exchange(clipMargins_, value) != value)
        Changed();
}
void TPzMargins::SetVisible(bool value) {
    if (std::exchange(visible_, value) != value)
        Changed();
}
void TPzMargins::SetShowPrinterMargins(bool value) {
    if (std::exchange(showPrinterMargins_, value) != value)
        Changed();
}
void TPzMargins::SetUsePrinterMargins(bool value) {
    if (std::exchange(usePrinterMargins_, value) != value)
        Changed();
}

// A null pen keeps the current pen, but Changed still fires.
void TPzMargins::SetPen(const TPen* pen) {
    if (pen)
        pen_->Assign(*pen);
    Changed();
}

void TPzMargins::SetPrinterMarginPen(const TPen* pen) {
    if (pen)
        printerMarginPen_->Assign(*pen);
    Changed();
}

void TPzMargins::Changed(platform::TObject*) {
    if (OnChange)
        OnChange(this);
}

// Copies the four margins, both pens, ShowPrinterMargins and Visible, then fires Changed once.
void TPzMargins::Assign(const platform::TPersistent& source) {
    auto* other = dynamic_cast<const TPzMargins*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    left_->Assign(*other->left_);
    top_->Assign(*other->top_);
    right_->Assign(*other->right_);
    bottom_->Assign(*other->bottom_);
    pen_->Assign(*other->pen_);
    printerMarginPen_->Assign(*other->printerMarginPen_);
    showPrinterMargins_ = other->showPrinterMargins_;
    visible_ = other->visible_;
    Changed();
}

// Margins of 0.5 inch on an 8.5 by 11 inch page at 100 ppi give {50, 50, 800, 1050}.
TRect TPzMargins::MarginRect(const TPzSize& pageSize, int ppi) const {
    TPzRect m = GetAsInches();
    return {Px(m.Left, ppi), Px(m.Top, ppi), Px(pageSize.Width - m.Right, ppi),
            Px(pageSize.Height - m.Bottom, ppi)};
}

void TPzMargins::Clip(const TPzSize& pageSize, TPzOrientation orientation, platform::TCanvas& canvas,
                      int ppi) {
    // Printer gutters are taken before the rectangle is built, so the clip matches the outline
    // Draw shows.
    TakePrinterMargins(orientation);
    // An open path bracket is left alone, because BeginPath here would start a new one over it.
    if (!clipMargins_ || canvas.InPathBracket())
        return;
    TRect r = MarginRect(pageSize, ppi);
    // The margin rectangle becomes a path, then a region, and that region is selected as the clip.
    canvas.BeginPath();
    PzDrawRect(canvas, r);
    canvas.EndPath();
    platform::TRegion region = canvas.PathToRegion();
    canvas.SelectClipRgn(&region);
}

void TPzMargins::Draw(const TPzSize& pageSize, TPzOrientation orientation, platform::TCanvas& canvas,
                      int ppi) {
    if (!visible_)
        return;
    // A clear brush draws only the outline and leaves the page content visible.
    canvas.Brush().SetStyle(platform::TBrushStyle::bsClear);
    canvas.Pen().Assign(*pen_);
    TakePrinterMargins(orientation);
    canvas.Rectangle(MarginRect(pageSize, ppi));
    // The printer's printable area is outlined only when asked for and when a printer is
    // available.
    if (!showPrinterMargins_ || !PrinterAvailable())
        return;
    canvas.Brush().SetStyle(platform::TBrushStyle::bsClear);
    canvas.Pen().Assign(*printerMarginPen_);
    TPzRect g = GetPrinterMargins(TPzMeasurement::pzInches, orientation);
    TPzPrinterInfo& info = printer_->Info();
    // The sheet as the printer holds it: a portrait 8.5 by 11 inch sheet under a landscape page
    // becomes 11 by 8.5. The outline then runs from the left and top gutters to the size minus the
    // right and bottom gutters.
    long double width = info.GetPhysicalSizeX();
    long double height = info.GetPhysicalSizeY();
    // The sheet as the printer holds it now, turned to the page's orientation.
    if (info.GetOrientation() != orientation)
        std::swap(width, height);
    canvas.Rectangle(Px(g.Left, ppi), Px(g.Top, ppi), Px(width - g.Right, ppi), Px(height - g.Bottom, ppi));
}

// A value list with the margins in inches ("MV") and the clip flag ("CLM"), then the pen.
// LoadFromStream reads them back in this order.
void TPzMargins::SaveToStream(platform::TStream& stream) const {
    TPzValueList list;
    list.WritePzRectValue("MV", GetAsInches());
    list.WriteBoolValue("CLM", clipMargins_);
    list.SaveToStream(stream);
    TPzPen pen;
    pen.Assign(*pen_);
    pen.SaveToStream(stream);
}

// Both parts are read before anything is applied, so if the pen read throws, the margins stay as
// they were. Missing keys give zero margins and no clipping, and only the pen's colour, style and
// width are copied.
void TPzMargins::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    TPzRect margins = list.ReadPzRectValue("MV", {});
    bool clip = list.ReadBoolValue("CLM", false);
    TPzPen pen;
    pen.LoadFromStream(stream);
    SetAsInches(margins);
    clipMargins_ = clip;
    pen_->SetColor(pen.GetColor());
    pen_->SetStyle(pen.GetStyle());
    pen_->SetWidth(pen.GetWidth());
}

// --- shadow ----------------------------------------------------------------------

const platform::TClassInfo& TPzShadow::StaticClassInfo() {
    using P = Published<TPzShadow>;
    static const platform::TClassInfo info{
        "TPzShadow",
        &TPersistent::StaticClassInfo(),
        {P::Integer("Color", &TPzShadow::GetColor, &TPzShadow::SetColor),
         P::Boolean("Visible", &TPzShadow::GetVisible, &TPzShadow::SetVisible),
         P::Integer("Width", &TPzShadow::GetWidth, &TPzShadow::SetWidth)}};
    return info;
}

void TPzShadow::SetColor(platform::TColor value) {
    if (std::exchange(color_, value) != value)
        Changed();
}
void TPzShadow::SetWidth(int value) {
    if (std::exchange(width_, value) != value)
        Changed();
}
void TPzShadow::SetVisible(bool value) {
    if (std::exchange(visible_, value) != value)
        Changed();
}

void TPzShadow::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzShadow::Assign(const platform::TPersistent& source) {
    auto* other = dynamic_cast<const TPzShadow*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    color_ = other->color_;
    visible_ = other->visible_;
    width_ = other->width_;
    Changed();
}

// Works in device pixels. With width 4 and page {0,0,100,150}, the right strip is {101,5,105,151}
// and the bottom strip is {5,151,105,155}, each moved in by the width from the top or left to look
// like a drop shadow.
void TPzShadow::Draw(platform::TCanvas& canvas, const TRect& page) {
    if (!visible_)
        return;
    // Drops the clip region and resets the map mode; both stay that way for whatever draws on this
    // canvas next.
    canvas.SelectClipRgn(nullptr);
    canvas.SetMapMode(platform::MM_TEXT);
    int w = width_;
    TRect right{page.Right + 1, page.Top + w + 1, page.Right + w + 1, page.Bottom + 1};
    TRect bottom{page.Left + w + 1, page.Bottom + 1, page.Right + w + 1, page.Bottom + w + 1};
    canvas.Pen().SetWidth(1);
    canvas.Brush().SetColor(color_);
    canvas.Pen().SetColor(color_);
    canvas.Rectangle(right);
    canvas.Rectangle(bottom);
}

// --- page grid -------------------------------------------------------------------

const platform::TClassInfo& TPzPageGrid::StaticClassInfo() {
    using P = Published<TPzPageGrid>;
    static const platform::TClassInfo info{
        "TPzPageGrid",
        &TPersistent::StaticClassInfo(),
        {P::SubObject("GridPen", &TPen::StaticClassInfo, &TPzPageGrid::GetGridPen),
         P::Enumeration<TPzGridStyle>("GridStyle", {"pzNoGrid", "pzDots", "pzLines"},
                                      &TPzPageGrid::GetGridStyle, &TPzPageGrid::SetGridStyle)}};
    return info;
}

// A silver solid pen and 10 mm spacing by default.
TPzPageGrid::TPzPageGrid()
    : gridPen_(MakePen(platform::clSilver, platform::TPenStyle::psSolid, [this] { Changed(); })),
      gridSpacing_(std::make_unique<TPzValue>(10, TPzMeasurement::pzMillimeters)) {
    // A change of spacing also fires Changed.
    gridSpacing_->OnChange = [this](platform::TObject*) { Changed(); };
}

TPzPageGrid::~TPzPageGrid() = default;

void TPzPageGrid::SetGridStyle(TPzGridStyle value) {
    if (std::exchange(gridStyle_, value) != value)
        Changed();
}

void TPzPageGrid::SetGridPen(const TPen* pen) {
    if (pen)
        gridPen_->Assign(*pen);
    Changed();
}

void TPzPageGrid::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzPageGrid::DrawToCanvas(platform::TCanvas& canvas, const TPzSize& pageSize, int ppi) {
    long double s = gridSpacing_->GetAsInches();
    // !(s > 0) also turns away a NaN spacing.
    if (gridStyle_ == TPzGridStyle::pzNoGrid || !(s > 0))
        return;
    // Counts round the page size over the spacing: 8.27 inches over 10 mm (0.3937 inch) gives 21
    // columns.
    std::int64_t columns = platform::Round(pageSize.Width / s);
    std::int64_t rows = platform::Round(pageSize.Height / s);
    if (columns > kMaxGridCount || rows > kMaxGridCount)
        return;
    canvas.Pen().Assign(*gridPen_);
    if (gridStyle_ == TPzGridStyle::pzLines) {
        // Lines start at one spacing in, so none is drawn on the top or left edge. The last line
        // may fall at or just past the far edge.
        for (std::int64_t i = 1; i <= columns; ++i) {
            int x = Px(i * s, ppi);
            canvas.MoveTo(x, 0);
            canvas.LineTo(x, Px(pageSize.Height, ppi));
        }
        for (std::int64_t j = 1; j <= rows; ++j) {
            int y = Px(j * s, ppi);
            canvas.MoveTo(0, y);
            canvas.LineTo(Px(pageSize.Width, ppi), y);
        }
        return;
    }
    // Dots need at least one column, and rows times columns may be at most ten million, one
    // SetPixel per dot in the pen's colour.
    if (columns < 1 || columns * rows > kMaxGridCount * 100)
        return;
    for (std::int64_t i = 1; i <= columns; ++i)
        for (std::int64_t j = 1; j <= rows; ++j)
            canvas.SetPixel(Px(i * s, ppi), Px(j * s, ppi), gridPen_->GetColor());
}

} // namespace printengine
