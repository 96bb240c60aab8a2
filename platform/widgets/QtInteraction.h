#pragma once
// Message boxes and dialogs shown with Qt, for a program with a display.

#include "platform/core/UserInteraction.h"

class QWidget;

namespace platform {

class TQtInteraction : public TUserInteraction {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override;
    bool PrintDialog(TPrintDialogRequest& request) override;
};

// "Ini files (*.ini)|*.ini|All files (*.*)|*.*" -> "Ini files (*.ini);;All files (*.*)"
std::string QtFileFilter(const std::string& filter);

} // namespace platform
