#pragma once
// A canvas that draws nothing and writes down every call, for tests of code
// that draws. Mapping, clipping, paths, SaveDC and the pen position behave as
// on a real canvas, so LPtoDP and PathToRegion answer truthfully.
//
// By default text is measured with a made-up face that needs no fonts: ascent
// 0.8 em, descent 0.2 em, no leading, every character 0.5 em wide (a font of
// height -10 gives cells 10 high and 5 wide per character).

#include "platform/gui/Canvas.h"

#include <string>
#include <vector>

namespace platform {

// The tools a drawing call was made with.
struct TRecordedTools {
    TColor PenColor = clBlack;
    int PenWidth = 1;
    TPenStyle PenStyle = TPenStyle::psSolid;
    TPenMode PenMode = TPenMode::pmCopy;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = TBrushStyle::bsSolid;
    std::string FontName;
    int FontHeight = 0;
    int FontOrientation = 0;
    TColor FontColor = clBlack;
    TFontStyles FontStyle;
};

struct TCanvasCall {
    std::string Name;      // "Rectangle", "TextOut", "SelectClipRgn" ...
    std::vector<int> Args; // integers in the order of the call's parameters
    std::string Text;      // the text of text calls
    TRecordedTools Tools;
    // Name(args) with the text quoted last: Rectangle(0,0,10,10), TextOut(5,5,"Hi").
    std::string ToString() const;
};

class TRecordingCanvas : public TCanvas {
public:
    explicit TRecordingCanvas(int ppiX = 96, int ppiY = 96, TCanvasKind kind = TCanvasKind::Screen);

    const std::vector<TCanvasCall>& Calls() const { return calls_; }
    // One ToString per call.
    std::vector<std::string> Lines() const;
    // The calls of one name, in order.
    std::vector<TCanvasCall> CallsNamed(const std::string& name) const;
    void Clear() { calls_.clear(); }
    // Measures text with the installed fonts, as a real canvas does (needs a
    // QGuiApplication).
    void SetUseRealFonts(bool value) { realFonts_ = value; }

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    using TCanvas::Rectangle;
    void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void Polygon(std::span<const TPoint> points) override;
    void Polyline(std::span<const TPoint> points) override;
    void PolyBezier(std::span<const TPoint> points) override;
    void PolylineTo(std::span<const TPoint> points) override;
    void PolyBezierTo(std::span<const TPoint> points) override;
    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void SetPixel(int x, int y, TColor color) override;

    void TextOut(int x, int y, const std::string& text) override;
    void ExtTextOut(int x, int y, unsigned options, const TRect* rect, const std::string& text,
                    std::span<const int> advances = {}) override;
    int DrawTextEx(const std::string& text, TRect& rect, unsigned format,
                   DRAWTEXTPARAMS* params = nullptr) override;
    unsigned SetTextAlign(unsigned align) override;

    void StretchDraw(const TRect& rect, const TGraphic& graphic) override;
    int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, const QImage& bits, std::uint32_t rop) override;

    void SelectClipRgn(const TRegion* region) override;
    void IntersectClipRect(int left, int top, int right, int bottom) override;

    void BeginPath() override;
    void EndPath() override;
    void AbortPath() override;
    void CloseFigure() override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    TRegion PathToRegion() override;

    int SetMapMode(int mode) override;
    TSize SetWindowExtEx(int cx, int cy) override;
    TSize SetViewportExtEx(int cx, int cy) override;
    TPoint SetWindowOrgEx(int x, int y) override;
    TPoint SetViewportOrgEx(int x, int y) override;
    TSize ScaleViewportExtEx(int xNum, int xDenom, int yNum, int yDenom) override;
    int SaveDC() override;
    bool RestoreDC(int level) override;

protected:
    TFaceMetrics FaceMetricsOf(const TFont& font) const override;
    double AdvanceEmOf(const TFont& font, const std::string& text) const override;

private:
    void Record(std::string name, std::vector<int> args, std::string text = {});
    static std::vector<int> Flatten(std::span<const TPoint> points);

    std::vector<TCanvasCall> calls_;
    bool realFonts_ = false;
};

} // namespace platform
