/*
 * Shows one page of a page list on a white sheet inside a scrolling control, and lets the user
 * zoom, pan, draw with a rubber band, and select or drag objects on it. The paper image is a child
 * that renders the sheet into a cached pixmap. It sends its mouse and drag events back to the
 * preview, and the preview turns client pixels into inches through PageRect and the zoom. The
 * preview owns the page list, shadow and grid, and HookPageList routes the list's events. Those
 * handlers re-show the current page, refit the scroll ranges, and notify linked controls through
 * MessageToControls. Update batches on both the list and the image hold back painting and messages
 * until the batch ends. Printing, PDF export and file or stream I/O all go through the page list.
 */
#include "printengine/visual/PzPreview.h"

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "printengine/PzConst.h"
#include "printengine/PzErrors.h"
#include "printengine/PzFuncs.h"
#include "printengine/visual/PzRichText.h"

#include <QApplication>
#include <QBitmap>
#include <QBuffer>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace printengine {

using platform::TClassInfo;
using platform::TMouseButton;
using platform::TShiftState;

namespace {

// Logical pixels per inch assumed for screen drawing. At zoom z percent, one inch spans 96 * z /
// 100 pixels: 96 at 100, 144 at 150.
constexpr long double kScreenPpi = 96;

// Calls back on one kind of event of the widget it watches (and lets it pass).
class TEventWatcher : public QObject {
public:
    // The watcher is parented to the watched object, so it is deleted with that object unless
    // RemoveEventWatchers deletes it first.
    TEventWatcher(QObject* parent, QEvent::Type type, std::function<void()> seen)
        : QObject(parent), type_(type), seen_(std::move(seen)) {}

protected:
    // Returning false lets every event go on to the widget. The watcher only observes events and
    // never consumes them.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            seen_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

// Takes the watchers off a widget, so that events sent while it goes call nothing back.
void RemoveEventWatchers(QWidget* widget) {
    if (!widget)
        return;
    // The child list is copied first, because deleting a child changes the widget's children while
    // the loop runs. Only TEventWatcher children are deleted; other children, such as the drag
    // filter, stay.
    const QObjectList children = widget->children();
    for (QObject* child : children)
        if (dynamic_cast<TEventWatcher*>(child))
            delete child;
}

// Pixel positions and extents go through this, so inch-based values land on the nearest whole
// pixel instead of being truncated by a plain cast.
int RoundToInt(long double value) {
    return static_cast<int>(platform::Round(value));
}

} // namespace

// Hands the drags over a paper image to it.
class TPzPaperDragFilter : public QObject {
public:
    // Keeps a raw pointer to the image. The image deletes this filter in its own destructor, so
    // the filter is never called on an image that is gone.
    TPzPaperDragFilter(QObject* parent, TPzPaperImage* image) : QObject(parent), image_(image) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPzPaperImage* image_;
};

// ---- TPzPaperImage ----

TPzPaperImage::TPzPaperImage(TPzPreview* preview) : TCustomControl(preview), preview_(preview) {
    // Without a widget, no drag filter is installed and the image never sees drag events.
    if (QWidget* w = Widget()) {
        w->setFocusPolicy(Qt::NoFocus);
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
        // Drops are allowed from the start; SetDropTarget later switches this on or off together
        // with the flag the filter checks.
        w->setAcceptDrops(true);
        dragFilter_ = new TPzPaperDragFilter(w, this);
        w->installEventFilter(dragFilter_);
    }
}

// Deleting a QObject also removes it from the event filters of the objects it watched. Deleting it
// here therefore stops drag events from reaching this destructed image.
TPzPaperImage::~TPzPaperImage() {
    // The widget outlives this part of the object and still sends events while it goes.
    delete dragFilter_;
}

bool TPzPaperDragFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only the four drag events are handled. Every other event goes to the base filter unchanged.
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // When the image is not a drop target, drag events pass through untouched, so the widget's own
    // handling applies.
    if (!image_->GetDropTarget())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        const QPoint at = e->position().toPoint();
        const bool enter = event->type() == QEvent::DragEnter;
        // DragOver starts accept as "some handler listens" and then lets each handler change it.
        const bool accept = image_->DragOver({e->source(), e->mimeData()}, at.x(), at.y(),
                                             enter ? TDragState::dsDragEnter : TDragState::dsDragMove);
        if (accept) {
            e->acceptProposedAction();
        } else if (enter && image_->Listens()) {
            // Taken, so that the moves still come and a later one may be accepted; no drop here.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
        } else {
            // The drag is refused here either on a move that no handler accepted, or on an enter
            // that nothing listens to. Ignoring the enter means Qt stops sending moves for this
            // drag.
            e->ignore();
        }
        // Returning true keeps the drag event from reaching the widget, so the image's handlers
        // alone decide.
        return true;
    }
    case QEvent::DragLeave: {
        // Qt tells no position on leaving: the last one is passed again.
        const TRect r = image_->PageRect();
        // This turns the stored inch position back into pixels. For example, at zoom 100 with the
        // page's left edge at 20 and a drop X of 1.5 inches, the pixel X is 20 + 1.5 * 96 = 164.
        const long double scale = kScreenPpi * (image_->GetZoom() / 100.0L);
        const TPzPoint p = image_->GetDropPosition();
        // The source is empty on leave because Qt gives no mime data with a leave event.
        image_->DragOver({}, RoundToInt(r.Left + p.X * scale), RoundToInt(r.Top + p.Y * scale),
                         TDragState::dsDragLeave);
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QPoint at = e->position().toPoint();
        image_->DragDrop({e->source(), e->mimeData()}, at.x(), at.y());
        // The drop is accepted whether or not any handler acted on it.
        e->acceptProposedAction();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

bool TPzPaperImage::Listens() const {
    // This is the initial accept value in DragOver. It is true if either the image's own drag
    // handler or the preview's page handler is set.
    return OnDragOver || preview_->OnPageDragOver;
}

// The image handler runs first and receives pixels. The preview handler runs second, receives
// inches, and sees any accept value the first one set.
bool TPzPaperImage::DragOver(const TPzDragSource& source, int x, int y, TDragState state) {
    bool accept = Listens();
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
    // The stored position is what DragLeave replays later, because Qt gives no position on leave.
    dropPosition_ = XYtoInch(x, y);
    if (preview_->OnPageDragOver)
        preview_->OnPageDragOver(preview_, source, dropPosition_.X, dropPosition_.Y, state, accept);
    return accept;
}

void TPzPaperImage::DragDrop(const TPzDragSource& source, int x, int y) {
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
    dropPosition_ = XYtoInch(x, y);
    if (preview_->OnPageDragDrop)
        preview_->OnPageDragDrop(preview_, source, dropPosition_.X, dropPosition_.Y);
}

// Hands callers a transparent overlay the size of the widget, at least 1 x 1, to draw on. The
// overlay image is recreated and cleared when the widget's size changes, and its painter is
// reopened lazily. Paint closes the painter before drawing the image. Changed discards the
// overlay, so scratch drawings vanish whenever the sheet changes.
platform::TCanvas& TPzPaperImage::ScratchCanvas() {
    const QSize size(std::max(1, GetWidth()), std::max(1, GetHeight()));
    if (scratch_.size() != size) {
        // The old painter must be ended before the image it paints on is replaced.
        EndScratch();
        scratch_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        scratch_.fill(Qt::transparent);
    }
    if (!scratchCanvas_) {
        scratchPainter_ = std::make_unique<QPainter>(&scratch_);
        scratchCanvas_ =
            std::make_unique<platform::TCanvas>(scratchPainter_.get(), 96, 96, platform::TCanvasKind::Screen);
    }
    // The brush is reset on each call, so shapes drawn on the scratch canvas are outlines unless
    // the caller sets a brush.
    scratchCanvas_->Brush().SetStyle(platform::TBrushStyle::bsClear);
    // Invalidating here makes whatever the caller draws next show up on the following paint.
    Invalidate();
    return *scratchCanvas_;
}

void TPzPaperImage::EndScratch() {
    // The canvas wraps the painter, so the canvas is released before the painter.
    scratchCanvas_.reset();
    scratchPainter_.reset();
}

// Extra EndUpdate calls stop at zero, and any call that leaves the count at zero runs Changed. For
// example, Begin, Begin, End leaves 1 and does nothing; the next End reaches 0 and re-renders.
void TPzPaperImage::EndUpdate() {
    if (updateCount_ > 0)
        --updateCount_;
    if (updateCount_ == 0)
        Changed();
}

void TPzPaperImage::SetZoom(int zoom) {
    // No range check is done here; the preview clamps the zoom before calling.
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    Changed();
}

void TPzPaperImage::SetPaperSizeInch(const TPzSize& size) {
    // An exact comparison: only a size identical to the current one skips the re-render.
    if (size.Width == paperSize_.Width && size.Height == paperSize_.Height)
        return;
    paperSize_ = size;
    Changed();
}

// Changed runs even if the page is the same one. A null page keeps the previous paper size.
void TPzPaperImage::SetPage(TPzPage* page) {
    page_ = page;
    if (page)
        SetPaperSizeInch(page->PageSize());
    Changed();
}

void TPzPaperImage::SetMargins(TPzMargins* margins) {
    margins_ = margins;
    Changed();
}

void TPzPaperImage::SetShadow(TPzShadow* shadow) {
    shadow_ = shadow;
    Changed();
}

void TPzPaperImage::SetGrid(TPzPageGrid* grid) {
    grid_ = grid;
    Changed();
}

void TPzPaperImage::SetDrawPpi(int ppi) {
    // Values that are zero or below are ignored, so drawPpi_ stays positive for the mapping in
    // MapToSheet.
    if (ppi <= 0 || ppi == drawPpi_)
        return;
    drawPpi_ = ppi;
    Changed();
}

void TPzPaperImage::SetGutters(const TRect& gutters) {
    gutters_ = gutters;
    Changed();
}

void TPzPaperImage::SetDrawingFlag(bool value) {
    if (value == drawingFlag_)
        return;
    drawingFlag_ = value;
    Changed();
}

// Changed is not called, since nothing drawn on the sheet depends on this flag.
void TPzPaperImage::SetDropTarget(bool value) {
    dropTarget_ = value;
    if (QWidget* w = Widget())
        w->setAcceptDrops(value);
}

void TPzPaperImage::SetShowContents(bool value) {
    if (value == showContents_)
        return;
    showContents_ = value;
    Changed();
}

const QPixmap& TPzPaperImage::SheetPixmap() {
    // The sheet is rendered lazily, on the first request after Changed marks it invalid.
    if (!sheetValid_)
        RenderSheet();
    return sheet_;
}

TPoint TPzPaperImage::GetPageExtent(int ppi) const {
    // Example: an 8.5 x 11 inch sheet at zoom 150 and 96 ppi gives 144 * 8.5 = 1224 by 144 * 11 =
    // 1584 pixels.
    const long double scale = ppi * (zoom_ / 100.0L);
    return TPoint{RoundToInt(scale * paperSize_.Width), RoundToInt(scale * paperSize_.Height)};
}

// Centres the sheet in the area inside the gutters. Example: width 1000, left and right gutters
// 10, extent 816 gives (1000 - 20 - 816) / 2 + 10 = 92. When the sheet is wider than the room, the
// result is negative: width 300 gives (300 - 20 - 816) / 2 + 10 = -258.
TRect TPzPaperImage::PageRect() const {
    const TPoint e = GetPageExtent(static_cast<int>(kScreenPpi));
    const int dx = (GetWidth() - gutters_.Left - gutters_.Right - e.X) / 2 + gutters_.Left;
    const int dy = (GetHeight() - gutters_.Top - gutters_.Bottom - e.Y) / 2 + gutters_.Top;
    return TRect{dx, dy, dx + e.X, dy + e.Y};
}

// The inverse of PageRect plus the zoom scale. With the page's left edge at 92 and zoom 100, x =
// 188 maps to (188 - 92) / 96 = 1 inch. Points off the sheet give negative values or values past
// the paper size.
TPzPoint TPzPaperImage::XYtoInch(int x, int y) const {
    const TRect r = PageRect();
    const long double scale = kScreenPpi * (zoom_ / 100.0L);
    return PzPoint((x - r.Left) / scale, (y - r.Top) / scale);
}

// Stores the point in inches, in both axes of the value point.
void TPzPaperImage::XYtoInchValuePoint(int x, int y, TPzValuePoint& point) const {
    const TPzPoint p = XYtoInch(x, y);
    point.X().SetAsInches(p.X);
    point.Y().SetAsInches(p.Y);
}

// Returns the cursor in this widget's coordinates, or (0, 0) when there is no widget.
TPoint TPzPaperImage::CalcCursorPos() const {
    const QWidget* w = Widget();
    if (!w)
        return TPoint{0, 0};
    const QPoint p = w->mapFromGlobal(QCursor::pos());
    return TPoint{p.x(), p.y()};
}

void TPzPaperImage::DragDrawStart(int x, int y) {
    // The band starts with zero size at the press point. DragDrawMove then moves only its right
    // and bottom corner.
    dragDrawing_ = true;
    dragRect_ = TRect{x, y, x, y};
    Invalidate();
}

void TPzPaperImage::DragDrawMove(int x, int y) {
    if (!dragDrawing_)
        return;
    // The band stays on the sheet, one pixel inside its outline.
    const TRect r = PageRect();
    // Example with r.Left 92 and r.Right 908: x is clamped to 93..906. The max keeps the lower
    // bound no higher than the upper bound on a sheet narrower than three pixels, which std::clamp
    // requires.
    dragRect_.Right = std::clamp(x, r.Left + 1, std::max(r.Left + 1, r.Right - 2));
    dragRect_.Bottom = std::clamp(y, r.Top + 1, std::max(r.Top + 1, r.Bottom - 2));
    Invalidate();
}

void TPzPaperImage::DragDrawStop() {
    dragDrawing_ = false;
    Invalidate();
}

// The corners are converted as stored. A band pulled up or to the left therefore gives Right <
// Left or Bottom < Top.
TPzRect TPzPaperImage::GetDragDrawInchRect() const {
    const TPzPoint a = XYtoInch(dragRect_.Left, dragRect_.Top);
    const TPzPoint b = XYtoInch(dragRect_.Right, dragRect_.Bottom);
    return PzRect(a.X, a.Y, b.X, b.Y);
}

// Drops the cached sheet and the scratch overlay. Invalidation waits while a batch is open; the
// EndUpdate that closes the batch calls Changed again.
void TPzPaperImage::Changed() {
    sheetValid_ = false;
    EndScratch();
    scratch_ = QImage();
    if (updateCount_ == 0)
        Invalidate();
}

// Maps the paper, counted in 1/ppi inch units, onto the pixel rect. Example: ppi 600 on a letter
// sheet gives a 5100 x 6600 window shown on an 816 x 1056 rect. For an empty paper or rect it
// returns false and leaves the painter untouched.
bool TPzPaperImage::MapToSheet(QPainter& painter, const TRect& rect, int ppi) const {
    const int w = RoundToInt(ppi * paperSize_.Width);
    const int h = RoundToInt(ppi * paperSize_.Height);
    if (w <= 0 || h <= 0 || rect.Right <= rect.Left || rect.Bottom <= rect.Top)
        return false;
    painter.setWindow(0, 0, w, h);
    painter.setViewport(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    return true;
}

void TPzPaperImage::DrawPaper(QPainter& painter, int ppi, bool outline) const {
    // A pen width of 0 is cosmetic: the outline stays one device pixel wide whatever the window
    // scale.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(outline ? QBrush(Qt::NoBrush) : QBrush(Qt::white));
    painter.drawRect(QRect(0, 0, RoundToInt(ppi * paperSize_.Width), RoundToInt(ppi * paperSize_.Height)));
}

void TPzPaperImage::ClipPaper(QPainter& painter, int ppi) const {
    painter.setClipRect(QRect(0, 0, RoundToInt(ppi * paperSize_.Width), RoundToInt(ppi * paperSize_.Height)));
}

void TPzPaperImage::RenderSheet() {
    const TPoint e = GetPageExtent(static_cast<int>(kScreenPpi));
    const qreal dpr = Widget() ? Widget()->devicePixelRatioF() : 1.0;
    // The pixmap is one pixel larger than the extent, so the outline drawn at the right and bottom
    // edges falls inside it. Scaling by the device pixel ratio keeps the sheet sharp on
    // high-density screens.
    QPixmap sheet(QSize(std::max(1, e.X + 1), std::max(1, e.Y + 1)) * dpr);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing, false);
        // One logical unit is 1/drawPpi inch; the sheet's corner is (0, 0).
        if (MapToSheet(p, TRect{0, 0, e.X, e.Y}, drawPpi_)) {
            DrawPaper(p, drawPpi_, false);
            ClipPaper(p, drawPpi_);
            platform::TCanvas canvas(&p, drawPpi_, drawPpi_, platform::TCanvasKind::Screen);
            // Portrait is used when there is no page.
            const TPzOrientation orientation = page_ ? page_->GetOrientation() : TPzOrientation::pzPortrait;
            if (margins_)
                margins_->Clip(paperSize_, orientation, canvas, drawPpi_);
            if (showContents_ && page_)
                page_->DrawToCanvas(canvas, drawPpi_, drawPpi_, drawingFlag_);
            if (margins_)
                margins_->Draw(paperSize_, orientation, canvas, drawPpi_);
            if (grid_)
                grid_->DrawToCanvas(canvas, paperSize_, drawPpi_);
        }
    }
    sheet_ = sheet;
    sheetValid_ = true;
}

