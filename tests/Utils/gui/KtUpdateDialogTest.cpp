/*
 * Tests the update result dialog and the Qt interaction's wait window. Each dialog is built from a
 * TUpdateResultRequest; the tests check that its texts show as plain text, which buttons are
 * hidden, which address each button or command hands on, and which commands close it. A
 * TScriptedInteraction installed by TScopedInteraction records each page opening and message in
 * Calls, so the tests count and read those calls. The modal test installs the dialog with
 * KT_UbuInstallResultDialog and removes it again with SetUpdateResultDialog(nullptr).
 */
#include "Utils/widgets/KtUpdateDialog.h"
#include "platform/widgets/QtInteraction.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::TScriptedInteraction;
using platform::TUpdateResultRequest;

// The last two fields are left empty, so by default there is neither an updater page nor a
// preferred page.
TUpdateResultRequest Request() {
    return {"Update Check for: Tessaly",
            "A new version of Tessaly is available (v1.3).\r\n\r\nVisit it.",
            "@1.3\r\n<b>bold</b> & <i>more</i>\r\n",
            "https://tessaly.example/",
            "",
            ""};
}

TEST(KtUpdateResultDialog, ShowsTheTextsAsPlainTextAndOnlyTheButtonsItHasPagesFor) {
    KtUpdateResultDialog dialog(Request());
    EXPECT_EQ(dialog.windowTitle(), "Update Check for: Tessaly");
    auto* message = dialog.findChild<QLabel*>("Message");
    ASSERT_NE(message, nullptr);
    // The CR LF pairs of the request come out as bare line feeds in the label.
    EXPECT_EQ(message->text(), "A new version of Tessaly is available (v1.3).\n\nVisit it.");
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.findChild<QLabel*>("WhatsNewLabel")->text(), "WHAT'S NEW:");
    // Markup stays as it was written.
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("WhatsNew")->toPlainText(),
              "@1.3\n<b>bold</b> & <i>more</i>\n");
    EXPECT_FALSE(dialog.WebPageButton()->isHidden());
    // Hidden because Request() gives no updater page; the web page button shows only while WebPage
    // is non-empty.
    EXPECT_TRUE(dialog.UpdaterPageButton()->isHidden());
    EXPECT_FALSE(dialog.CloseButton()->isHidden());

    TUpdateResultRequest noPage = Request();
    noPage.WebPage.clear();
    KtUpdateResultDialog withoutPage(noPage);
    EXPECT_TRUE(withoutPage.WebPageButton()->isHidden());
}

// One scoped interaction records the clicks of every dialog below, so the indexes into Calls run
// on across them.
TEST(KtUpdateResultDialog, OpensThePreferredPageElseTheWebPageAndStaysOpen) {
    auto ui = std::make_shared<TScriptedInteraction>();
    platform::TScopedInteraction scoped(ui);
    TUpdateResultRequest request = Request();
    request.UpdaterPage = "https://updater.example/";
    KtUpdateResultDialog dialog(request);
    dialog.show();
    dialog.WebPageButton()->click();
    dialog.UpdaterPageButton()->click();
    request.PreferredPage = "https://preferred.example/";
    KtUpdateResultDialog preferred(request);
    preferred.WebPageButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    // Three calls in click order: the web page, then the updater page, then the preferred page,
    // which the web page button opens instead of WebPage once it is set.
    ASSERT_EQ(ui->Calls.size(), 3u);
    EXPECT_EQ(ui->Calls[0].Text, "https://tessaly.example/");
    EXPECT_EQ(ui->Calls[1].Text, "https://updater.example/");
    EXPECT_EQ(ui->Calls[2].Text, "https://preferred.example/");

    // A page that cannot be opened is said, with its address.
    request.PreferredPage = "file:///etc/passwd";
    KtUpdateResultDialog refused(request);
    refused.WebPageButton()->click();
    // Each refused click adds two calls, and the second of them is the message.
    ASSERT_EQ(ui->Calls.size(), 5u);
    EXPECT_EQ(ui->Calls[4].Kind, "message");
    EXPECT_EQ(ui->Calls[4].Text, "The web page could not be opened:\r\n\r\nfile:///etc/passwd");
    // An address too long to show is cut.
    request.PreferredPage = "file:///" + std::string(100000, 'x');
    KtUpdateResultDialog tooLong(request);
    tooLong.WebPageButton()->click();
    ASSERT_EQ(ui->Calls.size(), 7u);
    EXPECT_EQ(ui->Calls[6].Text,
              "The web page could not be opened:\r\n\r\nfile:///" + std::string(248, 'x') + "...");

    dialog.CloseButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // Only the Close button ended the dialog; none of the page clicks above did.
    EXPECT_EQ(dialog.result(), KtUpdateResultDialog::ResultClosed);
}

