/*
 * Pins down the number helpers: long double precision, rounding and truncation to integers, strict
 * parsing and shortest formatting, and ASCII-only case and trimming. Round and Trunc must throw
 * EConvertError on NaN, infinity or values out of range. Number text must use a dot whatever the
 * process locale is. CommaLocale switches the whole process with setlocale and restores the C
 * locale in its destructor, so later tests see the default.
 */
#include "platform/core/SysUtils.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

TEST(NumberPrecision, LongDoubleIsThe80BitFormat) {
    // Lengths are kept in inches at this precision; a change would alter rounding.
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    // An 80-bit extended value stored in 16 bytes with padding; a 64-bit double would fail both
    // checks.
    EXPECT_EQ(sizeof(long double), 16u);
}

// Ties go to the even neighbour: 62.5 gives 62 and 63.5 gives 64. 1e15 + 0.5 is exact with a
// 64-bit mantissa and rounds to the even 1e15. Values off the tie, like 2.5001, round normally.
TEST(Round, HalvesGoToTheEvenNeighbour) {
    struct Case {
        long double in;
        std::int64_t out;
    } cases[] = {{2.5L, 2},   {3.5L, 4},   {-2.5L, -2}, {-3.5L, -4}, {0.5L, 0},     {1.5L, 2},
                 {62.5L, 62}, {63.5L, 64}, {2.4999L, 2}, {2.5001L, 3}, {-0.4L, 0},   {1e15L + 0.5L, 1000000000000000},
                 {0.0L, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Round(c.in), c.out) << static_cast<double>(c.in);
}

TEST(Trunc, CutsTowardZero) {
    EXPECT_EQ(Trunc(2.9L), 2);
    EXPECT_EQ(Trunc(-2.9L), -2);
    EXPECT_EQ(Trunc(-0.5L), 0);
}

// 1e19 is beyond int64's 9,223,372,036,854,775,807, and 3e9 is beyond int32's 2,147,483,647.
// 2147483647.4 rounds down to that maximum and fits.
TEST(RoundAndTrunc, RefuseNaNInfinityAndOutOfRange) {
    const long double bad[] = {std::numeric_limits<long double>::quiet_NaN(),
                               std::numeric_limits<long double>::infinity(),
                               -std::numeric_limits<long double>::infinity(), 1e19L, -1e19L};
    for (long double v : bad) {
        EXPECT_THROW(Round(v), EConvertError);
        EXPECT_THROW(Trunc(v), EConvertError);
    }
    EXPECT_THROW(Round32(3e9L), EConvertError);
    EXPECT_THROW(Trunc32(-3e9L), EConvertError);
    EXPECT_EQ(Round32(2147483647.4L), 2147483647);
}

// The whole text must be a number, with surrounding blanks allowed, or an empty optional comes
// back. "$1F" and "0x10" are hex for 31 and 16. The range ends are exact: INT32_MIN is accepted
// and one past INT32_MAX is refused.
TEST(NumberText, ParsesOnlyWholeNumbersWithDot) {
    EXPECT_EQ(TryStrToFloat("1.5"), 1.5L);
    EXPECT_EQ(TryStrToFloat("  -2e3 "), -2000.0L);
    EXPECT_FALSE(TryStrToFloat("1,5"));
    EXPECT_FALSE(TryStrToFloat(""));
    EXPECT_FALSE(TryStrToFloat("12abc"));
    EXPECT_EQ(TryStrToInt("$1F"), 31);
    EXPECT_EQ(TryStrToInt("0x10"), 16);
    EXPECT_EQ(TryStrToInt("-2147483648"), INT32_MIN);
    EXPECT_FALSE(TryStrToInt("2147483648"));
    EXPECT_FALSE(TryStrToInt64("9223372036854775808"));
    EXPECT_EQ(TryStrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(TryStrToInt("-"));
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        // The message quotes the rejected input.
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

namespace {
// Switches the process to a decimal-comma locale for one test, where the
// machine has one (the test set-up installs de_DE.UTF-8).
class CommaLocale {
public:
    // Names are tried in order, stopping at the first one setlocale accepts.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
            if (setlocale(LC_ALL, name)) {
                active_ = true;
                break;
            }
        }
    }
    ~CommaLocale() { setlocale(LC_ALL, "C"); }
    // setlocale succeeding is not enough; the decimal point must really be a comma.
    bool Active() const { return active_ && std::localeconv()->decimal_point[0] == ','; }

private:
    bool active_ = false;
};
} // namespace

TEST(NumberText, RoundTripsUnderADecimalCommaLocale) {
    CommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "no decimal-comma locale installed (scripts/install-deps.sh makes de_DE.UTF-8)";
    // Sanity: the C library itself now writes a comma.
    char buf[32];
    // Proves the C library now formats with a comma, so the checks below run under a live comma
    // locale.
    snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5");

    const long double values[] = {1.5L, -0.1L, 1e-5L, 12345.678L, 1e30L, 0.0L};
    for (long double v : values) {
        // Each value, 1e30 and zero included, must be written with a dot and read back exactly.
        std::string text = FloatToStr(v);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        EXPECT_EQ(StrToFloat(text), v) << text;
    }
    EXPECT_EQ(FormatFloatFixed(2.25L, 3), "2.250");
    EXPECT_EQ(FormatFloatGeneral(0.5L), "0.5");
    EXPECT_EQ(StrToFloat("3.25"), 3.25L);
    EXPECT_FALSE(TryStrToFloat("3,25"));
}

TEST(NumberText, ShortestFormReadsBack) {
    // The shortest text that reads back: 0.1 gives "0.1", 1 gives "1" with no dot, and NaN and
    // infinity are written in capitals.
    EXPECT_EQ(FloatToStr(0.1L), "0.1");
    EXPECT_EQ(FloatToStr(1.0L), "1");
    EXPECT_EQ(FloatToStr(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<long double>::infinity()), "-INF");
    long double third = 1.0L / 3.0L;
    EXPECT_EQ(StrToFloat(FloatToStr(third)), third);
}

// Only ASCII letters change case, so multibyte letters like Ä and ß pass through and SameText("ä",
// "Ä") is false. Trim drops tabs, spaces, CR and LF but keeps é's bytes.
TEST(TextCase, AsciiOnlyLeavesUtf8Alone) {
    EXPECT_EQ(LowerCase("ÄBC Straße"), "Äbc straße");
    EXPECT_EQ(UpperCase("äbc"), "äBC");
    EXPECT_TRUE(SameText("Value", "VALUE"));
    EXPECT_FALSE(SameText("ä", "Ä"));
    EXPECT_EQ(Trim("\t x y \r\n"), "x y");
    EXPECT_EQ(Trim("  é "), "é");
}