void TPzPaperImage::PaintSheet(QPainter& painter, const TRect& rect) {
    // The cached sheet is drawn unscaled at the rect's corner.
    painter.drawPixmap(rect.Left, rect.Top, SheetPixmap());
    // The outline again, over whatever the contents drew on it.
    painter.save();
    if (MapToSheet(painter, rect, drawPpi_))
        DrawPaper(painter, drawPpi_, true);
    painter.restore();
}

void TPzPaperImage::DrawDragOutline(QPainter& painter) const {
    const TRect r = PageRect();
    painter.save();
    // The band is clipped one pixel inside the sheet's outline, matching the clamp in
    // DragDrawMove.
    painter.setClipRect(QRect(r.Left + 1, r.Top + 1, r.Right - r.Left - 2, r.Bottom - r.Top - 2));
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    const QRect rect =
        QRect(QPoint(dragRect_.Left, dragRect_.Top), QPoint(dragRect_.Right, dragRect_.Bottom)).normalized();
    switch (dragShape_) {
    case TPzDragDrawing::pzDragLine:
        // The line uses the raw corners so it keeps the direction it was dragged in; the other
        // shapes use the normalized rect.
        painter.drawLine(dragRect_.Left, dragRect_.Top, dragRect_.Right, dragRect_.Bottom);
        break;
    case TPzDragDrawing::pzDragEllipse:
        painter.drawEllipse(rect);
        break;
    default:
        painter.drawRect(rect);
        break;
    }
    painter.restore();
}

