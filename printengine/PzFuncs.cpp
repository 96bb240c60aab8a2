/*
 * Free helpers of the engine: measuring text and fonts on a canvas at 600 pixels per inch with no
 * device, turning font styles into text and back, replacing caption tokens with a small date and
 * time formatter, and drawing outlines and pictures on a device canvas in integer coordinates.
 * Tokenize reads the local clock and hands off to TokenizeAt. TokenizeAt runs ReplaceStringFields
 * once per token over what FormatDateTime produced. The rounded rectangle and ellipse outlines are
 * built from lines and from Bezier curves through BezierTo, which continues from the canvas's pen
 * position, so each outline starts with MoveTo.
 */
#include "printengine/PzFuncs.h"

#include "platform/core/StringList.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Color.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace printengine {

using platform::TCanvas;

// ---- text ----

namespace {

// Every measured pixel count is divided by this value to give inches.
constexpr int kMeasurePpi = 600;

// A canvas at 600 pixels per inch on no device: fonts are measured, nothing is drawn.
class TMeasureCanvas : public TCanvas {
public:
    explicit TMeasureCanvas(const platform::TFont& font)
        : TCanvas(kMeasurePpi, kMeasurePpi, platform::TCanvasKind::Screen) {
        // The resolution is set before the font is taken over, so the font's point size is mapped
        // to pixels at 600 per inch and is not scaled to fit a different resolution.
        Font().SetPixelsPerInch(kMeasurePpi);
        Font().Assign(font);
    }
};

} // namespace

TPzSize TextExtent(const std::string& text, const platform::TFont& font) {
    TMeasureCanvas canvas(font);
    platform::TSize size = canvas.TextExtent(text);
    // For example, a text 300 pixels wide and 60 high gives 0.5 by 0.1 inches.
    return {static_cast<long double>(size.cx) / kMeasurePpi, static_cast<long double>(size.cy) / kMeasurePpi};
}

long double GetFontHeightInch(const platform::TFont& font) {
    TMeasureCanvas canvas(font);
    // tmHeight is the full cell height, ascent plus descent, in measuring pixels.
    return static_cast<long double>(canvas.GetTextMetrics().tmHeight) / kMeasurePpi;
}

namespace {

// The array order fixes the output order, so bold with underline always gives "b,u" and never
// "u,b".
constexpr std::array<std::pair<platform::TFontStyle, const char*>, 3> kStyleLetters = {{
    {platform::TFontStyle::fsBold, "b"},
    {platform::TFontStyle::fsItalic, "i"},
    {platform::TFontStyle::fsUnderline, "u"},
}};

} // namespace

std::string FontStyleToString(platform::TFontStyles styles) {
    std::string text;
    for (const auto& [style, letter] : kStyleLetters) {
        if (!styles.Contains(style))
            continue;
        if (!text.empty())
            text += ',';
        text += letter;
    }
    return text;
}

// Unknown items such as "x" or "s" are ignored and leave no mark in the result.
platform::TFontStyles FontStyleFromString(std::string_view text) {
    platform::TStringList items;
    items.SetCommaText(text);
    platform::TFontStyles styles;
    for (const auto& [style, letter] : kStyleLetters)
        if (items.IndexOf(letter) >= 0) // IndexOf folds case
            styles.Include(style);
    return styles;
}

std::string ReplaceStringFields(std::string text, std::string_view field, std::string_view replacement) {
    if (field.empty())
        return text;
    // Searching a replacement that holds the field again would never end.
    const bool rescan = replacement.find(field) == std::string_view::npos;
    size_t from = 0;
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, from)) {
        text.replace(at, field.size(), replacement);
        // With a fresh scan from 0, "{P{PAGE}AGE}" with an empty replacement first becomes
        // "{PAGE}" and then "". When the replacement holds the field, the search goes on after the
        // inserted text.
        from = rescan ? 0 : at + replacement.size();
    }
    return text;
}

