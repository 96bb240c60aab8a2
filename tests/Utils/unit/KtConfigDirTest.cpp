/*
 * Drives KT_GetConfigDirectory through a fake system (kttest::TestSystem) and checks which folder
 * it picks. In that system the program folder is "prog", and home holds Documents, .config and
 * .local/share. The choice depends on the optional ConfigDir.ini or ConfigDir_Default.ini key
 * file, its PORTABLE and CONFIGDIR keys, folder tokens and environment variables. The fixture's
 * Choose wraps each call and collects the ok flag, the chosen folder and the portable flag, and
 * each test writes its key file before calling it. Later tests cover the helpers the choice rests
 * on: key reading, token replacement, environment expansion, the folder checks and time
 * conversion, plus the debug trace the choice writes.
 */
#include "Utils/KtConfigDir.h"
#include "DebugLibrary/KtDebug.h"
#include "KtTestSystem.h"
#include "Utils/KtUtils.h"
#include "Utils/KtUtilsWin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets its own TestSystem, so key files from one test never reach another; within one
// test the cases share it, and each write of prog/ConfigDir.ini replaces the previous one.
class ConfigDir : public ::testing::Test {
protected:
    // ok is the return value of KT_GetConfigDirectory, and chosen and portable are its out
    // parameters; Result r{} starts them as empty and false before every call.
    struct Result {
        bool ok;
        std::string chosen;
        bool portable;
    };

    // An empty base folder makes the key file be looked for in "prog". The subfolder is given with
    // a backslash, yet the expected paths show it split into two folders, Quorvane then Tessaly.
    Result Choose(bool createIfMissing = true) {
        Result r{};
        r.ok =
            KT_GetConfigDirectory("", r.chosen, createIfMissing, "Tessaly", "Quorvane\\Tessaly", r.portable);
        return r;
    }

    // The folder chosen when no key picks one, for example home/Documents/Quorvane/Tessaly; it
    // ends with a separator, as the file name appended in the next test shows.
    std::string DocumentsDefault() const { return sys.Folder("home/Documents/Quorvane/Tessaly"); }

    kttest::TestSystem sys;
};

// With no key file the default is created, and the writability probe leaves no test file behind in
// it.
TEST_F(ConfigDir, WithoutKeyFileTheDocumentsFolderIsCreated) {
    Result r = Choose();
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.portable);
    EXPECT_EQ(r.chosen, DocumentsDefault());
    EXPECT_TRUE(fs::is_directory(r.chosen));
    EXPECT_FALSE(fs::exists(r.chosen + "testing_configdir_writability.dat"));
}

// PORTABLE selects the program folder unless its value is exactly "false" or "FALSE"; "0",
// "False", an empty value or no "=" still count. The key must be upper case and start the line, so
// a bracketed line or one after // does not count.
TEST_F(ConfigDir, PortableValues) {
    struct Case {
        std::string file;
        bool portable;
    };
    const Case cases[] = {
        {"PORTABLE\n", true},
        {"PORTABLE=\n", true},
        {"PORTABLE=0\n", true},
        {"PORTABLE=False\n", true},
        {"PORTABLE=1\r\n", true},
        {"PORTABLE = yes \n", true},
        {"PORTABLE=false\n", false},
        {"PORTABLE=FALSE\n", false},
        {"portable=1\n", false},
        {"//PORTABLE=1\n", false},
        {"[PORTABLE]\n", false},
        {"PORTABLE", true},
        // A lone CR ends a line too.
        {"X=1\rPORTABLE=false\r", false},
        {"PORTABLE=false\rY=1\r\n", false},
    };
    for (const Case& c : cases) {
        sys.Write("prog/ConfigDir.ini", c.file);
        Result r = Choose();
        EXPECT_EQ(r.portable, c.portable) << c.file;
        // Portable cases choose prog itself; all the others fall back to Documents, since no
        // CONFIGDIR is given.
        EXPECT_EQ(r.chosen, c.portable ? sys.Folder("prog") : DocumentsDefault()) << c.file;
        EXPECT_TRUE(r.ok);
    }
}

