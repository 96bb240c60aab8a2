/*
 * Base controls over Qt widgets. Free functions translate Qt keys, modifiers and mouse buttons
 * into virtual-key codes and shift states. TControl wraps one QWidget and maps its properties onto
 * it, and it keeps the parent link that TWinControl mirrors in its controls_ list. TCustomControl
 * creates a TControlWidget that turns Qt events into calls of its virtual methods, which fire the
 * On* events. A control's popup menu is reached through an event filter installed on its widget
 * the first time a menu is set. The destructors cut these links in a fixed order before the widget
 * is freed.
 */
#include "platform/widgets/Controls.h"

#include "platform/gui/Graphics.h"
#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/Menus.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace platform {

// Keys outside this table give 0, which keyPressEvent and keyReleaseEvent treat as having no
// virtual key. Return and keypad Enter both give VK_RETURN.
int VirtualKeyFromQt(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // same codes as the ASCII digits and capitals
    return 0;
}

// The modifiers and the mouse buttons are merged into one set; the Meta key is not mapped.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Any other button maps to the left button.
TMouseButton MouseButtonFromQt(Qt::MouseButton button) {
    if (button == Qt::RightButton)
        return TMouseButton::mbRight;
    if (button == Qt::MiddleButton)
        return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}

namespace {

// Shows a control's popup menu for a right click or the menu key on its widget,
// before the widget's own context menu.
class TContextPopupFilter : public QObject {
public:
    // The filter is a child of the widget; control_ is not owned.
    TContextPopupFilter(QObject* parent, TControl* control) : QObject(parent), control_(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only context-menu events are taken. Returning false when the control shows no menu lets
        // the widget's own context menu appear.
        if (event->type() != QEvent::ContextMenu)
            return QObject::eventFilter(watched, event);
        // Global coordinates, because Popup places the menu on the screen.
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        if (!control_->DoContextPopup(at.x(), at.y()))
            return false;
        event->accept();
        return true;
    }

private:
    TControl* control_;
};

} // namespace

// TControl

const TClassInfo& TControl::StaticClassInfo() {
    using P = Published<TControl>;
    // Font has a getter only: it is streamed as a sub-object of the control.
    static const TClassInfo info{"TControl",
                                 &TComponent::StaticClassInfo(),
                                 {
                                     P::Integer("Left", &TControl::GetLeft, &TControl::SetLeft),
                                     P::Integer("Top", &TControl::GetTop, &TControl::SetTop),
                                     P::Integer("Width", &TControl::GetWidth, &TControl::SetWidth),
                                     P::Integer("Height", &TControl::GetHeight, &TControl::SetHeight),
                                     P::Boolean("Visible", &TControl::GetVisible, &TControl::SetVisible),
                                     P::Boolean("Enabled", &TControl::GetEnabled, &TControl::SetEnabled),
                                     P::String("Hint", &TControl::GetHint, &TControl::SetHint),
                                     P::Boolean("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint),
                                     P::Class<TPopupMenu>("PopupMenu", &TPopupMenu::StaticClassInfo,
                                                          &TControl::GetPopupMenu, &TControl::SetPopupMenu),
                                     P::SubObject("Font", &TFont::StaticClassInfo, &TControl::GetFont),
                                 }};
    return info;
}

namespace {

// The widget's font as a TFont (size in points at 96 pixels per inch).
void FontFromWidget(const QFont& from, TFont& to) {
    to.SetName(from.family().toStdString());
    // A Qt font has either a point size or a pixel size. A pixel-sized font goes in as a negative
    // Height.
    if (from.pointSize() > 0)
        to.SetSize(from.pointSize());
    else if (from.pixelSize() > 0)
        to.SetHeight(-from.pixelSize());
    TFontStyles style;
    if (from.bold())
        style.Include(TFontStyle::fsBold);
    if (from.italic())
        style.Include(TFontStyle::fsItalic);
    if (from.underline())
        style.Include(TFontStyle::fsUnderline);
    if (from.strikeOut())
        style.Include(TFontStyle::fsStrikeOut);
    to.SetStyle(style);
}

// Starting from the widget's current font keeps the attributes TFont does not carry.
QFont WidgetFont(const TFont& font, QFont base) {
    base.setFamily(QString::fromStdString(font.GetName()));
    // The point size is kept at 1 or more; a size of 0 becomes 1.
    base.setPointSize(std::max(1, std::abs(font.GetSize())));
    base.setBold(font.GetStyle().Contains(TFontStyle::fsBold));
    base.setItalic(font.GetStyle().Contains(TFontStyle::fsItalic));
    base.setUnderline(font.GetStyle().Contains(TFontStyle::fsUnderline));
    base.setStrikeOut(font.GetStyle().Contains(TFontStyle::fsStrikeOut));
    return base;
}

} // namespace

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), widget_(widget), font_(std::make_unique<TFont>()) {
    RegisterControlWidget(this, widget);
    // The font is read before OnChange is set, so copying the widget's font does not write back to
    // the widget.
    if (widget)
        FontFromWidget(widget->font(), *font_);
    // Each TFont change reapplies the whole font onto the widget.
    font_->OnChange = [this](TObject*) {
        if (widget_)
            widget_->setFont(WidgetFont(*font_, widget_->font()));
    };
}

