#pragma once
// File and print dialogs. Execute goes through the user-interaction seam
// (platform/core/UserInteraction.h), so tests script the answers and a run
// without a display never waits.

#include "platform/core/Classes.h"
#include "platform/core/UserInteraction.h"

#include <string>
#include <vector>

namespace platform {

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Shows the dialog; true when the user chose a file, which FileName then holds.
    virtual bool Execute();

    const std::string& GetInitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& value) { initialDir_ = value; }
    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    // "Project Files (*.ini)|*.ini|All Files (*.*)|*.*"
    const std::string& GetFilter() const { return filter_; }
    void SetFilter(const std::string& value) { filter_ = value; }
    // Added to a typed name without extension, with or without its leading '.'.
    const std::string& GetDefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& value) { defaultExt_ = value; }
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }

    // Save dialogs ask before replacing a file only when this is on.
    bool OverwritePrompt = false;

protected:
    TFileDialogRequest Request() const;
    bool Accept(const std::optional<std::string>& chosen);

private:
    std::string initialDir_, fileName_, filter_, defaultExt_, title_;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool Execute() override;
};

// The printer set-up dialog. The caller fills Printers and PrinterIndex (-1:
// the default printer) before Execute and reads the choice back after it.
class TPrintDialog : public TComponent {
public:
    explicit TPrintDialog(TComponent* owner) : TComponent(owner) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // True when confirmed; a cancelled dialog changes nothing.
    bool Execute();

    std::vector<std::string> Printers;
    int PrinterIndex = -1;

    int GetCopies() const { return copies_; }
    void SetCopies(int value) { copies_ = value < 1 ? 1 : value; }
    bool GetCollate() const { return collate_; }
    void SetCollate(bool value) { collate_ = value; }
    // Page range settings, kept for the caller.
    int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;

private:
    int copies_ = 1;
    bool collate_ = false;
};

} // namespace platform