// For a bare folder token or variable, Quorvane/Tessaly is appended, while one followed by more
// path is used as written. %EXEDIR% and %APPDIR% name prog, and other relative values hang off
// prog with either slash. Quotes are stripped, and an empty value means the default. An unset
// variable stays literal, so it becomes a relative path under prog.
TEST_F(ConfigDir, ConfigDirValues) {
    // The second ScopedEnv passes std::nullopt so that name is not set while the cases run.
    kttest::ScopedEnv var("TESSALY_TEST_CFG", sys.Path("elsewhere"));
    kttest::ScopedEnv unset("TESSALY_TEST_UNSET", std::nullopt);
    struct Case {
        std::string value;
        std::string chosen;
    };
    const Case cases[] = {
        {".", sys.Folder("prog")},
        {"./data", sys.Folder("prog/data")},
        {".\\data", sys.Folder("prog/data")},
        {"data/sub", sys.Folder("prog/data/sub")},
        {"%EXEDIR%cfg", sys.Folder("prog/cfg")},
        {"%APPDIR%/cfg", sys.Folder("prog/cfg")},
        {"%APPDATA%", sys.Folder("home/.config/Quorvane/Tessaly")},
        {"%APPDATA%\\Tessaly", sys.Folder("home/.config/Tessaly")},
        {"%APPDATA%/Other", sys.Folder("home/.config/Other")},
        {"%COMMONAPPDATA%", sys.Folder("home/.local/share/Quorvane/Tessaly")},
        {"%TESSALY_TEST_CFG%", sys.Folder("elsewhere/Quorvane/Tessaly")},
        {"%TESSALY_TEST_CFG%/mine", sys.Folder("elsewhere/mine")},
        {sys.Path("abs/x"), sys.Folder("abs/x")},
        {"\"./with space\"", sys.Folder("prog/with space")},
        {"", DocumentsDefault()},
        {"%TESSALY_TEST_UNSET%/x", sys.Folder("prog/%TESSALY_TEST_UNSET%/x")},
    };
    for (const Case& c : cases) {
        sys.Write("prog/ConfigDir.ini", "CONFIGDIR=" + c.value + "\n");
        Result r = Choose();
        EXPECT_EQ(r.chosen, c.chosen) << c.value;
        EXPECT_TRUE(r.ok) << c.value;
        // Every accepted value is created, because Choose passes createIfMissing as true.
        EXPECT_TRUE(fs::is_directory(r.chosen)) << c.value;
    }
}

// The first CONFIGDIR line wins, and a last line without a break still counts. Comments, other
// keys and section headers are skipped, and spaces and tabs around key and value are trimmed. A
// leading UTF-8 byte-order mark is skipped and a lower-case key is ignored. CR, LF and CRLF all
// end lines, even mixed in one file.
TEST_F(ConfigDir, KeyFileLines) {
    struct Case {
        std::string file;
        std::string chosen;
    };
    const Case cases[] = {
        {"CONFIGDIR=./first\nCONFIGDIR=./second\n", sys.Folder("prog/first")},
        {"CONFIGDIR=./last-line-without-break", sys.Folder("prog/last-line-without-break")},
        {"// CONFIGDIR=./commented\nOTHER=./x\n[Section]\nCONFIGDIR=./real\n", sys.Folder("prog/real")},
        {"\xEF\xBB\xBF"
         "CONFIGDIR=./bom\r\n",
         sys.Folder("prog/bom")},
        {"  CONFIGDIR  =  ./spaced  \t\r\n", sys.Folder("prog/spaced")},
        {"configdir=./lower\n", DocumentsDefault()},
        {"\n\nX\n", DocumentsDefault()},
        {"A=1\rCONFIGDIR=./cr\rB=2", sys.Folder("prog/cr")},
        {"A=1\r\n\rCONFIGDIR=./mixed\n", sys.Folder("prog/mixed")},
    };
    for (const Case& c : cases) {
        sys.Write("prog/ConfigDir.ini", c.file);
        EXPECT_EQ(Choose().chosen, c.chosen) << c.file;
    }
}

// ConfigDir_Default.ini is read only while ConfigDir.ini is not a file. Once the main file appears
// it wins, and a folder under that name makes the default file count again.
TEST_F(ConfigDir, TheDefaultKeyFileCountsOnlyWithoutConfigDirIni) {
    sys.Write("prog/ConfigDir_Default.ini", "CONFIGDIR=./from-default\n");
    EXPECT_EQ(Choose().chosen, sys.Folder("prog/from-default"));
    sys.Write("prog/ConfigDir.ini", "CONFIGDIR=./from-main\n");
    EXPECT_EQ(Choose().chosen, sys.Folder("prog/from-main"));
    // A folder named like the key file is no key file.
    fs::remove(sys.Path("prog/ConfigDir.ini"));
    fs::create_directory(sys.Path("prog/ConfigDir.ini"));
    EXPECT_EQ(Choose().chosen, sys.Folder("prog/from-default"));
}