void TPzPaperImage::Paint(QPainter& painter) {
    // Nothing is painted during a batch, so a half-changed page never shows. The EndUpdate that
    // closes the batch calls Changed, which repaints.
    if (updateCount_ > 0)
        return;
    const TRect r = PageRect();
    // Layer order: sheet, shadow, the preview's marks clipped to the paper, the scratch overlay,
    // and the drag band last.
    PaintSheet(painter, r);
    if (shadow_) {
        platform::TCanvas canvas(&painter, 96, 96, platform::TCanvasKind::Screen);
        shadow_->Draw(canvas, r);
    }
    // The preview's marks stay on the sheet.
    painter.save();
    if (MapToSheet(painter, r, drawPpi_))
        ClipPaper(painter, drawPpi_);
    // The view transform is turned off so the overlay draws in widget pixels, while the clip set
    // through the sheet mapping stays in force.
    painter.setViewTransformEnabled(false);
    preview_->PaintOverlay(painter);
    painter.restore();
    // The scratch image is kept after drawing, so scratch drawings survive repaints until Changed
    // clears them.
    if (!scratch_.isNull()) {
        EndScratch();
        painter.drawImage(0, 0, scratch_);
    }
    if (dragDrawing_)
        DrawDragOutline(painter);
}

void TPzPaperImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The inch position is stored before the preview handles the press. Moves are skipped during a
    // batch, but presses and releases are not.
    XYtoInchValuePoint(x, y, mousePosition_);
    preview_->PaperMouseDown(button, shift, x, y);
}

void TPzPaperImage::MouseMove(TShiftState shift, int x, int y) {
    if (updateCount_ > 0)
        return;
    XYtoInchValuePoint(x, y, mousePosition_);
    preview_->PaperMouseMove(shift, x, y);
}

void TPzPaperImage::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    XYtoInchValuePoint(x, y, mousePosition_);
    preview_->PaperMouseUp(button, shift, x, y);
}

// ---- TPzPreview ----

TPzPreview::TPzPreview(platform::TComponent* owner) : TPzScrollingPageControl(owner) {
    // Pages with rich text need rich edits to hold it, also those read from a file.
    if (!PzMemoServices())
        InstallPzRichTextServices();
    // The initial size is 240 x 300; the position is kept.
    SetBounds(GetLeft(), GetTop(), 240, 300);
    // The page list is created first, because the canvas, margins and printer callbacks all live
    // in it.
    pageList_ = std::make_unique<TPzPageList>();
    SetPzCanvas(&pageList_->Canvas());
    shadow_ = std::make_unique<TPzShadow>();
    grid_ = std::make_unique<TPzPageGrid>();
    paperImage_ = new TPzPaperImage(this);
    paperImage_->SetParent(this);
    paperImage_->SetMargins(&pageList_->Margins());
    paperImage_->SetShadow(shadow_.get());
    paperImage_->SetGrid(grid_.get());
    // Any shadow or grid change re-renders the sheet.
    shadow_->OnChange = [this](platform::TObject*) { paperImage_->Changed(); };
    grid_->OnChange = [this](platform::TObject*) { paperImage_->Changed(); };
    // The paper image stays as large as the scrolled area; leaving it ends panning.
    ClientWidget()->installEventFilter(
        new TEventWatcher(ClientWidget(), QEvent::Resize, [this] { FitPaperImage(); }));
    // Ending panning on leave keeps a button released outside the sheet from leaving the
    // closed-hand override cursor in place.
    paperImage_->Widget()->installEventFilter(new TEventWatcher(paperImage_->Widget(), QEvent::Leave, [this] {
        StopPanning();
        if (OnMouseLeave)
            OnMouseLeave(this);
    }));
    paperImage_->Widget()->installEventFilter(new TEventWatcher(paperImage_->Widget(), QEvent::Enter, [this] {
        if (OnMouseEnter)
            OnMouseEnter(this);
    }));
    // The hooks are installed before the first page is added, so that page's notifications already
    // reach the preview.
    HookPageList();
    // At construction time no user handlers are set yet, which is why Loaded fires the new-page
    // callbacks again.
    pageList_->AddPage();
    ShowCurrentPage();
    UpdateScrollBars();
}

// The page list's callbacks point here; they go before the rest of the preview.
TPzPreview::~TPzPreview() {
    // The paper image goes after the preview: a leave it gets then must not reach a preview already gone.
    RemoveEventWatchers(ClientWidget());
    // With the watchers gone, enter, leave and resize events sent during teardown call nothing
    // back on this preview.
    RemoveEventWatchers(paperImage_->Widget());
    // The image drops its pointers to the margins, shadow and grid. The preview owns these
    // objects, and they go before the paper image does.
    paperImage_->SetMargins(nullptr);
    paperImage_->SetShadow(nullptr);
    paperImage_->SetGrid(nullptr);
    SetPzCanvas(nullptr);
    // The page list is released here, while the rest of the preview still exists, because its
    // callbacks capture this preview.
    pageList_.reset();
}

namespace {

// Names are listed in enum order, so each name's index equals its TPzPaperSize value for the
// published enumeration.
std::vector<std::string> PaperSizeNames() {
    std::vector<std::string> names;
    for (int i = 0; i < PzPaperSizeCount; ++i)
        names.push_back(PaperSizeToStr(static_cast<TPzPaperSize>(i)));
    return names;
}

} // namespace

