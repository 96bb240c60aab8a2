/*
 * Paints the image view's picture: any change the view reports repaints the pane, and Paint fills
 * the window colour, then draws the bitmap, smoothly scaled, in the rectangle FitRect gives.
 */
#include "app/StillImagePane.h"

#include <QPainter>
#include <QPalette>

TStillImagePane::TStillImagePane(platform::TComponent* owner)
    : TCustomControl(owner), view_(new platform::TImageView(this)) {
    view_->OnChange = [this](platform::TObject*) { Invalidate(); };
}

// Example: 800x600 in a 400x400 pane scales to 400x300 at (0, 50); 100x50 stays 100x50 at (150,
// 175); the 1x1 floor keeps a very thin picture visible.
QRect TStillImagePane::FitRect(QSize picture, QSize pane) {
    if (picture.isEmpty() || pane.isEmpty())
        return {};
    QSize size = picture;
    if (size.width() > pane.width() || size.height() > pane.height())
        size = picture.scaled(pane, Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    return QRect(QPoint((pane.width() - size.width()) / 2, (pane.height() - size.height()) / 2), size);
}

void TStillImagePane::Paint(QPainter& painter) {
    const QWidget* widget = Widget();
    if (!widget)
        return;
    painter.fillRect(widget->rect(), widget->palette().color(QPalette::Window));
    const QImage& picture = view_->Bitmap();
    const QRect target = FitRect(picture.size(), widget->size());
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}
