/*
 * Turns a test's drawing into text lines that the tests compare with expected strings. Each
 * drawing override formats its arguments through Log and appends the result to Lines. Calls that
 * move the pen, build a path, draw point lists or set the clip go to the base canvas first and are
 * then logged. Filled shapes, pixels, text and images are logged only. The two protected overrides
 * answer the base canvas's font queries: empty face metrics, and a width counted from the text.
 */
#pragma once
// A canvas that draws nothing and writes down each drawing call as text,
// "Name(args)" with the text of text calls quoted last. Clip, path and
// mapping calls still reach the canvas, so regions behave as on a real one.
// Text is measured with a made-up face: every character 0.5 em wide.

#include "platform/gui/Canvas.h"
#include "platform/gui/Fonts.h"

#include <sstream>
#include <string>
#include <vector>

namespace pztest {

class TCallLog : public platform::TCanvas {
public:
    // A ppiY of zero means square pixels, so the vertical resolution copies ppi: TCallLog(300) is
    // 300 by 300.
    explicit TCallLog(int ppi = 96, platform::TCanvasKind kind = platform::TCanvasKind::Screen, int ppiY = 0)
        : TCanvas(ppi, ppiY ? ppiY : ppi, kind) {}

    // One formatted entry per logged call, in call order.
    std::vector<std::string> Lines;
    // Pen width, pen style and brush style at each call, when asked for.
    bool RecordTools = false;

    // Lets call sites pass a brace list such as {x, y}, which is copied into a vector and
    // formatted by the overload below.
    void Log(const std::string& name, std::initializer_list<int> args, const std::string& text = {}) {
        Log(name, std::vector<int>(args), text);
    }
    // Log("TextOut", {10, 20}, "Hi") gives TextOut(10,20,"Hi"), Log("X", {}, "t") gives X("t"),
    // and Log("BeginPath", {}) gives BeginPath(). The text is not escaped, so a quote inside it
    // appears as it is.
    void Log(const std::string& name, const std::vector<int>& args, const std::string& text = {}) {
        std::ostringstream out;
        out << name << '(';
        for (std::size_t i = 0; i < args.size(); ++i)
            out << (i ? "," : "") << args[i];
        if (!text.empty())
            out << (args.empty() ? "" : ",") << '"' << text << '"';
        out << ')';
        // The tools are read when the call is logged, so the suffix shows what was selected at
        // that call, as enum values cast to int.
        if (RecordTools)
            out << " pen " << Pen().GetWidth() << '/' << int(Pen().GetStyle()) << " brush "
                << int(Brush().GetStyle());
        Lines.push_back(out.str());
    }
    // Points become x,y pairs in order: {(1,2),(3,4)} gives {1,2,3,4}. An empty span gives no
    // arguments.
    static std::vector<int> Flat(std::span<const platform::TPoint> points) {
        std::vector<int> v;
        for (auto& p : points) {
            v.push_back(p.X);
            v.push_back(p.Y);
        }
        return v;
    }

