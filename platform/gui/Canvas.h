#pragma once
// The drawing surface: the GDI operations the program draws with, over a
// QPainter, with GDI's rules where code counts pixels.
//
// - Calls take integer logical coordinates. The canvas maps them to integer
//   device pixels itself (window and viewport as in the anisotropic mapping
//   mode) and draws in the painter's own coordinates as it found them.
// - A filled rectangle covers Left..Right-1 and Top..Bottom-1; a figure's
//   outline runs through the pixels at its points.
// - A pen of width 0 or 1 draws one device pixel; wider pens are geometric,
//   their width in logical units, with square caps and mitred joins.
// - Text is placed by the top-left corner of its cell (SetTextAlign changes
//   that) and turned by the font's orientation, counter-clockwise.
// - While a path bracket is open, every primitive goes into the path instead
//   of onto the device, text included.
//
// Every operation is virtual, so a recording canvas can stand in for tests.

#include "platform/gui/GdiTypes.h"
#include "platform/gui/Graphics.h"

#include <QPainterPath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace platform {

struct TFaceMetrics;

// A clip region in device pixels.
class TRegion {
public:
    TRegion() = default;
    explicit TRegion(QPainterPath devicePath) : path_(std::move(devicePath)) {}
    const QPainterPath& Path() const { return path_; }
    bool IsEmpty() const { return path_.isEmpty(); }
    // The smallest rectangle around the region (exclusive right and bottom).
    TRect Box() const;
    bool Contains(int x, int y) const;

private:
    QPainterPath path_;
};

TRegion CreateRectRgn(int left, int top, int right, int bottom);
TRegion CreateEllipticRgn(int left, int top, int right, int bottom);
TRegion CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);

class TPdfPictureSpool;

class TCanvas : public TPersistent {
public:
    // A canvas over a painter that someone else owns and keeps active while
    // the canvas draws. The painter's coordinates at this moment are the
    // device pixels; ppi is the device's resolution.
    TCanvas(QPainter* painter, int ppiX, int ppiY, TCanvasKind kind);
    ~TCanvas() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Moves the canvas to another painter (a new page of a job); resets the
    // mapping, the clip and the path, keeps pen, brush and font (the font
    // takes the new resolution and keeps its height).
    void Attach(QPainter* painter, int ppiX, int ppiY);
    QPainter* Painter() const { return painter_; }

    TCanvasKind Kind() const { return kind_; }
    // A print job's pictures go through the spool while one is set (see
    // PdfPictures.h); null draws them as they are.
    void SetPdfPictureSpool(std::shared_ptr<TPdfPictureSpool> spool) { pdfPictures_ = std::move(spool); }
    const std::shared_ptr<TPdfPictureSpool>& PdfPictureSpool() const { return pdfPictures_; }
    int PixelsPerInchX() const { return ppiX_; }
    int PixelsPerInchY() const { return ppiY_; }

    TPen& Pen() { return *pen_; }
    TBrush& Brush() { return *brush_; }
    TFont& Font() { return *font_; }
    const TPen& Pen() const { return *pen_; }
    const TBrush& Brush() const { return *brush_; }
    const TFont& Font() const { return *font_; }
    std::uint32_t GetCopyMode() const { return copyMode_; }
    void SetCopyMode(std::uint32_t rop) { copyMode_ = rop; }
    // The class library's lock around several calls; one thread draws here.
    void Lock() {}
    void Unlock() {}