// With a base folder given, both the key file and the relative CONFIGDIR are taken from it instead
// of prog.
TEST_F(ConfigDir, AGivenBaseFolderHoldsTheKeyFile) {
    sys.Write("other/ConfigDir.ini", "PORTABLE\nCONFIGDIR=./cfg\n");
    std::string chosen;
    bool portable = false;
    EXPECT_TRUE(
        KT_GetConfigDirectory(sys.Path("other"), chosen, true, "Tessaly", "Quorvane/Tessaly", portable));
    EXPECT_TRUE(portable);
    EXPECT_EQ(chosen, sys.Folder("other/cfg"));
}

// blocker is a file, so blocker/cfg cannot be created; the choice falls back to the Documents
// default, creates it and still reports success.
TEST_F(ConfigDir, AFolderThatCannotBeMadeFallsBackToTheCreatedDefault) {
    sys.Write("blocker", "a file where a folder must go");
    sys.Write("prog/ConfigDir.ini", "CONFIGDIR=" + sys.Path("blocker/cfg") + "\n");
    Result r = Choose();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.chosen, DocumentsDefault());
    EXPECT_TRUE(fs::is_directory(r.chosen));
}

// portable stays true although the folder used is the Documents default, so the flag reports what
// the key file asked for, not where the folder ended up.
TEST_F(ConfigDir, APortableFolderThatCannotBeWrittenFallsBackToDocuments) {
    sys.Write("prog/ConfigDir.ini", "PORTABLE=1\n");
    // A folder in the way of the test file makes the program's folder "not writable", also for root.
    fs::create_directory(sys.Path("prog/testing_configdir_writability.dat"));
    Result r = Choose();
    EXPECT_TRUE(r.portable);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.chosen, DocumentsDefault());
    EXPECT_TRUE(fs::is_directory(r.chosen));
}

// With home/Documents a file not even the default can be made; the call returns false yet still
// reports the default as chosen.
TEST_F(ConfigDir, NothingWritableGivesFalseWithTheLastFolderTried) {
    sys.Write("home/Documents", "a file where the documents folder must go");
    Result r = Choose();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.chosen, DocumentsDefault());
}

// With createIfMissing false neither the CONFIGDIR folder nor the default is made and the call
// fails; once the default exists, the same call succeeds.
TEST_F(ConfigDir, WithoutCreateAMissingFolderIsNotMade) {
    sys.Write("prog/ConfigDir.ini", "CONFIGDIR=./missing\n");
    Result r = Choose(false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.chosen, DocumentsDefault());
    EXPECT_FALSE(fs::exists(sys.Path("prog/missing")));
    EXPECT_FALSE(fs::exists(DocumentsDefault()));

    fs::create_directories(DocumentsDefault());
    EXPECT_TRUE(Choose(false).ok);
}

// The key file is a FIFO and must be treated as no key file, leaving the default; mkfifo from
// <sys/stat.h> ties this test to POSIX systems.
TEST_F(ConfigDir, ANamedPipeAsKeyFileIsNotWaitedOn) {
    fs::create_directories(sys.Path("prog"));
    ASSERT_EQ(::mkfifo(sys.Path("prog/ConfigDir.ini").c_str(), 0600), 0);
    Result r = Choose(); // would block for ever on opening the pipe
    EXPECT_EQ(r.chosen, DocumentsDefault());
    EXPECT_FALSE(r.portable);
    EXPECT_TRUE(r.ok);
}

