/*
 * Implements a GDI-style canvas over a QPainter, in which logical coordinates pass through a
 * mapping mode (window and viewport origins and extents) into device pixels, and shapes become
 * QPainterPaths that Figure and Stroke paint under the painter's base transform. Between BeginPath
 * and EndPath the same drawing calls append to path_ instead of painting, and StrokePath,
 * FillPath, StrokeAndFillPath or PathToRegion later consume that path. SaveDC and RestoreDC keep a
 * stack of pen, brush, font, modes, pen position, mapping and clip; the canvas clip is kept in
 * device pixels and intersected with the clip the painter had when it was adopted. Text is
 * measured from face metrics in em units scaled to the font's em in device pixels, and DrawTextEx
 * wraps, aligns and expands tabs before drawing each run. StretchDIBits places images with raster
 * operations where the paint engine supports them and, on a printer, may draw from the picture
 * spool or from a compressed picture's full decode.
 */
#include "platform/gui/Canvas.h"

#include "platform/gui/PdfPictures.h"

#include "platform/gui/Fonts.h"
#include "platform/gui/ImageDecoders.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

namespace platform {

namespace {

// Device coordinates and metrics are ints: a value beyond them saturates (NaN
// is 0); nothing drawn reaches that far anyway.
int RoundInt(double v) {
    // NaN would make the clamp and cast below meaningless, so it is pinned to 0 first.
    if (std::isnan(v))
        return 0;
    // floor(v + 0.5) rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::clamp(std::floor(v + 0.5), double(INT_MIN), double(INT_MAX)));
}

// What each pen mode does to the pixels, by the mode's ordinal. Black and
// white draw their colour; no-operation draws nothing.
constexpr QPainter::CompositionMode kPenModes[] = {
    QPainter::CompositionMode_SourceOver,          // pmBlack
    QPainter::CompositionMode_SourceOver,          // pmWhite
    QPainter::CompositionMode_SourceOver,          // pmNop
    QPainter::RasterOp_NotDestination,             // pmNot
    QPainter::CompositionMode_SourceOver,          // pmCopy
    QPainter::RasterOp_NotSource,                  // pmNotCopy
    QPainter::RasterOp_SourceOrNotDestination,     // pmMergePenNot
    QPainter::RasterOp_SourceAndNotDestination,    // pmMaskPenNot
    QPainter::RasterOp_NotSourceOrDestination,     // pmMergeNotPen
    QPainter::RasterOp_NotSourceAndDestination,    // pmMaskNotPen
    QPainter::RasterOp_SourceOrDestination,        // pmMerge
    QPainter::RasterOp_NotSourceAndNotDestination, // pmNotMerge
    QPainter::RasterOp_SourceAndDestination,       // pmMask
    QPainter::RasterOp_NotSourceOrNotDestination,  // pmNotMask
    QPainter::RasterOp_SourceXorDestination,       // pmXor
    QPainter::RasterOp_NotSourceXorDestination,    // pmNotXor
};

// An ordinal past the table draws as a plain copy.
QPainter::CompositionMode PenModeComposition(TPenMode mode) {
    auto index = static_cast<std::size_t>(mode);
    return index < std::size(kPenModes) ? kPenModes[index] : QPainter::CompositionMode_SourceOver;
}

struct TRopInfo {
    std::uint32_t Rop;
    QPainter::CompositionMode Mode;
};

// Bitmap transfers Qt can do; the rest copy.
constexpr TRopInfo kRops[] = {
    {SRCPAINT, QPainter::RasterOp_SourceOrDestination},
    {SRCAND, QPainter::RasterOp_SourceAndDestination},
    {SRCINVERT, QPainter::RasterOp_SourceXorDestination},
    {SRCERASE, QPainter::RasterOp_SourceAndNotDestination},
    {NOTSRCCOPY, QPainter::RasterOp_NotSource},
    {NOTSRCERASE, QPainter::RasterOp_NotSourceAndNotDestination},
    {MERGEPAINT, QPainter::RasterOp_NotSourceOrDestination},
    {DSTINVERT, QPainter::RasterOp_NotDestination},
};

// SourceOver is the painter's default and every caller wraps drawing in save/restore, so nothing
// needs to be set for it; other modes are applied only when the paint engine reports raster-op
// support, and otherwise the drawing lands as a plain copy.
void SetComposition(QPainter& p, QPainter::CompositionMode mode) {
    if (mode == QPainter::CompositionMode_SourceOver)
        return;
    if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
        p.setCompositionMode(mode);
}

// Qt's patterns for the brush styles, by the style's ordinal.
constexpr Qt::BrushStyle kBrushStyles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                           Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                           Qt::CrossPattern, Qt::DiagCrossPattern};

Qt::BrushStyle HatchStyle(TBrushStyle style) {
    auto index = static_cast<std::size_t>(style);
    // An ordinal past the table fills solid.
    return index < std::size(kBrushStyles) ? kBrushStyles[index] : Qt::SolidPattern;
}

QColor PenColor(const TPen& pen) {
    // pmBlack and pmWhite ignore the pen's own colour.
    if (pen.GetMode() == TPenMode::pmBlack)
        return Qt::black;
    if (pen.GetMode() == TPenMode::pmWhite)
        return Qt::white;
    return ToQColor(pen.GetColor());
}

bool PenVisible(const TPen& pen) {
    // A pen draws nothing when its style is clear, its mode is pmNop or its colour is clNone; any
    // of these makes Stroke return early.
    return pen.GetStyle() != TPenStyle::psClear && pen.GetMode() != TPenMode::pmNop &&
           pen.GetColor() != clNone;
}

bool BrushVisible(const TBrush& brush) {
    return brush.GetStyle() != TBrushStyle::bsClear && brush.GetColor() != clNone;
}

// The one-pixel pen's dash lengths in device pixels.
QList<qreal> CosmeticDashes(TPenStyle style) {
    // Lengths are in device pixels and alternate on and off, so psDash is 18 pixels drawn and 6
    // skipped; psSolid and any other style get an empty list and stay solid.
    switch (style) {
    case TPenStyle::psDash:
        return {18, 6};
    case TPenStyle::psDot:
        return {3, 3};
    case TPenStyle::psDashDot:
        return {9, 6, 3, 6};
    case TPenStyle::psDashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        return {};
    }
}

// Qt scales these patterns with the pen width, unlike the fixed-pixel dashes of the one-pixel pen.
Qt::PenStyle GeometricStyle(TPenStyle style) {
    switch (style) {
    case TPenStyle::psDash:
        return Qt::DashLine;
    case TPenStyle::psDot:
        return Qt::DotLine;
    case TPenStyle::psDashDot:
        return Qt::DashDotLine;
    case TPenStyle::psDashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// Rebuilds a path with every figure closed, as filling and stroke-and-fill
// close them.
QPainterPath CloseFigures(const QPainterPath& path) {
    // Keeps the fill rule so winding versus odd-even filling is unchanged.
    QPainterPath result;
    result.setFillRule(path.fillRule());
    for (int i = 0; i < path.elementCount(); ++i) {
        QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            // Each moveTo after the first closes the figure before it, so a fill never leaves an
            // open edge between figures.
            if (i > 0)
                result.closeSubpath();
            result.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            result.lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            QPainterPath::Element c2 = path.elementAt(i + 1);
            QPainterPath::Element end = path.elementAt(i + 2);
            result.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            i += 2;
        }
    }
    // The last figure has no following moveTo to close it, so it is closed here.
    if (result.elementCount() > 0)
        result.closeSubpath();
    return result;
}

// A polygon as GDI closes it: repeated points dropped, and a tail that runs
// over the first points again (a rectangle given with six points) cut off,
// so a thick mitred pen turns no spike where the figure doubles back.
std::vector<QPoint> ClosedPolygonPoints(std::vector<QPoint> pts) {
    // std::unique drops only consecutive repeats, so A A B becomes A B but A B A keeps all three.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // The longest overlap is tried first, from half the points down to one; for A B C D A B, k = 3
    // compares D A B with A B C and fails, then k = 2 matches A B and leaves A B C D; with fewer
    // than two points the loop does not run.
    for (std::size_t k = pts.size() / 2; k >= 1; --k) {
        if (std::equal(pts.end() - k, pts.end(), pts.begin())) {
            pts.resize(pts.size() - k);
            break;
        }
    }
    // Trailing copies of the first point are removed, so A B C A becomes A B C, and the figure is
    // closed later by closeSubpath.
    while (pts.size() > 1 && pts.back() == pts.front())
        pts.pop_back();
    return pts;
}

std::string ExpandPrefixes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "&&" is one ampersand; a single one marks the next character.
        if (text[i] == '&' && ++i >= text.size())
            break;
        result += text[i];
    }
    return result;
}