const TClassInfo& TPzPreview::StaticClassInfo() {
    using P = platform::Published<TPzPreview>;
    // Built once on first call as a function-local static. Each entry pairs a published property
    // name with its getter and setter for streaming.
    static const TClassInfo info{
        "TPzPreview",
        &TPzScrollingPageControl::StaticClassInfo(),
        {P::SubObject("Canvas", &TPzCanvas::StaticClassInfo, &TPzPreview::GetPzCanvas),
         P::Class<TPzFooter>("Footer", &TPzFooter::StaticClassInfo, &TPzPreview::GetFooterObject,
                             &TPzPreview::SetFooter),
         P::Class<TPzPrinter>("PzPrinter", &TPzPrinter::StaticClassInfo, &TPzPreview::GetPzPrinterObject,
                              &TPzPreview::SetPzPrinter),
         P::Integer("Gutter", &TPzPreview::GetGutter, &TPzPreview::SetGutter),
         P::Class<TPzHeader>("Header", &TPzHeader::StaticClassInfo, &TPzPreview::GetHeaderObject,
                             &TPzPreview::SetHeader),
         P::Class<TPzMargins>("Margins", &TPzMargins::StaticClassInfo, &TPzPreview::GetMarginsObject,
                              &TPzPreview::SetMargins),
         P::String("MarginValues", &TPzPreview::GetMarginValues, &TPzPreview::SetMarginValues),
         P::Integer("MaxZoom", &TPzPreview::GetMaxZoom, &TPzPreview::SetMaxZoom),
         P::Integer("MinZoom", &TPzPreview::GetMinZoom, &TPzPreview::SetMinZoom),
         P::Enumeration<TPzOrientation>("Orientation", {"pzPortrait", "pzLandscape"},
                                        &TPzPreview::GetOrientation, &TPzPreview::SetOrientation),
         P::Class<TPzPageGrid>("PageGrid", &TPzPageGrid::StaticClassInfo, &TPzPreview::GetPageGridObject,
                               &TPzPreview::SetPageGrid),
         P::Enumeration<TPzPagesPerSheet>("PagesPerSheet", {"pzOnePage", "pzTwoPage", "pzFourPage"},
                                          &TPzPreview::GetPagesPerSheet, &TPzPreview::SetPagesPerSheet),
         P::Enumeration<TPzPaperSize>("PaperSize", PaperSizeNames(), &TPzPreview::GetPaperSize,
                                      &TPzPreview::SetPaperSize),
         P::Class<TPzShadow>("Shadow", &TPzShadow::StaticClassInfo, &TPzPreview::GetShadowObject,
                             &TPzPreview::SetShadow),
         P::Integer("Zoom", &TPzPreview::GetZoom, &TPzPreview::SetZoom),
         P::Integer("ZoomIncrement", &TPzPreview::GetZoomIncrement, &TPzPreview::SetZoomIncrement),
         P::Enumeration<TPzZoomStyle>("ZoomStyle", {"pzFixedZoom", "pzVariableZoom"},
                                      &TPzPreview::GetZoomStyle, &TPzPreview::SetZoomStyle)}};
    return info;
}

namespace {

void AssignInto(platform::TPersistent& target, const platform::TPersistent* source) {
    // A null source throws EConvertError naming the target class. Otherwise the values are copied
    // into the preview's own object, so the argument stays the caller's.
    if (!source)
        throw platform::EConvertError("Cannot assign a nil to a " + target.ClassName());
    target.Assign(*source);
}

} // namespace

void TPzPreview::SetHeader(TPzHeader* header) {
    AssignInto(GetHeader(), header);
}
void TPzPreview::SetFooter(TPzFooter* footer) {
    AssignInto(GetFooter(), footer);
}
void TPzPreview::SetMargins(TPzMargins* margins) {
    AssignInto(GetMargins(), margins);
}
void TPzPreview::SetShadow(TPzShadow* shadow) {
    AssignInto(*shadow_, shadow);
}

void TPzPreview::SetPageGrid(TPzPageGrid* grid) {
    // Only the style, the pen and the spacing are copied. Passing the preview's own grid does
    // nothing.
    if (!grid)
        throw platform::EConvertError("Cannot assign a nil to a TPzPageGrid");
    if (grid == grid_.get())
        return;
    grid_->SetGridStyle(grid->GetGridStyle());
    grid_->SetGridPen(grid->GetGridPen());
    grid_->GridSpacing().Assign(grid->GridSpacing());
}

// Assigning a preview ignores the source.
void TPzPreview::Assign(const platform::TPersistent&) {}

void TPzPreview::Loaded() {
    // The first page was made before anyone listened.
    FireNewPage();
}

// Callbacks run in a fixed order: new page, then header, then footer. The header and footer each
// receive their rect and the preview's canvas.
void TPzPreview::FireNewPage() {
    if (OnNewPage)
        OnNewPage(this);
    if (OnDrawHeader)
        OnDrawHeader(this, HeaderRect(), Canvas());
    if (OnDrawFooter)
        OnDrawFooter(this, FooterRect(), Canvas());
}

// ---- update batches and notifications ----

bool TPzPreview::GetIsUpdating() const {
    // True only while the page list is in a batch. Without a page list, as at destruction, the
    // preview counts as not updating.
    return pageList_ && pageList_->GetUpdating();
}

void TPzPreview::BeginUpdate() {
    // The begin message is sent before the list enters its batch, and the end message after it
    // leaves. Otherwise MessageToControls would swallow them. If the list counts nested batches,
    // inner pairs send nothing and controls see a single begin and end.
    MessageToControls(PZ_BEGINUPDATE);
    pageList_->BeginUpdate();
    paperImage_->BeginUpdate();
}

void TPzPreview::EndUpdate() {
    pageList_->EndUpdate();
    paperImage_->EndUpdate();
    MessageToControls(PZ_ENDUPDATE);
}

void TPzPreview::MessageToControls(int message) {
    // Messages are dropped during a batch; the end message sent afterwards lets controls catch up.
    if (GetIsUpdating())
        return;
    // A listener may unlink itself (or others) while it is told.
    const std::vector<platform::TComponent*> linked = linked_;
    for (platform::TComponent* c : linked) {
        // The copy is iterated, and each entry is checked again against the live list. A control
        // unlinked by an earlier listener is therefore skipped.
        if (std::find(linked_.begin(), linked_.end(), c) == linked_.end())
            continue;
        auto* control = dynamic_cast<platform::TWinControl*>(c);
        auto* listener = dynamic_cast<IPzPreviewListener*>(c);
        // Only linked components that are windowed controls, implement the listener and have a
        // parent receive messages.
        if (control && listener && control->GetParent())
            listener->PreviewMessage(message);
    }
}

void TPzPreview::AddAssociatedComponent(platform::TComponent* component) {
    // Null and already-linked components are ignored. FreeNotification makes Notification drop the
    // component when it is freed.
    if (!component || std::find(linked_.begin(), linked_.end(), component) != linked_.end())
        return;
    linked_.push_back(component);
    component->FreeNotification(this);
}

void TPzPreview::RemoveAssociatedComponent(platform::TComponent* component) {
    auto it = std::find(linked_.begin(), linked_.end(), component);
    if (it == linked_.end())
        return;
    linked_.erase(it);
    component->RemoveFreeNotification(this);
}

void TPzPreview::Notification(platform::TComponent* component, platform::TOperation operation) {
    TPzScrollingPageControl::Notification(component, operation);
    if (operation == platform::TOperation::opRemove)
        linked_.erase(std::remove(linked_.begin(), linked_.end(), component), linked_.end());
}

// ---- pages ----

void TPzPreview::NewPage() {
    pageList_->AddPage();
}

void TPzPreview::InsertPage(int index) {
    pageList_->InsertPage(index);
}

void TPzPreview::DeletePage(int index) {
    pageList_->DeletePage(index);
}

void TPzPreview::DeleteCurrentPage() {
    // Page numbers are 1-based and DeletePage indexes from 0, so the current page number 3 deletes
    // index 2.
    pageList_->DeletePage(GetCurrentPageNum() - 1);
}

void TPzPreview::Clear() {
    pageList_->ClearPages(false, true);
}

void TPzPreview::FirstPage() {
    SetCurrentPageNum(1);
}
void TPzPreview::PrevPage() {
    // No bounds check here; stepping below page 1 or past the last page is left to the page list's
    // SetCurrentPage.
    SetCurrentPageNum(GetCurrentPageNum() - 1);
}
void TPzPreview::NextPage() {
    SetCurrentPageNum(GetCurrentPageNum() + 1);
}
void TPzPreview::LastPage() {
    SetCurrentPageNum(GetNumPages());
}

void TPzPreview::SetCurrentPageNum(int number) {
    pageList_->SetCurrentPage(number);
}

void TPzPreview::ShowCurrentPage() {
    // Also runs after content, paper size and orientation changes, and after loading or clearing.
    TPzPage* page = GetCurrentPage();
    // A selection that left the page is forgotten, never drawn.
    if (selected_ && (!page || page->Objects().IndexOf(selected_) < 0)) {
        selected_ = nullptr;
        draggingObject_ = false;
    }
    paperImage_->SetPage(page);
    paperImage_->Changed();
}

