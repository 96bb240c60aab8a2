#pragma once
// The engine's free routines beyond unit conversion: text measuring, caption
// tokens, and the outlines and pictures that recorded objects draw on a
// device canvas (integer device coordinates).

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Icon.h"
#include "printengine/PzTypes.h"

#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace printengine {

// Extent of text in the font, in inches, measured at 600 pixels per inch (the
// font keeps its point size).
TPzSize TextExtent(const std::string& text, const platform::TFont& font);
// The font's cell height in inches, measured the same way.
long double GetFontHeightInch(const platform::TFont& font);

// "b", "i", "u" joined by commas ("b,u"); strike-out is not written.
std::string FontStyleToString(platform::TFontStyles styles);
// Items of the comma text, without regard to case; strike-out never.
platform::TFontStyles FontStyleFromString(std::string_view text);

// Replaces every occurrence of field, searching again from the start after each
// replacement, so an occurrence formed by a replacement is replaced too. A
// replacement that holds the field itself is never searched again (one pass).
// An empty field replaces nothing.
std::string ReplaceStringFields(std::string text, std::string_view field, std::string_view replacement);
// {DATE}, {TIME}, {PAGE} and {NUMPAGES}, in that order, at the current local time.
std::string Tokenize(const std::string& text, int page, int pages, const std::string& datePattern,
                     const std::string& timePattern);
// Tokenize at a given time.
std::string TokenizeAt(const std::string& text, int page, int pages, const std::string& datePattern,
                       const std::string& timePattern, const std::tm& when);
// The class library's date and time patterns: d dd m mm yy yyyy h hh n nn s ss,
// "mm" after an hour meaning minutes, '/' the date and ':' the time separator,
// text in quotes as it is.
std::string FormatDateTime(std::string_view pattern, const std::tm& when);

// A filled and outlined rectangle, drawn as a polygon.
void PzDrawRect(platform::TCanvas& canvas, const TRect& r);
// The outline of a rectangle with corners of an x3 x y3 ellipse, as Bezier
// curves and lines from the current pen. A corner larger than the shape is cut
// to half its width or height, so the outline never crosses itself.
void PzDrawRoundRect(platform::TCanvas& canvas, int x1, int y1, int x2, int y2, int x3, int y3);
// The outline of the ellipse in the rectangle, as four Bezier curves.
void PzDrawEllipse(platform::TCanvas& canvas, int x1, int y1, int x2, int y2);
// Object ids 15 polygon, 16 polyline, 17 poly-Bezier, 18 polyline-to and
// 19 poly-Bezier-to with points[0..high] (never past the array); other ids draw nothing.
void PzDrawPolyShape(int kind, platform::TCanvas& canvas, std::span<const TPoint> points, int high);
// Stretches the bitmap into r with the canvas's copy mode when it is a named
// raster operation, else SRCCOPY; nothing for an empty bitmap.
void PrintBitmap(platform::TCanvas& canvas, const TRect& r, const platform::TBitmap& bitmap);
// A new bitmap of the icon's size with the icon drawn at (0, 0) over white.
std::unique_ptr<platform::TBitmap> IconToBitmap(const platform::TIcon& icon);
// Each of red, green and blue to 255 when it is 128 or less, else to 0.
platform::TColor InvertColor(platform::TColor color);
bool IsPrinterCanvas(const platform::TCanvas& canvas);

// The name of a Windows version from the platform id (0 Win32s, 1 Windows 9x,
// 2 Windows NT) and version numbers; empty for other platforms.
std::string ReturnOSVersion(int platformId, int major, int minor);
// This system, which counts as Windows NT 10.0.
std::string ReturnOSVersion();

} // namespace printengine