std::vector<std::string> SplitParagraphs(const std::string& text) {
    // Starting with one empty entry means "" gives one empty paragraph and "a\n" gives "a"
    // followed by an empty one.
    std::vector<std::string> result(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break; a lone CR or a lone LF each count as one too.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    return result;
}

std::string TrimRightSpaces(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Regions

TRect TRegion::Box() const {
    // The bounds are rounded outward, so a path from 0.5 to 9.5 gives a box from 0 to 10.
    if (path_.isEmpty())
        return {};
    QRectF b = path_.boundingRect();
    return {int(std::floor(b.left())), int(std::floor(b.top())), int(std::ceil(b.right())),
            int(std::ceil(b.bottom()))};
}

bool TRegion::Contains(int x, int y) const {
    // Tests the pixel's centre, so pixel (x, y) belongs to the region when its centre lies inside
    // the path.
    return path_.contains(QPointF(x + 0.5, y + 0.5));
}

// Corners may come in either order; min and max normalise them.
TRegion CreateRectRgn(int left, int top, int right, int bottom) {
    QPainterPath p;
    p.addRect(QRectF(QPointF(std::min(left, right), std::min(top, bottom)),
                     QPointF(std::max(left, right), std::max(top, bottom))));
    return TRegion(p);
}

TRegion CreateEllipticRgn(int left, int top, int right, int bottom) {
    QPainterPath p;
    p.addEllipse(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
    return TRegion(p);
}

TRegion CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    QPainterPath p;
    // The corner extents are full ellipse sizes, so they are halved into radii.
    p.addRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized(), cornerWidth / 2.0,
                     cornerHeight / 2.0);
    return TRegion(p);
}

// ---------------------------------------------------------------------------
// Canvas

struct TCanvas::TSavedState {
    // Owned copies, so later changes to the live pen, brush or font do not reach a saved level.
    std::unique_ptr<TPen> Pen;
    std::unique_ptr<TBrush> Brush;
    std::unique_ptr<TFont> Font;
    std::uint32_t CopyMode;
    unsigned TextAlign;
    TPoint PenPos;
    TMapping Map;
    // Empty means no canvas clip, unlike an empty path, which clips everything away.
    std::optional<QPainterPath> Clip;
};

const TClassInfo& TCanvas::StaticClassInfo() {
    static const TClassInfo info{"TCanvas", &TPersistent::StaticClassInfo(), {}};
    return info;
}

// A non-positive resolution falls back to 96 so the font and the default em never divide by zero.
TCanvas::TCanvas(int ppiX, int ppiY, TCanvasKind kind)
    : ppiX_(ppiX > 0 ? ppiX : 96), ppiY_(ppiY > 0 ? ppiY : 96), kind_(kind), pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()), font_(std::make_unique<TFont>()) {
    font_->SetPixelsPerInch(ppiY_);
    font_->SetSize(10);
}

TCanvas::TCanvas(QPainter* painter, int ppiX, int ppiY, TCanvasKind kind) : TCanvas(ppiX, ppiY, kind) {
    AdoptPainter(painter);
}

// Clearing clip_ and reapplying leaves the painter with the clip it had when it was adopted.
TCanvas::~TCanvas() {
    if (painter_ && painter_->isActive()) {
        clip_.reset();
        ApplyClip(*painter_);
    }
}

// Mapping, clip, path and the SaveDC stack all start over, while pen, brush and font carry over to
// the new painter.
void TCanvas::Attach(QPainter* painter, int ppiX, int ppiY) {
    ppiX_ = ppiX > 0 ? ppiX : 96;
    ppiY_ = ppiY > 0 ? ppiY : 96;
    font_->SetPixelsPerInch(ppiY_);
    map_ = {};
    clip_.reset();
    pathOpen_ = false;
    path_ = {};
    saved_.clear();
    AdoptPainter(painter);
}

// The painter's current transform and clip become the base that all device-pixel drawing and
// clipping are composed with; an inactive painter is stored but leaves the base as it was.
void TCanvas::AdoptPainter(QPainter* painter) {
    painter_ = painter;
    if (!painter || !painter->isActive())
        return;
    baseTransform_ = painter->worldTransform();
    baseClip_.reset();
    if (painter->hasClipping())
        baseClip_ = painter->clipPath();
    ApplyClip(*painter);
}