    // Passed to the base canvas before logging, so any position state it keeps follows the call.
    void MoveTo(int x, int y) override {
        TCanvas::MoveTo(x, y);
        Log("MoveTo", {x, y});
    }
    void LineTo(int x, int y) override {
        TCanvas::LineTo(x, y);
        Log("LineTo", {x, y});
    }
    // Logged only, never passed on, so nothing is drawn. The using line keeps the base class's
    // other Rectangle overloads visible beside this override.
    void Rectangle(int x1, int y1, int x2, int y2) override { Log("Rectangle", {x1, y1, x2, y2}); }
    using TCanvas::Rectangle;
    void RoundRect(int x1, int y1, int x2, int y2, int w, int h) override {
        Log("RoundRect", {x1, y1, x2, y2, w, h});
    }
    void Ellipse(int x1, int y1, int x2, int y2) override { Log("Ellipse", {x1, y1, x2, y2}); }
    void Arc(int a, int b, int c, int d, int e, int f, int g, int h) override {
        Log("Arc", {a, b, c, d, e, f, g, h});
    }
    void Chord(int a, int b, int c, int d, int e, int f, int g, int h) override {
        Log("Chord", {a, b, c, d, e, f, g, h});
    }
    void Pie(int a, int b, int c, int d, int e, int f, int g, int h) override {
        Log("Pie", {a, b, c, d, e, f, g, h});
    }
    // Point-list calls reach the base canvas as well as the log, so its own handling of them,
    // paths included, still happens.
    void Polygon(std::span<const platform::TPoint> p) override {
        TCanvas::Polygon(p);
        Log("Polygon", Flat(p));
    }
    void Polyline(std::span<const platform::TPoint> p) override {
        TCanvas::Polyline(p);
        Log("Polyline", Flat(p));
    }
    void PolyBezier(std::span<const platform::TPoint> p) override {
        TCanvas::PolyBezier(p);
        Log("PolyBezier", Flat(p));
    }
    void PolylineTo(std::span<const platform::TPoint> p) override {
        TCanvas::PolylineTo(p);
        Log("PolylineTo", Flat(p));
    }
    void PolyBezierTo(std::span<const platform::TPoint> p) override {
        TCanvas::PolyBezierTo(p);
        Log("PolyBezierTo", Flat(p));
    }
    void SetPixel(int x, int y, platform::TColor c) override { Log("SetPixel", {x, y, c}); }
    void TextOut(int x, int y, const std::string& text) override { Log("TextOut", {x, y}, text); }
    // The arguments are x, y and options, then the four edges of r only when r is given, then the
    // number of advances, not their values. ExtTextOut(1,2,0,nullptr,"ab") logs
    // ExtTextOut(1,2,0,0,"ab").
    void ExtTextOut(int x, int y, unsigned options, const platform::TRect* r, const std::string& text,
                    std::span<const int> advances = {}) override {
        std::vector<int> args{x, y, int(options)};
        if (r)
            args.insert(args.end(), {r->Left, r->Top, r->Right, r->Bottom});
        args.push_back(int(advances.size()));
        Log("ExtTextOut", args, text);
    }
    // Returns 0 and leaves r unchanged. The DRAWTEXTPARAMS are ignored.
    int DrawTextEx(const std::string& text, platform::TRect& r, unsigned format,
                   platform::DRAWTEXTPARAMS* = nullptr) override {
        Log("DrawTextEx", {r.Left, r.Top, r.Right, r.Bottom, int(format)}, text);
        return 0;
    }
    void StretchDraw(const platform::TRect& r, const platform::TGraphic& g) override {
        Log("StretchDraw", {r.Left, r.Top, r.Right, r.Bottom, g.GetWidth(), g.GetHeight()});
    }
    // The source origin is left out of the log, while the image depth and raster op are kept.
    // Returns h as the scan-line count.
    int StretchDIBits(int x, int y, int w, int h, int, int, int sw, int sh, const QImage& bits,
                      std::uint32_t rop) override {
        Log("StretchDIBits", {x, y, w, h, sw, sh, bits.depth(), int(rop)});
        return h;
    }
    // Passed on first so the canvas clip really changes. The log shows the region's bounding box,
    // or an empty call when the clip is removed.
    void SelectClipRgn(const platform::TRegion* region) override {
        TCanvas::SelectClipRgn(region);
        if (region) {
            platform::TRect b = region->Box();
            Log("SelectClipRgn", {b.Left, b.Top, b.Right, b.Bottom});
        } else {
            Log("SelectClipRgn", {});
        }
    }
    void BeginPath() override {
        TCanvas::BeginPath();
        Log("BeginPath", {});
    }
    void EndPath() override {
        TCanvas::EndPath();
        Log("EndPath", {});
    }
    // Closing, stroking and filling a path are only logged, while BeginPath and EndPath also reach
    // the base canvas.
    void CloseFigure() override { Log("CloseFigure", {}); }
    void StrokePath() override { Log("StrokePath", {}); }
    void FillPath() override { Log("FillPath", {}); }
    void StrokeAndFillPath() override { Log("StrokeAndFillPath", {}); }

protected:
    // With no face metrics, widths come from AdvanceEmOf alone. "Hi" is 1.0 em, because characters
    // are counted as QString units after decoding from UTF-8, not as bytes.
    platform::TFaceMetrics FaceMetricsOf(const platform::TFont&) const override { return {}; }
    double AdvanceEmOf(const platform::TFont&, const std::string& text) const override {
        return 0.5 * double(QString::fromStdString(text).size());
    }
};

} // namespace pztest
