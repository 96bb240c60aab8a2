/*
 * Tests how print resources are applied to a canvas and how the font mapper lays out text. A pen
 * width becomes device pixels, with ties rounded to even and a minimum of one. A clNone colour
 * turns the pen or brush style to clear, and font angles are passed on in tenths of a degree. The
 * mapper measures at a calculation resolution, then gives each character a whole-pixel advance at
 * the target resolution so the advances add up to the measured width. PzFontMapper is shared and
 * keeps word wrap and resolution between calls, so each test sets what it relies on.
 */
#include "printengine/PzResources.h"

#include "platform/gui/RecordingCanvas.h"
#include "printengine/PzConst.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace printengine;
using platform::TPenStyle;

namespace {

// Every character measures `width` pixels, whatever the font.
class TFixedWidthCanvas : public platform::TRecordingCanvas {
public:
    explicit TFixedWidthCanvas(int width) : width_(width) {}
    // Height is always 10, and the width ignores the font: characters, not bytes, times width.
    platform::TSize TextExtent(const std::string& text) override {
        return {width_ * int(QString::fromStdString(text).size()), 10};
    }

private:
    int width_;
};

} // namespace

TEST(PzResourcesToCanvasTest, WidthInPointsBecomesDevicePixels) {
    struct Case {
        int width, ppi;
        platform::TColor color;
        TPenStyle style;
        int pixels;
        TPenStyle drawn;
    } cases[] = {
        {3, 600, platform::clBlack, TPenStyle::psSolid, 6, TPenStyle::psSolid}, // geometric
        {1, 288, platform::clBlack, TPenStyle::psSolid, 1, TPenStyle::psSolid}, // cosmetic
        {0, 600, platform::clBlack, TPenStyle::psSolid, 1, TPenStyle::psSolid}, // at least one pixel
        {1, 600, platform::clRed, TPenStyle::psSolid, 2, TPenStyle::psSolid},   // 2.083 rounds to 2
        {1, 432, platform::clRed, TPenStyle::psDash, 2, TPenStyle::psDash},     // 1.5 to even 2
        {5, 720, platform::clRed, TPenStyle::psDot, 12, TPenStyle::psDot},      // 12.5 to even 12
        {3, 600, platform::clNone, TPenStyle::psSolid, 6, TPenStyle::psClear},  // no line
    };
    for (const Case& c : cases) {
        TPzPen pen;
        pen.SetWidth(c.width);
        pen.SetColor(c.color);
        pen.SetStyle(c.style);
        platform::TRecordingCanvas canvas(c.ppi, c.ppi);
        // The ppi goes to the pen separately from the canvas, which is built at the same
        // resolution.
        pen.AssignToCanvas(canvas, c.ppi);
        EXPECT_EQ(canvas.Pen().GetWidth(), c.pixels) << c.width << " pt at " << c.ppi;
        EXPECT_EQ(canvas.Pen().GetStyle(), c.drawn) << c.width << " pt at " << c.ppi;
    }
}

TEST(PzResourcesToCanvasTest, ABrushOfNoColourFillsNothing) {
    platform::TRecordingCanvas canvas;
    for (auto style : {platform::TBrushStyle::bsSolid, platform::TBrushStyle::bsCross}) {
        TPzBrush brush;
        brush.SetColor(platform::clNone);
        brush.SetStyle(style);
        // A clear style is expected whatever style was asked for, solid or cross.
        brush.AssignToCanvas(canvas);
        EXPECT_EQ(canvas.Brush().GetStyle(), platform::TBrushStyle::bsClear);
    }
    TPzBrush red;
    red.SetColor(platform::clRed);
    red.AssignToCanvas(canvas);
    EXPECT_EQ(canvas.Brush().GetStyle(), platform::TBrushStyle::bsSolid);
    EXPECT_EQ(canvas.Brush().GetColor(), platform::clRed);
}

TEST(PzResourcesToCanvasTest, FontTurnsByTenthsOfDegrees) {
    TPzFont font;
    font.SetName("Arial");
    font.SetSize(12);
    font.SetAngle(22.55L);
    platform::TFont target;
    target.SetPixelsPerInch(600);
    font.AssignToFont(target);
    // 22.55 degrees becomes 226 tenths. The height, 12/72 × 600 = 100 pixels, comes out as -100.
    EXPECT_EQ(target.GetOrientation(), 226);
    EXPECT_EQ(target.GetHeight(), -100) << "12 points at 600 pixels per inch";
}

TEST(PzFontMapperTest, CharSpacingCarriesFractionsWithoutLosingPixels) {
    TPzFontMapper mapper;
    mapper.SetCalcPpi(7200);
    mapper.SetTargetPpi(600);
    // 129 pixels at 7200 are 10.75 pixels at 600.
    TFixedWidthCanvas measure(129);
    // The expected advances are the whole pixels of the running total: 10.75, 21.5 and 32.25 give
    // 10, 21 and 32, so the steps are 10, 11, 11.
    mapper.CalculateCharSpacing(measure, "abc");
    EXPECT_EQ(mapper.CharSpacing(), (std::vector<int>{10, 11, 11}));

    mapper.CalculateCharSpacing(measure, std::string(40, 'x'));
    int total = std::accumulate(mapper.CharSpacing().begin(), mapper.CharSpacing().end(), 0);
    EXPECT_EQ(total, 430) << "40 x 10.75: the advances add up to the measured width";

    TFixedWidthCanvas wide(90); // 7.5 pixels each
    mapper.CalculateCharSpacing(wide, "\xC3\xA4\xC3\xB6xy");
    // The same rule at 7.5 each gives running totals of 7, 15, 22 and 30, so the steps are 7, 8,
    // 7, 8.
    EXPECT_EQ(mapper.CharSpacing(), (std::vector<int>{7, 8, 7, 8})) << "one advance per character";
}