QPainter* TCanvas::ActivePainter() {
    return painter_ && painter_->isActive() ? painter_ : nullptr;
}

// --- mapping ---------------------------------------------------------------

double TCanvas::ScaleX() const {
    // MM_TEXT, or an extent that is zero, maps one logical unit to one device pixel.
    if (map_.Mode == MM_TEXT || map_.WindowExt.cx == 0)
        return 1;
    return double(map_.ViewportExt.cx) / map_.WindowExt.cx;
}

double TCanvas::ScaleY() const {
    if (map_.Mode == MM_TEXT || map_.WindowExt.cy == 0)
        return 1;
    return double(map_.ViewportExt.cy) / map_.WindowExt.cy;
}

// With WindowOrg 0, WindowExt 1000, ViewportExt 500 and ViewportOrg 10, logical x 200 maps to 200
// × 0.5 + 10 = 110.
QPointF TCanvas::MapF(double x, double y) const {
    return {(x - map_.WindowOrg.X) * ScaleX() + map_.ViewportOrg.X,
            (y - map_.WindowOrg.Y) * ScaleY() + map_.ViewportOrg.Y};
}

QPoint TCanvas::Map(int x, int y) const {
    QPointF p = MapF(x, y);
    return {RoundInt(p.x()), RoundInt(p.y())};
}

QPolygon TCanvas::MapPoints(std::span<const TPoint> points) const {
    QPolygon result;
    result.reserve(int(points.size()));
    for (const TPoint& p : points)
        result << Map(p.X, p.Y);
    return result;
}

// Both corners are mapped before min and max are taken, so a negative extent that flips an axis
// still gives a rectangle with positive width and height.
QRect TCanvas::MapRect(int x1, int y1, int x2, int y2) const {
    QPoint a = Map(x1, y1);
    QPoint b = Map(x2, y2);
    int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
    int t = std::min(a.y(), b.y()), bt = std::max(a.y(), b.y());
    return {l, t, r - l, bt - t};
}

// The same mapping as MapF written as a matrix, followed by the painter's base transform.
QTransform TCanvas::LogicalTransform() const {
    double sx = ScaleX(), sy = ScaleY();
    QTransform mapping(sx, 0, 0, sy, map_.ViewportOrg.X - map_.WindowOrg.X * sx,
                       map_.ViewportOrg.Y - map_.WindowOrg.Y * sy);
    return mapping * baseTransform_;
}

TPoint TCanvas::LPtoDP(TPoint p) const {
    QPoint d = Map(p.X, p.Y);
    return {d.x(), d.y()};
}

TPoint TCanvas::DPtoLP(TPoint p) const {
    // Inverts MapF without rounding between the steps, so LPtoDP followed by DPtoLP can differ by
    // one unit after rounding.
    double x = (p.X - map_.ViewportOrg.X) / ScaleX() + map_.WindowOrg.X;
    double y = (p.Y - map_.ViewportOrg.Y) / ScaleY() + map_.WindowOrg.Y;
    return {RoundInt(x), RoundInt(y)};
}

