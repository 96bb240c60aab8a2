// Option texts, the console texts they print, and where the program's log file goes.

#include "DebugLibrary/KtDebugOutput.h"
#include "KtDebugFixture.h"

#include <cstdlib>
#include <optional>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Saves the current value, if there is one, before overwriting it. The destructor can then
    // tell a variable that was unset from one that was set to an empty string.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the earlier state exactly: a variable that did not exist is removed again rather
    // than left empty, so later tests see the environment unchanged.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Holds the caller's pointer, not a copy, so the name must outlive this object; the string
    // literals passed in these tests do.
    const char* name_;
    // Empty when the variable did not exist at construction, which tells the destructor to unset
    // it.
    std::optional<std::string> old_;
};

// Builds on KtDebugFixture, whose members out, err, temp, programFolder, documentsFolder and
// seconds the tests read and change directly.
class KtDebugOptionsTest : public KtDebugFixture {
protected:
    // The program's own call at start-up.
    bool SetUpLikeTheProgram() {
        // Passes only the default option text, in the sixth argument. With no log options in the
        // fourth argument and none forced in the fifth, the defaults apply: one text output whose
        // bare file name is placed by ResolveOutputFilePath.
        return KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "", "-dbo text;debugout.txt",
                                             "");
    }
    // Passes an empty second argument. In these tests the result is true after help, listings and
    // refused -dbo values, and false once an output was added or nothing was asked for.
    bool Parse(const std::string& options, bool* handled = nullptr) {
        return KtDebug::ParseOptionString(options.c_str(), "", handled);
    }
    // Mirrors a guarded log call in the program: text reaches debugout() only while debugging is
    // enabled.
    static void LogSite(const std::string& text) {
        if (KtDebug::IsEnabled())
            debugout() << text;
    }
};

