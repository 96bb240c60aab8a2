/*
 * Connects the property saver to the Qt windows of platform::TForm objects: it reads and writes
 * window placements, hands out the form's event slots and reports exceptions. Each form method
 * first casts the component to TForm and gives false, null or nothing when that fails; the
 * placement methods also require a widget. SetPlacement fits the stored normal rectangle onto the
 * screen it overlaps most, applies it in the normal state, and then switches to the target state.
 * rsInstallFormWindow registers one static instance for the process.
 */
#include "storage/widgets/PropSaverWindow.h"

#include "platform/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <iostream>

namespace storage {

using platform::TForm;
using platform::TWindowState;

namespace {

// The screen the rectangle lies on most, else the window's own, else the first.
QRect AvailableAreaFor(const QRect& rect, QWidget* window) {
    // Overlap areas are multiplied in long long so that a large width times a large height cannot
    // overflow int. Only a strictly positive overlap selects a screen.
    QScreen* best = nullptr;
    long long bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect common = screen->availableGeometry().intersected(rect);
        long long area = common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    // Both fallbacks can be null; the empty QRect returned then makes the caller skip fitting the
    // rectangle to a screen.
    if (!best)
        best = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

} // namespace

bool TrsQtFormWindow::GetPlacement(const platform::TComponent& form, TrsWindowPlacement& placement) {
    auto* f = dynamic_cast<const TForm*>(&form);
    if (!f || !f->Widget())
        return false;
    const platform::TWindowPlacement p = platform::GetWindowPlacement(*f);
    // The order inside the braces must match the order in which TrsWindowPlacement takes its
    // fields.
    placement = {p.Flags, p.ShowCmd, p.MinX, p.MinY, p.MaxX, p.MaxY, p.Left, p.Top, p.Right, p.Bottom};
    return true;
}

bool TrsQtFormWindow::IsVisible(const platform::TComponent& form) {
    auto* f = dynamic_cast<const TForm*>(&form);
    return f && f->Widget() && f->Widget()->isVisible();
}

void TrsQtFormWindow::SetPlacement(platform::TComponent& form, const TrsWindowPlacement& placement,
                                   TrsWindowStateChange state) {
    auto* f = dynamic_cast<TForm*>(&form);
    QWidget* window = f ? f->Widget() : nullptr;
    if (!window)
        return;
    // When the normal geometry is empty, the present geometry supplies the fallback size.
    QRect current = window->normalGeometry();
    if (current.isEmpty())
        current = window->geometry();
    // Differences are taken in long long because Right minus Left of two ints can exceed the int
    // range. A zero or negative size keeps the window's present size: Left 100 and Right 50 give
    // -50, which is replaced by the current width.
    long long width = static_cast<long long>(placement.Right) - placement.Left;
    long long height = static_cast<long long>(placement.Bottom) - placement.Top;
    if (width <= 0 || height <= 0) {
        width = current.width();
        height = current.height();
    }
    // Far beyond any screen: kept within a range where the rectangle's edges cannot overflow.
    const long long kFar = 1 << 24;
    long long left = std::clamp<long long>(placement.Left, -kFar, kFar);
    long long top = std::clamp<long long>(placement.Top, -kFar, kFar);
    width = std::min(width, kFar);
    height = std::min(height, kFar);
    const QRect area = AvailableAreaFor(QRect(static_cast<int>(left), static_cast<int>(top),
                                              static_cast<int>(width), static_cast<int>(height)),
                                        window);
    if (!area.isEmpty()) {
        width = std::clamp<long long>(width, 1, area.width());
        height = std::clamp<long long>(height, 1, area.height());
        // Width is clamped first, so the upper bound is never below the lower one. With an area at
        // 0 that is 1920 wide and a width of 800, left is limited to 0..1120, and a stored 1500
        // becomes 1120.
        left = std::clamp<long long>(left, area.left(), area.left() + area.width() - width);
        top = std::clamp<long long>(top, area.top(), area.top() + area.height() - height);
    }
    // Needed when no screen area was found and the clamps above were skipped, because a fallback
    // size taken from the window can be zero.
    width = std::max<long long>(width, 1);
    height = std::max<long long>(height, 1);

    // Keep leaves the form's present state as the target.
    TWindowState target = f->GetWindowState();
    switch (state) {
    case TrsWindowStateChange::Keep:
        break;
    case TrsWindowStateChange::Normal:
        target = TWindowState::wsNormal;
        break;
    case TrsWindowStateChange::Minimized:
        target = TWindowState::wsMinimized;
        break;
    case TrsWindowStateChange::Maximized:
        target = TWindowState::wsMaximized;
        break;
    }
    // If the state changes below leave a previously hidden window visible, it is hidden again, so
    // restoring a placement does not show a window.
    const bool wasVisible = window->isVisible();
    // The rectangle is the normal one: it is set while the window is normal.
    f->SetWindowState(TWindowState::wsNormal);
    window->setGeometry(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                        static_cast<int>(height));
    f->SetWindowState(target);
    if (!wasVisible && window->isVisible())
        window->hide();
    window->update();
}

// Returns the address of the form's handler slot so the caller can read or assign it. Any other
// event gives null.
platform::TNotifyEvent* TrsQtFormWindow::FormEvent(platform::TComponent& form, TrsFormEvent event) {
    auto* f = dynamic_cast<TForm*>(&form);
    if (!f)
        return nullptr;
    switch (event) {
    case TrsFormEvent::feCreate:
        return &f->OnCreate;
    case TrsFormEvent::feShow:
        return &f->OnShow;
    case TrsFormEvent::feDestroy:
        return &f->OnDestroy;
    default:
        return nullptr;
    }
}

TrsCloseQueryEvent* TrsQtFormWindow::FormCloseQuery(platform::TComponent& form) {
    auto* f = dynamic_cast<TForm*>(&form);
    return f ? &f->OnCloseQuery : nullptr;
}

// Without an application object the message goes to standard error instead.
void TrsQtFormWindow::ShowException(const std::exception& error) {
    if (platform::Application)
        platform::Application->HandleException(nullptr, error);
    else
        std::cerr << "Settings not loaded or saved: " << error.what() << "\n";
}

// The function-local static lives until the process ends, so the pointer given to SetFormWindow
// stays valid. Calling this again registers the same instance again.
void rsInstallFormWindow() {
    static TrsQtFormWindow window;
    SetFormWindow(&window);
}

} // namespace storage