// Corners are mapped one by one and not normalised, so a flipped axis yields Left greater than
// Right.
TRect TCanvas::LPtoDP(const TRect& r) const {
    TPoint a = LPtoDP(TPoint{r.Left, r.Top});
    TPoint b = LPtoDP(TPoint{r.Right, r.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

// An unsupported mode is rejected with 0 and changes nothing; switching to MM_TEXT resets both
// extents to 1×1, so a later switch back starts from unit extents.
int TCanvas::SetMapMode(int mode) {
    int old = map_.Mode;
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
        return 0;
    if (mode == MM_TEXT) {
        map_.WindowExt = {1, 1};
        map_.ViewportExt = {1, 1};
    }
    map_.Mode = mode;
    FixIsotropic();
    return old;
}

TSize TCanvas::SetWindowExtEx(int cx, int cy) {
    TSize old = map_.WindowExt;
    // Ignored in MM_TEXT or for a zero extent, yet the current extent is returned either way.
    if (map_.Mode == MM_TEXT || cx == 0 || cy == 0)
        return old;
    map_.WindowExt = {cx, cy};
    FixIsotropic();
    return old;
}

TSize TCanvas::SetViewportExtEx(int cx, int cy) {
    TSize old = map_.ViewportExt;
    if (map_.Mode == MM_TEXT || cx == 0 || cy == 0)
        return old;
    map_.ViewportExt = {cx, cy};
    FixIsotropic();
    return old;
}

TPoint TCanvas::SetWindowOrgEx(int x, int y) {
    // Origins are taken in every mode, MM_TEXT included.
    TPoint old = map_.WindowOrg;
    map_.WindowOrg = {x, y};
    return old;
}

TPoint TCanvas::SetViewportOrgEx(int x, int y) {
    TPoint old = map_.ViewportOrg;
    map_.ViewportOrg = {x, y};
    return old;
}

TSize TCanvas::ScaleViewportExtEx(int xNum, int xDenom, int yNum, int yDenom) {
    TSize old = map_.ViewportExt;
    if (map_.Mode == MM_TEXT || xDenom == 0 || yDenom == 0)
        return old;
    // The product is formed in 64 bits so large extents do not overflow; old 300 with 2/3 gives
    // 200.
    int cx = int(std::int64_t(old.cx) * xNum / xDenom);
    int cy = int(std::int64_t(old.cy) * yNum / yDenom);
    // A scale that truncates to zero is rejected and the old extent kept.
    if (cx == 0 || cy == 0)
        return old;
    map_.ViewportExt = {cx, cy};
    FixIsotropic();
    return old;
}

void TCanvas::FixIsotropic() {
    if (map_.Mode != MM_ISOTROPIC)
        return;
    // In MM_ISOTROPIC the axis with the larger scale is shrunk to match the other, keeping its
    // sign; WindowExt 100×100 with ViewportExt 200×50 gives sx 2 and sy 0.5, so cx becomes 100 ×
    // 0.5 = 50.
    double sx = std::abs(double(map_.ViewportExt.cx) / map_.WindowExt.cx);
    double sy = std::abs(double(map_.ViewportExt.cy) / map_.WindowExt.cy);
    if (sx < sy)
        map_.ViewportExt.cy = (map_.ViewportExt.cy < 0 ? -1 : 1) * RoundInt(std::abs(map_.WindowExt.cy * sx));
    else if (sy < sx)
        map_.ViewportExt.cx = (map_.ViewportExt.cx < 0 ? -1 : 1) * RoundInt(std::abs(map_.WindowExt.cx * sy));
}

// --- state -----------------------------------------------------------------

int TCanvas::SaveDC() {
    // Each level holds deep copies; the font's resolution is set before Assign so the copied size
    // keeps its meaning.
    TSavedState s;
    s.Pen = std::make_unique<TPen>();
    s.Pen->Assign(*pen_);
    s.Brush = std::make_unique<TBrush>();
    s.Brush->Assign(*brush_);
    s.Font = std::make_unique<TFont>();
    s.Font->SetPixelsPerInch(font_->GetPixelsPerInch());
    s.Font->Assign(*font_);
    s.CopyMode = copyMode_;
    s.TextAlign = textAlign_;
    s.PenPos = penPos_;
    s.Map = map_;
    s.Clip = clip_;
    saved_.push_back(std::move(s));
    // Returns the new depth, the 1-based level that RestoreDC accepts.
    return int(saved_.size());
}

bool TCanvas::RestoreDC(int level) {
    int count = int(saved_.size());
    // A positive level is 1-based and absolute, a negative one counts back from the top; with
    // three saved, -1 and 3 both pick index 2 and 2 picks index 1, and that entry and everything
    // above it are discarded.
    int index = level < 0 ? count + level : level - 1;
    if (index < 0 || index >= count)
        return false;
    TSavedState& s = saved_[std::size_t(index)];
    pen_->Assign(*s.Pen);
    brush_->Assign(*s.Brush);
    font_->Assign(*s.Font);
    copyMode_ = s.CopyMode;
    textAlign_ = s.TextAlign;
    penPos_ = s.PenPos;
    map_ = s.Map;
    clip_ = s.Clip;
    saved_.resize(std::size_t(index));
    if (QPainter* p = ActivePainter())
        ApplyClip(*p);
    return true;
}

unsigned TCanvas::SetTextAlign(unsigned align) {
    unsigned old = textAlign_;
    textAlign_ = align;
    return old;
}

// --- clipping --------------------------------------------------------------

void TCanvas::ApplyClip(QPainter& p) const {
    // clip_ holds device pixels, so the base transform is set while the clip is installed; the
    // caller's world transform is put back afterwards.
    QTransform saved = p.worldTransform();
    p.setWorldTransform(baseTransform_);
    if (clip_) {
        QPainterPath c = *clip_;
        if (baseClip_)
            c = c.intersected(*baseClip_);
        p.setClipPath(c);
    } else if (baseClip_) {
        p.setClipPath(*baseClip_);
    } else {
        p.setClipping(false);
    }
    p.setWorldTransform(saved);
}

void TCanvas::SelectClipRgn(const TRegion* region) {
    if (region)
        clip_ = region->Path();
    else
        clip_.reset();
    if (QPainter* p = ActivePainter())
        ApplyClip(*p);
}

void TCanvas::IntersectClipRect(int left, int top, int right, int bottom) {
    QPainterPath r;
    // The rectangle is mapped into device pixels; with no clip yet, it becomes the clip on its
    // own.
    r.addRect(MapRect(left, top, right, bottom));
    clip_ = clip_ ? clip_->intersected(r) : r;
    if (QPainter* p = ActivePainter())
        ApplyClip(*p);
}

std::optional<TRegion> TCanvas::GetClipRgn() const {
    if (!clip_)
        return std::nullopt;
    return TRegion(*clip_);
}

// --- paths -----------------------------------------------------------------

void TCanvas::BeginPath() {
    // Starts a new path and discards any earlier one that was not consumed.
    pathOpen_ = true;
    path_ = QPainterPath();
}

void TCanvas::EndPath() {
    pathOpen_ = false;
}

void TCanvas::AbortPath() {
    pathOpen_ = false;
    path_ = QPainterPath();
}

void TCanvas::CloseFigure() {
    if (pathOpen_)
        path_.closeSubpath();
}

void TCanvas::StrokePath() {
    // Does nothing while the bracket is open; after EndPath it consumes the path, so a second call
    // draws nothing.
    if (pathOpen_)
        return;
    QPainterPath p = path_;
    path_ = QPainterPath();
    Stroke(p);
}

void TCanvas::FillPath() {
    if (pathOpen_)
        return;
    // Open figures are closed before filling; the empty outline means no border is drawn.
    QPainterPath p = CloseFigures(path_);
    path_ = QPainterPath();
    Figure(p, QPainterPath(), true);
}

void TCanvas::StrokeAndFillPath() {
    if (pathOpen_)
        return;
    QPainterPath p = CloseFigures(path_);
    path_ = QPainterPath();
    Figure(p, p, true);
}

TRegion TCanvas::PathToRegion() {
    // Returns an empty region while the bracket is open; otherwise it consumes the path just as
    // filling does.
    if (pathOpen_)
        return {};
    QPainterPath p = CloseFigures(path_);
    path_ = QPainterPath();
    return TRegion(p);
}

// --- drawing ---------------------------------------------------------------

void TCanvas::Figure(const QPainterPath& fill, const QPainterPath& outline, bool filled) {
    // Inside a bracket only one shape is kept: the fill geometry for filled shapes, the outline
    // for open ones.
    if (pathOpen_) {
        path_.addPath(filled ? fill : outline);
        return;
    }
    QPainter* p = ActivePainter();
    if (!p)
        return;
    // Geometry is already in device pixels, so only the base transform applies; the pen's mode
    // also sets the fill's composition, and antialiasing is off so edges land on whole pixels.
    if (filled && BrushVisible(*brush_) && !fill.isEmpty()) {
        p->save();
        p->setWorldTransform(baseTransform_);
        p->setRenderHint(QPainter::Antialiasing, false);
        SetComposition(*p, PenModeComposition(pen_->GetMode()));
        p->setPen(Qt::NoPen);
        QBrush b(ToQColor(brush_->GetColor()), HatchStyle(brush_->GetStyle()));
        p->setBrush(b);
        p->drawPath(fill);
        p->restore();
    }
    // The outline is drawn after the fill so it lies on top of it.
    if (!outline.isEmpty())
        Stroke(outline);
}

void TCanvas::Stroke(const QPainterPath& outline) {
    if (pathOpen_) {
        path_.addPath(outline);
        return;
    }
    QPainter* p = ActivePainter();
    if (!p || !PenVisible(*pen_) || outline.isEmpty())
        return;
    QPen qp(PenColor(*pen_));
    // Widths of 0 and 1 both mean one device pixel, however the mapping scales.
    if (pen_->GetWidth() <= 1) {
        // One device pixel. Paper gets a real pixel-wide line: a PDF hairline
        // is as thin as the printer can make it.
        if (kind_ == TCanvasKind::Printer) {
            qp.setWidthF(1);
        } else {
            qp.setWidth(0);
            qp.setCosmetic(true);
        }
        qp.setCapStyle(Qt::FlatCap);
        qp.setJoinStyle(Qt::MiterJoin);
        QList<qreal> dashes = CosmeticDashes(pen_->GetStyle());
        if (!dashes.isEmpty())
            qp.setDashPattern(dashes);
    } else {
        // Only the horizontal scale sizes a wide pen: width 3 at scale 2 gives 6 pixels, and the
        // result is never below 1.
        double scale = std::abs(ScaleX());
        qp.setWidth(std::max(1, RoundInt(pen_->GetWidth() * scale)));
        qp.setCapStyle(Qt::SquareCap);
        qp.setJoinStyle(Qt::MiterJoin);
        qp.setStyle(GeometricStyle(pen_->GetStyle()));
    }
    p->save();
    // Outlines run through pixel centres; Qt's one-pixel lines already do.
    bool cosmetic = pen_->GetWidth() <= 1 && kind_ != TCanvasKind::Printer;
    p->setWorldTransform(cosmetic ? baseTransform_ : QTransform::fromTranslate(0.5, 0.5) * baseTransform_);
    p->setRenderHint(QPainter::Antialiasing, false);
    SetComposition(*p, PenModeComposition(pen_->GetMode()));
    p->setBrush(Qt::NoBrush);
    p->setPen(qp);
    p->drawPath(outline);
    p->restore();
}

void TCanvas::MoveTo(int x, int y) {
    // Inside a bracket a MoveTo begins a new figure in the path.
    penPos_ = {x, y};
    if (pathOpen_)
        path_.moveTo(Map(x, y));
}

void TCanvas::LineTo(int x, int y) {
    QPoint from = Map(penPos_.X, penPos_.Y);
    QPoint to = Map(x, y);
    penPos_ = {x, y};
    if (pathOpen_) {
        // A moveTo is added only when the path does not already end at the pen, so consecutive
        // LineTo calls build one connected figure.
        if (path_.elementCount() == 0 || path_.currentPosition() != QPointF(from))
            path_.moveTo(from);
        path_.lineTo(to);
        return;
    }
    QPainterPath line;
    line.moveTo(from);
    line.lineTo(to);
    Stroke(line);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    QRect d = MapRect(x1, y1, x2, y2);
    QPainterPath fill;
    fill.addRect(QRectF(d));
    QPainterPath outline;
    // The fill covers the whole mapped rectangle, while the outline runs one pixel inside the
    // right and bottom edges; for (0,0)-(10,10) the fill spans 0 to 10 and the outline runs
    // through 0 and 9.
    outline.addPolygon(QPolygonF(QRectF(d.left(), d.top(), d.width() - 1, d.height() - 1)));
    outline.closeSubpath();
    Figure(fill, outline, true);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
    QRect d = MapRect(x1, y1, x2, y2);
    // Corner extents are scaled per axis and halved into radii; abs keeps them positive under
    // flipped axes.
    double rx = std::abs(cornerWidth * ScaleX()) / 2, ry = std::abs(cornerHeight * ScaleY()) / 2;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(d), rx, ry);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(d.left(), d.top(), d.width() - 1, d.height() - 1), rx, ry);
    Figure(fill, outline, true);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    QRect d = MapRect(x1, y1, x2, y2);
    QPainterPath fill;
    fill.addEllipse(QRectF(d));
    QPainterPath outline;
    outline.addEllipse(QRectF(d.left(), d.top(), d.width() - 1, d.height() - 1));
    Figure(fill, outline, true);
}

QPainterPath TCanvas::ArcPath(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int kind,
                              double inset) const {
    QRect d = MapRect(x1, y1, x2, y2);
    // inset 1 builds the outline one pixel inside the right and bottom edges as Rectangle does,
    // and inset 0 builds the fill.
    QRectF box(d.left(), d.top(), d.width() - inset, d.height() - inset);
    QPointF c = box.center();
    QPointF start = Map(x3, y3), end = Map(x4, y4);
    // Angles are in degrees, counter-clockwise from the positive x axis, with y negated because
    // device y grows downward.
    auto angle = [&](QPointF p) {
        return std::atan2(-(p.y() - c.y()), p.x() - c.x()) * 180 / std::numbers::pi;
    };
    double a0 = angle(start), sweep = angle(end) - a0;
    // The arc always runs counter-clockwise from start to end: start at the top (90°) with end at
    // the right (0°) sweeps 270°, and equal points sweep a full 360°.
    if (sweep <= 0)
        sweep += 360;
    QPainterPath path;
    // kind 2 is a pie wedge from the centre, kind 1 a chord closed straight across, and kind 0 an
    // open arc.
    if (kind == 2) {
        path.moveTo(c);
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
        if (kind == 1)
            path.closeSubpath();
    }
    return path;
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Figure({}, ArcPath(x1, y1, x2, y2, x3, y3, x4, y4, 0, 1), false);
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Figure(ArcPath(x1, y1, x2, y2, x3, y3, x4, y4, 1, 0), ArcPath(x1, y1, x2, y2, x3, y3, x4, y4, 1, 1),
           true);
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Figure(ArcPath(x1, y1, x2, y2, x3, y3, x4, y4, 2, 0), ArcPath(x1, y1, x2, y2, x3, y3, x4, y4, 2, 1),
           true);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    QPolygon mapped = MapPoints(points);
    std::vector<QPoint> pts = ClosedPolygonPoints({mapped.begin(), mapped.end()});
    // Fewer than two distinct points after the cleanup draw nothing.
    if (pts.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(pts.begin(), pts.end()))));
    path.closeSubpath();
    Figure(path, path, true);
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(MapPoints(points)));
    Figure({}, path, false);
}

