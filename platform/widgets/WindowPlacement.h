#pragma once
// A form's window placement as the settings file keeps it: flags, show command,
// minimized and maximized positions and the normal (restored) rectangle.

#include "platform/widgets/Forms.h"

namespace platform {

// Show commands, with the values the platform has always used.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
};

struct TWindowPlacement {
    int Flags = 0;
    int ShowCmd = SW_SHOWNORMAL;
    int MinX = -1, MinY = -1, MaxX = -1, MaxY = -1;
    // The normal rectangle: right and bottom exclusive.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

TWindowPlacement GetWindowPlacement(const TForm& form);
// Restores the normal rectangle (when it is not empty) and the state the show
// command names; SW_HIDE hides the window, the others leave its visibility alone.
void SetWindowPlacement(TForm& form, const TWindowPlacement& placement);

} // namespace platform
