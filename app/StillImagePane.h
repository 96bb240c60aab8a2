#pragma once
// The picture pane of the "Still Images" tab: shows its image view's picture
// centred, shrunk to fit when it is larger than the pane, never enlarged.

#include "platform/gui/ImageView.h"
#include "platform/widgets/Controls.h"

#include <QRect>

class TStillImagePane : public platform::TCustomControl {
public:
    explicit TStillImagePane(platform::TComponent* owner);

    platform::TImageView& View() { return *view_; }
    const platform::TImageView& View() const { return *view_; }

    void Paint(QPainter& painter) override;

    // Where a picture of that size is drawn in a pane of that size.
    static QRect FitRect(QSize picture, QSize pane);

private:
    platform::TImageView* view_; // owned as a component
};
