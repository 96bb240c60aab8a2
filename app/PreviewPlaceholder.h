#pragma once
// Stand-ins for the preview control and its page navigator on the "Print" tab:
// they take the place, the size and the calls the real controls will have, so
// the real ones drop in by changing the members' types. The real preview is
// set to zoom 12, half-inch margins drawn as dotted silver lines and no border,
// with OnOrientationChanged bound to PzPreviewOrientationChanged; the navigator
// shows the zoom in, zoom out, actual size, fit width, fit height and fit whole
// page buttons.

#include "platform/widgets/Controls.h"

class TPzPreviewPlaceholder : public platform::TCustomControl {
public:
    explicit TPzPreviewPlaceholder(platform::TComponent* owner);

    void Paint(QPainter& painter) override;

    // The calls the window makes on the preview.
    void FitWholePage() {}
};

// The strip of navigation and zoom buttons under the preview.
class TPzPageNavigatorPlaceholder : public platform::TCustomControl {
public:
    explicit TPzPageNavigatorPlaceholder(platform::TComponent* owner);

    void Paint(QPainter& painter) override;

    static constexpr int StripHeight = 28;
};
