/*
 * Records each drawing call as a name, integer arguments, optional text and a snapshot of pen,
 * brush and font, for later inspection through Lines and CallsNamed. Most overrides record and
 * then forward to TCanvas, so pen position, mapping, clip and path state stay as a real canvas
 * would keep them. FillRect, FrameRect, SetPixel, TextOut, ExtTextOut, StretchDraw and
 * StretchDIBits only record. Font metrics come from the base canvas only when realFonts_ is set;
 * otherwise zero face metrics and half an em per code point give text widths that do not depend on
 * installed fonts.
 */
#include "platform/gui/RecordingCanvas.h"

#include "platform/gui/Fonts.h"

#include <QString>

namespace platform {

// Example: Name "LineTo" with Args {3, 4} and no text gives "LineTo(3,4)".
std::string TCanvasCall::ToString() const {
    std::string result = Name + "(";
    for (std::size_t i = 0; i < Args.size(); ++i) {
        if (i > 0)
            result += ",";
        result += std::to_string(Args[i]);
    }
    // Text is added when it is non-empty or when the name contains "Text", so SetTextAlign(24)
    // gives "SetTextAlign(24,\"\")" and TextOut with empty text still shows its empty quotes.
    if (!Text.empty() || Name.find("Text") != std::string::npos) {
        if (!Args.empty())
            result += ",";
        result += "\"" + Text + "\"";
    }
    return result + ")";
}

TRecordingCanvas::TRecordingCanvas(int ppiX, int ppiY, TCanvasKind kind) : TCanvas(ppiX, ppiY, kind) {}

// One line per call, in the order the calls were recorded.
std::vector<std::string> TRecordingCanvas::Lines() const {
    std::vector<std::string> result;
    for (const TCanvasCall& call : calls_)
        result.push_back(call.ToString());
    return result;
}

// Returns copies of the matching calls in recording order; the result is empty when no call has
// that name.
std::vector<TCanvasCall> TRecordingCanvas::CallsNamed(const std::string& name) const {
    std::vector<TCanvasCall> result;
    for (const TCanvasCall& call : calls_)
        if (call.Name == name)
            result.push_back(call);
    return result;
}

// The tools are read when the call is recorded, so a later change of pen, brush or font leaves
// earlier records as they were.
void TRecordingCanvas::Record(std::string name, std::vector<int> args, std::string text) {
    TRecordedTools tools;
    tools.PenColor = Pen().GetColor();
    tools.PenWidth = Pen().GetWidth();
    tools.PenStyle = Pen().GetStyle();
    tools.PenMode = Pen().GetMode();
    tools.BrushColor = Brush().GetColor();
    tools.BrushStyle = Brush().GetStyle();
    tools.FontName = Font().GetName();
    tools.FontHeight = Font().GetHeight();
    tools.FontOrientation = Font().GetOrientation();
    tools.FontColor = Font().GetColor();
    tools.FontStyle = Font().GetStyle();
    calls_.push_back({std::move(name), std::move(args), std::move(text), std::move(tools)});
}

// Points become x, y pairs in order, e.g. (1,2),(3,4) gives {1,2,3,4}; an empty span gives no
// arguments.
std::vector<int> TRecordingCanvas::Flatten(std::span<const TPoint> points) {
    std::vector<int> result;
    for (const TPoint& p : points) {
        result.push_back(p.X);
        result.push_back(p.Y);
    }
    return result;
}

TFaceMetrics TRecordingCanvas::FaceMetricsOf(const TFont& font) const {
    return realFonts_ ? TCanvas::FaceMetricsOf(font) : TFaceMetrics{};
}

double TRecordingCanvas::AdvanceEmOf(const TFont& font, const std::string& text) const {
    if (realFonts_)
        return TCanvas::AdvanceEmOf(font, text);
    // Each code point counts as half an em, so "abc" measures 1.5; toUcs4 makes a surrogate pair
    // count once, and the text is read as UTF-8.
    return 0.5 * double(QString::fromStdString(text).toUcs4().size());
}

// Every call is written down, then handed to the canvas, which keeps pen
// position, mapping, clip and path and, having no painter, draws nothing.

void TRecordingCanvas::MoveTo(int x, int y) {
    Record("MoveTo", {x, y});
    TCanvas::MoveTo(x, y);
}

void TRecordingCanvas::LineTo(int x, int y) {
    Record("LineTo", {x, y});
    TCanvas::LineTo(x, y);
}

void TRecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Record("Rectangle", {x1, y1, x2, y2});
    TCanvas::Rectangle(x1, y1, x2, y2);
}

void TRecordingCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
    Record("RoundRect", {x1, y1, x2, y2, cornerWidth, cornerHeight});
    TCanvas::RoundRect(x1, y1, x2, y2, cornerWidth, cornerHeight);
}

void TRecordingCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Record("Ellipse", {x1, y1, x2, y2});
    TCanvas::Ellipse(x1, y1, x2, y2);
}

void TRecordingCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Record("Arc", {x1, y1, x2, y2, x3, y3, x4, y4});
    TCanvas::Arc(x1, y1, x2, y2, x3, y3, x4, y4);
}

void TRecordingCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Record("Chord", {x1, y1, x2, y2, x3, y3, x4, y4});
    TCanvas::Chord(x1, y1, x2, y2, x3, y3, x4, y4);
}

void TRecordingCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Record("Pie", {x1, y1, x2, y2, x3, y3, x4, y4});
    TCanvas::Pie(x1, y1, x2, y2, x3, y3, x4, y4);
}

void TRecordingCanvas::Polygon(std::span<const TPoint> points) {
    Record("Polygon", Flatten(points));
    TCanvas::Polygon(points);
}

void TRecordingCanvas::Polyline(std::span<const TPoint> points) {
    Record("Polyline", Flatten(points));
    TCanvas::Polyline(points);
}

void TRecordingCanvas::PolyBezier(std::span<const TPoint> points) {
    Record("PolyBezier", Flatten(points));
    TCanvas::PolyBezier(points);
}

void TRecordingCanvas::PolylineTo(std::span<const TPoint> points) {
    Record("PolylineTo", Flatten(points));
    TCanvas::PolylineTo(points);
}

void TRecordingCanvas::PolyBezierTo(std::span<const TPoint> points) {
    Record("PolyBezierTo", Flatten(points));
    TCanvas::PolyBezierTo(points);
}

// Recorded only, not forwarded, so the base canvas state does not change for this call.
void TRecordingCanvas::FillRect(const TRect& r) {
    Record("FillRect", {r.Left, r.Top, r.Right, r.Bottom});
}

void TRecordingCanvas::FrameRect(const TRect& r) {
    Record("FrameRect", {r.Left, r.Top, r.Right, r.Bottom});
}

void TRecordingCanvas::SetPixel(int x, int y, TColor color) {
    Record("SetPixel", {x, y, color});
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
    Record("TextOut", {x, y}, text);
}

void TRecordingCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* rect, const std::string& text,
                                  std::span<const int> advances) {
    // x, y, options, then the clip rectangle (four -1 without one), then the advances.
    std::vector<int> args{x, y, int(options)};
    TRect r = rect ? *rect : TRect{-1, -1, -1, -1};
    args.insert(args.end(), {r.Left, r.Top, r.Right, r.Bottom});
    // The advances follow seven fixed arguments (x, y, options, four clip values), so their count
    // is the argument count minus seven.
    args.insert(args.end(), advances.begin(), advances.end());
    Record("ExtTextOut", std::move(args), text);
}

int TRecordingCanvas::DrawTextEx(const std::string& text, TRect& rect, unsigned format,
                                 DRAWTEXTPARAMS* params) {
    // The rectangle is recorded before the base call, which takes it by reference and may change
    // it; the record keeps it as it was passed in.
    Record("DrawTextEx", {rect.Left, rect.Top, rect.Right, rect.Bottom, int(format)}, text);
    return TCanvas::DrawTextEx(text, rect, format, params);
}

unsigned TRecordingCanvas::SetTextAlign(unsigned align) {
    Record("SetTextAlign", {int(align)});
    return TCanvas::SetTextAlign(align);
}

void TRecordingCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    Record("StretchDraw",
           {rect.Left, rect.Top, rect.Right, rect.Bottom, graphic.GetWidth(), graphic.GetHeight()});
}

int TRecordingCanvas::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                                    int srcWidth, int srcHeight, const QImage& bits, std::uint32_t rop) {
    // The image's width and height are recorded with the arguments, since the pixels themselves
    // are not kept.
    Record("StretchDIBits", {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight,
                             bits.width(), bits.height(), int(rop)});
    // Nothing is drawn; a non-null image returns the absolute source height, e.g. srcHeight -20
    // gives 20, and a null image returns 0.
    return bits.isNull() ? 0 : std::abs(srcHeight);
}

void TRecordingCanvas::SelectClipRgn(const TRegion* region) {
    // A region is recorded only by its bounding box, so two regions with the same box record
    // alike; a null region records no arguments.
    if (region) {
        TRect box = region->Box();
        Record("SelectClipRgn", {box.Left, box.Top, box.Right, box.Bottom});
    } else {
        Record("SelectClipRgn", {});
    }
    TCanvas::SelectClipRgn(region);
}

void TRecordingCanvas::IntersectClipRect(int left, int top, int right, int bottom) {
    Record("IntersectClipRect", {left, top, right, bottom});
    TCanvas::IntersectClipRect(left, top, right, bottom);
}

void TRecordingCanvas::BeginPath() {
    Record("BeginPath", {});
    TCanvas::BeginPath();
}

void TRecordingCanvas::EndPath() {
    Record("EndPath", {});
    TCanvas::EndPath();
}

void TRecordingCanvas::AbortPath() {
    Record("AbortPath", {});
    TCanvas::AbortPath();
}

void TRecordingCanvas::CloseFigure() {
    Record("CloseFigure", {});
    TCanvas::CloseFigure();
}

void TRecordingCanvas::StrokePath() {
    Record("StrokePath", {});
    TCanvas::StrokePath();
}

void TRecordingCanvas::FillPath() {
    Record("FillPath", {});
    TCanvas::FillPath();
}

void TRecordingCanvas::StrokeAndFillPath() {
    Record("StrokeAndFillPath", {});
    TCanvas::StrokeAndFillPath();
}

TRegion TRecordingCanvas::PathToRegion() {
    Record("PathToRegion", {});
    return TCanvas::PathToRegion();
}

// Mapping calls record the values requested; the previous values they return come from the base
// canvas, which applies the change.
int TRecordingCanvas::SetMapMode(int mode) {
    Record("SetMapMode", {mode});
    return TCanvas::SetMapMode(mode);
}

TSize TRecordingCanvas::SetWindowExtEx(int cx, int cy) {
    Record("SetWindowExtEx", {cx, cy});
    return TCanvas::SetWindowExtEx(cx, cy);
}

TSize TRecordingCanvas::SetViewportExtEx(int cx, int cy) {
    Record("SetViewportExtEx", {cx, cy});
    return TCanvas::SetViewportExtEx(cx, cy);
}

TPoint TRecordingCanvas::SetWindowOrgEx(int x, int y) {
    Record("SetWindowOrgEx", {x, y});
    return TCanvas::SetWindowOrgEx(x, y);
}

TPoint TRecordingCanvas::SetViewportOrgEx(int x, int y) {
    Record("SetViewportOrgEx", {x, y});
    return TCanvas::SetViewportOrgEx(x, y);
}

TSize TRecordingCanvas::ScaleViewportExtEx(int xNum, int xDenom, int yNum, int yDenom) {
    Record("ScaleViewportExtEx", {xNum, xDenom, yNum, yDenom});
    return TCanvas::ScaleViewportExtEx(xNum, xDenom, yNum, yDenom);
}

int TRecordingCanvas::SaveDC() {
    Record("SaveDC", {});
    return TCanvas::SaveDC();
}

// The level is recorded as given, negative relative levels included, before the base canvas
// restores.
bool TRecordingCanvas::RestoreDC(int level) {
    Record("RestoreDC", {level});
    return TCanvas::RestoreDC(level);
}

} // namespace platform
