#include "printengine/visual/PzControls.h"

#include <QPainter>
#include <QPalette>

namespace printengine {

using platform::Published;
using platform::TClassInfo;

const TClassInfo& TPzCustomWinControl::StaticClassInfo() {
    static const TClassInfo info{"TPzCustomWinControl", &TCustomControl::StaticClassInfo(), {}};
    return info;
}

TPzWinControl::TPzWinControl(platform::TComponent* owner) : TPzCustomWinControl(owner) {
    ApplyGround();
}

const TClassInfo& TPzWinControl::StaticClassInfo() {
    static const TClassInfo info{
        "TPzWinControl",
        &TPzCustomWinControl::StaticClassInfo(),
        {
            Published<TPzWinControl>::String("About", &TPzWinControl::GetAbout, &TPzWinControl::SetAbout),
            Published<TPzWinControl>::Enumeration<TBorderStyle>("BorderStyle", {"bsNone", "bsSingle"},
                                                                &TPzWinControl::GetBorderStyle,
                                                                &TPzWinControl::SetBorderStyle),
            Published<TPzWinControl>::Integer("Color", &TPzWinControl::GetColor, &TPzWinControl::SetColor),
            Published<TPzWinControl>::Boolean("ParentColor", &TPzWinControl::GetParentColor,
                                              &TPzWinControl::SetParentColor),
        }};
    return info;
}

void TPzWinControl::SetBorderStyle(TBorderStyle value) {
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    Invalidate();
}

void TPzWinControl::SetColor(platform::TColor value) {
    color_ = value;
    parentColor_ = false;
    ApplyGround();
}

void TPzWinControl::SetParentColor(bool value) {
    parentColor_ = value;
    ApplyGround();
}

void TPzWinControl::ApplyGround() {
    QWidget* w = Widget();
    if (!w)
        return;
    w->setAutoFillBackground(!parentColor_);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, platform::ToQColor(color_));
    w->setPalette(palette);
    w->update();
}

void TPzWinControl::Paint(QPainter& painter) {
    TPzCustomWinControl::Paint(painter);
    if (borderStyle_ != TBorderStyle::bsSingle || !Widget())
        return;
    // The sunken client edge: dark above and left, light below and right.
    const QRect r = Widget()->rect(); // right() and bottom() are the last pixels
    painter.save();
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.restore();
}

const TClassInfo& TPzCustomComboBox::StaticClassInfo() {
    static const TClassInfo info{"TPzCustomComboBox", &TComboBox::StaticClassInfo(), {}};
    return info;
}

const TClassInfo& TPzComboBox::StaticClassInfo() {
    static const TClassInfo info{
        "TPzComboBox",
        &TPzCustomComboBox::StaticClassInfo(),
        {Published<TPzComboBox>::String("About", &TPzComboBox::GetAbout, &TPzComboBox::SetAbout)}};
    return info;
}

} // namespace printengine
