/*
 * Converts between a form's state and geometry and the placement record kept in settings. Reading
 * maps each of the three window states to a show command and takes the normal rectangle. Writing
 * sets that rectangle first while the window is normal, then applies the state the show command
 * names.
 */
#include "platform/widgets/WindowPlacement.h"

namespace platform {

TWindowPlacement GetWindowPlacement(const TForm& form) {
    TWindowPlacement p;
    QWidget* w = form.Widget();
    if (!w)
        return p;
    switch (form.GetWindowState()) {
    case TWindowState::wsMinimized:
        p.ShowCmd = SW_SHOWMINIMIZED;
        break;
    case TWindowState::wsMaximized:
        p.ShowCmd = SW_SHOWMAXIMIZED;
        break;
    case TWindowState::wsNormal:
        p.ShowCmd = SW_SHOWNORMAL;
        break;
    }
    QRect r = w->normalGeometry();
    // When the normal geometry is empty, the current geometry is used instead.
    if (r.isEmpty())
        r = w->geometry();
    p.Left = r.left();
    p.Top = r.top();
    // Right and bottom are exclusive: left 10 with width 200 gives Right 210.
    p.Right = r.left() + r.width();
    p.Bottom = r.top() + r.height();
    return p;
}

void SetWindowPlacement(TForm& form, const TWindowPlacement& placement) {
    QWidget* w = form.Widget();
    if (!w)
        return;
    // An empty or inverted rectangle, such as the all-zero default, leaves the geometry alone.
    if (placement.Right > placement.Left && placement.Bottom > placement.Top) {
        // The rectangle is the normal one: set it while the window is normal.
        form.SetWindowState(TWindowState::wsNormal);
        w->setGeometry(placement.Left, placement.Top, placement.Right - placement.Left,
                       placement.Bottom - placement.Top);
    }
    switch (placement.ShowCmd) {
    case SW_HIDE:
        form.Hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        form.SetWindowState(TWindowState::wsMinimized);
        break;
    case SW_SHOWMAXIMIZED:
        form.SetWindowState(TWindowState::wsMaximized);
        break;
    // SW_SHOWNORMAL and any command not listed restore the normal state.
    default:
        form.SetWindowState(TWindowState::wsNormal);
        break;
    }
}

} // namespace platform
