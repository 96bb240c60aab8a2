#pragma once
// The update check's result window: its message, the text of what is new (as
// plain text, never markup) and buttons to open the program's or the updater's
// web page; only Close (or Enter, or Escape) ends it.

#include "platform/core/UserInteraction.h"

#include <QDialog>

class QPushButton;

class KtUpdateResultDialog : public QDialog {
public:
    // The dialog's commands, by the identifier each button sends.
    enum Command {
        CommandOk = 1,             // the default command: ends the dialog with 1
        CommandUpdaterPage = 1013, // opens the updater's page; the dialog stays
        CommandWebPage = 1014,     // opens the preferred page, else the web page; the dialog stays
        CommandClose = 1015,       // ends the dialog with ResultClosed
    };
    static constexpr int ResultClosed = 8;

    explicit KtUpdateResultDialog(const platform::TUpdateResultRequest& request, QWidget* parent = nullptr);

    // Carries out one command of the dialog; false for a command it does not
    // know, which changes nothing.
    bool KT_UbuDialogProc(int command);

    QPushButton* WebPageButton() const { return webPageButton_; }
    QPushButton* UpdaterPageButton() const { return updaterPageButton_; }
    QPushButton* CloseButton() const { return closeButton_; }

private:
    // Opens the page through the interaction seam; says so when that fails.
    void OpenPage(const std::string& url);

    platform::TUpdateResultRequest request_;
    QPushButton* webPageButton_ = nullptr;
    QPushButton* updaterPageButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

// Makes the Qt interaction show this window for update results.
void KT_UbuInstallResultDialog();