TEST_F(ConfigDir, ControlCharactersInConfigDirAreRefusedAndTouchNothing) {
    // The part before the NUL names a real file, which the writability probe
    // must never remove.
    const std::string victim = sys.Path("victim");
    sys.Write("victim", "keep me");
    // The values carry a NUL, a 0x01, a tab or a DEL; std::string("\0/sub", 5) keeps the NUL,
    // which constructing from the literal alone would cut off.
    const std::string values[] = {victim + std::string("\0/sub", 5), victim + "\x01", "./a\tb", "./x\x7F"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        sys.Write("prog/ConfigDir.ini", "CONFIGDIR=" + value + "\n");
        // createIfMissing is false, so a refused value yields the default path whether or not it
        // exists.
        Result r = Choose(false);
        EXPECT_EQ(r.chosen, DocumentsDefault());
        EXPECT_TRUE(fs::exists(victim));
        EXPECT_FALSE(fs::exists(sys.Path("prog/a\tb")));
    }
    EXPECT_EQ(testsupport::ReadFile(victim), "keep me");
}

// With no Documents folder in the fake system, HOME stands in and the subfolder is added below it.
TEST_F(ConfigDir, AnUnknownDocumentsFolderMeansTheHomeFolder) {
    sys.System().specialFolders.erase(CSIDL_PERSONAL);
    kttest::ScopedEnv home("HOME", sys.Path("home"));
    Result r = Choose();
    EXPECT_EQ(r.chosen, sys.Folder("home/Quorvane/Tessaly"));
    EXPECT_TRUE(r.ok);
}

// A line splits at its first '=', so the value may hold more '=' and keeps its quotes. A key
// without '=' gives an empty value and true. A missing file or key gives false and clears the
// value.
TEST(KtReadKeyFromListFile, MissingFileOrKeyGivesFalseAndEmptyValue) {
    kttest::TestSystem sys;
    std::string value = "stale";
    EXPECT_FALSE(KT_ReadKeyFromListFile(sys.Path("none.ini"), "A", value));
    EXPECT_EQ(value, "");
    sys.Write("keys.ini", "A=\"x=y\"\nB=1=2\nKEY\nC\n");
    EXPECT_TRUE(KT_ReadKeyFromListFile(sys.Path("keys.ini"), "A", value));
    EXPECT_EQ(value, "\"x=y\"");
    EXPECT_TRUE(KT_ReadKeyFromListFile(sys.Path("keys.ini"), "B", value));
    EXPECT_EQ(value, "1=2");
    EXPECT_TRUE(KT_ReadKeyFromListFile(sys.Path("keys.ini"), "KEY", value));
    EXPECT_EQ(value, "");
    value = "stale";
    EXPECT_FALSE(KT_ReadKeyFromListFile(sys.Path("keys.ini"), "C", value)); // too short to be a line
    value = "stale";
    EXPECT_FALSE(KT_ReadKeyFromListFile(sys.Path("keys.ini"), "D", value));
    EXPECT_EQ(value, "");
}

// Tokens match case-sensitively, except MyDocuments and MyPictures, which accept both spellings
// shown, and tokens with no folder here become empty. SystemRoot is unset so the empty result
// cannot come from the environment.
TEST(KtFolderTokens, EveryTokenOfTheTable) {
    kttest::TestSystem sys;
    kttest::ScopedEnv root("SystemRoot", std::nullopt);
    struct Case {
        std::string text;
        std::string result;
        bool replaced;
    };
    const Case cases[] = {
        {"%MyDocuments%/a", sys.Path("home/Documents") + "/a", true},
        {"%MYDOCUMENTS%|%MyPictures%|%MYPICTURES%",
         sys.Path("home/Documents") + "|" + sys.Path("home/Pictures") + "|" + sys.Path("home/Pictures"),
         true},
        {"%APPDATA%", sys.Path("home/.config"), true},
        {"%PROFILE%", sys.Path("home"), true},
        {"%COMMONAPPDATA%", sys.Path("home/.local/share"), true},
        {"%ProgramFiles%", sys.Path("prog"), true},
        {"[%SystemRoot%%WinDir%%SystemDirectory%%StartMenu%%Favorites%%Drives%%ProgramFilesX86%]", "[]",
         true},
        {"%APPDIR%/x", sys.Path("prog") + "/x", true},
        // Another %...% pair ahead ends the replacement of these two.
        {"%FOO%/%APPDIR%", "%FOO%/%APPDIR%", false},
        {"50% of %APPDRIVE%tmp", "50% of %APPDRIVE%tmp", false},
        {"%APPDIR%/%FOO%/%APPDRIVE%", sys.Path("prog") + "/%FOO%/%APPDRIVE%", true},
        {"%appdata%", "%appdata%", false},
        {"no tokens", "no tokens", false},
        {"%", "%", false},
    };
    // c is taken by copy because the call rewrites c.text in place and returns whether anything
    // was replaced.
    for (Case c : cases) {
        EXPECT_EQ(KT_LaunchFileReplaceEnvVars(c.text), c.replaced) << c.result;
        EXPECT_EQ(c.text, c.result);
    }
}

