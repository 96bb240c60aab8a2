/*
 * Two painted controls for the "Print" tab: a preview area of at least 60 by 60 pixels filled with
 * the palette's mid colour and centred "Print preview", and a strip of StripHeight pixels filled
 * with the button colour inside a dark frame.
 */
#include "app/PreviewPlaceholder.h"

#include <QPainter>
#include <QPalette>

TPzPreviewPlaceholder::TPzPreviewPlaceholder(platform::TComponent* owner) : TCustomControl(owner) {
    Widget()->setMinimumSize(60, 60);
}

void TPzPreviewPlaceholder::Paint(QPainter& painter) {
    const QWidget* widget = Widget();
    painter.fillRect(widget->rect(), widget->palette().color(QPalette::Mid));
    painter.setPen(widget->palette().color(QPalette::Text));
    painter.drawText(widget->rect(), Qt::AlignCenter, QStringLiteral("Print preview"));
}

TPzPageNavigatorPlaceholder::TPzPageNavigatorPlaceholder(platform::TComponent* owner)
    : TCustomControl(owner) {
    Widget()->setFixedHeight(StripHeight);
}

void TPzPageNavigatorPlaceholder::Paint(QPainter& painter) {
    const QWidget* widget = Widget();
    painter.fillRect(widget->rect(), widget->palette().color(QPalette::Button));
    painter.setPen(widget->palette().color(QPalette::Dark));
    // Shrinking the rectangle by one keeps the frame's right and bottom lines inside the widget.
    painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
}