TControl::~TControl() {
    // Nothing may find this half-destroyed control through its widget any more.
    RegisterControlWidget(nullptr, widget_.data());
    // Owned components first: some of them may sit on this control's widget.
    DestroyComponents();
    // Leaving the parent's list keeps the parent from touching a freed child.
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // After Detach, events still arriving at the widget no longer call into this control.
    if (auto* tw = dynamic_cast<TControlWidget*>(widget_.data()))
        tw->Detach();
    // The filter goes before the widget that is its parent. Deleting the widget also deletes its
    // child widgets.
    delete contextFilter_.data();
    delete widget_.data();
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    popupMenu_ = menu;
    // The link stays when the menu changes: another link between the two may need it.
    if (menu)
        menu->FreeNotification(this);
    // The filter is installed once, on the first non-null menu. Later, with no menu,
    // DoContextPopup returns false.
    if (menu && widget_ && !contextFilter_) {
        contextFilter_ = new TContextPopupFilter(widget_.data(), this);
        widget_->installEventFilter(contextFilter_.data());
    }
}

bool TControl::DoContextPopup(int screenX, int screenY) {
    // Returns false when the control shows no menu, so the caller lets the default handling run.
    if (!popupMenu_ || !popupMenu_->GetAutoPopup())
        return false;
    // Set before Popup, so the menu's handlers can tell which control opened it.
    popupMenu_->SetPopupComponent(this);
    popupMenu_->Popup(screenX, screenY);
    return true;
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // FreeNotification in SetPopupMenu brings this call when the menu is freed, so no dangling
    // pointer stays.
    if (operation == TOperation::opRemove && component == popupMenu_)
        popupMenu_ = nullptr;
}

void TControl::SetName(const std::string& name) {
    TComponent::SetName(name);
    if (widget_)
        widget_->setObjectName(QString::fromStdString(name));
}

void TControl::SetParent(TWinControl* parent) {
    // Setting the same parent again does nothing, so a control is never listed twice in controls_.
    if (parent == parent_)
        return;
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    if (parent_)
        parent_->controls_.push_back(this);
    if (widget_) {
        // The widget goes into the parent's ClientWidget. A child added to a shown widget stays
        // hidden until it is shown, hence the show below.
        widget_->setParent(parent_ ? parent_->ClientWidget() : nullptr);
        if (parent_ && visible_)
            widget_->show();
    }
}

// Positions are relative to the parent widget; without a widget, every size and position reads as
// 0.
int TControl::GetLeft() const { return widget_ ? widget_->x() : 0; }
int TControl::GetTop() const { return widget_ ? widget_->y() : 0; }
int TControl::GetWidth() const { return widget_ ? widget_->width() : 0; }
int TControl::GetHeight() const { return widget_ ? widget_->height() : 0; }
// Each setter passes the other three current values to SetBounds.
void TControl::SetLeft(int value) { SetBounds(value, GetTop(), GetWidth(), GetHeight()); }
void TControl::SetTop(int value) { SetBounds(GetLeft(), value, GetWidth(), GetHeight()); }
void TControl::SetWidth(int value) { SetBounds(GetLeft(), GetTop(), value, GetHeight()); }
void TControl::SetHeight(int value) { SetBounds(GetLeft(), GetTop(), GetWidth(), value); }

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes are clamped to 0.
    if (widget_)
        widget_->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void TControl::SetVisible(bool value) {
    visible_ = value;
    // A control without a parent is shown when it gets one (or, for a form, by Show).
    if (widget_ && (parent_ || !value || widget_->isWindow()))
        widget_->setVisible(value);
}

// The control's own flag, whatever its parents say.
bool TControl::GetEnabled() const { return widget_ && !widget_->testAttribute(Qt::WA_ForceDisabled); }

// Disabling a parent disables its Qt children without setting their own flag, so GetEnabled still
// reports them as enabled.
void TControl::SetEnabled(bool value) {
    if (widget_)
        widget_->setEnabled(value);
}

void TControl::SetHint(const std::string& value) {
    // The tooltip also serves as the hint: HintOfWidget reads it, so hint_ and the tooltip must
    // stay equal.
    hint_ = value;
    if (widget_)
        widget_->setToolTip(QString::fromStdString(value));
}

// update only schedules a paint, while Repaint paints at once.
void TControl::Invalidate() {
    if (widget_)
        widget_->update();
}

void TControl::Repaint() {
    if (widget_)
        widget_->repaint();
}

// TWinControl

const TClassInfo& TWinControl::StaticClassInfo() {
    static const TClassInfo info{"TWinControl", &TControl::StaticClassInfo(), {}};
    return info;
}

