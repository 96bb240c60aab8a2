/*
 * Provides plain value records with helpers, unit conversion through inches, a paper-size table
 * tied to the printer's standard paper codes, and lengths that notify when they change. Every
 * conversion goes from the source unit to inches and then from inches to the target, using one
 * table indexed by TPzMeasurement. TPzValue keeps a single finite length in inches and calls
 * OnChange when a setter changes that length or when Assign copies another value. TPzValueRect and
 * TPzCustomValueSize are built from such values, so setting a rectangle edge by edge can notify
 * once per edge.
 */
#include "printengine/PzTypes.h"

#include "platform/core/SysUtils.h"
#include "platform/gui/PrintDevice.h"
#include "printengine/PzConst.h"

#include <array>
#include <cmath>
#include <utility>

namespace printengine {

using platform::Round32;

// ---- record helpers ----

TPzPoint PzPoint(long double x, long double y) {
    return {x, y};
}
TPzSize PzSize(long double width, long double height) {
    return {width, height};
}
TPzRect PzRect(long double left, long double top, long double right, long double bottom) {
    return {left, top, right, bottom};
}
TPzComplexCoords PzComplexCoords(long double x1, long double y1, long double x2, long double y2,
                                 long double x3, long double y3, long double x4, long double y4) {
    return {x1, y1, x2, y2, x3, y3, x4, y4};
}

TRect PzRectToRect(const TPzRect& r) {
    // Each edge is rounded on its own by Round32, which raises for an edge beyond the int range.
    // The width is not preserved: Left 0.6 and Right 1.4 both become 1.
    return {Round32(r.Left), Round32(r.Top), Round32(r.Right), Round32(r.Bottom)};
}

TRect ScaleRect(const TRect& r, long double factor) {
    // Scales each edge and then rounds it, so Left 10 with a factor of 1.5 becomes 15.
    return {Round32(r.Left * factor), Round32(r.Top * factor), Round32(r.Right * factor),
            Round32(r.Bottom * factor)};
}

TPzRect ScalePzRect(const TPzRect& r, long double factor) {
    // No rounding here, so applying a factor and then its inverse gives back the rectangle up to
    // floating-point error.
    return {r.Left * factor, r.Top * factor, r.Right * factor, r.Bottom * factor};
}

void OffsetPzPoint(TPzPoint& p, long double dx, long double dy) {
    p.X += dx;
    p.Y += dy;
}

// Moves the rectangle without resizing it: the width and height stay the same for any dx and dy.
void OffsetPzRect(TPzRect& r, long double dx, long double dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

TPzRectPoints RectToPzRectPoints(const TRect& r) {
    // The four corners of r, in the order top-left, top-right, bottom-left, bottom-right.
    return {{r.Left, r.Top}, {r.Right, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}};
}

TRect PzRectPointsToRect(const TPzRectPoints& p) {
    // Only the TopLeft and BottomRight corners are read; the other two are ignored.
    return {p.TopLeft.X, p.TopLeft.Y, p.BottomRight.X, p.BottomRight.Y};
}

// ---- conversion ----

namespace {

// 25.4 is the long double nearest to 25.4; the other factors are exact. The
// order of the operations is part of the result and must not be simplified.
constexpr long double kMmPerInch = 25.4L;

// Uses plain function pointers so that the table below can be constexpr; the captureless lambdas
// convert to them.
struct UnitConversion {
    long double (*toInches)(long double);
    long double (*fromInches)(long double);
};

// Indexed by TPzMeasurement.
constexpr std::array<UnitConversion, 6> kConversions = {{
    {[](long double v) { return (v / 100) / kMmPerInch; },
     [](long double i) { return (i * kMmPerInch) * 100; }},
    {[](long double v) { return v / 96; }, [](long double i) { return i * 96; }},
    {[](long double v) { return v / kMmPerInch; }, [](long double i) { return i * kMmPerInch; }},
    {[](long double v) { return (v * 10) / kMmPerInch; },
     [](long double i) { return (i * kMmPerInch) / 10; }},
    {[](long double v) { return v; }, [](long double i) { return i; }},
    {[](long double v) { return v / 1440; }, [](long double i) { return i * 1440; }},
}};

const UnitConversion& ConversionOf(TPzMeasurement unit) {
    auto index = static_cast<size_t>(unit);
    // A value outside the table, such as one cast from a corrupt integer, raises instead of
    // reading past the array.
    if (index >= kConversions.size())
        throw platform::EConvertError("Unknown measurement unit " + std::to_string(index));
    return kConversions[index];
}

} // namespace

long double ConvertValue(long double value, TPzMeasurement from, TPzMeasurement to) {
    // Returning the value untouched when the units match avoids the floating-point error of a
    // round trip through inches.
    if (from == to)
        return value;
    // Goes through inches: 25.4 in the v / 25.4 entry is 1 inch, which the i * 1440 entry then
    // turns into 1440.
    return ConversionOf(to).fromInches(ConversionOf(from).toInches(value));
}

TPzPoint ConvertPzPoint(const TPzPoint& p, TPzMeasurement from, TPzMeasurement to) {
    return {ConvertValue(p.X, from, to), ConvertValue(p.Y, from, to)};
}

TPzSize ConvertPzSize(const TPzSize& s, TPzMeasurement from, TPzMeasurement to) {
    return {ConvertValue(s.Width, from, to), ConvertValue(s.Height, from, to)};
}

TPzRect ConvertPzRect(const TPzRect& r, TPzMeasurement from, TPzMeasurement to) {
    return {ConvertValue(r.Left, from, to), ConvertValue(r.Top, from, to), ConvertValue(r.Right, from, to),
            ConvertValue(r.Bottom, from, to)};
}

TPzComplexCoords ConvertPzComplexCoords(const TPzComplexCoords& c, TPzMeasurement from, TPzMeasurement to) {
    // Each of the eight coordinates is converted with the same pair of units.
    auto cv = [&](long double v) { return ConvertValue(v, from, to); };
    return {cv(c.X1), cv(c.Y1), cv(c.X2), cv(c.Y2), cv(c.X3), cv(c.Y3), cv(c.X4), cv(c.Y4)};
}

void ConvertPzPolyPoints(TPzPolyPoints& points, TPzMeasurement from, TPzMeasurement to) {
    // Converted in place; an empty list is left as it is.
    for (TPzPoint& p : points)
        p = ConvertPzPoint(p, from, to);
}

TPzPolyPoints ArrayToPolyPoints(std::span<const TPzPoint> points) {
    // Copies the span into a new list, which keeps no reference to the source.
    return TPzPolyPoints(points.begin(), points.end());
}

// ---- paper sizes ----

namespace {

// A table row holds the name that PaperSizeToStr and StrToPaperSize use, the printer paper code,
// and the flag that IsEnvelope reports.
struct PaperSizeRow {
    const char* name;
    std::int32_t code;
    bool envelope;
};

// Indexed by TPzPaperSize. The extents are the printer's standard papers of
// these codes; envelopes #12 and #14 are portrait like every other size.
constexpr std::array<PaperSizeRow, PzPaperSizeCount> kPaperSizes = {{
    {"A3", platform::DMPAPER_A3, false},
    {"A4", platform::DMPAPER_A4, false},
    {"A5", platform::DMPAPER_A5, false},
    {"A6", platform::DMPAPER_A6, false},
    {"B5", platform::DMPAPER_B5, true},
    {"C5", platform::DMPAPER_ENV_C5, true},
    {"Legal", platform::DMPAPER_LEGAL, false},
    {"Letter", platform::DMPAPER_LETTER, false},
    {"Custom", -1, false},
    {"B4", platform::DMPAPER_B4, true},
    {"Envelope_09", platform::DMPAPER_ENV_9, true},
    {"Envelope_10", platform::DMPAPER_ENV_10, true},
    {"Envelope_11", platform::DMPAPER_ENV_11, true},
    {"Envelope_12", platform::DMPAPER_ENV_12, true},
    {"Envelope_14", platform::DMPAPER_ENV_14, true},
    {"Tabloid", platform::DMPAPER_TABLOID, false},
    {"Ledger", platform::DMPAPER_LEDGER, false},
    {"Executive", platform::DMPAPER_EXECUTIVE, false},
}};

const PaperSizeRow& RowOf(TPzPaperSize size) {
    auto index = static_cast<size_t>(size);
    if (index >= kPaperSizes.size())
        throw platform::EConvertError("Unknown paper size " + std::to_string(index));
    return kPaperSizes[index];
}

} // namespace

TPzSize GetPaperSizeInch(TPzPaperSize size) {
    const PaperSizeRow& row = RowOf(size);
    const platform::TStandardPaper* paper =
        row.code > 0 ? platform::FindStandardPaper(static_cast<std::int16_t>(row.code)) : nullptr;
    if (!paper)
        return {};
    // DefinedWidth and DefinedLength are in inches or millimetres, as paper->Inches says, and both
    // come out in inches.
    return ConvertPzSize({paper->DefinedWidth, paper->DefinedLength},
                         paper->Inches ? TPzMeasurement::pzInches : TPzMeasurement::pzMillimeters,
                         TPzMeasurement::pzInches);
}

std::int32_t AsDmPaperSize(TPzPaperSize paperSize) {
    const auto index = static_cast<size_t>(paperSize);
    // Unlike RowOf, this does not raise for an out-of-range size but gives -1, the same code as
    // Custom.
    return index < kPaperSizes.size() ? kPaperSizes[index].code : -1;
}

TPzPaperSize AsPzPaperSize(std::int32_t code) {
    // Returns the first row with this code; -1 and any code missing from the table map to Custom.
    for (size_t i = 0; i < kPaperSizes.size(); ++i)
        if (kPaperSizes[i].code == code)
            return static_cast<TPzPaperSize>(i);
    return TPzPaperSize::Custom;
}

bool IsEnvelope(TPzPaperSize size) {
    return RowOf(size).envelope;
}

std::string PaperSizeToStr(TPzPaperSize size) {
    return RowOf(size).name;
}

TPzPaperSize StrToPaperSize(std::string_view text) {
    // An exact, case-sensitive match against the table names, so "a4" gives Custom.
    for (size_t i = 0; i < kPaperSizes.size(); ++i)
        if (text == kPaperSizes[i].name)
            return static_cast<TPzPaperSize>(i);
    return TPzPaperSize::Custom;
}

// ---- comparison and arithmetic ----

bool EqualPoints(const TPoint& a, const TPoint& b) {
    return a.X == b.X && a.Y == b.Y;
}
bool EqualPzPoints(const TPzPoint& a, const TPzPoint& b) {
    return a.X == b.X && a.Y == b.Y;
}
bool EqualPzRects(const TPzRect& a, const TPzRect& b) {
    // Compares all four edges exactly, with no tolerance, so values that differ only by rounding
    // are unequal.
    return EqualPzPoints({a.Left, a.Top}, {b.Left, b.Top}) &&
           EqualPzPoints({a.Right, a.Bottom}, {b.Right, b.Bottom});
}
long double MaxFloat(long double a, long double b) {
    return a > b ? a : b;
}
long double MinFloat(long double a, long double b) {
    return a < b ? a : b;
}
int MaxInt(int a, int b) {
    return a > b ? a : b;
}
int MinInt(int a, int b) {
    return a < b ? a : b;
}
long double PzRectWidth(const TPzRect& r) {
    return r.Right - r.Left;
}
long double PzRectHeight(const TPzRect& r) {
    return r.Bottom - r.Top;
}
int RectWidth(const TRect& r) {
    return r.Right - r.Left;
}
int RectHeight(const TRect& r) {
    return r.Bottom - r.Top;
}
void SwapExtValues(long double& a, long double& b) {
    std::swap(a, b);
}

// ---- TPzValue ----

TPzValue::TPzValue(platform::TNotifyEvent onChange) : OnChange(std::move(onChange)) {}

const platform::TClassInfo& TPzValue::StaticClassInfo() {
    // Built on the first call and shared after that; its parent entry is TPersistent.
    static const platform::TClassInfo info{"TPzValue", &TPersistent::StaticClassInfo(), {}};
    return info;
}

namespace {

// NaN would never compare equal (a notification on every set) and neither it nor
// an infinity can ever be drawn.
long double CheckedLength(long double inches) {
    if (!std::isfinite(inches))
        throw platform::EConvertError("Invalid length: " + platform::FloatToStr(inches));
    return inches;
}

} // namespace

TPzValue::TPzValue(long double length, TPzMeasurement unit)
    : inches_(CheckedLength(ConvertValue(length, unit, TPzMeasurement::pzInches))) {}

void TPzValue::SetAsInches(long double inches) {
    // Checked before the comparison so that a NaN never reaches inches_. An equal value returns
    // without notifying.
    CheckedLength(inches);
    if (inches == inches_)
        return;
    inches_ = inches;
    Changed();
}

void TPzValue::SetPzValue(TPzMeasurement unit, long double value) {
    SetAsInches(ConvertValue(value, unit, TPzMeasurement::pzInches));
}
void TPzValue::SetAsMillimeters(long double mm) {
    SetPzValue(TPzMeasurement::pzMillimeters, mm);
}
void TPzValue::SetAsCentimeters(long double cm) {
    SetPzValue(TPzMeasurement::pzCentimeters, cm);
}
void TPzValue::SetAsPzUnits(int units) {
    // The int is widened to long double and converted like any other unit.
    SetPzValue(TPzMeasurement::pzUnits, units);
}
void TPzValue::SetAsTwips(int twips) {
    SetPzValue(TPzMeasurement::pzTwips, twips);
}

void TPzValue::SetAsPixels(int ppi, int count) {
    // A zero or negative resolution is refused before the division. For example, 144 pixels at 96
    // ppi give 1.5 inches.
    if (ppi <= 0)
        throw platform::EConvertError("Invalid resolution of " + std::to_string(ppi) + " pixels per inch");
    SetAsInches(static_cast<long double>(count) / ppi);
}

long double TPzValue::GetPzValue(TPzMeasurement unit) const {
    return ConvertValue(inches_, TPzMeasurement::pzInches, unit);
}
long double TPzValue::GetAsMillimeters() const {
    return GetPzValue(TPzMeasurement::pzMillimeters);
}
long double TPzValue::GetAsCentimeters() const {
    return GetPzValue(TPzMeasurement::pzCentimeters);
}
int TPzValue::GetAsPzUnits() const {
    // Rounded to the nearest whole unit by Round32, which raises when the result exceeds the int
    // range.
    return Round32(GetPzValue(TPzMeasurement::pzUnits));
}
int TPzValue::GetAsTwips() const {
    return Round32(GetPzValue(TPzMeasurement::pzTwips));
}
int TPzValue::GetAsPixels(int ppi) const {
    // A direct product with no table lookup: 1.5 inches at 96 ppi give 144.
    return Round32(inches_ * ppi);
}

void TPzValue::Assign(const platform::TPersistent& source) {
    // Only another TPzValue is copied, and Changed runs even when the copied length equals the
    // current one. Any other source goes to TPersistent::Assign.
    if (auto* value = dynamic_cast<const TPzValue*>(&source)) {
        inches_ = value->inches_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TPzValue::Changed() {
    // A value without a handler changes without notifying anyone.
    if (OnChange)
        OnChange(this);
}

// ---- value pairs and rectangles ----

TPzCustomValueSize::TPzCustomValueSize()
    : first_([this](platform::TObject* sender) { ValueChanged(sender); }),
      second_([this](platform::TObject* sender) { ValueChanged(sender); }) {}

const platform::TClassInfo& TPzCustomValueSize::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzCustomValueSize", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TPzCustomValueSize::Assign(const platform::TPersistent& source) {
    // Only a TPzValueSize source is accepted. Each half goes through SetAsInches, so each one
    // notifies through ValueChanged only when its length differs.
    if (auto* size = dynamic_cast<const TPzValueSize*>(&source)) {
        second_.SetAsInches(size->Width().GetAsInches());
        first_.SetAsInches(size->Height().GetAsInches());
        return;
    }
    TPersistent::Assign(source);
}

void TPzCustomValueSize::ValueChanged(platform::TObject*) {
    // A change in either inner value is reported with this object as the sender, not the inner
    // value.
    if (OnChange)
        OnChange(this);
}

const platform::TClassInfo& TPzValueSize::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzValueSize", &TPzCustomValueSize::StaticClassInfo(), {}};
    return info;
}

const platform::TClassInfo& TPzValuePoint::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzValuePoint", &TPzCustomValueSize::StaticClassInfo(), {}};
    return info;
}

const platform::TClassInfo& TPzValueRect::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzValueRect", &TPersistent::StaticClassInfo(), {}};
    return info;
}