namespace {

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Zero-pads to at least the given digits, so Number(7, 2) gives "07" and a wider value is never
// cut.
std::string Number(int value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    return buf;
}

} // namespace

// Reads the pattern as runs of one repeated letter in either case, so "dd/MM/yyyy" splits into dd,
// /, MM, /, yyyy. The length of the run picks the form of the output.
std::string FormatDateTime(std::string_view pattern, const std::tm& when) {
    std::string out;
    bool afterHour = false;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        // Letters are folded to lower case by hand, so letters match without regard to case.
        char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (c == '"' || c == '\'') {
            size_t end = pattern.find(c, i + 1);
            if (end == std::string_view::npos)
                end = pattern.size();
            // A quote with no closing quote copies the rest of the pattern. Then i moves past the
            // end and the loop stops.
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t run = 1;
        // Only letters extend a run. A repeated separator such as "//" is copied as two runs of
        // one character each.
        while (i + run < pattern.size() && (pattern[i + run] | 0x20) == lower && lower >= 'a' && lower <= 'z')
            ++run;
        int n = static_cast<int>(run);
        switch (lower) {
        case 'd':
            out += n == 1   ? std::to_string(when.tm_mday)
                   : n == 2 ? Number(when.tm_mday, 2)
                   : n == 3 ? kShortDays[when.tm_wday % 7]
                            : kLongDays[when.tm_wday % 7];
            afterHour = false;
            break;
        case 'm':
            // afterHour is set by 'h' and cleared by d, y and n, but not by separators. "hh/mm"
            // therefore gives minutes, while "mmm" after an hour still gives a month name.
            if (afterHour && n <= 2) {
                out += n == 1 ? std::to_string(when.tm_min) : Number(when.tm_min, 2);
                afterHour = false;
            } else {
                // Normalising the month keeps the table index between 0 and 11 even when tm_mon is
                // out of range, for example -1 gives December.
                int month = (when.tm_mon % 12 + 12) % 12;
                out += n == 1   ? std::to_string(month + 1)
                       : n == 2 ? Number(month + 1, 2)
                       : n == 3 ? kShortMonths[month]
                                : kLongMonths[month];
            }
            break;
        case 'y':
            // Up to two y's give the last two digits of tm_year + 1900. Three or more give all
            // four digits.
            out += n <= 2 ? Number((when.tm_year + 1900) % 100, 2) : Number(when.tm_year + 1900, 4);
            afterHour = false;
            break;
        case 'h':
            out += n == 1 ? std::to_string(when.tm_hour) : Number(when.tm_hour, 2);
            afterHour = true;
            break;
        case 'n':
            out += n == 1 ? std::to_string(when.tm_min) : Number(when.tm_min, 2);
            afterHour = false;
            break;
        case 's':
            out += n == 1 ? std::to_string(when.tm_sec) : Number(when.tm_sec, 2);
            break;
        default:
            out.append(pattern.substr(i, run)); // separators ('/', ':') and other text as they are
            break;
        }
        i += run;
    }
    return out;
}

// The tokens are replaced in this order, so a {PAGE} or {NUMPAGES} that appears in the formatted
// date or time is replaced as well.
std::string TokenizeAt(const std::string& text, int page, int pages, const std::string& datePattern,
                       const std::string& timePattern, const std::tm& when) {
    std::string result = ReplaceStringFields(text, "{DATE}", FormatDateTime(datePattern, when));
    result = ReplaceStringFields(result, "{TIME}", FormatDateTime(timePattern, when));
    result = ReplaceStringFields(result, "{PAGE}", std::to_string(page));
    return ReplaceStringFields(result, "{NUMPAGES}", std::to_string(pages));
}

std::string Tokenize(const std::string& text, int page, int pages, const std::string& datePattern,
                     const std::string& timePattern) {
    // localtime_r is the POSIX reentrant conversion. Each call reads the clock again, so two calls
    // can show different times.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return TokenizeAt(text, page, pages, datePattern, timePattern, local);
}

// ---- drawing ----

