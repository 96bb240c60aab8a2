// A command line that prints is carried out to its end, also with a display:
// values a project does not give as written, among them a printer that is not
// installed here, are said on standard error and change no outcome; settings
// that cannot be saved at the end give an exit code of their own.
#include "tests/app/process/ProgramCards.h"
#include "tests/app/process/VirtualDisplay.h"
#include "tests/printengine/printer/PrintCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using namespace processtest;
using testsupport::PdfPageSizes;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The deck's project with its copies and printer as given; its path.
fs::path DeckProject(const TInstallation& installation, const std::string& printer,
                     const std::string& copies) {
    const fs::path project = WriteDeckProject(installation, printer);
    std::string text = ReadFile(project);
    const std::string written = "ZQSpinEditCopies.Value=1.0";
    text.replace(text.find(written), written.size(), "ZQSpinEditCopies.Value=" + copies);
    WriteFile(project, text);
    return project;
}

} // namespace

// With no default printer (TInstallation), "Print to PDF" stands in; the
// same on the test queue as the default printer is in ProgramPrinterTest.cpp.
TEST(ProgramUnattended, APrinterTheProjectNamesThatIsNotInstalledIsNamedWithThePrinterUsed) {
    TInstallation installation;
    const fs::path project = DeckProject(installation, "No Such Printer", "1.0");
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    const TRun run =
        installation.Run({"-project", Q(project), "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_TRUE(Has(run.Stderr, "Printer: \"No Such Printer\" is not installed; "
                                "the default printer, \"Print to PDF\", is used."))
        << run.Stderr;
    // The cards went where the message says.
    const std::vector<std::string> pdfs = NamesIn(out);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(CardColoursOnFirstPage(out / pdfs[0]), (std::vector<int>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_TRUE(Has(ReadFile(installation.Log()), "\"No Such Printer\" is not installed"));
}

TEST(ProgramUnattended, WithTheWindowOnADisplayNotesStopNoCommandLinePrint) {
    if (const std::string missing = testsupport::ToolMissing("Xvfb"); !missing.empty())
        GTEST_SKIP() << missing;
    const TVirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "the virtual display server did not start";
    TInstallation installation;
    const fs::path project = DeckProject(installation, "Print to PDF", "50");
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    // A run that waits for someone is ended by the guard.
    std::map<std::string, std::string> environment = display.Environment();
    environment["TESSALY_PDF_DIR"] = out.string();
    const TRun run = installation.Run({"-project", Q(project), "-print", "-exit"}, environment);
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_TRUE(Has(run.Stderr, "Copies: 50 is more than 20.00, the most it takes; 20.00 is taken."))
        << run.Stderr;
    EXPECT_FALSE(Has(run.Stderr, "there is no display")) << "the window was on a display";
    // 20 copies of three pictures share their sheets: 60 cards, 6 pages of 10.
    const std::vector<std::string> pdfs = NamesIn(out);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(PdfPageSizes(out / pdfs[0]).size(), 6u);
    EXPECT_EQ(CardColoursOnFirstPage(out / pdfs[0]), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
}

TEST(ProgramUnattended, SettingsThatCannotBeSavedEndTheRunWithFive) {
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    const std::string settings = ReadFile(installation.SettingsFile());
    ASSERT_EQ(::chmod(installation.SettingsFile().c_str(), 0444), 0);

    const TRun run = installation.Run({"-count", "3", "-exit"});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 5) << Shown(run);
    EXPECT_TRUE(Has(run.Stderr, "The settings could not be saved")) << run.Stderr;
    EXPECT_EQ(ReadFile(installation.SettingsFile()), settings);

    // What the command line did otherwise says more.
    const TRun missing = installation.Run({"-project", Q(installation / "Missing.ini"), "-print", "-exit"});
    EXPECT_EQ(missing.ExitCode, 2) << Shown(missing);

    ASSERT_EQ(::chmod(installation.SettingsFile().c_str(), 0644), 0);
    const TRun saved = installation.Run({"-count", "3", "-exit"});
    EXPECT_EQ(saved.ExitCode, 0) << Shown(saved);
}