// When their folders are unknown, %APPDATA% and %PROFILE% become the Documents folder, while
// %MyPictures% becomes empty.
TEST(KtFolderTokens, MissingFoldersUseTheDocumentsFallback) {
    kttest::TestSystem sys;
    sys.System().specialFolders.erase(CSIDL_APPDATA);
    sys.System().specialFolders.erase(CSIDL_PROFILE);
    std::string text = "%APPDATA%;%PROFILE%;%MyPictures%";
    // Erased after text is built; the folders are only looked up when the call runs.
    sys.System().specialFolders.erase(CSIDL_MYPICTURES);
    EXPECT_TRUE(KT_LaunchFileReplaceEnvVars(text));
    EXPECT_EQ(text, sys.Path("home/Documents") + ";" + sys.Path("home/Documents") + ";");
}

// Of 30 %APPDRIVE% tokens the first 26 become the drive, "/" in this system, and the last 4 stay
// as text: 26 + 4 = 30.
TEST(KtFolderTokens, SpecialsReplaceAtMostTwentySixTimes) {
    kttest::TestSystem sys;
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "%APPDRIVE%";
    EXPECT_TRUE(KT_LaunchFileReplace_Specials(text));
    std::string rest;
    for (int i = 0; i < 4; ++i)
        rest += "%APPDRIVE%";
    EXPECT_EQ(text, std::string(26, '/') + rest);
}

