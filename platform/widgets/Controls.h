#pragma once
// Visible components over Qt widgets.
//
// A control is a component that owns one QWidget. The component tree (owner)
// decides lifetime; the widget tree (parent) decides where a control shows. A
// control frees its owned components before its widget, so a child widget is
// never freed twice, and a widget that Qt has already freed is never touched.

#include "platform/core/Classes.h"

#include <memory>

#include <QPointer>
#include <QWidget>

class QPainter;

namespace platform {

class TPopupMenu;
class TWinControl;
class TFont;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Shift state bits.
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
// Key codes are the platform's virtual keys (VK_PRIOR ...); setting key to 0 consumes it.
using TKeyEvent = std::function<void(TObject* sender, int& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

// Virtual key codes used by the program's key handlers.
enum : int {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
    VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_F1 = 0x70,
};
// Qt's key code to the virtual key (0 when there is none).
int VirtualKeyFromQt(int qtKey);
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

class TControl : public TComponent {
public:
    // Takes ownership of the widget.
    TControl(TComponent* owner, QWidget* widget);
    ~TControl() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Null only once Qt has freed the widget with its parent.
    QWidget* Widget() const { return widget_.data(); }

    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int GetLeft() const;
    int GetTop() const;
    int GetWidth() const;
    int GetHeight() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    virtual void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return GetWidth(); }
    int ClientHeight() const { return GetHeight(); }

    bool GetVisible() const { return visible_; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    virtual bool GetEnabled() const;
    virtual void SetEnabled(bool value);

    const std::string& GetHint() const { return hint_; }
    void SetHint(const std::string& value);
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }

    // The font the widget shows; a change to it is a change of the widget's font.
    TFont* GetFont() const { return font_.get(); }

    // Caption or text, whichever the control shows.
    virtual std::string GetText() const { return text_; }
    virtual void SetText(const std::string& value) { text_ = value; }

    void Invalidate();
    void Repaint();

    // The menu a right click or the menu key on this control shows (in place of
    // the widget's own context menu); not owned, dropped when it is freed.
    TPopupMenu* GetPopupMenu() const { return popupMenu_; }
    virtual void SetPopupMenu(TPopupMenu* menu);
    // Shows the popup menu for this control at the screen point; false when
    // there is none to show.
    bool DoContextPopup(int screenX, int screenY);

    TNotifyEvent OnClick;
    TNotifyEvent OnResize;

    // Also names the widget, so tests and style sheets find it.
    void SetName(const std::string& name) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    QPointer<QWidget> widget_;

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    std::string hint_;
    bool showHint_ = false;
    std::string text_;
    TPopupMenu* popupMenu_ = nullptr;
    QPointer<QObject> contextFilter_;
    std::unique_ptr<TFont> font_;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    // Frees the owned components while the child list still exists, then lets
    // go of children owned elsewhere.
    ~TWinControl() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }

    // Where child controls are placed (a form's client area).
    virtual QWidget* ClientWidget() const { return Widget(); }

    bool Focused() const;
    bool CanFocus() const;
    void SetFocus();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

private:
    friend class TControl;
    std::vector<TControl*> controls_;
};

// A control that paints itself and takes mouse and key events through virtual
// handlers, as a hand-drawn control of the class library does.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    // For subclasses that bring their own widget (it must forward its events).
    TCustomControl(TComponent* owner, QWidget* widget);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Called from the widget's events; the defaults fire the On... events.
    virtual void Paint(QPainter& painter);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DblClick();
    virtual void KeyDown(int& key, TShiftState shift);
    virtual void KeyUp(int& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void Resize();
    virtual void DoEnter();
    virtual void DoExit();

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnPaint;
};

// Forwards a plain QWidget's events to its TCustomControl.
class TControlWidget : public QWidget {
public:
    explicit TControlWidget(TCustomControl* control) : control_(control) {}
    void Detach() { control_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TCustomControl* control_;
};

// Mouse button of a Qt event.
TMouseButton MouseButtonFromQt(Qt::MouseButton button);

} // namespace platform
