/*
 * Tests the free text-measuring functions. Extents come back in inches whatever the font's pixels
 * per inch, grow with point size and bold, are zero for empty text, and the font height is the
 * measured height of one character.
 */
#include "printengine/PzFuncs.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace printengine;

namespace {

// Arial throughout, so only size, resolution and style differ between the fonts compared.
std::unique_ptr<platform::TFont> MakeFont(int points, int ppi, platform::TFontStyles style = {}) {
    auto font = std::make_unique<platform::TFont>();
    font->SetName("Arial");
    font->SetPixelsPerInch(ppi);
    font->SetSize(points);
    font->SetStyle(style);
    return font;
}

} // namespace

TEST(PzTextMeasure, ExtentsAreInInchesWhateverTheFontsResolution) {
    auto screenFont = MakeFont(10, 96);
    const platform::TFont& screen = *screenFont;
    auto printer = MakeFont(10, 600);
    TPzSize a = TextExtent("Hello, world", screen);
    TPzSize b = TextExtent("Hello, world", *printer);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    // Measured in whole pixels at 600 per inch.
    EXPECT_EQ(a.Width * 600, std::round(a.Width * 600));
    // A 10-point line is a little taller than 10/72 inch, and text widens with its size.
    EXPECT_GT(a.Height, 10.0L / 72);
    EXPECT_LT(a.Height, 2 * 10.0L / 72);
    TPzSize big = TextExtent("Hello, world", *MakeFont(20, 96));
    // Double the points gives about double the width, within 1%.
    EXPECT_NEAR(static_cast<double>(big.Width / a.Width), 2.0, 0.01);
    EXPECT_EQ(TextExtent("", screen).Width, 0);
    EXPECT_GT(TextExtent("Hello, world", *MakeFont(10, 96, {platform::TFontStyle::fsBold})).Width, a.Width);
}

TEST(PzTextMeasure, FontHeightIsTheCellHeight) {
    auto font12 = MakeFont(12, 96);
    const platform::TFont& font = *font12;
    // The font height equals the extent height of any one character, and it doubles with the point
    // size.
    EXPECT_EQ(GetFontHeightInch(font), TextExtent("x", font).Height);
    EXPECT_NEAR(static_cast<double>(GetFontHeightInch(*MakeFont(24, 96)) / GetFontHeightInch(font)), 2.0,
                0.01);
}
