#include "app/XCM_MainFormUnit.h"
#include "platform/core/UserInteraction.h"
#include "platform/widgets/Menus.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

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

TEST(MainFormUpdateMenu, TheForumItemSaysThatNoPageIsKnown) {
    auto ui = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scoped(ui);
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->VisitFormItem->Click();
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "No forum page is known for this program.");
    EXPECT_TRUE(ui->Calls.empty()); // no page opened, no box
}

} // namespace
