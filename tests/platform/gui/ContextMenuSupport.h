#pragma once
// Popup menus as a person meets them: a right click delivered to the window (Qt
// turns it into a context menu event for the widget under the mouse), keys on
// the open menu, and a picture of the screen when one is asked for.

#include "platform/widgets/Controls.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

namespace testsupport {

// A right click in the middle of the control; false when its window is not shown.
inline bool RightClick(platform::TControl& control) {
    QWidget* w = control.Widget();
    QWindow* window = w ? w->window()->windowHandle() : nullptr;
    if (!window)
        return false;
    const QPointF at = w->mapTo(w->window(), QPointF(w->width() / 2.0, w->height() / 2.0));
    const QPointF global = w->window()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

// Chooses the first entry of an open menu with Down and Return.
inline void ChooseFirstEntry(QMenu* menu) {
    for (const int key : {int(Qt::Key_Down), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
    }
}

// Saves the whole screen as `name` in the folder TESSALY_SHOT_DIR names (for a
// person to look at, under xvfb-run with QT_QPA_PLATFORM=xcb); nothing without it.
inline void TakeScreenIfAsked(const std::string& name) {
    const char* folder = std::getenv("TESSALY_SHOT_DIR");
    if (!folder || !*folder)
        return;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QString::fromStdString(std::string(folder) + "/" + name));
}

} // namespace testsupport
