// The spin edit's number rules: reading and writing its text, clamping,
// stepping, the gauge and the popup slider.
#include "controls/SpinEditRules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

using namespace controls;
using platform::RGB;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(SpinEditRules, ReadsTextAsCLocaleStrtodDecimal) {
    struct Case {
        const char* text;
        // nullopt means the text is refused outright.
        std::optional<double> value;
    };
    const Case cases[] = {
        {",", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {" 12abc", 12.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"abc", 0.0},
        {"1,5", 1.0},
        {"\t+7", 7.0},
        {"-.5e-1x", -0.05},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2.", 2.0},
        {".", 0.0},
        {"0x10", 0.0},
        {"1e-400", 0.0},
        {"  -3.25  ", -3.25},
        // Values that are not finite are refused, never shown or clamped.
        {"inf", std::nullopt},
        {"-INF", std::nullopt},
        {"Infinity", std::nullopt},
        {"nan", std::nullopt},
        {" nan(1)", std::nullopt},
        {"1e999", std::nullopt},
        {"-1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // The cases show a C-locale strtod prefix parse. Leading blanks are skipped and trailing
        // junk is dropped ("12abc" gives 12). A comma ends the number ("1,5" gives 1). An exponent
        // with no digits is cut off ("1e+" gives 1). Text with no number gives 0, and a hex prefix
        // reads only as 0.
        EXPECT_EQ(ReadSpinNumber(c.text), c.value);
    }
}

// Precision is held within 0..6 (9 gives six decimals, -3 gives none), and the output never uses
// an exponent, as 1e20 shows. Exact halves go to the even digit: 2.5 gives "2", 3.5 gives "4".
TEST(SpinEditRules, FormatsWithPrecisionDecimalsHeldWithinZeroToSix) {
    struct Case {
        double value;
        int precision;
        const char* text;
    };
    const Case cases[] = {
        {0, 2, "0.00"},
        {2.4, 0, "2"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-0.5, 1, "-0.5"},
        {1234567.891, 2, "1234567.89"},
        {1.0 / 3, 9, "0.333333"},
        {7.25, -3, "7"},
        {1e20, 1, "100000000000000000000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatSpinNumber(c.value, c.precision), c.text);
    }
}

TEST(SpinEditRules, NumberTextIgnoresTheUsersLocale) {
    // In a German locale the comma is the decimal mark. Formatting still writes '.', and "2,75"
    // still stops at the comma and reads as 2.
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(FormatSpinNumber(1.5, 2), "1.50");
    EXPECT_EQ(ReadSpinNumber("2.75"), 2.75);
    EXPECT_EQ(ReadSpinNumber("2,75"), 2.0);
    // Put back the C locale so later tests are not affected; a failed EXPECT does not return, so
    // this line still runs.
    std::setlocale(LC_ALL, "C");
}

// The bounds are inclusive, and equal bounds (3..3) turn clamping off, letting 50 and -50 pass
// unchanged.
TEST(SpinEditRules, ClampsOnlyWhenTheBoundsDiffer) {
    struct Case {
        double x, min, max, result;
    };
    const Case cases[] = {
        {5, 0, 10, 5},   {-1, 0, 10, 0}, {11, 0, 10, 10},  {0, 0, 10, 0},
        {10, 0, 10, 10}, {50, 3, 3, 50}, {-50, 3, 3, -50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToBounds(c.x, c.min, c.max), c.result) << c.x << " in " << c.min << ".." << c.max;
}

TEST(SpinEditRules, StepsStopAtTheBoundsAndNeverWrap) {
    EXPECT_EQ(StepUp(98.5, 1, 100), 99.5);
    EXPECT_EQ(StepUp(99, 1, 100), 100); // from MaxValue - Increment exactly
    // 99.5 + 1 = 100.5 is capped to the maximum of 100 rather than wrapping.
    EXPECT_EQ(StepUp(99.5, 1, 100), 100);
    EXPECT_EQ(StepUp(100, 1, 100), 100);
    EXPECT_EQ(StepDown(5, 1, 0), 4);
    EXPECT_EQ(StepDown(1, 1, 0), 0); // from MinValue + Increment exactly
    EXPECT_EQ(StepDown(0, 1, 0), 0);
    // Equal bounds: the up step still ends at MaxValue.
    EXPECT_EQ(StepUp(0, 1, 3), 1);
    EXPECT_EQ(StepUp(2.5, 1, 3), 3);
    // A value already above the maximum is brought down to it.
    EXPECT_EQ(StepUp(50, 1, 3), 3);
}

// A non-positive increment leaves the value alone. Otherwise the value is divided by the
// increment, rounded with halves away from zero and multiplied back. For 12 and 5: 2.4 becomes 2,
// giving 10. For 12.5: 2.5 becomes 3, giving 15. For -12.5: -2.5 becomes -3, giving -15.
TEST(SpinEditRules, RoundsToTheGaugeIncrementHalvesAwayFromZero) {
    EXPECT_EQ(RoundToIncrement(12, 0), 12);
    EXPECT_EQ(RoundToIncrement(12, -5), 12);
    EXPECT_EQ(RoundToIncrement(12, 5), 10);
    EXPECT_EQ(RoundToIncrement(12.5, 5), 15);
    EXPECT_EQ(RoundToIncrement(-12.5, 5), -15);
    // A quotient too big for any integer neither overflows nor turns the value into infinity.
    EXPECT_EQ(RoundToIncrement(1e300, 1e-300), 1e300);
}

// When the first two bounds (the gauge's own) are both zero, the last two (5..50) are used;
// otherwise the gauge keeps its own 0..20.
TEST(SpinEditRules, GaugeUsesItsOwnBoundsUnlessBothAreZero) {
    EXPECT_EQ(GaugeRangeOf(0, 0, 5, 50).Lo, 5);
    EXPECT_EQ(GaugeRangeOf(0, 0, 5, 50).Hi, 50);
    EXPECT_EQ(GaugeRangeOf(0, 20, 5, 50).Lo, 0);
    EXPECT_EQ(GaugeRangeOf(0, 20, 5, 50).Hi, 20);
}

// Bar ends are value / span * W, plus one. For 50 in 0..100 that is 50 + 1 = 51. A centre of 50
// sits at 51, so 75 gives a bar from 51 to 76 and 25 one from 26 to 51. A centre on the lower
// bound counts as none. Below the gauge, or with width 0, BarRight is -1 and nothing is filled.
TEST(SpinEditRules, GaugeBarPositionsAndColours) {
    const platform::TColor black = RGB(0, 0, 0);
    const platform::TColor white = RGB(255, 255, 255);
    struct Case {
        const char* what;
        double value;
        TGaugeRange range;
        double centre;
        int clientWidth;
        TGaugePicture expected;
    };
    // clientWidth 101 gives W = 100, so positions read as percentages plus one.
    const Case cases[] = {
        {"lower bound: one pixel", 0, {0, 100}, 0, 101, {0, 1, true, false, 0, RGB(0, 0, 0)}},
        {"upper bound: reaches W", 100, {0, 100}, 0, 101, {0, 100, true, false, 0, RGB(255, 255, 255)}},
        {"half way", 50, {0, 100}, 0, 101, {0, 51, true, false, 0, RGB(128, 128, 128)}},
        {"below the gauge: no bar", -10, {0, 100}, 0, 101, {0, -1, false, false, 0, RGB(0, 0, 0)}},
        {"far above: no overflow", 1e300, {0, 100}, 0, 101, {0, 100, true, false, 0, RGB(255, 255, 255)}},
        {"around a centre", 75, {0, 100}, 50, 101, {51, 76, true, true, 51, RGB(128, 128, 128)}},
        {"below a centre", 25, {0, 100}, 50, 101, {26, 51, true, true, 51, RGB(128, 128, 128)}},
        {"at the centre", 50, {0, 100}, 50, 101, {51, 51, false, true, 51, RGB(0, 0, 0)}},
        {"centre on a bound is none", 40, {0, 100}, 0, 101, {0, 41, true, false, 0, RGB(102, 102, 102)}},
        {"no span: 100 is used", 5, {5, 5}, 0, 101, {0, 1, true, false, 0, RGB(0, 0, 0)}},
        {"no width", 50, {0, 100}, 0, 0, {0, -1, false, false, 0, RGB(128, 128, 128)}},
        {"one pixel wide", 50, {0, 100}, 0, 1, {0, 0, false, false, 0, RGB(128, 128, 128)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TGaugePicture p = PaintGauge(c.value, c.range, c.centre, c.clientWidth, black, white);
        EXPECT_EQ(p.BarLeft, c.expected.BarLeft);
        EXPECT_EQ(p.BarRight, c.expected.BarRight);
        EXPECT_EQ(p.Filled, c.expected.Filled);
        EXPECT_EQ(p.HasCentre, c.expected.HasCentre);
        // CentreX is compared only when a centre is expected, since the cases give it no meaning
        // otherwise.
        if (c.expected.HasCentre) {
            EXPECT_EQ(p.CentreX, c.expected.CentreX);
        }
        EXPECT_EQ(p.BarColor, c.expected.BarColor);
    }
}

// Begin and end are mixed one byte at a time.
TEST(SpinEditRules, GaugeColourMixesEachByteAndStaysAtTheEndColourPastTheGauge) {
    const platform::TColor begin = RGB(0, 100, 200);
    const platform::TColor end = RGB(200, 100, 0);
    // t = 129 of 256 half way: b + (e - b) * 129 / 256, cut toward zero.
    EXPECT_EQ(PaintGauge(50, {0, 100}, 0, 101, begin, end).BarColor, RGB(100, 100, 100));
    // Twice the gauge's upper bound would wrap the bytes; it stays at the end colour.
    EXPECT_EQ(PaintGauge(200, {0, 100}, 0, 101, begin, end).BarColor, end);
    // Below the gauge the mix stays at the begin colour.
    EXPECT_EQ(PaintGauge(-200, {0, 100}, 0, 101, begin, end).BarColor, begin);
    // System colours are mixed as their RGB values.
    EXPECT_EQ(PaintGauge(0, {0, 100}, 0, 101, platform::clHighlight, platform::clRed).BarColor,
              platform::ColorToRGB(platform::clHighlight));
}

// The arguments are mouse x, gauge width, range and increment; two pixels of the width are not
// pickable. Negative x is held at the lower bound, but x past the end is not held at the upper
// bound.
TEST(SpinEditRules, GaugePicksTheValueUnderTheMouse) {
    const TGaugeRange range{0, 100};
    // A gauge 102 wide leaves 100 pixels to pick in.
    EXPECT_EQ(GaugeValueAt(50, 102, range, 0), 50);
    EXPECT_EQ(GaugeValueAt(0, 102, range, 0), 0);
    EXPECT_EQ(GaugeValueAt(-5, 102, range, 0), 0);
    EXPECT_EQ(GaugeValueAt(150, 102, range, 0), 150); // the spin edit clamps
    // 53 rounded to steps of 5 gives 55, and 25 rounded to steps of 10 is a half that goes away
    // from zero, giving 30.
    EXPECT_EQ(GaugeValueAt(53, 102, range, 5), 55);
    EXPECT_EQ(GaugeValueAt(25, 102, range, 10), 30);
    // x 30 in -50..50 gives -50 + 30 = -20.
    EXPECT_EQ(GaugeValueAt(30, 102, TGaugeRange{-50, 50}, 0), -20);
    // Nothing to pick: no range, or a gauge too narrow to divide by.
    EXPECT_EQ(GaugeValueAt(10, 102, TGaugeRange{5, 5}, 0), std::nullopt);
    EXPECT_EQ(GaugeValueAt(10, 102, TGaugeRange{10, 5}, 0), std::nullopt);
    EXPECT_EQ(GaugeValueAt(1, 2, range, 0), std::nullopt);
    EXPECT_EQ(GaugeValueAt(1, 0, range, 0), std::nullopt);
}

// The position is (value - min) / (max - min) * 1000, held within 0..1000; 100/3 gives 333.
TEST(SpinEditRules, SliderMapsTheBoundsToZeroAndAThousand) {
    struct Case {
        double value, min, max;
        int position;
    };
    const Case cases[] = {
        {0, 0, 100, 0},      {50, 0, 100, 500},         {100, 0, 100, 1000}, {100.0 / 3, 0, 100, 333},
        {200, 0, 100, 1000}, {-5, 0, 100, 0},           {7, 5, 5, 20},       {1e300, 0, 1, 1000},
        {-1e300, 0, 1, 0},   {1e308, -1e308, 1e308, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderPosition(c.value, c.min, c.max), c.position)
            << c.value << " in " << c.min << ".." << c.max;
}

// The arguments are thumb position, travel length, min, max and increment. Unlike the gauge, both
// ends are clamped, so -20 gives 0 and 150 gives 10.
TEST(SpinEditRules, SliderValueFollowsTheThumbsTravel) {
    EXPECT_EQ(SliderValueAt(0, 100, 0, 10, 0), 0);
    EXPECT_EQ(SliderValueAt(50, 100, 0, 10, 0), 5);
    EXPECT_EQ(SliderValueAt(100, 100, 0, 10, 0), 10);
    EXPECT_EQ(SliderValueAt(-20, 100, 0, 10, 0), 0);
    EXPECT_EQ(SliderValueAt(150, 100, 0, 10, 0), 10);
    // Half way in 0..10 is 5; rounding to steps of 3 gives 5 / 3 = 1.67, rounded to 2, which is 6.
    EXPECT_EQ(SliderValueAt(50, 100, 0, 10, 3), 6);
    EXPECT_EQ(SliderValueAt(50, 100, 4, 4, 0), 4);
    // A slider too short for its thumb to travel picks nothing.
    EXPECT_EQ(SliderValueAt(5, 0, 0, 10, 0), std::nullopt);
    EXPECT_EQ(SliderValueAt(5, -3, 0, 10, 0), std::nullopt);
}

} // namespace