TPzValue* TPzValueRect::GetValue(int edge) {
    // Forwards to the const overload so that the edge mapping lives in one place.
    return const_cast<TPzValue*>(static_cast<const TPzValueRect*>(this)->GetValue(edge));
}

const TPzValue* TPzValueRect::GetValue(int edge) const {
    // Edges 1 to 4 are Left, Top, Right and Bottom; any other number, including 0, gives nullptr.
    switch (edge) {
    case 1:
        return &topLeft_.X();
    case 2:
        return &topLeft_.Y();
    case 3:
        return &bottomRight_.X();
    case 4:
        return &bottomRight_.Y();
    default:
        return nullptr;
    }
}

void TPzValueRect::SetValue(int edge, const TPzValue& value) {
    // An unknown edge is ignored. A known edge is set through Assign, which always notifies.
    if (TPzValue* target = GetValue(edge))
        target->Assign(value);
}

TPzRect TPzValueRect::GetAsInchRect() const {
    return {topLeft_.X().GetAsInches(), topLeft_.Y().GetAsInches(), bottomRight_.X().GetAsInches(),
            bottomRight_.Y().GetAsInches()};
}

void TPzValueRect::SetAsInchRect(const TPzRect& r) {
    // The edges are set one at a time, and each may notify. A non-finite edge raises after the
    // earlier edges have already changed.
    topLeft_.X().SetAsInches(r.Left);
    topLeft_.Y().SetAsInches(r.Top);
    bottomRight_.X().SetAsInches(r.Right);
    bottomRight_.Y().SetAsInches(r.Bottom);
}

// ---- component bases ----

const platform::TClassInfo& TPzCustomComponent::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzCustomComponent", &TComponent::StaticClassInfo(), {}};
    return info;
}

const platform::TClassInfo& TPzComponent::StaticClassInfo() {
    // Publishes an About string property through GetAbout and SetAbout.
    static const platform::TClassInfo info{"TPzComponent",
                                           &TPzCustomComponent::StaticClassInfo(),
                                           {platform::Published<TPzComponent>::String(
                                               "About", &TPzComponent::GetAbout, &TPzComponent::SetAbout)}};
    return info;
}

} // namespace printengine