void TCanvas::PolyBezier(std::span<const TPoint> points) {
    // Needs one start point plus three per curve, so 7 points make two curves while 6 are ignored.
    if (points.size() < 4 || (points.size() - 1) % 3 != 0)
        return;
    QPolygon d = MapPoints(points);
    QPainterPath path;
    path.moveTo(d[0]);
    for (int i = 1; i + 2 < d.size(); i += 3)
        path.cubicTo(d[i], d[i + 1], d[i + 2]);
    Figure({}, path, false);
}

// Starts from the pen position and leaves the pen at the last point; an empty list changes
// nothing.
void TCanvas::PolylineTo(std::span<const TPoint> points) {
    if (points.empty())
        return;
    QPoint from = Map(penPos_.X, penPos_.Y);
    QPolygon d = MapPoints(points);
    penPos_ = points.back();
    if (pathOpen_) {
        if (path_.elementCount() == 0 || path_.currentPosition() != QPointF(from))
            path_.moveTo(from);
        for (const QPoint& p : d)
            path_.lineTo(p);
        return;
    }
    QPainterPath path;
    path.moveTo(from);
    for (const QPoint& p : d)
        path.lineTo(p);
    Stroke(path);
}

void TCanvas::PolyBezierTo(std::span<const TPoint> points) {
    // Every curve takes three points starting from the current pen position, so the count must be
    // a positive multiple of three.
    if (points.size() < 3 || points.size() % 3 != 0)
        return;
    QPoint from = Map(penPos_.X, penPos_.Y);
    QPolygon d = MapPoints(points);
    penPos_ = points.back();
    QPainterPath local;
    // Inside a bracket the curves extend path_ itself; otherwise a local path is built and
    // stroked.
    QPainterPath& target = pathOpen_ ? path_ : local;
    if (target.elementCount() == 0 || target.currentPosition() != QPointF(from))
        target.moveTo(from);
    for (int i = 0; i + 2 < d.size(); i += 3)
        target.cubicTo(d[i], d[i + 1], d[i + 2]);
    if (!pathOpen_)
        Stroke(target);
}

