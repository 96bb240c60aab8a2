#pragma once
// Application-wide events: the hint of the control under the mouse.
//
// When the mouse enters a widget, the application's hint becomes the Hint of
// the nearest control at or above it (empty when none has one); a highlighted
// menu item's Hint does the same. Each change is reported through the OnHint
// event of every TApplicationEvents, so a main window can show hints in its
// status bar. A control's hint shows as a tooltip only while its ShowHint is on.

#include "platform/core/Classes.h"

class QWidget;

namespace platform {

class TControl;

class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(TComponent* owner);
    ~TApplicationEvents() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Fired whenever the application's hint changes.
    TNotifyEvent OnHint;
};

// The application's current hint.
const std::string& ApplicationHint();
// Sets the hint; the OnHint events fire when it changed.
void SetApplicationHint(const std::string& hint);

// Ties a widget to its control, so hints and tooltips find it.
void RegisterControlWidget(TControl* control, QWidget* widget);
// The control of a widget or of its nearest registered parent, or null.
TControl* ControlOfWidget(QWidget* widget);

} // namespace platform
