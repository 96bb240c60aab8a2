/*
 * Builds the update-result dialog from a request and routes every button through one command
 * handler, which either ends the dialog or opens a page and keeps it open. The request is copied
 * into the dialog, so the page handlers can still read its addresses after construction.
 * KT_UbuInstallResultDialog registers a callback that shows this dialog modally over the active
 * window for each result.
 */
#include "Utils/widgets/KtUpdateDialog.h"

#include "Utils/KtUpdater.h"
#include "platform/widgets/QtInteraction.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The texts come with CR LF line ends; Qt wants bare line feeds.
QString ForDisplay(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // CR LF pairs are replaced first; replacing lone CRs first would turn each pair into two line
    // feeds and leave a blank line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    return shown;
}

} // namespace

KtUpdateResultDialog::KtUpdateResultDialog(const platform::TUpdateResultRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
    setWindowTitle(QString::fromStdString(request.Title));
    setMinimumSize(480, 360);

    auto* message = new QLabel(ForDisplay(request.Message), this);
    message->setObjectName("Message");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* whatsNewLabel = new QLabel(QStringLiteral("WHAT'S NEW:"), this);
    whatsNewLabel->setObjectName("WhatsNewLabel");
    whatsNewLabel->setTextFormat(Qt::PlainText);

    auto* whatsNew = new QPlainTextEdit(this);
    whatsNew->setObjectName("WhatsNew");
    whatsNew->setReadOnly(true);
    whatsNew->setPlainText(ForDisplay(request.WhatsNew));

    webPageButton_ = new QPushButton(tr("Visit &Web Page"), this);
    webPageButton_->setObjectName("WebPageButton");
    // Not auto-default, so Enter goes to Close even while a page button has focus.
    webPageButton_->setAutoDefault(false);
    webPageButton_->setVisible(!request.WebPage.empty());
    updaterPageButton_ = new QPushButton(tr("&Updater Page"), this);
    updaterPageButton_->setObjectName("UpdaterPageButton");
    updaterPageButton_->setAutoDefault(false);
    updaterPageButton_->setVisible(!request.UpdaterPage.empty());
    closeButton_ = new QPushButton(tr("&Close"), this);
    closeButton_->setObjectName("CloseButton");
    closeButton_->setDefault(true);

    // Clicks go through KT_UbuDialogProc, so a click and a command sent by number behave the same.
    connect(webPageButton_, &QPushButton::clicked, this, [this] { KT_UbuDialogProc(CommandWebPage); });
    connect(updaterPageButton_, &QPushButton::clicked, this,
            [this] { KT_UbuDialogProc(CommandUpdaterPage); });
    connect(closeButton_, &QPushButton::clicked, this, [this] { KT_UbuDialogProc(CommandClose); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(webPageButton_);
    buttons->addWidget(updaterPageButton_);
    buttons->addStretch();
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addSpacing(6);
    layout->addWidget(whatsNewLabel);
    // Stretch factor 1, so the what's-new text takes any extra height when the dialog grows.
    layout->addWidget(whatsNew, 1);
    layout->addLayout(buttons);
}

bool KtUpdateResultDialog::KT_UbuDialogProc(int command) {
    switch (command) {
    // Ends with 1, the command's own value, so the caller's exec returns 1.
    case CommandOk:
        done(CommandOk);
        return true;
    case CommandClose:
        done(ResultClosed);
        return true;
    case CommandWebPage:
        OpenPage(request_.PreferredPage.empty() ? request_.WebPage : request_.PreferredPage);
        return true;
    case CommandUpdaterPage:
        OpenPage(request_.UpdaterPage);
        return true;
    default:
        return false;
    }
}

void KtUpdateResultDialog::OpenPage(const std::string& url) {
    // A page the dialog was not given has no button either.
    if (url.empty())
        return;
    // The address is shown through KT_UbuShownText, and the dialog stays open whether or not the
    // page opened.
    if (!platform::UserInteraction().OpenWebPage(url))
        platform::UserInteraction().MessageBox("The web page could not be opened:\r\n\r\n" +
                                                   KT_UbuShownText(url),
                                               request_.Title, platform::MB_OK | platform::MB_ICONWARNING);
}

void KT_UbuInstallResultDialog() {
    platform::SetUpdateResultDialog([](const platform::TUpdateResultRequest& request) {
        // The dialog lives on the stack for one result; exec blocks until it ends, and the dialog
        // is destroyed when the callback returns.
        KtUpdateResultDialog dialog(request, QApplication::activeWindow());
        dialog.exec();
    });
}
