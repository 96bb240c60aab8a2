#pragma once
// Message boxes and dialogs shown with Qt, for a program with a display.

#include "platform/core/UserInteraction.h"

#include <functional>
#include <memory>

class QWidget;

namespace platform {

class TQtInteraction : public TUserInteraction {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override;
    bool PrintDialog(TPrintDialogRequest& request) override;
    void UpdateResultDialog(const TUpdateResultRequest& request) override;
    bool OpenWebPage(const std::string& url) override;
    // The window shows a busy cursor at once and, after a moment, a small
    // window with a Cancel button; events are handled while it waits.
    void BeginWait(const std::string& text) override;
    bool ContinueWait() override;
    void EndWait() override;

private:
    struct Wait;
    std::shared_ptr<Wait> wait_;
    int waitDepth_ = 0;
};

// The dialog that UpdateResultDialog runs (the update checker's widgets put
// theirs in place); without one a message box shows the texts.
void SetUpdateResultDialog(std::function<void(const TUpdateResultRequest&)> dialog);

// "Ini files (*.ini)|*.ini|All files (*.*)|*.*" -> "Ini files (*.ini);;All files (*.*)"
std::string QtFileFilter(const std::string& filter);

} // namespace platform
