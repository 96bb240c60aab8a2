/*
 * Checks the updater helpers on the temporary fake system from KtTestSystem.h. The areas covered
 * are the redirect file, version comparison with its messages, cutting the what's-new text, tag
 * reading, local update files, updater arguments, the search for the updater program, and the
 * dialog shown when no remote check runs. The UpdaterFiles fixture builds a fresh TestSystem for
 * each test, so a test can erase special folders or block paths with files without touching the
 * real home. Table tests wrap each case in SCOPED_TRACE, so a failure names the inputs that caused
 * it.
 */
#include "Utils/KtUpdater.h"
#include "KtTestSystem.h"
#include "platform/core/UserInteraction.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// gtest makes a new fixture for each test, so any change to System().specialFolders lasts for that
// one test only.
class UpdaterFiles : public ::testing::Test {
protected:
    std::string FilePath() const {
        // The expected place of the redirect file is the fake CSIDL_COMMON_APPDATA folder
        // (home/.local/share) followed by a fixed sub-path.
        return sys.Path("home/.local/share/Quorvane/ZoZododoz/RedirectFiles/Tessaly.ubupdateredirect");
    }
    kttest::TestSystem sys;
};

TEST_F(UpdaterFiles, HoldsExactlyTheProgramFolderWithoutItsSlash) {
    // The folder is passed with a trailing '/', but the file must hold it without one:
    // '/opt/Tessaly/' is stored as '/opt/Tessaly'.
    ASSERT_TRUE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
    EXPECT_EQ(ReadFile(FilePath()), "/opt/Tessaly");
    // Written again, the new folder replaces the old one whole, and no temporary file stays.
    ASSERT_TRUE(KT_UbuWriteRedirectFile("Tessaly", "/home/me/apps/T"));
    EXPECT_EQ(ReadFile(FilePath()), "/home/me/apps/T");
    // A write that goes to a temporary file and then renames it would leave a second file behind
    // if it failed to clean up. Exactly one regular file in the folder means only the redirect
    // file is there.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(FilePath()).parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(UpdaterFiles, FallsBackToTheDocumentsFolderWithoutADataFolder) {
    // Once the data folder is gone, the same sub-path is expected under CSIDL_PERSONAL
    // (home/Documents).
    sys.System().specialFolders.erase(CSIDL_COMMON_APPDATA);
    ASSERT_TRUE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
    EXPECT_EQ(ReadFile(sys.Path("home/Documents/Quorvane/ZoZododoz/RedirectFiles/Tessaly.ubupdateredirect")),
              "/opt/Tessaly");
}

TEST_F(UpdaterFiles, FailsWhenNothingCanBeWritten) {
    // A file where the folder should be: the folder cannot be made.
    sys.Write("home/.local/share/Quorvane", "not a folder");
    // The first folder below the data folder is a regular file here, so the sub-folders cannot be
    // created and the write must report false.
    EXPECT_FALSE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));

    // No data folder at all: nothing is written at the root of the disk.
    sys.System().specialFolders.erase(CSIDL_COMMON_APPDATA);
    sys.System().specialFolders.erase(CSIDL_PERSONAL);
    // With neither folder known, the redirect folder is empty text rather than a path built on an
    // empty base.
    EXPECT_EQ(KT_UbuRedirectFolder(), "");
    EXPECT_FALSE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
}

TEST_F(UpdaterFiles, FailsWhenTheFileCannotBeReplaced) {
    // A folder in the file's place cannot be renamed over.
    fs::create_directories(FilePath());
    // create_directories on the file's own path leaves a folder there. Putting the new file in its
    // place fails, so the call must return false instead of reporting success.
    EXPECT_FALSE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
}

} // namespace