TEST(PzFontMapperTest, TextOutDrawsWithOneAdvancePerCharacterAndTheClip) {
    platform::TRecordingCanvas canvas(600, 600);
    canvas.Font().SetPixelsPerInch(600);
    canvas.Font().SetSize(10);
    platform::TRect clip{0, 0, 500, 100};
    // Draws at (12, 34) through the clip. The mapper is expected to send the option value 4 with
    // the clip's four edges, then the advances.
    PzFontMapper().TextOut(canvas, 12, 34, &clip, "Card", false);
    ASSERT_EQ(canvas.Calls().size(), 1u);
    const platform::TCanvasCall& call = canvas.Calls()[0];
    EXPECT_EQ(call.Name, "ExtTextOut");
    EXPECT_EQ(call.Text, "Card");
    ASSERT_EQ(call.Args.size(), 7u + 4u) << "position, options, clip, then one advance per character";
    EXPECT_EQ(std::vector<int>(call.Args.begin(), call.Args.begin() + 7),
              (std::vector<int>{12, 34, 4, 0, 0, 500, 100}));
    // Straight after the call, the shared mapper still holds the spacing it computed for "Card".
    EXPECT_EQ(std::vector<int>(call.Args.begin() + 7, call.Args.end()), PzFontMapper().CharSpacing());
}

TEST(PzFontMapperTest, TextBoxWrapsAtSpacesAndCarriageReturns) {
    // The mapper is shared: word wrapping is whatever its last user set.
    PzFontMapper().SetWordWrap(true);
    platform::TRecordingCanvas canvas(96, 96);
    canvas.Font().SetPixelsPerInch(96);
    canvas.Font().SetSize(12);
    platform::TRect box{10, 20, 10 + 96, 400}; // one inch wide

    long double height =
        PzFontMapper().TextBox(canvas, box, "one two three four\r\n", TAlignment::taLeftJustify, true);
    std::vector<std::string> texts;
    for (const std::string& line : canvas.Lines())
        texts.push_back(line.substr(line.find('"')));
    ASSERT_EQ(texts, (std::vector<std::string>{"\"one two\")", "\"three four\")"}))
        << "a closing carriage return adds no empty line";
    // The second line starts one line height lower, the mapper's height in inches × 96, rounded.
    int lineHeight = platform::Round32(PzFontMapper().TextHeight(canvas, "three four") * 96);
    EXPECT_EQ(canvas.Lines()[1].substr(0, 17), "ExtTextOut(10," + std::to_string(20 + lineHeight) + ",");

    canvas.Clear();
    PzFontMapper().TextBox(canvas, box, "unbreakablewordthatiswide", TAlignment::taLeftJustify, true);
    EXPECT_EQ(canvas.Calls().size(), 1u) << "a word wider than the box is one line";

    canvas.Clear();
    PzFontMapper().TextBox(canvas, box, "ab", TAlignment::taRightJustify, true);
    int width = platform::Round32(PzFontMapper().TextWidth(canvas, "ab") * 96);
    // Right-justified text starts at the box's right edge, 106, minus the rounded width of the
    // text.
    EXPECT_EQ(canvas.Lines()[0].substr(0, 17), "ExtTextOut(" + std::to_string(10 + 96 - width) + ",20,");
    EXPECT_GT(height, 0);
}

TEST(PzFontMapperTest, TextBoxHeightCountsTheWrappedLines) {
    platform::TFont font;
    font.SetName("Arial");
    font.SetSize(14);
    TPzFontMapper& mapper = PzFontMapper();
    // The shared mapper wraps as its last user set and measures at the
    // resolution the last call left; the reference lines are measured at the
    // one a text box height uses.
    mapper.SetWordWrap(true);
    mapper.SetCalcPpi(CALC_PPI);
    platform::TRecordingCanvas probe(CALC_PPI, CALC_PPI);
    probe.Font().SetPixelsPerInch(CALC_PPI);
    probe.Font().Assign(font);
    long double line = mapper.TextHeight(probe, "one two");
    long double wide = mapper.TextWidth(probe, "one two");

    // Twice the width of "one two" holds it on one line. narrow is one pixel wider than "one ", so
    // "two" has to wrap.
    platform::TRect roomy{0, 0, int(wide * CALC_PPI) * 2, 1000};
    // An earlier call at 96 pixels per inch leaves nothing behind.
    platform::TRecordingCanvas screen(96, 96);
    mapper.TextOut(screen, 0, 0, nullptr, "x", true);
    platform::TRect narrow{0, 0, int(mapper.TextWidth(probe, "one ") * CALC_PPI) + 1, 1000};
    // Exact equality holds only because TextBoxHeight measures at the CALC_PPI the probe used.
    EXPECT_EQ(mapper.TextBoxHeight(font, roomy, "one two"), line);
    EXPECT_EQ(mapper.TextBoxHeight(font, narrow, "one two"), 2 * line);
    // Two lines ended by carriage returns make two line heights. The closing CRLF adds none.
    EXPECT_EQ(mapper.TextBoxHeight(font, roomy, "one\r\ntwo\r\n"),
              2 * mapper.TextHeight(probe, "one\r\ntwo\r\n"));
}
