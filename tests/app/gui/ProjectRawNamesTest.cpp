// A project whose image list names a picture that is not UTF-8 (bytes 0xFF
// 0xFE): loading puts the name's bytes in the list, and saving writes them back.
#include "app/XCM_MainFormUnit.h"

#include "platform/core/UserInteraction.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;
namespace fs = std::filesystem;

TEST(ProjectRawNames, SavingAProjectKeepsTheBytesOfItsPictureNames) {
    testsupport::TempDir dir;
    auto interaction = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope(interaction);
    fs::create_directories(dir / "cfg/Projects");
    fs::create_directories(dir / "cfg/CardStockTemplates");
    TComponent owner(nullptr);
    auto* form = new TXCM_MainForm(&owner);
    // The other two folders are built by appending to ConfigFolder, so it must end with a slash.
    form->ConfigFolder = (dir / "cfg").string() + "/";
    form->ProjectsFolder = form->ConfigFolder + "Projects/";
    form->TemplatesFolder = form->ConfigFolder + "CardStockTemplates/";
    form->ReadyFlag = true;

    // raw is bytes 0xFF 0xFE, which are not valid UTF-8; mixed holds a valid two-byte sequence
    // (0xC3 0xA9) followed by a lone 0xFF. Both a wholly invalid name and a partly valid one are
    // covered.
    const std::string raw = "/pictures/\xFF\xFE.png", mixed = "/pictures/caf\xC3\xA9\xFF.jpg";
    const fs::path job = dir / "cfg/Projects/Raw.ini";
    // The Lines value is written as text:"..." with $0D$0A standing for the CR LF between lines,
    // so the two names become two lines.
    testsupport::WriteFile(job, "[XCM_Project]\r\nRichEditImageFilesStart.Lines=text:\"" + raw + "$0D$0A" +
                                    mixed + "$0D$0A\"\r\n");
    ASSERT_TRUE(form->LoadProject(job.string()));
    const TStrings& lines = *form->RichEditImageFilesStart->GetLines();
    // The trailing $0D$0A ends the second line and adds no third, empty one.
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Get(0), raw);
    EXPECT_EQ(lines.Get(1), mixed);

    const fs::path saved = dir / "cfg/Projects/Saved.ini";
    ASSERT_TRUE(form->SaveProject(saved.string()));
    const std::string text = testsupport::ReadFile(saved);
    // The saved file must hold the exact same key text, so any change to the names' bytes fails
    // the search. The whole file is printed on failure.
    EXPECT_NE(text.find("RichEditImageFilesStart.Lines=text:\"" + raw + "$0D$0A" + mixed + "$0D$0A\""),
              std::string::npos)
        << text;
}
