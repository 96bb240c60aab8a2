/*
 * Builds the engine's windowed controls on Qt widgets: it registers their class info, including
 * the published look properties, and applies background colors and a sunken client edge.
 * TPzCustomPageControl places a QScrollArea inside its own widget, inset by the frame width. The
 * scrolled widget is a TScrollHost whose minimum size is the two scroll bars' ranges, and which
 * forwards mouse events to the control in viewport coordinates. TControlScrollBar keeps its range
 * itself and hands position and step to the matching Qt bar. Changes to range, frame width or size
 * re-lay the area through UpdateArea. LookChanged, called from the constructors, applies color and
 * border; for the scrolling control a single border becomes a two-pixel frame.
 */
#include "printengine/visual/PzControls.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace printengine {

using platform::Published;
using platform::TClassInfo;

const TClassInfo& TPzCustomWinControl::StaticClassInfo() {
    // No published properties of its own; the parent link carries the inherited ones.
    static const TClassInfo info{"TPzCustomWinControl", &TCustomControl::StaticClassInfo(), {}};
    return info;
}

namespace {

// About, BorderStyle, Color and ParentColor of a windowed component C.
template <class C> std::vector<platform::TPropInfo> LookProperties() {
    // The BorderStyle names are listed in the enumeration's order, bsNone then bsSingle.
    return {
        Published<C>::String("About", &C::GetAbout, &C::SetAbout),
        Published<C>::template Enumeration<TBorderStyle>("BorderStyle", {"bsNone", "bsSingle"},
                                                         &C::GetBorderStyle, &C::SetBorderStyle),
        Published<C>::Integer("Color", &C::GetColor, &C::SetColor),
        Published<C>::Boolean("ParentColor", &C::GetParentColor, &C::SetParentColor),
    };
}

// Pixels of the two-line sunken edge that the scrolling control keeps free around its scroll area.
constexpr int kClientEdge = 2;

} // namespace

void ApplyGround(QWidget* widget, platform::TColor color, bool parentColor) {
    if (!widget)
        return;
    // With parentColor, auto-fill is off so the parent's background shows through; the Window
    // color is set either way, so it is already in place once auto-fill is on.
    widget->setAutoFillBackground(!parentColor);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, platform::ToQColor(color));
    widget->setPalette(palette);
    widget->update();
}

// Draws a one-pixel sunken bevel, gray on top and left and white on bottom and right, on the
// rectangle's outermost pixels; save and restore keep the caller's pen.
void PaintClientEdge(QPainter& painter, const QRect& rect) {
    painter.save();
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.restore();
}

// ---- TPzWinControl ----

TPzWinControl::TPzWinControl(platform::TComponent* owner) : TPzCustomWinControl(owner) {
    LookChanged();
}

const TClassInfo& TPzWinControl::StaticClassInfo() {
    static const TClassInfo info{"TPzWinControl", &TPzCustomWinControl::StaticClassInfo(),
                                 LookProperties<TPzWinControl>()};
    return info;
}

void TPzWinControl::LookChanged() {
    ApplyGround(Widget(), GetColor(), GetParentColor());
    Invalidate();
}

void TPzWinControl::Paint(QPainter& painter) {
    TPzCustomWinControl::Paint(painter);
    // The base paints first, so the edge lies over it.
    if (GetBorderStyle() == TBorderStyle::bsSingle && Widget())
        PaintClientEdge(painter, Widget()->rect());
}

// ---- scroll bars ----

QScrollBar* TControlScrollBar::Bar() const {
    // ScrollArea throws EInvalidOperation once the area is gone, so every bar accessor throws too.
    QScrollArea* area = control_.ScrollArea();
    return orientation_ == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
}

void TControlScrollBar::SetRange(int value) {
    // A negative range becomes 0; UpdateArea then makes it the host's minimum size, which is what
    // lets the Qt bar scroll.
    range_ = std::max(0, value);
    control_.UpdateArea();
}

