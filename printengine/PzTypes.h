#pragma once
// The vocabulary of the print layout engine: its enumerations, coordinate
// records, unit conversion, paper sizes and the length value TPzValue.
//
// Every length the engine keeps is in inches, as a long double (the 80-bit
// format with a 64-bit mantissa). A caller names the unit of each length it
// passes or asks for; conversion to device pixels happens only when drawing.

#include "platform/core/Classes.h"
#include "platform/gui/GdiTypes.h"
#include "printengine/PzConst.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace printengine {

// The engine's rounding and conversion tables depend on this format.
static_assert(sizeof(long double) == 16 && __LDBL_MANT_DIG__ == 64, "long double must be the 80-bit format");
#ifdef __FAST_MATH__
#error "The print layout engine must not be built with fast-math: conversions rely on exact operation order"
#endif

enum class TPzMeasurement { pzUnits, pzPixels, pzMillimeters, pzCentimeters, pzInches, pzTwips };
enum class TPzPaperSize {
    A3,
    A4,
    A5,
    A6,
    B5,
    C5,
    Legal,
    Letter,
    Custom,
    B4,
    Envelope_09,
    Envelope_10,
    Envelope_11,
    Envelope_12,
    Envelope_14,
    Tabloid,
    Ledger,
    Executive
};
constexpr int PzPaperSizeCount = 18;
enum class TPzOrientation { pzPortrait, pzLandscape };
enum class TPzCoordsRelative { pzFromPage, pzFromPrinterMargins, pzFromUserMargins, pzFromHeaderLine };
enum class TPzCaptionAlign { pzLeft, pzCenter, pzRight };
enum class TPzVertAlignment { pzTop, pzMiddle, pzBottom };
enum class TPzGridStyle { pzNoGrid, pzDots, pzLines };
enum class TPzPathObjectType {
    pzBeginPath,
    pzEndPath,
    pzFillPath,
    pzStrokePath,
    pzStrokeAndFillPath,
    pzCloseFigure
};
enum class TPzArrangeObject { pzToFront, pzForward, pzBackword, pzToBack };
enum class TPzGraphicType { pzJPeg, pzMetafile, pzBitmap };
enum class TPzMemoType { pzMemo, pzRichEdit };
enum class TPzPagesPerSheet { pzOnePage, pzTwoPage, pzFourPage };
enum class TPzPrintColor { pzColor, pzMonochrome };
enum class TPzPrintQuality { pzDraft, pzLow, pzMedium, pzHigh };
enum class TPzDitherType { pzNone, pzCourse, pzFine, pzLineArt, pzGrayScale };
enum class TPzDuplexType { pzSimplex, pzHorzDuplex, pzVertDuplex };
enum class TPzPrinterRotation { pzRotate0, pzRotate90, pzRotate270 };
enum class TPzRotateValue { pzRotateBy0, pzRotateBy90, pzRotateBy180, pzRotateBy270 };
enum class TPzZoomStyle { pzFixedZoom, pzVariableZoom };
enum class TPzCursor { pzDefault, pzZoomIn, pzZoomOut };
enum class TPzDragDrawing { pzDragNone, pzDragLine, pzDragEllipse, pzDragRectangle };
enum class TPzThumbNailLayout { pzThumbHorz, pzThumbVert, pzThumbGrid };
enum class TPzHighlightStyle { pzThinLine, pzThickLine, pzBackground };