void TPzPreview::HookPageList() {
    TPzPageList& list = *pageList_;
    // A change in page count only notifies the controls; the shown page is refreshed by the
    // page-number and content events.
    list.OnPageCountChanged = [this](platform::TObject*) { MessageToControls(PZ_NUMPAGESCHANGED); };
    list.OnPageContentChanged = [this](platform::TObject*) {
        ShowCurrentPage();
        UpdateScrollBars();
        MessageToControls(PZ_PAGECONTENTCHANGED);
    };
    list.OnPageNumChanged = [this](platform::TObject*) {
        // Switching pages drops the selection and any object drag before the new page is shown.
        selected_ = nullptr;
        draggingObject_ = false;
        ShowCurrentPage();
        UpdateScrollBars();
        MessageToControls(PZ_PAGENUMCHANGED);
        if (OnPageChanged)
            OnPageChanged(this);
    };
    list.OnPaperSizeChanged = [this](platform::TObject*) {
        ShowCurrentPage();
        UpdateScrollBars();
        MessageToControls(PZ_PAPERSIZECHANGED);
    };
    list.OnOrientationChanged = [this](platform::TObject*) {
        ShowCurrentPage();
        MessageToControls(PZ_ORIENTATIONCHANGED);
        if (OnOrientationChanged)
            OnOrientationChanged(this);
    };
    // Header, footer and margin changes re-render the sheet and send one shared message.
    const auto frameChanged = [this](platform::TObject*) {
        paperImage_->Changed();
        MessageToControls(PZ_HEADERFOOTERCHANGED);
    };
    list.OnHeaderFooterChanged = frameChanged;
    list.OnMarginsChanged = frameChanged;
    list.OnNewPage = [this](platform::TObject*) { FireNewPage(); };
    // The version and loadFile are passed through by reference, so a BeforeLoad handler can veto
    // loading.
    list.OnBeforeLoad = [this](platform::TObject*, long double version, bool& loadFile) {
        if (BeforeLoad)
            BeforeLoad(this, version, loadFile);
    };
    list.OnNeedRichEdit = [this](platform::TObject*, platform::TComponent*& memo) {
        if (OnNeedRichEdit)
            OnNeedRichEdit(this, memo);
    };
    list.OnClear = [this](platform::TObject*) {
        selected_ = nullptr;
        draggingObject_ = false;
        ShowCurrentPage();
        if (OnClear)
            OnClear(this);
    };
    list.OnPrintProgress = [this](platform::TObject*, int printed, int total) {
        if (OnPrintProgress)
            OnPrintProgress(this, printed, total);
    };
    // The printer's callbacks are forwarded with the preview as sender.
    TPzPrinter& printer = list.Printer();
    printer.BeforePrint = [this](platform::TObject*) {
        if (BeforePrint)
            BeforePrint(this);
    };
    printer.AfterPrint = [this](platform::TObject*) {
        if (AfterPrint)
            AfterPrint(this);
    };
    printer.OnAbortPrint = [this](platform::TObject*) {
        if (OnAbortPrint)
            OnAbortPrint(this);
    };
    printer.OnChangePrinter = [this](platform::TObject*) {
        // A printer change repaints the preview and notifies the controls.
        Invalidate();
        MessageToControls(PZ_PRINTERCHANGED);
    };
}

// ---- paper ----

void TPzPreview::SetPaperSize(TPzPaperSize paperSize) {
    pageList_->SetPaperSize(paperSize);
}

void TPzPreview::SetCustomPageSize(long double width, long double height, TPzMeasurement measurement) {
    pageList_->SetPageSize(width, height, measurement);
}

void TPzPreview::SetOrientation(TPzOrientation orientation) {
    // The image batch holds back repaints while the list changes orientation. The guard's
    // destructor ends the batch even if SetOrientation throws, and the sheet then renders once.
    paperImage_->BeginUpdate();
    {
        struct Lower {
            TPzPaperImage& image;
            ~Lower() { image.EndUpdate(); }
        } lower{*paperImage_};
        pageList_->SetOrientation(orientation);
    }
    // The scroll ranges are refit after the batch, since turning the page swaps its width and
    // height.
    UpdateScrollBars();
}

void TPzPreview::SetPagesPerSheet(TPzPagesPerSheet value) {
    pageList_->SetPagesPerSheet(value);
    // The message is sent even if the page list kept the old value.
    MessageToControls(PZ_PAGESPERSHEETCHANGED);
}

long double TPzPreview::GetAvailablePageWidth(TPzMeasurement measurement) const {
    const TPzRect r = GetAvailablePagePzRect(measurement);
    return r.Right - r.Left;
}

long double TPzPreview::GetAvailablePageHeight(TPzMeasurement measurement) const {
    const TPzRect r = GetAvailablePagePzRect(measurement);
    return r.Bottom - r.Top;
}

TPzRect TPzPreview::GetAvailablePagePzRect(TPzMeasurement measurement) const {
    // The available area is read in inches and converted to the requested unit.
    return ConvertPzRect(pageList_->AvailablePageRect().GetAsInchRect(), TPzMeasurement::pzInches,
                         measurement);
}

std::string TPzPreview::GetMarginValues() const {
    platform::TStringList items;
    const TPzRect m = pageList_->GetMarginsInch();
    for (long double inches : {m.Left, m.Top, m.Right, m.Bottom})
        items.Add(std::to_string(platform::Round32(inches * 1440)));
    TPzMargins& margins = pageList_->Margins();
    items.Add(PenToString(*margins.GetPen()));
    items.Add(PenToString(*margins.GetPrinterMarginPen()));
    return items.GetCommaText();
}

void TPzPreview::SetMarginValues(const std::string& text) {
    platform::TStringList items;
    items.SetCommaText(text);
    // Fewer than four items throw before anything changes.
    if (items.Count() < 4)
        throw platform::EConvertError("MarginValues needs four margins: \"" + text + "\"");
    TPzRect twips;
    long double* edges[] = {&twips.Left, &twips.Top, &twips.Right, &twips.Bottom};
    for (int i = 0; i < 4; ++i)
        *edges[i] = platform::StrToInt(items.Get(i)) / 1440.0L;
    // Both pens are read before anything changes.
    TPzMargins& margins = pageList_->Margins();
    platform::TPen pen, printerPen;
    pen.Assign(*margins.GetPen());
    printerPen.Assign(*margins.GetPrinterMarginPen());
    // The pens are read only when there are exactly six items. Five items, or more than six, keep
    // the current pens.
    if (items.Count() == 6) {
        PenFromString(pen, items.Get(4));
        PenFromString(printerPen, items.Get(5));
    }
    // The margins are applied first and the pens after, each from the copies made above.
    margins.SetAsInches(twips);
    margins.SetPen(&pen);
    margins.SetPrinterMarginPen(&printerPen);
}

long double TPzPreview::GetPageWidth(TPzMeasurement measurement) const {
    const TPzPage* page = GetCurrentPage();
    // Returns 0 when there is no current page.
    return page ? page->GetPageSize(measurement).Width : 0;
}

long double TPzPreview::GetPageHeight(TPzMeasurement measurement) const {
    const TPzPage* page = GetCurrentPage();
    return page ? page->GetPageSize(measurement).Height : 0;
}

void TPzPreview::UsePrinterPageSize() {
    pageList_->UsePrinterPageSize();
}

// ---- printing ----

void TPzPreview::Print() {
    PrintRange(1, GetNumPages());
}

void TPzPreview::PrintRange(int from, int to) {
    // The whole range prints inside a batch. The guard ends the batch even if printing throws.
    // PrintCurrentPage opens no batch.
    BeginUpdate();
    struct End {
        TPzPreview& preview;
        ~End() { preview.EndUpdate(); }
    } end{*this};
    pageList_->PrintRange(from, to);
}

void TPzPreview::PrintCurrentPage() {
    pageList_->PrintRange(GetCurrentPageNum(), GetCurrentPageNum());
}