namespace {

TEST(KtUbuCompareVersions, ComparesNumberByNumber) {
    struct Case {
        const char* installed;
        const char* remote;
        int result;
        const char* message;
    };
    // Result codes in the table: 1 means the remote version is newer, 0 equal, 2 installed is
    // newer, and -1 any error. The message must match exactly and is empty when the versions are
    // equal. '1.9' against '1.10' gives 1, so parts compare as numbers, not text. '1.2.0' equals
    // '1.2' while '1.2' is below '1.2.1', so a missing part counts as zero.
    const Case cases[] = {
        {"1.9", "1.10", 1, "A new version of Tessaly is available (v1.10)."},
        {"1.2.0", "1.2", 0, ""},
        {"1.2.1b", "1.2.1", 0, ""}, // trailing letters of a number do not count
        {" 1 . 2 ", "1.2", 0, ""},
        {"2.0", "1.99.1", 2, "You have a newer version of Tessaly (v2.0) than what's on the web (v1.99.1)."},
        {"1.2", "1.2.1", 1, "A new version of Tessaly is available (v1.2.1)."},
        // Texts that are no version are a format error, never version 0.
        {"1.2", "v1.3", -1, "Version information for Tessaly in wrong format."},
        {"v1.2", "1.3", -1, "Version information for Tessaly in wrong format."},
        {"1.2", "1.-1", -1, "Version information for Tessaly in wrong format."},
        {"1.2", "1..3", -1, "Version information for Tessaly in wrong format."},
        {"1.2", "", -1, "Remote version information for Tessaly not found."},
        // Longer than any version: not repeated in the message.
        {"1.2", "9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@9.@", -1,
         "Version information for Tessaly in wrong format."},
        {"1.2", "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.", -1,
         "Version information for Tessaly in wrong format."},
        {"", "1.2", -1, "Local version information for Tessaly not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.remote);
        std::string message;
        // message starts empty on each pass, so it must come out exactly as the expected text,
        // with nothing appended.
        EXPECT_EQ(KT_UbuCompareVersions("Tessaly", c.installed, c.remote, message), c.result);
        EXPECT_EQ(message, c.message);
    }
}

TEST(KtUbuCutWhatsNew, KeepsWhatCameAfterTheInstalledVersion) {
    struct Case {
        const char* name;
        std::string text;
        const char* installed;
        const char* remote;
        std::string cut;
        int result;
    };
    // Each case holds the notes, the installed and remote versions, the expected cut and the
    // return value: 1 when newer text was kept, -1 when nothing newer was found. Markers start
    // with '@', with or without 'v'. For notes listed newest first, the text before the installed
    // marker is kept. For notes listed oldest first, the text after it is kept. If either marker
    // is missing, the whole text is kept.
    const Case cases[] = {
        {"newest first", "@v1.3\nc\n@v1.2\nb\n@v1.1\na\n", "1.1", "1.3", "@v1.3\nc\n@v1.2\nb\n", 1},
        {"oldest first", "@1.1\na\n@1.2\nb\n@1.3\nc", "1.1", "1.3", "@1.2\nb\n@1.3\nc", 1},
        {"oldest first, CR only", "@1.1\ra\r@1.2\rb", "1.1", "1.2", "@1.2\rb", 1},
        {"no installed marker", "@1.3\nc\n", "1.1", "1.3", "@1.3\nc\n", 1},
        {"no remote marker", "@1.1\na\n", "1.1", "1.3", "@1.1\na\n", 1},
        // "@1.2" is not found at the start of "@1.20".
        {"longer version first", "@1.20\nnew\n@1.2\nold\n", "1.2", "1.20", "@1.20\nnew\n", 1},
        {"dotted continuation", "@1.2.1\nnew\n@1.2\nold\n", "1.2", "1.2.1", "@1.2.1\nnew\n", 1},
        {"nothing newer", "@1.2\nold\n", "1.2", "1.2", "", -1},
        // A marker that overlaps a rejected one is still found.
        {"overlapping markers", "@1.@1.2\nnew\n@1.@1\nold\n", "1.@1", "1.@1.2", "@1.@1.2\nnew\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cut;
        // cut is a fresh empty string for each case, so the 'nothing newer' case proves that no
        // text is written on -1.
        EXPECT_EQ(KT_UbuCutWhatsNew(c.text, c.installed, c.remote, cut), c.result);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(KtUbuCutWhatsNew, ALongMarkerThatNearlyMatchesEverywhereCostsOnePass) {
    // The text is about a million characters of one repeated three-character unit, and the remote
    // version is about 300,000 characters of the same unit. The marker nearly matches at every
    // position, so a search that restarts at each character would grow with the square of the
    // size.
    std::string text, remote;
    while (text.size() < 1000000)
        text += "9.@";
    while (remote.size() < 300000)
        remote += "9.@";
    std::string cut;
    // A pass per character would take hours of processor time.
    const double start = testsupport::ProcessCpuSeconds();
    EXPECT_EQ(KT_UbuCutWhatsNew(text, "1", remote, cut), 1);
    EXPECT_LT(testsupport::ProcessCpuSeconds() - start, 5.0);
    // The installed version '1' appears nowhere, so the whole text is the expected cut.
    EXPECT_EQ(cut, text);
}

TEST(KtUbuShownText, CutsLongTextsOnACharacter) {
    const std::string ascii(300, 'a');
    // 255 ASCII bytes are followed by a two-byte UTF-8 character. A cut at 256 bytes would split
    // that character, so the cut must stop at 255 bytes before adding '...'.
    const std::string straddling = std::string(255, 'a') + "\xc3\xa9" + "after";
    EXPECT_EQ(KT_UbuShownText("short"), "short");
    // Exactly 256 bytes come back unchanged, so 256 is the longest text shown whole.
    EXPECT_EQ(KT_UbuShownText(ascii.substr(0, 256)), ascii.substr(0, 256));
    EXPECT_EQ(KT_UbuShownText(ascii), ascii.substr(0, 256) + "...");
    EXPECT_EQ(KT_UbuShownText(straddling), std::string(255, 'a') + "...");
}

TEST(KtUbuReadTaggedValue, TakesTheFirstLineWithBothTagsExactly) {
    const std::string file = "<Program_Version>\n"                            // no closing tag: skipped
                             "</Program_Version><Program_Version>x\n"         // closing tag before: skipped
                             "a <Program_Version> 1.2 </Program_Version>\r\n" // the value, blanks kept
                             "<Program_Version>9</Program_Version>\n"
                             "<WhatsNewFile>notes.txt</WhatsNewFile>"; // last line without a line break
    std::string value;
    // Blanks inside the tags are kept in the value and text before the opening tag is ignored. The
    // '\r' after the closing tag stays out of the value.
    EXPECT_TRUE(KT_UbuGetProgramVersion(file, value));
    EXPECT_EQ(value, " 1.2 ");
    EXPECT_TRUE(KT_UbuGetWhatsNewFile(file, value));
    EXPECT_EQ(value, "notes.txt");
    // A missing tag returns false and also clears value, which held 'notes.txt' from the call
    // before.
    EXPECT_FALSE(KT_UbuGetOverrideWebPage(file, value));
    EXPECT_EQ(value, "");
    // A line longer than any read buffer is still one line.
    EXPECT_TRUE(KT_UbuReadTaggedValue(std::string(5000, ' ') + "<Tag>" + std::string(3000, 'v') + "</Tag>",
                                      "Tag", value));
    // The whole 3000-byte value must come back after the 5000-blank prefix, with nothing dropped
    // at any internal boundary.
    EXPECT_EQ(value, std::string(3000, 'v'));
}

TEST_F(UpdaterFiles, LocalUpdateFileLaterLinesWinAndTheLastLineCounts) {
    // Both files are in the program folder, yet every expected value comes from a.ubupdate. Inside
    // that file the second WebPage line replaces the first, and the Version on the last line,
    // which has no line break, wins over the earlier 1.0.
    sys.Write("prog/b.ubupdate", "<WebPage>https://b</WebPage>");
    sys.Write("prog/a.ubupdate",
              "<WebPage>https://old</WebPage><Version>1.0</Version>\r\n"
              "<WebPage>https://new</WebPage>\r\n"
              "<VersionFileRemote>http://h/v.txt</VersionFileRemote><Version>1.2</Version>");
    fs::create_directories(sys.Path("prog/0.ubupdate")); // a folder is no update file
    // page starts as 'unchanged' so that the failing call below can show it leaves the output
    // alone.
    std::string page = "unchanged", version, url;
    EXPECT_TRUE(KT_UbuReadLocalUpdateInfo(sys.Folder("prog"), page, version, url));
    EXPECT_EQ(page, "https://new");
    EXPECT_EQ(version, "1.2");
    EXPECT_EQ(url, "http://h/v.txt");

    page = "unchanged";
    // home holds no .ubupdate file, so the call returns false and page keeps its earlier value.
    EXPECT_FALSE(KT_UbuReadLocalUpdateInfo(sys.Folder("home"), page, version, url));
    EXPECT_EQ(page, "unchanged");
}

TEST(KtUbuLfToCrLf, MakesEveryLineEndCrLfOnce) {
    // A bare LF becomes CRLF and an existing CRLF is not doubled. A lone CR at the end is left as
    // it is.
    EXPECT_EQ(KT_UbuLfToCrLf("a\nb\r\nc\n\nd\r"), "a\r\nb\r\nc\r\n\r\nd\r");
    EXPECT_EQ(KT_UbuLfToCrLf("\n"), "\r\n");
}

TEST(KtUbuUpdaterArguments, AreAListNeverAShellLine) {
    // The user's options come first, split on blanks, followed by -check, -closexits and
    // -scandir=<folder>. The folder stays inside one element even when it contains spaces or ';'.
    EXPECT_EQ(KT_UbuUpdaterArguments("-show", "/opt/My Apps/T"),
              (std::vector<std::string>{"-show", "-check", "-closexits", "-scandir=/opt/My Apps/T"}));
    EXPECT_EQ(KT_UbuUpdaterArguments("", "/a;rm -rf ~"),
              (std::vector<std::string>{"-check", "-closexits", "-scandir=/a;rm -rf ~"}));
    // Blanks around and between the options produce no empty elements.
    EXPECT_EQ(KT_UbuUpdaterArguments(" -a  -b ", "/x"),
              (std::vector<std::string>{"-a", "-b", "-check", "-closexits", "-scandir=/x"}));
}

TEST_F(UpdaterFiles, UpdaterIsSearchedByFirstNameEverywhereBeforeTheSecond) {
    sys.Write("updater/zozododoz.exe", "");
    sys.Write("prog/UbUppdater.exe", "");
    // prog holds UbUppdater.exe and the updater folder holds the other name. prog's file is found
    // even though the other file also exists, so UbUppdater.exe is looked for in both folders
    // before the second name.
    EXPECT_EQ(KT_UbuFindUpdaterExe(sys.Folder("prog"), sys.Folder("updater")),
              sys.Path("prog/UbUppdater.exe"));
    EXPECT_EQ(KT_UbuFindUpdaterExe(sys.Folder("home"), sys.Folder("updater")),
              sys.Path("updater/zozododoz.exe"));
    // The updater folder may name the program itself.
    EXPECT_EQ(KT_UbuFindUpdaterExe("", sys.Path("updater/zozododoz.exe")), sys.Path("updater/zozododoz.exe"));
    // Neither file is in home and the updater folder is empty text, so the result is empty text
    // rather than a bare file name.
    EXPECT_EQ(KT_UbuFindUpdaterExe(sys.Folder("home"), ""), "");
}

TEST_F(UpdaterFiles, WithoutRemoteCheckTheDialogSaysWhatCanBeDone) {
    // ui records each dialog in UpdateResults and each call in Calls. The scoped object makes it
    // the interaction in use until the end of the test.
    auto ui = std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scoped(ui);
    // No local file at all.
    EXPECT_FALSE(KT_UbuCheckForUpdates("Tessaly", nullptr, sys.Folder("prog"), "", "-show", "a", false));
    // A web page but no version file; -nohelperweb skips the remote check even with one.
    sys.Write("prog/Tessaly.ubupdate", "<WebPage>https://t</WebPage>\n<VersionFileRemote>http://127.0.0.1:9/v"
                                       "</VersionFileRemote>\n");
    // The first call finds no .ubupdate file and reports that no web page could be found. The
    // second call reads a web page and a remote version file. With -nohelperweb it does not fetch
    // the version file and offers the page for a manual check instead. Both calls return false.
    EXPECT_FALSE(KT_UbuCheckForUpdates("", nullptr, sys.Folder("prog"), "", "-nohelperweb", "Mine", false));
    ASSERT_EQ(ui->UpdateResults.size(), 2u);
    EXPECT_EQ(ui->UpdateResults[0].Title, "Update Check for: Tessaly");
    EXPECT_EQ(ui->UpdateResults[0].Message, "Could not determine web page to check.");
    EXPECT_EQ(ui->UpdateResults[0].WhatsNew,
              "Please visit the Tessaly program web page for more information and to "
              "learn about the latest features.");
    EXPECT_EQ(ui->UpdateResults[1].Title, "Mine");
    EXPECT_EQ(ui->UpdateResults[1].Message, "You can visit the web page and check for updates manually.");
    EXPECT_EQ(ui->UpdateResults[1].WebPage, "https://t");
    // No download was tried, so no wait was shown.
    for (const auto& call : ui->Calls)
        EXPECT_NE(call.Kind, "wait");
}

} // namespace