namespace {

// One curve from the pen position through two control points.
void BezierTo(TCanvas& canvas, TPoint control1, TPoint control2, TPoint end) {
    // PolyBezierTo uses the current pen position as the start point and leaves the pen at end,
    // which is what lets the outline helpers chain curves and lines.
    const TPoint points[] = {control1, control2, end};
    canvas.PolyBezierTo(points);
}

} // namespace

// The six points run round the rectangle and then trace the top edge a second time. Lock and
// Unlock wrap the single Polygon call.
void PzDrawRect(TCanvas& canvas, const TRect& r) {
    const TPoint points[] = {{r.Left, r.Top},    {r.Right, r.Top}, {r.Right, r.Bottom},
                             {r.Left, r.Bottom}, {r.Left, r.Top},  {r.Right, r.Top}};
    canvas.Lock();
    canvas.Polygon(points);
    canvas.Unlock();
}

// Worked example for (0,0)-(100,60) with a 40 by 20 corner: rx=20, ry=10, cx=9, cy=4. The pen
// moves to (20,0), curves to (0,10), runs down to (0,50), curves to (20,60), and so on round the
// shape back to (20,0).
void PzDrawRoundRect(TCanvas& canvas, int x1, int y1, int x2, int y2, int x3, int y3) {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // In 64 bits: the extent of a rectangle spanning the whole int range does not fit an int.
    const std::int64_t w = std::int64_t{x2} - x1, h = std::int64_t{y2} - y1;
    // A corner wider than the shape would make the straight edges run backwards.
    x3 = static_cast<int>(std::min(std::abs(std::int64_t{x3}), w));
    y3 = static_cast<int>(std::min(std::abs(std::int64_t{y3}), h));
    // The control points sit about a quarter of the corner size in from the corner, and one pixel
    // less than that.
    const int cx = platform::Round32(x3 / 4.0L) - 1;
    const int cy = platform::Round32(y3 / 4.0L) - 1;
    const int rx = x3 / 2, ry = y3 / 2;
    auto bezier = [&canvas](TPoint a, TPoint b, TPoint c) { BezierTo(canvas, a, b, c); };
    canvas.Lock();
    canvas.MoveTo(x1 + rx, y1);
    bezier({x1 + cx, y1}, {x1, y1 + cy}, {x1, y1 + ry});
    canvas.LineTo(x1, y2 - ry);
    bezier({x1, y2 - cy}, {x1 + cx, y2}, {x1 + rx, y2});
    canvas.LineTo(x2 - rx, y2);
    bezier({x2 - cx, y2}, {x2, y2 - cy}, {x2, y2 - ry});
    canvas.LineTo(x2, y1 + ry);
    bezier({x2, y1 + cy}, {x2 - cx, y1}, {x2 - rx, y1});
    canvas.LineTo(x1 + rx, y1);
    canvas.Unlock();
}

// The rectangle is not put in order and the canvas is not locked, unlike PzDrawRoundRect.
void PzDrawEllipse(TCanvas& canvas, int x1, int y1, int x2, int y2) {
    const std::int64_t w = std::int64_t{x2} - x1, h = std::int64_t{y2} - y1;
    const int hw = static_cast<int>(w / 2), hh = static_cast<int>(h / 2);
    // For a 100 by 60 box: hw=50, hh=30, cx=round(22.47)=22, cy=round(13.48)=13.
    const int cx = platform::Round32(w / 4.45L), cy = platform::Round32(h / 4.45L);
    auto bezier = [&canvas](TPoint a, TPoint b, TPoint c) { BezierTo(canvas, a, b, c); };
    // The outline starts at the top middle and passes through the left, bottom and right middles
    // before it returns to the top.
    canvas.MoveTo(x1 + hw, y1);
    bezier({x1 + cx, y1}, {x1, y1 + cy}, {x1, y1 + hh});
    bezier({x1, y2 - cy}, {x1 + cx, y2}, {x1 + hw, y2});
    bezier({x2 - cx, y2}, {x2, y2 - cy}, {x2, y2 - hh});
    bezier({x2, y1 + cy}, {x2 - cx, y1}, {x2 - hw, y1});
}