// Lengths in inches unless a routine names another unit.
struct TPzPoint {
    long double X = 0, Y = 0;
};
struct TPzSize {
    long double Width = 0, Height = 0;
};
struct TPzRect {
    long double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// The bounding rectangle (X1, Y1)-(X2, Y2) of an ellipse, and the start (X3, Y3)
// and end (X4, Y4) that cut an arc, chord or pie out of it.
struct TPzComplexCoords {
    long double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0, X4 = 0, Y4 = 0;
};
using TPzPolyPoints = std::vector<TPzPoint>;

// Device pixels; a rectangle's right and bottom edges are outside when filled.
using TPoint = platform::TPoint;
using TRect = platform::TRect;
// The four corners of an object's outline on a device.
struct TPzRectPoints {
    TPoint TopLeft, TopRight, BottomLeft, BottomRight;
};

// Record helpers.
TPzPoint PzPoint(long double x, long double y);
TPzSize PzSize(long double width, long double height);
TPzRect PzRect(long double left, long double top, long double right, long double bottom);
TPzComplexCoords PzComplexCoords(long double x1, long double y1, long double x2, long double y2,
                                 long double x3, long double y3, long double x4, long double y4);
// Each edge rounded (halves to even). Throws EConvertError for edges that do not fit.
TRect PzRectToRect(const TPzRect& r);
TRect ScaleRect(const TRect& r, long double factor);
TPzRect ScalePzRect(const TPzRect& r, long double factor);
void OffsetPzPoint(TPzPoint& p, long double dx, long double dy);
void OffsetPzRect(TPzRect& r, long double dx, long double dy);
TPzRectPoints RectToPzRectPoints(const TRect& r);
TRect PzRectPointsToRect(const TPzRectPoints& p);

// Conversion: every unit goes through inches, in a fixed operation order, so a
// length converted by two parts of the program gives the same bits.
long double ConvertValue(long double value, TPzMeasurement from, TPzMeasurement to);
TPzPoint ConvertPzPoint(const TPzPoint& p, TPzMeasurement from, TPzMeasurement to);
TPzSize ConvertPzSize(const TPzSize& s, TPzMeasurement from, TPzMeasurement to);
TPzRect ConvertPzRect(const TPzRect& r, TPzMeasurement from, TPzMeasurement to);
TPzComplexCoords ConvertPzComplexCoords(const TPzComplexCoords& c, TPzMeasurement from, TPzMeasurement to);
// A length in a unit to inches and back, the way the engine stores lengths.
inline long double ToInches(long double value, TPzMeasurement from) {
    return ConvertValue(value, from, TPzMeasurement::pzInches);
}
inline long double FromInches(long double inches, TPzMeasurement to) {
    return ConvertValue(inches, TPzMeasurement::pzInches, to);
}
void ConvertPzPolyPoints(TPzPolyPoints& points, TPzMeasurement from, TPzMeasurement to);
TPzPolyPoints ArrayToPolyPoints(std::span<const TPzPoint> points);

// Paper sizes. The extent of a standard size in inches (portrait: width first),
// from the printer's standard paper table, so the layout measures the sheet the
// printer is asked for; Custom has no standard extent and gives 0 x 0.
TPzSize GetPaperSizeInch(TPzPaperSize size);
// The printer's paper code of a size (Custom is -1) and back; every code that
// names no size here is Custom.
std::int32_t AsDmPaperSize(TPzPaperSize paperSize);
TPzPaperSize AsPzPaperSize(std::int32_t code);
bool IsEnvelope(TPzPaperSize size);
std::string PaperSizeToStr(TPzPaperSize size);
// Exact name (case matters); Custom for anything else.
TPzPaperSize StrToPaperSize(std::string_view text);

// Comparison and arithmetic.
bool EqualPoints(const TPoint& a, const TPoint& b);
bool EqualPzPoints(const TPzPoint& a, const TPzPoint& b);
bool EqualPzRects(const TPzRect& a, const TPzRect& b);
// B when both are equal.
long double MaxFloat(long double a, long double b);
long double MinFloat(long double a, long double b);
int MaxInt(int a, int b);
int MinInt(int a, int b);
long double PzRectWidth(const TPzRect& r);
long double PzRectHeight(const TPzRect& r);
int RectWidth(const TRect& r);
int RectHeight(const TRect& r);
void SwapExtValues(long double& a, long double& b);

// A length in inches that reports each real change through OnChange.
class TPzValue : public platform::TPersistent {
public:
    explicit TPzValue(platform::TNotifyEvent onChange = {});
    // Stores length (in unit) as inches; no notification is set.
    TPzValue(long double length, TPzMeasurement unit);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Stores and notifies only when the inches differ exactly from those stored.
    // NaN and infinities raise EConvertError and change nothing.
    void SetAsInches(long double inches);
    void SetAsMillimeters(long double mm);
    void SetAsCentimeters(long double cm);
    void SetPzValue(TPzMeasurement unit, long double value);
    // Whole hundredths of a millimetre, or twips.
    void SetAsPzUnits(int units);
    void SetAsTwips(int twips);
    // count device pixels at ppi pixels per inch; ppi must be positive
    // (EConvertError otherwise, and nothing changes).
    void SetAsPixels(int ppi, int count);

