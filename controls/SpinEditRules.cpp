/*
 * Holds the spin edit's number rules as free functions over plain values. A typed text is parsed
 * by scanning the longest decimal prefix by hand and handing only that to strtod in the C locale,
 * so the user's locale never changes the decimal point. Bounds checks, stepping and rounding to an
 * increment work on doubles. The gauge and the slider map values to pixel or slider positions
 * through PixelOf and clamps, so the drawing code gets bounded integers.
 */
#include "controls/SpinEditRules.h"

#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace controls {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The blanks strtod skips in the C locale.
bool IsCBlank(char c) {
    // Covers tab, line feed, vertical tab, form feed and carriage return, which lie together from
    // '\t' to '\r'.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Only the text is lowered, so word must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

locale_t CLocale() {
    // Created once on first use and kept for the life of the process, so each parse does not build
    // a locale.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Half away from zero, staying in floating point so a huge value cannot overflow.
double RoundHalfAway(double v) {
    // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::round(v);
}

// A pixel coordinate from a computed position: rounded, then held within lo..hi
// so an extreme value can neither overflow nor reach far outside the control.
int PixelOf(double position, int lo, int hi) {
    // NaN compares false with everything, so clamping it would give no bounded result; it is sent
    // to lo instead.
    if (std::isnan(position))
        return lo;
    return static_cast<int>(std::clamp(RoundHalfAway(position), double(lo), double(hi)));
}

} // namespace

// Example: "  -12.5e3x" skips the blanks, takes "-12.5e3" and gives -12500. "1e" stops before the
// 'e' and gives 1. "0x10" stops at 'x' and gives 0.
std::optional<double> ReadSpinNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCBlank(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t afterSign = i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    // No digit after the sign: "", "-" and "." read as 0. Only a leading inf or nan word is
    // refused.
    if (digits == 0) {
        std::string_view rest = text.substr(afterSign);
        if (StartsWithNoCase(rest, "inf") || StartsWithNoCase(rest, "nan"))
            return std::nullopt;
        return 0.0;
    }
    // The exponent counts only if a digit follows its optional sign; otherwise i stays on the 'e'
    // and the number ends before it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // Only the scanned prefix reaches strtod_l, so it cannot read hexadecimal or infinity forms
    // past the decimal rules above.
    const std::string number(text.substr(start, i - start));
    const double value = strtod_l(number.c_str(), nullptr, CLocale());
    // A finite-looking text that overflows, like "1e999", comes back infinite from strtod and is
    // refused here.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatSpinNumber(double value, int precision) {
    return platform::FormatFloatFixed(value, std::clamp(precision, 0, 6));
}

double ClampToBounds(double x, double min, double max) {
    // Equal bounds, such as two zeros, mean no bounds at all rather than a single allowed value.
    if (min == max)
        return x;
    if (x < min)
        return min;
    if (x > max)
        return max;
    return x;
}

double StepUp(double value, double increment, double max) {
    // Example: value 9.5, increment 1, max 10: 9.5 < 9 is false, so the result is 10, not 10.5.
    return value < max - increment ? value + increment : max;
}

double StepDown(double value, double increment, double min) {
    return value > min + increment ? value - increment : min;
}

double RoundToIncrement(double v, double increment) {
    // Written as a negation so that a NaN increment also leaves v unchanged.
    if (!(increment > 0))
        return v;
    // Example: v 7.3, increment 0.5: 14.6 steps round to 15, giving 7.5.
    const double steps = RoundHalfAway(v / increment);
    const double rounded = steps * increment;
    // If the multiplication overflows, v is returned unrounded.
    return std::isfinite(rounded) ? rounded : v;
}

TGaugeRange GaugeRangeOf(double gaugeMin, double gaugeMax, double minValue, double maxValue) {
    if (gaugeMin == 0 && gaugeMax == 0)
        return {minValue, maxValue};
    return {gaugeMin, gaugeMax};
}

TGaugePicture PaintGauge(double value, TGaugeRange range, double aroundCenter, int clientWidth,
                         platform::TColor beginColor, platform::TColor endColor) {
    const double lo = range.Lo;
    const double hi = range.Hi;
    double span = hi - lo;
    // The negation also catches a NaN span; a span of 100 then stands in so no division by zero
    // happens.
    if (!(span > 0))
        span = 100;
    const int w = clientWidth - 1;
    // Anything left of the control is "no bar"; -1 keeps that distinct from 0.
    auto pixelAt = [&](double v) { return PixelOf((v - lo) * w / span + 1, std::min(-1, w), w); };

    TGaugePicture picture;
    const double c = aroundCenter;
    // The centre counts only strictly inside the range; a centre at either end draws like an
    // ordinary bar from the left.
    picture.HasCentre = c > lo && c < hi;
    const int xv = pixelAt(value);
    double share;
    if (picture.HasCentre) {
        picture.CentreX = pixelAt(c);
        picture.BarLeft = std::min(xv, picture.CentreX);
        picture.BarRight = std::max(xv, picture.CentreX);
        picture.Filled = value != c;
        // The shade grows with the distance from the centre, measured against that side's own
        // extent. Example: range 0..100, centre 50, value 75 gives 25 * 256 / 50 + 1 = 129.
        share = value > c ? (value - c) * 256 / (hi - c) + 1 : (c - value) * 256 / (c - lo) + 1;
    } else {
        picture.BarLeft = 0;
        picture.BarRight = xv;
        // A value at or left of lo maps to column 1 or less, so no bar is drawn.
        picture.Filled = xv > 0;
        share = (value - lo) * 256 / span + 1;
    }
    // Past the gauge's ends the colour stays at the end colour instead of wrapping.
    const int t = PixelOf(share, 0, 257);
    const platform::TColor b = platform::ColorToRGB(beginColor);
    const platform::TColor e = platform::ColorToRGB(endColor);
    // A linear blend of one channel: t = 0 gives the begin colour and t = 256 the end colour.
    auto mix = [t](int from, int to) { return (from + (to - from) * t / 256) & 0xFF; };
    picture.BarColor = platform::RGB(mix(platform::GetRValue(b), platform::GetRValue(e)),
                                     mix(platform::GetGValue(b), platform::GetGValue(e)),
                                     mix(platform::GetBValue(b), platform::GetBValue(e)));
    return picture;
}

std::optional<double> GaugeValueAt(int x, int gaugeWidth, TGaugeRange range, double incrementGauge) {
    const double span = range.Hi - range.Lo;
    // The gauge paints a one-pixel frame on each side, so two columns are not part of the range.
    const int room = gaugeWidth - 2;
    if (!(span > 0) || room <= 0)
        return std::nullopt;
    if (x <= 0)
        return range.Lo;
    // Example: width 102, range 0..10, x 25, increment 1: 0 + 10 * 25 / 100 = 2.5, rounded to 3.
    return RoundToIncrement(range.Lo + span * x / room, incrementGauge);
}

int SliderPosition(double value, double minValue, double maxValue) {
    double range = maxValue - minValue;
    // An empty, inverted or NaN range falls back to a span of 100, as in the gauge.
    if (!(range > 0))
        range = 100;
    const double position = (value - minValue) * SliderMax / range;
    if (std::isnan(position))
        return 0;
    // Truncated after clamping, so the int conversion never sees an out-of-range double. Example:
    // range 0..10, value 2.5 gives 250.
    return static_cast<int>(std::trunc(std::clamp(position, 0.0, double(SliderMax))));
}

std::optional<double> SliderValueAt(int offset, int travel, double minValue, double maxValue,
                                    double incrementGauge) {
    if (travel <= 0)
        return std::nullopt;
    // A mouse beyond either end of the slider gives the bound at that end. Example: travel 200,
    // offset 50, range 0..10 gives 2.5.
    const int c = std::clamp(offset, 0, travel);
    return RoundToIncrement(minValue + c * (maxValue - minValue) / travel, incrementGauge);
}

} // namespace controls
