#pragma once
// Fonts as the drawing code sees them: a logical font realised on a pinned
// installed family, measured once at a moderate pixel size and scaled to any
// size, so a 10-point font at 7200 pixels per inch measures what the same font
// at 96 pixels per inch measures, times 75. Qt's own metrics stop scaling
// cleanly at the huge pixel sizes such resolutions imply.
//
// Everything here needs a QGuiApplication (Qt's font database) and throws
// EInvalidOperation without one.

#include "platform/gui/Graphics.h"

#include <QFont>
#include <QString>

namespace platform {

// The pixel size at which faces are measured and drawn before scaling.
constexpr int kReferencePixelSize = 256;

// Metrics of a face per unit of character (em) height.
struct TFaceMetrics {
    double Ascent = 0.8;
    double Descent = 0.2;
    double ExternalLeading = 0;
    double AveCharWidth = 0.5;
    double MaxCharWidth = 1;
};

// The installed family drawn for a font name: Liberation Sans for Arial,
// Microsoft Sans Serif and the like, Liberation Serif for Times New Roman,
// Liberation Mono for Courier New; an installed family as it is; anything else
// Liberation Sans (Liberation Mono for fixed pitch), never a machine's guess.
QString StandInFamily(const std::string& name, TFontPitch pitch = TFontPitch::fpDefault);

// The font at kReferencePixelSize: stand-in family, weight, slant, underline,
// strike-out; no hinting and no kerning, so advances scale and add up.
QFont ReferenceFont(const TFont& font);

// Cached per family and style.
TFaceMetrics FaceMetrics(const TFont& font);

// The advance of text (UTF-8) in em units of the font.
double TextAdvanceEm(const TFont& font, const QString& text);

} // namespace platform
