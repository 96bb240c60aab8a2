// The built program and a picture whose name is not UTF-8 (bytes 0xFF 0xFE,
// which Linux allows in a name): a project listing it prints it, and the
// settings written at exit keep the name's bytes.
#include "tests/app/process/ProgramCards.h"

#include <gtest/gtest.h>

using namespace processtest;

namespace {

std::string Shown(const TRun& run) {
    return "exit code " + std::to_string(run.ExitCode) + (run.Finished ? "" : " (killed: it did not end)") +
           "\nstandard error:\n" + run.Stderr;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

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
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_FALSE(Has(run.Stderr, "could not be read")) << run.Stderr;

    std::vector<fs::path> pdfs;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(CardColoursOnFirstPage(pdfs[0]), (std::vector<int>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1}));

    // The image list went through the window and into the settings written at exit.
    const std::string settings = testsupport::ReadFile(installation.SettingsFile());
    EXPECT_TRUE(Has(settings, rawSecond + "$0D$0A" + rawThird + "$0D$0A")) << settings;
    EXPECT_FALSE(Has(settings, "\xEF\xBF\xBD")) << "a byte was replaced";
}
