#pragma once
// The property saver's access to a form's window: the window placement of a
// platform::TForm, restored inside a visible screen with a size that is never
// zero or negative.

#include "storage/PropSaver.h"

namespace storage {

class TrsQtFormWindow : public TrsFormWindow {
public:
    bool GetPlacement(const platform::TComponent& form, TrsWindowPlacement& placement) override;
    bool IsVisible(const platform::TComponent& form) override;
    void SetPlacement(platform::TComponent& form, const TrsWindowPlacement& placement,
                      TrsWindowStateChange state) override;
    // OnCreate, OnShow and OnDestroy; a form here has no activate,
    // deactivate or hide event.
    platform::TNotifyEvent* FormEvent(platform::TComponent& form, TrsFormEvent event) override;
    TrsCloseQueryEvent* FormCloseQuery(platform::TComponent& form) override;
    // The application's exception handler, while there is an application.
    void ShowException(const std::exception& error) override;
};

// Makes every property saver of the process reach windows through a
// TrsQtFormWindow; the program calls it once after the application exists.
void rsInstallFormWindow();

} // namespace storage