void TCanvas::FillRect(const TRect& r) {
    QPainter* p = ActivePainter();
    // Paints at once, ignoring any open path and the pen mode, and, like MapRect, excludes the
    // right and bottom edges.
    if (!p || !BrushVisible(*brush_))
        return;
    QRect d = MapRect(r.Left, r.Top, r.Right, r.Bottom);
    p->save();
    p->setWorldTransform(baseTransform_);
    p->fillRect(d, QBrush(ToQColor(brush_->GetColor()), HatchStyle(brush_->GetStyle())));
    p->restore();
}

void TCanvas::FrameRect(const TRect& r) {
    QPainter* p = ActivePainter();
    // Only a clNone brush colour stops the frame; the brush style is not consulted, and the frame
    // is drawn as solid one-pixel bars.
    if (!p || brush_->GetColor() == clNone)
        return;
    QRect d = MapRect(r.Left, r.Top, r.Right, r.Bottom);
    if (d.isEmpty())
        return;
    QColor c = ToQColor(brush_->GetColor());
    p->save();
    p->setWorldTransform(baseTransform_);
    p->fillRect(QRect(d.left(), d.top(), d.width(), 1), c);
    p->fillRect(QRect(d.left(), d.bottom(), d.width(), 1), c);
    p->fillRect(QRect(d.left(), d.top(), 1, d.height()), c);
    p->fillRect(QRect(d.right(), d.top(), 1, d.height()), c);
    p->restore();
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    QPainter* p = ActivePainter();
    // A pixel cannot be added to a path, so it is skipped while a bracket is open.
    if (!p || pathOpen_)
        return;
    QPoint d = Map(x, y);
    p->save();
    p->setWorldTransform(baseTransform_);
    p->fillRect(QRect(d.x(), d.y(), 1, 1), ToQColor(color));
    p->restore();
}

// --- text ------------------------------------------------------------------

TFaceMetrics TCanvas::FaceMetricsOf(const TFont& font) const {
    return FaceMetrics(font);
}

double TCanvas::AdvanceEmOf(const TFont& font, const std::string& text) const {
    return TextAdvanceEm(font, QString::fromStdString(text));
}

double TCanvas::FontEmLogical() const {
    // A negative height is the em itself and a positive one is the cell height (ascent plus
    // descent in em units): 20 with ascent 0.9 and descent 0.25 gives about 17.4; zero means 10
    // points, 13.33 at 96 ppi.
    const double h = font_->GetHeight();
    if (h < 0)
        return -h;
    if (h > 0) {
        TFaceMetrics m = FaceMetricsOf(*font_);
        return h / std::max(0.01, m.Ascent + m.Descent);
    }
    return 10.0 * font_->GetPixelsPerInch() / 72; // the default size
}

TTextMetric TCanvas::GetTextMetrics() {
    TFaceMetrics m = FaceMetricsOf(*font_);
    double em = FontEmLogical();
    // Em is measured along y, so widths are multiplied by |ScaleY/ScaleX| to come out in logical x
    // units.
    double aspect = std::abs(ScaleY() / ScaleX());
    TTextMetric tm;
    tm.tmAscent = RoundInt(m.Ascent * em);
    tm.tmDescent = RoundInt(m.Descent * em);
    tm.tmHeight = RoundInt(double(tm.tmAscent) + tm.tmDescent);
    // Internal leading is whatever the cell height exceeds the em by, never below zero.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - RoundInt(em));
    tm.tmExternalLeading = RoundInt(m.ExternalLeading * em);
    tm.tmAveCharWidth = RoundInt(m.AveCharWidth * em * aspect);
    tm.tmMaxCharWidth = RoundInt(m.MaxCharWidth * em * aspect);
    TFontStyles style = font_->GetStyle();
    tm.tmWeight = style.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
    tm.tmItalic = style.Contains(TFontStyle::fsItalic);
    tm.tmUnderlined = style.Contains(TFontStyle::fsUnderline);
    tm.tmStruckOut = style.Contains(TFontStyle::fsStrikeOut);
    tm.tmCharSet = font_->GetCharset();
    return tm;
}

TSize TCanvas::TextExtent(const std::string& text) {
    double em = FontEmLogical();
    double aspect = std::abs(ScaleY() / ScaleX());
    TTextMetric tm = GetTextMetrics();
    // The height comes from the rounded ascent and descent, so it matches GetTextMetrics exactly.
    return {RoundInt(AdvanceEmOf(*font_, text) * em * aspect), tm.tmHeight};
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    DrawTextRun(x, y, 0, nullptr, text, {}, BrushVisible(*brush_));
}

void TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* rect, const std::string& text,
                         std::span<const int> advances) {
    DrawTextRun(x, y, options, rect, text, advances, BrushVisible(*brush_));
}

