// Font stand-ins and metrics that hold at any resolution.
#include "platform/gui/Fonts.h"
#include "platform/gui/Canvas.h"

#include <QFontInfo>
#include <QPainter>
#include <gtest/gtest.h>

using namespace platform;

TEST(FontMetrics, NamesDrawWithPinnedInstalledFamilies) {
    struct Case {
        const char* name;
        TFontPitch pitch;
        const char* family;
    };
    const Case cases[] = {
        {"Arial", TFontPitch::fpDefault, "Liberation Sans"},
        {"ARIAL", TFontPitch::fpDefault, "Liberation Sans"},
        {"Microsoft Sans Serif", TFontPitch::fpDefault, "Liberation Sans"},
        {"Times New Roman", TFontPitch::fpDefault, "Liberation Serif"},
        {"Courier New", TFontPitch::fpDefault, "Liberation Mono"},
        {"DejaVu Sans", TFontPitch::fpDefault, "DejaVu Sans"},
        {"No Such Face", TFontPitch::fpDefault, "Liberation Sans"},
        {"No Such Face", TFontPitch::fpFixed, "Liberation Mono"},
        {"", TFontPitch::fpDefault, "Liberation Sans"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StandInFamily(c.name, c.pitch).toStdString(), c.family) << c.name;
        // The same request goes through TFont and ReferenceFont, and QFontInfo reports the family
        // Qt actually resolved.
        TFont font;
        font.SetName(c.name);
        font.SetPitch(c.pitch);
        // Really installed: Qt does not fall back to something else.
        EXPECT_EQ(QFontInfo(ReferenceFont(font)).family().toStdString(), c.family) << c.name;
    }
}

namespace {

// Holds one measurement: the extent of the text and the metrics of the font.
struct Measured {
    TSize extent;
    TTextMetric metrics;
};

// A 10-point font measured on a canvas of the given resolution.
Measured MeasureTenPoint(int ppi, const char* face, const std::string& text) {
    // The image only gives the painter a device; the canvas is told the resolution separately and
    // measures as a printer.
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter painter(&image);
    TCanvas canvas(&painter, ppi, ppi, TCanvasKind::Printer);
    canvas.Font().SetName(face);
    canvas.Font().SetSize(10);
    return {canvas.TextExtent(text), canvas.GetTextMetrics()};
}

} // namespace

// 10 points at 7200 ppi is 10/72 × 7200 = 1000 pixels per em, and at 720 ppi it is 100, so every
// size should scale by 10 within a few pixels of rounding.
TEST(FontMetrics, TenPointsAt7200PixelsPerInchMeasureTenTimes720) {
    const std::string text = "The quick brown fox jumps over the lazy dog 0123456789";
    for (const char* face : {"Arial", "Times New Roman", "Courier New"}) {
        SCOPED_TRACE(face);
        Measured big = MeasureTenPoint(7200, face, text);
        Measured small = MeasureTenPoint(720, face, text);
        EXPECT_NEAR(big.extent.cx, 10 * small.extent.cx, 10);
        EXPECT_NEAR(big.extent.cy, 10 * small.extent.cy, 10);
        EXPECT_NEAR(big.metrics.tmAscent, 10 * small.metrics.tmAscent, 5);
        EXPECT_NEAR(big.metrics.tmDescent, 10 * small.metrics.tmDescent, 5);
        EXPECT_NEAR(big.metrics.tmAveCharWidth, 10 * small.metrics.tmAveCharWidth, 5);
        EXPECT_EQ(big.metrics.tmHeight, big.metrics.tmAscent + big.metrics.tmDescent);
        // With a 1000-pixel em, internal leading is whatever the height exceeds the em by.
        EXPECT_EQ(big.metrics.tmInternalLeading, big.metrics.tmHeight - 1000);

        // And what 96 pixels per inch gives, scaled, within its coarser em
        // (13 pixels for 13.33).
        Measured screen = MeasureTenPoint(96, face, text);
        // At 96 ppi, 10 points is 13.33 pixels but is drawn with a 13-pixel em. The width in
        // inches, screen.cx/96, is therefore scaled by (40/3)/13 and must match the 7200 ppi width
        // in inches within 0.01.
        EXPECT_NEAR(big.extent.cx / 7200.0, screen.extent.cx / 96.0 * (40.0 / 3) / 13, 0.01);
    }
}

// 10 points at 720 ppi is 100 pixels, so the canvas is compared with Liberation Sans set to 100
// pixels, without hinting or kerning.
TEST(FontMetrics, ScreenSizeMetricsAgreeWithQtAtThatSize) {
    Measured m = MeasureTenPoint(720, "Arial", "Hamburgefonstiv");
    QFont direct(QStringLiteral("Liberation Sans"));
    direct.setPixelSize(100);
    direct.setHintingPreference(QFont::PreferNoHinting);
    direct.setKerning(false);
    QFontMetricsF qt(direct);
    // The tolerance allows 1.5 pixels of width and 1 pixel of ascent or descent.
    EXPECT_NEAR(m.extent.cx, qt.horizontalAdvance(QStringLiteral("Hamburgefonstiv")), 1.5);
    EXPECT_NEAR(m.metrics.tmAscent, qt.ascent(), 1);
    EXPECT_NEAR(m.metrics.tmDescent, qt.descent(), 1);
}
