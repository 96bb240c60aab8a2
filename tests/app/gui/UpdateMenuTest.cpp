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

TEST(MainFormUpdateMenu, ChecksTheProgramFolderAgainstTheRemoteVersion) {
    testsupport::TempDir folder;
    Server server;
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

    form->CheckforUpdatesItem->Click();
    ASSERT_EQ(ui->UpdateResults.size(), 1u);
    EXPECT_EQ(ui->UpdateResults[0].Title, "Update Check for: Tessaly");
    EXPECT_EQ(ui->UpdateResults[0].Message, "A new version of Tessaly is available (v3.0).\r\n\r\n"
                                            "You can now visit the web page and download the latest update.");
    EXPECT_EQ(ui->UpdateResults[0].WhatsNew, "@3.0\r\nNew cards.\r\n");
    EXPECT_EQ(ui->WaitDepth, 0);
}

// Catches a browser started past the interaction seam.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    BrowserCatcher() {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~BrowserCatcher() override {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList Opened;
public slots:
    void Open(const QUrl& url) { Opened << url.toString(); }
};

// The Help menu as a person opens it.
void OpenHelpMenu(TXCM_MainForm& form) {
    emit form.ItemHelp->Action()->menu()->aboutToShow();
}

TEST(MainFormUpdateMenu, TheWebPageItemOpensThePageTheUpdateInformationNames) {
    testsupport::TempDir folder;
    testsupport::WriteFile(folder / "Tessaly.ubupdate", "<WebPage>https://tessaly.example/cards</WebPage>\n"
                                                        "<Version>2.96</Version>\n");
    BrowserCatcher browser;
    auto ui = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scoped(ui);
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->ProgramFolder = folder.Path().string() + "/";
    OpenHelpMenu(*form);
    EXPECT_TRUE(form->VisitFormItem->GetEnabled());
    EXPECT_EQ(form->VisitFormItem->GetCaption(), "&Visit Forum to discuss this program");
    EXPECT_EQ(form->VisitFormItem->GetHint(), "Open the program's web page https://tessaly.example/cards");

    form->VisitFormItem->Click();
    ASSERT_EQ(ui->Calls.size(), 1u);
    EXPECT_EQ(ui->Calls[0].Kind, "web");
    EXPECT_EQ(ui->Calls[0].Text, "https://tessaly.example/cards");
    EXPECT_TRUE(browser.Opened.isEmpty()) << browser.Opened.join(' ').toStdString();
}

TEST(MainFormUpdateMenu, WithoutAWebPageTheItemIsDisabledAndSaysWhy) {
    struct Case {
        const char* file; // the update information file, nullptr for none
        std::string why;
    };
    const std::string none =
        "No web page is known for this program: no update information file (*.ubupdate) beside it names one.";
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
        testsupport::TempDir folder;
        if (c.file)
            testsupport::WriteFile(folder / "Tessaly.ubupdate", c.file);
        BrowserCatcher browser;
        auto ui = std::make_shared<platform::TScriptedInteraction>();
        platform::TScopedInteraction scoped(ui);
        platform::TComponent owner;
        auto* form = new TXCM_MainForm(&owner);
        form->ProgramFolder = folder.Path().string() + "/";
        OpenHelpMenu(*form);
        EXPECT_FALSE(form->VisitFormItem->GetEnabled());
        EXPECT_EQ(form->VisitFormItem->GetHint(), c.why);
        EXPECT_EQ(form->VisitFormItem->Action()->toolTip().toStdString(), c.why);
        EXPECT_TRUE(form->ItemHelp->Action()->menu()->toolTipsVisible());
        // Reached anyway (a script), it opens nothing and says why.
        form->VisitFormItem->Click();
        EXPECT_EQ(form->StatusBar->GetSimpleText(), c.why);
        EXPECT_TRUE(ui->Calls.empty());
        EXPECT_TRUE(browser.Opened.isEmpty());
    }
}

} // namespace

#include "UpdateMenuTest.moc"