void TCanvas::DrawTextRun(int x, int y, unsigned options, const TRect* rect, const std::string& text,
                          std::span<const int> advances, bool drawBackground) {
    // Inside a bracket no painter is used and the glyph outlines go into the path.
    QPainter* p = pathOpen_ ? nullptr : ActivePainter();
    if (!p && !pathOpen_)
        return;
    QRect clipRect = rect ? MapRect(rect->Left, rect->Top, rect->Right, rect->Bottom) : QRect();
    // The opaque rectangle is painted before the empty-text check, so ETO_OPAQUE fills even with
    // no text; inside a bracket it is skipped.
    if (p && rect && (options & ETO_OPAQUE)) {
        p->save();
        p->setWorldTransform(baseTransform_);
        p->fillRect(clipRect, ToQColor(brush_->GetColor()));
        p->restore();
    }
    QString qtext = QString::fromStdString(text);
    if (qtext.isEmpty())
        return;

    TFaceMetrics m = FaceMetricsOf(*font_);
    // Em in device pixels along y; k scales the reference-size font to it.
    double emDevice = FontEmLogical() * std::abs(ScaleY());
    double k = emDevice / kReferencePixelSize;
    double sx = std::abs(ScaleX());
    QList<uint> chars = qtext.toUcs4();
    std::vector<double> positions; // device pixels along the base line
    double width = 0;
    // Given advances are logical x units scaled by |ScaleX|, one per UCS-4 character; a character
    // past the list advances 0.
    if (!advances.empty()) {
        for (std::size_t i = 0; i < std::size_t(chars.size()); ++i) {
            positions.push_back(width);
            width += (i < advances.size() ? advances[i] : 0) * sx;
        }
    } else {
        width = AdvanceEmOf(*font_, text) * emDevice;
    }
    double ascent = m.Ascent * emDevice, descent = m.Descent * emDevice;
    double ox = 0, oy = ascent; // from the reference point to the base line's start
    // TA_CENTER is compared as a whole before TA_RIGHT is tested; 100 pixels of centred text start
    // at ox = -50.
    if ((textAlign_ & TA_CENTER) == TA_CENTER)
        ox = -width / 2;
    else if (textAlign_ & TA_RIGHT)
        ox = -width;
    // The default oy = ascent puts the reference point at the top of the cell; baseline alignment
    // puts it on the base line, bottom alignment below the descent.
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE)
        oy = 0;
    else if (textAlign_ & TA_BOTTOM)
        oy = -descent;

    QPoint origin = Map(x, y);
    QTransform frame; // base line frame in device pixels, before the painter's own
    frame.translate(origin.x(), origin.y());
    // Orientation is in tenths of a degree, so 900 turns the base line upward.
    frame.rotate(-font_->GetOrientation() / 10.0); // counter-clockwise on the page
    frame.translate(ox, oy);
    QFont qfont = ReferenceFont(*font_);

    if (pathOpen_) {
        QPainterPath glyphs;
        if (positions.empty()) {
            glyphs.addText(QPointF(0, 0), qfont, qtext);
            path_.addPath((QTransform::fromScale(k, k) * frame).map(glyphs));
        } else {
            for (std::size_t i = 0; i < positions.size(); ++i) {
                QPainterPath g;
                char32_t c = chars[qsizetype(i)];
                g.addText(QPointF(0, 0), qfont, QString::fromUcs4(&c, 1));
                path_.addPath(
                    (QTransform::fromScale(k, k) * QTransform::fromTranslate(positions[i], 0) * frame)
                        .map(g));
            }
        }
        return;
    }

    p->save();
    if (rect && (options & ETO_CLIPPED)) {
        p->setWorldTransform(baseTransform_);
        // clipRect is in device pixels and is intersected with any existing clip; restore() below
        // removes it again.
        p->setClipRect(clipRect, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    p->setWorldTransform(frame * baseTransform_);
    if (drawBackground) {
        // The background spans the run's width from ascent to descent in the frame's unscaled
        // device pixels.
        p->fillRect(QRectF(0, -ascent, width, ascent + descent), ToQColor(brush_->GetColor()));
    }
    p->setRenderHint(QPainter::TextAntialiasing, true);
    p->setFont(qfont);
    p->setPen(ToQColor(font_->GetColor()));
    if (positions.empty()) {
        // Without advances Qt lays out the whole run; with them each character is placed at its
        // own position.
        p->setWorldTransform(QTransform::fromScale(k, k) * frame * baseTransform_);
        p->drawText(QPointF(0, 0), qtext);
    } else {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            char32_t c = chars[qsizetype(i)];
            p->setWorldTransform(QTransform::fromScale(k, k) * QTransform::fromTranslate(positions[i], 0) *
                                 frame * baseTransform_);
            p->drawText(QPointF(0, 0), QString::fromUcs4(&c, 1));
        }
    }
    p->restore();
}