    long double GetAsInches() const { return inches_; }
    long double GetAsMillimeters() const;
    long double GetAsCentimeters() const;
    long double GetPzValue(TPzMeasurement unit) const;
    // Rounded, halves to even; EConvertError when the length does not fit an int.
    int GetAsPzUnits() const;
    int GetAsTwips() const;
    // At the given device resolution (not the fixed 96 of pzPixels).
    int GetAsPixels(int ppi) const;

    // From a TPzValue: copies the inches and always notifies. Anything else
    // raises the assignment error.
    void Assign(const platform::TPersistent& source) override;
    void Changed();

    platform::TNotifyEvent OnChange;

private:
    long double inches_ = 0;
};

// Two values whose changes reach one OnChange with the pair as sender.
class TPzCustomValueSize : public platform::TPersistent {
public:
    TPzCustomValueSize();

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Only a TPzValueSize is accepted (also by a TPzValuePoint): the second
    // value is set first, then the first.
    void Assign(const platform::TPersistent& source) override;
    void ValueChanged(platform::TObject* sender);

    platform::TNotifyEvent OnChange;

protected:
    TPzValue& First() { return first_; }
    TPzValue& Second() { return second_; }
    const TPzValue& First() const { return first_; }
    const TPzValue& Second() const { return second_; }

private:
    TPzValue first_;
    TPzValue second_;
};

class TPzValueSize : public TPzCustomValueSize {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzValue& Height() { return First(); }
    TPzValue& Width() { return Second(); }
    const TPzValue& Height() const { return First(); }
    const TPzValue& Width() const { return Second(); }
};

class TPzValuePoint : public TPzCustomValueSize {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzValue& X() { return First(); }
    TPzValue& Y() { return Second(); }
    const TPzValue& X() const { return First(); }
    const TPzValue& Y() const { return Second(); }
};

// A rectangle of two value points. Edges are numbered 1 left, 2 top, 3 right,
// 4 bottom. It has no notification of its own.
class TPzValueRect : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzValuePoint& TopLeft() { return topLeft_; }
    TPzValuePoint& BottomRight() { return bottomRight_; }
    const TPzValuePoint& TopLeft() const { return topLeft_; }
    const TPzValuePoint& BottomRight() const { return bottomRight_; }

    // Null for an edge number outside 1..4.
    TPzValue* GetValue(int edge);
    const TPzValue* GetValue(int edge) const;
    // Assigns value to the edge; nothing for an edge number outside 1..4.
    void SetValue(int edge, const TPzValue& value);
    TPzRect GetAsInchRect() const;
    // Left, top, right, bottom, in that order.
    void SetAsInchRect(const TPzRect& r);

private:
    TPzValuePoint topLeft_;
    TPzValuePoint bottomRight_;
};

// Base of the engine's non-visual components.
class TPzCustomComponent : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// A component that reports the engine's version through its published About.
class TPzComponent : public TPzCustomComponent, public TPzVersionInfo<TPzComponent> {
public:
    using TPzCustomComponent::TPzCustomComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

} // namespace printengine