void PzDrawPolyShape(int kind, TCanvas& canvas, std::span<const TPoint> points, int high) {
    if (high < 0)
        return;
    // For 4 points, a high of 9 draws all 4, a high of 1 draws the first 2, and a high of 0 draws
    // a single point.
    std::span<const TPoint> used = points.first(std::min(points.size(), static_cast<size_t>(high) + 1));
    switch (kind) {
    case 15:
        canvas.Polygon(used);
        break;
    case 16:
        canvas.Polyline(used);
        break;
    case 17:
        canvas.PolyBezier(used);
        break;
    case 18:
        canvas.PolylineTo(used);
        break;
    case 19:
        canvas.PolyBezierTo(used);
        break;
    default:
        break;
    }
}

void PrintBitmap(TCanvas& canvas, const TRect& r, const platform::TBitmap& bitmap) {
    if (bitmap.Empty())
        return;
    static constexpr std::uint32_t kNamedModes[] = {
        platform::BLACKNESS,  platform::NOTSRCERASE, platform::NOTSRCCOPY, platform::SRCERASE,
        platform::DSTINVERT,  platform::PATINVERT,   platform::SRCINVERT,  platform::SRCAND,
        platform::MERGEPAINT, platform::MERGECOPY,   platform::SRCPAINT,   platform::PATCOPY,
        platform::PATPAINT,   platform::WHITENESS,   platform::SRCCOPY};
    // Any copy mode that is not one of the fifteen named modes listed above falls back to SRCCOPY.
    std::uint32_t rop = canvas.GetCopyMode();
    if (std::find(std::begin(kNamedModes), std::end(kNamedModes), rop) == std::end(kNamedModes))
        rop = platform::SRCCOPY;
    const QImage& image = bitmap.Image();
    // The whole image is stretched into r, and its source is always the full bitmap from (0, 0).
    canvas.StretchDIBits(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, 0, 0, image.width(),
                         image.height(), image, rop);
}

std::unique_ptr<platform::TBitmap> IconToBitmap(const platform::TIcon& icon) {
    // The caller owns the returned bitmap.
    auto bitmap = std::make_unique<platform::TBitmap>(icon.GetWidth(), icon.GetHeight());
    icon.Draw(bitmap->Canvas(), TRect{0, 0, icon.GetWidth(), icon.GetHeight()});
    return bitmap;
}

platform::TColor InvertColor(platform::TColor color) {
    // ColorToRGB resolves system colours to plain RGB first. For example, (100, 200, 128) becomes
    // (255, 0, 255).
    platform::TColor rgb = platform::ColorToRGB(color);
    auto flip = [](int channel) { return channel <= 128 ? 255 : 0; };
    return platform::RGB(flip(platform::GetRValue(rgb)), flip(platform::GetGValue(rgb)),
                         flip(platform::GetBValue(rgb)));
}

bool IsPrinterCanvas(const TCanvas& canvas) {
    return canvas.Kind() == platform::TCanvasKind::Printer;
}

// ---- system ----

std::string ReturnOSVersion(int platformId, int major, int minor) {
    // Traces: (1, 4, 90) gives Windows ME, (1, 4, 10) gives Windows 98, (2, 5, 1) gives Windows
    // XP, and (2, 4, 0) gives Windows NT.
    switch (platformId) {
    case 0:
        return "Windows 3.1x running Win32s";
    case 1:
        if (major < 4)
            return "Windows 95";
        return minor >= 90 ? "Windows ME" : "Windows 98";
    case 2:
        if (major <= 4)
            return "Windows NT";
        return minor >= 1 ? "Windows XP" : "Windows 2000";
    default:
        return "";
    }
}

std::string ReturnOSVersion() {
    // Major version 10 is above 4 and minor 0 is below 1, so this returns "Windows 2000".
    return ReturnOSVersion(2, 10, 0);
}

} // namespace printengine