    // Lines and figures.
    TPoint GetPenPos() const { return penPos_; }
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y);
    virtual void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    virtual void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
    virtual void Ellipse(int x1, int y1, int x2, int y2);
    // Bounding rectangle, then the radial start and end points; drawn
    // counter-clockwise.
    virtual void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    virtual void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    virtual void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    virtual void Polygon(std::span<const TPoint> points);
    virtual void Polyline(std::span<const TPoint> points);
    // 3n + 1 points: a start and n curves of two control points and an end.
    virtual void PolyBezier(std::span<const TPoint> points);
    // From the pen position; the last point becomes the pen position.
    virtual void PolylineTo(std::span<const TPoint> points);
    virtual void PolyBezierTo(std::span<const TPoint> points);
    // Brush only, no outline.
    virtual void FillRect(const TRect& r);
    // A one-pixel frame in the brush's colour.
    virtual void FrameRect(const TRect& r);
    virtual void SetPixel(int x, int y, TColor color);

    // Text (UTF-8). Advances, when given, are one per character in logical
    // units.
    virtual void TextOut(int x, int y, const std::string& text);
    virtual void ExtTextOut(int x, int y, unsigned options, const TRect* rect, const std::string& text,
                            std::span<const int> advances = {});
    // Lays text out in rect: a line per CR, LF or CR LF, words wrapped at
    // spaces with DT_WORDBREAK, tabs expanded with DT_EXPANDTABS, lines
    // aligned by DT_CENTER or DT_RIGHT (a single line also by DT_VCENTER or
    // DT_BOTTOM), clipped to rect unless DT_NOCLIP. Returns the height of the
    // text in logical units. DT_CALCRECT draws nothing and sets rect's right
    // and bottom to fit the text.
    virtual int DrawTextEx(const std::string& text, TRect& rect, unsigned format,
                           DRAWTEXTPARAMS* params = nullptr);
    virtual TSize TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    virtual TTextMetric GetTextMetrics();
    unsigned GetTextAlign() const { return textAlign_; }
    virtual unsigned SetTextAlign(unsigned align);

    // Pictures.
    virtual void StretchDraw(const TRect& rect, const TGraphic& graphic);
    // At the picture's size in logical units.
    void Draw(int x, int y, const TGraphic& graphic);
    // Source rectangle in the image's own rows (top row first). Returns the
    // number of rows drawn, 0 when nothing was.
    virtual int StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                              int srcWidth, int srcHeight, const QImage& bits, std::uint32_t rop);

    // Clipping. Regions are in device pixels; IntersectClipRect takes logical
    // units. SelectClipRgn(nullptr) removes the clip.
    virtual void SelectClipRgn(const TRegion* region);
    virtual void IntersectClipRect(int left, int top, int right, int bottom);
    std::optional<TRegion> GetClipRgn() const;

    // Paths.
    virtual void BeginPath();
    virtual void EndPath();
    virtual void AbortPath();
    virtual void CloseFigure();
    virtual void StrokePath();
    virtual void FillPath();
    virtual void StrokeAndFillPath();
    // The closed path as a region; the path is used up. Empty without one.
    virtual TRegion PathToRegion();
    bool InPathBracket() const { return pathOpen_; }

    // Mapping. In MM_TEXT one logical unit is one device pixel; the origins
    // still apply. Extents count only in MM_ANISOTROPIC (and MM_ISOTROPIC,
    // where the viewport keeps the window's aspect).
    virtual int SetMapMode(int mode);
    int GetMapMode() const { return map_.Mode; }
    virtual TSize SetWindowExtEx(int cx, int cy);
    virtual TSize SetViewportExtEx(int cx, int cy);
    virtual TPoint SetWindowOrgEx(int x, int y);
    virtual TPoint SetViewportOrgEx(int x, int y);
    virtual TSize ScaleViewportExtEx(int xNum, int xDenom, int yNum, int yDenom);
    TSize GetWindowExtEx() const { return map_.WindowExt; }
    TSize GetViewportExtEx() const { return map_.ViewportExt; }
    TPoint GetWindowOrgEx() const { return map_.WindowOrg; }
    TPoint GetViewportOrgEx() const { return map_.ViewportOrg; }
    // Logical units to the painter's coordinates, for code that draws with the
    // QPainter itself (rich text): set it as the painter's world transform.
    QTransform LogicalTransform() const;
    TPoint LPtoDP(TPoint p) const;
    TPoint DPtoLP(TPoint p) const;
    TRect LPtoDP(const TRect& r) const;

    // Saves pen, brush, font, mapping, clip, pen position, text alignment and
    // copy mode; returns the level (from 1). RestoreDC(-1) restores the last,
    // a positive level that one; false when there is no such level.
    virtual int SaveDC();
    virtual bool RestoreDC(int level);

protected:
    // A canvas without a painter (the recording canvas, or a bitmap's before
    // it draws).
    TCanvas(int ppiX, int ppiY, TCanvasKind kind);

    // The painter to draw with; null draws nothing. A bitmap's canvas begins
    // its painter here.
    virtual QPainter* ActivePainter();
    // Face metrics and advances; a recording canvas answers without fonts.
    virtual TFaceMetrics FaceMetricsOf(const TFont& font) const;
    virtual double AdvanceEmOf(const TFont& font, const std::string& text) const;
    // Puts clip and transform on a newly begun painter.
    void AdoptPainter(QPainter* painter);

    // The font's character height in logical units.
    double FontEmLogical() const;

private:
    struct TMapping {
        int Mode = MM_TEXT;
        TSize WindowExt{1, 1};
        TSize ViewportExt{1, 1};
        TPoint WindowOrg;
        TPoint ViewportOrg;
    };
    struct TSavedState;

    double ScaleX() const;
    double ScaleY() const;
    QPointF MapF(double x, double y) const;
    QPoint Map(int x, int y) const;
    QPolygon MapPoints(std::span<const TPoint> points) const;
    QRect MapRect(int x1, int y1, int x2, int y2) const;
    void FixIsotropic();

    // Draws or collects a figure: fill is the area in device pixels (edges
    // between pixels), outline runs through pixel centres.
    void Figure(const QPainterPath& fill, const QPainterPath& outline, bool filled);
    void Stroke(const QPainterPath& outline);
    void ApplyClip(QPainter& painter) const;
    QPainterPath ArcPath(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int kind,
                         double inset) const;
    void DrawTextRun(int x, int y, unsigned options, const TRect* rect, const std::string& text,
                     std::span<const int> advances, bool drawBackground);

    QPainter* painter_ = nullptr;
    QTransform baseTransform_;
    std::optional<QPainterPath> baseClip_;
    int ppiX_ = 96;
    int ppiY_ = 96;
    TCanvasKind kind_;
    std::shared_ptr<TPdfPictureSpool> pdfPictures_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
    std::uint32_t copyMode_ = SRCCOPY;
    unsigned textAlign_ = TA_LEFT | TA_TOP;
    TPoint penPos_;
    TMapping map_;
    std::optional<QPainterPath> clip_; // device pixels
    bool pathOpen_ = false;
    QPainterPath path_; // device pixels
    std::vector<TSavedState> saved_;
};

} // namespace platform