TEST(KtUpdateResultDialog, OnlyTheOkAndCloseCommandsEndIt) {
    auto ui = std::make_shared<TScriptedInteraction>();
    platform::TScopedInteraction scoped(ui);
    struct Case {
        int command;
        bool handled, open;
        int result;
    };
    // Ok ends with result 1 and Close with ResultClosed; the page commands are handled but leave
    // it open with result 0; unknown commands return false.
    const Case cases[] = {
        {KtUpdateResultDialog::CommandOk, true, false, 1},
        {KtUpdateResultDialog::CommandClose, true, false, KtUpdateResultDialog::ResultClosed},
        {KtUpdateResultDialog::CommandWebPage, true, true, 0},
        {KtUpdateResultDialog::CommandUpdaterPage, true, true, 0},
        {2, false, true, 0}, // the cancel command is not one of the dialog's
        {1016, false, true, 0},
    };
    for (const Case& c : cases) {
        KtUpdateResultDialog dialog(Request());
        dialog.show();
        EXPECT_EQ(dialog.KT_UbuDialogProc(c.command), c.handled) << c.command;
        EXPECT_EQ(dialog.isVisible(), c.open) << c.command;
        EXPECT_EQ(dialog.result(), c.result) << c.command;
    }
    // The web page opened; the updater page, which was not given, is not tried.
    ASSERT_EQ(ui->Calls.size(), 1u);
    EXPECT_EQ(ui->Calls[0].Text, "https://tessaly.example/");
}

TEST(KtUpdateResultDialog, TheQtInteractionRunsItModally) {
    KT_UbuInstallResultDialog();
    QString shownTitle;
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<KtUpdateResultDialog*>(window); dialog && dialog->isVisible()) {
                shownTitle = dialog->windowTitle();
                dialog->CloseButton()->click();
            }
    });
    // Never hangs the test: whatever is modal goes once the guard is up.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // Closes whatever modal widget remains after ToolGuardMs, so a dialog that was never found
    // cannot block the test.
    guard.start(testsupport::ToolGuardMs);
    platform::TQtInteraction().UpdateResultDialog(Request());
    EXPECT_EQ(shownTitle, "Update Check for: Tessaly");
    platform::SetUpdateResultDialog(nullptr);
}

TEST(TQtInteractionWait, ShowsAWindowAfterAMomentAndHonoursItsCancelButton) {
    platform::TQtInteraction qt;
    QElapsedTimer sinceBegin;
    sinceBegin.start();
    qt.BeginWait("Checking for updates of Tessaly...");
    // The busy cursor is set at once, before any window shows.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    auto waitWindow = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(window); progress && progress->isVisible())
                return progress;
        return static_cast<QProgressDialog*>(nullptr);
    };
    EXPECT_TRUE(qt.ContinueWait());
    // Not at once: only a machine that held the test up for a moment may show it already.
    if (sinceBegin.elapsed() < 100) {
        EXPECT_EQ(waitWindow(), nullptr);
    }
    // Bounded: the window must show well within a second.
    QProgressDialog* window = nullptr;
    // At most 100 polls of 10 ms, about one second; ContinueWait must keep returning true while
    // nothing is cancelled.
    for (int i = 0; i < 100 && !window; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(qt.ContinueWait());
        window = waitWindow();
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->labelText(), "Checking for updates of Tessaly...");
    window->cancel();
    // Once cancelled, ContinueWait stays false on every later call, not just the first.
    EXPECT_FALSE(qt.ContinueWait());
    EXPECT_FALSE(qt.ContinueWait());
    qt.EndWait();
    EXPECT_EQ(waitWindow(), nullptr);
    // EndWait removes the override cursor that BeginWait set, and the wait window is gone.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