int TCanvas::DrawTextEx(const std::string& text, TRect& rect, unsigned format, DRAWTEXTPARAMS* params) {
    std::string s = (format & DT_NOPREFIX) ? text : ExpandPrefixes(text);
    TTextMetric tm = GetTextMetrics();
    // External leading is added only when asked for, and each wrapped line advances by this
    // height.
    int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    // The default tab is 8 average characters; a tab length of zero turns tab stops off.
    int tabWidth = (params ? params->iTabLength : 8) * tm.tmAveCharWidth;
    int leftMargin = params ? params->iLeftMargin : 0;
    int rightMargin = params ? params->iRightMargin : 0;
    int left = rect.Left + leftMargin, right = rect.Right - rightMargin;
    int available = right - left;
    bool expandTabs = format & DT_EXPANDTABS;

    // Width of a line, tabs advancing to the next stop from its start.
    auto segments = [&](const std::string& line, auto&& onSegment) {
        int x = 0;
        std::size_t start = 0;
        while (true) {
            std::size_t tab = line.find('\t', start);
            std::string piece =
                line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            onSegment(x, piece);
            x += piece.empty() ? 0 : TextWidth(piece);
            if (tab == std::string::npos)
                break;
            if (expandTabs && tabWidth > 0)
                x = (x / tabWidth + 1) * tabWidth;
            start = tab + 1;
        }
        return x;
    };
    auto lineWidth = [&](const std::string& line) { return segments(line, [](int, const std::string&) {}); };

    std::vector<std::string> lines;
    std::vector<std::string> paragraphs;
    // Single-line text drops CR and LF entirely rather than turning them into spaces.
    if (format & DT_SINGLELINE) {
        std::string joined;
        for (char c : s)
            if (c != '\r' && c != '\n')
                joined += c;
        paragraphs.push_back(joined);
    } else {
        paragraphs = SplitParagraphs(s);
    }
    for (const std::string& para : paragraphs) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
            lines.push_back(para);
            continue;
        }
        std::string current;
        std::size_t i = 0;
        while (i < para.size()) {
            // A word runs up to and including its trailing spaces, so the spaces stay with the
            // word before them.
            std::size_t end = para.find(' ', i);
            end = end == std::string::npos ? para.size() : para.find_first_not_of(' ', end);
            if (end == std::string::npos)
                end = para.size();
            std::string word = para.substr(i, end - i);
            // A word moves to a new line only when the line already has text, so a single word
            // wider than the space stands alone and is never split.
            if (!current.empty() && lineWidth(TrimRightSpaces(current + word)) > available) {
                lines.push_back(TrimRightSpaces(current));
                current.clear();
            }
            current += word;
            i = end;
        }
        lines.push_back(TrimRightSpaces(current));
    }

    int widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, lineWidth(line));
    int total = lineHeight * int(lines.size());
    if (params)
        params->uiLengthDrawn = unsigned(text.size());
    // Measuring only: the rectangle grows to the widest line plus margins and the total height,
    // and nothing is drawn.
    if (format & DT_CALCRECT) {
        rect.Right = rect.Left + leftMargin + widest + rightMargin;
        rect.Bottom = rect.Top + total;
        return total;
    }

    int y = rect.Top;
    if (format & DT_SINGLELINE) {
        // Vertical centring and bottom alignment apply only to single-line text.
        if (format & DT_VCENTER)
            y = rect.Top + (rect.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect.Bottom - lineHeight;
    }
    // Runs are placed from their top-left corner; the caller's alignment is put back afterwards.
    unsigned saveAlign = std::exchange(textAlign_, TA_LEFT | TA_TOP);
    bool background = BrushVisible(*brush_);
    unsigned options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const std::string& line : lines) {
        int w = lineWidth(line);
        int x = left;
        // Available 200 and width 120 give x = left + 40; a line wider than the space starts left
        // of the margin.
        if (format & DT_CENTER)
            x = left + (available - w) / 2;
        else if (format & DT_RIGHT)
            x = right - w;
        segments(line, [&](int offset, const std::string& piece) {
            if (!piece.empty())
                DrawTextRun(x + offset, y, options, &rect, piece, {}, background);
        });
        y += lineHeight;
    }
    textAlign_ = saveAlign;
    // Returns the height taken, lineHeight times the line count, counted from the rectangle's top.
    return y - rect.Top;
}

// --- pictures --------------------------------------------------------------

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    // An empty graphic draws nothing; the graphic itself decides how it fills the rectangle.
    if (!graphic.Empty())
        graphic.Draw(*this, rect);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    StretchDraw(Rect(x, y, x + graphic.GetWidth(), y + graphic.GetHeight()), graphic);
}

int TCanvas::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                           int srcWidth, int srcHeight, const QImage& bits, std::uint32_t rop) {
    QPainter* p = ActivePainter();
    // Returns 0 when nothing can be drawn: no painter, an open bracket, a null image or a zero
    // source size.
    if (!p || pathOpen_ || bits.isNull() || srcWidth == 0 || srcHeight == 0)
        return 0;
    QPoint a = Map(xDest, yDest);
    QPoint b = Map(xDest + destWidth, yDest + destHeight);
    // A destination that maps to zero width or height draws nothing.
    if (a.x() == b.x() || a.y() == b.y())
        return 0;
    p->save();
    p->setWorldTransform(baseTransform_);
    // These two fill the destination without reading the image and still report the source height.
    if (rop == BLACKNESS || rop == WHITENESS) {
        p->fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                          QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()))),
                    rop == BLACKNESS ? Qt::black : Qt::white);
        p->restore();
        return std::abs(srcHeight);
    }
    // A rop missing from the table leaves the plain copy in place.
    for (const TRopInfo& r : kRops)
        if (r.Rop == rop)
            SetComposition(*p, r.Mode);
    QTransform place;
    place.translate(a.x(), a.y());
    // Source pixels are scaled straight onto the destination: 100 source pixels onto 200 device
    // pixels gives a scale of 2, and a negative destination extent mirrors the image.
    place.scale(double(b.x() - a.x()) / srcWidth, double(b.y() - a.y()) / srcHeight);
    p->setWorldTransform(place * baseTransform_);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const bool whole = xSrc == 0 && ySrc == 0 && srcWidth == bits.width() && srcHeight == bits.height();
    // The spool handles only a whole image drawn as a plain copy on a printer, and only when it
    // accepts that image.
    if (pdfPictures_ && kind_ == TCanvasKind::Printer && whole &&
        p->compositionMode() == QPainter::CompositionMode_SourceOver && TPdfPictureSpool::Takes(bits)) {
        // Compressed on the spool's threads; its stand-in must reach the file as it is.
        const QImage standIn = pdfPictures_->StandIn(bits);
        // Lossless rendering keeps Qt from recompressing the image on its way to the output.
        p->setRenderHint(QPainter::LosslessImageRendering, true);
        p->drawImage(QRectF(0, 0, srcWidth, srcHeight), standIn, QRectF(standIn.rect()));
        p->restore();
        return std::abs(srcHeight);
    }
    if (kind_ == TCanvasKind::Printer)
        if (const std::shared_ptr<const TCompressedPicture> compressed = CompressedPictureOf(bits)) {
            // A picture compressed ahead prints at its own pixels, not as its likeness.
            const TDecodedImage full = DecodeImageBytes(
                {reinterpret_cast<const unsigned char*>(compressed->jpeg.data()), compressed->jpeg.size()},
                TImageFileFormat::Jpeg);
            // When decoding fails, drawing falls through to the image as given.
            if (full.Ok()) {
                // The source rectangle is scaled by the ratio of the decoded size to the image's;
                // with 100 pixels against 400 decoded, fx is 4 and xSrc 10 becomes 40.
                const double fx = double(full.Image.width()) / bits.width();
                const double fy = double(full.Image.height()) / bits.height();
                p->drawImage(QRectF(0, 0, srcWidth, srcHeight), full.Image,
                             QRectF(xSrc * fx, ySrc * fy, srcWidth * fx, srcHeight * fy));
                p->restore();
                return std::abs(srcHeight);
            }
        }
    p->drawImage(QRectF(0, 0, srcWidth, srcHeight), bits, QRectF(xSrc, ySrc, srcWidth, srcHeight));
    p->restore();
    return std::abs(srcHeight);
}

} // namespace platform