TWinControl::~TWinControl() {
    // Owned components go first. The children that remain lose their parent pointer, so their
    // SetParent and destructor do not touch this freed list. TControl's destructor then deletes
    // the widget.
    DestroyComponents();
    for (TControl* child : controls_)
        child->parent_ = nullptr;
    controls_.clear();
}

bool TWinControl::Focused() const { return widget_ && widget_->hasFocus(); }

// Needs both enabled and visible, as Qt reports them, parents included.
bool TWinControl::CanFocus() const { return widget_ && widget_->isEnabled() && widget_->isVisible(); }

void TWinControl::SetFocus() {
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

// TCustomControl

const TClassInfo& TCustomControl::StaticClassInfo() {
    static const TClassInfo info{"TCustomControl", &TWinControl::StaticClassInfo(), {}};
    return info;
}

// The widget is created here because TControlWidget needs this. The base class got null, so it
// registered nothing and font_ keeps TFont's defaults rather than the widget's font.
TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner, nullptr) {
    auto* w = new TControlWidget(this);
    // StrongFocus takes focus by both Tab and click. Mouse tracking makes MouseMove fire with no
    // button held.
    w->setFocusPolicy(Qt::StrongFocus);
    w->setMouseTracking(true);
    widget_ = w;
    RegisterControlWidget(this, w);
}

TCustomControl::TCustomControl(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {}

// The default ignores the painter and leaves drawing to OnPaint.
void TCustomControl::Paint(QPainter&) {
    if (OnPaint)
        OnPaint(this);
}

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TCustomControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

// key is passed by reference. A handler that sets it to 0 consumes the key, and keyPressEvent then
// stops.
void TCustomControl::KeyDown(int& key, TShiftState shift) {
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TCustomControl::KeyUp(int& key, TShiftState shift) {
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

// Setting key to 0 consumes the character.
void TCustomControl::KeyPress(char& key) {
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TCustomControl::Resize() {
    if (OnResize)
        OnResize(this);
}

void TCustomControl::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TCustomControl::DoExit() {
    if (OnExit)
        OnExit(this);
}

// TControlWidget

void TControlWidget::paintEvent(QPaintEvent*) {
    // control_ is null after Detach, so events arriving during destruction do nothing.
    if (!control_)
        return;
    QPainter painter(this);
    control_->Paint(painter);
}

void TControlWidget::mousePressEvent(QMouseEvent* e) {
    if (!control_)
        return;
    // The position is a floating-point point in Qt, rounded to whole pixels here.
    QPoint p = e->position().toPoint();
    control_->MouseDown(MouseButtonFromQt(e->button()), ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
}

void TControlWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!control_)
        return;
    QPoint p = e->position().toPoint();
    control_->MouseMove(ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!control_)
        return;
    QPoint p = e->position().toPoint();
    control_->MouseUp(MouseButtonFromQt(e->button()), ShiftStateFromQt(e->modifiers(), e->buttons()), p.x(), p.y());
    // A click fires only for a left release inside the widget; releasing at (-3, 5) fires none.
    // control_ is checked again, since the MouseUp handler can detach it.
    if (e->button() == Qt::LeftButton && rect().contains(p) && control_ && control_->OnClick)
        control_->OnClick(control_);
}

void TControlWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!control_)
        return;
    // Qt delivers the second press as a double-click, so it also counts as a MouseDown before
    // DblClick.
    mousePressEvent(e);
    if (control_)
        control_->DblClick();
}

void TControlWidget::keyPressEvent(QKeyEvent* e) {
    if (!control_)
        return;
    int key = VirtualKeyFromQt(e->key());
    if (key) {
        control_->KeyDown(key, ShiftStateFromQt(e->modifiers()));
        // The handler consumed the key, or control_ was detached during it.
        if (!key || !control_)
            return;
    }
    QString text = e->text();
    // Only single ASCII characters reach KeyPress. Typing a sends KeyDown with 'A', then KeyPress
    // with 'a'.
    if (text.size() == 1 && text[0].unicode() < 0x80) {
        char c = static_cast<char>(text[0].unicode());
        control_->KeyPress(c);
        if (!c)
            return;
    }
    // Keys not consumed go to QWidget, which passes them on as unhandled.
    QWidget::keyPressEvent(e);
}

void TControlWidget::keyReleaseEvent(QKeyEvent* e) {
    if (!control_)
        return;
    int key = VirtualKeyFromQt(e->key());
    // Keys with no virtual code fire no KeyUp.
    if (key)
        control_->KeyUp(key, ShiftStateFromQt(e->modifiers()));
}

void TControlWidget::resizeEvent(QResizeEvent*) {
    if (control_)
        control_->Resize();
}

void TControlWidget::focusInEvent(QFocusEvent* e) {
    // The base handler runs before OnEnter.
    QWidget::focusInEvent(e);
    if (control_)
        control_->DoEnter();
}

void TControlWidget::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (control_)
        control_->DoExit();
}

} // namespace platform