namespace {

// Pages drawn into a PDF are drawn at this many device pixels per inch.
constexpr int kPdfPpi = 600;

QPageLayout SheetLayout(const TPzPage& page) {
    // The page's size is already turned to its orientation.
    const TPzSize size = page.PageSize();
    // ExactMatch keeps Qt from snapping the size to the nearest standard paper. The layout is
    // portrait with no margins, because the size already carries the orientation.
    const QPageSize sheet(QSizeF(static_cast<double>(size.Width), static_cast<double>(size.Height)),
                          QPageSize::Inch, QString(), QPageSize::ExactMatch);
    return QPageLayout(sheet, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

// The PDF is built in a memory buffer, and the file is written only after the writer and painter
// have finished. Any exception shows a message and returns false.
bool TPzPreview::PrintToFile(const std::string& fileName) {
    try {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(kPdfPpi);
            writer.setCreator(QStringLiteral("Tessaly"));
            const int count = GetNumPages();
            auto layOut = [&](int number) {
                const TPzSize size = GetPage(number)->PageSize();
                // Qt would take an empty sheet and write a page nobody can print.
                if (!(size.Width > 0 && size.Height > 0) ||
                    !writer.setPageLayout(SheetLayout(*GetPage(number))))
                    throw platform::EWriteError("page " + std::to_string(number) + " has no size");
            };
            // The first page's layout is set before the painter begins on the writer; each later
            // page sets its own layout before newPage.
            layOut(1);
            QPainter painter;
            if (!painter.begin(&writer))
                throw platform::EWriteError("the PDF could not be started");
            for (int number = 1; number <= count; ++number) {
                TPzPage& page = *GetPage(number);
                if (number > 1) {
                    layOut(number);
                    writer.newPage();
                }
                // The canvas uses the writer's 600 ppi resolution, so page units map straight onto
                // device pixels.
                platform::TCanvas canvas(&painter, kPdfPpi, kPdfPpi, platform::TCanvasKind::Printer);
                // Printed pages are drawn with the drawing flag off, whatever the preview's own
                // drawing flag is.
                page.DrawToCanvas(canvas, kPdfPpi, kPdfPpi, false);
            }
            painter.end();
        }
        // The buffer's scope has ended by now, so the bytes hold the finished PDF.
        platform::WriteFileAtomic(fileName,
                                  std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
        return true;
    } catch (const std::exception& e) {
        ShowPzError(*this, "Could not print the pages to \"" + fileName + "\": " + e.what());
        return false;
    }
}

// ---- files ----

bool TPzPreview::SaveToFile(const std::string& fileName) {
    try {
        // Written whole in memory first: a failure never leaves half a file.
        platform::TMemoryStream stream;
        SaveToStream(stream);
        platform::WriteFileAtomic(fileName, stream.Bytes());
        return true;
    } catch (const std::exception& e) {
        ShowPzError(*this, "Could not save the pages to \"" + fileName + "\": " + e.what());
        return false;
    }
}

bool TPzPreview::LoadFromFile(const std::string& fileName) {
    try {
        platform::TFileStream stream(fileName, platform::TFileMode::fmOpenRead);
        // An open or read exception shows a message. A plain false from LoadFromStream returns
        // false without one.
        return LoadFromStream(stream);
    } catch (const std::exception& e) {
        ShowPzError(*this, "Could not load the pages from \"" + fileName + "\": " + e.what());
        return false;
    }
}

void TPzPreview::SaveToStream(platform::TStream& stream) {
    pageList_->SaveToStream(stream);
}

bool TPzPreview::LoadFromStream(platform::TStream& stream) {
    // The selection is reset and the view refreshed only when loading succeeds.
    if (!pageList_->LoadFromStream(stream))
        return false;
    selected_ = nullptr;
    draggingObject_ = false;
    ShowCurrentPage();
    UpdateScrollBars();
    return true;
}

long double TPzPreview::GetFileVersion(const std::string& fileName) {
    try {
        platform::TFileStream stream(fileName, platform::TFileMode::fmOpenRead);
        // Returns 0 if the file cannot be opened or read; the reason is only logged.
        return PzPageListFileVersion(stream);
    } catch (const std::exception& e) {
        qWarning("No page list file version in \"%s\": %s", fileName.c_str(), e.what());
        return 0;
    }
}

void TPzPreview::DoDragOver(const TPzDragSource& source, int x, int y, TDragState state, bool& accept) {
    // The preview's own drag handlers receive pixel coordinates, unlike the page handlers that the
    // paper image calls with inches.
    if (OnDragOver)
        OnDragOver(this, source, x, y, state, accept);
}

void TPzPreview::DoDragDrop(const TPzDragSource& source, int x, int y) {
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

// ---- objects on the current page ----

TPzVisibleObject* TPzPreview::PzObjectAtPos(long double x, long double y, TPzMeasurement measurement) const {
    TPzPage* page = GetCurrentPage();
    TPzBaseObject* object = nullptr;
    if (!page || !page->ObjectAtPos(x, y, measurement, object))
        return nullptr;
    // An object under the point that is not a visible object gives null, the same as no object.
    return dynamic_cast<TPzVisibleObject*>(object);
}

TRect TPzPreview::PzObjectRect(TPzVisibleObject* object) {
    if (!object)
        return TRect{};
    TPzObjectDrawData data;
    data.PageNum = GetCurrentPageNum();
    data.NumPages = GetNumPages();
    // The bounding rect is converted from points to pixels and scaled by the zoom, then moved by
    // the sheet's origin minus the scroll, giving client coordinates. Example: zoom 200, left 10,
    // page left 92, scroll 40 gives 20 + 52 - 1 = 71. The top-left corner gets one extra pixel.
    const TRect r = ScaleRect(PzRectPointsToRect(object->BoundingRect(data)), GetZoom() / 100.0L);
    const TRect page = paperImage_->PageRect();
    const int dx = page.Left - HorzScrollBar().GetPosition();
    const int dy = page.Top - VertScrollBar().GetPosition();
    return TRect{r.Left + dx - 1, r.Top + dy - 1, r.Right + dx, r.Bottom + dy};
}

void TPzPreview::SelectPzObject(TPzVisibleObject* object) {
    selected_ = object;
    paperImage_->Invalidate();
}

void TPzPreview::DeleteSelectedPzObject() {
    TPzVisibleObject* object = selected_;
    // The selection is cleared before the object is deleted, so no paint reaches a deleted object.
    selected_ = nullptr;
    if (object && GetCurrentPage())
        GetCurrentPage()->DeletePzObject(object);
    paperImage_->Invalidate();
}

void TPzPreview::DragPzObjectStart(TPzVisibleObject* object) {
    // Objects that are not draggable are ignored, and their selection stays unchanged.
    if (!object || !object->GetDraggable())
        return;
    draggingObject_ = true;
    SelectPzObject(object);
    // The origin is the press point that PaperMouseDown stored before calling the handlers.
    dragOrigin_ = lastPagePos_;
    dragFrame_ = PzObjectRect(object);
    paperImage_->Invalidate();
}

void TPzPreview::DragPzObjectEnd() {
    if (!draggingObject_)
        return;
    draggingObject_ = false;
    if (selected_) {
        // The object moves by the difference in inches. Origin (1, 1) and last position (1.5, 2)
        // move it 0.5 right and 1 down.
        selected_->OffsetObject(lastPagePos_.X - dragOrigin_.X, lastPagePos_.Y - dragOrigin_.Y,
                                TPzMeasurement::pzInches);
        paperImage_->Changed();
        MessageToControls(PZ_PAGECONTENTCHANGED);
    }
    paperImage_->Invalidate();
}

void TPzPreview::PaintOverlay(QPainter& painter) {
    // Client pixels to paper-image pixels.
    const int sx = HorzScrollBar().GetPosition();
    const int sy = VertScrollBar().GetPosition();
    if (selected_) {
        // The selection box grows with the zoom: 10 pixels at zoom 100, 15 at zoom 150.
        const int grow = RoundToInt(GetZoom() / 100.0L * 10);
        const TRect r = PzObjectRect(selected_);
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(r.Left - grow + sx, r.Top - grow + sy),
                               QPoint(r.Right + grow + sx, r.Bottom + grow + sy)));
    }
    if (draggingObject_) {
        painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(dragFrame_.Left + sx, dragFrame_.Top + sy),
                               QPoint(dragFrame_.Right + sx, dragFrame_.Bottom + sy)));
    }
}

std::string TPzPreview::Tokenize(const std::string& text, int pageNum) const {
    // Dates and times use the global formats, which every preview shares.
    return printengine::Tokenize(text, pageNum, GetNumPages(), GlobalDateTokenFormat, GlobalTimeTokenFormat);
}

std::string TPzPreview::GetDateFormat() {
    return GlobalDateTokenFormat;
}
void TPzPreview::SetDateFormat(const std::string& pattern) {
    // Setting a format changes the global value, so every preview's tokens change with it.
    GlobalDateTokenFormat = pattern;
}
std::string TPzPreview::GetTimeFormat() {
    return GlobalTimeTokenFormat;
}
void TPzPreview::SetTimeFormat(const std::string& pattern) {
    GlobalTimeTokenFormat = pattern;
}

void TPzPreview::PaperSizes(platform::TStrings& strings) {
    // The list is cleared first, then filled with one name per paper size in enum order.
    strings.Clear();
    for (int i = 0; i < PzPaperSizeCount; ++i)
        strings.Add(PaperSizeToStr(static_cast<TPzPaperSize>(i)));
}

// ---- view ----

void TPzPreview::SetPaperSizeInch(const TPzSize& size) {
    // Sets only the image's paper size, then refits the scroll ranges to the new extent.
    paperImage_->SetPaperSizeInch(size);
    UpdateScrollBars();
}

void TPzPreview::FitPaperImage() {
    QWidget* area = ClientWidget();
    // The paper image always fills the client area, where PageRect centres the sheet.
    if (paperImage_ && area)
        paperImage_->SetBounds(0, 0, area->width(), area->height());
}