// The old file content is gone after the first message, and each read happens with the output
// still open. So the file is emptied at start and flushed per message. Setting seconds changes
// only the third stamp field, 2.3450 to 12.5000, with four decimals. Set-up returns false, and
// neither console stream gets anything.
TEST_F(KtDebugOptionsTest, ProgramSetUpWritesPlainTextBesideTheProgramFlushedAfterEveryMessage) {
    auto file = programFolder / "debugout.txt";
    testsupport::WriteFile(file, "last run\n");
    EXPECT_FALSE(SetUpLikeTheProgram());
    ASSERT_EQ(KtDebug::OutputCount(), 1);
    LogSite("Setting ini file: /home/u/Tessaly.ini");
    EXPECT_EQ(testsupport::ReadFile(file), "12/12/26 - 05:13:18 - 2.3450 -> Message: Setting ini file: "
                                           "/home/u/Tessaly.ini\n");
    seconds = 12.5;
    LogSite("second");
    EXPECT_EQ(Lines(testsupport::ReadFile(file)).back(), "12/12/26 - 05:13:18 - 12.5000 -> Message: second");
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// Each program path lies in a folder that does not exist, so the log goes under
// documentsFolder/KtDebug/<base name without its last extension>. "tool.run.exe" gives "tool.run",
// and an empty program path leaves just "KtDebug".
TEST_F(KtDebugOptionsTest, UnwritableProgramFolderSendsTheFileToTheDocumentsFolder) {
    struct Case {
        std::string programFile;
        std::string subFolder;
    };
    for (const Case& c : {Case{"/nonexistent/bin/Tessaly", "KtDebug/Tessaly"},
                          Case{"/nonexistent/bin/tool.run.exe", "KtDebug/tool.run"}, Case{"", "KtDebug"}}) {
        // Copies the current environment and swaps only ProgramFile, so every other hook stays the
        // fixture's.
        KtDebugEnvironment env = KtDebug::Environment();
        env.ProgramFile = [&] { return c.programFile; };
        KtDebug::SetEnvironment(env);
        EXPECT_EQ(KtDebug::ResolveOutputFilePath("debugout.txt"),
                  (documentsFolder / c.subFolder / "debugout.txt").string())
            << c.programFile;
        // Resolving the path also creates the folder, not just names it.
        EXPECT_TRUE(std::filesystem::is_directory(documentsFolder / c.subFolder));
    }
}

// A first run before the documents folder exists makes it, so the log of every
// run lies in one place; only a documents folder that cannot be made sends the
// log to the home folder, never to the root.
TEST_F(KtDebugOptionsTest, MissingDocumentsFolderIsMadeElseTheLogGoesHomeNeverRoot) {
    // "a-file" is a regular file, so no Documents folder below it can ever be created; that case
    // forces the fallback to HOME.
    std::filesystem::create_directories(temp / "home");
    testsupport::WriteFile(temp / "a-file", "");
    // HOME points into temp, so the fallback folder is one the test owns; ScopedEnv puts the real
    // HOME back afterwards.
    ScopedEnv home("HOME", (temp / "home").string());
    struct Case {
        std::string documents;
        std::string expected;
    };
    // First case: temp/home/Documents does not exist yet and is created. Second case: creation is
    // impossible, so the expected base is HOME itself.
    for (const Case& c : {Case{(temp / "home/Documents").string(), (temp / "home/Documents").string()},
                          Case{(temp / "a-file/Documents").string(), (temp / "home").string()}}) {
        KtDebugEnvironment env = KtDebug::Environment();
        env.ProgramFile = [] { return std::string("/nonexistent/bin/Tessaly"); };
        env.DocumentsFolder = [&] { return c.documents; };
        KtDebug::SetEnvironment(env);
        EXPECT_EQ(KtDebug::ResolveOutputFilePath("debugout.txt"),
                  c.expected + "/KtDebug/Tessaly/debugout.txt")
            << c.documents;
        EXPECT_TRUE(std::filesystem::is_directory(c.expected + "/KtDebug/Tessaly"));
    }
}

// With DocumentsFolder cleared, the library applies its own rule. XDG_CONFIG_HOME points at
// temp/config so the test controls user-dirs.dirs.
TEST_F(KtDebugOptionsTest, DocumentsFolderComesFromUserDirsElseHomeDocuments) {
    std::filesystem::create_directories(temp / "home/Papers");
    std::filesystem::create_directories(temp / "home/Documents");
    ScopedEnv home("HOME", (temp / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").string());
    KtDebugEnvironment env = KtDebug::Environment();
    env.ProgramFile = [] { return std::string("/nonexistent/bin/Tessaly"); };
    env.DocumentsFolder = nullptr; // the real rule
    KtDebug::SetEnvironment(env);
    // No user-dirs.dirs exists yet, so the documents folder is HOME/Documents.
    EXPECT_EQ(KtDebug::ResolveOutputFilePath("a.txt"),
              (temp / "home/Documents/KtDebug/Tessaly/a.txt").string());
    // The same call now yields Papers, so the file is read on every resolve rather than once, and
    // "$HOME" inside it is replaced by the HOME value.
    testsupport::WriteFile(temp / "config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                           "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                           "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(KtDebug::ResolveOutputFilePath("a.txt"), (temp / "home/Papers/KtDebug/Tessaly/a.txt").string());
}

// A name containing any separator, slash or backslash, relative or absolute, comes back unchanged:
// no folder is prefixed and no extension added.
TEST_F(KtDebugOptionsTest, NamesWithAFolderAreUsedAsGiven) {
    for (const char* name : {"logs/a.txt", "/tmp/a.txt", "dir\\a.txt"})
        EXPECT_EQ(KtDebug::ResolveOutputFilePath(name), name);
}

// The output uses notimestamp so the console lines are stable. The announce line goes to stdout
// and the help lines to stderr; the call returns true and sets handled.
TEST_F(KtDebugOptionsTest, HelpPrintsTheAnnounceLineAndTheNineHelpLines) {
    KtDebug::CreateOutput("text", "notimestamp", "", true, false);
    bool handled = false;
    EXPECT_TRUE(Parse("-dbh", &handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(
        out,
        "Note: KtDebug version 1.12.01 - help - (enabled=1 asserts=0 exceptions=1) - ComlineArgs(1) []\n");
    EXPECT_EQ(err, "Display Version Info     ->   -dbv\n"
                   "Display This Help        ->   -dbh\n"
                   "Enable Debugging Output  ->   -db\n"
                   "Disable Debugging Output ->   -dbd\n"
                   "Add Output Fiter         ->   -dbf\n"
                   "Add Output Object        ->   -dbo STYLE[:options][;FILENAME][;stdout][;sysout][;info]\n"
                   "List Output Styles       ->   -dbol\n"
                   "Run Tests by Keyword     ->   -dbt KEYWORD\n"
                   "List Registered Tests    ->   -dbtl\n");
}

// Debugging is disabled first, which the announce line reports as enabled=0. "-dbv" is removed
// from argv, so the count shows 3 and the remaining words are joined with commas.
TEST_F(KtDebugOptionsTest, VersionAnnounceJoinsTheRemainingArguments) {
    KtDebug::CreateOutput("text", "notimestamp", "", true, false);
    KtDebug::SetEnabled(false);
    std::vector<std::string> words = {"prog", "-x", "-dbv", "y"};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // The entry after the last word is null, as in a real main.
    argv.push_back(nullptr);
    int argc = 4;
    EXPECT_TRUE(KtDebug::ParseCommandLineArgs(&argc, argv.data(), nullptr));
    EXPECT_EQ(out,
              "Note: KtDebug version 1.12.01 - info - (enabled=0 asserts=0 exceptions=1) - ComlineArgs(3) "
              "[prog,-x,y]\n");
}

// Each refused value writes its text to stderr, adds no output and still returns true. Style names
// match case-sensitively, so "Text" is unknown. "comp:vc" is reported as unknown 'comp' because
// comp refuses the vc option.
TEST_F(KtDebugOptionsTest, FailingOutputOptionsPrintTheirConsoleTexts) {
    const std::string incorrect = "-dbo option specified incorrectly; should be -dbo "
                                  "STYLE[:options][;FILENAME][;stdout][;debug]; use -dbh for help.\n";
    struct Case {
        std::string value;
        std::string console;
    };
    std::vector<Case> cases = {
        {"text;a.txt;b.txt",
         "Attempt to specify multiple output filenames on commandline (text;a.txt;b.txt).\n" + incorrect},
        {"nosuch;x.txt",
         "-dbo option specified unknown 'nosuch' (nosuch;x.txt) failed; use -dbh for help.\n"},
        {"comp:vc;build.log",
         "-dbo option specified unknown 'comp' (comp:vc;build.log) failed; use -dbh for help.\n"},
        {"Text", "-dbo option specified unknown 'Text' (Text) failed; use -dbh for help.\n"},
    };
    for (const Case& c : cases) {
        // err keeps collecting across cases, so it is cleared before each one.
        err.clear();
        EXPECT_TRUE(Parse("-dbo " + c.value)) << c.value;
        EXPECT_EQ(err, c.console);
        EXPECT_EQ(KtDebug::OutputCount(), 0);
    }
    err.clear();
    EXPECT_TRUE(Parse("-dbo")); // the value defaults to empty: no style
    EXPECT_EQ(err, incorrect);
}

// Without sink words and without a file, text writes to both stdout and the debugger sink
// (captured in err). Naming one sink limits output to it, and a file with no sink words writes
// only the file. "%KTD_TEST_DIR%/x" expands to temp/x, and ".txt" is added because "x" has no dot.
TEST_F(KtDebugOptionsTest, OutputOptionSinksAndFileNames) {
    ScopedEnv dir("KTD_TEST_DIR", temp.Path().string());
    struct Case {
        std::string value;
        bool toStdout;
        bool toSysout;
        std::string file;
    };
    std::vector<Case> cases = {
        {"text", true, true, ""},
        {"text;stdout", true, false, ""},
        {"ktd;sysout", false, true, ""},
        {"comp:gcc;build.log", false, false, (programFolder / "build.log").string()},
        {"text;%KTD_TEST_DIR%/x;stdout", true, false, (temp / "x.txt").string()},
        {"text;\"" + (temp / "with blank.txt").string() + "\"", false, false,
         (temp / "with blank.txt").string()},
    };
    for (const Case& c : cases) {
        // Each case starts with no outputs, so a count of one is the output just parsed.
        KtDebug::RemoveAllOutputs();
        out.clear();
        err.clear();
        EXPECT_FALSE(Parse("-dbo " + c.value)) << c.value;
        ASSERT_EQ(KtDebug::OutputCount(), 1) << c.value;
        // A hand-made record at level 50 is sent directly through PrintText to the one output.
        KtDebug record("f.cpp", 1, "stamp", "", "", "", KtMessageKind::Message);
        KtDebug::PrintText(record, KtMessageKind::Message, "", "", 50, "hello");
        EXPECT_EQ(out.find("hello") != std::string::npos, c.toStdout) << c.value;
        EXPECT_EQ(err.find("hello") != std::string::npos, c.toSysout) << c.value;
        if (!c.file.empty()) {
            EXPECT_NE(testsupport::ReadFile(c.file).find("hello"), std::string::npos) << c.value;
        }
    }
}

TEST_F(KtDebugOptionsTest, InfoFlagPrintsThePlacedName) {
    // The info word prints the resolved path on stderr; the bare "a.txt" is placed in
    // programFolder.
    EXPECT_FALSE(Parse("-dbo text;a.txt;info"));
    EXPECT_EQ(err, "INFO: Output file path is: " + (programFolder / "a.txt").string() + "\n");
}

// -dbd wins over -db in either order, but adding an output turns debugging back on. -dbf letters:
// e sets errors-only, b blocks errors, and no letters sets neither.
TEST_F(KtDebugOptionsTest, EnableDisableAndFilterOptions) {
    struct Case {
        std::string options;
        bool enabled;
        bool errorsOnly;
        bool blockErrors;
    };
    std::vector<Case> cases = {
        {"-dbd", false, false, false},
        {"-db -dbd", false, false, false}, // "-dbd" is handled after "-db" whatever the order
        {"-dbd -db", false, false, false},
        {"-dbd -dbo text;stdout", true, false, false},
        {"-dbf e", true, true, false},
        {"-dbf b", true, false, true},
        {"-dbf eb", true, true, true},
        {"-dbf", true, false, false},
    };
    for (const Case& c : cases) {
        // Clears the flags left by the previous case, so each row is checked on its own.
        ResetLog();
        bool handled = false;
        Parse(c.options, &handled);
        EXPECT_TRUE(handled) << c.options;
        EXPECT_EQ(KtDebug::IsEnabled(), c.enabled) << c.options;
        EXPECT_EQ(KtDebug::ErrorsOnly(), c.errorsOnly) << c.options;
        EXPECT_EQ(KtDebug::BlockErrors(), c.blockErrors) << c.options;
    }
}

// An option and its value are removed from argv, but a following word starting with '-' is not
// taken as the value. The last row removes every word after the program name.
TEST_F(KtDebugOptionsTest, ConsumedOptionsLeaveTheCommandLine) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> left;
    };
    std::vector<Case> cases = {
        {{"prog", "-dbf", "eb", "-x"}, {"prog", "-x"}},
        {{"prog", "-dbf", "-x"}, {"prog", "-x"}}, // a value starting with '-' is the next option
        {{"prog", "a", "-dbd", "b"}, {"prog", "a", "b"}},
        {{"prog", "-dbtl", "words", "-dbt"}, {"prog"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(words.size());
        bool handled = false;
        KtDebug::ParseCommandLineArgs(&argc, argv.data(), &handled);
        EXPECT_TRUE(handled);
        // Only the first argc entries are the remaining words, kept in their original order.
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left) << c.words[1];
        // After compaction the slot just past the last remaining word is null again.
        EXPECT_EQ(argv[argc], nullptr);
    }
    // No reset happens between cases, so the errors-only flag set by the first row's "eb" is still
    // on.
    EXPECT_TRUE(KtDebug::ErrorsOnly());
}

// The last flag marks the value as required. With it, "-k" followed by "-x" counts as missing: the
// call returns false, argc stays 3, and value is still cleared. Without it, the default "d" is
// used and "-k" is removed. Asking for the word in argv[0] finds nothing.
TEST_F(KtDebugOptionsTest, FindAndRemoveOptionHonoursRequiredValues) {
    std::vector<std::string> words = {"prog", "-k", "-x"};
    std::vector<char*> argv = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    int argc = 3;
    std::string value = "stale";
    EXPECT_FALSE(KtDebug::FindAndRemoveOption(&argc, argv.data(), "-k", value, "d", true, true));
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(value, "");
    EXPECT_TRUE(KtDebug::FindAndRemoveOption(&argc, argv.data(), "-k", value, "d", true, false));
    EXPECT_EQ(value, "d");
    EXPECT_EQ(argc, 2);
    EXPECT_FALSE(KtDebug::FindAndRemoveOption(&argc, argv.data(), "prog", value, "", false, false));
}

// The fourth argument's "-dbf e" counts as a log option, so the sixth argument's defaults are
// skipped: no output and no file. In the second call only the forced, failing "-dbo nosuch" is
// present, so the defaults still add the text output.
TEST_F(KtDebugOptionsTest, CommandLineWithLogOptionsSkipsTheDefaults) {
    EXPECT_FALSE(KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "-dbf e", "",
                                               "-dbo text;debugout.txt", ""));
    EXPECT_EQ(KtDebug::OutputCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(programFolder / "debugout.txt"));

    // Forced options neither count as handled nor as a result.
    EXPECT_FALSE(KtDebug::SetupFromCommandLine("Tessaly", nullptr, nullptr, "", "-dbo nosuch",
                                               "-dbo text;debugout.txt", ""));
    EXPECT_EQ(KtDebug::OutputCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(programFolder / "debugout.txt"));
}

// Both empty and null text return false, add no output, and leave handled at the true it was
// given.
TEST_F(KtDebugOptionsTest, EmptyOptionTextChangesNothing) {
    bool handled = true;
    EXPECT_FALSE(KtDebug::ParseOptionString("", "", &handled));
    EXPECT_FALSE(KtDebug::ParseOptionString(nullptr, "", &handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(KtDebug::OutputCount(), 0);
}

// The listing goes to stdout, starts with a blank line, and has one line per style: comp, csv,
// html, ktd, text, xml.
TEST_F(KtDebugOptionsTest, ListStylesPrintsEveryStyleInRegistrationOrder) {
    bool handled = false;
    EXPECT_TRUE(Parse("-dbol", &handled));
    EXPECT_EQ(out, "\nlisting all output styles\n"
                   "comp - compiler style output, for use with a c++ ide (options: gcc|bcc|msvc|generic).\n"
                   "csv - comma separated fields output, for use with generic spreadsheet/database\n"
                   "html - table-based html\n"
                   "ktd - ktdebug style output, for use with the gui tool\n"
                   "text - simple plain text output.\n"
                   "xml - xml formatted output\n");
}

// The quoted word reaches -dbo without its quotes and with its blank intact. The file becomes "a
// b.txt" because ".txt" is added.
TEST_F(KtDebugOptionsTest, QuotesGroupWordsAndAClosingQuoteEndsTheWord) {
    ScopedEnv dir("KTD_TEST_DIR", temp.Path().string());
    // '"a b"c' is two words: the quoted one and 'c'.
    EXPECT_FALSE(Parse("-dbo \"text;%KTD_TEST_DIR%/a b\"c"));
    ASSERT_EQ(KtDebug::OutputCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(temp / "a b.txt"));
    // Leading blanks inside quotes are dropped.
    KtDebug::RemoveAllOutputs();
    EXPECT_FALSE(Parse("-dbo \"  text;stdout\""));
    EXPECT_EQ(KtDebug::OutputCount(), 1);
}

// The text has 257 words: 254 fillers, then "-dbd", "-dbo" and "text;stdout".
TEST_F(KtDebugOptionsTest, OnlyThe255WordsAfterTheProgramNameCount) {
    std::string options;
    for (int i = 0; i < 254; ++i)
        options += "w ";
    options += "-dbd -dbo text;stdout";
    Parse(options);
    EXPECT_FALSE(KtDebug::IsEnabled()); // "-dbd" was word 255, the output's words were cut off
    EXPECT_EQ(KtDebug::OutputCount(), 0);
}

// Each -dbo adds an output, and a message goes to them in creation order: the text line, then
// comp's default generic form "main.cpp(12) : text".
TEST_F(KtDebugOptionsTest, RepeatedOutputOptionsAddOutputsInOrder) {
    EXPECT_FALSE(Parse("-dbo text;stdout -dbo comp;stdout"));
    EXPECT_EQ(KtDebug::OutputCount(), 2);
    KtDebug record("main.cpp", 12, "stamp", "", "", "", KtMessageKind::Message);
    KtDebug::PrintText(record, KtMessageKind::Message, "", "", 50, "text");
    EXPECT_EQ(out, "stamp -> Message: text\nmain.cpp(12) : text\n");
}

} // namespace
