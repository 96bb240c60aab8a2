// The built program and a picture whose name is not UTF-8 (bytes 0xFF 0xFE,
// which Linux allows in a name): a project listing it prints it, and the
// settings written at exit keep the name's bytes.
#include "tests/app/process/ProgramCards.h"

#include <gtest/gtest.h>

using namespace processtest;

TEST(ProgramRawNames, APictureWhoseNameIsNotUtf8IsPrintedAndItsNameKept) {
    TInstallation installation;
    // The deck's project, its second and third pictures renamed to names that are not UTF-8.
    const fs::path deck = WriteDeckProject(installation, "Print to PDF");
    std::string project = testsupport::ReadFile(deck);
    const fs::path second = installation / "picture1.png", third = installation / "picture2.png";
    const std::string rawSecond = (installation / "\xFF\xFE green.png").string();
    const std::string rawThird =
        (installation / "blue \xC3\xA9\xFF.png").string(); // beside a valid character
    fs::rename(second, rawSecond);
    fs::rename(third, rawThird);
    for (const auto& [from, to] :
         {std::pair{second.string(), rawSecond}, std::pair{third.string(), rawThird}})
        project.replace(project.find(from), from.size(), to);
    testsupport::WriteFile(deck, project);

    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    const TRun run = installation.Run({"-project", QString::fromStdString(deck.string()), "-print", "-exit"},
                                      {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << "killed: it did not end\n" << run.Stderr;
    EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr.find("could not be read"), std::string::npos) << run.Stderr;

    std::vector<fs::path> pdfs;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(CardColoursOnFirstPage(pdfs[0]), (std::vector<int>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1}));

    // The image list went through the window and into the settings written at exit.
    const std::string settings = testsupport::ReadFile(installation.SettingsFile());
    EXPECT_NE(settings.find(rawSecond + "$0D$0A" + rawThird + "$0D$0A"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("\xEF\xBF\xBD"), std::string::npos) << "a byte was replaced";
}