void TPzPreview::UpdateScrollBars() {
    const TPoint e = paperImage_->GetPageExtent(static_cast<int>(kScreenPpi));
    const TRect g = paperImage_->GetGutters();
    // The range is the extent plus both gutters: an 816-pixel sheet with gutters of 10 gives 836.
    HorzScrollBar().SetRange(e.X + g.Left + g.Right);
    VertScrollBar().SetRange(e.Y + g.Top + g.Bottom);
    FitPaperImage();
    paperImage_->Invalidate();
}

void TPzPreview::Resize() {
    TPzScrollingPageControl::Resize();
    UpdateScrollBars();
}

void TPzPreview::ScrollToPosition(long double horzPercent, long double vertPercent) {
    const auto place = [](TControlScrollBar& bar, int client, long double percent) {
        // Percent of the scrollable distance: range 1200, client 800 and 50 percent give position
        // 200.
        bar.SetPosition(RoundToInt((bar.GetRange() - client) * percent / 100));
    };
    place(HorzScrollBar(), GetClientWidth(), horzPercent);
    place(VertScrollBar(), GetClientHeight(), vertPercent);
}

void TPzPreview::CenterOnClick(int x, int y) {
    // Scrolls so the point lands at the middle of the control's full width and height.
    HorzScrollBar().SetPosition(x - GetWidth() / 2);
    VertScrollBar().SetPosition(y - GetHeight() / 2);
}

void TPzPreview::SetZoom(int value) {
    // The zoom is clamped to minZoom_..maxZoom_; the setters keep the minimum no greater than the
    // maximum.
    value = std::max(std::min(value, maxZoom_), minZoom_);
    if (value == GetZoom())
        return;
    const auto percent = [](TControlScrollBar& bar, int client) -> long double {
        const int scrollable = bar.GetRange() - client;
        return scrollable > 0 ? bar.GetPosition() * 100.0L / scrollable : 0;
    };
    const long double horz = percent(HorzScrollBar(), GetClientWidth());
    const long double vert = percent(VertScrollBar(), GetClientHeight());
    struct Restore {
        TPzPreview& preview;
        long double horz, vert;
        ~Restore() { preview.ScrollToPosition(horz, vert); }
    } restore{*this, horz, vert};
    paperImage_->SetZoom(value);
    UpdateScrollBars();
    // The empty batch runs Changed once more through EndUpdate, after the scroll ranges and the
    // image bounds are final.
    paperImage_->BeginUpdate();
    paperImage_->EndUpdate();
    MessageToControls(PZ_ZOOMCHANGED);
}

void TPzPreview::ZoomIn() {
    const int zoom = GetZoom();
    // Fixed style adds the increment and leaves the clamping to SetZoom. Variable style picks the
    // next step above the current zoom; if there is none, nothing changes.
    if (zoomStyle_ == TPzZoomStyle::pzFixedZoom) {
        SetZoom(zoom + zoomIncrement_);
        return;
    }
    for (int step : PZ_VARIABLE_ZOOM)
        if (step > zoom) {
            SetZoom(step);
            return;
        }
}

void TPzPreview::ZoomOut() {
    const int zoom = GetZoom();
    if (zoomStyle_ == TPzZoomStyle::pzFixedZoom) {
        SetZoom(zoom - zoomIncrement_);
        return;
    }
    // Scans the steps from the top for the first one below the current zoom; if there is none,
    // nothing changes.
    for (auto it = PZ_VARIABLE_ZOOM.rbegin(); it != PZ_VARIABLE_ZOOM.rend(); ++it)
        if (*it < zoom) {
            SetZoom(*it);
            return;
        }
}

namespace {

// Percent of the room (pixels) that a length (inches) takes at 96 pixels per
// inch; none for a sheet without extent.
std::optional<long double> FitRatio(int room, long double inches) {
    // The result is a ratio, not a percent; callers multiply it by 100. Example: 796 pixels of
    // room for 8.5 inches gives 796 / 816 = 0.975, so zoom 97.
    if (!(inches > 0) || !std::isfinite(inches))
        return std::nullopt;
    return room / (inches * kScreenPpi);
}

} // namespace

void TPzPreview::FitWidth() {
    const TRect g = paperImage_->GetGutters();
    // The room is the control's full width minus the gutters and 20 pixels of slack. The ratio is
    // truncated, so the page never overshoots.
    if (auto r = FitRatio(GetWidth() - g.Left - g.Right - 20, paperImage_->GetPaperSizeInch().Width))
        SetZoom(static_cast<int>(platform::Trunc(100 * *r)));
}

void TPzPreview::FitHeight() {
    const TRect g = paperImage_->GetGutters();
    if (auto r = FitRatio(GetHeight() - g.Top - g.Bottom - 20, paperImage_->GetPaperSizeInch().Height))
        SetZoom(static_cast<int>(platform::Trunc(100 * *r)));
}

void TPzPreview::FitWholePage() {
    const TRect g = paperImage_->GetGutters();
    const TPzSize paper = paperImage_->GetPaperSizeInch();
    auto w = FitRatio(GetWidth() - g.Left - g.Right - 20, paper.Width);
    auto h = FitRatio(GetHeight() - g.Top - g.Bottom - 20, paper.Height);
    // The smaller ratio wins, so both sides fit. Nothing changes if either side has no extent.
    if (w && h)
        SetZoom(static_cast<int>(platform::Trunc(100 * std::min(*w, *h))));
}

void TPzPreview::ZoomToArea(const TRect& area) {
    const int aw = std::abs(area.Right - area.Left);
    const int ah = std::abs(area.Bottom - area.Top);
    const int cw = GetClientWidth();
    const int ch = GetClientHeight();
    // An area with zero width or height, or a client with no size, leaves the view unchanged.
    if (aw == 0 || ah == 0 || cw <= 0 || ch <= 0)
        return;
    // The area's corner on the sheet, in inches, before the zoom changes.
    const int sx = HorzScrollBar().GetPosition();
    const int sy = VertScrollBar().GetPosition();
    const TPzPoint corner =
        paperImage_->XYtoInch(std::min(area.Left, area.Right) + sx, std::min(area.Top, area.Bottom) + sy);
    // The larger ratio wins so the whole area fits. Area 200 x 100 in an 800 x 600 client gives
    // max(0.25, 0.167) = 0.25, and zoom 100 becomes 400 before clamping.
    const long double r = std::max(static_cast<long double>(aw) / cw, static_cast<long double>(ah) / ch);
    const int oldZoom = GetZoom();
    SetZoom(static_cast<int>(platform::Trunc(oldZoom / r)));
    // f is the ratio actually applied after clamping, so the centring below uses the area's real
    // new size.
    const long double f = static_cast<long double>(oldZoom) / GetZoom();
    const TRect g = paperImage_->GetGutters();
    const long double scale = GetZoom() / 100.0L * kScreenPpi;
    // Scrolls so the area's corner, now at scale times its inch position plus the gutter, sits
    // where the scaled area is centred in the client.
    HorzScrollBar().SetPosition(RoundToInt(scale * corner.X) + g.Left - (cw - RoundToInt(aw / f)) / 2);
    VertScrollBar().SetPosition(RoundToInt(scale * corner.Y) + g.Top - (ch - RoundToInt(ah / f)) / 2);
}

void TPzPreview::SetMinZoom(int value) {
    if (value == minZoom_)
        return;
    // The minimum is capped at the maximum, and the current zoom is raised to it when lower.
    minZoom_ = std::min(value, maxZoom_);
    if (GetZoom() < minZoom_)
        SetZoom(minZoom_);
}

void TPzPreview::SetMaxZoom(int value) {
    if (value == maxZoom_)
        return;
    // The maximum is kept at or above the minimum, and the current zoom is lowered to it when
    // higher.
    maxZoom_ = std::max(value, minZoom_);
    if (GetZoom() > maxZoom_)
        SetZoom(maxZoom_);
}

void TPzPreview::SetGutter(int value) {
    // The same gutter is set on all four sides, then the ranges are refit.
    paperImage_->SetGutters(TRect{value, value, value, value});
    UpdateScrollBars();
}

void TPzPreview::SetCursor(TPzCursor cursor) {
    cursor_ = cursor;
    // The cursor is shown only over the paper image.
    if (paperImage_->Widget())
        paperImage_->Widget()->setCursor(PzZoomCursor(cursor));
}

QPoint TPzPreview::CursorPos() const {
    // Returns the cursor position in the viewport's coordinates.
    QScrollArea* area = ScrollArea();
    return area->viewport()->mapFromGlobal(QCursor::pos());
}

