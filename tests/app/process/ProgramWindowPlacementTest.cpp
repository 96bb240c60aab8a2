// A run whose window is never shown (any run without a display, or one that
// ends with "-exit") keeps the window's place and size and the picture pane's
// height as "Tessaly.ini" had them: the window was only fitted to a screen
// nobody saw, the offscreen platform's 800 x 800 or a display's smaller one,
// and the next start would open at that size and fit the pane into it.
#include "tests/app/process/ProgramCards.h"
#include "tests/app/process/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace processtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string SettingsSection = "[XCM_MainForm.rsPropSaver]";
const std::string PlacementKey = "FormPlacement";
const std::string PaneKey = "acSplitterPanelStills.SplitterPos";
// A 1300 x 860 window at (40, 30): wider than the offscreen screen and than the virtual display's.
const std::string Placement = "0,1,-1,-1,-1,-1,40,30,1340,890";
const std::string Pane = "650";

// The settings file's lines, without their line ends.
std::vector<std::string> SettingsLines(const TInstallation& installation) {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(installation.SettingsFile()));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A key's value in the settings file without its quotes; "<missing>" when it has none.
std::string Saved(const TInstallation& installation, const std::string& key) {
    for (const std::string& line : SettingsLines(installation))
        if (line.rfind(key + "=", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
    return "<missing>";
}

// The settings a first run writes, with the pane height and the placement
// given (none when it is empty).
void SaveLayout(const TInstallation& installation, const std::string& placement) {
    if (!fs::exists(installation.SettingsFile())) {
        ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    }
    std::string text;
    for (const std::string& line : SettingsLines(installation)) {
        if (line.rfind(PlacementKey + "=", 0) == 0 || line.rfind(PaneKey + "=", 0) == 0)
            continue;
        text += line + "\r\n";
        if (line == SettingsSection) {
            text += PaneKey + "=" + Pane + "\r\n";
            if (!placement.empty())
                text += PlacementKey + "=\"" + placement + "\"\r\n";
        }
    }
    WriteFile(installation.SettingsFile(), text);
}

// A folder of its own for "Print to PDF".
fs::path PdfFolder(const TInstallation& installation, const std::string& name) {
    const fs::path folder = installation / name;
    fs::create_directories(folder);
    return folder;
}

} // namespace

TEST(ProgramWindowPlacement, RunsWithoutADisplayKeepTheSavedPlacementAndPaneHeight) {
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, "Print to PDF");
    struct Case {
        const char* what;
        QStringList arguments;
        bool prints;
    };
    const Case cases[] = {
        {"a print that ends with -exit", {"-project", Q(project), "-print", "-exit"}, true},
        {"a hidden print", {"-hide", "-project", Q(project), "-print"}, true},
        {"a hidden start", {"-hide"}, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveLayout(installation, Placement);
        const fs::path out = PdfFolder(installation, "pdf" + std::to_string(++run));
        const TRun done = installation.Run(c.arguments, {{"TESSALY_PDF_DIR", out.string()}});
        ASSERT_TRUE(done.Finished) << Shown(done);
        EXPECT_EQ(done.ExitCode, 0) << Shown(done);
        EXPECT_EQ(NamesIn(out).size(), c.prints ? 1u : 0u);
        EXPECT_EQ(Saved(installation, PlacementKey), Placement);
        EXPECT_EQ(Saved(installation, PaneKey), Pane);
    }
}

TEST(ProgramWindowPlacement, ARunWithoutADisplaySavesNoPlacementWhereNoneWasSaved) {
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, "Print to PDF");
    SaveLayout(installation, "");
    const fs::path out = PdfFolder(installation, "pdf");
    const TRun run =
        installation.Run({"-project", Q(project), "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_EQ(NamesIn(out).size(), 1u);
    EXPECT_EQ(Saved(installation, PlacementKey), "<missing>") << "the offscreen window's place and size";
    EXPECT_EQ(Saved(installation, PaneKey), Pane);
}

TEST(ProgramWindowPlacement, APrintThatEndsWithExitOnADisplayKeepsTheSavedPlacement) {
    if (const std::string missing = testsupport::ToolMissing("Xvfb"); !missing.empty())
        GTEST_SKIP() << missing;
    const TVirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "the virtual display server did not start";
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, "Print to PDF");
    SaveLayout(installation, Placement);
    const fs::path out = PdfFolder(installation, "pdf");
    // A run that waits for someone is ended by the guard.
    std::map<std::string, std::string> environment = display.Environment();
    environment["TESSALY_PDF_DIR"] = out.string();
    const TRun run = installation.Run({"-project", Q(project), "-print", "-exit"}, environment);
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_EQ(run.Stderr.find("there is no display"), std::string::npos) << "the run had a display";
    EXPECT_EQ(NamesIn(out).size(), 1u);
    // The display's screen is 1280 pixels wide: the window was never on it.
    EXPECT_EQ(Saved(installation, PlacementKey), Placement);
    EXPECT_EQ(Saved(installation, PaneKey), Pane);
}