int TControlScrollBar::GetPosition() const {
    return Bar()->value();
}
void TControlScrollBar::SetPosition(int value) {
    Bar()->setValue(value);
}
int TControlScrollBar::GetIncrement() const {
    return Bar()->singleStep();
}
void TControlScrollBar::SetIncrement(int value) {
    // The step is at least one pixel.
    Bar()->setSingleStep(std::max(1, value));
}

bool TControlScrollBar::IsScrollBarVisible() const {
    // Decided from the stored range, not from Qt's bar: a range of 800 against a client width of
    // 600 is visible. The client size is re-laid out first.
    return range_ > (orientation_ == Qt::Horizontal ? control_.GetClientWidth() : control_.GetClientHeight());
}

// ---- TPzCustomPageControl ----

namespace {

// The scrolled area: hands mouse events to the control in client coordinates.
class TScrollHost : public QWidget {
public:
    TScrollHost(platform::TCustomControl* control, QScrollArea* area) : control_(control), area_(area) {
        // Without tracking, moves with no button held would not reach MouseMove.
        setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QPoint p = Client(e);
        control_->MouseDown(platform::MouseButtonFromQt(e->button()),
                            platform::ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint p = Client(e);
        control_->MouseMove(platform::ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint p = Client(e);
        control_->MouseUp(platform::MouseButtonFromQt(e->button()),
                          platform::ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The control sees Down, Up, Down, DblClick, Up for a double click, since Qt sends press,
        // release, double-click, release.
        mousePressEvent(e);
        control_->DblClick();
    }

private:
    // The host moves inside the viewport as it scrolls. With it scrolled 100 to the right, host x
    // 110 maps to viewport x 10, so coordinates are those of the visible client area.
    QPoint Client(QMouseEvent* e) const { return mapTo(area_->viewport(), e->position().toPoint()); }

    platform::TCustomControl* control_;
    QScrollArea* area_;
};

} // namespace

TPzCustomPageControl::TPzCustomPageControl(platform::TComponent* owner) : TCustomControl(owner) {
    scrollArea_ = new QScrollArea(Widget());
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // The host is stretched to the viewport but never below its minimum size, so the bars scroll
    // only when a range exceeds the client size.
    scrollArea_->setWidgetResizable(true);
    host_ = new TScrollHost(this, scrollArea_);
    host_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidget(host_);
    for (QScrollBar* bar : {scrollArea_->horizontalScrollBar(), scrollArea_->verticalScrollBar()}) {
        bar->setFocusPolicy(Qt::NoFocus);
        // The default step is 8 pixels.
        bar->setSingleStep(8);
    }
    UpdateArea();
}

const TClassInfo& TPzCustomPageControl::StaticClassInfo() {
    static const TClassInfo info{"TPzCustomPageControl", &TCustomControl::StaticClassInfo(), {}};
    return info;
}

QWidget* TPzCustomPageControl::ClientWidget() const {
    return host_.data();
}

QScrollArea* TPzCustomPageControl::ScrollArea() const {
    if (!scrollArea_)
        throw platform::EInvalidOperation("The scrolling control " + GetName() + " has no window any more");
    return scrollArea_.data();
}

int TPzCustomPageControl::GetClientWidth() const {
    // UpdateArea is not const, hence the cast; laying out first makes the viewport size match the
    // current frame width and ranges.
    const_cast<TPzCustomPageControl*>(this)->UpdateArea();
    return ScrollArea()->viewport()->width();
}

int TPzCustomPageControl::GetClientHeight() const {
    const_cast<TPzCustomPageControl*>(this)->UpdateArea();
    return ScrollArea()->viewport()->height();
}

void TPzCustomPageControl::SetFrameWidth(int pixels) {
    frameWidth_ = std::max(0, pixels);
    UpdateArea();
}

void TPzCustomPageControl::Resize() {
    UpdateArea();
    // The area is laid out before the base Resize runs, so it sees the new client size.
    TCustomControl::Resize();
}

void TPzCustomPageControl::UpdateArea() {
    // With any window missing, nothing is laid out.
    if (!host_ || !scrollArea_ || !Widget())
        return;
    host_->setMinimumSize(horz_.GetRange(), vert_.GetRange());
    // For a widget of 200 x 100 and a frame of 2, the area is (2, 2) to 198 x 98, that is 196 x
    // 96.
    const QRect area = Widget()->rect().adjusted(frameWidth_, frameWidth_, -frameWidth_, -frameWidth_);
    // The geometry is set only when it differs, so an unchanged layout sends no resize.
    if (scrollArea_->geometry() != area) {
        const QSize old = scrollArea_->size();
        scrollArea_->setGeometry(area);
        // A hidden window gets no resize event, yet its client size must be right.
        if (!scrollArea_->isVisible()) {
            QResizeEvent resized(area.size(), old);
            QCoreApplication::sendEvent(scrollArea_, &resized);
        }
    }
    // Lays the scrolled area and the bars out now, not at the next turn of the event loop.
    scrollArea_->setWidgetResizable(true);
}

// ---- TPzScrollingWinControl ----

TPzScrollingWinControl::TPzScrollingWinControl(platform::TComponent* owner) : TPzCustomPageControl(owner) {
    LookChanged();
}

const TClassInfo& TPzScrollingWinControl::StaticClassInfo() {
    static const TClassInfo info{"TPzScrollingWinControl", &TPzCustomPageControl::StaticClassInfo(),
                                 LookProperties<TPzScrollingWinControl>()};
    return info;
}

void TPzScrollingWinControl::LookChanged() {
    ApplyGround(Widget(), GetColor(), GetParentColor());
    // The viewport gets the same ground, so any part the host does not cover matches the control.
    ApplyGround(ScrollArea()->viewport(), GetColor(), GetParentColor());
    // bsSingle insets the area by 2, leaving room for the two bevels Paint draws; bsNone lets the
    // area fill the widget.
    SetFrameWidth(GetBorderStyle() == TBorderStyle::bsSingle ? kClientEdge : 0);
    Invalidate();
}

void TPzScrollingWinControl::Paint(QPainter& painter) {
    TPzCustomPageControl::Paint(painter);
    if (GetBorderStyle() == TBorderStyle::bsSingle && Widget()) {
        PaintClientEdge(painter, Widget()->rect());
        // A second bevel one pixel inside the first makes a two-pixel edge in the frame left free
        // by SetFrameWidth.
        PaintClientEdge(painter, Widget()->rect().adjusted(1, 1, -1, -1));
    }
}

const TClassInfo& TPzCanvasWinControl::StaticClassInfo() {
    static const TClassInfo info{"TPzCanvasWinControl", &TPzScrollingWinControl::StaticClassInfo(), {}};
    return info;
}

const TClassInfo& TPzScrollingPageControl::StaticClassInfo() {
    static const TClassInfo info{"TPzScrollingPageControl", &TPzCanvasWinControl::StaticClassInfo(), {}};
    return info;
}

const TClassInfo& TPzCustomGridPrint::StaticClassInfo() {
    static const TClassInfo info{"TPzCustomGridPrint", &TPzComponent::StaticClassInfo(), {}};
    return info;
}

const TClassInfo& TPzCustomComboBox::StaticClassInfo() {
    static const TClassInfo info{"TPzCustomComboBox", &TComboBox::StaticClassInfo(), {}};
    return info;
}

const TClassInfo& TPzComboBox::StaticClassInfo() {
    // The only property it publishes itself is About.
    static const TClassInfo info{
        "TPzComboBox",
        &TPzCustomComboBox::StaticClassInfo(),
        {Published<TPzComboBox>::String("About", &TPzComboBox::GetAbout, &TPzComboBox::SetAbout)}};
    return info;
}

} // namespace printengine
