/*
 * Tests the Help menu's update check and web page item without real network or browser. A loopback
 * HTTP server serves the remote version and what's-new files, and a Tessaly.ubupdate file in a
 * temporary program folder names the web page, the local version and the remote version file. A
 * scripted interaction records update results and calls instead of showing them. BrowserCatcher
 * takes over the http and https URL handlers, so a browser opened past the interaction shows up in
 * its Opened list. HelpMenu builds the form and fires the menu's aboutToShow, so the item's state
 * is set before the checks run.
 */
#include "app/XCM_MainFormUnit.h"
#include "platform/core/UserInteraction.h"
#include "platform/widgets/Menus.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Server = testsupport::LoopbackHttpServer;

// Local 2.96 against remote 3.0 gives the new-version message. The what's-new text is cut at the
// local version's @2.96 entry, and its line breaks become CR LF: only "@3.0\r\nNew cards.\r\n" is
// left.
TEST(MainFormUpdateMenu, ChecksTheProgramFolderAgainstTheRemoteVersion) {
    testsupport::TempDir folder;
    Server server;
    // The remote version file wraps the version in a Program_Version tag.
    server.Set("/version.txt", Server::Text("<Program_Version>3.0</Program_Version>\n"));
    server.Set("/whatsnew.txt", Server::Text("@3.0\nNew cards.\n@2.96\nOld cards.\n"));
    testsupport::WriteFile(folder / "Tessaly.ubupdate", "<WebPage>https://tessaly.example/</WebPage>\n"
                                                        "<Version>2.96</Version>\n<VersionFileRemote>" +
                                                            server.Url("/version.txt") +
                                                            "</VersionFileRemote>\n");
    auto ui = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scoped(ui);
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->ProgramFolder = folder.Path().string() + "/";

    // The check has finished by the time Click returns: its one result is already recorded.
    form->CheckforUpdatesItem->Click();
    ASSERT_EQ(ui->UpdateResults.size(), 1u);
    EXPECT_EQ(ui->UpdateResults[0].Title, "Update Check for: Tessaly");
    EXPECT_EQ(ui->UpdateResults[0].Message, "A new version of Tessaly is available (v3.0).\r\n\r\n"
                                            "You can now visit the web page and download the latest update.");
    EXPECT_EQ(ui->UpdateResults[0].WhatsNew, "@3.0\r\nNew cards.\r\n");
    // A WaitDepth of 0 shows that every wait the check entered was also left.
    EXPECT_EQ(ui->WaitDepth, 0);
}

// Catches a browser started past the interaction seam.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls this object's Open slot by name for openUrl on these schemes. That is why Open is a
    // slot and the moc file is included at the end.
    BrowserCatcher() {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // The handlers are unset on destruction, so later code gets Qt's default handling back.
    ~BrowserCatcher() override {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList Opened;
public slots:
    void Open(const QUrl& url) { Opened << url.toString(); }
};

// A window whose program folder holds the update information file given (none
// for nullptr), with pages and boxes recorded instead of shown.
struct HelpMenu {
    // A nullptr argument writes no file, which is the "no file" case.
    explicit HelpMenu(const char* updateInformation) {
        if (updateInformation)
            testsupport::WriteFile(folder / "Tessaly.ubupdate", updateInformation);
        // The members are built in declaration order before this body runs, so the folder exists
        // and the scripted interaction is in place before the form is made.
        form->ProgramFolder = folder.Path().string() + "/";
        // Opened as a person opens it.
        emit form->ItemHelp->Action()->menu()->aboutToShow();
    }
    testsupport::TempDir folder;
    BrowserCatcher browser;
    std::shared_ptr<platform::TScriptedInteraction> ui = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scoped{ui};
    platform::TComponent owner;
    TXCM_MainForm* form = new TXCM_MainForm(&owner);
};

// Clicking goes through the interaction as one "web" call with the URL. The empty Opened list
// shows that QDesktopServices was not called directly.
TEST(MainFormUpdateMenu, TheWebPageItemOpensThePageTheUpdateInformationNames) {
    HelpMenu help("<WebPage>https://tessaly.example/cards</WebPage>\n<Version>2.96</Version>\n");
    TXCM_MainForm* form = help.form;
    EXPECT_TRUE(form->VisitFormItem->GetEnabled());
    EXPECT_EQ(form->VisitFormItem->GetCaption(), "&Visit Forum to discuss this program");
    EXPECT_EQ(form->VisitFormItem->GetHint(), "Open the program's web page https://tessaly.example/cards");

    form->VisitFormItem->Click();
    ASSERT_EQ(help.ui->Calls.size(), 1u);
    EXPECT_EQ(help.ui->Calls[0].Kind, "web");
    EXPECT_EQ(help.ui->Calls[0].Text, "https://tessaly.example/cards");
    EXPECT_TRUE(help.browser.Opened.isEmpty()) << help.browser.Opened.join(' ').toStdString();
}

TEST(MainFormUpdateMenu, WithoutAWebPageTheItemIsDisabledAndSaysWhy) {
    struct Case {
        const char* file; // the update information file, nullptr for none
        std::string why;
    };
    const std::string none =
        "No web page is known for this program: no update information file (*.ubupdate) beside it names one.";
    // The first three cases share one message; a non-http scheme gets a message that quotes the
    // address.
    const Case cases[] = {
        {nullptr, none},
        {"<Version>2.96</Version>\n", none},
        {"<WebPage></WebPage>\n", none},
        {"<WebPage>file:///etc/passwd</WebPage>\n",
         "No web page is known for this program: its update information names \"file:///etc/passwd\", which "
         "is no http or https address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        HelpMenu help(c.file);
        TXCM_MainForm* form = help.form;
        EXPECT_FALSE(form->VisitFormItem->GetEnabled());
        EXPECT_EQ(form->VisitFormItem->GetHint(), c.why);
        EXPECT_EQ(form->VisitFormItem->Action()->toolTip().toStdString(), c.why);
        // The menu shows tooltips, so hovering over the disabled item shows the reason.
        EXPECT_TRUE(form->ItemHelp->Action()->menu()->toolTipsVisible());
        // Reached anyway (a script), it opens nothing and says why.
        form->VisitFormItem->Click();
        // A click on the disabled item puts the same reason in the status bar and makes no
        // interaction call.
        EXPECT_EQ(form->StatusBar->GetSimpleText(), c.why);
        EXPECT_TRUE(help.ui->Calls.empty());
        EXPECT_TRUE(help.browser.Opened.isEmpty());
    }
}

} // namespace

#include "UpdateMenuTest.moc"