// %NAME% becomes the variable's value and an empty variable becomes nothing. Unset names and stray
// percent signs stay literal, and shell syntax passes through untouched. Folder tokens such as
// %APPDATA% are replaced too.
TEST(KtFolderTokens, EnvironmentExpansionNeverUsesAShell) {
    kttest::TestSystem sys;
    kttest::ScopedEnv a("TESSALY_TEST_A", "/a b");
    kttest::ScopedEnv empty("TESSALY_TEST_EMPTY", "");
    kttest::ScopedEnv unset("TESSALY_TEST_UNSET", std::nullopt);
    const std::pair<std::string, std::string> cases[] = {
        {"%TESSALY_TEST_A%/x", "/a b/x"},
        {"[%TESSALY_TEST_EMPTY%]", "[]"},
        {"%TESSALY_TEST_UNSET%%TESSALY_TEST_A%", "%TESSALY_TEST_UNSET%/a b"},
        {"$(touch /tmp/x) `id` ~ *", "$(touch /tmp/x) `id` ~ *"},
        {"%%", "%%"},
        {"100%", "100%"},
        {"%TESSALY_TEST_A%%APPDATA%", "/a b" + sys.Path("home/.config")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(KT_ExpandEnvAndFolderTokens(in), out) << in;
}

// A folder is found with or without a trailing separator; a file, a missing path, an empty string
// and a UNC path are not folders. The writability probe deletes its test file afterwards.
TEST(KtFolderTests, ExistsAndWritable) {
    kttest::TestSystem sys;
    sys.Write("file", "x");
    EXPECT_TRUE(KT_FolderExists(sys.Path("prog")));
    EXPECT_TRUE(KT_FolderExists(sys.Folder("prog")));
    EXPECT_FALSE(KT_FolderExists(sys.Path("file")));
    EXPECT_FALSE(KT_FolderExists(sys.Path("missing")));
    EXPECT_FALSE(KT_FolderExists(""));
    EXPECT_FALSE(KT_FolderExists("\\\\server\\share"));

    EXPECT_TRUE(KT_IsFolderWritable(sys.Path("prog")));
    EXPECT_FALSE(fs::exists(sys.Path("prog/testing_configdir_writability.dat")));
    EXPECT_FALSE(KT_IsFolderWritable(sys.Path("missing")));
    EXPECT_FALSE(KT_IsFolderWritable(""));
    // A link left where the test file goes is removed, never written through.
    fs::create_symlink(sys.Path("file"), sys.Path("prog/testing_configdir_writability.dat"));
    // The symlink at the probe's name is replaced rather than written through, as the unchanged
    // "x" in its target shows.
    EXPECT_TRUE(KT_IsFolderWritable(sys.Folder("prog")));
    EXPECT_EQ(testsupport::ReadFile(sys.Path("file")), "x");
}

// FILETIME counts 100-ns ticks from 1601, so Unix time 0 is 116444736000000000. Time -1 is one
// second earlier, 10,000,000 ticks less. 2147483647 seconds add 21474836470000000 ticks.
TEST(KtSystemVersion, FileTimeAndVersion) {
    EXPECT_TRUE(KT_IsWindowsVistaOrLater());
    std::uint64_t fileTime = 0;
    KT_TimeTToFileTime(0, fileTime);
    EXPECT_EQ(fileTime, 116444736000000000ULL);
    KT_TimeTToFileTime(-1, fileTime);
    EXPECT_EQ(fileTime, 116444735990000000ULL);
    KT_TimeTToFileTime(2147483647, fileTime);
    EXPECT_EQ(fileTime, 116444736000000000ULL + 21474836470000000ULL);
}

} // namespace

namespace {

// The choice leaves a trace of every step while the log is enabled, and none otherwise.
class ConfigDirLog : public ConfigDir {
protected:
    // Resets the debug library with a console writer appending to console, so each trace line can
    // be searched later; TearDown resets it again so the lambda holding this does not outlive the
    // fixture.
    void SetUp() override {
        KtDebugEnvironment env;
        env.ConsoleWrite = [this](KtConsole, std::string_view text) { console.append(text); };
        KtDebug::ResetLibrary(env);
    }
    void TearDown() override { KtDebug::ResetLibrary(); }
    std::string console;
};

// Disabled, the choice writes nothing. Enabled, each listed line must appear somewhere in the
// captured text; each is searched on its own, so order is not checked.
TEST_F(ConfigDirLog, EveryStepIsTracedWhileTheLogIsEnabled) {
    sys.Write("prog/ConfigDir.ini", "CONFIGDIR=%APPDATA%\n");
    KtDebug::SetEnabled(false);
    Choose();
    EXPECT_EQ(console, "");

    KtDebug::SetEnabled(true);
    Result r = Choose();
    for (const std::string& line :
         std::vector<std::string>{"**** IN KT_GetConfigDirectory",
                                  "The default configdir stage 1 is: " + sys.Path("prog/ConfigDir.ini"),
                                  "The default configdir stage 2 is: " + DocumentsDefault(),
                                  std::string("Manual loaded CONFIGDIR is: %APPDATA%"),
                                  "Manual loaded CONFIGDIR expanded is: " + sys.Path("home/.config"),
                                  "Manual loaded CONFIGDIR5 is: " + r.chosen,
                                  "Configdir writable so all good, returning with: " + r.chosen})
        EXPECT_NE(console.find(line), std::string::npos) << line << "\nin:\n" << console;
}

} // namespace

namespace {

// A Windows network path names no folder here: it is refused with a log line
// and the default is used, never a folder made at the root.
TEST_F(ConfigDirLog, ANetworkPathIsRefusedForTheDefault) {
    KtDebug::SetEnabled(true);
    // A folder at the root named after the server, where a network path read as a local one would
    // land.
    const fs::path atTheRoot = "/tessaly-test-server";
    // Plain, quoted and forward-slash spellings of one network share; each must be refused with
    // the log line and end at the default.
    const std::string values[] = {"\\\\tessaly-test-server\\share", "\"\\\\tessaly-test-server\\share\\cfg\"",
                                  "\\\\tessaly-test-server/share/"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        // Cleared so the search sees only this value's trace.
        console.clear();
        sys.Write("prog/ConfigDir.ini", "CONFIGDIR=" + value + "\n");
        Result r = Choose();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.chosen, DocumentsDefault());
        EXPECT_TRUE(fs::is_directory(r.chosen));
        EXPECT_FALSE(fs::exists(atTheRoot));
        EXPECT_NE(
            console.find("Manual loaded CONFIGDIR refused, a Windows network path is no folder here: \\\\"
                         "tessaly-test-server"),
            std::string::npos)
            << console;
        // The error_code overload keeps a missing folder from throwing, and removing it keeps each
        // value's check independent of the last.
        std::error_code ignored;
        fs::remove_all(atTheRoot, ignored); // what an unmended choice made
    }
}

} // namespace