void TPzPreview::StartPanning() {
    if (panning_)
        return;
    panning_ = true;
    // Records the cursor and both scroll positions; PaperMouseMove then scrolls by the cursor's
    // distance from this start.
    panStart_ = CursorPos();
    panHorz_ = HorzScrollBar().GetPosition();
    panVert_ = VertScrollBar().GetPosition();
    // The flag pairs each override cursor with exactly one restore in StopPanning.
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
}

void TPzPreview::StopPanning() {
    if (!panning_)
        return;
    panning_ = false;
    QApplication::restoreOverrideCursor();
}

// ---- rubber band ----

void TPzPreview::DragDrawStart() {
    // The band starts at the current cursor, in paper image coordinates.
    const TPoint p = paperImage_->CalcCursorPos();
    paperImage_->DragDrawStart(p.X, p.Y);
}

void TPzPreview::DragDrawCancel() {
    paperImage_->DragDrawStop();
}

void TPzPreview::DragDrawToCanvas() {
    if (!paperImage_->GetDragDrawing())
        return;
    const TRect band = paperImage_->GetDragRect();
    const TPzRect r = paperImage_->GetDragDrawInchRect();
    // The band is stopped before drawing. A click without movement leaves the band at zero size
    // and draws nothing.
    paperImage_->DragDrawStop();
    if (band.Left == band.Right && band.Top == band.Bottom)
        return;
    const auto in = TPzMeasurement::pzInches;
    switch (paperImage_->GetDragDrawShape()) {
    case TPzDragDrawing::pzDragLine:
        // Shapes go onto the preview's canvas in inches. A band pulled backwards keeps its
        // reversed corners.
        Canvas().Line(r.Left, r.Top, r.Right, r.Bottom, in);
        break;
    case TPzDragDrawing::pzDragEllipse:
        Canvas().Ellipse(r.Left, r.Top, r.Right, r.Bottom, in);
        break;
    case TPzDragDrawing::pzDragRectangle:
        Canvas().Rectangle(r.Left, r.Top, r.Right, r.Bottom, in);
        break;
    default:
        break;
    }
}

void TPzPreview::DragDrawZoom() {
    if (!paperImage_->GetDragDrawing())
        return;
    TRect r = paperImage_->GetDragRect();
    paperImage_->DragDrawStop();
    const int sx = HorzScrollBar().GetPosition();
    const int sy = VertScrollBar().GetPosition();
    // The band is in paper image coordinates; subtracting the scroll and normalizing gives the
    // client rect that ZoomToArea expects.
    ZoomToArea(TRect{std::min(r.Left, r.Right) - sx, std::min(r.Top, r.Bottom) - sy,
                     std::max(r.Left, r.Right) - sx, std::max(r.Top, r.Bottom) - sy});
}

// ---- mouse and keys ----

void TPzPreview::PaperMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Focus is taken first so keys reach the preview after a click on the sheet.
    if (CanFocus())
        SetFocus();
    // x and y come in paper image pixels. The inherited handler gets client pixels, and the page
    // handlers get inches.
    const int cx = x - HorzScrollBar().GetPosition();
    const int cy = y - VertScrollBar().GetPosition();
    mouseDown_ = QPoint(cx, cy);
    MouseDown(button, shift, cx, cy);
    const TPzPoint p = paperImage_->XYtoInch(x, y);
    // Stored before the handlers run, so a drag started from OnObjectMouseDown takes this press as
    // its origin.
    lastPagePos_ = p;
    if (OnPageMouseDown)
        OnPageMouseDown(this, button, shift, p.X, p.Y);
    // The object handler runs only when a visible object lies under the press point.
    if (OnObjectMouseDown)
        if (TPzVisibleObject* object = PzObjectAtPos(p.X, p.Y, TPzMeasurement::pzInches))
            OnObjectMouseDown(this, button, shift, p.X, p.Y, object);
}

void TPzPreview::PaperMouseMove(TShiftState shift, int x, int y) {
    const int cx = x - HorzScrollBar().GetPosition();
    const int cy = y - VertScrollBar().GetPosition();
    MouseMove(shift, cx, cy);
    if (panning_) {
        const QPoint now = CursorPos();
        HorzScrollBar().SetPosition(panHorz_ + panStart_.x() - now.x());
        VertScrollBar().SetPosition(panVert_ + panStart_.y() - now.y());
    }
    if (draggingObject_ && selected_) {
        const TRect r = PzObjectRect(selected_);
        const int dx = cx - mouseDown_.x();
        const int dy = cy - mouseDown_.y();
        // The frame follows the mouse's offset from the press, measured against the object's
        // current rect.
        dragFrame_ = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
        paperImage_->Invalidate();
    }
    // Does nothing unless a band is being drawn.
    paperImage_->DragDrawMove(x, y);
    const TPzPoint p = paperImage_->XYtoInch(x, y);
    if (OnPageMouseMove)
        OnPageMouseMove(this, shift, p.X, p.Y);
    // Updated after OnPageMouseMove, so DragPzObjectEnd moves the object to the latest position.
    lastPagePos_ = p;
}

void TPzPreview::PaperMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Panning stops first, then any object drag ends at the release point, before the inherited
    // handler and the page handler run.
    StopPanning();
    lastPagePos_ = paperImage_->XYtoInch(x, y);
    DragPzObjectEnd();
    const int cx = x - HorzScrollBar().GetPosition();
    const int cy = y - VertScrollBar().GetPosition();
    MouseUp(button, shift, cx, cy);
    const TPzPoint p = paperImage_->XYtoInch(x, y);
    if (OnPageMouseUp)
        OnPageMouseUp(this, button, shift, p.X, p.Y);
}

void TPzPreview::KeyDown(int& key, TShiftState shift) {
    TPzScrollingPageControl::KeyDown(key, shift);
    // Only one bar is used for page keys: the vertical bar when it scrolls, otherwise the
    // horizontal one. With no scrollable bar, no key moves the view.
    TControlScrollBar* bar = nullptr;
    if (VertScrollBar().GetRange() > GetClientHeight())
        bar = &VertScrollBar();
    else if (HorzScrollBar().GetRange() > GetClientWidth())
        bar = &HorzScrollBar();
    if (!bar)
        return;
    switch (key) {
    case platform::VK_PRIOR:
        // Page Up and Page Down move ten increments on the chosen bar.
        bar->SetPosition(bar->GetPosition() - 10 * bar->GetIncrement());
        break;
    case platform::VK_NEXT:
        bar->SetPosition(bar->GetPosition() + 10 * bar->GetIncrement());
        break;
    case platform::VK_HOME:
        VertScrollBar().SetPosition(0);
        HorzScrollBar().SetPosition(0);
        break;
    case platform::VK_END:
        // End sets both bars to their full range.
        VertScrollBar().SetPosition(VertScrollBar().GetRange());
        HorzScrollBar().SetPosition(HorzScrollBar().GetRange());
        break;
    case platform::VK_LEFT:
        HorzScrollBar().SetPosition(HorzScrollBar().GetPosition() - HorzScrollBar().GetIncrement());
        break;
    case platform::VK_RIGHT:
        HorzScrollBar().SetPosition(HorzScrollBar().GetPosition() + HorzScrollBar().GetIncrement());
        break;
    case platform::VK_UP:
        VertScrollBar().SetPosition(VertScrollBar().GetPosition() - VertScrollBar().GetIncrement());
        break;
    case platform::VK_DOWN:
        VertScrollBar().SetPosition(VertScrollBar().GetPosition() + VertScrollBar().GetIncrement());
        break;
    default:
        break;
    }
}

// ---- cursors ----

QCursor PzZoomCursor(TPzCursor cursor) {
    // The default cursor is the plain arrow; every other value gets the magnifier.
    if (cursor == TPzCursor::pzDefault)
        return QCursor(Qt::ArrowCursor);
    // A magnifier: a ring with a handle, a plus or a minus inside; hot spot at
    // the ring's centre.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, true);
        // A wider white pass is drawn under the black strokes, so the cursor stays visible on both
        // dark and light backgrounds.
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(18, 18, 28, 28);
        p.drawEllipse(QPointF(11, 11), 8, 8);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(18, 18, 28, 28);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11, 11), 8, 8);
        // The horizontal bar is always drawn; only zoom-in adds the vertical bar, so every other
        // non-default value shows a minus.
        p.drawLine(7, 11, 15, 11);
        if (cursor == TPzCursor::pzZoomIn)
            p.drawLine(11, 7, 11, 15);
    }
    // The hot spot is at the ring's centre.
    return QCursor(picture, 11, 11);
}

} // namespace printengine
