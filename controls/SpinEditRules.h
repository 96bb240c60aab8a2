#pragma once
// The number rules of the spin edit, free of widgets: reading and writing its
// text, clamping, stepping, and the geometry and colour of its gauge and its
// popup slider. Every result is finite and every integer stays in range, so the
// control never feeds a NaN or an overflowing value to the drawing code.

#include "platform/gui/Color.h"

#include <optional>
#include <string>
#include <string_view>

namespace controls {

// Reads a spin edit's text as strtod would in the C locale, decimal only: leading
// blanks, an optional sign, digits with '.' and an optional exponent; the longest
// such prefix counts and text that does not begin with a number reads as 0.
// Empty when the text names a value that is not finite ("inf", "nan", "1e999"):
// such a value is refused rather than shown or clamped.
std::optional<double> ReadSpinNumber(std::string_view text);

// "%0.*f" in the C locale; precision is held within 0..6.
std::string FormatSpinNumber(double value, int precision);

// x held within min..max; no bounds at all when min equals max.
double ClampToBounds(double x, double min, double max);

// The up and down buttons: one increment, stopping at the bound, never wrapping.
double StepUp(double value, double increment, double max);
double StepDown(double value, double increment, double min);

// Rounds v to a multiple of increment (halves away from zero); increment <= 0
// leaves v as it is.
double RoundToIncrement(double v, double increment);

// The value range a gauge shows: its own bounds, or the spin edit's when both
// gauge bounds are 0.
struct TGaugeRange {
    double Lo = 0;
    double Hi = 0;
};
TGaugeRange GaugeRangeOf(double gaugeMin, double gaugeMax, double minValue, double maxValue);

// What the gauge paints in a client area of the given width: the bar covers the
// pixel columns [BarLeft, BarRight) over the full height when Filled; a centre
// line is drawn at CentreX when HasCentre.
struct TGaugePicture {
    int BarLeft = 0;
    int BarRight = 0;
    bool Filled = false;
    bool HasCentre = false;
    int CentreX = 0;
    platform::TColor BarColor = 0; // RGB
};
TGaugePicture PaintGauge(double value, TGaugeRange range, double aroundCenter, int clientWidth,
                         platform::TColor beginColor, platform::TColor endColor);

// The value picked by the mouse at x on a gauge of the given width, rounded to
// incrementGauge; empty when the gauge has no range or no room to pick in.
std::optional<double> GaugeValueAt(int x, int gaugeWidth, TGaugeRange range, double incrementGauge);

// Popup slider positions run from 0 at minValue to 1000 at maxValue.
constexpr int SliderMax = 1000;
int SliderPosition(double value, double minValue, double maxValue);

// The value at `offset` pixels along a slider whose thumb can travel `travel`
// pixels from the minimum end, rounded to incrementGauge; empty when the slider
// is too short to travel.
std::optional<double> SliderValueAt(int offset, int travel, double minValue, double maxValue,
                                    double incrementGauge);

} // namespace controls
